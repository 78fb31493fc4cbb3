// The yardstick for the saver's power: a plain program that puts frames of
// the same size on the same X display the cheapest usual way, through shared
// memory (XShmPutImage and one XSync a frame), at a fixed rate, in a
// full-screen override-redirect window. Each frame is first made anew with
// one fill of the whole image (the least a new frame costs: a memset).
//
//   shm_presenter [SECONDS [FPS]]     defaults: run until killed, 60 frames a second
//
// tools/measure_tick_rate.sh runs it beside drune and divides their CPU use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
  const double fps = argc > 2 ? std::atof(argv[2]) : 60;
  if (fps <= 0) {
    std::fprintf(stderr, "shm_presenter: bad frame rate\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "shm_presenter: no X display with MIT-SHM\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  const GC gc = XCreateGC(display, window, 0, nullptr);

  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                  nullptr, &shm, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height));
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
  shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = True;
  XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);

  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto start = Clock::now();
  auto due = start;
  auto* pixels = reinterpret_cast<std::uint32_t*>(image->data);
  const std::size_t count = bytes / sizeof(std::uint32_t);
  std::uint64_t frames = 0;
  while (seconds <= 0 || Clock::now() - start < std::chrono::duration<double>(seconds)) {
    // A grey a byte at a time, so that the fill runs at memset's speed in any build.
    std::memset(pixels, static_cast<int>(4 * (frames & 0x3F)), count * sizeof *pixels);
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    XSync(display, False);
    ++frames;
    due += period;
    std::this_thread::sleep_until(due);
  }
  std::printf("frames=%llu\n", static_cast<unsigned long long>(frames));
  XShmDetach(display, &shm);
  XSync(display, False);
  shmdt(shm.shmaddr);
  XCloseDisplay(display);
  return 0;
}

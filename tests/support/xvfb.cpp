/*
 * Looks at a private X server through command-line tools, whose text or raw pixels are parsed
 * here, and runs the programs under test as child processes. Screen and window queries go through
 * Xvfb::Output, and a failed command shows up as empty or default results. Child owns one process
 * from spawn to reaping, and Xephyr builds on it to put a second server inside the first. Programs
 * are followed through files: their output and traces are read again from the start on each poll.
 */
#include "support/xvfb.h"

#include "gfx/png.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace drune::testing {

namespace fs = std::filesystem;

namespace {

Image RawRgb(const std::string& bytes, int width, int height) {
  Image image;
  // Three bytes a pixel, so 640x480 needs exactly 921600; output cut short, missing or of another
  // screen size leaves the image empty.
  if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    return image;
  image.width = width;
  image.height = height;
  image.rgb.assign(bytes.begin(), bytes.end());
  return image;
}

}  // namespace

Image ScreenShot(const Xvfb& x, int width, int height, const std::string& nested) {
  // Output puts the host's DISPLAY first, and in the shell the later assignment wins:
  // "DISPLAY=:121 DISPLAY=:150 import ..." reads the nested server.
  const std::string on = nested.empty() ? "" : "DISPLAY=" + nested + " ";
  return RawRgb(x.Output(on + "import -window root -depth 8 rgb:- 2>/dev/null"), width, height);
}

Image ScreenShotWhen(const Xvfb& x, int width, int height,
                     const std::function<bool(const Image&)>& ready, Millis timeout,
                     const std::string& nested) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  Image shot = ScreenShot(x, width, height, nested);
  // An empty shot is never passed to ready, so it may index pixels freely. At the deadline the
  // last shot is returned whether ready accepted it or not, so the caller has to check it again.
  while (!(!shot.Empty() && ready(shot)) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(Millis(100));
    shot = ScreenShot(x, width, height, nested);
  }
  return shot;
}

Image ReadPng(const fs::path& file, int width, int height) {
  std::string error;
  std::optional<platform::Surface> png = platform::ReadPng(file, error);
  // A file of another size counts as unreadable, and the reason in error is dropped.
  if (!png || png->Width() != width || png->Height() != height) return {};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      platform::Pixel p = png->At(x, y);
      // Red, green and blue are taken from the high bits down and the top byte is left out:
      // 0xFF102030 appends 10 20 30 in hex, the order RawRgb expects.
      bytes += static_cast<char>((p >> 16) & 0xFF);
      bytes += static_cast<char>((p >> 8) & 0xFF);
      bytes += static_cast<char>(p & 0xFF);
    }
  return RawRgb(bytes, width, height);
}

std::optional<bool> CursorVisible(const Xvfb& x) {
  // Loaded at run time, so the test program needs no X libraries to link.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* xfixes = dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL);
  // Stays nullopt unless a cursor image is really fetched, so a missing library, symbol, display
  // or extension is not mistaken for a hidden cursor.
  std::optional<bool> visible;
  if (xlib != nullptr && xfixes != nullptr) {
    using OpenFn = Display* (*)(const char*);
    using CloseFn = int (*)(Display*);
    using FreeFn = int (*)(void*);
    using QueryFn = Bool (*)(Display*, int*, int*);
    using ImageFn = XFixesCursorImage* (*)(Display*);
    auto xOpen = reinterpret_cast<OpenFn>(dlsym(xlib, "XOpenDisplay"));
    auto xClose = reinterpret_cast<CloseFn>(dlsym(xlib, "XCloseDisplay"));
    auto xFree = reinterpret_cast<FreeFn>(dlsym(xlib, "XFree"));
    auto xQuery = reinterpret_cast<QueryFn>(dlsym(xfixes, "XFixesQueryExtension"));
    auto xImage = reinterpret_cast<ImageFn>(dlsym(xfixes, "XFixesGetCursorImage"));
    if (xOpen && xClose && xFree && xQuery && xImage) {
      if (Display* d = xOpen(x.Display().c_str())) {
        int event = 0, error = 0;
        if (xQuery(d, &event, &error)) {
          if (XFixesCursorImage* cursor = xImage(d)) {
            bool any = false;
            const std::size_t n =
                static_cast<std::size_t>(cursor->width) * static_cast<std::size_t>(cursor->height);
            // XFixes gives each pixel as ARGB, so the top byte is its alpha; a single pixel that
            // is not fully transparent makes the cursor visible.
            for (std::size_t i = 0; i < n && !any; ++i) any = (cursor->pixels[i] >> 24) != 0;
            visible = any;
            xFree(cursor);
          }
        }
        xClose(d);
      }
    }
  }
  // Only after the display is closed: the function pointers taken above are dead once their
  // library is unloaded.
  if (xfixes != nullptr) dlclose(xfixes);
  if (xlib != nullptr) dlclose(xlib);
  return visible;
}

TopWindow FullScreenWindow(const Xvfb& x, int width, int height, const std::string& nested) {
  const std::string on = nested.empty() ? "" : "DISPLAY=" + nested + " ";
  TopWindow top;
  std::istringstream children(x.Output(on + "xwininfo -root -children 2>/dev/null"));
  // The spaces on both sides make the match exact: " 640x480+0+0 " is not found in a line for
  // 1640x480+0+0.
  const std::string geometry = " " + std::to_string(width) + "x" + std::to_string(height) + "+0+0 ";
  std::string line;
  int index = 0;
  // xwininfo lists the children from the top of the stacking order down.
  while (std::getline(children, line)) {
    const auto start = line.find_first_not_of(' ');
    // Heading lines do not begin with an id and are skipped before the count, so index 0 is the
    // first child listed.
    if (start == std::string::npos || line.compare(start, 2, "0x") != 0) continue;
    if (line.find(geometry) != std::string::npos) {
      top.id = std::stoul(line.substr(start), nullptr, 16);
      top.topOfStack = index == 0;
      break;
    }
    ++index;
  }
  // Without a match the defaults stand: id 0 and a border width of -1.
  if (top.id == 0) return top;
  const std::string info =
      x.Output(on + "xwininfo -id " + std::to_string(top.id) + " 2>/dev/null");
  top.overrideRedirect = info.find("Override Redirect State: yes") != std::string::npos;
  const auto border = info.find("Border width: ");
  // 14 is the length of "Border width: ", so atoi starts at the number.
  if (border != std::string::npos) top.borderWidth = std::atoi(info.c_str() + border + 14);
  return top;
}

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
             const fs::path& output) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& extra : extraEnv) {
      const auto eq = extra.find('=');
      // Compares the name with its '=': an extra "PATH=/x" replaces "PATH=/bin" but leaves
      // "PATHEXT=..." alone.
      if (entry.compare(0, eq + 1, extra, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // posix_spawnp wants mutable C strings, so argv points into this copy and envp into env; neither
  // may change or go away before the spawn.
  std::vector<std::string> argStore = args;
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = output.empty() ? std::string("/dev/null") : output.string();
  // Appends instead of truncating, so children given the same file add to it in turn.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Must follow the open of descriptor 1: error output then shares its file and position, and both
  // streams stay in the order written.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // pid_ stays -1 when the spawn fails, which is what Started() reports.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // A child already reaped must not be signalled, since the system may have given its pid to
  // another process.
  if (pid_ <= 0 || status_) return;
  // Politely first, so that a server removes its lock file.
  kill(pid_, SIGTERM);
  if (Wait(Millis(2000))) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught, so this blocks just until the child is reaped and leaves no zombie.
  waitpid(pid_, &status, 0);
}

std::optional<int> Child::Wait(Millis timeout) {
  // waitpid can report an ended child once, so the status is kept and later calls return it from
  // here.
  if (status_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    // Checked after waitpid, so a timeout of 0 still looks once; Running() depends on that.
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(Millis(10));
  }
}

void Child::Signal(int sig) const {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

std::string ChildGeometry(const Xvfb& x, unsigned long id, const std::string& nested) {
  const std::string on = nested.empty() ? "" : "DISPLAY=" + nested + " ";
  std::istringstream children(x.Output(on + "xwininfo -root -children 2>/dev/null"));
  std::string line;
  while (std::getline(children, line)) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, 2, "0x") != 0 ||
        std::stoul(line.substr(start), nullptr, 16) != id)
      continue;
    // "0x200002 "drune": ("drune" "drune")  1600x1200+0+0  +0+0"
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    // Reading starts after the last ')', which keeps a window's title out of it; for the line
    // quoted above this takes "1600x1200+0+0" and leaves the "+0+0" after it.
    std::string geometry;
    fields >> geometry;
    return geometry;
  }
  return {};
}

Xephyr::Xephyr(const Xvfb& host, const std::vector<std::string>& args) {
  if (std::system("command -v Xephyr >/dev/null 2>&1") != 0) return;
  // Tries 150 down to 122; setting display_ ends this loop as well as the inner one.
  for (int n = kEndToEndLastDisplay; n > kEndToEndFirstDisplay && display_.empty(); --n) {
    if (DisplayTaken(n)) continue;
    const std::string display = ":" + std::to_string(n);
    std::vector<std::string> argv = {"Xephyr", display};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-nolisten", "tcp", "-noreset"});
    // Assigning here also ends the server of a failed earlier attempt, through Child's destructor.
    child_ = std::make_unique<Child>(argv, std::vector<std::string>{"DISPLAY=" + host.Display()});
    // Up to 50 tries with 100 ms between them, given up early when the server exits. display_ is
    // set only once a client could connect, so Running() means the server answers.
    for (int i = 0; i < 50 && child_->Running(); ++i) {
      if (host.Run("DISPLAY=" + display + " xdpyinfo >/dev/null 2>&1") == 0) {
        display_ = display;
        break;
      }
      std::this_thread::sleep_for(Millis(100));
    }
  }
}

std::vector<std::string> SdlEnvironment(const Xvfb& x) {
  // SDL's GL driver and libdbus keep memory to the end of the process, and
  // SDL unloads the driver on the way out, so sanitizer builds would see
  // leaks in system code that no suppression can name. Leak checking stays
  // on for every headless run; the SDL child checks memory errors only.
  std::string asan = "detect_leaks=0";
  // The sanitizer lets a later option win, so ours goes last: "verbosity=1" becomes
  // "verbosity=1:detect_leaks=0".
  if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0')
    asan = std::string(old) + ":" + asan;
  return {"DISPLAY=" + x.Display(), "ASAN_OPTIONS=" + asan};
}

void PrintOutputAndTraceTail(const fs::path& output, const fs::path& trace) {
  std::printf("--- drune output ---\n%s\n--- trace tail ---\n", ReadFile(output).c_str());
  const auto lines = ReadLines(trace);
  // With 100 lines it starts at index 70; with 30 or fewer it starts at 0, as the unsigned
  // subtraction would wrap round.
  for (std::size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i)
    std::printf("%s\n", lines[i].c_str());
}

// A file that does not exist yet gives no lines, so a trace can be polled before its writer has
// created it.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool WaitForTrace(const fs::path& trace, const std::string& needle, Child& child, Millis timeout,
                  std::size_t count) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A child that ended has written all it will: one last look.
    const bool ended = !child.Running();
    std::size_t found = 0;
    // Counts lines, not occurrences: a line holding the needle twice adds one. The count starts
    // afresh on each pass because the whole file is read again.
    for (const std::string& line : ReadLines(trace)) found += line.find(needle) != std::string::npos;
    if (found >= count) return true;
    if (ended || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(Millis(20));
  }
}

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100 && path_.empty(); ++i) {
    fs::path p = fs::temp_directory_path() / ("drune-xvfb-" + std::to_string(rd()));
    // create_directory returns false for a name that already exists, so a directory left by
    // another run is never adopted; another name is tried, up to 100 times.
    if (fs::create_directory(p)) path_ = p;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports failure without throwing, which a destructor must not do.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string ReadFile(const fs::path& file) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
  // Replaces whatever the file held before.
  std::ofstream out(file, std::ios::binary);
  out << text;
}

}  // namespace drune::testing

#include "backends/x11/x11_shm_output.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>
#include <vector>

#include "backends/x11/x11_errors.h"
#include "backends/x11/x11_loss.h"

namespace drune::platform {

struct X11ShmOutput::X {
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;            // the image is in a segment the server has attached
  std::vector<Pixel> local;       // the image's memory without MIT-SHM
  bool outstanding = false;       // puts sent that the server may still be reading
  int width = 0;
  int height = 0;

  // The segment, attached by the server; false when it cannot be had.
  bool Attach(int depth, Visual* visual);
  ~X() {
    if (display == nullptr) return;
    if (image != nullptr) {
      if (shared) {
        XShmDetach(display, &shm);
        XSync(display, False);
      }
      image->data = nullptr;  // the memory is the segment's or local's, not Xlib's
      XDestroyImage(image);
    }
    if (shm.shmaddr != nullptr) shmdt(shm.shmaddr);
    if (gc != nullptr) XFreeGC(display, gc);
    XCloseDisplay(display);
  }
};

bool X11ShmOutput::X::Attach(int depth, Visual* visual) {
  X& x = *this;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(x.display, &major, &minor, &pixmaps)) return false;
  x.image = XShmCreateImage(x.display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                            &x.shm, static_cast<unsigned>(x.width),
                            static_cast<unsigned>(x.height));
  if (x.image == nullptr) return false;
  const std::size_t bytes =
      static_cast<std::size_t>(x.image->bytes_per_line) * static_cast<std::size_t>(x.height);
  x.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (x.shm.shmid >= 0) {
    void* at = shmat(x.shm.shmid, nullptr, 0);
    if (at != reinterpret_cast<void*>(-1)) {
      x.shm.shmaddr = static_cast<char*>(at);
      x.image->data = x.shm.shmaddr;
      x.shm.readOnly = True;
      ErrorTrap trap;
      const bool sent = XShmAttach(x.display, &x.shm) != 0;
      x.shared = !trap.Caught(x.display) && sent;
    }
    // Marked for removal now: it goes when the last of us and the server lets go.
    shmctl(x.shm.shmid, IPC_RMID, nullptr);
  }
  if (!x.shared) {
    if (x.shm.shmaddr != nullptr) shmdt(x.shm.shmaddr);
    x.shm.shmaddr = nullptr;
    x.image->data = nullptr;
    XDestroyImage(x.image);
    x.image = nullptr;
  }
  return x.shared;
}

X11ShmOutput::X11ShmOutput(std::unique_ptr<X> x) : x_(std::move(x)) {}
X11ShmOutput::~X11ShmOutput() = default;

std::unique_ptr<X11ShmOutput> X11ShmOutput::Create(const std::string& displayName,
                                                   unsigned long window, std::string& error) {
  auto x = std::make_unique<X>();
  x->display = XOpenDisplay(displayName.c_str());
  if (x->display == nullptr) {
    error = "x11: cannot open a connection to the X display '" + displayName + "'";
    return nullptr;
  }
  // The loss of this connection is the display's owner's to report (it
  // breaks with the owner's own); here it only stops the drawing.
  TakeLoss(x->display);
  x->window = window;
  XWindowAttributes attributes{};
  ErrorTrap trap;
  if (!XGetWindowAttributes(x->display, x->window, &attributes) || trap.Caught(x->display)) {
    error = "x11: cannot read the window's attributes";
    return nullptr;
  }
  x->width = attributes.width;
  x->height = attributes.height;
  Visual* visual = attributes.visual;
  const bool littleEndian = std::endian::native == std::endian::little;
  // SDL may choose a DirectColor visual (for gamma ramps); it gives it a
  // linear colormap, so its pixels mean what TrueColor ones do.
  const bool direct = visual->c_class == TrueColor || visual->c_class == DirectColor;
  if (attributes.depth != 24 || !direct || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF ||
      ImageByteOrder(x->display) != (littleEndian ? LSBFirst : MSBFirst)) {
    error = "x11: the window's pixels are not 32-bit XRGB";
    return nullptr;
  }
  if (!x->Attach(attributes.depth, visual)) {
    x->local.assign(static_cast<std::size_t>(x->width) * static_cast<std::size_t>(x->height), 0);
    x->image = XCreateImage(x->display, visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                            reinterpret_cast<char*>(x->local.data()),
                            static_cast<unsigned>(x->width), static_cast<unsigned>(x->height), 32,
                            x->width * static_cast<int>(sizeof(Pixel)));
    if (x->image == nullptr) {
      error = "x11: cannot make the screen image";
      return nullptr;
    }
  }
  if (x->image->bits_per_pixel != 32 ||
      x->image->bytes_per_line != x->width * static_cast<int>(sizeof(Pixel))) {
    error = "x11: the window's pixels are not 32-bit XRGB";
    return nullptr;
  }
  x->gc = XCreateGC(x->display, x->window, 0, nullptr);
  return std::unique_ptr<X11ShmOutput>(new X11ShmOutput(std::move(x)));
}

std::unique_ptr<X11ShmOutput> X11ShmOutput::Over(Display* owner, unsigned long window,
                                                 std::string& error) {
  XSync(owner, False);
  return Create(DisplayString(owner), window, error);
}

int X11ShmOutput::Width() const { return x_->width; }
int X11ShmOutput::Height() const { return x_->height; }
std::string X11ShmOutput::Name() const { return x_->shared ? "x11-shm" : "x11"; }

std::optional<PixelRows> X11ShmOutput::BeginDraw(std::span<const Rect>) {
  Settle();
  return PixelRows{reinterpret_cast<Pixel*>(x_->image->data), x_->width, x_->height, x_->width};
}

void X11ShmOutput::Settle() {
  if (!x_->outstanding) return;
  // Requests are handled in order: once the sync's reply is here, every put
  // before it has been copied out of the segment.
  XSync(x_->display, False);
  x_->outstanding = false;
}

void X11ShmOutput::Take(const Surface& screen, const Rect& r) {
  Pixel* frame = reinterpret_cast<Pixel*>(x_->image->data);
  if (screen.Data() == frame) return;
  Settle();
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(frame + static_cast<std::ptrdiff_t>(y) * x_->width + r.left, screen.Row(y) + r.left,
                static_cast<std::size_t>(r.Width()) * sizeof(Pixel));
}

void X11ShmOutput::Show(std::span<const Rect> rects) {
  for (const Rect& r : rects) {
    const auto w = static_cast<unsigned>(r.Width()), h = static_cast<unsigned>(r.Height());
    if (x_->shared) {
      XShmPutImage(x_->display, x_->window, x_->gc, x_->image, r.left, r.top, r.left, r.top, w, h,
                   False);
    } else {
      XPutImage(x_->display, x_->window, x_->gc, x_->image, r.left, r.top, r.left, r.top, w, h);
    }
  }
  XFlush(x_->display);
  // A plain put carries its pixels in the request, already sent.
  x_->outstanding = x_->shared;
}

}  // namespace drune::platform

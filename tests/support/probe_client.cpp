// drune_wayland_probe, a Wayland client for the compositor fixtures: one
// xdg_toplevel filled with a solid colour, and a line on standard output for
// each thing it is told, so a test can see that it shows and that keys and the
// pointer reach it.
//
//   drune_wayland_probe [--app-id=ID] [--colour=RRGGBB] [--size=WxH] [--inhibit-idle]
//
// --inhibit-idle: once shown, the surface holds an idle inhibitor
// (zwp_idle_inhibitor_v1), as a video player's window does.
//
// Lines (each flushed at once):
//   seat [keyboard] [pointer]   the seat's capabilities, as they change
//   output MMW MMH W H          an output's physical size (as it says) and mode
//   shown W H                   the first buffer of each new size is committed
//   configure W H [activated]   the toplevel's configure (0 0: the client's choice)
//   keyboard enter | keyboard leave
//   key CODE pressed|released   evdev codes
//   pointer enter X Y | pointer leave
//   motion X Y                  surface coordinates, whole pixels
//   button CODE pressed|released
//   close                       the compositor asked it to close (it then exits 0)
//   inhibiting                  the idle inhibitor is made (and the compositor has it)
// Exit status 0 on SIGTERM, SIGINT or close; 1 when it cannot start.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// An output as the compositor describes it.
struct Output {
  wl_output* output = nullptr;
  // The version that was bound, 3 at most. OutputMode reads it to know whether a done event will
  // follow, and Release to know whether the release request exists.
  std::uint32_t version = 1;
  int physicalWidth = 0, physicalHeight = 0;  // millimetres
  int width = 0, height = 0;                  // the current mode
};

// The state the listeners share. main keeps one on its stack and hands out its address as listener
// data, so it must stay where it is until Release has run. The pointers stay null until their
// object is made, and Global, SeatCapabilities, Draw and Release test them for that.
struct Probe {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_seat* seat = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
  zwp_idle_inhibitor_v1* inhibitor = nullptr;
  // When this is set, Draw makes the inhibitor on its first successful run; main has by then
  // checked that inhibitManager was bound.
  bool inhibitIdle = false;

  std::string appId = "drune-probe";
  std::uint32_t colour = 0x20a040;
  int width = 320, height = 240;            // asked for
  // ToplevelConfigure stores these, and Draw uses them when the xdg_surface configure that closes
  // the same sequence arrives. 0 leaves the size to width and height.
  int pendingWidth = 0, pendingHeight = 0;  // from the last toplevel configure
  // The size last reported as shown. It starts at 0 0, which no drawn buffer has, so the first
  // Draw says its line.
  int bufferWidth = 0, bufferHeight = 0;
  bool closed = false;
};

// The attribute lets the compiler check the arguments against the format, which a plain variadic
// function would not get.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  // With standard output on a pipe or a file, stdio would hold lines back until its buffer filled,
  // and a waiting test would not see them.
  std::fflush(stdout);
}

// The done event of the wl_display_sync that Draw sends right after it creates the inhibitor. The
// compositor handles requests in order, so by this answer it has seen the inhibitor. The callback
// fires once, so its proxy is destroyed here.
void Inhibiting(void*, wl_callback* callback, std::uint32_t) {
  wl_callback_destroy(callback);
  Say("inhibiting");
}
const wl_callback_listener kInhibitingListener = {Inhibiting};

// Draw makes a new buffer for each configure and keeps no pointer to it, so one is freed here,
// when the compositor no longer reads its pixels. Destroying it earlier could spoil what is on the
// screen.
void BufferRelease(void*, wl_buffer* buffer) { wl_buffer_destroy(buffer); }
const wl_buffer_listener kBufferListener = {BufferRelease};

// A buffer of the current size in the probe's colour, attached and committed.
bool Draw(Probe& p, std::uint32_t serial) {
  // Each dimension falls back on its own: with the default size, a configure of 0 0 gives 320x240,
  // and 500 0 gives 500x240.
  const int w = p.pendingWidth > 0 ? p.pendingWidth : p.width;
  const int h = p.pendingHeight > 0 ? p.pendingHeight : p.height;
  // Four bytes a pixel and no padding between rows: 320x240 has a stride of 1280 and takes 307200
  // bytes.
  const int stride = w * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
  // An anonymous file that both sides can map; the compositor gets its descriptor through the
  // pool. It starts empty, so ftruncate must give it its size before the mapping is written:
  // touching pages past its end would raise SIGBUS.
  const int fd = memfd_create("drune-probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return false;
  }
  auto* pixels = static_cast<std::uint32_t*>(data);
  // XRGB8888 ignores the top byte; ff there makes the pixel opaque should it be read with alpha.
  // The default colour becomes 0xff20a040.
  for (std::size_t i = 0; i < size / 4; ++i) pixels[i] = 0xff000000u | p.colour;
  munmap(data, size);
  wl_shm_pool* pool = wl_shm_create_pool(p.shm, fd, static_cast<std::int32_t>(size));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive on the compositor's side, so the pool can go as soon
  // as the buffer has been cut from it. libwayland duplicates a descriptor when it queues a
  // request, so fd can be closed next as well.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(buffer, &kBufferListener, nullptr);
  // The acknowledgement has to come before the commit, which then counts as the answer to this
  // configure. xdg-shell makes it a protocol error to commit a buffer before the first configure
  // has been acknowledged.
  xdg_surface_ack_configure(p.xdgSurface, serial);
  wl_surface_attach(p.surface, buffer, 0, 0);
  // damage_buffer counts in buffer pixels and needs version 4 of the surface, hence the 4 with
  // which Global binds wl_compositor.
  wl_surface_damage_buffer(p.surface, 0, 0, w, h);
  wl_surface_commit(p.surface);
  // A configure that changes the states but not the size still gets a new buffer, but no second
  // line.
  if (w != p.bufferWidth || h != p.bufferHeight) {
    p.bufferWidth = w;
    p.bufferHeight = h;
    Say("shown %d %d", w, h);
  }
  // The null test makes this happen once, after the first commit with a buffer, so the inhibitor
  // belongs to a surface that has content.
  if (p.inhibitIdle && p.inhibitor == nullptr) {
    p.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(p.inhibitManager, p.surface);
    // Said once the compositor has handled it.
    wl_callback_add_listener(wl_display_sync(p.display), &kInhibitingListener, nullptr);
  }
  return true;
}

// A client that leaves pings unanswered may be treated as hung by the compositor.
void WmPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {WmPing};

// Ends a configure sequence: the toplevel's own event came before it and left the size in p, so
// this is the point at which to draw.
void SurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) {
  auto& p = *static_cast<Probe*>(data);
  if (!Draw(p, serial)) {
    std::fprintf(stderr, "drune_wayland_probe: cannot make a buffer\n");
    p.closed = true;
  }
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h,
                       wl_array* states) {
  auto& p = *static_cast<Probe*>(data);
  p.pendingWidth = w;
  p.pendingHeight = h;
  bool activated = false;
  // wl_array gives its size in bytes, so the end is found with char pointers. An array of 8 bytes
  // holds two states; an empty one skips the loop.
  for (auto* s = static_cast<std::uint32_t*>(states->data);
       reinterpret_cast<char*>(s) < static_cast<char*>(states->data) + states->size; ++s)
    activated = activated || *s == XDG_TOPLEVEL_STATE_ACTIVATED;
  Say("configure %d %d%s", w, h, activated ? " activated" : "");
}
// Sets the flag and no more: main leaves its loop at the next test, and Release takes the window
// down.
void ToplevelClose(void* data, xdg_toplevel*) {
  Say("close");
  static_cast<Probe*>(data)->closed = true;
}
// Versions 4 and 5 only (version 1 is bound).
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
// Listener tables are filled by position, in the order of the protocol's events. libwayland aborts
// the process when an event arrives whose entry is null, hence the handlers that do nothing, here
// and in the tables below.
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

const char* State(std::uint32_t state) { return state != 0 ? "pressed" : "released"; }

// The descriptor belongs to the client once it arrives. The keymap is not needed, as raw codes are
// printed, but left open it would leak one descriptor for each keymap event.
void KeyMap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }
void KeyEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) { Say("keyboard enter"); }
void KeyLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) { Say("keyboard leave"); }
// The code is printed as it is sent: the A key is 30 here, while its XKB keycode would be 8
// higher.
void Key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
         std::uint32_t state) {
  Say("key %u %s", key, State(state));
}
void KeyModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t) {}
void KeyRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {KeyMap, KeyEnter,     KeyLeave,
                                                Key,    KeyModifiers, KeyRepeat};

// wl_fixed_t counts in 1/256, and the conversion cuts the fraction off towards zero: 12.75 arrives
// as 3264 and is said as 12.
int Whole(wl_fixed_t v) { return wl_fixed_to_int(v); }
void PointerEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
  Say("pointer enter %d %d", Whole(x), Whole(y));
}
void PointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) { Say("pointer leave"); }
void PointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  Say("motion %d %d", Whole(x), Whole(y));
}
void PointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                   std::uint32_t state) {
  Say("button %u %s", button, State(state));
}
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
// Positions and buttons are said as they arrive, without waiting for the frame event that groups
// them.
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}  // version 8 only
const wl_pointer_listener kPointerListener = {
    PointerEnter, PointerLeave,      PointerMotion,   PointerButton,       PointerAxis,
    PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, PointerAxisValue120};

// Sent when the seat is bound and again when its devices change. A line is said each time, but a
// keyboard or pointer is requested only while there is none, since a second object would print its
// events twice.
void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto& p = *static_cast<Probe*>(data);
  Say("seat%s%s", (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 ? " keyboard" : "",
      (caps & WL_SEAT_CAPABILITY_POINTER) != 0 ? " pointer" : "");
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && p.keyboard == nullptr) {
    p.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(p.keyboard, &kKeyboardListener, &p);
  }
  if ((caps & WL_SEAT_CAPABILITY_POINTER) != 0 && p.pointer == nullptr) {
    p.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(p.pointer, &kPointerListener, &p);
  }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void SayOutput(const Output& o) {
  Say("output %d %d %d %d", o.physicalWidth, o.physicalHeight, o.width, o.height);
}
// Stored without a line: the physical size goes out together with the mode, from OutputMode or
// OutputDone.
void OutputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t mmWidth,
                    std::int32_t mmHeight, std::int32_t, const char*, const char*, std::int32_t) {
  auto& o = *static_cast<Output*>(data);
  o.physicalWidth = mmWidth;
  o.physicalHeight = mmHeight;
}
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                std::int32_t) {
  auto& o = *static_cast<Output*>(data);
  // An output may list other modes it supports, and these must not overwrite the current size.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  o.width = w;
  o.height = h;
  if (o.version < 2) SayOutput(o);  // no done event before version 2
}
// Closes a group of output events, so the line is built from values that belong together. A later
// change of mode ends in another such event and another line.
void OutputDone(void* data, wl_output*) { SayOutput(*static_cast<Output*>(data)); }
void OutputScale(void*, wl_output*, std::int32_t) {}
void OutputName(void*, wl_output*, const char*) {}         // version 4
void OutputDescription(void*, wl_output*, const char*) {}  // version 4
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone,
                                            OutputScale,    OutputName, OutputDescription};

// Runs for the globals announced during main's first roundtrip, and for later ones as the loop
// dispatches. The null tests keep the first of a kind; outputs are collected without that limit.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto& p = *static_cast<Probe*>(data);
  const std::string_view i = interface;
  // Binds at the lower of the offered version and the highest this code handles: with `most` 5, an
  // offer of 9 gives 5 and an offer of 4 gives 4. Asking for more than was offered is a protocol
  // error, and raising `most` can bring events that the listener tables need entries for.
  auto bind = [&](const wl_interface* type, std::uint32_t most) {
    return wl_registry_bind(registry, name, type, version < most ? version : most);
  };
  if (i == wl_compositor_interface.name && p.compositor == nullptr) {
    p.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (i == wl_shm_interface.name && p.shm == nullptr) {
    p.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (i == xdg_wm_base_interface.name && p.wmBase == nullptr) {
    p.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(p.wmBase, &kWmBaseListener, &p);
  } else if (i == wl_output_interface.name) {
    // The listener keeps the address of the Output, so each has its own allocation; a plain vector
    // of them would move them as it grew.
    auto o = std::make_unique<Output>();
    o->version = version < 3 ? version : 3;
    o->output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    p.outputs.push_back(std::move(o));
  } else if (i == zwp_idle_inhibit_manager_v1_interface.name && p.inhibitManager == nullptr) {
    p.inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
        bind(&zwp_idle_inhibit_manager_v1_interface, 1));
  } else if (i == wl_seat_interface.name && p.seat == nullptr) {
    p.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(p.seat, &kSeatListener, &p);
  }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// Stops with false at the first argument it does not accept, a malformed size included. The size
// is scanned straight into p by the condition itself, which is why that branch is empty and why p
// is not to be used after false. At the limit, 8192x8192 pixels take 268435456 bytes, which still
// fits the signed 32-bit size of a pool.
bool Arguments(int argc, char** argv, Probe& p) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.rfind("--app-id=", 0) == 0) {
      p.appId = std::string(a.substr(9));
    } else if (a.rfind("--colour=", 0) == 0 && a.size() == 15) {
      // The length test allows for 9 characters of option and 6 of colour. strtoul needs a closing
      // NUL, so it reads argv and not the string_view.
      p.colour = static_cast<std::uint32_t>(std::strtoul(argv[i] + 9, nullptr, 16));
    } else if (a.rfind("--size=", 0) == 0 &&
               std::sscanf(argv[i] + 7, "%dx%d", &p.width, &p.height) == 2 && p.width > 0 &&
               p.height > 0 && p.width <= 8192 && p.height <= 8192) {
    } else if (a == "--inhibit-idle") {
      p.inhibitIdle = true;
    } else {
      std::fprintf(stderr, "drune_wayland_probe: unknown argument %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

// Takes things down from the outside in: xdg-shell wants the toplevel gone before its xdg_surface,
// that before the wl_surface, and xdg_wm_base after its surfaces. The null tests let main call
// this after a start that got only part of the way, but the display must be connected.
void Release(Probe& p) {
  if (p.inhibitor != nullptr) zwp_idle_inhibitor_v1_destroy(p.inhibitor);
  if (p.inhibitManager != nullptr) zwp_idle_inhibit_manager_v1_destroy(p.inhibitManager);
  if (p.toplevel != nullptr) xdg_toplevel_destroy(p.toplevel);
  if (p.xdgSurface != nullptr) xdg_surface_destroy(p.xdgSurface);
  if (p.surface != nullptr) wl_surface_destroy(p.surface);
  if (p.keyboard != nullptr) wl_keyboard_release(p.keyboard);
  if (p.pointer != nullptr) wl_pointer_release(p.pointer);
  if (p.seat != nullptr) wl_seat_release(p.seat);
  // The release request came with version 3; an older output can only have its proxy dropped on
  // this side.
  for (const auto& o : p.outputs)
    if (o->version >= 3)
      wl_output_release(o->output);
    else
      wl_output_destroy(o->output);
  if (p.wmBase != nullptr) xdg_wm_base_destroy(p.wmBase);
  if (p.shm != nullptr) wl_shm_destroy(p.shm);
  if (p.compositor != nullptr) wl_compositor_destroy(p.compositor);
  if (p.registry != nullptr) wl_registry_destroy(p.registry);
  wl_display_disconnect(p.display);
}

}  // namespace

int main(int argc, char** argv) {
  Probe p;
  if (!Arguments(argc, argv, p)) return 1;
  p.display = wl_display_connect(nullptr);
  if (p.display == nullptr) {
    std::fprintf(stderr, "drune_wayland_probe: no Wayland display\n");
    return 1;
  }
  p.registry = wl_display_get_registry(p.display);
  wl_registry_add_listener(p.registry, &kRegistryListener, &p);
  // The compositor announces its globals as soon as the registry is asked for, so after one
  // roundtrip Global has seen them and the tests below can judge what is missing.
  wl_display_roundtrip(p.display);
  if (p.compositor == nullptr || p.shm == nullptr || p.wmBase == nullptr) {
    std::fprintf(stderr, "drune_wayland_probe: the compositor lacks wl_shm or xdg_wm_base\n");
    Release(p);
    return 1;
  }
  if (p.inhibitIdle && p.inhibitManager == nullptr) {
    std::fprintf(stderr, "drune_wayland_probe: the compositor offers no idle inhibitors\n");
    Release(p);
    return 1;
  }
  p.surface = wl_compositor_create_surface(p.compositor);
  p.xdgSurface = xdg_wm_base_get_xdg_surface(p.wmBase, p.surface);
  xdg_surface_add_listener(p.xdgSurface, &kSurfaceListener, &p);
  p.toplevel = xdg_surface_get_toplevel(p.xdgSurface);
  xdg_toplevel_add_listener(p.toplevel, &kToplevelListener, &p);
  xdg_toplevel_set_app_id(p.toplevel, p.appId.c_str());
  xdg_toplevel_set_title(p.toplevel, p.appId.c_str());
  // A commit without a buffer: xdg-shell needs it before it sends the first configure, and that
  // configure is what makes SurfaceConfigure draw.
  wl_surface_commit(p.surface);

  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  // Once blocked, these signals no longer end the process but wait to be read from the signalfd.
  // poll can then watch them beside the display, and Release still runs.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int signals = signalfd(-1, &mask, SFD_CLOEXEC);

  int status = 0;
  // wl_display_prepare_read fails while events are queued, so those are dispatched first. Once it
  // has succeeded, it must be paired with wl_display_read_events or wl_display_cancel_read on
  // every path below.
  while (!p.closed) {
    while (wl_display_prepare_read(p.display) != 0) wl_display_dispatch_pending(p.display);
    // Requests wait in a buffer on this side; without the flush, poll could sleep for answers to
    // requests that were not sent.
    wl_display_flush(p.display);
    pollfd fds[2] = {{wl_display_get_fd(p.display), POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(p.display);
      continue;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(p.display) != 0) {
        std::fprintf(stderr, "drune_wayland_probe: the compositor went away\n");
        status = 1;
        break;
      }
    } else {
      wl_display_cancel_read(p.display);
    }
    // A hang-up with nothing left to read skips the read above, so it is caught here.
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      status = 1;
      break;
    }
    // status stays 0 on this way out, and events read in this round are left undispatched.
    if ((fds[1].revents & POLLIN) != 0) break;
    if (wl_display_dispatch_pending(p.display) < 0) {
      status = 1;
      break;
    }
  }
  close(signals);
  Release(p);
  return status;
}

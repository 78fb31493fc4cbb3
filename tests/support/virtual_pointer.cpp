// drune_virtual_pointer, a pointer of its own for a compositor that has
// none (headless sway): a virtual pointer (wlr-virtual-pointer-unstable-v1)
// on the first seat, driven by its arguments in turn, then gone.
//
//   drune_virtual_pointer WIDTH HEIGHT STEP...
//
// WIDTH x HEIGHT is the layout the absolute positions are in; each STEP is
// "X,Y" (the pointer there), "press" or "release" (the left button), or
// "wait=MS". Exit status 0 once every step was sent, 1 when it cannot start.
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& g = *static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && g.seat == nullptr)
    g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    g.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: drune_virtual_pointer WIDTH HEIGHT STEP...\n");
    return 1;
  }
  const auto width = static_cast<std::uint32_t>(std::atoi(argv[1]));
  const auto height = static_cast<std::uint32_t>(std::atoi(argv[2]));
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "drune_virtual_pointer: no compositor\n");
    return 1;
  }
  Globals g;
  static const wl_registry_listener kRegistry = {Global, GlobalRemove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &g);
  wl_display_roundtrip(display);
  if (g.manager == nullptr) {
    std::fprintf(stderr, "drune_virtual_pointer: the compositor has no virtual pointers\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);
  wl_display_roundtrip(display);
  usleep(200 * 1000);  // the seat takes the new device up
  std::uint32_t time = 1;
  for (int i = 3; i < argc; ++i) {
    const std::string step = argv[i];
    unsigned x = 0, y = 0;
    if (step == "press" || step == "release") {
      zwlr_virtual_pointer_v1_button(pointer, time, BTN_LEFT,
                                     step == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                     : WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (step.rfind("wait=", 0) == 0) {
      usleep(static_cast<useconds_t>(std::atoi(step.c_str() + 5)) * 1000);
      continue;
    } else if (std::sscanf(step.c_str(), "%u,%u", &x, &y) == 2) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x, y, width, height);
    } else {
      std::fprintf(stderr, "drune_virtual_pointer: bad step '%s'\n", step.c_str());
      wl_display_disconnect(display);
      return 1;
    }
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    time += 30;
    usleep(30 * 1000);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(g.manager);
  if (g.seat != nullptr) wl_seat_destroy(g.seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}

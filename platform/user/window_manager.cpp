/*
 * Builds the window manager's parts and connects them by passing each the parts it works with. The
 * tree, GDI, screen and backend come from the caller, while the parts are members that refer to
 * one another. Once they stand, the constructor paints the bare desktop, and Dump later describes
 * the state as text.
 */
#include "user/window_manager.h"

#include "look/colors.h"
#include "user/dump.h"

namespace drune::platform {

// Members are constructed in the order the class declares them, whatever the order here, so a part
// that uses another in its constructor must be declared after it. The class registry, proc table
// and far pointers are default-constructed and so do not appear in the list.
WindowManager::WindowManager(WindowTree& tree, Gdi& gdi, Screen& screen, Backend& backend,
                             Trace& trace, const ModuleResources& resources,
                             const WindowManagerConfig& config)
    : tree_(tree),
      gdi_(gdi),
      cursor_(backend, tree),
      queue_(tree, backend, cursor_),
      timerClock_(backend),
      timers_(tree, queue_, timerClock_, trace),
      activation_(tree, queue_),
      painting_(tree, queue_, screen, gdi, config.fonts),
      caret_(tree, activation_, painting_, timerClock_),
      menus_(tree),
      windows_(tree, classes_, queue_, activation_, painting_, cursor_, timers_, caret_, menus_,
               gdi, trace),
      input_(tree, queue_, activation_, cursor_, backend, trace),
      display_(tree, screen, backend, windows_, painting_, cursor_),
      pump_(queue_, input_, display_, painting_, timerClock_, timers_, caret_, screen, backend),
      hooks_(procs_, farPointers_),
      pen_(procs_, config.pen),
      resources_(resources),
      help_(trace),
      defaults_(tree, queue_, windows_, activation_, painting_, cursor_, farPointers_),
      defaultButton_(tree, queue_),
      keyboard_(tree, queue_, activation_, input_),
      dialogs_(classes_, DialogParts{tree, queue_, pump_, windows_, activation_, painting_, hooks_,
                                     procs_, resources_, keyboard_, defaultButton_, defaults_,
                                     config.fonts, trace}),
      boxes_(tree, queue_, windows_, activation_, dialogs_, resources_, config.fonts, trace),
      controls_(classes_, tree, painting_, gdi, caret_, cursor_, resources_, defaultButton_,
                config.fonts) {
  // The desktop shows until a window covers it.
  const Region all(screen.Bounds());
  // Painted directly on the screen, since no window exists yet whose painting would cover it.
  screen.Paint(all).Fill(screen.Bounds(), look::kDesktop);
}

std::string WindowManager::Dump() const { return DumpWindows(tree_, activation_, cursor_, gdi_); }

}  // namespace drune::platform

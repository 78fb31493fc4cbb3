// The window manager: a facade over its parts, each a concern of its own. It
// builds them in order (each takes the parts it needs) and hands them out;
// the API face's operations reach the part that serves them.
#pragma once

#include <string>

#include "core/backend.h"
#include "core/screen.h"
#include "core/trace.h"
#include "drune/module.h"
#include "gdi/gdi.h"
#include "gfx/font.h"
#include "user/activation.h"
#include "user/caret.h"
#include "user/class_registry.h"
#include "user/control_host.h"
#include "user/cursor.h"
#include "user/default_button.h"
#include "user/default_proc.h"
#include "user/dialog_keyboard.h"
#include "user/dialog_manager.h"
#include "user/far_pointers.h"
#include "user/help.h"
#include "user/hooks.h"
#include "user/input.h"
#include "user/message_box.h"
#include "user/message_pump.h"
#include "user/message_queue.h"
#include "user/painting.h"
#include "user/pen.h"
#include "user/procs.h"
#include "user/resources.h"
#include "user/system_menu.h"
#include "user/timer_clock.h"
#include "user/timers.h"
#include "user/display_changes.h"
#include "user/window_lifecycle.h"
#include "user/window_tree.h"

namespace drune::platform {

// Options read while the window manager is built; it keeps no copy of the struct, so later changes
// to it have no effect here.
struct WindowManagerConfig {
  // Not owned. The pointer is handed to painting, dialogs, message boxes and controls.
  FontEngine* fonts = nullptr;  // none: dialogs and boxes draw no text
  bool pen = false;             // the pen extension is present
};

class WindowManager {
 public:
  // The tree and GDI are kept by reference and must outlive this object, as must the screen and
  // backend that the parts are given.
  WindowManager(WindowTree& tree, Gdi& gdi, Screen& screen, Backend& backend, Trace& trace,
                const ModuleResources& resources, const WindowManagerConfig& config);
  // Parts hold references to sibling members, so a copy's parts would still work on the
  // original's. Declaring these also leaves the class without a move.
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // This is the caller's tree; the accessors below return members, whose references end with this
  // object.
  WindowTree& tree() { return tree_; }
  ClassRegistry& classes() { return classes_; }
  MessageQueue& queue() { return queue_; }
  MessagePump& pump() { return pump_; }
  Timers& timers() { return timers_; }
  Cursor& cursor() { return cursor_; }
  InputRouter& input() { return input_; }
  Activation& activation() { return activation_; }
  Painting& painting() { return painting_; }
  WindowLifecycle& windows() { return windows_; }
  DefaultProc& defaults() { return defaults_; }
  DialogManager& dialogs() { return dialogs_; }
  MessageBoxes& boxes() { return boxes_; }
  SystemMenus& menus() { return menus_; }
  ProcTable& procs() { return procs_; }
  Hooks& hooks() { return hooks_; }
  FarPointers& farPointers() { return farPointers_; }
  PenExtension& pen() { return pen_; }
  Resources& resources() { return resources_; }
  Help& help() { return help_; }
  ControlHost& controls() { return controls_; }

  std::string Dump() const;

 private:
  WindowTree& tree_;
  Gdi& gdi_;
  // Declaration order is construction order, and destruction runs in reverse. Keep a part below
  // those its constructor receives when adding or moving one.
  ClassRegistry classes_;
  Cursor cursor_;
  MessageQueue queue_;
  TimerClock timerClock_;
  // Needs the queue to stamp its messages and the timer clock for the time, so both stand above
  // it.
  Timers timers_;
  Activation activation_;
  Painting painting_;
  Caret caret_;
  SystemMenus menus_;
  WindowLifecycle windows_;
  InputRouter input_;
  DisplayChanges display_;
  MessagePump pump_;
  // The far pointers and the proc table come before the hooks, which receive both.
  FarPointers farPointers_;
  ProcTable procs_;
  Hooks hooks_;
  PenExtension pen_;
  Resources resources_;
  Help help_;
  DefaultProc defaults_;
  DefaultButton defaultButton_;
  DialogKeyboard keyboard_;
  // Receives many of the parts above it, among them the pump, hooks and keyboard, and is itself
  // passed to the message boxes.
  DialogManager dialogs_;
  MessageBoxes boxes_;
  ControlHost controls_;
};

}  // namespace drune::platform

// A dialog's state, kept with its window, and what the dialog manager's parts
// share about dialogs.
#pragma once

#include <cstdint>

#include "drune/win16.h"
#include "user/window.h"
#include "user/window_tree.h"

namespace drune::platform {

// The dialog class's name.
inline constexpr const char* kDialogClass = "#32770";

// Asks a button to click itself (a mnemonic chose it). The platform's own.
inline constexpr UINT BM_CLICK = WM_USER + 99;

struct DialogState final : WindowExtra {
  UINT templateId = 0;   // 0 for a dialog built in code (a message box)
  FARPROC proc = 0;      // the dialog procedure's instance
  WORD defId = IDOK;
  HWND focusSaved = 0;
  bool ended = false;
  std::int16_t result = 0;
  bool messageBox = false;
};

inline DialogState* DialogOf(const Window* w) {
  return w != nullptr ? w->Extra<DialogState>() : nullptr;
}

// The child of `dlg` with control id `id`; 0 when none.
inline HWND DialogItem(const WindowTree& tree, HWND dlg, int id) {
  const Window* d = tree.Find(dlg);
  if (d == nullptr) return 0;
  for (HWND h : d->children)
    if (const Window* c = tree.Find(h); c != nullptr && c->id == static_cast<std::int16_t>(id)) return h;
  return 0;
}

}  // namespace drune::platform

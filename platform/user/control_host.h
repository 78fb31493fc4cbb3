// The window manager's side of the built-in controls: it registers their
// classes and answers their calls.
#pragma once

#include "gdi/gdi.h"
#include "gfx/font.h"
#include "user/caret.h"
#include "user/class_registry.h"
#include "user/control_services.h"
#include "user/cursor.h"
#include "user/default_button.h"
#include "user/painting.h"
#include "user/resources.h"
#include "user/window_tree.h"

namespace drune::platform {

// Joins the parts into the single interface a control procedure receives. It holds no control
// state: that lives with each window and is reached through Find.
class ControlHost final : public ControlServices {
 public:
  ControlHost(ClassRegistry& classes, WindowTree& tree, Painting& painting, Gdi& gdi,
              Caret& caret, Cursor& cursor, Resources& resources, DefaultButton& defaultButton,
              FontEngine* fonts);

  // Adds a built-in control class, its procedure bound to these services.
  void Register(const ControlClass& cls);

  // State in the base class goes through this lookup, so it too yields null once the window is
  // gone.
  const Window* Find(HWND hwnd) const override { return tree_.Find(hwnd); }
  HWND TopLevelOf(HWND hwnd) const override { return tree_.TopLevelOf(hwnd); }
  const Font* FontOf(HWND hwnd) override;
  void Paint(HWND hwnd, const std::function<void(Painter&)>& draw) override;
  void Validate(HWND hwnd) override { painting_.Validate(hwnd); }
  void SetStyle(HWND hwnd, DWORD style) override;
  void Resize(HWND hwnd, int width, int height) override;
  void CreateCaret(HWND hwnd) override { caret_.Create(hwnd); }
  void DestroyCaret(HWND hwnd) override { caret_.Destroy(hwnd); }
  bool CaretOn(HWND hwnd) const override { return caret_.On(hwnd); }
  // Only records the holder; a new call replaces the former one without telling it.
  void SetCapture(HWND hwnd) override { cursor_.SetCapture(hwnd); }
  // Clears the capture whoever holds it, so a control compares Capture with its own handle first.
  void ReleaseCapture() override { cursor_.ReleaseCapture(); }
  HWND Capture() const override { return cursor_.Capture(); }
  const IconImage* IconImageOf(HICON icon) override { return resources_.IconImageOf(icon); }
  // Follow returns at once when `dialog` has no dialog state, so a control may pass whatever
  // parent it has.
  void FocusMoved(HWND dialog, HWND focus) override { defaultButton_.Follow(dialog, focus); }

 private:
  // The parts are borrowed, not owned, and must outlive the host and the class procedures bound to
  // it.
  ClassRegistry& classes_;
  WindowTree& tree_;
  Painting& painting_;
  Gdi& gdi_;
  Caret& caret_;
  Cursor& cursor_;
  Resources& resources_;
  DefaultButton& defaultButton_;
  // May be null; FontOf then yields only a font set on the window itself.
  FontEngine* fonts_;
};

}  // namespace drune::platform

// Painting of the built-in windows: dialog frames, controls, message boxes.
#include <algorithm>

#include "dib.h"
#include "fonts.h"
#include "look.h"
#include "windows.h"

namespace drune::platform {

// Copies the four insets field by field, because the layer's FrameInsets and look's are separate
// types; the order left, top, right, bottom has to match.
FrameInsets Windows::FrameOf(const Window& w) const {
  look::FrameInsets in = look::Insets(w.style, w.exStyle);
  return {in.left, in.top, in.right, in.bottom};
}

// Lays the box out against the current screen size. The font is dereferenced unchecked, so callers
// must pass a non-null one.
Windows::MessageBoxGeometry Windows::LayoutBox(std::string_view text, std::string_view caption,
                                               UINT style, const Font* font) const {
  look::MessageBoxLayout l =
      look::LayoutMessageBox(text, caption, style, *font, screen_.Width(), screen_.Height());
  return {l.window, l.icon, l.text, l.button};
}

// Returns the image for a handle, decoding it once and then serving it from iconImages_. The
// result points into that cache, so the caller does not own it. Null means IconOf has no entry for
// the handle. A resource that is not found or does not decode is cached as an empty 0 x 0 image,
// so it is not tried again.
const look::IconImage* Windows::IconImageOf(HICON icon) {
  auto cached = iconImages_.find(icon);
  if (cached != iconImages_.end()) return &cached->second;
  std::optional<IconEntry> entry = IconOf(icon);
  if (!entry) return nullptr;
  look::IconImage image;
  if (entry->stock) {
    image = look::StockIcon(entry->id);
  } else {
    // The search does not stop at the first match: if several resources share the id, the last one
    // that decodes wins.
    for (const BinaryResource& r : resources_.icons) {
      if (r.id != entry->id) continue;
      if (std::optional<IconImage> decoded = DecodeIcon(r.bytes)) {
        image.width = decoded->color.Width();
        image.height = decoded->color.Height();
        image.pixels.assign(decoded->color.Data(),
                            decoded->color.Data() + static_cast<std::size_t>(image.width) *
                                                        static_cast<std::size_t>(image.height));
        image.mask = decoded->mask;
      }
    }
  }
  return &iconImages_.emplace(icon, std::move(image)).first->second;
}

// Paints just the part of the window that VisibleRegion reports, then reports the same rectangles
// as changed. PaintWindow itself does not report them, so other callers have to.
void Windows::PaintTopLevel(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || !IsVisible(*w)) return;
  std::vector<Rect> clip = VisibleRegion(*w, w->rect);
  if (clip.empty()) return;
  PaintWindow(*w, clip);
  for (const Rect& r : clip) ScreenChanged(r);
}

// Repeats the whole drawing once for each clip rectangle, so every fill and draw call must be
// limited to `c`. The std::get calls throw if the window's control state does not match its class
// kind.
void Windows::PaintWindow(Window& w, const std::vector<Rect>& clip) {
  const Rect r = w.rect;
  const bool enabled = Enabled(w);
  const bool focused = focus_ == w.hwnd;
  Surface& canvas = Canvas();
  const Font* font = w.font;
  if (font == nullptr && fonts_ != nullptr) font = &look::SystemFont(*fonts_);
  for (const Rect& c : clip) {
    switch (w.cls->kind) {
      case ControlKind::Dialog: {
        if (fonts_ != nullptr)
          look::DrawFrame(canvas, c, r, w.style, w.exStyle, w.text, w.hwnd == active_,
                          (w.style & WS_SYSMENU) != 0, *fonts_);
        canvas.Fill(ClientRectScreen(w).Intersect(c), look::kDialogBackground);
        break;
      }
      case ControlKind::Button: {
        if (font == nullptr) break;
        const auto& b = std::get<ButtonState>(w.control);
        DWORD t = w.style & BS_TYPEMASK;
        // DrawPushButton leaves its four cut corner pixels untouched, so the background has to be
        // laid down first.
        canvas.Fill(r.Intersect(c), look::kDialogBackground);
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON) {
          look::DrawPushButton(canvas, c, r, w.text, *font, t == BS_DEFPUSHBUTTON, focused,
                               b.pressed, enabled);
        } else {
          look::DrawCheckBox(canvas, c, r, w.text, *font, static_cast<int>(b.check), focused,
                             enabled);
        }
        break;
      }
      case ControlKind::Edit: {
        if (font == nullptr) break;
        const auto& e = std::get<EditState>(w.control);
        // One star per byte keeps the shown text as long as the real one, so the caret index fits
        // both.
        std::string shown = (w.style & ES_PASSWORD) != 0 ? std::string(e.text.size(), '*') : e.text;
        look::DrawEdit(canvas, c, r, shown, *font, (w.style & WS_BORDER) != 0, enabled, focused,
                       focused && caretOn_, static_cast<int>(e.caret));
        break;
      }
      case ControlKind::Static: {
        // DrawStatic draws only the background for SS_ICON, so the icon is drawn here; this branch
        // needs no font.
        if ((w.style & SS_TYPEMASK) == SS_ICON) {
          canvas.Fill(r.Intersect(c), look::kDialogBackground);
          HICON icon = std::get<StaticState>(w.control).icon;
          if (const look::IconImage* image = icon != 0 ? IconImageOf(icon) : nullptr)
            look::DrawIcon(canvas, c, r.left, r.top, *image);
        } else if (font != nullptr) {
          look::DrawStatic(canvas, c, r, w.text, *font, w.style, enabled, look::kDialogBackground);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace drune::platform

// The dialog controls as that desktop drew them: push buttons, check boxes,
// edit fields and static text. Stateless drawing through a painter; every
// rectangle is in the painter's coordinates.
#pragma once

#include <string_view>

#include "drune/win16.h"
#include "gfx/font.h"
#include "gfx/painter.h"

namespace drune::platform::look {

inline constexpr int kCheckBoxSize = 13;

// Gray face, black border with cut corners (two pixels thick for the default
// button), white and gray bevels, centred text with '&' mnemonics, a dotted
// focus rectangle around the text, gray text when disabled. The pixels of the
// four cut corners are left as they were (the dialog background).
void DrawPushButton(Painter& p, const Rect& r, std::string_view text, const Font& font,
                    bool isDefault, bool focused, bool pressed, bool enabled);

// Fills `r` with the dialog background, draws a 13-pixel box at the left
// (vertically centred) and the text beside it. check 0: empty; 1: an X;
// any other value: the grayed (indeterminate) box.
void DrawCheckBox(Painter& p, const Rect& r, std::string_view text, const Font& font, int check,
                  bool focused, bool enabled);

// A single-line edit: white, a black line with `border`, the text vertically
// centred, two pixels from the left. `shown` is what the field shows (stars for
// ES_PASSWORD). It scrolls so the caret (before character `caretIndex`, clamped)
// stays visible; the caret, a 1-pixel bar, shows when focused and caretOn.
void DrawEdit(Painter& p, const Rect& r, std::string_view shown, const Font& font, bool border,
              bool enabled, bool focused, bool caretOn, int caretIndex);

// Fills `r` with `background` and draws the text top-aligned, word-wrapped to
// the width of `r`, breaking at line feeds; SS_LEFT / SS_CENTER / SS_RIGHT;
// '&' underlines the next letter and "&&" is a literal '&' (not with
// SS_NOPREFIX); gray when disabled. SS_ICON draws only the background.
void DrawStatic(Painter& p, const Rect& r, std::string_view text, const Font& font, DWORD style,
                bool enabled, Pixel background);

}  // namespace drune::platform::look

// Laying out dialog text: '&' mnemonics, line widths and word wrap.
#pragma once

#include <string_view>
#include <vector>

#include "gfx/font.h"
#include "gfx/painter.h"

namespace drune::platform::look {

// The letter after the first single '&', upper-cased in Windows-1252; 0 when none.
char MnemonicOf(std::string_view text);

// The lines that DrawStatic draws: breaks at CR, LF and CR LF, then greedily
// at blanks to fit `width` (a word wider than a line breaks between letters;
// width <= 0: no wrapping). Lines point into `text`; blanks at a wrap are dropped.
std::vector<std::string_view> WrapText(std::string_view text, const Font& font, int width,
                                       bool prefix);
// Width of one line as drawn (with `prefix`, the '&' markers take no room).
int LineWidth(std::string_view line, const Font& font, bool prefix);

// One line in the painter's font at (x, y); with `prefix`, the letter after a
// '&' is underlined and "&&" is one '&'.
void DrawLine(Painter& p, int x, int y, std::string_view line, Pixel color, bool prefix);

}  // namespace drune::platform::look

/*
 * Splits text into lines, measures them and draws them. WrapText cuts at line breaks and asks
 * FitLine where to wrap, which measures with LineWidth. The '&' rules are repeated in LineWidth,
 * FitLine, DrawLine and MnemonicOf and must change together, or measured and drawn text drift
 * apart. The returned lines are views, so the text must outlive them, and the painter's font must
 * be the one measured with.
 */
#include "look/text_layout.h"

#include <algorithm>

#include "text/cp1252.h"

namespace drune::platform::look {

namespace {

// Where the next line of a paragraph ends, starting at `from` (not a blank).
std::size_t FitLine(std::string_view p, std::size_t from, const Font& font, int width,
                    bool prefix) {
  // The end of the last word that fitted, before its blanks: "one two three" with room for "one
  // two" gives 7.
  std::size_t best = std::string_view::npos;
  std::size_t end = from;
  while (end < p.size()) {
    std::size_t next = p.find(' ', end);
    if (next == std::string_view::npos) next = p.size();
    if (next > from && LineWidth(p.substr(from, next - from), font, prefix) > width) break;
    best = next;
    end = next;
    while (end < p.size() && p[end] == ' ') ++end;
  }
  if (best != std::string_view::npos && best > from) return best;
  // The first word alone is too wide: break it between letters, keeping "&x" whole.
  std::size_t cut = from;
  while (cut < p.size() && p[cut] != ' ') {
    std::size_t step = (prefix && p[cut] == '&' && cut + 1 < p.size()) ? 2 : 1;
    if (cut > from && LineWidth(p.substr(from, cut + step - from), font, prefix) > width) break;
    cut += step;
  }
  // The loop takes its first step whatever the width, and from + 1 covers a start on a blank.
  // WrapText would never finish if this returned `from`.
  return std::max(cut, from + 1);
}

}  // namespace

void DrawLine(Painter& p, int x, int y, std::string_view line, Pixel color, bool prefix) {
  const Font* font = p.font();
  if (font == nullptr) return;
  if (!prefix) {
    p.Text(x, y, line, color);
    return;
  }
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t amp = line.find('&', i);
    const std::string_view run = line.substr(i, amp == std::string_view::npos ? amp : amp - i);
    p.Text(x, y, run, color);
    x += font->TextWidth(run);
    // A lone '&' at the end is not drawn, and LineWidth gives it no width.
    if (amp == std::string_view::npos || amp + 1 >= line.size()) break;
    const std::string_view marked = line.substr(amp + 1, 1);
    p.Text(x, y, marked, color);
    const int w = font->TextWidth(marked);
    if (marked[0] != '&') p.HLine(x, x + w, y + font->Ascent() + 1, color);
    x += w;
    i = amp + 2;
  }
}

int LineWidth(std::string_view line, const Font& font, bool prefix) {
  if (!prefix) return font.TextWidth(line);
  int w = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '&') {
      if (++i >= line.size()) break;
    }
    // Where char is signed, byte 0xE9 would otherwise arrive as -23.
    w += font.CharWidth(static_cast<unsigned char>(line[i]));
  }
  return w;
}

std::vector<std::string_view> WrapText(std::string_view text, const Font& font, int width,
                                       bool prefix) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t brk = text.find_first_of("\r\n", start);
    const std::string_view p =
        text.substr(start, brk == std::string_view::npos ? std::string_view::npos : brk - start);
    // A paragraph that fits keeps its leading and trailing blanks, and an empty one still yields a
    // line.
    if (width <= 0 || p.empty() || LineWidth(p, font, prefix) <= width) {
      lines.push_back(p);
    } else {
      std::size_t from = 0;
      while (from < p.size()) {
        const std::size_t end = FitLine(p, from, font, width, prefix);
        std::size_t last = end;
        while (last > from && p[last - 1] == ' ') --last;
        lines.push_back(p.substr(from, last - from));
        from = end;
        while (from < p.size() && p[from] == ' ') ++from;
      }
    }
    if (brk == std::string_view::npos) break;
    start = brk + 1;
    // CR LF counts as one break, so "a\r\nb" gives two lines; a break at the very end adds an
    // empty line.
    if (text[brk] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

char MnemonicOf(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // Skipping both characters keeps the second '&' from starting a mnemonic: "Save && &Exit"
    // gives 'E'.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return UpperChar1252(text[i + 1]);
  }
  return 0;
}

}  // namespace drune::platform::look

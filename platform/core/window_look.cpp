/*
 * Turns a window's Windows-1252 text into its title in two encodings, and its icon into one flat
 * pixel array.
 */
#include "core/window_look.h"

#include "text/cp1252.h"
#include "text/utf8.h"

namespace drune::platform {

std::string WindowTitle(std::string_view text) {
  std::string title = "Drune!";
  if (text.empty()) return title;
  title += " \xE2\x80\x93 ";  // an en dash
  // The cast matters where char is signed: byte 0xE9 would otherwise turn negative.
  for (const char c : text) AppendUtf8(title, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return title;
}

std::string Latin1WindowTitle(std::string_view text) {
  std::string title = "Drune!";
  if (text.empty()) return title;
  title += " - ";
  for (const char c : text) {
    const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
    // Byte 0xE9 stays as it is; 0x80, the euro sign, is U+20AC and becomes '?'.
    title += cp < 0x100 ? static_cast<char>(cp) : '?';
  }
  return title;
}

IconPixels IconArgb(const IconImage& icon) {
  IconPixels out{icon.color.Width(), icon.color.Height(), {}};
  out.argb.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  // An opaque 0x123456 becomes 0xFF123456; a transparent pixel is 0 whatever its colour.
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.argb.push_back(icon.Transparent(x, y) ? 0u : 0xFF000000u | (icon.color.At(x, y) & 0xFFFFFFu));
  return out;
}

}  // namespace drune::platform

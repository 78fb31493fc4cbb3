/*
 * Builds the quoted text byte by byte, so a line feed becomes \x0A; quotes, backslashes and bytes
 * from 0x80 up pass through unchanged.
 */
#include "text/quote.h"

namespace drune::platform {

std::string QuotedForMessage(std::string_view text) {
  std::string out = "'";
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '\'';
  return out;
}

}  // namespace drune::platform

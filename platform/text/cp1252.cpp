// Windows-1252 case mapping and comparison.
#include "text/cp1252.h"

#include <algorithm>
#include <array>

namespace drune::platform {

namespace {

// Plain char may be signed, and then 0xE0 would compare as -32 and miss the range tests below.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
char Char(unsigned code) { return static_cast<char>(static_cast<unsigned char>(code)); }

}  // namespace

char UpperChar1252(char c) {
  unsigned char b = Byte(c);
  if (b >= 'a' && b <= 'z') return Char(b - 0x20u);
  // In this range a capital lies 0x20 below its small letter: 0xE9 (é) becomes 0xC9 (É). 0xFF must
  // stay out, as subtracting would give 0xDF, which is ß.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return Char(b - 0x20u);
  switch (b) {
    // These four do not follow the 0x20 distance, so each is mapped singly.
    case 0x9A: return Char(0x8A);  // š
    case 0x9C: return Char(0x8C);  // œ
    case 0x9E: return Char(0x8E);  // ž
    case 0xFF: return Char(0x9F);  // ÿ
    default: return c;
  }
}

char LowerChar1252(char c) {
  unsigned char b = Byte(c);
  if (b >= 'A' && b <= 'Z') return Char(b + 0x20u);
  // The range ends at 0xDE because 0xDF (ß) is already a small letter.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return Char(b + 0x20u);
  switch (b) {
    case 0x8A: return Char(0x9A);
    case 0x8C: return Char(0x9C);
    case 0x8E: return Char(0x9E);
    case 0x9F: return Char(0xFF);
    default: return c;
  }
}

std::string Upper1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar1252(c);
  return out;
}

int CompareNoCase1252(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Folding to capitals, not small letters, decides where the codes between Z and a fall: "a"
    // counts as 0x41 and so sorts before "_", 0x5F.
    int ca = Byte(UpperChar1252(a[i]));
    int cb = Byte(UpperChar1252(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase1252(std::string_view a, std::string_view b) {
  return CompareNoCase1252(a, b) == 0;
}

char32_t Cp1252ToUnicode(unsigned char c) {
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Outside this range the byte and the code point are the same number.
  if (c >= 0x80 && c <= 0x9F) return kHigh[c - 0x80];
  return c;
}

std::optional<std::uint8_t> UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
  // Searches the forward table, so both directions share one set of values. The round trip is not
  // complete: byte 0x81 gives U+0081, which yields nothing here.
  for (unsigned c = 0x80; c <= 0x9F; ++c) {
    // The five unassigned bytes stand for their own C1 code; those are not text.
    if (Cp1252ToUnicode(static_cast<unsigned char>(c)) == cp && cp > 0x9F)
      return static_cast<std::uint8_t>(c);
  }
  return std::nullopt;
}

}  // namespace drune::platform

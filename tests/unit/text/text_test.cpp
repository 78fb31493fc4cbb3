// Windows-1252 text functions: case mapping, comparison, wsprintf.
#include "text/cp1252.h"
#include "text/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "drune/win16.h"

namespace {

using drune::platform::CompareNoCase1252;
using drune::platform::Cp1252ToUnicode;
using drune::platform::UnicodeToCp1252;
using drune::platform::LowerChar1252;
using drune::platform::UpperChar1252;

// The upper-case partner of every cp1252 small letter, written out by hand.
unsigned ExpectedUpper(unsigned c) {
  // Small letters here lie 32 above their capitals: 'a' is 0x61, 'A' 0x41.
  if (c >= 'a' && c <= 'z') return c - 32;
  // 0xF7 is the division sign; subtracting 32 would turn it into 0xD7, the multiplication sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0x9A) return 0x8A;  // š Š
  if (c == 0x9C) return 0x8C;  // œ Œ
  if (c == 0x9E) return 0x8E;  // ž Ž
  if (c == 0xFF) return 0x9F;  // ÿ Ÿ
  return c;
}

TEST(TextTest, AnsiUpperMapsExactlyTheCp1252SmallLetters) {
  char all[256];
  // Code 0 would end the string, so code c sits at index c - 1 and the terminator takes the last
  // place.
  for (unsigned c = 1; c < 256; ++c) all[c - 1] = static_cast<char>(c);
  all[255] = '\0';
  // Compares pointers, not text: the string is changed in place and the same address comes back.
  EXPECT_EQ(AnsiUpper(all), all);
  for (unsigned c = 1; c < 256; ++c) {
    EXPECT_EQ(static_cast<unsigned char>(all[c - 1]), ExpectedUpper(c)) << "code " << c;
  }
  // ß, µ and ÷ have no capital here.
  EXPECT_EQ(UpperChar1252('\xDF'), '\xDF');
  EXPECT_EQ(UpperChar1252('\xB5'), '\xB5');
  EXPECT_EQ(UpperChar1252('\xF7'), '\xF7');
  EXPECT_EQ(AnsiUpper(nullptr), nullptr);
}

TEST(TextTest, LowerIsTheInverseOfUpperOnLetters) {
  for (unsigned c = 1; c < 256; ++c) {
    unsigned up = ExpectedUpper(c);
    // Only small letters differ from their capital, so up is a capital here; 0x9F, for instance,
    // must come back as 0xFF.
    if (up != c) {
      EXPECT_EQ(static_cast<unsigned char>(LowerChar1252(static_cast<char>(up))), c);
    }
  }
  // Adding 32 to 0xD7 would wrongly give the division sign.
  EXPECT_EQ(LowerChar1252('\xD7'), '\xD7');  // ×
}

TEST(TextTest, LstrcmpiIgnoresCaseInCp1252) {
  struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"/s", "/S", 0},
      {"ScreenSaver.Drune!", "SCREENSAVER.DRUNE!", 0},
      {"caf\xE9", "CAF\xC9", 0},           // é É
      {"\xFF\x9A\x9C\x9E", "\x9F\x8A\x8C\x8E", 0},
      {"", "", 0},
      {"/s ", "/s", 1},                    // compared whole
      {"a", "b", -1},
      {"B", "a", 1},
      {"abc", "abcd", -1},
      {"\xE9", "e", 1},
  };
  for (const auto& c : cases) {
    // Only the sign of lstrcmpi's result is compared, while CompareNoCase1252 must return exactly
    // -1, 0 or 1.
    int r = lstrcmpi(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ((r > 0) - (r < 0), CompareNoCase1252(c.a, c.b));
  }
  // Null compares like an empty string: equal to "" and below "x".
  EXPECT_EQ(lstrcmpi(nullptr, ""), 0);
  EXPECT_LT(lstrcmpi(nullptr, "x"), 0);
}

TEST(TextTest, Lstrlen) {
  EXPECT_EQ(lstrlen(""), 0);
  EXPECT_EQ(lstrlen("Drune!"), 6);
  EXPECT_EQ(lstrlen(nullptr), 0);
  std::string huge(40000, 'x');
  // The length stops at 32767, the largest signed 16-bit value.
  EXPECT_EQ(lstrlen(huge.c_str()), 32767);
}

// Formats into a buffer larger than the 1024-byte limit. The '#' filling makes a missing
// terminator show up, as strlen would then run past the returned count.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buf[1100];
  std::memset(buf, '#', sizeof buf);
  std::int16_t n = wsprintf(buf, format, args...);
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf));
  return buf;
}

TEST(TextTest, WsprintfConversions) {
  std::int16_t zero = 0, one = 1, minus = -1, big = 32767;
  EXPECT_EQ(Format("%d", zero), "0");
  EXPECT_EQ(Format("%d", one), "1");
  EXPECT_EQ(Format("%d", minus), "-1");
  EXPECT_EQ(Format("%d", big), "32767");
  // Only the low 16 bits count: 65535 is 0xFFFF, which reads as -1 when signed.
  EXPECT_EQ(Format("%d", 65535), "-1");    // 16 bits
  EXPECT_EQ(Format("%d", 32768), "-32768");
  EXPECT_EQ(Format("%u", 65535), "65535");
  EXPECT_EQ(Format("%u", minus), "65535");
  EXPECT_EQ(Format("%x", 255), "ff");
  EXPECT_EQ(Format("%X", 0xABCD), "ABCD");
  // The top digit lies above bit 15 and is lost; the l forms keep 32 bits.
  EXPECT_EQ(Format("%x", 0x12345), "2345");
  EXPECT_EQ(Format("%#x", 26), "0x1a");
  EXPECT_EQ(Format("%ld", static_cast<LONG>(-100000)), "-100000");
  EXPECT_EQ(Format("%lu", static_cast<DWORD>(4000000000u)), "4000000000");
  EXPECT_EQ(Format("%lx", static_cast<DWORD>(0x90C000C0u)), "90c000c0");
  EXPECT_EQ(Format("%s=%c", "key", 'v'), "key=v");
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(Format("100%%"), "100%");
  // The sign counts towards the width, so -42 in five places gets two zeros.
  EXPECT_EQ(Format("[%5d|%-5d|%05d]", 42, 42, -42), "[   42|42   |-0042]");
  // Precision pads a number with zeros but cuts a string short.
  EXPECT_EQ(Format("[%.3d|%.2s|%4s]", 7, "abc", "x"), "[007|ab|   x]");
  // An unknown conversion loses its percent sign and keeps its letter; a lone percent at the end
  // vanishes.
  EXPECT_EQ(Format("%q"), "q");
  EXPECT_EQ(Format("end%"), "end");
}

TEST(TextTest, WsprintfWritesAtMost1024Bytes) {
  std::string longText(2000, 'y');
  char buf[1100];
  std::memset(buf, '#', sizeof buf);
  // The limit includes the terminator, leaving 1023 characters at indexes 0 to 1022, so "tail" is
  // dropped. The '#' at 1024 shows that nothing was written beyond.
  EXPECT_EQ(wsprintf(buf, "%s%s", longText.c_str(), "tail"), 1023);
  EXPECT_EQ(buf[1022], 'y');
  EXPECT_EQ(buf[1023], '\0');
  EXPECT_EQ(buf[1024], '#');
  // A huge width is cut the same way.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(wsprintf(buf, "%99999d", 5), 1023);
  EXPECT_EQ(buf[1024], '#');
  // With no buffer the count is 0.
  EXPECT_EQ(wsprintf(nullptr, "%d", 1), 0);
}

TEST(Cp1252, SpecialsMapToTheirCodePoints) {
  struct Case { unsigned char in; char32_t out; };
  for (Case c : {Case{'A', U'A'}, Case{0x80, 0x20AC}, Case{0x85, 0x2026}, Case{0x8A, 0x0160},
                 Case{0x93, 0x201C}, Case{0x99, 0x2122}, Case{0x9F, 0x0178}, Case{0x81, 0x81},
                 Case{0x9D, 0x9D}, Case{0xA0, 0xA0}, Case{0xE9, 0xE9}, Case{0xFF, 0xFF}}) {
    EXPECT_EQ(Cp1252ToUnicode(c.in), c.out) << int(c.in);
    // Back again, but for the five unassigned bytes, which stand for no character.
    const bool unassigned = c.in == 0x81 || c.in == 0x9D;
    // The mapping is one-way for unassigned bytes: 0x81 becomes U+0081, but U+0081 gives nullopt.
    EXPECT_EQ(UnicodeToCp1252(c.out), unassigned ? std::nullopt : std::optional<std::uint8_t>(c.in))
        << int(c.in);
  }
  // U+20AD is right after the euro sign, so a near match must not pass. 0x100 would become 0 if it
  // were cut to a byte.
  EXPECT_EQ(UnicodeToCp1252(0x20AD), std::nullopt);  // not in the set
  EXPECT_EQ(UnicodeToCp1252(0x100), std::nullopt);
}

}  // namespace

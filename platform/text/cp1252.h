// Text in the Windows-1252 character set: case mapping, comparison and the
// mapping to and from Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drune::platform {

// a-z, à-þ but ÷, š œ ž ÿ to their capitals; every other code unchanged.
char UpperChar1252(char c);
// The reverse mapping: A-Z, À-Þ but ×, Š Œ Ž Ÿ to their small letters.
char LowerChar1252(char c);

std::string Upper1252(std::string_view text);

// <0, 0, >0 as a is below, equal to or above b, comparing the upper-cased
// codes as unsigned bytes; a shorter text that is a prefix sorts first.
int CompareNoCase1252(std::string_view a, std::string_view b);
bool EqualNoCase1252(std::string_view a, std::string_view b);

// The Unicode code point of a Windows-1252 byte (0x80-0x9F hold the specials;
// the five unassigned bytes there map to the C1 control of the same value).
char32_t Cp1252ToUnicode(unsigned char c);
// The Windows-1252 byte of a code point; nothing when the set has none.
std::optional<std::uint8_t> UnicodeToCp1252(char32_t cp);

}  // namespace drune::platform

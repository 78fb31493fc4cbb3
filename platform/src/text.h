// Text in the Windows-1252 character set: case mapping, comparison and the
// platform's small printf. The API functions (lstrcmpi, lstrlen, AnsiUpper,
// wsprintf) are declared in drune/win16.h and built on these helpers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drune::platform {

// The most bytes wsprintf writes, terminator included.
inline constexpr std::size_t kWsprintfLimit = 1024;

// a-z, à-þ but ÷, š œ ž ÿ to their capitals; every other code unchanged.
char UpperChar1252(char c);
// The reverse mapping: A-Z, À-Þ but ×, Š Œ Ž Ÿ to their small letters.
char LowerChar1252(char c);

std::string Upper1252(std::string_view text);

// <0, 0, >0 as a is below, equal to or above b, comparing the upper-cased
// codes as unsigned bytes; a shorter text that is a prefix sorts first.
int CompareNoCase1252(std::string_view a, std::string_view b);
bool EqualNoCase1252(std::string_view a, std::string_view b);

// The formatter behind wsprintf. Writes at most `capacity` bytes, the
// terminator included (nothing when capacity is 0), and returns the number
// of characters stored before the terminator.
//   %[-][#][0][width][.precision][l]type, type one of d i u x X c s, and %%.
//   Without l, integers are 16-bit (d i: signed; u x X: unsigned) taken
//   from an int argument; with l, 32-bit (a LONG or DWORD). A null %s
//   prints "(null)". Any other type character is copied as it stands.
std::size_t FormatWin16(char* out, std::size_t capacity, const char* format, va_list args);

}  // namespace drune::platform

// The platform's small printf, behind the API's wsprintf.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace drune::platform {

// The most bytes wsprintf writes, terminator included.
inline constexpr std::size_t kWsprintfLimit = 1024;

// Writes at most `capacity` bytes, the terminator included (nothing when
// capacity is 0), and returns the number of characters stored before the
// terminator.
//   %[-][#][0][width][.precision][l]type, type one of d i u x X c s, and %%.
//   Without l, integers are 16-bit (d i: signed; u x X: unsigned) taken
//   from an int argument; with l, 32-bit (a LONG or DWORD). A null %s
//   prints "(null)". Any other type character is copied as it stands.
std::size_t FormatWin16(char* out, std::size_t capacity, const char* format, va_list args);

}  // namespace drune::platform

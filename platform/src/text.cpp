// Windows-1252 text functions and the API's lstrcmpi, lstrlen, AnsiUpper and
// wsprintf on top of them.
#include "text.h"

#include <algorithm>
#include <cstring>

#include "drune/win16.h"

namespace drune::platform {

namespace {

// Maps and compares single-byte text and formats it into caller buffers. Comparison folds both
// sides through UpperChar1252, and the API functions at the end add null handling and 16-bit
// results to the helpers. Formatting parses one directive at a time into a Field, fetches the
// matching argument and writes through a Sink, which bounds the output so that the padding and
// digit code needs no length checks. Codes are compared as unsigned bytes, because plain char may
// be signed and would make 0x80 and up negative.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
char Char(unsigned code) { return static_cast<char>(static_cast<unsigned char>(code)); }

// Appends to a fixed buffer, keeping one byte for the terminator.
class Sink {
 public:
  Sink(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void Put(char c) {
    // Written as an addition so that a capacity of 0 stores nothing instead of wrapping around.
    // With capacity 4, three characters are kept and later ones are dropped silently.
    if (count_ + 1 < capacity_) out_[count_++] = c;
  }
  void Repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(c);
  }
  void Text(std::string_view text) {
    for (char c : text) Put(c);
  }
  // The result counts what was stored, not what was offered, so a caller cannot tell from it how
  // much was cut off.
  std::size_t Finish() {
    if (capacity_ > 0) out_[count_] = '\0';
    return count_;
  }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t count_ = 0;
};

// One parsed directive. hasPrecision is kept apart from precision because %.0d and %d differ for
// zero: the first prints no digit, the second prints 0.
struct Field {
  bool left = false;
  bool alternate = false;
  bool zero = false;
  std::size_t width = 0;
  bool hasPrecision = false;
  std::size_t precision = 0;
  bool isLong = false;
};

// Widths and precisions beyond this cannot show in a 1024-byte result.
constexpr std::size_t kMaxField = 4096;

std::size_t ReadNumber(const char*& p) {
  std::size_t n = 0;
  while (*p >= '0' && *p <= '9') {
    // Clamping at each step keeps the product from overflowing however many digits follow; the
    // largest intermediate value is 4096 * 10 + 9. The remaining digits are still consumed, so p
    // ends on the next part of the directive.
    n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(*p - '0'), kMaxField);
    ++p;
  }
  return n;
}

// Pads with spaces alone, so the zero flag has no effect on %c and %s.
void PutPadded(Sink& sink, const Field& field, std::string_view body) {
  std::size_t pad = field.width > body.size() ? field.width - body.size() : 0;
  if (!field.left) sink.Repeat(' ', pad);
  sink.Text(body);
  if (field.left) sink.Repeat(' ', pad);
}

void PutInteger(Sink& sink, const Field& field, bool negative, std::uint32_t magnitude,
                unsigned base, bool upper) {
  // A 32-bit value needs at most ten digits in base 10 and eight in base 16, the two bases passed
  // in. They are produced lowest first and written out backwards.
  char digits[16];
  std::size_t nDigits = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (std::uint32_t v = magnitude; v != 0; v /= base) digits[nDigits++] = set[v % base];
  // A magnitude of 0 yields no digits in the loop, so the default minimum of 1 is what makes it
  // print as 0.
  std::size_t minDigits = field.hasPrecision ? field.precision : 1;

  std::string_view prefix;
  if (negative) {
    prefix = "-";
  } else if (field.alternate && base == 16 && magnitude != 0) {
    prefix = upper ? "0X" : "0x";
  }
  std::size_t zeros = minDigits > nDigits ? minDigits - nDigits : 0;
  std::size_t length = prefix.size() + zeros + nDigits;
  std::size_t pad = field.width > length ? field.width - length : 0;
  // Zeros go between the sign and the digits: -42 under %05d gives -0042, while under %5d it gives
  // two spaces and -42. A precision or left alignment turns this off.
  if (field.zero && !field.left && !field.hasPrecision) {
    zeros += pad;
    pad = 0;
  }
  if (!field.left) sink.Repeat(' ', pad);
  sink.Text(prefix);
  sink.Repeat('0', zeros);
  while (nDigits > 0) sink.Put(digits[--nDigits]);
  if (field.left) sink.Repeat(' ', pad);
}

}  // namespace

char UpperChar1252(char c) {
  unsigned char b = Byte(c);
  if (b >= 'a' && b <= 'z') return Char(b - 0x20u);
  // 0xFF stays out of this range because subtracting 0x20 would give 0xDF, the sharp s; the switch
  // maps it instead.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return Char(b - 0x20u);
  switch (b) {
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
    int ca = Byte(UpperChar1252(a[i]));
    int cb = Byte(UpperChar1252(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The common part is equal here, so length alone decides.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase1252(std::string_view a, std::string_view b) {
  return CompareNoCase1252(a, b) == 0;
}

// The caller owns va_start and va_end. Arguments are consumed in directive order, so their types
// must match the format.
std::size_t FormatWin16(char* out, std::size_t capacity, const char* format, va_list args) {
  if (out == nullptr) return 0;
  Sink sink(out, capacity);
  const char* p = format != nullptr ? format : "";
  while (*p != '\0') {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    Field field;
    // Flags may come in any order and may repeat. A leading 0 is taken as a flag, so in %05d the
    // width read next is 5.
    for (;; ++p) {
      if (*p == '-') field.left = true;
      else if (*p == '#') field.alternate = true;
      else if (*p == '0') field.zero = true;
      else break;
    }
    field.width = ReadNumber(p);
    if (*p == '.') {
      ++p;
      field.hasPrecision = true;
      field.precision = ReadNumber(p);
    }
    if (*p == 'l' || *p == 'L') {
      field.isLong = true;
      ++p;
    }
    char type = *p;
    // A format that ends inside a directive prints nothing for it, and leaving here keeps p from
    // moving past the terminator.
    if (type == '\0') break;
    ++p;
    switch (type) {
      case 'd':
      case 'i': {
        int v = va_arg(args, int);
        // Without l just the low 16 bits count, so an argument of 65535 prints as -1.
        std::int32_t value = field.isLong ? static_cast<std::int32_t>(v)
                                         : static_cast<std::int16_t>(v);
        // Negating in unsigned arithmetic covers the lowest value: -2147483648 has the magnitude
        // 2147483648, which does not fit a signed 32-bit integer.
        std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                            : static_cast<std::uint32_t>(value);
        PutInteger(sink, field, value < 0, magnitude, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned v = va_arg(args, unsigned);
        std::uint32_t value = field.isLong ? static_cast<std::uint32_t>(v)
                                          : static_cast<std::uint16_t>(v);
        PutInteger(sink, field, false, value, type == 'u' ? 10u : 16u, type == 'X');
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        PutPadded(sink, field, std::string_view(&c, 1));
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        // The length is measured before the precision cuts the text, so the string must be
        // terminated even under %.5s.
        std::string_view text = s != nullptr ? std::string_view(s) : std::string_view("(null)");
        if (field.hasPrecision && text.size() > field.precision) text = text.substr(0, field.precision);
        PutPadded(sink, field, text);
        break;
      }
      default:  // "%%" and unknown types: the character itself
        sink.Put(type);
        break;
    }
  }
  return sink.Finish();
}

}  // namespace drune::platform

using drune::platform::CompareNoCase1252;
using drune::platform::UpperChar1252;

std::int16_t lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2) {
  int n = CompareNoCase1252(lpszString1 != nullptr ? lpszString1 : "",
                            lpszString2 != nullptr ? lpszString2 : "");
  // The comparison yields -1, 0 or 1, so narrowing keeps the sign.
  return static_cast<std::int16_t>(n);
}

// Lengths beyond the 16-bit range are reported as 32767.
std::int16_t lstrlen(LPCSTR lpszString) {
  if (lpszString == nullptr) return 0;
  std::size_t n = std::strlen(lpszString);
  return static_cast<std::int16_t>(std::min<std::size_t>(n, 32767));
}

LPSTR AnsiUpper(LPSTR lpsz) {
  if (lpsz == nullptr) return lpsz;
  // Each byte maps to one byte, so the text can be changed in place and keeps its length.
  for (char* p = lpsz; *p != '\0'; ++p) *p = UpperChar1252(*p);
  return lpsz;
}

std::int16_t wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...) {
  // The size of the output buffer is not passed in, so it must hold whatever the format can
  // produce, up to kWsprintfLimit bytes. The count is at most 1023 and fits the 16-bit result.
  if (lpszOutput == nullptr) return 0;
  va_list args;
  va_start(args, lpszFormat);
  std::size_t n = drune::platform::FormatWin16(lpszOutput, drune::platform::kWsprintfLimit,
                                               lpszFormat, args);
  va_end(args);
  return static_cast<std::int16_t>(n);
}

// The platform's small printf, behind wsprintf.
#include "text/format.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "drune/win16.h"

namespace drune::platform {

namespace {

// Appends to a fixed buffer, keeping one byte for the terminator.
class Sink {
 public:
  Sink(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void Put(char c) {
    // With capacity 4, three characters are stored and the rest are dropped silently. Adding to
    // count_ instead of subtracting from capacity_ keeps a capacity of 0 from wrapping round to a
    // huge limit.
    if (count_ + 1 < capacity_) out_[count_++] = c;
  }
  void Repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(c);
  }
  void Text(std::string_view text) {
    for (char c : text) Put(c);
  }
  // Call it last: the text has no terminator until then. Put keeps count_ below capacity_, so the
  // index is in range.
  std::size_t Finish() {
    if (capacity_ > 0) out_[count_] = '\0';
    return count_;
  }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t count_ = 0;
};

// One parsed % specification. hasPrecision is kept apart from the number because "%.0d" and "%d"
// print a zero value differently.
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

// Moves the caller's p past the digits and gives 0 if there are none, so "%.d" means precision 0.
// Capping at each step keeps a long run of digits from overflowing.
std::size_t ReadNumber(const char*& p) {
  std::size_t n = 0;
  while (*p >= '0' && *p <= '9') {
    n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(*p - '0'), kMaxField);
    ++p;
  }
  return n;
}

// Used for %c and %s; it pads with spaces even if the zero flag is set.
void PutPadded(Sink& sink, const Field& field, std::string_view body) {
  std::size_t pad = field.width > body.size() ? field.width - body.size() : 0;
  if (!field.left) sink.Repeat(' ', pad);
  sink.Text(body);
  if (field.left) sink.Repeat(' ', pad);
}

void PutInteger(Sink& sink, const Field& field, bool negative, std::uint32_t magnitude,
                unsigned base, bool upper) {
  // Sixteen is enough: a 32-bit value has at most 10 decimal or 8 hex digits. They are stored
  // lowest first and written out backwards at the end.
  char digits[16];
  std::size_t nDigits = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (std::uint32_t v = magnitude; v != 0; v /= base) digits[nDigits++] = set[v % base];
  // The loop above makes no digits for 0, so this minimum of one prints "0". An explicit precision
  // of 0 lifts it, and "%.0d" of 0 prints nothing.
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
  // Turns the padding into zeros after the sign: "%05d" of -42 has length 3 and pad 2 and prints
  // "-0042". Left alignment or a precision switches this off.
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
    // Flags may come in any order and repeat. They must be read before the width, so that in
    // "%05d" the 0 is a flag and 5 the width.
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
    // The format ended inside a specification: "abc%5" prints "abc". Stopping before the step
    // below keeps p from passing the terminator.
    if (type == '\0') break;
    ++p;
    switch (type) {
      case 'd':
      case 'i': {
        // The argument is read as a whole int with or without l, then cut down: 40000 prints as
        // -25536 with %d and as 40000 with %ld.
        int v = va_arg(args, int);
        std::int32_t value = field.isLong ? static_cast<std::int32_t>(v)
                                         : static_cast<std::int16_t>(v);
        // Negated as unsigned because 2147483648, the magnitude of the lowest value, does not fit
        // a signed 32-bit integer.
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
        std::string_view text = s != nullptr ? std::string_view(s) : std::string_view("(null)");
        if (field.hasPrecision && text.size() > field.precision) text = text.substr(0, field.precision);
        PutPadded(sink, field, text);
        break;
      }
      default:  // "%%" and unknown types: the character itself
        // No argument is consumed here, so later specifications still read their own.
        sink.Put(type);
        break;
    }
  }
  return sink.Finish();
}

}  // namespace drune::platform

std::int16_t wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...) {
  if (lpszOutput == nullptr) return 0;
  va_list args;
  va_start(args, lpszFormat);
  std::size_t n = drune::platform::FormatWin16(lpszOutput, drune::platform::kWsprintfLimit,
                                               lpszFormat, args);
  va_end(args);
  // The count is at most 1023, one less than the limit, so it fits the 16-bit result.
  return static_cast<std::int16_t>(n);
}

/*
 * Writes trace lines to a file or to standard error through one stdio stream. Open picks the
 * stream, Event formats lines into it, and each write, flush and close result goes through Check.
 * The first failure is reported there and sets a flag that silences Event until the next Open, so
 * Close can tell at the end whether a write was lost.
 */
#include "core/trace.h"

#include <cerrno>
#include <cstring>

namespace drune::platform {

Trace::~Trace() { Close(); }

bool Trace::Open(const std::string& path, std::string& error) {
  Close();
  failed_ = false;
  path_ = path;
  if (path == "-") {
    out_ = stderr;
    owned_ = false;
    return true;
  }
  out_ = std::fopen(path.c_str(), "w");
  owned_ = out_ != nullptr;
  if (out_ == nullptr) error = std::strerror(errno);
  return out_ != nullptr;
}

bool Trace::Close() {
  if (out_ != nullptr) {
    Check(std::fflush(out_) == 0 && std::ferror(out_) == 0);
    std::FILE* out = out_;
    // Cleared before fclose, so Check never calls clearerr on a closed stream. Standard error is
    // flushed but left open.
    out_ = nullptr;
    if (owned_) Check(std::fclose(out) == 0);
    owned_ = false;
  }
  return !failed_;
}

void Trace::Check(bool ok) {
  if (ok) return;
  const int err = errno;
  if (!failed_) {
    failed_ = true;
    std::fprintf(stderr, "drune: cannot write trace '%s': %s\n", path_.c_str(),
                 std::strerror(err != 0 ? err : EIO));
    std::fflush(stderr);
  }
  if (out_ != nullptr) std::clearerr(out_);
}

void Trace::Event(std::string_view word, std::string_view fields) {
  if (out_ == nullptr || failed_) return;
  // Without a clock, events are stamped 0.
  unsigned ms = now_ ? now_() : 0;
  int n = 0;
  if (fields.empty()) {
    n = std::fprintf(out_, "%u %.*s\n", ms, static_cast<int>(word.size()), word.data());
  } else {
    n = std::fprintf(out_, "%u %.*s %.*s\n", ms, static_cast<int>(word.size()), word.data(),
                     static_cast<int>(fields.size()), fields.data());
  }
  // Every event but the drawing reaches the file at once, so a run that dies
  // leaves its story; the drawing (hundreds of lines a tick) rides the buffer
  // and goes out with the next other event or at the end.
  if (word != "blt" && word != "fill") {
    Check(n >= 0 && std::fflush(out_) == 0);
  } else {
    Check(n >= 0);
  }
}

std::string Trace::Hex4(unsigned v) {
  char buf[16];
  // Keeps the low 16 bits: 0x12345 gives 0x2345.
  std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFFu);
  return buf;
}

std::string Trace::Hex8(unsigned long v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08lX", v & 0xFFFFFFFFul);
  return buf;
}

std::string Trace::Quoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up pass through unchanged instead of comparing below 0x20 as
  // negative chars. A newline becomes \x0A, which keeps an event on one line.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace drune::platform

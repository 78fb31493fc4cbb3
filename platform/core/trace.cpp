#include "core/trace.h"

namespace drune::platform {

Trace::~Trace() {
  if (owned_ && out_ != nullptr) std::fclose(out_);
}

bool Trace::Open(const std::string& path) {
  if (path == "-") {
    out_ = stderr;
    owned_ = false;
    return true;
  }
  out_ = std::fopen(path.c_str(), "w");
  owned_ = out_ != nullptr;
  return out_ != nullptr;
}

void Trace::Event(std::string_view word, std::string_view fields) {
  if (out_ == nullptr) return;
  unsigned ms = now_ ? now_() : 0;
  if (fields.empty()) {
    std::fprintf(out_, "%u %.*s\n", ms, static_cast<int>(word.size()), word.data());
  } else {
    std::fprintf(out_, "%u %.*s %.*s\n", ms, static_cast<int>(word.size()), word.data(),
                 static_cast<int>(fields.size()), fields.data());
  }
  // Every event but the drawing reaches the file at once, so a run that dies
  // leaves its story; the drawing (hundreds of lines a tick) rides the buffer
  // and goes out with the next other event or at the end.
  if (word != "blt" && word != "fill") std::fflush(out_);
}

std::string Trace::Hex4(unsigned v) {
  char buf[16];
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

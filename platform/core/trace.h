// The run's trace: one event a line, prefixed with the backend's milliseconds.
// Values typed by the user never reach it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace drune::platform {

class Trace {
 public:
  Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  ~Trace();

  // `path` "-" is standard error. Returns false when the file cannot be opened.
  bool Open(const std::string& path);
  void SetClock(std::function<std::uint32_t()> now) { now_ = std::move(now); }
  void EnableGdi(bool on) { gdi_ = on; }

  bool On() const { return out_ != nullptr; }
  bool GdiOn() const { return out_ != nullptr && gdi_; }

  // Hands buffered lines to the file.
  void Flush() {
    if (out_ != nullptr) std::fflush(out_);
  }

  // Writes "<ms> <word> <fields>".
  void Event(std::string_view word, std::string_view fields = {});

  // Helpers for fields.
  static std::string Hex4(unsigned v);               // 0x0012
  static std::string Hex8(unsigned long v);          // 0x90000000
  static std::string Quoted(std::string_view text);  // "..." with \" \\ and \xNN escapes

 private:
  std::FILE* out_ = nullptr;
  bool owned_ = false;
  bool gdi_ = false;
  std::function<std::uint32_t()> now_;
};

}  // namespace drune::platform

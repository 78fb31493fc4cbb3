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

  // `path` "-" is standard error. The file is written directly as the run
  // goes (a run that dies leaves its story), never through a temporary file.
  // False with `error` (the reason) when it cannot be opened.
  bool Open(const std::string& path, std::string& error);
  bool Open(const std::string& path) {
    std::string error;
    return Open(path, error);
  }
  // Writes what is buffered and closes the file. False when any write of the
  // trace failed; the first failure was reported on standard error, once,
  // with the path and the reason.
  bool Close();
  void SetClock(std::function<std::uint32_t()> now) { now_ = std::move(now); }
  void EnableGdi(bool on) { gdi_ = on; }

  bool On() const { return out_ != nullptr; }
  bool GdiOn() const { return out_ != nullptr && gdi_; }

  // Hands buffered lines to the file.
  void Flush() {
    if (out_ != nullptr) Check(std::fflush(out_) == 0);
  }

  // Writes "<ms> <word> <fields>".
  void Event(std::string_view word, std::string_view fields = {});

  // Helpers for fields.
  static std::string Hex4(unsigned v);               // 0x0012
  static std::string Hex8(unsigned long v);          // 0x90000000
  static std::string Quoted(std::string_view text);  // "..." with \" \\ and \xNN escapes

 private:
  void Check(bool ok);  // notes (and reports once) a failed write

  std::FILE* out_ = nullptr;
  std::string path_;
  bool failed_ = false;
  bool owned_ = false;
  bool gdi_ = false;
  std::function<std::uint32_t()> now_;
};

}  // namespace drune::platform

// A file written as a run goes (a recording), with the same safety as
// WriteOutputFile: a regular (or missing) target is written as a temporary
// ".NAME.XXXXXX" beside it and renamed over it only by Commit(), so a failed or
// abandoned write leaves no half file under the name; another kind of target
// (a FIFO, a device, a link such as /dev/stdout) is written into directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/fd.h"

namespace drune::platform {

class OutputStream {
 public:
  // Nothing, with `error` (the reason alone), when the file cannot be made.
  static std::unique_ptr<OutputStream> Open(const std::filesystem::path& path, std::string& error);
  ~OutputStream();  // not committed: the temporary goes
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Buffered. After the first failure every call fails and Error() says why.
  bool Write(std::string_view bytes);
  // Rewrites bytes already written at `offset` (a count patched at the end).
  // Fails on a target that cannot seek (a pipe).
  bool Patch(std::uint64_t offset, std::string_view bytes);
  // Whether Patch can work here (not on a pipe).
  bool CanPatch() const;
  // Bytes written so far.
  std::uint64_t Offset() const { return offset_; }
  // Flushes, syncs and closes, and renames the temporary over the target.
  bool Commit();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  OutputStream() = default;
  bool Flush();
  bool Fail(int err);

  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty: the target is written into directly
  UniqueFd fd_;
  std::vector<char> buffer_;
  std::uint64_t offset_ = 0;
  bool committed_ = false;
  std::string error_;
};

}  // namespace drune::platform

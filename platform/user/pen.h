// The pen extension: present only when the platform is started with it. Its
// functions are looked up by name through GetProcAddress.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drune/win16.h"
#include "user/procs.h"

namespace drune::platform {

class PenExtension {
 public:
  PenExtension(ProcTable& procs, bool present) : procs_(procs), present_(present) {}

  // The extension's function `name`.
  void Provide(std::string_view name, PROCENTRY entry) { entries_.emplace_back(name, entry); }
  // GetSystemMetrics(SM_PENWINDOWS): the extension's module, 0 without it.
  HMODULE Module() const { return present_ ? kModule : 0; }
  FARPROC GetProcAddress(HMODULE module, std::string_view name);

 private:
  static constexpr HMODULE kModule = 0x0200;
  ProcTable& procs_;
  bool present_;
  std::vector<std::pair<std::string, PROCENTRY>> entries_;
};

}  // namespace drune::platform

// Procedure instances: 32-bit tokens that stand for the module's callbacks
// (dialog procedures, hooks) and for functions of the platform's extensions.
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "drune/win16.h"

namespace drune::platform {

class ProcTable {
 public:
  FARPROC Make(DLGPROC proc) { return proc != nullptr ? Add({proc}) : 0; }
  FARPROC Make(HOOKPROC proc) { return proc != nullptr ? Add({proc}) : 0; }
  // An exported entry: the same function always gives the same token, and it stays.
  FARPROC Entry(PROCENTRY entry);
  void Free(FARPROC token);

  // The callback behind a token of that kind; null for any other token.
  DLGPROC Dialog(FARPROC token) const { return Get<DLGPROC>(token); }
  HOOKPROC Hook(FARPROC token) const { return Get<HOOKPROC>(token); }
  // The code behind any token, to be cast and called.
  PROCENTRY Code(FARPROC token) const;

 private:
  static constexpr FARPROC kBase = 0x00A10000;
  struct Proc {
    std::variant<std::monostate, DLGPROC, HOOKPROC, PROCENTRY> fn;
  };

  FARPROC Add(const Proc& proc);
  const Proc* Find(FARPROC token) const;
  template <typename T>
  T Get(FARPROC token) const {
    const Proc* p = Find(token);
    return p != nullptr && std::holds_alternative<T>(p->fn) ? std::get<T>(p->fn) : nullptr;
  }

  std::vector<Proc> procs_;
};

}  // namespace drune::platform

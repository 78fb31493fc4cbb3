// The WH_MSGFILTER hook chain: the newest hook is called first, with the
// message lent as a far pointer; DefHookProc calls the next one the hook kept.
#pragma once

#include <vector>

#include "drune/win16.h"
#include "user/far_pointers.h"
#include "user/procs.h"

namespace drune::platform {

class Hooks {
 public:
  Hooks(const ProcTable& procs, FarPointers& farPointers);

  // Returns the hook that was newest before, 0 when none; 0 for a token that is no hook.
  FARPROC Set(int id, FARPROC hook);
  BOOL Unhook(int id, FARPROC hook);
  DWORD DefHookProc(int code, WPARAM wParam, LPARAM lParam, FARPROC* next);
  // Runs the chain over `msg` (may run module code); true when a hook took it.
  bool CallMsgFilter(MSG& msg, int code);

 private:
  const ProcTable& procs_;
  FarPointers& farPointers_;
  std::vector<FARPROC> hooks_;  // newest last
};

}  // namespace drune::platform

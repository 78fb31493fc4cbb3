/*
 * Keeps the message filter hooks in one list and calls just the newest; older ones run when a hook
 * passes the message on through DefHookProc with the token that Set returned.
 */
#include "user/hooks.h"

#include <algorithm>

namespace drune::platform {

Hooks::Hooks(const ProcTable& procs, FarPointers& farPointers)
    : procs_(procs), farPointers_(farPointers) {}

FARPROC Hooks::Set(int id, FARPROC hook) {
  if (id != WH_MSGFILTER || procs_.Hook(hook) == nullptr) return 0;
  const FARPROC previous = hooks_.empty() ? 0 : hooks_.back();
  hooks_.push_back(hook);
  return previous;
}

BOOL Hooks::Unhook(int id, FARPROC hook) {
  if (id != WH_MSGFILTER) return FALSE;
  auto it = std::find(hooks_.rbegin(), hooks_.rend(), hook);
  if (it == hooks_.rend()) return FALSE;
  // base() points one past the reverse iterator's element, hence the step. Of duplicates, the
  // newest goes.
  hooks_.erase(std::next(it).base());
  return TRUE;
}

DWORD Hooks::DefHookProc(int code, WPARAM wParam, LPARAM lParam, FARPROC* next) {
  if (next == nullptr || *next == 0) return 0;
  const HOOKPROC fn = procs_.Hook(*next);
  // A kept token may have been unhooked since, so it is called only while still listed.
  if (fn == nullptr || std::find(hooks_.begin(), hooks_.end(), *next) == hooks_.end()) return 0;
  return static_cast<DWORD>(fn(static_cast<std::int16_t>(code), wParam, lParam));
}

bool Hooks::CallMsgFilter(MSG& msg, int code) {
  if (hooks_.empty()) return false;
  const HOOKPROC fn = procs_.Hook(hooks_.back());
  if (fn == nullptr) return false;
  const FarPointers::Lease lease(farPointers_, &msg);
  return fn(static_cast<std::int16_t>(code), 0, lease.token()) != 0;
}

}  // namespace drune::platform

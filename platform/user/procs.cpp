/*
 * Hands out number tokens for callbacks and finds the callbacks again. A token is kBase plus a
 * slot's index in the vector; Free empties a slot and Add fills the first empty one before
 * growing. A freed token can therefore come to stand for a different callback.
 */
#include "user/procs.h"

namespace drune::platform {

FARPROC ProcTable::Add(const Proc& proc) {
  for (std::size_t i = 0; i < procs_.size(); ++i)
    if (std::holds_alternative<std::monostate>(procs_[i].fn)) {
      procs_[i] = proc;
      return static_cast<FARPROC>(kBase + i);
    }
  // The last slot is 0xFFFE, so tokens end at 0x00A1FFFE.
  if (procs_.size() >= 0xFFFF) return 0;
  procs_.push_back(proc);
  return static_cast<FARPROC>(kBase + procs_.size() - 1);
}

const ProcTable::Proc* ProcTable::Find(FARPROC token) const {
  const std::size_t slot = token - kBase;
  // Below kBase the subtraction gives no usable index, so the slot counts only after this test.
  if (token < kBase || slot >= procs_.size()) return nullptr;
  return &procs_[slot];
}

FARPROC ProcTable::Entry(PROCENTRY entry) {
  for (std::size_t i = 0; i < procs_.size(); ++i)
    if (std::holds_alternative<PROCENTRY>(procs_[i].fn) && std::get<PROCENTRY>(procs_[i].fn) == entry)
      return static_cast<FARPROC>(kBase + i);
  return Add({entry});
}

void ProcTable::Free(FARPROC token) {
  const std::size_t slot = token - kBase;
  if (token < kBase || slot >= procs_.size()) return;
  if (std::holds_alternative<PROCENTRY>(procs_[slot].fn)) return;  // exported entries stay
  // Emptied rather than erased, so later slots keep their tokens.
  procs_[slot].fn = std::monostate{};
}

PROCENTRY ProcTable::Code(FARPROC token) const {
  const Proc* p = Find(token);
  if (p == nullptr) return nullptr;
  // The kind is lost in the cast, so the caller must cast back to the callback's real type before
  // calling.
  if (std::holds_alternative<PROCENTRY>(p->fn)) return std::get<PROCENTRY>(p->fn);
  if (std::holds_alternative<DLGPROC>(p->fn)) return reinterpret_cast<PROCENTRY>(std::get<DLGPROC>(p->fn));
  if (std::holds_alternative<HOOKPROC>(p->fn)) return reinterpret_cast<PROCENTRY>(std::get<HOOKPROC>(p->fn));
  return nullptr;
}

}  // namespace drune::platform

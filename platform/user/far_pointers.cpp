/*
 * Keeps lent pointers on a stack and hands out kBase plus the slot as the token, so loans must end
 * in reverse order.
 */
#include "user/far_pointers.h"

namespace drune::platform {

LPARAM FarPointers::Push(void* p) {
  pointers_.push_back(p);
  return static_cast<LPARAM>(kBase + pointers_.size() - 1);
}

void FarPointers::Pop() {
  if (!pointers_.empty()) pointers_.pop_back();
}

LPVOID FarPointers::Resolve(LPARAM token) const {
  const auto t = static_cast<DWORD>(token);
  const std::size_t slot = t - kBase;
  if (t < kBase || slot >= pointers_.size()) return nullptr;
  return pointers_[slot];
}

}  // namespace drune::platform

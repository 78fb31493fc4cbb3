// Far pointers: where the platform passed a pointer in a 32-bit lParam (a
// hook's MSG, WM_SETTEXT's text), a token is lent for the length of the call
// and resolves to the host pointer.
#pragma once

#include <vector>

#include "drune/win16.h"

namespace drune::platform {

class FarPointers {
 public:
  LPARAM Push(void* p);
  void Pop();
  LPVOID Resolve(LPARAM token) const;

  // Lends `p` for one call: the token is taken back when the lease ends.
  class Lease {
   public:
    Lease(FarPointers& table, void* p) : table_(table), token_(table.Push(p)) {}
    ~Lease() { table_.Pop(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    LPARAM token() const { return token_; }

   private:
    FarPointers& table_;
    LPARAM token_;
  };

 private:
  static constexpr DWORD kBase = 0x00B20000;
  std::vector<void*> pointers_;
};

}  // namespace drune::platform

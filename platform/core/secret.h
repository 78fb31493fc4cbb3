// A secret as text (a password field's): kept in a SecretPage
// (secret_page.h), so locked, left out of dumps and forks, and wiped
// whenever it shrinks and when it goes. It never grows past its page, so no
// copy of it is ever left behind in memory given back.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/secret_page.h"

namespace drune::platform {

class Secret {
 public:
  // Room for this many bytes (one page less a byte).
  static constexpr std::size_t kCapacity = SecretPage::kSize - 1;

  std::size_t size() const { return page_.Length(); }
  bool Locked() const { return page_.Locked(); }
  std::string_view view() const;
  const char* data() const;

  // False (nothing changed) where it would not fit.
  bool Insert(std::size_t at, char c);
  bool Assign(std::string_view text);
  void Erase(std::size_t at, std::size_t count = 1);
  // Wipes it all; the size is 0.
  void Clear() { page_.Wipe(); }

 private:
  char* chars() { return reinterpret_cast<char*>(page_.Bytes().data()); }
  SecretPage page_;
};

}  // namespace drune::platform

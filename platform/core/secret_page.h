// One page of memory for a typed password: locked (never swapped), left out
// of core dumps and of children forked later, and wiped when asked and when
// its owner goes.
#pragma once

#include <cstddef>
#include <span>

namespace drune::platform {

class SecretPage {
 public:
  // Not Ok() when no page could be mapped. A page that cannot be locked
  // (RLIMIT_MEMLOCK of 0) is still used: Locked() says so.
  SecretPage();
  ~SecretPage();
  SecretPage(const SecretPage&) = delete;
  SecretPage& operator=(const SecretPage&) = delete;

  bool Ok() const { return bytes_ != nullptr; }
  bool Locked() const { return locked_; }
  std::span<unsigned char> Bytes() { return {bytes_, Ok() ? kSize : 0}; }
  std::span<const unsigned char> Bytes() const { return {bytes_, Ok() ? kSize : 0}; }

  // How many bytes of it are in use (as whoever wrote them says).
  std::size_t Length() const { return length_; }
  void SetLength(std::size_t length) { length_ = length < kSize ? length : kSize; }
  // Zeroes the whole page, in a way the compiler may not drop.
  void Wipe();

  static constexpr std::size_t kSize = 4096;

 private:
  unsigned char* bytes_ = nullptr;
  std::size_t length_ = 0;
  bool locked_ = false;
};

}  // namespace drune::platform

// Memory for a secret (a typed password): its own pages, locked in RAM so
// they are never swapped out, left out of core dumps, and wiped whenever
// the secret changes or goes. A secret never grows past its capacity, so no
// copy of it is ever left behind in memory given back.
#pragma once

#include <cstddef>
#include <string_view>

namespace drune::platform {

class Secret {
 public:
  // Room for `capacity` bytes. Where locking is refused (RLIMIT_MEMLOCK) the
  // memory is still private, undumped and wiped; Locked() says which.
  explicit Secret(std::size_t capacity = 4095);
  ~Secret();  // wipes
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool Locked() const { return locked_; }
  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }

  // False (nothing changed) where it would not fit.
  bool Insert(std::size_t at, char c);
  bool Assign(std::string_view text);
  void Erase(std::size_t at, std::size_t count = 1);
  // Wipes it all; the size is 0.
  void Clear();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mapped_ = 0;
  bool locked_ = false;
};

}  // namespace drune::platform

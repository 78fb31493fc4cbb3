#include "core/secret.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace drune::platform {

Secret::Secret(std::size_t capacity) : capacity_(capacity) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  mapped_ = (capacity + 1 + page - 1) / page * page;
  void* at = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(at);
  madvise(data_, mapped_, MADV_DONTDUMP);
  madvise(data_, mapped_, MADV_DONTFORK);  // a child never gets a copy
  locked_ = mlock(data_, mapped_) == 0;
}

Secret::~Secret() {
  explicit_bzero(data_, mapped_);
  if (locked_) munlock(data_, mapped_);
  munmap(data_, mapped_);
}

bool Secret::Insert(std::size_t at, char c) {
  if (size_ >= capacity_ || at > size_) return false;
  std::memmove(data_ + at + 1, data_ + at, size_ - at);
  data_[at] = c;
  ++size_;
  return true;
}

bool Secret::Assign(std::string_view text) {
  if (text.size() > capacity_) return false;
  Clear();
  std::memcpy(data_, text.data(), text.size());
  size_ = text.size();
  return true;
}

void Secret::Erase(std::size_t at, std::size_t count) {
  if (at >= size_) return;
  count = std::min(count, size_ - at);
  std::memmove(data_ + at, data_ + at + count, size_ - at - count);
  size_ -= count;
  explicit_bzero(data_ + size_, count);
}

void Secret::Clear() {
  explicit_bzero(data_, size_);
  size_ = 0;
}

}  // namespace drune::platform

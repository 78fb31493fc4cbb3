/*
 * Edits a short text in place within one fixed page; a text that does not fit is refused before a
 * byte changes.
 */
#include "core/secret.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace drune::platform {

std::string_view Secret::view() const { return {data(), size()}; }

const char* Secret::data() const { return reinterpret_cast<const char*>(page_.Bytes().data()); }

bool Secret::Insert(std::size_t at, char c) {
  const std::size_t n = size();
  if (!page_.Ok() || n >= kCapacity || at > n) return false;
  std::memmove(chars() + at + 1, chars() + at, n - at);
  chars()[at] = c;
  page_.SetLength(n + 1);
  return true;
}

bool Secret::Assign(std::string_view text) {
  if (!page_.Ok() || text.size() > kCapacity) return false;
  // `text` must not point into this secret, since the wipe comes before the copy.
  Clear();
  std::memcpy(chars(), text.data(), text.size());
  page_.SetLength(text.size());
  return true;
}

void Secret::Erase(std::size_t at, std::size_t count) {
  const std::size_t n = size();
  if (at >= n) return;
  count = std::min(count, n - at);
  std::memmove(chars() + at, chars() + at + count, n - at - count);
  // Erasing "b" from "abcd" moves "cd" down and leaves "acdd"; the stale last byte is zeroed here.
  explicit_bzero(chars() + n - count, count);
  page_.SetLength(n - count);
}

}  // namespace drune::platform

#include "gdi/bitmaps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "gfx/dib.h"

namespace drune::platform::gdi {

namespace {
constexpr std::size_t kPoolSize = 8;
}

BitmapStore::BitmapStore(std::span<const drune::BinaryResource> bitmaps) {
  decoded_.reserve(bitmaps.size());
  for (const auto& res : bitmaps) decoded_.push_back({res.id, res.bytes, false, std::nullopt});
  pool_.reserve(kPoolSize);
}

const Surface* BitmapStore::Resource(UINT id) {
  auto it = std::find_if(decoded_.begin(), decoded_.end(),
                         [id](const Decoded& d) { return d.id == id; });
  if (it == decoded_.end()) return nullptr;
  if (!it->tried) {
    it->tried = true;
    it->image = DecodeDib(it->bytes);
  }
  return it->image ? &*it->image : nullptr;
}

std::vector<Pixel> BitmapStore::Take(std::size_t pixels) {
  // The smallest pooled buffer that holds `pixels`.
  std::size_t best = pool_.size();
  for (std::size_t i = 0; i < pool_.size(); ++i) {
    if (pool_[i].capacity() >= pixels &&
        (best == pool_.size() || pool_[i].capacity() < pool_[best].capacity())) {
      best = i;
    }
  }
  std::vector<Pixel> buffer;
  if (best != pool_.size()) {
    buffer = std::move(pool_[best]);
    pool_[best] = std::move(pool_.back());
    pool_.pop_back();
  } else {
    // Room to grow, so a bitmap that grows a little every tick reuses its buffer.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    buffer.reserve(pixels <= kStep ? std::bit_ceil(pixels) : (pixels + kStep - 1) / kStep * kStep);
  }
  buffer.assign(pixels, 0);
  return buffer;
}

void BitmapStore::Return(std::vector<Pixel>&& buffer) {
  if (buffer.capacity() == 0) return;
  if (pool_.size() < kPoolSize) {
    pool_.push_back(std::move(buffer));
    return;
  }
  auto smallest = std::min_element(pool_.begin(), pool_.end(), [](const auto& a, const auto& b) {
    return a.capacity() < b.capacity();
  });
  if (smallest->capacity() < buffer.capacity()) *smallest = std::move(buffer);
}

bool BitmapStore::MakeWritable(Object& bitmap) {
  if (bitmap.shared == nullptr) return true;
  try {
    bitmap.pixels = Take(bitmap.shared->Bytes() / sizeof(Pixel));
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(bitmap.pixels.data(), bitmap.shared->Data(), bitmap.shared->Bytes());
  bitmap.shared = nullptr;
  return true;
}

}  // namespace drune::platform::gdi

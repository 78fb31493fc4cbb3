/*
 * Hands out pixel storage from a small list of buffers, each reusable once no bitmap holds it and
 * no queued copy reads it. Take() marks a buffer held and Release() only clears that mark, so a
 * buffer comes back into use when its last reader is gone too. MakeWritable() joins the two when a
 * bitmap needs pixels of its own.
 */
#include "gdi/bitmaps.h"

#include <algorithm>
#include <bit>
#include <new>

#include "gfx/dib.h"

namespace drune::platform::gdi {

namespace {
// Free buffers kept for reuse.
constexpr std::size_t kPoolSize = 8;

bool Free(const PixelBuffer& b) { return !b.held && !b.copies.Read(); }
}  // namespace

BitmapStore::BitmapStore(std::span<const drune::BinaryResource> bitmaps) {
  decoded_.reserve(bitmaps.size());
  for (const auto& res : bitmaps) decoded_.push_back({res.id, res.bytes, false, std::nullopt});
  buffers_.reserve(4 * kPoolSize);
}

const Surface* BitmapStore::Resource(UINT id) {
  auto it = std::find_if(decoded_.begin(), decoded_.end(),
                         [id](const Decoded& d) { return d.id == id; });
  if (it == decoded_.end()) return nullptr;
  if (!it->tried) {
    // Set before decoding, so malformed bytes are tried once and later calls return null at once.
    it->tried = true;
    it->image = DecodeDib(it->bytes);
  }
  return it->image ? &*it->image : nullptr;
}

PixelBuffer* BitmapStore::Take(std::size_t pixels, const Pixel* from) {
  // The smallest free buffer that holds `pixels`, and the smallest free one.
  PixelBuffer* best = nullptr;
  auto smallest = buffers_.end();
  std::size_t free = 0;
  for (auto it = buffers_.begin(); it != buffers_.end(); ++it) {
    PixelBuffer& b = **it;
    if (!Free(b)) continue;
    ++free;
    const std::size_t room = b.pixels.capacity();
    if (room >= pixels && (best == nullptr || room < best->pixels.capacity())) best = &b;
    if (smallest == buffers_.end() || room < (*smallest)->pixels.capacity()) smallest = it;
  }
  if (best == nullptr) {
    // None fits: the smallest free one makes room when the pool is full.
    if (free >= kPoolSize) buffers_.erase(smallest);
    auto made = std::make_unique<PixelBuffer>();
    // Room to grow, so a bitmap that grows a little every tick reuses its buffer.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    // Up to 2^20 pixels the capacity is the next power of two, above that the next multiple of
    // 2^20: 5000 gives 8192, 1500000 gives 2097152.
    made->pixels.reserve(pixels <= kStep ? std::bit_ceil(pixels)
                                         : (pixels + kStep - 1) / kStep * kStep);
    best = made.get();
    buffers_.push_back(std::move(made));
  }
  if (from != nullptr) {
    best->pixels.assign(from, from + pixels);
  } else {
    best->pixels.assign(pixels, 0);
  }
  best->held = true;
  return best;
}

void BitmapStore::Release(PixelBuffer* buffer) {
  if (buffer != nullptr) buffer->held = false;
}

bool BitmapStore::MakeWritable(Object& bitmap) {
  if (bitmap.shared == nullptr && !bitmap.buffer->copies.Read()) return true;
  const std::size_t count =
      static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
  PixelBuffer* own;
  try {
    // The old buffer is still held here, so Take() cannot pick it as the destination; it is given
    // up only after its pixels are copied.
    own = Take(count, BitmapPixels(bitmap));
  } catch (const std::bad_alloc&) {
    return false;
  }
  Release(bitmap.buffer);
  bitmap.buffer = own;
  bitmap.shared = nullptr;
  return true;
}

}  // namespace drune::platform::gdi

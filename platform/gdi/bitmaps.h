// Bitmap pixels: the module's bitmap resources, decoded once and shared until
// a bitmap is drawn into, and a pool of pixel buffers, so that a steady tick
// makes and frees its bitmaps without allocating. Copies queued onto the
// screen read a buffer after its bitmap has moved on: a buffer such a copy
// still reads is never written (the bitmap takes another, with its pixels,
// before a write) nor handed out again until the copy has landed or gone.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/screen.h"
#include "drune/module.h"
#include "gdi/objects.h"
#include "gfx/surface.h"

namespace drune::platform::gdi {

struct PixelBuffer {
  std::vector<Pixel> pixels;
  CopySource copies;  // queued copies that read these pixels
  bool held = false;  // a bitmap's
};

class BitmapStore {
 public:
  explicit BitmapStore(std::span<const drune::BinaryResource> bitmaps);

  // Resource `id` decoded (on first use); null when it is missing or malformed.
  // Its pixels never change while the store lives.
  const Surface* Resource(UINT id);
  // A buffer of `pixels`, held, from the pool when one fits that no queued
  // copy reads: zeroed, or a copy of `from`. Throws std::bad_alloc when memory
  // runs out.
  PixelBuffer* Take(std::size_t pixels, const Pixel* from = nullptr);
  // The bitmap gives its buffer up (null: none); queued copies may still read it.
  void Release(PixelBuffer* buffer);
  // Gives a bitmap pixels of its own that no queued copy reads, with the
  // pixels it shows (shared resource pixels or a buffer still read are
  // copied); false without memory.
  bool MakeWritable(Object& bitmap);
  // Buffers in the store, held, read or free; the queue is landed before
  // too many pile up.
  std::size_t Buffers() const { return buffers_.size(); }

 private:
  struct Decoded {
    UINT id = 0;
    std::span<const std::uint8_t> bytes;
    bool tried = false;
    std::optional<Surface> image;
  };

  std::vector<Decoded> decoded_;
  // Stable addresses: bitmaps and queued copies point at them.
  std::vector<std::unique_ptr<PixelBuffer>> buffers_;
};

// The pixels a bitmap shows.
inline const Pixel* BitmapPixels(const Object& bitmap) {
  return bitmap.shared != nullptr ? bitmap.shared->Data() : bitmap.buffer->pixels.data();
}

}  // namespace drune::platform::gdi

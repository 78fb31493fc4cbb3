// Bitmap pixels: the module's bitmap resources, decoded once and shared until
// a bitmap is drawn into, and a pool of freed pixel buffers, so that a steady
// tick makes and frees its bitmaps without allocating.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "drune/module.h"
#include "gdi/objects.h"
#include "gfx/surface.h"

namespace drune::platform::gdi {

class BitmapStore {
 public:
  explicit BitmapStore(std::span<const drune::BinaryResource> bitmaps);

  // Resource `id` decoded (on first use); null when it is missing or malformed.
  const Surface* Resource(UINT id);
  // A zeroed buffer of `pixels`, from the pool when one fits. Throws
  // std::bad_alloc when memory runs out.
  std::vector<Pixel> Take(std::size_t pixels);
  void Return(std::vector<Pixel>&& buffer);
  // Gives a bitmap that shares resource pixels its own copy; false without memory.
  bool MakeWritable(Object& bitmap);

 private:
  struct Decoded {
    UINT id = 0;
    std::span<const std::uint8_t> bytes;
    bool tried = false;
    std::optional<Surface> image;
  };

  std::vector<Decoded> decoded_;
  std::vector<std::vector<Pixel>> pool_;
};

}  // namespace drune::platform::gdi

// The artwork decoders on arbitrary bytes: nothing read outside them (the
// sanitizers watch), and what they return is consistent.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gfx/dib.h"

using namespace drune::platform;

namespace {

void CheckSize(int w, int h) {
  if (w <= 0 || h <= 0 || std::int64_t{w} * h > kMaxDecodedPixels) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (auto dib = DecodeDib(bytes)) {
    CheckSize(dib->Width(), dib->Height());
    volatile Pixel last = dib->Row(dib->Height() - 1)[dib->Width() - 1];
    (void)last;
  }
  if (auto icon = DecodeIcon(bytes)) {
    CheckSize(icon->color.Width(), icon->color.Height());
    if (icon->mask.size() != static_cast<std::size_t>(icon->color.Width()) * icon->color.Height()) {
      std::abort();
    }
    for (std::uint8_t m : icon->mask) {
      if (m > 1) std::abort();
    }
  }
  return 0;
}

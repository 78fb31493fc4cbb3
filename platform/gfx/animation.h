// Animated images written a frame at a time as a run is recorded: APNG
// (lossless) and GIF. Each frame is a rectangle of the image drawn over what
// the frames before it left (nothing disposed, nothing blended), shown for its
// delay; the first frame is the whole image. Only the encoder's own buffers are
// kept, so memory does not grow with the number of frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/output_stream.h"
#include "gfx/geometry.h"
#include "gfx/surface.h"

namespace drune::platform {

class AnimationWriter {
 public:
  virtual ~AnimationWriter() = default;
  // Writes rectangle `r` of `image` (inside the size given at the start), shown
  // for `delayMs` (at least 1). A delay longer than the format holds is split
  // over repeats of one unchanged pixel.
  virtual bool Frame(const Surface& image, const Rect& r, std::uint32_t delayMs) = 0;
  // Ends the file (its trailer, its frame count); the stream is then committed
  // by its owner.
  virtual bool Finish() = 0;
  // Why the last call failed (one line).
  virtual std::string Error() const = 0;
};

// An APNG that loops forever, 8-bit RGB. `out` must be able to Patch (the frame
// count is written at the end).
std::unique_ptr<AnimationWriter> MakeApngWriter(OutputStream& out, int width, int height);

// A GIF89a that loops forever (NETSCAPE2.0). A frame of at most 256 colours is
// exact; one of more is reduced to a fixed 6x7x6 colour cube, each pixel to its
// nearest colour there. Delays are in hundredths of a second, the remainders
// carried so that their sum stays that of the milliseconds given.
std::unique_ptr<AnimationWriter> MakeGifWriter(OutputStream& out, int width, int height);

}  // namespace drune::platform

// GIF through giflib: no global colour table, each frame with a colour table
// of its own, after a graphic control block ("do not dispose", its delay).
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gfx/animation.h"

namespace drune::platform {

namespace {

// The control block stores the delay in two bytes, in hundredths of a second, so one frame lasts
// at most 655.35 seconds; Frame splits anything longer.
constexpr std::uint32_t kMaxDelayCs = 65535;

// The colours of one frame, up to 256, each with its index.
class Palette {
 public:
  // Resetting keys and count is enough: the other two arrays are read only where an entry was
  // added since.
  void Clear() {
    keys_.fill(0);
    count_ = 0;
  }
  // The index of `p`, added when new; -1 once a 257th colour comes.
  int Add(Pixel p) {
    // A known colour gives its old index even when the table is full; only a new one can give -1.
    std::size_t slot = Slot(p);
    if (keys_[slot] == 0) {
      if (count_ == 256) return -1;
      keys_[slot] = (p & 0xFFFFFF) | kUsed;
      colours_[static_cast<std::size_t>(count_)] = p & 0xFFFFFF;
      index_[slot] = static_cast<std::uint8_t>(count_++);
    }
    return index_[slot];
  }
  int Count() const { return count_; }
  Pixel Colour(int i) const { return colours_[static_cast<std::size_t>(i)]; }

 private:
  static constexpr Pixel kUsed = 0x01000000;  // marks a slot taken (pixels are 24-bit)
  static constexpr std::size_t kSlots = 1024;  // at most a quarter full
  std::size_t Slot(Pixel p) const {
    // The mark keeps black from having key 0, which means an empty slot. The top 10 bits of the
    // product choose a slot in 0..1023 and probing goes on from there; it ends because at most 256
    // slots are taken.
    const Pixel key = (p & 0xFFFFFF) | kUsed;
    std::size_t s = (key * 0x9E3779B1u) >> 22;
    while (keys_[s] != 0 && keys_[s] != key) s = (s + 1) & (kSlots - 1);
    return s;
  }
  std::array<Pixel, kSlots> keys_{};
  std::array<std::uint8_t, kSlots> index_{};
  std::array<Pixel, 256> colours_{};
  int count_ = 0;
};

// The fixed cube for frames of more than 256 colours: 6 levels of red, 7 of
// green, 6 of blue; each channel to its nearest level is the nearest colour.
constexpr int Level(int c, int levels) { return (c * (levels - 1) + 127) / 255; }
// A step of red counts 42, of green 6, of blue 1, giving 0..251. For 0x808080 each level is 3, so
// the index is 126 + 18 + 3 = 147. The colour table in OneFrame must keep this layout; its entry
// 147 is (153, 127, 153).
std::uint8_t CubeIndex(Pixel p) {
  return static_cast<std::uint8_t>(Level((p >> 16) & 0xFF, 6) * 42 + Level((p >> 8) & 0xFF, 7) * 6 +
                                   Level(p & 0xFF, 6));
}

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "giflib failed (" + std::to_string(code) + ")";
}

// The callback giflib writes through. It takes a count other than `size` as a failure, so a failed
// Write returns 0.
int WriteOut(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* out = static_cast<OutputStream*>(gif->UserData);
  return out->Write(std::string_view(reinterpret_cast<const char*>(bytes),
                                     static_cast<std::size_t>(size)))
             ? size
             : 0;
}

// The constructor writes the header and loop extension, Frame adds pictures, and Finish closes the
// file. The first error is kept and makes later calls return false. The stream is held by
// reference and must outlive the writer, because closing in the destructor can still write to it.
class GifWriter final : public AnimationWriter {
 public:
  GifWriter(OutputStream& out, int width, int height) : out_(out) {
    int err = 0;
    gif_ = EGifOpen(&out_, WriteOut, &err);
    if (gif_ == nullptr) {
      error_ = GifError(err);
      return;
    }
    // Selects GIF89a, which the extensions need. It must precede EGifPutScreenDesc, which writes
    // the signature.
    EGifSetGifVersion(gif_, true);
    indices_.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    static constexpr GifByteType kLoop[] = {1, 0, 0};  // sub-block 1: plays, 0 = forever
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR ||
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
      Failed();
    }
  }
  ~GifWriter() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }

  bool Frame(const Surface& image, const Rect& r, std::uint32_t delayMs) override {
    if (!Ok()) return false;
    // Hundredths, the remainder carried: the sum stays the milliseconds' sum.
    totalMs_ += delayMs;
    // The running total is rounded, not each delay: three frames of 16 ms end at 2, 3 and 5
    // hundredths, so they last 2, 1 and 2.
    const std::uint64_t untilCs = (totalMs_ + 5) / 10;
    std::uint64_t cs = untilCs - writtenCs_;
    writtenCs_ = untilCs;
    std::uint32_t first = static_cast<std::uint32_t>(std::min<std::uint64_t>(cs, kMaxDelayCs));
    if (!OneFrame(image, r, first)) return false;
    // Time beyond one frame's limit goes into 1 x 1 frames at the top-left pixel: 100000
    // hundredths become 65535 and 34465. A delay of 0 skips this loop, with the picture already
    // written.
    for (cs -= first; cs > 0;) {
      const auto d = static_cast<std::uint32_t>(std::min<std::uint64_t>(cs, kMaxDelayCs));
      if (!OneFrame(image, {r.left, r.top, r.left + 1, r.top + 1}, d)) return false;
      cs -= d;
    }
    return true;
  }

  bool Finish() override {
    if (!Ok()) return false;
    int err = 0;
    // Closing ends the use of the handle, so the error comes back through `err`. Clearing gif_
    // keeps the destructor from closing again and makes later calls fail Ok().
    const int status = EGifCloseFile(gif_, &err);
    gif_ = nullptr;
    if (status == GIF_ERROR && error_.empty()) error_ = GifError(err);
    return error_.empty() && !out_.Failed();
  }

  // The stream's message goes first, since giflib knows only that a write failed.
  std::string Error() const override { return out_.Failed() ? out_.Error() : error_; }

 private:
  bool Ok() const { return gif_ != nullptr && error_.empty() && !out_.Failed(); }
  // Returns false so that callers can return it directly; an earlier message is not overwritten.
  bool Failed() {
    if (error_.empty()) error_ = GifError(gif_->Error);
    return false;
  }

  // `r` must lie inside the image, as rows are read without clipping. The control block has to
  // come just before the picture it applies to.
  bool OneFrame(const Surface& image, const Rect& r, std::uint32_t delayCs) {
    const GifByteType control[4] = {1 << 2,  // disposal 1: do not dispose
                                    static_cast<GifByteType>(delayCs & 0xFF),
                                    static_cast<GifByteType>(delayCs >> 8), 0};
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) return Failed();

    // One pass finds the colours and the indices; a 257th colour starts the
    // cube over the whole frame instead.
    palette_.Clear();
    const std::size_t w = static_cast<std::size_t>(r.Width());
    indices_.resize(w * static_cast<std::size_t>(r.Height()));
    bool exact = true;
    GifPixelType* o = indices_.data();
    for (int y = r.top; y < r.bottom && exact; ++y) {
      const Pixel* row = image.Row(y) + r.left;
      // No 24-bit pixel has this value, so each row begins with a lookup; after that, runs of one
      // colour skip the palette.
      Pixel last = ~Pixel{0};
      int index = 0;
      for (std::size_t x = 0; x < w; ++x) {
        if (row[x] != last) {
          last = row[x];
          index = palette_.Add(last);
          if (index < 0) {
            exact = false;
            break;
          }
        }
        *o++ = static_cast<GifPixelType>(index);
      }
    }
    if (!exact) {
      o = indices_.data();
      for (int y = r.top; y < r.bottom; ++y) {
        const Pixel* row = image.Row(y) + r.left;
        for (std::size_t x = 0; x < w; ++x) *o++ = CubeIndex(row[x]);
      }
    }
    std::array<GifColorType, 256> colours{};
    int size = 256;
    if (exact) {
      for (int i = 0; i < palette_.Count(); ++i) {
        const Pixel p = palette_.Colour(i);
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(p >> 16),
                                                static_cast<GifByteType>(p >> 8),
                                                static_cast<GifByteType>(p)};
      }
      // giflib accepts only powers of two as table sizes: 5 colours take 8 entries, and a single
      // colour takes 2. Spare entries stay black.
      size = 2;
      while (size < palette_.Count()) size *= 2;
    } else {
      // The inverse of CubeIndex. Entries 252 to 255 stay black and no pixel refers to them.
      for (int i = 0; i < 252; ++i) {
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i / 42 * 255 / 5),
                                                static_cast<GifByteType>(i / 6 % 7 * 255 / 6),
                                                static_cast<GifByteType>(i % 6 * 255 / 5)};
      }
    }
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    if (map == nullptr) {
      error_ = "out of memory";
      return false;
    }
    const int put = EGifPutImageDesc(gif_, r.left, r.top, r.Width(), r.Height(), false, map);
    // giflib has made its own copy of the map, so this one is freed before the result is tested,
    // on success and failure alike.
    GifFreeMapObject(map);
    if (put == GIF_ERROR) return Failed();

    for (int y = 0; y < r.Height(); ++y) {
      if (EGifPutLine(gif_, indices_.data() + static_cast<std::size_t>(y) * w, r.Width()) == GIF_ERROR)
        return Failed();
    }
    return true;
  }

  OutputStream& out_;
  GifFileType* gif_ = nullptr;
  std::vector<GifPixelType> indices_;  // a frame's, at most the image's size
  Palette palette_;
  std::uint64_t totalMs_ = 0;
  std::uint64_t writtenCs_ = 0;
  std::string error_;
};

}  // namespace

// A failed start still gives a writer; it shows when Frame or Finish returns false, with the
// reason in Error().
std::unique_ptr<AnimationWriter> MakeGifWriter(OutputStream& out, int width, int height) {
  return std::make_unique<GifWriter>(out, width, height);
}

}  // namespace drune::platform

// APNG: the PNG chunks plus acTL (frame count, plays), fcTL (a frame's place
// and delay) and fdAT (its data). fcTL and fdAT share one sequence, starting
// at 0; the first frame is the IDAT image. The frame count is unknown while
// streaming: acTL is written with 0 and patched, with its CRC, at the end.
#include <zlib.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "gfx/animation.h"

namespace drune::platform {

namespace {

constexpr std::uint32_t kMaxDelayMs = 65535;  // fcTL's delay, in thousandths
constexpr std::size_t kChunkData = 64 * 1024;  // deflate output per IDAT / fdAT

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

class ApngWriter final : public AnimationWriter {
 public:
  ApngWriter(OutputStream& out, int width, int height)
      : out_(out), width_(width), height_(height) {
    row_.resize(static_cast<std::size_t>(width) * 3 + 1);
    deflated_.resize(kChunkData);
    // Level 2: a recording must keep up with the run. On the saver's tiles it
    // takes about as long as level 1 and writes some 40% less.
    if (deflateInit(&z_, 2) != Z_OK) error_ = "zlib cannot start";
    zReady_ = error_.empty();
    Begin();
  }
  ~ApngWriter() override {
    if (zReady_) deflateEnd(&z_);
  }

  bool Frame(const Surface& image, const Rect& r, std::uint32_t delayMs) override {
    if (!Ok()) return false;
    std::uint32_t first = std::min(delayMs, kMaxDelayMs);
    if (!OneFrame(image, r, first)) return false;
    for (std::uint32_t rest = delayMs - first; rest > 0;) {
      const std::uint32_t d = std::min(rest, kMaxDelayMs);
      if (!OneFrame(image, {r.left, r.top, r.left + 1, r.top + 1}, d)) return false;
      rest -= d;
    }
    return true;
  }

  bool Finish() override {
    if (!Ok()) return false;
    Chunk("IEND", {});
    // acTL again: length, type, frames, plays (0: forever), CRC.
    std::array<std::uint8_t, 20> actl{};
    Put32(actl.data(), 8);
    std::memcpy(actl.data() + 4, "acTL", 4);
    Put32(actl.data() + 8, frames_);
    Put32(actl.data() + 16, static_cast<std::uint32_t>(crc32(0, actl.data() + 4, 12)));
    out_.Patch(actlAt_, std::string_view(reinterpret_cast<const char*>(actl.data()), actl.size()));
    return Ok();
  }

  std::string Error() const override { return out_.Failed() ? out_.Error() : error_; }

 private:
  bool Ok() const { return error_.empty() && !out_.Failed(); }

  void Chunk(const char type[4], std::string_view data, const std::uint8_t* prefix = nullptr,
             std::size_t prefixSize = 0) {
    std::array<std::uint8_t, 8> head{};
    Put32(head.data(), static_cast<std::uint32_t>(prefixSize + data.size()));
    std::memcpy(head.data() + 4, type, 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (prefixSize != 0) crc = crc32(crc, prefix, static_cast<uInt>(prefixSize));
    // (zlib takes a null buffer as asking for the starting value)
    if (!data.empty())
      crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::array<std::uint8_t, 4> tail{};
    Put32(tail.data(), static_cast<std::uint32_t>(crc));
    out_.Write(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    if (prefixSize != 0)
      out_.Write(std::string_view(reinterpret_cast<const char*>(prefix), prefixSize));
    out_.Write(data);
    out_.Write(std::string_view(reinterpret_cast<const char*>(tail.data()), tail.size()));
  }

  void Begin() {
    out_.Write("\x89PNG\r\n\x1a\n");
    std::array<std::uint8_t, 13> ihdr{};
    Put32(ihdr.data(), static_cast<std::uint32_t>(width_));
    Put32(ihdr.data() + 4, static_cast<std::uint32_t>(height_));
    ihdr[8] = 8;  // bits a channel
    ihdr[9] = 2;  // RGB
    Chunk("IHDR", std::string_view(reinterpret_cast<const char*>(ihdr.data()), ihdr.size()));
    actlAt_ = out_.Offset();
    std::array<std::uint8_t, 8> actl{};  // frames: patched at the end; plays: forever
    Chunk("acTL", std::string_view(reinterpret_cast<const char*>(actl.data()), actl.size()));
  }

  bool OneFrame(const Surface& image, const Rect& r, std::uint32_t delayMs) {
    std::array<std::uint8_t, 26> fctl{};
    Put32(fctl.data(), sequence_++);
    Put32(fctl.data() + 4, static_cast<std::uint32_t>(r.Width()));
    Put32(fctl.data() + 8, static_cast<std::uint32_t>(r.Height()));
    Put32(fctl.data() + 12, static_cast<std::uint32_t>(r.left));
    Put32(fctl.data() + 16, static_cast<std::uint32_t>(r.top));
    fctl[20] = static_cast<std::uint8_t>(delayMs >> 8);
    fctl[21] = static_cast<std::uint8_t>(delayMs);
    fctl[22] = static_cast<std::uint8_t>(1000 >> 8);
    fctl[23] = static_cast<std::uint8_t>(1000 & 0xFF);
    fctl[24] = 0;  // dispose: none
    fctl[25] = 0;  // blend: source
    Chunk("fcTL", std::string_view(reinterpret_cast<const char*>(fctl.data()), fctl.size()));

    const bool asImage = frames_ == 0;
    ++frames_;
    if (deflateReset(&z_) != Z_OK) {
      error_ = "zlib failed";
      return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(r.Width()) * 3 + 1;
    for (int y = r.top; y < r.bottom; ++y) {
      const Pixel* in = image.Row(y) + r.left;
      std::uint8_t* o = row_.data();
      *o++ = 0;  // filter: none
      for (int x = 0; x < r.Width(); ++x) {
        const Pixel p = in[x];
        *o++ = static_cast<std::uint8_t>(p >> 16);
        *o++ = static_cast<std::uint8_t>(p >> 8);
        *o++ = static_cast<std::uint8_t>(p);
      }
      if (!Deflate(row_.data(), rowBytes, y + 1 == r.bottom ? Z_FINISH : Z_NO_FLUSH, asImage))
        return false;
    }
    return Ok();
  }

  // Feeds deflate, writing its output a chunk at a time as the buffer fills.
  bool Deflate(const std::uint8_t* data, std::size_t size, int flush, bool asImage) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    for (;;) {
      z_.next_out = deflated_.data() + held_;
      z_.avail_out = static_cast<uInt>(deflated_.size() - held_);
      const int status = deflate(&z_, flush);
      if (status == Z_STREAM_ERROR) {
        error_ = "zlib failed";
        return false;
      }
      held_ = deflated_.size() - z_.avail_out;
      if (held_ == deflated_.size()) EmitData(asImage);
      if (flush != Z_FINISH && z_.avail_in == 0) return true;
      if (flush == Z_FINISH && status == Z_STREAM_END) {
        if (held_ > 0) EmitData(asImage);
        return true;
      }
    }
  }

  void EmitData(bool asImage) {
    const std::string_view data(reinterpret_cast<const char*>(deflated_.data()), held_);
    if (asImage) {
      Chunk("IDAT", data);
    } else {
      std::array<std::uint8_t, 4> seq{};
      Put32(seq.data(), sequence_++);
      Chunk("fdAT", data, seq.data(), seq.size());
    }
    held_ = 0;
  }

  OutputStream& out_;
  int width_;
  int height_;
  z_stream z_{};
  bool zReady_ = false;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> deflated_;
  std::size_t held_ = 0;  // deflate output not yet written
  std::uint64_t actlAt_ = 0;
  std::uint32_t frames_ = 0;
  std::uint32_t sequence_ = 0;
  std::string error_;
};

}  // namespace

std::unique_ptr<AnimationWriter> MakeApngWriter(OutputStream& out, int width, int height) {
  return std::make_unique<ApngWriter>(out, width, height);
}

}  // namespace drune::platform

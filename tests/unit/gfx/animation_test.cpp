// The animation writers, read back: the GIF through giflib's decoder, the APNG
// chunk by chunk (CRCs, the shared sequence, the patched frame count) and
// inflated, so each frame's place, delay and pixels are checked.
#include <gif_lib.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/output_stream.h"
#include "gfx/animation.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace drune::platform;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Frame {
  // Right and bottom are exclusive: {0, 8, 40, 16} covers rows 8 to 15.
  Rect rect;
  std::uint32_t delay;  // as the format stores it
};

// Writes `frames` of `image` (all from the one image) and returns the file.
template <class Make>
std::string Write(Make make, const fs::path& path, const Surface& image,
                  const std::vector<Frame>& frames) {
  // The calls must run in this order: the frames, Finish to end the animation, Commit on the
  // stream, and only then the read, or the path may not hold the whole file yet.
  std::string error;
  std::unique_ptr<OutputStream> out = OutputStream::Open(path, error);
  EXPECT_TRUE(out) << error;
  // EXPECT_TRUE only records the failure, so this return is what keeps a null stream from being
  // dereferenced.
  if (!out) return {};
  std::unique_ptr<AnimationWriter> w = make(*out, image.Width(), image.Height());
  for (const Frame& f : frames) EXPECT_TRUE(w->Frame(image, f.rect, f.delay)) << w->Error();
  EXPECT_TRUE(w->Finish()) << w->Error();
  EXPECT_TRUE(out->Commit()) << out->Error();
  return Slurp(path);
}

// An image of 16 colours, with a band of some 280 more (rows 8 to 15).
Surface TestImage() {
  // A cell of 10 by 6 pixels has one colour: 4 steps of red times 4 of green make 16. Pixel (25,
  // 20) gets red 2 * 80 = 160 and green 3 * 85 = 255.
  Surface s(40, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x)
      s.Row(y)[x] = MakePixel(static_cast<std::uint8_t>((x / 10) * 80), static_cast<std::uint8_t>((y / 6) * 85), 0x20);
  // Row 8 adds 40 colours and rows 9 to 15 add 241, as x * 6 + y runs over 9 to 249 without a gap.
  // That is 281, more than the 256 a GIF colour table holds, so a frame with the band has to be
  // reduced.
  for (int x = 0; x < 40; ++x) {
    s.Row(8)[x] = MakePixel(static_cast<std::uint8_t>(x * 6), 7, static_cast<std::uint8_t>(x * 3 + 1));
    for (int y = 9; y < 16; ++y) s.Row(y)[x] = MakePixel(9, static_cast<std::uint8_t>(x * 6 + y), 200);
  }
  return s;
}

std::uint32_t Distance(Pixel a, GifColorType c) {
  auto d = [](int u, int v) { return static_cast<std::uint32_t>((u - v) * (u - v)); };
  return d((a >> 16) & 0xFF, c.Red) + d((a >> 8) & 0xFF, c.Green) + d(a & 0xFF, c.Blue);
}

TEST(GifWriter, FramesReadBackExactOrAtTheNearestCubeColour) {
  drune::testing::ScratchDir dir("gif");
  const Surface image = TestImage();
  // The whole image and the band (reduced), parts of 16 colours (exact), a
  // delay carried over; one longer than 65535 hundredths, split over a repeat
  // of one pixel.
  Write(MakeGifWriter, dir.path() / "a.gif", image,
        {{{0, 0, 40, 24}, 33}, {{0, 8, 40, 16}, 33}, {{5, 0, 10, 8}, 34}, {{20, 18, 30, 24}, 700000}});
  int err = 0;
  GifFileType* gif = DGifOpenFileName((dir.path() / "a.gif").c_str(), &err);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  // Four frames go in and five images come out, since the last one is split. A mismatch must stop
  // the test here, because the lists below are indexed by image.
  ASSERT_EQ(gif->ImageCount, 5);
  EXPECT_EQ(gif->SWidth, 40);
  EXPECT_EQ(gif->SHeight, 24);
  // The running totals 33, 66 and 100 ms round to 3, 7 and 10 hundredths, whose differences are 3,
  // 4, 3, so no rounding error builds up. 700000 ms are 70000 hundredths: 65535, the most a 16-bit
  // field holds, plus 4465.
  const std::vector<int> delays = {3, 4, 3, 65535, 4465};  // 33 33 34: 3 4 3 hundredths
  const std::vector<Rect> rects = {{0, 0, 40, 24}, {0, 8, 40, 16}, {5, 0, 10, 8}, {20, 18, 30, 24}, {20, 18, 21, 19}};
  bool loops = false;  // the blocks before the first image are that image's
  for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
    const ExtensionBlock& b = gif->SavedImages[0].ExtensionBlocks[i];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
        std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
      loops = true;
  }
  EXPECT_TRUE(loops) << "no NETSCAPE2.0 block";
  for (int i = 0; i < gif->ImageCount; ++i) {
    SCOPED_TRACE(i);
    const SavedImage& f = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(gcb.DelayTime, delays[static_cast<std::size_t>(i)]);
    const Rect want = rects[static_cast<std::size_t>(i)];
    EXPECT_EQ((Rect{f.ImageDesc.Left, f.ImageDesc.Top, f.ImageDesc.Left + f.ImageDesc.Width,
                    f.ImageDesc.Top + f.ImageDesc.Height}),
              want);
    const ColorMapObject* map = f.ImageDesc.ColorMap;
    ASSERT_NE(map, nullptr);
    const bool reduced = i <= 1;  // the frames with the band
    for (int y = 0; y < want.Height(); ++y) {
      for (int x = 0; x < want.Width(); ++x) {
        // RasterBits holds palette indices row by row from the frame's own corner, while image.At
        // wants whole-image coordinates: (0, 0) of frame 1 is image pixel (0, 8).
        const Pixel p = image.At(want.left + x, want.top + y);
        const GifColorType got = map->Colors[f.RasterBits[y * want.Width() + x]];
        if (!reduced) {
          ASSERT_EQ(Distance(p, got), 0u) << x << "," << y;
          continue;
        }
        // Nearest among the cube's 252 colours.
        std::uint32_t best = ~0u;
        // Entries past 251 are left out of the search. Distances are compared, not indices, so
        // when two entries are equally near either one passes.
        for (int c = 0; c < 252; ++c) best = std::min(best, Distance(p, map->Colors[c]));
        ASSERT_EQ(Distance(p, got), best) << x << "," << y;
      }
    }
  }
  DGifCloseFile(gif, &err);
}

// The chunks of a PNG file, CRCs checked.
struct Chunk {
  std::string type;
  std::string data;
};
std::uint32_t Get32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at]) << 24 |
                                    static_cast<unsigned char>(s[at + 1]) << 16 |
                                    static_cast<unsigned char>(s[at + 2]) << 8 |
                                    static_cast<unsigned char>(s[at + 3]));
}
std::vector<Chunk> Chunks(const std::string& file) {
  std::vector<Chunk> chunks;
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC: 12 bytes around the
  // data. A tail shorter than that ends the walk.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = Get32(file, at);
    Chunk c{file.substr(at + 4, 4), file.substr(at + 8, length)};
    // The CRC covers type and data but not the length, hence the start at + 4 and the size length
    // + 4.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4);
    EXPECT_EQ(Get32(file, at + 8 + length), crc) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

TEST(ApngWriter, ChunksAreInOrderAndFramesInflateToTheirPixels) {
  drune::testing::ScratchDir dir("apng");
  const Surface image = TestImage();
  const std::vector<Frame> frames = {{{0, 0, 40, 24}, 40}, {{0, 8, 40, 16}, 80}, {{3, 4, 9, 5}, 70000}};
  const std::string file = Write(MakeApngWriter, dir.path() / "a.png", image, frames);
  const std::vector<Chunk> chunks = Chunks(file);
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks[1].type, "acTL");
  EXPECT_EQ(Get32(chunks[1].data, 0), 4u);  // the 70 s frame is split in two
  EXPECT_EQ(Get32(chunks[1].data, 4), 0u);  // plays forever
  EXPECT_EQ(chunks.back().type, "IEND");

  // Each frame: its fcTL, then its data (IDAT for the first, fdAT after).
  const std::vector<Frame> expected = {{{0, 0, 40, 24}, 40}, {{0, 8, 40, 16}, 80},
                                       {{3, 4, 9, 5}, 65535}, {{3, 4, 4, 5}, 4465}};
  std::uint32_t sequence = 0;
  std::size_t frame = 0;
  std::string deflated;
  // Inflates what has been gathered for frame f, compares it with the image and empties the buffer
  // for the next frame. It may run only once that frame's data is complete, which shows when the
  // next fcTL or the end arrives.
  auto check = [&](std::size_t f) {
    SCOPED_TRACE(f);
    const Rect r = expected[f].rect;
    // A filter byte leads each row of RGB triples, so the first frame needs 24 * (40 * 3 + 1) =
    // 2904 bytes. uncompress fails if the buffer is too small, and the size check after it catches
    // a stream that is too short.
    std::vector<unsigned char> rows(static_cast<std::size_t>(r.Height() * (r.Width() * 3 + 1)));
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(deflated.data()), deflated.size()), Z_OK);
    ASSERT_EQ(size, rows.size());
    const unsigned char* p = rows.data();
    for (int y = r.top; y < r.bottom; ++y) {
      ASSERT_EQ(*p++, 0);  // filter
      for (int x = r.left; x < r.right; ++x, p += 3)
        ASSERT_EQ(MakePixel(p[0], p[1], p[2]), image.At(x, y) & 0xFFFFFF) << x << "," << y;
    }
    deflated.clear();
  };
  for (std::size_t i = 2; i + 1 < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    if (c.type == "fcTL") {
      if (frame > 0) check(frame - 1);
      ASSERT_LT(frame, expected.size());
      // fcTL and fdAT chunks share one counter, and IDAT carries no number. With one data chunk a
      // frame it runs fcTL 0, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
      EXPECT_EQ(Get32(c.data, 0), sequence++);
      // From here on frame is the number of fcTLs seen, so the data that follows belongs to frame
      // - 1.
      const Frame& e = expected[frame++];
      EXPECT_EQ((Rect{static_cast<int>(Get32(c.data, 12)), static_cast<int>(Get32(c.data, 16)),
                      static_cast<int>(Get32(c.data, 12) + Get32(c.data, 4)),
                      static_cast<int>(Get32(c.data, 16) + Get32(c.data, 8))}),
                e.rect);
      const auto num = static_cast<std::uint32_t>(static_cast<unsigned char>(c.data[20]) << 8 |
                                                  static_cast<unsigned char>(c.data[21]));
      const auto den = static_cast<std::uint32_t>(static_cast<unsigned char>(c.data[22]) << 8 |
                                                  static_cast<unsigned char>(c.data[23]));
      // The fraction is in seconds: 40 / 1000 gives 40 ms. The largest numerator gives 65535000,
      // which fits 32 bits.
      EXPECT_EQ(num * 1000 / den, e.delay);
      EXPECT_EQ(c.data[24], 0);  // dispose: none
      EXPECT_EQ(c.data[25], 0);  // blend: source
    } else if (c.type == "IDAT") {
      EXPECT_EQ(frame, 1u) << "IDAT belongs to the first frame";
      deflated += c.data;
    } else if (c.type == "fdAT") {
      EXPECT_GT(frame, 1u);
      EXPECT_EQ(Get32(c.data, 0), sequence++);
      // The first 4 bytes are the sequence number, not part of the zlib stream.
      deflated += c.data.substr(4);
    } else {
      ADD_FAILURE() << "unexpected chunk " << c.type;
    }
  }
  // No fcTL follows the last frame, so the loop has not checked it.
  check(frame - 1);
  EXPECT_EQ(frame, expected.size());
}

}  // namespace

// Every build of the row kernels this processor runs writes exactly the pixels
// a plain loop writes, for every length and alignment the wide stores split
// into (whole vectors, overlapping tails, streamed heads), and nothing beside.
#include "gfx/rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace drune::platform {
namespace {

// Fills each destination with this guard value, runs a kernel on part of it, and builds the
// expected buffer with a plain loop or a standard algorithm. The whole buffers are compared, so a
// pixel missed inside the run and a pixel written outside it both fail. The parameterized tests go
// through one kernel table per build, while CopyRun and FillRun are called directly.
constexpr Pixel kGuard = 0xDEADBEEF;

class RowKernels : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Named gives null for a build this processor cannot run. Skipping here, in SetUp, keeps the
    // test body from running and using the null table.
    kernels_ = rows::Named(GetParam());
    if (kernels_ == nullptr) GTEST_SKIP() << "this processor does not run " << GetParam();
  }
  const rows::Kernels* kernels_ = nullptr;
};

// The multiplier is odd, so different indexes give different pixels in buffers this short, and a
// copy shifted by even one pixel is noticed.
std::vector<Pixel> Source(std::size_t n) {
  std::vector<Pixel> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<Pixel>(i * 2654435761u);
  return v;
}

TEST_P(RowKernels, CopyAndFillWriteEveryPixelOfTheRunAndNoOther) {
  const std::vector<Pixel> from = Source(200);
  for (bool stream : {false, true}) {
    // The largest run ends at 16 + 70 = 86 of 120 pixels, so guards remain behind it; from offset
    // 1 on there are guards in front too. Length 0 must leave the buffer untouched.
    for (int offset = 0; offset < 17; ++offset) {
      for (int n = 0; n <= 70; ++n) {
        std::vector<Pixel> to(120, kGuard);
        kernels_->copy(to.data() + offset, from.data() + 3, n, stream);
        // EndStream takes the same flag as the kernel call and comes before the buffer is read.
        rows::EndStream(stream);
        std::vector<Pixel> want(120, kGuard);
        for (int i = 0; i < n; ++i) want[offset + i] = from[3 + i];
        ASSERT_EQ(to, want) << "copy n=" << n << " offset=" << offset << " stream=" << stream;

        // Only the destination is reset. The fill covers the same run as the copy, so the guards
        // in want still hold and the loop below replaces just the run.
        std::fill(to.begin(), to.end(), kGuard);
        kernels_->fill(to.data() + offset, 0x00FFFFFF, n, stream);
        rows::EndStream(stream);
        for (int i = 0; i < n; ++i) want[offset + i] = 0x00FFFFFF;
        ASSERT_EQ(to, want) << "fill n=" << n << " offset=" << offset << " stream=" << stream;
      }
    }
  }
}

TEST_P(RowKernels, RectanglesAndBandsMatchRowByRowCopies) {
  constexpr int kW = 97, kH = 23;
  const std::vector<Pixel> tile = Source(40 * 30);
  for (bool stream : {false, true}) {
    // A band: three pieces from a 40-wide tile side by side, the first cut.
    std::vector<Pixel> screen(kW * kH, kGuard), want(kW * kH, kGuard);
    // Each piece is destination, source, source stride and width. The first starts at tile column
    // 13 and has 40 - 13 = 27 pixels; the pieces then meet at columns 28 and 68 and end at 68 + 29
    // = 97, the screen's right edge.
    const rows::Piece band[] = {
        {screen.data() + 2 * kW + 1, tile.data() + 5 * 40 + 13, 40, 27},
        {screen.data() + 2 * kW + 28, tile.data() + 5 * 40, 40, 40},
        {screen.data() + 2 * kW + 68, tile.data() + 5 * 40, 40, 29},
    };
    kernels_->copyBand(band, 3, 17, kW, stream);
    rows::EndStream(stream);
    for (const rows::Piece& p : band) {
      // The piece's offset in the screen buffer is also its offset in want, as both have the same
      // layout.
      const std::ptrdiff_t at = p.to - screen.data();
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < p.width; ++x) want[at + y * kW + x] = p.from[y * p.fromStride + x];
    }
    ASSERT_EQ(screen, want) << "band stream=" << stream;

    // The copy takes columns 1 to 33 and the fill columns 60 to 94, so they never overlap. Both
    // write over the band's result, which want still holds, and one EndStream closes the two.
    kernels_->copyRect(screen.data() + 1, kW, tile.data() + 2, 40, 33, 21, stream);
    kernels_->fillRect({screen.data(), kW, kH, kW}, {60, 3, 95, 20}, 0x123456, stream);
    rows::EndStream(stream);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 33; ++x) want[y * kW + 1 + x] = tile[y * 40 + 2 + x];
    for (int y = 3; y < 20; ++y)
      for (int x = 60; x < 95; ++x) want[y * kW + x] = 0x123456;
    ASSERT_EQ(screen, want) << "rectangles stream=" << stream;
  }
}

TEST_P(RowKernels, AFillOrCopyOfWholeRowsBackToBackIsOneRunAndWritesNoOther) {
  constexpr int kW = 128, kH = 160;  // whole rows 2..131: more than kRunPixels
  static_assert(std::size_t{kW} * 129 >= rows::kRunPixels);
  for (bool stream : {false, true}) {
    // The two extra pixels guard the buffer's first and last places, just outside the target.
    std::vector<Pixel> screen(kW * kH + 2, kGuard);
    const PixelRows target{screen.data() + 1, kW, kH, kW};  // not on an 8-byte boundary
    // The rectangle is as wide as the stride, so its 129 rows touch: 129 * 128 = 16512 pixels
    // without a gap.
    kernels_->fillRect(target, {0, 2, kW, 131}, 0x00ABCDEF, stream);
    rows::EndStream(stream);
    std::vector<Pixel> want(kW * kH + 2, kGuard);
    std::fill(want.begin() + 1 + 2 * kW, want.begin() + 1 + 131 * kW, 0x00ABCDEF);
    ASSERT_EQ(screen, want) << "fill stream=" << stream;

    const std::vector<Pixel> from = Source(kW * kH);
    // Lands on the same rows as the fill, so want needs only that run replaced. The source starts
    // one row in, hence rows 1 to 129 below.
    kernels_->copyRect(target.Row(2), kW, from.data() + kW, kW, kW, 129, stream);
    rows::EndStream(stream);
    std::copy(from.begin() + kW, from.begin() + 130 * kW, want.begin() + 1 + 2 * kW);
    ASSERT_EQ(screen, want) << "copy stream=" << stream;
  }
}

TEST(RowKernelsRun, ALongCopyOrFillWritesEveryPixelOfTheRunAndNoOther) {
  const std::vector<Pixel> from = Source(300);
  for (int offset = 0; offset < 3; ++offset) {
    for (int n : {0, 1, 2, 3, 7, 64, 255}) {
      std::vector<Pixel> to(300, kGuard), want(300, kGuard);
      rows::CopyRun(to.data() + offset, from.data() + 1, static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) want[offset + i] = from[1 + i];
      ASSERT_EQ(to, want) << "copy n=" << n << " offset=" << offset;
      rows::FillRun(to.data() + offset, 0x00FFFFFF, static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) want[offset + i] = 0x00FFFFFF;
      ASSERT_EQ(to, want) << "fill n=" << n << " offset=" << offset;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, RowKernels, ::testing::Values("portable", "avx2", "avx512"),
                         [](const auto& build) { return std::string(build.param); });

TEST(RowKernelsChoice, TheBestBuildIsOneThisProcessorRuns) {
  // Compares addresses: looking up the best build by name must lead to the very same table, not to
  // an equal copy.
  EXPECT_EQ(rows::Named(rows::Best().name), &rows::Best());
  EXPECT_EQ(rows::Named("sse9"), nullptr);
}

}  // namespace
}  // namespace drune::platform

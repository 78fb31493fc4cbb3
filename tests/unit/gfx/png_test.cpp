/*
 * Writes surfaces to PNG files, reads them back and compares the pixels, and checks that a failed
 * write or read is reported with a message in the error string. Each test works in its own
 * directory under the system's temporary directory, made before it and removed after it. Writing
 * must leave neither a temporary file nor a partial target behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gfx/png.h"

namespace drune::platform {
namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("drune_png_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name can repeat from one run to the next, so leftovers are cleared before the directory
    // is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PngTest, RoundTripKeepsEveryPixel) {
  Surface image(37, 21);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      // Red and green together are unique to a position, as 36 * 7 = 252 and 20 * 11 = 220 do not
      // wrap, so a swapped or shifted row shows up.
      image.Row(y)[x] = MakePixel(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                                  static_cast<std::uint8_t>(x ^ y));
    }
  }
  // The fourth byte of a pixel is not part of the picture.
  image.Row(3)[4] |= 0xFF000000u;
  std::string error;
  fs::path file = dir_ / "shot.png";
  ASSERT_TRUE(WritePng(image, file, error)) << error;
  EXPECT_FALSE(fs::exists(dir_ / "shot.png.tmp"));

  std::ifstream in(file, std::ios::binary);
  char magic[8];
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");

  auto back = ReadPng(file, error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->Width(), 37);
  ASSERT_EQ(back->Height(), 21);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      ASSERT_EQ(back->At(x, y), image.At(x, y) & 0xFFFFFFu) << x << "," << y;
    }
  }
  // Writing again replaces the file.
  image.Fill(image.Bounds(), 0x123456);
  ASSERT_TRUE(WritePng(image, file, error)) << error;
  back = ReadPng(file, error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->At(36, 20), 0x123456u);
}

// Noise does not compress: its file is bigger than its pixels, and must still
// be written whole.
TEST_F(PngTest, NoiseThatDoesNotCompressIsWrittenWhole) {
  Surface image(641, 97);
  std::uint32_t seed = 12345;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Dropping the low byte leaves 24 bits, so the fourth byte is 0 and the comparison below
      // needs no mask.
      image.Row(y)[x] = seed >> 8;
    }
  }
  std::string error;
  const fs::path file = dir_ / "noise.png";
  ASSERT_TRUE(WritePng(image, file, error)) << error;
  // The raw RGB is 186531 bytes; a filter byte a row and the chunk framing come on top.
  EXPECT_GT(fs::file_size(file), 641u * 97u * 3u);
  auto back = ReadPng(file, error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->Width(), 641);
  ASSERT_EQ(back->Height(), 97);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) ASSERT_EQ(back->At(x, y), image.At(x, y)) << x << "," << y;
  }
}

TEST_F(PngTest, FailuresAreReported) {
  std::string error;
  Surface image(4, 4);
  EXPECT_FALSE(WritePng(image, dir_ / "missing" / "shot.png", error));
  EXPECT_FALSE(error.empty());

  // Cleared before each step, or an old message would pass for a new one.
  error.clear();
  EXPECT_FALSE(WritePng(Surface(), dir_ / "empty.png", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir_ / "empty.png"));

  error.clear();
  EXPECT_FALSE(ReadPng(dir_ / "none.png", error));
  EXPECT_FALSE(error.empty());

  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // ReadPng opens it.
  std::ofstream(dir_ / "text.png") << "not a picture";
  error.clear();
  EXPECT_FALSE(ReadPng(dir_ / "text.png", error));
  EXPECT_FALSE(error.empty());

  // A target that is a directory: the old one stays, nothing is left behind.
  fs::create_directories(dir_ / "taken.png" / "x");
  error.clear();
  // The entry x makes the directory non-empty, so neither a rename nor a plain remove can put the
  // file in its place.
  EXPECT_FALSE(WritePng(image, dir_ / "taken.png", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir_ / "taken.png.tmp"));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.png"));
}

}  // namespace
}  // namespace drune::platform

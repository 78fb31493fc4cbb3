/*
 * Checks the decoders for uncompressed indexed bitmaps and for icons against files built in
 * memory, the program's own artwork and deliberately damaged copies. Good input is compared with a
 * known palette, pixel by pixel or at chosen points. The rejection tests start from a file that is
 * first shown to decode, then shorten it or overwrite header fields in a fresh copy, so that a
 * refusal comes from that change. The artwork is read from the source tree, and one picture is
 * also compared byte for byte with its embedded copy.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "gfx/dib.h"
#include "embedded.h"
#include "support/dib_files.h"

namespace drune::platform {
namespace {

using testing::MakeDib;
using testing::Put16;
using testing::Put32;

std::vector<std::uint8_t> ReadFile(const char* name) {
  std::ifstream in(std::string(DRUNE_SOURCE_DIR) + "/resources/art/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Indexed by the pixel value, as 0xRRGGBB. It both feeds MakeDib and is what the artwork's own
// tables must match, so changing an entry or the order breaks ModuleArtwork.
const std::vector<Pixel> kPalette4 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                      0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

TEST(DibDecode, IndexedDepthsAndRowOrder) {
  // Odd widths so that rows end inside a byte and need padding.
  const std::vector<std::vector<int>> rows4 = {{1, 2, 3, 4, 5}, {15, 0, 7, 8, 9}, {10, 11, 12, 13, 14}};
  // Five pixels of 4 bits take 20 bits, so 3 bytes padded to 4. Both row orders must decode to the
  // same upright image.
  for (bool topDown : {false, true}) {
    auto image = DecodeDib(MakeDib(4, kPalette4, rows4, topDown));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 5);
    ASSERT_EQ(image->Height(), 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(image->At(x, y), kPalette4[rows4[y][x]]) << x << "," << y;
    }
  }

  const std::vector<std::vector<int>> rows1 = {{1, 0, 1, 1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 1, 1, 1, 0, 0}};
  auto mono = DecodeDib(MakeDib(1, {0x112233, 0xAABBCC}, rows1));
  ASSERT_TRUE(mono);
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(mono->At(x, 0), rows1[0][x] ? 0xAABBCCu : 0x112233u);
    EXPECT_EQ(mono->At(x, 1), rows1[1][x] ? 0xAABBCCu : 0x112233u);
  }

  std::vector<Pixel> palette8(256);
  for (std::size_t i = 0; i < 256; ++i) palette8[i] = static_cast<Pixel>(i * 0x010101);
  auto gray = DecodeDib(MakeDib(8, palette8, {{0, 17, 255}}));
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->At(1, 0), 0x111111u);
  EXPECT_EQ(gray->At(2, 0), 0xFFFFFFu);

  // An index past a short colour table reads as black.
  auto shortTable = DecodeDib(MakeDib(4, {0xFFFFFF, 0x00FF00}, {{1, 9}}));
  ASSERT_TRUE(shortTable);
  EXPECT_EQ(shortTable->At(0, 0), 0x00FF00u);
  EXPECT_EQ(shortTable->At(1, 0), 0u);
}

TEST(DibDecode, ModuleArtwork) {
  struct Case {
    const char* file;
    int width, height;
  };
  for (const Case& c : {Case{"bitmap_103.bmp", 340, 200}, Case{"bitmap_105.bmp", 465, 465}}) {
    auto bytes = ReadFile(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    // 4 bits a pixel, uncompressed, bottom-up, 16-entry table.
    EXPECT_EQ(bytes[28], 4) << c.file;
    EXPECT_EQ(bytes[30], 0) << c.file;
    EXPECT_GT(static_cast<std::int32_t>(bytes[22] | bytes[23] << 8 | bytes[24] << 16 | bytes[25] << 24), 0);
    for (std::size_t i = 0; i < 16; ++i) {
      // The table starts after the 14-byte file header and the 40-byte info header. An entry is
      // blue, green, red, unused, hence the reversed order.
      Pixel p = MakePixel(bytes[54 + i * 4 + 2], bytes[54 + i * 4 + 1], bytes[54 + i * 4]);
      EXPECT_EQ(p, kPalette4[i]) << c.file << " entry " << i;
    }
    auto image = DecodeDib(bytes);
    ASSERT_TRUE(image) << c.file;
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    std::set<Pixel> colours(image->Data(), image->Data() + image->Width() * image->Height());
    EXPECT_GE(colours.size(), 6u) << c.file << " is a picture, not a flat field";
  }
  // The wordmark stands on a white ground.
  auto logo = DecodeDib(ReadFile("bitmap_103.bmp"));
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(logo->At(2, 2), 0xFFFFFFu);

  // The embedded copies are the same files.
  auto embedded = EmbeddedBitmaps();
  ASSERT_EQ(embedded.size(), 2u);
  EXPECT_EQ(embedded[0].id, 103u);
  EXPECT_EQ(embedded[1].id, 105u);
  auto bytes = ReadFile("bitmap_103.bmp");
  // The four-iterator form also fails when the lengths differ.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), embedded[0].bytes.begin(), embedded[0].bytes.end()));
}

TEST(DibDecode, RejectsMalformedFiles) {
  const auto good = MakeDib(4, kPalette4, {{1, 2, 3}, {4, 5, 6}});
  ASSERT_TRUE(DecodeDib(good));
  // Every truncation fails cleanly (the sanitizer build watches the reads).
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(DecodeDib(std::span(good).first(n))) << "truncated to " << n;
  }

  struct Edit {
    const char* what;
    std::size_t at;
    int width;  // 2 or 4 bytes
    std::uint32_t value;
  };
  // 0xFFFFFFFD is -3 as a signed width, 0x80000000 is the height that has no positive counterpart
  // in 32 bits, and good.size() - 4 leaves one 4-byte row where two are needed.
  const Edit edits[] = {
      {"magic", 0, 2, 0x4D42 + 1},
      {"header size below 40", 14, 4, 12},
      {"header size past the end", 14, 4, 0xFFFFFFF0},
      {"zero width", 18, 4, 0},
      {"negative width", 18, 4, 0xFFFFFFFD},
      {"zero height", 22, 4, 0},
      {"huge width", 18, 4, 40000},
      {"huge height (top-down)", 22, 4, 0x80000000},
      {"planes", 26, 2, 2},
      {"24 bits", 28, 2, 24},
      {"2 bits", 28, 2, 2},
      {"compressed", 30, 4, 2},
      {"colour table larger than the depth", 46, 4, 17},
      {"colour table past the end", 46, 4, 0},  // with a bigger count below
      {"bits offset past the end", 10, 4, 0xFFFFFFFF},
      {"bits offset inside the header", 10, 4, 20},
      {"bits offset leaving too few rows", 10, 4, static_cast<std::uint32_t>(good.size() - 4)},
  };
  for (const Edit& e : edits) {
    auto bad = good;
    // Planes and bit count are neighbouring 16-bit fields, so a 32-bit write at 26 would change
    // both.
    if (e.width == 2) {
      Put16(bad, e.at, e.value);
    } else {
      Put32(bad, e.at, e.value);
    }
    // A count of 0 stands for the full table, here 256 entries of 4 bytes: 1024 bytes, more than
    // the file holds.
    if (std::string_view(e.what) == "colour table past the end") {
      // 8 bits a pixel with a 256-entry table that is not there.
      Put16(bad, 28, 8);
    }
    EXPECT_FALSE(DecodeDib(bad)) << e.what;
  }

  // Width times height past the limit even where each edge is allowed.
  auto big = good;
  // That makes 1,024,000,000 pixels, still within a signed 32-bit int, so the refusal cannot rest
  // on overflow.
  Put32(big, 18, 32000);
  Put32(big, 22, 32000);
  EXPECT_FALSE(DecodeDib(big));
}

TEST(IconDecode, ModuleIcon) {
  auto bytes = ReadFile("icon_100.ico");
  auto icon = DecodeIcon(bytes);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->color.Width(), 32);
  EXPECT_EQ(icon->color.Height(), 32);
  ASSERT_EQ(icon->mask.size(), 32u * 32u);
  // A round badge: corners show the screen, the middle is opaque.
  EXPECT_EQ(icon->mask[0], 1);
  // The mask has one value a pixel, at row * 32 + column: 31 is the top right corner, 31 * 32 the
  // bottom left. 1 lets the screen through.
  EXPECT_EQ(icon->mask[31], 1);
  EXPECT_EQ(icon->mask[31 * 32], 1);
  EXPECT_EQ(icon->mask[16 * 32 + 16], 0);
  EXPECT_EQ(icon->color.At(0, 0), 0u);
  auto embedded = EmbeddedIcons();
  ASSERT_EQ(embedded.size(), 1u);
  EXPECT_EQ(embedded[0].id, 100u);
}

TEST(IconDecode, RejectsMalformedFiles) {
  const auto good = ReadFile("icon_100.ico");
  ASSERT_TRUE(DecodeIcon(good));
  // Goes byte by byte through the first 64, which take in the 6-byte directory, the 16-byte entry
  // and the 40-byte image header, then in steps of 37 through the rest.
  for (std::size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 37)) {
    EXPECT_FALSE(DecodeIcon(std::span(good).first(n))) << "truncated to " << n;
  }
  struct Edit {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  // Offsets: directory 0, entry 6, image 22 (its header), so height at 22 + 8.
  const Edit edits[] = {
      {"type is not icon", 2, 2},
      {"no entries", 4, 0},
      {"many entries, directory truncated", 4, 4000},
      {"resource past the end", 14, 0xFFFFFF00},
      {"offset past the end", 18, 0xFFFFFFF0},
      {"odd height", 30, 63},
      {"24 bits", 36, 24},
  };
  for (const Edit& e : edits) {
    auto bad = good;
    // These three are 16-bit fields, the others 32-bit. The stored height counts colour and mask
    // rows together, 64 for this icon, so an odd 63 cannot be halved.
    if (e.at == 2 || e.at == 4 || e.at == 36) {
      Put16(bad, e.at, e.value);
    } else {
      Put32(bad, e.at, e.value);
    }
    EXPECT_FALSE(DecodeIcon(bad)) << e.what;
  }
}

}  // namespace
}  // namespace drune::platform

/*
 * Decodes uncompressed 1, 4 and 8 bit indexed bitmaps and icons from bytes in memory. Both
 * decoders take the same path: ReadInfoHeader vets the header, SizeAcceptable bounds the extents,
 * ReadPalette loads the colours, and Has must cover the whole pixel block before Unpack walks it.
 * Unpack itself tests no bounds, so that order has to stay. A failed check gives nullopt, not a
 * partial picture.
 */
#include "gfx/dib.h"

#include <array>

namespace drune::platform {

namespace {

// Little-endian reads, each checked against the end of the bytes.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Has(std::size_t offset, std::size_t count) const {
    // Subtracts instead of adding offset and count, since a sum of large values could wrap and
    // pass. With 100 bytes, offset 90 and count 20 compare 20 to 10 and fail.
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // Indexes the bytes directly, as U32 does, so a caller has to ask Has for the range first.
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::uint32_t U32(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// The parts of a BITMAPINFOHEADER the decoders use.
struct InfoHeader {
  std::uint32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down
  std::uint16_t bitCount = 0;
  std::uint32_t colorsUsed = 0;
};

std::optional<InfoHeader> ReadInfoHeader(const Reader& r, std::size_t at) {
  if (!r.Has(at, kInfoHeaderSize)) return std::nullopt;
  InfoHeader h;
  h.size = r.U32(at);
  // A header longer than 40 bytes is accepted; its extra fields are skipped, because the colour
  // table is looked for after h.size bytes.
  if (h.size < kInfoHeaderSize || !r.Has(at, h.size)) return std::nullopt;
  h.width = r.I32(at + 4);
  h.height = r.I32(at + 8);
  std::uint16_t planes = r.U16(at + 12);
  h.bitCount = r.U16(at + 14);
  std::uint32_t compression = r.U32(at + 16);
  h.colorsUsed = r.U32(at + 32);
  if (planes != 1 || compression != 0) return std::nullopt;
  if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8) return std::nullopt;
  // Keeps the table within 2, 16 or 256 entries, so ReadPalette cannot write past its 256-entry
  // array.
  if (h.colorsUsed > (1u << h.bitCount)) return std::nullopt;
  return h;
}

std::size_t RowBytes(std::int64_t width, unsigned bits) {
  // Rows are padded to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
  // units, so 8 bytes.
  return static_cast<std::size_t>(((width * bits + 31) / 32) * 4);
}

// Reads the colour table at `at`; entries are B, G, R, reserved.
bool ReadPalette(const Reader& r, std::size_t at, std::uint32_t count, std::array<Pixel, 256>& out) {
  out.fill(0);
  if (!r.Has(at, std::size_t{count} * 4)) return false;
  auto b = r.Bytes();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t p = at + i * 4;
    out[i] = MakePixel(b[p + 2], b[p + 1], b[p]);
  }
  return true;
}

// Unpacks `height` rows of indexed pixels starting at `at` (row 0 stored first).
// Indexes past the colour table read as black.
void Unpack(const Reader& r, std::size_t at, int width, int height, bool bottomUp, unsigned bits,
            const std::array<Pixel, 256>& palette, std::uint32_t colors, Surface& out) {
  const std::size_t rowBytes = RowBytes(width, bits);
  const unsigned mask = (1u << bits) - 1;
  auto bytes = r.Bytes();
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* src = bytes.data() + at + static_cast<std::size_t>(row) * rowBytes;
    Pixel* dst = out.Row(bottomUp ? height - 1 - row : row);
    for (int x = 0; x < width; ++x) {
      std::size_t bit = static_cast<std::size_t>(x) * bits;
      // The leftmost pixel sits in the highest bits of a byte. With 4 bits, x = 3 starts at bit
      // 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
      unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
      unsigned index = (src[bit / 8] >> shift) & mask;
      dst[x] = index < colors ? palette[index] : 0;
    }
  }
}

bool SizeAcceptable(std::int64_t width, std::int64_t height) {
  // The limit on each side also makes the later casts to int exact.
  return width > 0 && height > 0 && width <= 32767 && height <= 32767 &&
         width * height <= kMaxDecodedPixels;
}

}  // namespace

std::optional<Surface> DecodeDib(std::span<const std::uint8_t> file) {
  Reader r(file);
  if (!r.Has(0, kFileHeaderSize) || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  const std::uint32_t bitsOffset = r.U32(10);
  auto info = ReadInfoHeader(r, kFileHeaderSize);
  if (!info) return std::nullopt;
  const std::int64_t width = info->width;
  const bool bottomUp = info->height > 0;
  // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart.
  // A height of 0 comes out as 0 and is refused by SizeAcceptable.
  const std::int64_t height = bottomUp ? std::int64_t{info->height} : -std::int64_t{info->height};
  if (!SizeAcceptable(width, height)) return std::nullopt;

  // A count of 0 stands for the full table, 16 colours at 4 bits.
  const std::uint32_t colors = info->colorsUsed != 0 ? info->colorsUsed : (1u << info->bitCount);
  const std::size_t paletteAt = kFileHeaderSize + info->size;
  std::array<Pixel, 256> palette{};
  if (!ReadPalette(r, paletteAt, colors, palette)) return std::nullopt;

  const std::size_t dataSize = RowBytes(width, info->bitCount) * static_cast<std::size_t>(height);
  if (bitsOffset < kFileHeaderSize + info->size || !r.Has(bitsOffset, dataSize)) return std::nullopt;

  Surface out(static_cast<int>(width), static_cast<int>(height));
  Unpack(r, bitsOffset, static_cast<int>(width), static_cast<int>(height), bottomUp,
         info->bitCount, palette, colors, out);
  return out;
}

std::optional<IconImage> DecodeIcon(std::span<const std::uint8_t> file) {
  Reader r(file);
  if (!r.Has(0, 6) || r.U16(0) != 0 || r.U16(2) != 1) return std::nullopt;
  const std::size_t count = r.U16(4);
  if (count == 0 || !r.Has(6, count * 16)) return std::nullopt;

  // Prefer the 32 x 32 16-colour entry.
  std::size_t chosen = 0;
  // The first match wins; without one, entry 0 is decoded whatever its size.
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t e = 6 + i * 16;
    if (file[e] == 32 && file[e + 1] == 32 && file[e + 2] == 16) {
      chosen = i;
      break;
    }
  }
  const std::size_t entry = 6 + chosen * 16;
  const std::uint32_t resBytes = r.U32(entry + 8);
  const std::uint32_t resAt = r.U32(entry + 12);
  if (!r.Has(resAt, resBytes)) return std::nullopt;

  // Offsets now count from the start of this image, and Has stops at the end of its entry, not of
  // the file. No file header precedes the info header here.
  Reader img(file.subspan(resAt, resBytes));
  auto info = ReadInfoHeader(img, 0);
  if (!info) return std::nullopt;
  // The header's height counts the XOR picture and the AND mask together.
  const std::int64_t width = info->width;
  // An odd height could not be halved into two equal parts; 64 gives a picture 32 rows high.
  // Top-down images are refused, so the rows below can be taken as bottom-up.
  if (info->height <= 0 || info->height % 2 != 0) return std::nullopt;
  const std::int64_t height = info->height / 2;
  if (!SizeAcceptable(width, height)) return std::nullopt;

  const std::uint32_t colors = info->colorsUsed != 0 ? info->colorsUsed : (1u << info->bitCount);
  std::array<Pixel, 256> palette{};
  if (!ReadPalette(img, info->size, colors, palette)) return std::nullopt;
  // The parts follow each other without gaps. For 32 x 32 with 16 colours and a 40-byte header,
  // the picture starts at 40 + 64 = 104 and takes 16 * 32 = 512 bytes, so the mask starts at 616
  // and takes 4 * 32 = 128.
  const std::size_t xorAt = info->size + std::size_t{colors} * 4;
  const std::size_t xorSize = RowBytes(width, info->bitCount) * static_cast<std::size_t>(height);
  const std::size_t andAt = xorAt + xorSize;
  const std::size_t andRow = RowBytes(width, 1);
  if (!img.Has(xorAt, xorSize) || !img.Has(andAt, andRow * static_cast<std::size_t>(height))) {
    return std::nullopt;
  }

  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  IconImage out{Surface(w, h), std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  Unpack(img, xorAt, w, h, true, info->bitCount, palette, colors, out.color);
  auto bytes = img.Bytes();
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* src = bytes.data() + andAt + static_cast<std::size_t>(row) * andRow;
    // Flipped like the picture, so that mask and colour rows line up. Each mask bit becomes a byte
    // of 0 or 1, and these rows have no padding, unlike the stored ones.
    std::uint8_t* dst = out.mask.data() + static_cast<std::size_t>(h - 1 - row) * w;
    for (int x = 0; x < w; ++x) dst[x] = static_cast<std::uint8_t>((src[x / 8] >> (7 - x % 8)) & 1);
  }
  return out;
}

}  // namespace drune::platform

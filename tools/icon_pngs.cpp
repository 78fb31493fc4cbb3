// The desktop's icons: the module's icon 100, as the program embeds it, scaled
// to each size nearest-neighbour (as the old desktop stretched icons) and
// written as RGBA PNG files, its mask as alpha.
//
//   icon_pngs DIR SIZE...      writes DIR/drune-SIZE.png for each size
//
// The build runs it; the files are installed into the hicolor theme.
#include <png.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embedded.h"
#include "files/output_file.h"
#include "gfx/dib.h"

namespace {

using drune::platform::IconImage;

constexpr unsigned kIconId = 100;
constexpr int kMaxSize = 1024;

std::optional<IconImage> ModuleIcon() {
  for (const drune::BinaryResource& r : drune::EmbeddedIcons()) {
    if (r.id == kIconId) return drune::platform::DecodeIcon(r.bytes);
  }
  return std::nullopt;
}

// Pixel (x, y) of the scaled picture is pixel (x * w / size, y * h / size) of the icon.
std::vector<std::uint8_t> ScaledRgba(const IconImage& icon, int size) {
  const int w = icon.color.Width();
  const int h = icon.color.Height();
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    const int sy = y * h / size;
    for (int x = 0; x < size; ++x) {
      const int sx = x * w / size;
      const drune::platform::Pixel p = icon.color.At(sx, sy);
      const bool clear = icon.Transparent(sx, sy);
      rgba.push_back(clear ? 0 : static_cast<std::uint8_t>(p >> 16));
      rgba.push_back(clear ? 0 : static_cast<std::uint8_t>(p >> 8));
      rgba.push_back(clear ? 0 : static_cast<std::uint8_t>(p));
      rgba.push_back(clear ? 0 : 255);
    }
  }
  return rgba;
}

// The platform's screenshot writer has no alpha; an icon needs it, so this
// one encodes RGBA itself and writes through the same atomic file writer.
bool WriteRgbaPng(const std::vector<std::uint8_t>& rgba, int size,
                  const std::filesystem::path& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(size);
  png.height = static_cast<png_uint_32>(size);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  const auto stride = static_cast<png_int_32>(size * 4);
  // First the size it needs, then the encoding.
  bool ok = png_image_write_to_memory(&png, nullptr, &bytes, 0, rgba.data(), stride, nullptr) != 0;
  std::vector<char> encoded(bytes);
  ok = ok && png_image_write_to_memory(&png, encoded.data(), &bytes, 0, rgba.data(), stride,
                                       nullptr) != 0;
  if (!ok) error = png.message[0] != '\0' ? png.message : "the image could not be encoded";
  png_image_free(&png);
  return ok && drune::platform::WriteOutputFile(path, std::string_view(encoded.data(), bytes),
                                                error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icon_pngs DIR SIZE...\n");
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    int size = 0;
    const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
    if (ec != std::errc() || end != arg.data() + arg.size() || size < 1 || size > kMaxSize) {
      std::fprintf(stderr, "icon_pngs: bad size \"%s\" (1 to %d pixels)\n", argv[i], kMaxSize);
      return 2;
    }
    sizes.push_back(size);
  }
  const std::optional<IconImage> icon = ModuleIcon();
  if (!icon || icon->color.Width() <= 0 || icon->color.Height() <= 0) {
    std::fprintf(stderr, "icon_pngs: the module has no readable icon %u\n", kIconId);
    return 1;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "icon_pngs: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  for (const int size : sizes) {
    const std::filesystem::path out = dir / ("drune-" + std::to_string(size) + ".png");
    std::string error;
    if (!WriteRgbaPng(ScaledRgba(*icon, size), size, out, error)) {
      std::fprintf(stderr, "icon_pngs: %s: %s\n", out.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}

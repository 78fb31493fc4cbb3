// The desktop's icons: the module's icon 100, as the program embeds it, scaled
// to each size nearest-neighbour (as the old desktop stretched icons) and
// written as RGBA PNG files, its mask as alpha.
//
//   icon_pngs DIR SIZE...      writes DIR/drune-SIZE.png for each size
//
// The build runs it; the files are installed into the hicolor theme.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embedded.h"
#include "gfx/dib.h"
#include "gfx/png.h"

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
    if (!drune::platform::WritePngBytes(ScaledRgba(*icon, size), size, size, true, out, error)) {
      std::fprintf(stderr, "icon_pngs: %s: %s\n", out.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}

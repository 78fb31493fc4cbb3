#include "gfx/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace drune::platform {

namespace {

struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WritePng(const Surface& image, const std::filesystem::path& path, std::string& error) {
  if (image.Width() <= 0 || image.Height() <= 0) {
    error = "empty image";
    return false;
  }
  const std::size_t w = static_cast<std::size_t>(image.Width());
  std::vector<std::uint8_t> rgb(w * static_cast<std::size_t>(image.Height()) * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < image.Height(); ++y) {
    const Pixel* row = image.Row(y);
    for (std::size_t x = 0; x < w; ++x) {
      *out++ = static_cast<std::uint8_t>(row[x] >> 16);
      *out++ = static_cast<std::uint8_t>(row[x] >> 8);
      *out++ = static_cast<std::uint8_t>(row[x]);
    }
  }

  std::filesystem::path temp = path;
  temp += ".tmp";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temp.c_str(), "wb"));
  if (!file) {
    error = "cannot create " + temp.string();
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width());
  png.height = static_cast<png_uint_32>(image.Height());
  png.format = PNG_FORMAT_RGB;
  ImageGuard guard{&png};
  bool ok = png_image_write_to_stdio(&png, file.get(), 0, rgb.data(),
                                     static_cast<png_int_32>(w * 3), nullptr) != 0;
  if (!ok) error = png.message;
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
    if (ok) error = "write failed: " + temp.string();
    ok = false;
  }
  if (std::fclose(file.release()) != 0 && ok) {
    error = "write failed: " + temp.string();
    ok = false;
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, path, ec);
    if (ec) {
      error = "cannot rename to " + path.string() + ": " + ec.message();
      ok = false;
    }
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

std::optional<Surface> ReadPng(const std::filesystem::path& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&png};
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = png.message;
    return std::nullopt;
  }
  if (png.width == 0 || png.height == 0 || png.width > 32767 || png.height > 32767) {
    error = "unsupported size";
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
    error = png.message;
    return std::nullopt;
  }
  Surface out(static_cast<int>(png.width), static_cast<int>(png.height));
  const std::uint8_t* in = rgb.data();
  for (int y = 0; y < out.Height(); ++y) {
    Pixel* row = out.Row(y);
    for (int x = 0; x < out.Width(); ++x, in += 3) row[x] = MakePixel(in[0], in[1], in[2]);
  }
  return out;
}

}  // namespace drune::platform

/*
 * Screenshots go out in two steps: a surface's pixels are unpacked into tight RGB bytes, then
 * libpng's simplified API encodes them in memory and only a finished encoding is handed to
 * WriteOutputFile. An encoding failure therefore never touches the path. Reading runs the other
 * way, from file to RGB bytes to pixels.
 */
#include "gfx/png.h"

#include <png.h>

#include <memory>
#include <string_view>
#include <vector>

#include "files/output_file.h"

namespace drune::platform {

namespace {

// Frees what libpng attached to the image on every return path; png_image_free does nothing when
// libpng has already let go of it.
struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

}  // namespace

bool WritePng(const Surface& image, const std::filesystem::path& path, std::string& error) {
  // Comes before the casts to size_t, which would turn a negative size into a huge one.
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
  return WritePngBytes(rgb, image.Width(), image.Height(), false, path, error);
}

bool WritePngBytes(std::span<const std::uint8_t> bytes, int width, int height, bool alpha,
                   const std::filesystem::path& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  ImageGuard guard{&png};
  // Bytes from one row to the next: 100 pixels take 400 with alpha, 300 without.
  const auto stride = static_cast<png_int_32>(width * (alpha ? 4 : 3));
  // Encoded once into a buffer no output can fill; left uninitialised, only the
  // pages the encoder writes are ever touched.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  auto encoded = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  // Size goes in as the buffer's capacity and comes back as the encoded length.
  if (png_image_write_to_memory(&png, encoded.get(), &size, 0, bytes.data(), stride, nullptr) ==
      0) {
    error = png.message[0] != '\0' ? png.message : "the encoded image outgrew its buffer";
    return false;
  }
  return WriteOutputFile(path, std::string_view(reinterpret_cast<const char*>(encoded.get()), size),
                         error);
}

std::optional<Surface> ReadPng(const std::filesystem::path& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&png};
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = png.message;
    return std::nullopt;
  }
  // Bounds the allocation below: 32767 squared times 3 is 3221028867 bytes, which still fits 32
  // bits.
  if (png.width == 0 || png.height == 0 || png.width > 32767 || png.height > 32767) {
    error = "unsupported size";
    return std::nullopt;
  }
  // Set after the header is read, which stores the file's own format here, and before
  // PNG_IMAGE_SIZE, which depends on it.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  // With no background given, libpng composes transparent pixels onto the buffer's zeros, so they
  // darken towards black. Stride 0 means packed rows, as the loop below expects.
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

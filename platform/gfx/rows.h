// Row kernels: filling and copying runs of pixels, the inner loops of all
// drawing. Each is built for the widest stores the processor has (AVX-512,
// AVX2, else the portable baseline), chosen once at run time; every version
// writes the same pixels. Rows written to a screen larger than the cache can
// hold bypass it (non-temporal stores): such a frame is read again only to
// present it.
#pragma once

#include <cstddef>
#include <string_view>

#include "gfx/geometry.h"
#include "gfx/surface.h"

namespace drune::platform::rows {

// Frames at least this large are written with streaming stores.
inline constexpr std::size_t kStreamBytes = std::size_t{16} << 20;

// One of a run of copies that cover the same rows of a target, side by side.
struct Piece {
  Pixel* to;          // its top-left target pixel
  const Pixel* from;  // its top-left source pixel
  int fromStride;
  int width;
};

// One build of the kernels. Copies never overlap their source.
struct Kernels {
  const char* name;  // "avx512", "avx2" or "portable"
  // `n` pixels from `from`; `n` pixels of `color`.
  void (*copy)(Pixel* to, const Pixel* from, int n, bool stream);
  void (*fill)(Pixel* to, Pixel color, int n, bool stream);
  // Rectangle `r` of `target` filled; one of whole rows back to back, at
  // least kRunPixels, as one run.
  void (*fillRect)(const PixelRows& target, const Rect& r, Pixel color, bool stream);
  // `height` rows of `width` pixels; whole rows from whole rows, at least
  // kRunPixels, as one run.
  void (*copyRect)(Pixel* to, int toStride, const Pixel* from, int fromStride, int width,
                   int height, bool stream);
  // A run of pieces over the same `height` rows, written a target row at a
  // time, the pieces left to right in order, so the target is written front
  // to back once.
  void (*copyBand)(const Piece* pieces, std::size_t count, int height, int toStride, bool stream);
  // out[i] = the AND (or OR) of from[i + r * stride] for r < count (count >= 1),
  // for i < n; `out` may be `from`.
  void (*combineRows)(Pixel* out, const Pixel* from, int stride, int count, int n, bool useOr);
};

// The widest build this processor runs.
const Kernels& Best();
// The build of that name, or null when this processor cannot run it.
const Kernels* Named(std::string_view name);

inline void Copy(Pixel* to, const Pixel* from, int n, bool stream) { Best().copy(to, from, n, stream); }
inline void Fill(Pixel* to, Pixel color, int n, bool stream) { Best().fill(to, color, n, stream); }
inline void FillRect(const PixelRows& target, const Rect& r, Pixel color, bool stream) {
  Best().fillRect(target, r, color, stream);
}
inline void CopyRect(Pixel* to, int toStride, const Pixel* from, int fromStride, int width,
                     int height, bool stream) {
  Best().copyRect(to, toStride, from, fromStride, width, height, stream);
}
inline void CopyBand(const Piece* pieces, std::size_t count, int height, int toStride, bool stream) {
  Best().copyBand(pieces, count, height, toStride, stream);
}

// Runs at least this long are written by the string operations below.
inline constexpr std::size_t kRunPixels = std::size_t{16} << 10;

// `n` pixels from `from` (no overlap), or `n` pixels of `color`, as one
// string operation, which writes whole cache lines without reading them
// first, as memset does; for long runs.
void CopyRun(Pixel* to, const Pixel* from, std::size_t n);
void FillRun(Pixel* to, Pixel color, std::size_t n);

// Streamed stores are ordered before whatever comes after the operation.
void EndStream(bool stream);

}  // namespace drune::platform::rows

// Row kernels: filling and copying runs of pixels, the inner loops of all
// drawing. Rows written to a screen larger than the cache can hold bypass it
// (non-temporal stores): such a frame is read again only to present it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/surface.h"

namespace drune::platform::rows {

// Frames at least this large are written with streaming stores.
inline constexpr std::size_t kStreamBytes = std::size_t{16} << 20;

namespace detail {
// Whole cache lines inside [to, to + n) are streamed; the partial lines at
// either end are written normally, since a neighbouring write shares them.
inline bool StreamSpan(Pixel* to, int n, int& head, int& body) {
  constexpr std::uintptr_t kLine = 64;
  const auto start = reinterpret_cast<std::uintptr_t>(to);
  const std::uintptr_t end = start + static_cast<std::uintptr_t>(n) * sizeof(Pixel);
  const std::uintptr_t first = (start + kLine - 1) & ~(kLine - 1);
  const std::uintptr_t last = end & ~(kLine - 1);
  if (first >= last) return false;
  head = static_cast<int>((first - start) / sizeof(Pixel));
  body = static_cast<int>((last - first) / sizeof(Pixel));
  return true;
}
}  // namespace detail

inline void Copy(Pixel* to, const Pixel* from, int n, bool stream) {
#if defined(__SSE2__)
  int head, body;
  if (stream && detail::StreamSpan(to, n, head, body)) {
    std::memcpy(to, from, static_cast<std::size_t>(head) * sizeof(Pixel));
    for (int i = head; i < head + body; i += 4) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    const int tail = head + body;
    std::memcpy(to + tail, from + tail, static_cast<std::size_t>(n - tail) * sizeof(Pixel));
    return;
  }
#endif
  (void)stream;
  std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(Pixel));
}

inline void Fill(Pixel* to, Pixel color, int n, bool stream) {
#if defined(__SSE2__)
  int head, body;
  if (stream && detail::StreamSpan(to, n, head, body)) {
    std::fill_n(to, head, color);
    const __m128i v = _mm_set1_epi32(static_cast<int>(color));
    for (int i = head; i < head + body; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), v);
    std::fill(to + head + body, to + n, color);
    return;
  }
#endif
  (void)stream;
  std::fill_n(to, n, color);
}

// Every store streamed: for rows written one after another along a screen row,
// where the write-combining buffers join the neighbours' partial lines.
inline void CopyStreamed(Pixel* to, const Pixel* from, int n) {
#if defined(__SSE2__)
  int i = 0;
  for (; i < n && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i) {
    _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
  }
  for (; i + 4 <= n; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  for (; i < n; ++i) _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
#else
  std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(Pixel));
#endif
}

// Streamed stores are ordered before whatever comes after the operation.
inline void EndStream(bool stream) {
#if defined(__SSE2__)
  if (stream) _mm_sfence();
#endif
  (void)stream;
}

}  // namespace drune::platform::rows

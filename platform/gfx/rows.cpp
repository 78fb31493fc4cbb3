// The row kernels are written once over GCC's vector types, whose width the
// compiler maps onto the instruction set of the function they are inlined
// into; each build below is that code under one target.
#include "gfx/rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define DRUNE_X86 1
#endif

namespace drune::platform::rows {

namespace {

// 64, 32 and 16 bytes of pixels, moved through memcpy so that any 4-byte
// alignment will do.
typedef Pixel V16 __attribute__((vector_size(64)));
typedef Pixel V8 __attribute__((vector_size(32)));
typedef Pixel V4 __attribute__((vector_size(16)));

template <typename V>
[[gnu::always_inline]] inline void Move(Pixel* to, const Pixel* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  std::memcpy(to, &v, sizeof v);
}
template <typename V>
[[gnu::always_inline]] inline void Put(Pixel* to, Pixel color) {
  const V v = V{} + color;
  std::memcpy(to, &v, sizeof v);
}

// Whole vectors, then one last vector that ends at n and may overlap the one
// before: rewriting a pixel with the same value is harmless.
// From 32 pixels on, the first vector is written unaligned and the rest from
// the next 64-byte boundary after it: a store that straddles two cache lines
// costs two. The pixels from to to that boundary, 1 to 16.
[[gnu::always_inline]] inline int Aligned(const Pixel* to) {
  return 16 - static_cast<int>((reinterpret_cast<std::uintptr_t>(to) >> 2) & 15);
}

[[gnu::always_inline]] inline void CopyCached(Pixel* to, const Pixel* from, int n) {
  if (n >= 32) {
    Move<V16>(to, from);
    int i = Aligned(to);
    for (; i + 16 <= n; i += 16) Move<V16>(to + i, from + i);
    if (i < n) Move<V16>(to + n - 16, from + n - 16);
  } else if (n >= 16) {
    int i = 0;
    for (; i + 16 <= n; i += 16) Move<V16>(to + i, from + i);
    if (i < n) Move<V16>(to + n - 16, from + n - 16);
  } else if (n >= 8) {
    Move<V8>(to, from);
    Move<V8>(to + n - 8, from + n - 8);
  } else if (n >= 4) {
    Move<V4>(to, from);
    Move<V4>(to + n - 4, from + n - 4);
  } else {
    for (int i = 0; i < n; ++i) to[i] = from[i];
  }
}

[[gnu::always_inline]] inline void FillCached(Pixel* to, Pixel color, int n) {
  if (n >= 32) {
    Put<V16>(to, color);
    int i = Aligned(to);
    for (; i + 16 <= n; i += 16) Put<V16>(to + i, color);
    if (i < n) Put<V16>(to + n - 16, color);
  } else if (n >= 16) {
    int i = 0;
    for (; i + 16 <= n; i += 16) Put<V16>(to + i, color);
    if (i < n) Put<V16>(to + n - 16, color);
  } else if (n >= 8) {
    Put<V8>(to, color);
    Put<V8>(to + n - 8, color);
  } else if (n >= 4) {
    Put<V4>(to, color);
    Put<V4>(to + n - 4, color);
  } else {
    for (int i = 0; i < n; ++i) to[i] = color;
  }
}

// Non-temporal stores: single pixels up to a 16-byte boundary, 16 bytes at a
// time after it. Neighbouring runs written one after another along a row join
// in the write-combining buffers, so their shared lines still go out whole.
[[gnu::always_inline]] inline void CopyStreamed(Pixel* to, const Pixel* from, int n) {
#if defined(DRUNE_X86)
  int i = 0;
  for (; i < n && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i)
    _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
  for (; i + 4 <= n; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  for (; i < n; ++i) _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
#else
  CopyCached(to, from, n);
#endif
}

[[gnu::always_inline]] inline void FillStreamed(Pixel* to, Pixel color, int n) {
#if defined(DRUNE_X86)
  int i = 0;
  for (; i < n && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i)
    _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(color));
  const __m128i v = _mm_set1_epi32(static_cast<int>(color));
  for (; i + 4 <= n; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), v);
  for (; i < n; ++i) _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(color));
#else
  FillCached(to, color, n);
#endif
}

[[gnu::always_inline]] inline void CopyOne(Pixel* to, const Pixel* from, int n, bool stream) {
  if (stream) {
    CopyStreamed(to, from, n);
  } else {
    CopyCached(to, from, n);
  }
}

[[gnu::always_inline]] inline void FillOne(Pixel* to, Pixel color, int n, bool stream) {
  if (stream) {
    FillStreamed(to, color, n);
  } else {
    FillCached(to, color, n);
  }
}

[[gnu::always_inline]] inline void FillRectOne(const PixelRows& target, const Rect& r, Pixel color,
                                               bool stream) {
  const std::size_t count = static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(r.Height());
  if (r.Width() == target.stride && count >= kRunPixels) {
    FillRun(target.Row(r.top) + r.left, color, count);
    return;
  }
  for (int y = r.top; y < r.bottom; ++y) FillOne(target.Row(y) + r.left, color, r.Width(), stream);
}

[[gnu::always_inline]] inline void CopyRectOne(Pixel* to, int toStride, const Pixel* from,
                                               int fromStride, int width, int height, bool stream) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width == toStride && width == fromStride && count >= kRunPixels) {
    // Streamed, a long run past the cache is faster still than the string move.
    if (stream && count <= static_cast<std::size_t>(INT32_MAX)) {
      CopyStreamed(to, from, static_cast<int>(count));
    } else {
      CopyRun(to, from, count);
    }
    return;
  }
  for (int y = 0; y < height; ++y)
    CopyOne(to + static_cast<std::ptrdiff_t>(y) * toStride,
            from + static_cast<std::ptrdiff_t>(y) * fromStride, width, stream);
}

[[gnu::always_inline]] inline void CopyBandOne(const Piece* pieces, std::size_t count, int height,
                                               int toStride, bool stream) {
  if (count == 1) {
    CopyRectOne(pieces[0].to, toStride, pieces[0].from, pieces[0].fromStride, pieces[0].width,
                height, stream);
    return;
  }
  for (int y = 0; y < height; ++y) {
    for (std::size_t k = 0; k < count; ++k) {
      const Piece& p = pieces[k];
      CopyOne(p.to + static_cast<std::ptrdiff_t>(y) * toStride,
              p.from + static_cast<std::ptrdiff_t>(y) * p.fromStride, p.width, stream);
    }
  }
}

// Whole vectors, then the rest one at a time: `out` may be `from`, so a last
// overlapping vector would read a pixel already written.
template <bool kOr>
[[gnu::always_inline]] inline void CombineOne(Pixel* out, const Pixel* from, int stride, int count,
                                              int n) {
  const std::ptrdiff_t step = stride;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    V16 v, w;
    std::memcpy(&v, from + i, sizeof v);
    for (int r = 1; r < count; ++r) {
      std::memcpy(&w, from + r * step + i, sizeof w);
      v = kOr ? (v | w) : (v & w);
    }
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < n; ++i) {
    Pixel v = from[i];
    for (int r = 1; r < count; ++r) v = kOr ? (v | from[r * step + i]) : (v & from[r * step + i]);
    out[i] = v;
  }
}

// One build of every kernel under a target.
#define DRUNE_ROW_KERNELS(space, label, attributes)                                              \
  namespace space {                                                                              \
  attributes void Copy(Pixel* to, const Pixel* from, int n, bool stream) {                       \
    CopyOne(to, from, n, stream);                                                                \
  }                                                                                              \
  attributes void Fill(Pixel* to, Pixel color, int n, bool stream) {                             \
    FillOne(to, color, n, stream);                                                               \
  }                                                                                              \
  attributes void FillRect(const PixelRows& target, const Rect& r, Pixel color, bool stream) {   \
    FillRectOne(target, r, color, stream);                                                       \
  }                                                                                              \
  attributes void CopyRect(Pixel* to, int toStride, const Pixel* from, int fromStride, int width, \
                           int height, bool stream) {                                            \
    CopyRectOne(to, toStride, from, fromStride, width, height, stream);                          \
  }                                                                                              \
  attributes void CopyBand(const Piece* pieces, std::size_t count, int height, int toStride,     \
                           bool stream) {                                                        \
    CopyBandOne(pieces, count, height, toStride, stream);                                        \
  }                                                                                              \
  attributes void CombineRows(Pixel* out, const Pixel* from, int stride, int count, int n,       \
                              bool useOr) {                                                      \
    if (useOr) {                                                                                 \
      CombineOne<true>(out, from, stride, count, n);                                             \
    } else {                                                                                     \
      CombineOne<false>(out, from, stride, count, n);                                            \
    }                                                                                            \
  }                                                                                              \
  constexpr Kernels kKernels{label, Copy, Fill, FillRect, CopyRect, CopyBand, CombineRows};      \
  }

DRUNE_ROW_KERNELS(portable, "portable", )
#if defined(DRUNE_X86)
DRUNE_ROW_KERNELS(avx2, "avx2", __attribute__((target("avx2"))))
DRUNE_ROW_KERNELS(avx512, "avx512", __attribute__((target("avx512f"))))
#endif
#undef DRUNE_ROW_KERNELS

bool Runs(const Kernels& k) {
#if defined(DRUNE_X86)
  if (&k == &avx512::kKernels) return __builtin_cpu_supports("avx512f");
  if (&k == &avx2::kKernels) return __builtin_cpu_supports("avx2");
#endif
  return &k == &portable::kKernels;
}

constexpr const Kernels* kWidestFirst[] = {
#if defined(DRUNE_X86)
    &avx512::kKernels, &avx2::kKernels,
#endif
    &portable::kKernels,
};

}  // namespace

const Kernels& Best() {
  static const Kernels& best = [] () -> const Kernels& {
    for (const Kernels* k : kWidestFirst)
      if (Runs(*k)) return *k;
    return portable::kKernels;
  }();
  return best;
}

const Kernels* Named(std::string_view name) {
  for (const Kernels* k : kWidestFirst)
    if (name == k->name) return Runs(*k) ? k : nullptr;
  return nullptr;
}

void CopyRun(Pixel* to, const Pixel* from, std::size_t n) {
#if defined(__x86_64__)
  // Not memcpy: for runs this long glibc turns to streaming stores, which
  // are slower here than the string move.
  if (n > 0 && (reinterpret_cast<std::uintptr_t>(to) & 7) != 0) {
    *to++ = *from++;
    --n;
  }
  std::size_t words = n / 2;
  asm volatile("rep movsq" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
  if ((n & 1) != 0) *to = *from;
#else
  std::memcpy(to, from, n * sizeof(Pixel));
#endif
}

void FillRun(Pixel* to, Pixel color, std::size_t n) {
#if defined(__x86_64__)
  // A pixel at a time: on a frame larger than the cache the string store of
  // pairs is some 15% slower than memset, this one is not.
  asm volatile("rep stosl" : "+D"(to), "+c"(n) : "a"(color) : "memory");
#else
  std::fill_n(to, n, color);
#endif
}

void EndStream(bool stream) {
#if defined(DRUNE_X86)
  if (stream) _mm_sfence();
#endif
  (void)stream;
}

}  // namespace drune::platform::rows

#include "gdi/column_pairs.h"

#include <algorithm>

#include "gfx/rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace drune::platform::gdi {

namespace {

constexpr int kLanes = 16;
constexpr int kWindow = 2 * kLanes;  // the pixels two registers hold

// The wide gathers are AVX-512, as is the widest build of the row kernels.
bool HasWideGathers() {
  static const bool wide = rows::Named("avx512") != nullptr;
  return wide;
}

template <bool kOr>
Pixel Pair(Pixel a, Pixel b) {
  return kOr ? (a | b) : (a & b);
}

template <bool kOr>
void GatherPlain(const Pixel* t, const int* first, const int* second, int count, Pixel* out) {
  for (int i = 0; i < count; ++i) out[i] = Pair<kOr>(t[first[i]], t[second[i]]);
}

// Every block: the wide ones with two permutes over a 32-pixel window each.
// A wide block stores all sixteen lanes where the row has room for them (the
// blocks after it write over the lanes past its own), a masked store only at
// the row's end: masked stores are slow on some processors.
template <bool kOr>
#if defined(__x86_64__)
__attribute__((target("avx512f")))
#endif
void GatherBlocks(const Pixel* t, const ColumnPairs::Block* blocks, std::size_t n,
                  std::size_t wholeWide, const std::int32_t* index, const int* first,
                  const int* second, int columns, Pixel* out) {
  std::size_t b = 0;
#if defined(__x86_64__)
  // The leading wide blocks stored whole, without a test between them.
  for (; b < wholeWide; ++b, index += kWindow) {
    const Pixel* window = t + blocks[b].base;
    const __m512i lo = _mm512_loadu_si512(window);
    const __m512i hi = _mm512_loadu_si512(window + kLanes);
    const __m512i x = _mm512_permutex2var_epi32(lo, _mm512_loadu_si512(index), hi);
    const __m512i y = _mm512_permutex2var_epi32(lo, _mm512_loadu_si512(index + kLanes), hi);
    _mm512_storeu_si512(out + blocks[b].out, kOr ? _mm512_or_si512(x, y) : _mm512_and_si512(x, y));
  }
#endif
  for (; b < n; ++b, index += kWindow) {
    const ColumnPairs::Block& block = blocks[b];
#if defined(__x86_64__)
    if (block.wide) {
      const __m512i lo = _mm512_loadu_si512(t + block.base);
      const __m512i hi = _mm512_loadu_si512(t + block.base + kLanes);
      const __m512i x = _mm512_permutex2var_epi32(lo, _mm512_loadu_si512(index), hi);
      const __m512i y = _mm512_permutex2var_epi32(lo, _mm512_loadu_si512(index + kLanes), hi);
      const __m512i v = kOr ? _mm512_or_si512(x, y) : _mm512_and_si512(x, y);
      if (block.out + kLanes <= columns) {
        _mm512_storeu_si512(out + block.out, v);
      } else {
        _mm512_mask_storeu_epi32(out + block.out, static_cast<__mmask16>((1u << block.count) - 1), v);
      }
      continue;
    }
#endif
    GatherPlain<kOr>(t, first + block.out, second + block.out, block.count, out + block.out);
  }
}

}  // namespace

bool ColumnPairs::Plan(const int* first, const int* last, int columns, int width, bool takeFirst) {
  int minSpan = width, maxSpan = 1;
  for (int i = 0; i < columns; ++i) {
    minSpan = std::min(minSpan, last[i] - first[i] + 1);
    maxSpan = std::max(maxSpan, last[i] - first[i] + 1);
  }
  levels_ = 0;
  if (!takeFirst) {
    while ((2 << levels_) <= minSpan) ++levels_;
    if ((2 << levels_) < maxSpan) return false;
  }
  const int w = 1 << levels_;
  width_ = width;
  firstRead_.assign(first, first + columns);
  secondRead_.resize(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) secondRead_[i] = takeFirst ? first[i] : last[i] - w + 1;

  // Blocks of up to 16 columns whose reads fit one window of 32 pixels.
  const int valid = width - w + 1;  // entries of the last level
  const bool wide = HasWideGathers();
  blocks_.clear();
  index_.clear();
  for (int i = 0; i < columns;) {
    int base = firstRead_[i];
    int j = i + 1;
    while (j < columns && j - i < kLanes && secondRead_[j] - base < kWindow) ++j;
    const bool fits = secondRead_[i] - base < kWindow && (secondRead_[j - 1] - base) < kWindow;
    // A window that would run past the row's end ends at it instead: every
    // read lies before the end, so it still holds them all.
    if (fits && base + kWindow > valid && valid >= kWindow) base = valid - kWindow;
    blocks_.push_back({i, j - i, base, wide && fits && base + kWindow <= valid});
    for (int half = 0; half < 2; ++half) {
      const std::vector<int>& reads = half == 0 ? firstRead_ : secondRead_;
      for (int k = 0; k < kLanes; ++k)
        index_.push_back(i + k < j ? static_cast<std::int32_t>(reads[i + k] - base) : 0);
    }
    i = j;
  }
  wholeWide_ = 0;
  while (wholeWide_ < blocks_.size() && blocks_[wholeWide_].wide &&
         blocks_[wholeWide_].out + kLanes <= columns)
    ++wholeWide_;
  // Wide reads stay inside the valid entries, so the levels need no padding.
  for (auto& level : level_) level.resize(static_cast<std::size_t>(width));
  return true;
}

void ColumnPairs::Combine(const Pixel* line, bool useOr, Pixel* out) {
  const rows::Kernels& kernels = rows::Best();
  const int columns = static_cast<int>(firstRead_.size());
  const Pixel* t = line;
  for (int k = 0; k < levels_; ++k) {
    const int d = 1 << k;
    Pixel* next = level_[k & 1].data();
    kernels.combineRows(next, t, d, 2, width_ - 2 * d + 1, useOr);
    t = next;
  }
  if (useOr) {
    GatherBlocks<true>(t, blocks_.data(), blocks_.size(), wholeWide_, index_.data(),
                       firstRead_.data(), secondRead_.data(), columns, out);
  } else {
    GatherBlocks<false>(t, blocks_.data(), blocks_.size(), wholeWide_, index_.data(),
                        firstRead_.data(), secondRead_.data(), columns, out);
  }
}

}  // namespace drune::platform::gdi

/*
 * Implements handle-based drawing on pixel buffers: window DCs draw into the shared screen
 * surface, memory DCs into the bitmap selected into them. Handles index one object table whose
 * slots are recycled through a free list. A drawing call looks up its DCs, resolves each to
 * pixels, origin and clip rectangles, then fills, copies or stretches row by row. Copies from a
 * bitmap to the screen are only queued, as raw pointers into both buffers, so the calls that could
 * disturb those buffers flush the queue first. Bitmaps loaded from resources share one decoded
 * image until they are written to.
 */
#include "gdi.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dib.h"

namespace drune::platform {

namespace {

// Both end handles are usable, hence the + 1.
constexpr std::size_t kSlots = Gdi::kLastHandle - Gdi::kFirstHandle + 1;
constexpr std::size_t kPoolSize = 8;
constexpr std::size_t kPendingBlits = 4096;

Pixel FromColorRef(COLORREF c) { return MakePixel(GetRValue(c), GetGValue(c), GetBValue(c)); }

// First and one-past-last source index that land on destination index `i`
// when `src` items map onto `dst` items: where it shrinks, every source item
// whose scaled position falls on `i`; where it grows, the one `i` repeats.
inline void SourceSpan(std::int64_t i, std::int64_t dst, std::int64_t src, int& first, int& end) {
  // The 64-bit parameters keep i * src from overflowing before the division.
  if (src > dst) {
    // Rounding up makes neighbouring spans meet without gap or overlap: 10 items onto 4 give [0,
    // 3), [3, 5), [5, 8) and [8, 10).
    first = static_cast<int>((i * src + dst - 1) / dst);
    end = static_cast<int>(((i + 1) * src + dst - 1) / dst);
  } else {
    // Growing 4 items to 10, index 5 reads item 5 * 4 / 10 = 2.
    first = static_cast<int>(i * src / dst);
    end = first + 1;
  }
}

// Rows written to a screen larger than the cache can hold beside the rest
// bypass it (non-temporal stores): the frame is only read again to present it.
// Smaller frames stay in the cache, where plain stores are faster.
constexpr std::size_t kStreamScreenBytes = std::size_t{16} << 20;

// Whole cache lines inside [to, to + n) are streamed; the partial lines at
// either end are written normally, since a neighbouring blit shares them.
inline bool StreamSpan(Pixel* to, int n, int& head, int& body) {
  constexpr std::uintptr_t kLine = 64;
  const auto start = reinterpret_cast<std::uintptr_t>(to);
  const std::uintptr_t end = start + static_cast<std::uintptr_t>(n) * sizeof(Pixel);
  // Example with n = 40 and `to` 16 bytes past a line start: the row covers bytes 16 to 176, first
  // is 64 and last 128, so head is 12 pixels, body 16, and 12 are left for the caller's tail.
  const std::uintptr_t first = (start + kLine - 1) & ~(kLine - 1);
  const std::uintptr_t last = end & ~(kLine - 1);
  // The row holds no whole line; head and body stay unset, so callers may read them only after
  // true.
  if (first >= last) return false;
  head = static_cast<int>((first - start) / sizeof(Pixel));
  body = static_cast<int>((last - first) / sizeof(Pixel));
  return true;
}

inline void CopyRow(Pixel* to, const Pixel* from, int n, bool stream) {
#if defined(__SSE2__)
  int head, body;
  if (stream && StreamSpan(to, n, head, body)) {
    std::memcpy(to, from, static_cast<std::size_t>(head) * sizeof(Pixel));
    // body is a multiple of 16 pixels and starts on a cache line, so steps of 4 end exactly at its
    // end and meet the 16-byte alignment that _mm_stream_si128 demands. The source may be
    // unaligned.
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

inline void FillRow(Pixel* to, Pixel color, int n, bool stream) {
#if defined(__SSE2__)
  int head, body;
  if (stream && StreamSpan(to, n, head, body)) {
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
inline void StreamRow(Pixel* to, const Pixel* from, int n) {
#if defined(__SSE2__)
  int i = 0;
  // Single pixels are stored until `to + i` is 16-byte aligned, at most three of them, because the
  // wide store faults on any other address.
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
  // Non-temporal stores are weakly ordered; without the fence, another thread could see a later
  // ordinary store before these pixels.
  if (stream) _mm_sfence();
#endif
  (void)stream;
}

// Keeps a bit only where both pixels have it, so black wins when pixels merge; Or below is the
// counterpart where white wins.
struct And {
  static Pixel Op(Pixel a, Pixel b) { return a & b; }
};
struct Or {
  static Pixel Op(Pixel a, Pixel b) { return a | b; }
};

// out[i] = the combination of line[first[i]] .. line[last[i]]. Spans are at
// most `span` long; AND and OR do not mind a pixel taken twice, so every
// column takes exactly `span` reads, clamped to its last: no branches, and
// for the usual short spans a fixed count the compiler unrolls.
template <typename Combine, int Span>
void CombineFixed(const Pixel* line, const int* first, const int* last, int n, Pixel* out) {
  for (int i = 0; i < n; ++i) {
    Pixel v = line[first[i]];
    // With first 3, last 4 and Span 3 this reads columns 3, 4 and 4 again; the repeat changes
    // nothing under AND or OR. An operation such as averaging would not fit here.
    for (int k = 1; k < Span; ++k) v = Combine::Op(v, line[std::min(first[i] + k, last[i])]);
    out[i] = v;
  }
}

// Turns the run-time span into a template argument for spans up to 8. Wider ones use a plain loop
// over each column's exact range. `span` must be at least the widest range, or the fixed versions
// would leave out source pixels.
template <typename Combine>
void CombineColumns(const Pixel* line, const int* first, const int* last, int n, int span,
                    Pixel* out) {
  switch (span) {
    case 1: return CombineFixed<Combine, 1>(line, first, last, n, out);
    case 2: return CombineFixed<Combine, 2>(line, first, last, n, out);
    case 3: return CombineFixed<Combine, 3>(line, first, last, n, out);
    case 4: return CombineFixed<Combine, 4>(line, first, last, n, out);
    case 5: return CombineFixed<Combine, 5>(line, first, last, n, out);
    case 6: return CombineFixed<Combine, 6>(line, first, last, n, out);
    case 7: return CombineFixed<Combine, 7>(line, first, last, n, out);
    case 8: return CombineFixed<Combine, 8>(line, first, last, n, out);
    default:
      for (int i = 0; i < n; ++i) {
        Pixel v = line[first[i]];
        for (int k = first[i] + 1; k <= last[i]; ++k) v = Combine::Op(v, line[k]);
        out[i] = v;
      }
  }
}

}  // namespace

Gdi::Gdi(Surface& screen, WindowDcSource& windows, Trace& trace,
         std::span<const drune::BinaryResource> bitmaps)
    : screen_(screen), windows_(windows), trace_(trace) {
  // Images are decoded on first use, not here. LoadBitmap hands out pointers into these entries,
  // so the vector must not reallocate once bitmaps have been loaded.
  decoded_.reserve(bitmaps.size());
  for (const auto& res : bitmaps) decoded_.push_back({res.id, res.bytes, false, std::nullopt});
  objects_.reserve(256);
  pool_.reserve(kPoolSize);
  // Copy compares the queue's size with this capacity to decide when to flush, so the reservation
  // sets the limit of the queue.
  pending_.reserve(kPendingBlits);

  // Stock objects, in GetStockObject's index order, then the default bitmap.
  struct Stock {
    Kind kind;
    Pixel color;
    bool hollow;
  };
  const Stock stock[] = {
      {Kind::Brush, 0xFFFFFF, false}, {Kind::Brush, 0xC0C0C0, false},
      {Kind::Brush, 0x808080, false}, {Kind::Brush, 0x404040, false},
      {Kind::Brush, 0x000000, false}, {Kind::Brush, 0, true},
      {Kind::Pen, 0xFFFFFF, false},   {Kind::Pen, 0x000000, false},
      {Kind::Pen, 0, true},
  };
  // Stock objects are placed directly instead of through Allocate: each one's table index must
  // equal its stock index, and they stay out of the live_ count.
  for (const Stock& s : stock) {
    Object& o = objects_.emplace_back();
    o.kind = s.kind;
    o.stock = true;
    o.color = s.color;
    o.hollow = s.hollow;
  }
  Object& bitmap = objects_.emplace_back();
  bitmap.kind = Kind::Bitmap;
  bitmap.stock = true;
  bitmap.width = 1;
  bitmap.height = 1;
  // A single zero pixel, so that a new memory DC already has a bitmap to resolve to.
  bitmap.pixels.assign(1, 0);
}

// Queued blits still write to the screen and notify the windows here, so both must outlive this
// object.
Gdi::~Gdi() { FlushBlits(); }

// ---------------------------------------------------------------- object table

Gdi::Object* Gdi::Find(HANDLE h, Kind kind) {
  // A handle below kFirstHandle wraps to a huge index; the next line rejects it before the table
  // is touched. The pointer returned goes into objects_, so it must not be held across Allocate,
  // which can grow the vector.
  std::size_t index = static_cast<std::size_t>(h) - kFirstHandle;
  if (h < kFirstHandle || index >= objects_.size()) return nullptr;
  Object& o = objects_[index];
  return o.kind == kind ? &o : nullptr;
}

const Gdi::Object* Gdi::Find(HANDLE h, Kind kind) const {
  return const_cast<Gdi*>(this)->Find(h, kind);
}

Gdi::Object* Gdi::FindDc(HDC h) {
  // Window and memory DCs are separate kinds, so code that accepts either has to try both.
  if (Object* o = Find(h, Kind::WindowDc)) return o;
  return Find(h, Kind::MemoryDc);
}

HANDLE Gdi::Allocate(Kind kind) {
  std::size_t index;
  // freeHead_ and nextFree hold an index plus one, which leaves 0 to mean the end of the list.
  // Freed slots are reused before the table grows.
  if (freeHead_ != 0) {
    index = freeHead_ - 1u;
    freeHead_ = objects_[index].nextFree;
  } else if (objects_.size() < kSlots) {
    index = objects_.size();
    objects_.emplace_back();
  } else {
    // All kSlots are taken; callers pass this 0 on as their own failure value.
    return 0;
  }
  // Clears whatever the slot's previous owner left, including its free-list link, which was read
  // above.
  objects_[index] = Object{};
  objects_[index].kind = kind;
  ++live_;
  return static_cast<HANDLE>(kFirstHandle + index);
}

void Gdi::Free(HANDLE h) {
  // Does no checking: the caller must pass a handle it has just looked up, and must have released
  // a DC's selections with Deselect first.
  std::size_t index = static_cast<std::size_t>(h) - kFirstHandle;
  Object& o = objects_[index];
  // The pixel buffer goes back to the pool before the slot is wiped, since wiping would free it.
  if (o.kind == Kind::Bitmap) ReturnBuffer(std::move(o.pixels));
  o = Object{};
  o.nextFree = freeHead_;
  freeHead_ = static_cast<std::uint16_t>(index + 1);
  --live_;
}

// Gives up everything a DC has selected, so those objects can be deleted again. It has to run
// before Free, which blanks the handles it reads.
void Gdi::Deselect(Object& dc) {
  if (Object* pen = Find(dc.pen, Kind::Pen)) --pen->selections;
  if (Object* brush = Find(dc.brush, Kind::Brush)) --brush->selections;
  // The stock bitmap may sit in many DCs at once, so it has no owner to clear.
  if (Object* bitmap = Find(dc.bitmap, Kind::Bitmap); bitmap && !bitmap->stock) {
    bitmap->selectedInto = 0;
  }
  dc.pen = dc.brush = dc.bitmap = 0;
}

std::size_t Gdi::LiveObjects() const { return live_; }

std::optional<Pixel> Gdi::BrushPixel(HBRUSH hbrush) const {
  const Object* o = Find(hbrush, Kind::Brush);
  // A hollow brush gives the same answer as an unknown handle: there is no colour to paint with.
  if (o == nullptr || o->hollow) return std::nullopt;
  return o->color;
}

// ---------------------------------------------------------------- pixel buffers

std::vector<Pixel> Gdi::TakeBuffer(std::size_t pixels) {
  // The smallest pooled buffer that holds `pixels`.
  std::size_t best = pool_.size();
  for (std::size_t i = 0; i < pool_.size(); ++i) {
    // Best fit: with capacities of 1024, 4096 and 65536, a request for 3000 pixels takes the 4096
    // one and leaves the largest for bigger requests.
    if (pool_[i].capacity() >= pixels &&
        (best == pool_.size() || pool_[i].capacity() < pool_[best].capacity())) {
      best = i;
    }
  }
  std::vector<Pixel> buffer;
  if (best != pool_.size()) {
    buffer = std::move(pool_[best]);
    // The order of the pool does not matter, so the last entry fills the gap instead of shifting
    // the rest.
    pool_[best] = std::move(pool_.back());
    pool_.pop_back();
  } else {
    // Room to grow, so a bitmap that grows a little every tick reuses its buffer.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    // Up to 1,048,576 pixels the capacity is the next power of two: 300 x 200 = 60,000 reserves
    // 65,536. Beyond that it is the next multiple of kStep: 2,500,000 reserves 3,145,728.
    buffer.reserve(pixels <= kStep ? std::bit_ceil(pixels) : (pixels + kStep - 1) / kStep * kStep);
  }
  // Zeroes every pixel, so nothing from a buffer's earlier use shows through. The capacity already
  // suffices, so this does not allocate.
  buffer.assign(pixels, 0);
  return buffer;
}

void Gdi::ReturnBuffer(std::vector<Pixel>&& buffer) {
  if (buffer.capacity() == 0) return;
  if (pool_.size() < kPoolSize) {
    pool_.push_back(std::move(buffer));
    return;
  }
  // With the pool full, the new buffer replaces the smallest one only if it is larger. Otherwise
  // it is not moved from and stays with the caller, who frees it.
  auto smallest = std::min_element(pool_.begin(), pool_.end(), [](const auto& a, const auto& b) {
    return a.capacity() < b.capacity();
  });
  if (smallest->capacity() < buffer.capacity()) *smallest = std::move(buffer);
}

// Copy-on-write: gives a bitmap its own pixels before the first write. On failure the bitmap still
// points at the shared image and can go on being read.
bool Gdi::MakeWritable(Object& bitmap) {
  if (bitmap.shared == nullptr) return true;
  try {
    bitmap.pixels = TakeBuffer(bitmap.shared->Bytes() / sizeof(Pixel));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The shared image itself is not modified, so other bitmaps loaded from it, and queued blits
  // that read from it, keep their pixels.
  std::memcpy(bitmap.pixels.data(), bitmap.shared->Data(), bitmap.shared->Bytes());
  bitmap.shared = nullptr;
  return true;
}

// ---------------------------------------------------------------- DCs

HDC Gdi::GetDC(HWND hwnd) {
  Point origin;
  // Serves only as a check that the window exists; the origin and clip are dropped. ResolveTarget
  // asks again for each drawing call, so a DC follows its window when that moves.
  if (!windows_.ClientGeometry(hwnd, origin, dstClip_)) return 0;
  HDC h = Allocate(Kind::WindowDc);
  if (h == 0) return 0;
  Object& dc = objects_[h - kFirstHandle];
  dc.hwnd = hwnd;
  // The initial stock pen and brush are set without raising their selection counts. DeleteObject
  // refuses stock objects whatever their count.
  dc.pen = kFirstHandle + BLACK_PEN;
  dc.brush = kFirstHandle + WHITE_BRUSH;
  return h;
}

std::int16_t Gdi::ReleaseDC(HWND hwnd, HDC hdc) {
  // Blits made through this DC reach the screen before it goes away.
  FlushBlits();
  Object* dc = Find(hdc, Kind::WindowDc);
  // The DC must belong to the window named by the caller; a mismatch leaves it in place.
  if (dc == nullptr || dc->hwnd != hwnd) return 0;
  Deselect(*dc);
  Free(hdc);
  return 1;
}

void Gdi::ReleaseWindowDcs(std::uint16_t hwnd) {
  FlushBlits();
  // Free keeps the table's size and only relinks slots, so releasing entries while walking by
  // index skips none.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    Object& o = objects_[i];
    if (o.kind == Kind::WindowDc && o.hwnd == hwnd) {
      Deselect(o);
      Free(static_cast<HANDLE>(kFirstHandle + i));
    }
  }
}

HDC Gdi::CreateCompatibleDC(HDC hdc) {
  // A zero handle is accepted and gives the same result; a nonzero one must name an existing DC,
  // though nothing is copied from it.
  if (hdc != 0 && FindDc(hdc) == nullptr) return 0;
  HDC h = Allocate(Kind::MemoryDc);
  if (h == 0) return 0;
  Object& dc = objects_[h - kFirstHandle];
  dc.pen = kFirstHandle + BLACK_PEN;
  dc.brush = kFirstHandle + WHITE_BRUSH;
  dc.bitmap = kDefaultBitmap;
  return h;
}

BOOL Gdi::DeleteDC(HDC hdc) {
  FlushBlits();
  // Window DCs are refused here; they go through ReleaseDC or ReleaseWindowDcs.
  Object* dc = Find(hdc, Kind::MemoryDc);
  if (dc == nullptr) return FALSE;
  Deselect(*dc);
  Free(hdc);
  return TRUE;
}

std::int16_t Gdi::SetStretchBltMode(HDC hdc, std::int16_t fnStretchMode) {
  Object* dc = FindDc(hdc);
  // Returns the previous mode on success, and 0 for an unknown DC or a mode outside the range, in
  // which case the old mode stays.
  if (dc == nullptr || fnStretchMode < BLACKONWHITE || fnStretchMode > COLORONCOLOR) return 0;
  std::int16_t old = dc->stretchMode;
  dc->stretchMode = fnStretchMode;
  return old;
}

std::int16_t Gdi::GetStretchBltMode(HDC hdc) {
  Object* dc = FindDc(hdc);
  return dc == nullptr ? std::int16_t{0} : dc->stretchMode;
}

// ---------------------------------------------------------------- objects

HGDIOBJ Gdi::GetStockObject(std::int16_t fnObject) {
  // Stock handles are computed, not looked up, which relies on the constructor having filled the
  // first slots in this same order.
  if (fnObject < WHITE_BRUSH || fnObject > NULL_PEN) return 0;
  return static_cast<HGDIOBJ>(kFirstHandle + fnObject);
}

HBRUSH Gdi::CreateSolidBrush(COLORREF clrref) {
  HBRUSH h = Allocate(Kind::Brush);
  if (h != 0) objects_[h - kFirstHandle].color = FromColorRef(clrref);
  return h;
}

HBITMAP Gdi::CreateCompatibleBitmap(HDC hdc, std::int16_t nWidth, std::int16_t nHeight) {
  if (FindDc(hdc) == nullptr || nWidth <= 0 || nHeight <= 0) return 0;
  std::size_t pixels = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
  // Two 16-bit extents can ask for about a billion pixels, so the size is checked before any
  // memory is taken.
  if (pixels > static_cast<std::size_t>(kMaxDecodedPixels)) return 0;
  std::vector<Pixel> buffer;
  try {
    buffer = TakeBuffer(pixels);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  HBITMAP h = Allocate(Kind::Bitmap);
  if (h == 0) {
    // The table is full, so the buffer goes back to the pool. Taking the buffer before the handle
    // means a failed allocation has no slot to undo.
    ReturnBuffer(std::move(buffer));
    return 0;
  }
  Object& bitmap = objects_[h - kFirstHandle];
  bitmap.width = nWidth;
  bitmap.height = nHeight;
  bitmap.pixels = std::move(buffer);
  return h;
}

HBITMAP Gdi::LoadBitmap(HINSTANCE hinst, UINT idBitmap) {
  if (hinst == 0) return 0;
  auto it = std::find_if(decoded_.begin(), decoded_.end(),
                         [idBitmap](const DecodedBitmap& d) { return d.id == idBitmap; });
  if (it == decoded_.end()) return 0;
  // A failed decode is remembered too: `tried` stays set with no image, and later calls return 0
  // without decoding again.
  if (!it->tried) {
    // Decoded once; every bitmap loaded from it shares these pixels until written.
    it->tried = true;
    it->image = DecodeDib(it->bytes);
  }
  if (!it->image) return 0;
  HBITMAP h = Allocate(Kind::Bitmap);
  if (h == 0) return 0;
  Object& bitmap = objects_[h - kFirstHandle];
  bitmap.width = it->image->Width();
  bitmap.height = it->image->Height();
  // A bare pointer into the decoded_ entry; the bitmap owns no pixels until MakeWritable copies
  // them.
  bitmap.shared = &*it->image;
  return h;
}

HGDIOBJ Gdi::SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
  FlushBlits();
  Object* dc = FindDc(hdc);
  if (dc == nullptr) return 0;
  // The handle's kind decides which slot of the DC it replaces. Selecting what is already selected
  // returns it and leaves the counts alone.
  if (Object* pen = Find(hgdiobj, Kind::Pen)) {
    HPEN old = dc->pen;
    if (old != hgdiobj) {
      // The count tells DeleteObject how many DCs still use the pen, so taking the new one and
      // dropping the old one must go together.
      ++pen->selections;
      if (Object* o = Find(old, Kind::Pen)) --o->selections;
      dc->pen = hgdiobj;
    }
    return old;
  }
  if (Object* brush = Find(hgdiobj, Kind::Brush)) {
    HBRUSH old = dc->brush;
    if (old != hgdiobj) {
      ++brush->selections;
      if (Object* o = Find(old, Kind::Brush)) --o->selections;
      dc->brush = hgdiobj;
    }
    return old;
  }
  if (Object* bitmap = Find(hgdiobj, Kind::Bitmap)) {
    // Only memory DCs hold bitmaps, and a bitmap sits in one DC at a time
    // (the shared default bitmap excepted).
    if (dc->kind != Kind::MemoryDc) return 0;
    HBITMAP old = dc->bitmap;
    // Has to come before the ownership test below, which would otherwise refuse a bitmap already
    // selected into this very DC.
    if (old == hgdiobj) return old;
    if (!bitmap->stock && bitmap->selectedInto != 0) return 0;
    if (!bitmap->stock) bitmap->selectedInto = hdc;
    if (Object* o = Find(old, Kind::Bitmap); o && !o->stock) o->selectedInto = 0;
    dc->bitmap = hgdiobj;
    return old;
  }
  return 0;
}

BOOL Gdi::DeleteObject(HGDIOBJ hgdiobj) {
  // Free can hand a bitmap's buffer to the pool, and from there to another bitmap, while queued
  // blits still point into it. They must be written first.
  FlushBlits();
  Object* o = Find(hgdiobj, Kind::Pen);
  if (o == nullptr) o = Find(hgdiobj, Kind::Brush);
  if (o != nullptr) {
    // Pens and brushes are counted because several DCs may hold one; a bitmap has a single owner,
    // tested below.
    if (o->stock || o->selections != 0) return FALSE;
  } else if ((o = Find(hgdiobj, Kind::Bitmap)) != nullptr) {
    if (o->stock || o->selectedInto != 0) return FALSE;
  } else {
    return FALSE;
  }
  Free(hgdiobj);
  return TRUE;
}

std::int16_t Gdi::GetObject(HGDIOBJ hgdiobj, std::int16_t cbBuffer, void* lpvObject) {
  // Only bitmaps are described; pens and brushes give 0.
  const Object* o = Find(hgdiobj, Kind::Bitmap);
  if (o == nullptr || lpvObject == nullptr || cbBuffer <= 0) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = static_cast<std::int16_t>(o->width);
  bm.bmHeight = static_cast<std::int16_t>(o->height);
  // Capped to what the 16-bit field holds: a width of 9000 needs 36,000 bytes a row and is
  // reported as 32,767.
  bm.bmWidthBytes = static_cast<std::int16_t>(std::min(o->width * 4, 0x7FFF));
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 32;
  bm.bmBits = 0;
  // A short buffer receives only the start of the structure, and the return value says how many
  // bytes were written.
  std::int16_t n = std::min<std::int16_t>(cbBuffer, sizeof(BITMAP));
  std::memcpy(lpvObject, &bm, static_cast<std::size_t>(n));
  return n;
}

// ---------------------------------------------------------------- drawing

bool Gdi::ResolveTarget(Object& dc, bool write, std::vector<Rect>& clip, Target& t) {
  // Turns a DC into pixels, stride, origin and clip rectangles in the target's own coordinates. A
  // caller resolving two targets passes a different vector for each, because this call overwrites
  // the one it gets.
  clip.clear();
  if (dc.kind == Kind::WindowDc) {
    if (!windows_.ClientGeometry(dc.hwnd, t.origin, clip)) return false;
    t.pixels = screen_.Data();
    t.stride = screen_.Width();
    t.bounds = screen_.Bounds();
    t.screen = true;
    // At four bytes a pixel, a 1920 x 1080 screen takes about 8 MB and uses plain stores, while
    // 3840 x 2160 takes about 33 MB and streams.
    t.stream = write && screen_.Bytes() >= kStreamScreenBytes;
    if (write) {
      // Only the visible parts of the client area, and never off the screen.
      std::size_t kept = 0;
      for (const Rect& r : clip) {
        // Kept rectangles are packed to the front in place; the write position never passes the
        // one being read, and empty results drop out.
        Rect c = r.Intersect(t.bounds);
        if (!c.Empty()) clip[kept++] = c;
      }
      clip.resize(kept);
    } else {
      // Reading takes whatever the screen shows.
      clip.clear();
      clip.push_back(t.bounds);
    }
  } else {
    Object* bitmap = Find(dc.bitmap, Kind::Bitmap);
    // Only writing forces a private copy; reading a loaded bitmap uses the shared image directly.
    if (bitmap == nullptr || (write && !MakeWritable(*bitmap))) return false;
    // The cast only lets readers and writers share one Target type. A target resolved without
    // `write` must not be written through, or every bitmap sharing the image would change.
    t.pixels = bitmap->shared != nullptr ? const_cast<Pixel*>(bitmap->shared->Data())
                                         : bitmap->pixels.data();
    t.stride = bitmap->width;
    t.bounds = {0, 0, bitmap->width, bitmap->height};
    t.origin = {0, 0};
    t.screen = false;
    t.stream = false;
    clip.push_back(t.bounds);
  }
  t.clip = clip;
  return true;
}

void Gdi::NotifyScreen(const Target& t, const Rect& r) {
  // Drawing into a memory bitmap changes nothing visible, so it is not reported.
  if (t.screen && !r.Empty()) windows_.ScreenChanged(r);
}

void Gdi::FillRect(const Target& t, Rect r, Pixel color) {
  // `r` arrives in the DC's coordinates and is moved into the target's before clipping. Each clip
  // rectangle is filled and reported separately.
  r = r.Offset(t.origin.x, t.origin.y);
  for (const Rect& c : t.clip) {
    Rect f = r.Intersect(c);
    if (f.Empty()) continue;
    for (int y = f.top; y < f.bottom; ++y) {
      FillRow(t.pixels + static_cast<std::ptrdiff_t>(y) * t.stride + f.left, color, f.Width(), t.stream);
    }
    NotifyScreen(t, f);
  }
  EndStream(t.stream);
}

void Gdi::TraceBlt(const Object& dst, int x, int y, int w, int h) {
  // Only window drawing is traced, with the rectangle as requested, before any clipping.
  if (dst.kind != Kind::WindowDc || !trace_.GdiOn()) return;
  char fields[96];
  std::snprintf(fields, sizeof fields, "hwnd=%s x=%d y=%d w=%d h=%d",
                Trace::Hex4(dst.hwnd).c_str(), x, y, w, h);
  trace_.Event("blt", fields);
}

BOOL Gdi::Rectangle(HDC hdc, std::int16_t nLeftRect, std::int16_t nTopRect,
                    std::int16_t nRightRect, std::int16_t nBottomRect) {
  FlushBlits();
  Object* dc = FindDc(hdc);
  if (dc == nullptr) return FALSE;
  if (dc->kind == Kind::WindowDc && trace_.GdiOn()) {
    char fields[96];
    std::snprintf(fields, sizeof fields, "hwnd=%s l=%d t=%d r=%d b=%d",
                  Trace::Hex4(dc->hwnd).c_str(), nLeftRect, nTopRect, nRightRect, nBottomRect);
    trace_.Event("fill", fields);
  }
  const Object* pen = Find(dc->pen, Kind::Pen);
  const Object* brush = Find(dc->brush, Kind::Brush);
  Target t;
  if (!ResolveTarget(*dc, true, dstClip_, t)) return FALSE;

  // The corners may come in any order; a rectangle without width or height succeeds and draws
  // nothing.
  int l = std::min(nLeftRect, nRightRect), r = std::max(nLeftRect, nRightRect);
  int top = std::min(nTopRect, nBottomRect), b = std::max(nTopRect, nBottomRect);
  if (r <= l || b <= top) return TRUE;
  const bool outline = pen != nullptr && !pen->hollow;
  // For corners 0 and 10 with a pen, the outline takes columns 0 and 9 and the brush fills 1 to 8;
  // without a pen it fills 0 to 8.
  if (brush != nullptr && !brush->hollow) {
    // Without a pen the shape loses its right and bottom edge, as the pen's
    // line would have taken them.
    Rect inner = outline ? Rect{l + 1, top + 1, r - 1, b - 1} : Rect{l, top, r - 1, b - 1};
    FillRect(t, inner, brush->color);
  }
  if (outline) {
    // The top and bottom lines run the full width, and the side lines start and end one row inside
    // them, so corners are not drawn again.
    FillRect(t, {l, top, r, top + 1}, pen->color);
    FillRect(t, {l, b - 1, r, b}, pen->color);
    FillRect(t, {l, top + 1, l + 1, b - 1}, pen->color);
    FillRect(t, {r - 1, top + 1, r, b - 1}, pen->color);
  }
  return TRUE;
}

BOOL Gdi::BitBlt(HDC hdcDest, std::int16_t nXDest, std::int16_t nYDest, std::int16_t nWidth,
                 std::int16_t nHeight, HDC hdcSrc, std::int16_t nXSrc, std::int16_t nYSrc,
                 DWORD dwRop) {
  Object* dst = FindDc(hdcDest);
  // SRCCOPY is the only raster operation accepted. Zero extents pass and succeed in Copy without
  // drawing.
  if (dst == nullptr || FindDc(hdcSrc) == nullptr || dwRop != SRCCOPY || nWidth < 0 ||
      nHeight < 0) {
    return FALSE;
  }
  TraceBlt(*dst, nXDest, nYDest, nWidth, nHeight);
  return Copy(hdcDest, nXDest, nYDest, nWidth, nHeight, hdcSrc, nXSrc, nYSrc);
}

// Shared by BitBlt and same-size StretchBlt. Both DC handles must already be validated, since the
// lookups below are dereferenced unchecked.
BOOL Gdi::Copy(HDC hdcDest, int x, int y, int w, int h, HDC hdcSrc, int sx, int sy) {
  if (w == 0 || h == 0) return TRUE;
  Target dst, src;
  // The destination first: making it writable may copy shared pixels the source then reads.
  if (!ResolveTarget(*FindDc(hdcDest), true, dstClip_, dst) ||
      !ResolveTarget(*FindDc(hdcSrc), false, srcClip_, src)) {
    return FALSE;
  }
  Rect d{x + dst.origin.x, y + dst.origin.y, x + dst.origin.x + w, y + dst.origin.y + h};
  // Destination pixel (X, Y) takes source pixel (X + dx, Y + dy).
  const int dx = sx + src.origin.x - d.left;
  const int dy = sy + src.origin.y - d.top;
  // Cuts the destination to pixels that have a source. For a window at screen column 100, x = 10
  // and sx = 5 from a bitmap, d.left is 110 and dx is -105; a bitmap 20 wide then covers columns
  // 105 to 124.
  d = d.Intersect(src.bounds.Offset(-dx, -dy));
  if (d.Empty()) return TRUE;
  const bool overlap = dst.pixels == src.pixels;
  if (dst.screen && !overlap) {
    // Onto the screen from a bitmap: queued, written row by row across the
    // whole run of blits by FlushBlits.
    for (const Rect& c : dst.clip) {
      Rect r = d.Intersect(c);
      if (r.Empty()) continue;
      // Flushes a full queue instead of letting it grow, so pushing does not reallocate.
      if (pending_.size() == pending_.capacity()) FlushBlits();
      // Both pointers already address the first pixel of the clipped rectangle, so flushing needs
      // no DC lookup. The source pixels must stay as they are until then.
      pending_.push_back({dst.pixels + static_cast<std::ptrdiff_t>(r.top) * dst.stride + r.left,
                          src.pixels + static_cast<std::ptrdiff_t>(r.top + dy) * src.stride + (r.left + dx),
                          dst.stride, src.stride, r});
    }
    return TRUE;
  }
  // Earlier queued blits may read the bitmap about to be written, or write the screen about to be
  // read, so they have to land first.
  FlushBlits();
  for (const Rect& c : dst.clip) {
    Rect r = d.Intersect(c);
    if (r.Empty()) continue;
    const std::size_t bytes = static_cast<std::size_t>(r.Width()) * sizeof(Pixel);
    // When the source lies above the destination in the same buffer, rows go bottom up. With dy =
    // -2, row 5 reads row 3, which top-down order would already have overwritten.
    const bool upward = overlap && dy < 0;
    for (int i = 0; i < r.Height(); ++i) {
      int row = upward ? r.bottom - 1 - i : r.top + i;
      Pixel* to = dst.pixels + static_cast<std::ptrdiff_t>(row) * dst.stride + r.left;
      const Pixel* from =
          src.pixels + static_cast<std::ptrdiff_t>(row + dy) * src.stride + (r.left + dx);
      if (overlap) {
        // Source and destination may overlap within a row when dy is 0, which memcpy does not
        // allow.
        std::memmove(to, from, bytes);
      } else {
        CopyRow(to, from, r.Width(), dst.stream);
      }
    }
    NotifyScreen(dst, r);
  }
  EndStream(dst.stream);
  return TRUE;
}

// Until this or another flushing call runs, queued blits are missing from the screen's pixels.
void Gdi::Flush() { FlushBlits(); }

void Gdi::FlushBlits() {
  const std::size_t n = pending_.size();
  if (n == 0) return;
  const bool stream = screen_.Bytes() >= kStreamScreenBytes;
  // Runs of blits over the same rows (a row of tiles) go out one screen row at
  // a time, left to right in the order they were made.
  for (std::size_t first = 0; first < n;) {
    const int top = pending_[first].r.top, bottom = pending_[first].r.bottom;
    std::size_t end = first + 1;
    Rect changed = pending_[first].r;
    // Only neighbours in the queue with the same top and bottom join a run, so the order between
    // runs is kept. Within a run a later blit still overwrites an earlier one on each row.
    while (end < n && pending_[end].r.top == top && pending_[end].r.bottom == bottom) {
      changed.left = std::min(changed.left, pending_[end].r.left);
      changed.right = std::max(changed.right, pending_[end].r.right);
      ++end;
    }
    for (int y = 0; y < bottom - top; ++y) {
      for (std::size_t k = first; k < end; ++k) {
        const PendingBlit& b = pending_[k];
        Pixel* to = b.to + static_cast<std::ptrdiff_t>(y) * b.toStride;
        const Pixel* from = b.from + static_cast<std::ptrdiff_t>(y) * b.fromStride;
        if (stream) {
          StreamRow(to, from, b.r.Width());
        } else {
          std::memcpy(to, from, static_cast<std::size_t>(b.r.Width()) * sizeof(Pixel));
        }
      }
    }
    // One report covers the whole run, from its leftmost to its rightmost column, including gaps
    // between blits.
    windows_.ScreenChanged(changed);
    first = end;
  }
  EndStream(stream);
  // clear() keeps the capacity that Copy's full-queue test depends on.
  pending_.clear();
}

BOOL Gdi::StretchBlt(HDC hdcDest, std::int16_t nXOriginDest, std::int16_t nYOriginDest,
                     std::int16_t nWidthDest, std::int16_t nHeightDest, HDC hdcSrc,
                     std::int16_t nXOriginSrc, std::int16_t nYOriginSrc, std::int16_t nWidthSrc,
                     std::int16_t nHeightSrc, DWORD dwRop) {
  // The stretch writes at once, so blits queued earlier must come first to stay underneath it, and
  // its source may be the screen they draw on.
  FlushBlits();
  Object* dstDc = FindDc(hdcDest);
  // Mirroring (negative extents) is not supported.
  if (dstDc == nullptr || FindDc(hdcSrc) == nullptr || dwRop != SRCCOPY || nWidthDest < 0 ||
      nHeightDest < 0 || nWidthSrc < 0 || nHeightSrc < 0) {
    return FALSE;
  }
  TraceBlt(*dstDc, nXOriginDest, nYOriginDest, nWidthDest, nHeightDest);
  const int dw = nWidthDest, dh = nHeightDest, sw = nWidthSrc, sh = nHeightSrc;
  // Equal extents need no scaling, so the copy takes the cheaper path, where it may be queued
  // again.
  if (dw == sw && dh == sh) {
    return Copy(hdcDest, nXOriginDest, nYOriginDest, dw, dh, hdcSrc, nXOriginSrc, nYOriginSrc);
  }
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  // The destination DC's mode decides how pixels merge; the source DC's is not consulted.
  const std::int16_t mode = dstDc->stretchMode;

  Target dst, src;
  if (!ResolveTarget(*dstDc, true, dstClip_, dst) ||
      !ResolveTarget(*FindDc(hdcSrc), false, srcClip_, src)) {
    return FALSE;
  }
  const int x0 = nXOriginDest + dst.origin.x, y0 = nYOriginDest + dst.origin.y;
  const int sx0 = nXOriginSrc + src.origin.x, sy0 = nYOriginSrc + src.origin.y;

  // Destination columns inside the destination's bounds, each with its source
  // columns cut to the source; those with none left are not drawn.
  const int i0 = std::max(0, dst.bounds.left - x0);
  const int i1 = std::min(dw, dst.bounds.right - x0);
  if (i1 <= i0) return TRUE;
  colFirst_.resize(static_cast<std::size_t>(i1 - i0));
  colLast_.resize(static_cast<std::size_t>(i1 - i0));
  int v0 = i1, v1 = i0;
  for (int i = i0; i < i1; ++i) {
    int a, b;
    SourceSpan(i, dw, sw, a, b);
    a = std::max(a + sx0, src.bounds.left);
    b = std::min(b + sx0, src.bounds.right);
    // Spans move rightwards with i, so the columns that keep a source form one unbroken run, [v0,
    // v1).
    if (a >= b) continue;
    colFirst_[i - i0] = a;
    colLast_[i - i0] = b - 1;
    v0 = std::min(v0, i);
    v1 = std::max(v1, i + 1);
  }
  if (v1 <= v0) return TRUE;
  const int srcLeft = colFirst_[v0 - i0];
  const int srcRight = colLast_[v1 - 1 - i0] + 1;
  // From here on: the valid columns only, relative to the first source column.
  int span = 1;
  for (int i = v0; i < v1; ++i) {
    // Entries shift left within the same arrays. The write index is never above the read index, so
    // going upwards reads each entry before it is overwritten.
    colFirst_[i - v0] = colFirst_[i - i0] - srcLeft;
    colLast_[i - v0] = colLast_[i - i0] - srcLeft;
    // The widest span chooses the CombineColumns variant.
    span = std::max(span, colLast_[i - v0] - colFirst_[i - v0] + 1);
  }
  const int outLeft = x0 + v0;
  rowCombined_.resize(static_cast<std::size_t>(srcRight - srcLeft));
  rowOut_.resize(static_cast<std::size_t>(v1 - v0));

  const int j0 = std::max(0, dst.bounds.top - y0);
  const int j1 = std::min(dh, dst.bounds.bottom - y0);
  int cachedFirst = -1, cachedEnd = -1;
  int drawnTop = 0, drawnBottom = 0;
  for (int j = j0; j < j1; ++j) {
    int a, b;
    SourceSpan(j, dh, sh, a, b);
    a = std::max(a + sy0, src.bounds.top);
    b = std::min(b + sy0, src.bounds.bottom);
    if (a >= b) continue;
    // When growing, several destination rows fall on the same source rows; rowOut_ then still
    // holds the right pixels and is written again as it is.
    if (a != cachedFirst || b != cachedEnd) {
      // Combine the source rows that fall on this row, then the columns.
      cachedFirst = a;
      cachedEnd = b;
      const Pixel* first = src.pixels + static_cast<std::ptrdiff_t>(a) * src.stride + srcLeft;
      const Pixel* line = first;
      const std::size_t n = rowCombined_.size();
      // COLORONCOLOR takes just the first source row of the span, so it needs no accumulation.
      if (b - a > 1 && mode != COLORONCOLOR) {
        // Rows are merged in a scratch row, leaving the source untouched.
        Pixel* acc = rowCombined_.data();
        std::memcpy(acc, first, n * sizeof(Pixel));
        for (int r = a + 1; r < b; ++r) {
          const Pixel* p = src.pixels + static_cast<std::ptrdiff_t>(r) * src.stride + srcLeft;
          if (mode == WHITEONBLACK) {
            for (std::size_t k = 0; k < n; ++k) acc[k] |= p[k];
          } else {
            for (std::size_t k = 0; k < n; ++k) acc[k] &= p[k];
          }
        }
        line = acc;
      }
      const int cols = v1 - v0;
      if (mode == WHITEONBLACK) {
        CombineColumns<Or>(line, colFirst_.data(), colLast_.data(), cols, span, rowOut_.data());
      } else if (mode == BLACKONWHITE) {
        CombineColumns<And>(line, colFirst_.data(), colLast_.data(), cols, span, rowOut_.data());
      } else {
        // Passing colFirst_ for both ends with a span of 1 picks the first source pixel of each
        // column, and the And operation is never applied.
        CombineColumns<And>(line, colFirst_.data(), colFirst_.data(), cols, 1, rowOut_.data());
      }
    }
    const int y = y0 + j;
    // Top and bottom are equal only before the first drawn row, so drawnTop is set once while
    // drawnBottom follows each row.
    if (drawnBottom == drawnTop) drawnTop = y;
    drawnBottom = y + 1;
    for (const Rect& c : dst.clip) {
      if (y < c.top || y >= c.bottom) continue;
      const int l = std::max(c.left, outLeft), r = std::min(c.right, x0 + v1);
      if (l >= r) continue;
      // rowOut_ starts at column outLeft, so a clip that begins further right skips l - outLeft
      // pixels of it.
      CopyRow(dst.pixels + static_cast<std::ptrdiff_t>(y) * dst.stride + l, rowOut_.data() + (l - outLeft),
              r - l, dst.stream);
    }
  }
  EndStream(dst.stream);
  // The screen change is reported after all rows are written, once for each clip rectangle the
  // drawn area touches.
  if (dst.screen) {
    const Rect drawn{outLeft, drawnTop, x0 + v1, drawnBottom};
    for (const Rect& c : dst.clip) NotifyScreen(dst, drawn.Intersect(c));
  }
  return TRUE;
}

}  // namespace drune::platform

// GDI's object table: pens, brushes, bitmaps and device contexts behind
// 16-bit handles, the stock objects first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drune/win16.h"
#include "gfx/surface.h"

namespace drune::platform::gdi {

struct PixelBuffer;  // bitmaps.h

enum class Kind : std::uint8_t { Free, Pen, Brush, Bitmap, WindowDc, MemoryDc };

struct Object {
  Kind kind = Kind::Free;
  bool stock = false;
  bool hollow = false;            // NULL_PEN, NULL_BRUSH
  Pixel color = 0;                // pen, brush
  std::uint32_t selections = 0;   // pen, brush: DCs it is selected into
  std::uint16_t nextFree = 0;     // free slots: the next free slot + 1, 0 ends the list
  // Bitmap.
  int width = 0;
  int height = 0;
  HDC selectedInto = 0;
  const Surface* shared = nullptr;  // decoded resource pixels until the first write
  PixelBuffer* buffer = nullptr;    // own pixels otherwise, the BitmapStore's
  // DC.
  HWND hwnd = 0;
  bool whole = false;               // a window DC over the whole window, frame included
  HPEN pen = 0;
  HBRUSH brush = 0;
  HBITMAP bitmap = 0;
  std::int16_t stretchMode = BLACKONWHITE;
};

class ObjectTable {
 public:
  // Handles: kFirstHandle + slot. The stock objects take the first slots
  // (GetStockObject index order, then the memory DCs' default 1 x 1 bitmap);
  // 0 is never a handle.
  static constexpr std::uint16_t kFirstHandle = 0x4000;
  static constexpr std::uint16_t kLastHandle = 0x7FFF;
  static constexpr std::uint16_t kDefaultBitmap = kFirstHandle + 9;

  ObjectTable();

  Object* Find(HANDLE h, Kind kind);
  const Object* Find(HANDLE h, Kind kind) const;
  Object* FindDc(HDC h);
  Object& At(HANDLE h) { return objects_[h - kFirstHandle]; }
  // A fresh object of `kind`; 0 when the table is full.
  HANDLE Allocate(Kind kind);
  // Frees the slot; gives a bitmap's pixel buffer back (null: none).
  PixelBuffer* Free(HANDLE h);
  // Objects alive that are not stock objects (DCs included).
  std::size_t Live() const { return live_; }

  template <typename F>
  void ForEach(Kind kind, F&& f) {
    for (std::size_t i = 0; i < objects_.size(); ++i)
      if (objects_[i].kind == kind) f(static_cast<HANDLE>(kFirstHandle + i), objects_[i]);
  }

 private:
  std::vector<Object> objects_;
  std::uint16_t freeHead_ = 0;  // first free slot + 1
  std::size_t live_ = 0;
};

}  // namespace drune::platform::gdi

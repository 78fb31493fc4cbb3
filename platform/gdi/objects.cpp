/*
 * Turns 16-bit handles into slots of one vector and back: a handle is kFirstHandle plus the slot
 * index, and a lookup succeeds only when the slot holds the kind asked for. Freed slots form a
 * list threaded through the objects themselves, which Allocate drains before it lets the vector
 * grow. Growth can move the objects, so a pointer from Find must not be kept across an Allocate.
 */
#include "gdi/objects.h"

namespace drune::platform::gdi {

namespace {
constexpr std::size_t kSlots = ObjectTable::kLastHandle - ObjectTable::kFirstHandle + 1;
}

ObjectTable::ObjectTable() {
  objects_.reserve(256);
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
  bitmap.height = 1;  // its pixel comes from the Gdi's BitmapStore
}

Object* ObjectTable::Find(HANDLE h, Kind kind) {
  const std::size_t index = static_cast<std::size_t>(h) - kFirstHandle;
  if (h < kFirstHandle || index >= objects_.size()) return nullptr;
  Object& o = objects_[index];
  return o.kind == kind ? &o : nullptr;
}

const Object* ObjectTable::Find(HANDLE h, Kind kind) const {
  return const_cast<ObjectTable*>(this)->Find(h, kind);
}

Object* ObjectTable::FindDc(HDC h) {
  if (Object* o = Find(h, Kind::WindowDc)) return o;
  return Find(h, Kind::MemoryDc);
}

HANDLE ObjectTable::Allocate(Kind kind) {
  std::size_t index;
  if (freeHead_ != 0) {
    // The list stores slot + 1, so that 0 can mean empty. Freeing 0x400A (slot 10) stores 11; the
    // next Allocate takes 11 - 1 = 10 and hands out 0x400A again.
    index = freeHead_ - 1u;
    freeHead_ = objects_[index].nextFree;
  } else if (objects_.size() < kSlots) {
    index = objects_.size();
    objects_.emplace_back();
  } else {
    return 0;
  }
  objects_[index] = Object{};
  objects_[index].kind = kind;
  ++live_;
  return static_cast<HANDLE>(kFirstHandle + index);
}

PixelBuffer* ObjectTable::Free(HANDLE h) {
  const std::size_t index = static_cast<std::size_t>(h) - kFirstHandle;
  Object& o = objects_[index];
  // Read before the reset below clears it, or the bitmap's pixels would be lost to the caller.
  PixelBuffer* pixels = o.buffer;
  o = Object{};
  o.nextFree = freeHead_;
  freeHead_ = static_cast<std::uint16_t>(index + 1);
  --live_;
  return pixels;
}

}  // namespace drune::platform::gdi

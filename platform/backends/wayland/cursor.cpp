/*
 * Paints a small arrow into shared memory and commits it to a surface of its own, ready to serve
 * as the pointer's image. The ShmMemory goes when Create() returns, while the buffer and the
 * surface live as long as the ArrowCursor.
 */
#include "backends/wayland/cursor.h"

#include <wayland-client.h>

#include <string>
#include <string_view>

#include "backends/wayland/shm_memory.h"

namespace drune::platform {

namespace {

// The arrow of that desktop: a black outline around white, its tip the hot spot.
constexpr std::string_view kArrow[] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
    "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
    "X.....XXXXX ", "X..X..X     ", "X.X X..X    ", "XX  X..X    ", "X    X..X   ",
    "     X..X   ", "      X..X  ", "      X..X  ", "       XX   ",
};
// Must match the length of the rows in kArrow, since the painting loop reads this many characters
// from each.
constexpr int kWidth = 12;
constexpr int kHeight = static_cast<int>(std::size(kArrow));

}  // namespace

std::unique_ptr<ArrowCursor> ArrowCursor::Create(wl_compositor* compositor, wl_shm* shm) {
  // Four bytes a pixel: 12 by 19 takes 912 bytes.
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::string error;
  const std::unique_ptr<ShmMemory> memory = ShmMemory::Create(shm, bytes, "drune-cursor", error);
  if (!memory) return nullptr;
  auto* pixels = static_cast<std::uint32_t*>(memory->data());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const char c = kArrow[y][static_cast<std::size_t>(x)];
      // Opaque black, opaque white, or fully transparent for a space. The row "X.X" gives black,
      // white, black and nine transparent pixels.
      pixels[y * kWidth + x] = c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u;
    }

  std::unique_ptr<ArrowCursor> a(new ArrowCursor());
  a->buffer_ = memory->Buffer(0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_ARGB8888);
  a->surface_ = wl_compositor_create_surface(compositor);
  wl_surface_attach(a->surface_, a->buffer_, 0, 0);
  wl_surface_damage_buffer(a->surface_, 0, 0, kWidth, kHeight);
  wl_surface_commit(a->surface_);
  return a;
}

ArrowCursor::~ArrowCursor() {
  // The surface goes first, so that it never shows a buffer already destroyed.
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
}

}  // namespace drune::platform

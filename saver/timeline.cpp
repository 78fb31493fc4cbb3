// Zoom-tile timeline. Every value is 16-bit signed; C++ division and
// remainder already truncate toward zero, the casts keep 16-bit wrap.
#include "saver/timeline.h"

std::int16_t globalcount = 0;
std::int16_t size = 70;
std::int16_t movement = 2;
std::int16_t xscroll = 0;
std::int16_t yscroll = 0;

static std::int16_t I16(int n) { return static_cast<std::int16_t>(n); }

// ((extent / 2 - size / 2) rem size) - size
static std::int16_t Offset(std::int16_t nExtent) {
  if (size == 0) return 0;
  std::int16_t nCentre = I16(nExtent / 2 - size / 2);
  return I16(I16(nCentre % size) - size);
}

std::int16_t AdvanceCount() {
  globalcount = I16((globalcount + 1) & 0x3FF);
  if (globalcount < 767) return PHASE_TILING;
  if (globalcount == 767) return PHASE_PICTURE;
  return PHASE_HOLD;
}

void ComputeScroll(std::int16_t nWidth, std::int16_t nHeight) {
  xscroll = Offset(nWidth);
  yscroll = Offset(nHeight);
}

// Row by row from the top, each row left to right. The walk compares in
// 32 bits so that an edge past the 16-bit range ends it instead of wrapping.
void TileOrigins(std::int16_t nWidth, std::int16_t nHeight, TILEORIGINPROC lpfnTile, void* lpData) {
  int y, x;

  if (lpfnTile == nullptr || size <= 0) return;
  for (y = 0; y + yscroll < nHeight; y += size) {
    for (x = 0; x + xscroll < nWidth; x += size) {
      lpfnTile(I16(x + xscroll), I16(y + yscroll), lpData);
    }
  }
}

void StepSize() {
  std::int16_t nFactor = I16(I16(I16(size - 40) / 100 + 40) / 40);

  size = I16(size + I16(nFactor * movement));
  if (size >= 250 || size <= 70) movement = I16(-movement);
}

void PictureOrigin(std::int16_t nWidth, std::int16_t nHeight, std::int16_t nPicWidth,
                   std::int16_t nPicHeight, std::int16_t* lpx, std::int16_t* lpy) {
  if (lpx != nullptr) *lpx = I16(nWidth / 2 - nPicWidth / 2);
  if (lpy != nullptr) *lpy = I16(nHeight / 2 - nPicHeight / 2);
}

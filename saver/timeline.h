// Zoom-tile timeline: the animation's tick counter and tile geometry.
// Pure 16-bit arithmetic over module-level state; no platform calls.
#pragma once

#include <cstdint>

// Phase of a tick, as AdvanceCount gives it.
constexpr std::int16_t PHASE_TILING = 0;
constexpr std::int16_t PHASE_PICTURE = 1;
constexpr std::int16_t PHASE_HOLD = 2;

extern std::int16_t globalcount;  // 0..1023, advanced once per tick
extern std::int16_t size;         // tile edge for the next tiling tick, 70..250
extern std::int16_t movement;     // +2 or -2
extern std::int16_t xscroll;      // left edge of the leftmost tile column
extern std::int16_t yscroll;      // top edge of the topmost tile row

// Receives one tile corner; lpData is the caller's.
using TILEORIGINPROC = void (*)(std::int16_t x, std::int16_t y, void* lpData);

std::int16_t AdvanceCount();
void ComputeScroll(std::int16_t nWidth, std::int16_t nHeight);
void TileOrigins(std::int16_t nWidth, std::int16_t nHeight, TILEORIGINPROC lpfnTile, void* lpData);
void StepSize();
void PictureOrigin(std::int16_t nWidth, std::int16_t nHeight, std::int16_t nPicWidth,
                   std::int16_t nPicHeight, std::int16_t* lpx, std::int16_t* lpy);

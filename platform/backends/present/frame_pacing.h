// When a picture may go to outputs that a Wayland compositor paces with
// frame callbacks (each show asks one on every output, and the next waits for
// it): the lock's surfaces, and SDL's windows on Wayland.
//
// An output whose callback has not come kStalledMs after it was asked for has
// stopped drawing for now (switched off, or hidden): it holds up no other
// output, and it keeps that callback (it is given no new one) until it comes.
// While every output waits so, nothing is due: the compositor sends no
// callback for a surface it does not show, and sends it again once it shows
// it. Only a retry once every kRetryMs asks again, so that a callback the
// compositor lost cannot stop the pictures for good; a hidden screen thus
// costs one picture in kRetryMs, not one each kStalledMs. Where every output
// stalled counts as a dark display (FramesStalled: the lock's outputs
// switched off), nothing at all is shown until a callback comes, and input
// asks again instead of the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace drune::platform {

struct FrameWait {
  bool awaited = false;        // a callback was asked for and has not come
  std::uint32_t askedAt = 0;   // when
};

inline constexpr std::uint32_t kStalledMs = 100;
inline constexpr std::uint32_t kRetryMs = 5000;

// Whether a show may go out now. No outputs: yes.
bool FramesReady(std::span<const FrameWait> outputs, std::uint32_t now);
// While not ready: when the clock alone makes it so; nothing when only a
// callback's coming can.
std::optional<std::uint32_t> FramesReadyAt(std::span<const FrameWait> outputs, std::uint32_t now);
// Whether every output has stopped drawing: each waits for a callback asked
// for kStalledMs ago or more. No outputs: no.
bool FramesStalled(std::span<const FrameWait> outputs, std::uint32_t now);
// Whether a show now gives `output` a new callback to wait for: not while it
// still waits for one, unless every output does (a retry).
bool AsksFrame(std::span<const FrameWait> outputs, const FrameWait& output);

}  // namespace drune::platform

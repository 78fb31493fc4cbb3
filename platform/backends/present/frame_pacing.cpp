/*
 * Works out from the outputs' waits alone, keeping no state, whether a show may go out and when
 * the clock will allow it. Times are 32-bit milliseconds that wrap, so ages are unsigned
 * differences and order is the sign of a difference.
 */
#include "backends/present/frame_pacing.h"

#include <algorithm>

namespace drune::platform {

namespace {

bool Fresh(const FrameWait& o, std::uint32_t now) { return o.awaited && now - o.askedAt < kStalledMs; }

bool AllAwaited(std::span<const FrameWait> outputs) {
  return std::all_of(outputs.begin(), outputs.end(), [](const FrameWait& o) { return o.awaited; });
}

// The most recent ask among outputs that all wait.
std::uint32_t LastAsked(std::span<const FrameWait> outputs) {
  // Needs at least one output; both callers have dealt with an empty span by then.
  std::uint32_t last = outputs.front().askedAt;
  for (const FrameWait& o : outputs)
    if (static_cast<std::int32_t>(o.askedAt - last) > 0) last = o.askedAt;
  return last;
}

}  // namespace

bool FramesReady(std::span<const FrameWait> outputs, std::uint32_t now) {
  if (outputs.empty()) return true;
  if (std::any_of(outputs.begin(), outputs.end(), [now](const FrameWait& o) { return Fresh(o, now); }))
    return false;
  // With all waiting and the last ask at 1000, the retry is due at 6000, though the outputs
  // stalled from 1100.
  return !AllAwaited(outputs) || now - LastAsked(outputs) >= kRetryMs;
}

std::optional<std::uint32_t> FramesReadyAt(std::span<const FrameWait> outputs, std::uint32_t now) {
  if (FramesReady(outputs, now)) return now;
  if (AllAwaited(outputs)) return LastAsked(outputs) + kRetryMs;
  // Ready once the last of the callbacks still awaited in time is late.
  std::optional<std::uint32_t> at;
  // An output is free here, so being unready means some callback is fresh: asks at 1000 and 1040
  // give 1140.
  for (const FrameWait& o : outputs)
    if (Fresh(o, now) && (!at || static_cast<std::int32_t>(o.askedAt + kStalledMs - *at) > 0))
      at = o.askedAt + kStalledMs;
  return at;
}

bool FramesStalled(std::span<const FrameWait> outputs, std::uint32_t now) {
  return !outputs.empty() && AllAwaited(outputs) &&
         std::none_of(outputs.begin(), outputs.end(), [now](const FrameWait& o) { return Fresh(o, now); });
}

bool AsksFrame(std::span<const FrameWait> outputs, const FrameWait& output) {
  return !output.awaited || AllAwaited(outputs);
}

}  // namespace drune::platform

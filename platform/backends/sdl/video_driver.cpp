/*
 * Walks a short list of SDL video drivers until one initialises, and joins the reasons of those
 * that failed into a single message. A driver asked for by name is tried alone, with no fallback.
 */
#include "backends/sdl/video_driver.h"

#include <SDL.h>

#include <vector>

namespace drune::platform {

namespace {

bool TryDriver(const std::string& driver, std::string& why) {
  // Override priority is what lets this choice win over an SDL_VIDEODRIVER set in the environment,
  // which beats hints of lower priority.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  why = SDL_GetError();
  for (char& c : why)
    if (c == '\n') c = ' ';
  return false;
}

}  // namespace

bool OpenVideo(const std::optional<std::string>& named, const DisplayNames& displays,
               std::string& error) {
  if (named) {
    std::string why;
    if (TryDriver(*named, why)) return true;
    error = "cannot open SDL's video driver '" + *named + "': " + why;
    return false;
  }
  // X11, else the console: a Wayland compositor's windows are our own
  // (backends/wayland/), never SDL's.
  const std::string& x11 = displays.x11;
  struct Candidate {
    const char* driver;
    std::string display;  // what it connects to, for the message
  };
  std::vector<Candidate> candidates;
  if (!x11.empty()) candidates.push_back({"x11", "X display '" + x11 + "'"});
  candidates.push_back({"kmsdrm", "the console's display (kmsdrm)"});
  std::string tried;
  for (const Candidate& c : candidates) {
    std::string why;
    if (TryDriver(c.driver, why)) return true;
    // If X display ':0' and the console both fail, the text in brackets is "X display ':0':
    // reason; the console's display (kmsdrm): reason".
    if (!tried.empty()) tried += "; ";
    tried += c.display + ": " + why;
  }
  error = "cannot open the display (" + tried + ")";
  if (x11.empty()) error += "; DISPLAY names none";
  return false;
}

}  // namespace drune::platform

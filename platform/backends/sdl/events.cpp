#include "backends/sdl/events.h"

#include <SDL.h>

#include <algorithm>

#include "backends/sdl/keys.h"
#include "backends/sdl/presenter.h"

namespace drune::platform {

Point SdlEvents::ToPixels(int x, int y) const {
  if (window_.x > 0 && window_.x != pixels_.x) x = x * pixels_.x / window_.x;
  if (window_.y > 0 && window_.y != pixels_.y) y = y * pixels_.y / window_.y;
  return {std::clamp(x, 0, pixels_.x - 1), std::clamp(y, 0, pixels_.y - 1)};
}

Point SdlEvents::ToWindow(Point p) const {
  return {pixels_.x > 0 ? p.x * window_.x / pixels_.x : p.x,
          pixels_.y > 0 ? p.y * window_.y / pixels_.y : p.y};
}

std::optional<InputEvent> SdlEvents::Translate(const SDL_Event& ev, SdlPresenter& presenter) {
  InputEvent out;
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SdlKey key = MapSdlKey(ev.key.keysym.sym, ev.key.keysym.mod);
      out.kind = ev.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      out.vk = key.vk;
      out.ch = ev.type == SDL_KEYDOWN ? key.ch : 0;
      return out;
    }
    case SDL_MOUSEMOTION: {
      const Point p = ToPixels(ev.motion.x, ev.motion.y);
      if (lastMouse_ && *lastMouse_ == p) return std::nullopt;
      lastMouse_ = p;
      out.kind = InputEvent::Kind::MouseMove;
      out.x = p.x;
      out.y = p.y;
      return out;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      switch (ev.button.button) {
        case SDL_BUTTON_LEFT: out.button = 0; break;
        case SDL_BUTTON_RIGHT: out.button = 1; break;
        case SDL_BUTTON_MIDDLE: out.button = 2; break;
        default: return std::nullopt;
      }
      const Point p = ToPixels(ev.button.x, ev.button.y);
      lastMouse_ = p;
      out.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::ButtonDown
                                                : InputEvent::Kind::ButtonUp;
      out.x = p.x;
      out.y = p.y;
      return out;
    }
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (active_) return std::nullopt;
          active_ = true;
          out.kind = InputEvent::Kind::AppActivate;
          return out;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (!active_) return std::nullopt;
          active_ = false;
          out.kind = InputEvent::Kind::AppDeactivate;
          return out;
        case SDL_WINDOWEVENT_EXPOSED:
          presenter.Exposed();
          return std::nullopt;
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = InputEvent::Kind::Quit;
          return out;
        default:
          return std::nullopt;
      }
    case SDL_QUIT:
      out.kind = InputEvent::Kind::Quit;
      return out;
    case SDL_RENDER_DEVICE_RESET:
      presenter.DeviceReset();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace drune::platform

// SDL's video, open for as long as a backend lives, and the windows it owns.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "core/backend.h"
#include "core/display_names.h"
#include "core/wait.h"

struct SDL_Window;
union SDL_Event;
struct _XDisplay;

namespace drune::platform {

// Closes SDL once open; declared before everything SDL made, so it goes last.
struct SdlSession {
  // SDL's video with the hints both SDL backends want (at default priority,
  // so the user's environment can still override them), on `driver` or the
  // first real display; false with a one-line message. One session a process.
  bool Open(const std::optional<std::string>& driver, const DisplayNames& displays,
            bool fullScreen, std::string& error);

  // On X11: the loss of SDL's connection (the server went away) becomes the
  // run's end instead of Xlib's exit, which would end the process at once
  // with status 1 and no output written. `window` is any of SDL's windows.
  void TakeX11Loss(SDL_Window* window);
  // Once the connection is lost: a Stop with status 4, said once on
  // standard error; the backend is not asked again after it.
  std::optional<InputEvent> Ended();
  // An event SDL read may be among the last a dying server sends (it makes
  // up a key press, takes the focus): before `e` counts, a round trip makes
  // sure the server is still there; the loss's Stop instead when it is not.
  // Pointer motion, too frequent for a round trip each, passes unchecked.
  InputEvent Confirmed(const InputEvent& e);
  // SDL_WaitEventTimeout (ms -1: no end), on X11 without SDL's own wait: it
  // spins for ever without returning once the connection is lost, and it
  // wakes itself through a second connection of its own, which Xlib's exit
  // would take with it. There SDL's connection is polled here, and SDL asked
  // without waiting; each of `alsoFds` (X connections of our own; -1: none)
  // ends the wait too when it becomes readable.
  // The host's descriptors `also` ride along (off X11, looked at every
  // kAlsoLookMs, SDL's own wait having no room for them).
  int WaitEvent(SDL_Event& ev, int ms, std::initializer_list<int> alsoFds = {},
                AlsoWatched* also = nullptr);
  static constexpr int kAlsoLookMs = 100;
  // Once lost, SDL's calls on the display do nothing, and SDL itself is left
  // to the process's exit, as are its windows (SdlWindowDeleter): SDL would
  // wait for ever for the server to confirm their end.

  bool open = false;
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession();

 private:
  _XDisplay* x11_ = nullptr;  // SDL's X connection, once its loss is ours
  bool said_ = false;  // the loss is told once
};

struct SdlWindowDeleter {
  void operator()(SDL_Window* w) const;
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

}  // namespace drune::platform

// Keeps an X11 window above the others: an override-redirect window is kept
// on top by nobody, so it raises itself from time to time. Xlib is loaded at
// run time beside SDL's own X11 library.
#pragma once

#include <memory>

struct SDL_Window;

namespace drune::platform {

class X11Raiser {
 public:
  // Null when the window is not on X11 or Xlib cannot be had.
  static std::unique_ptr<X11Raiser> For(SDL_Window* window);
  ~X11Raiser();
  X11Raiser(const X11Raiser&) = delete;
  X11Raiser& operator=(const X11Raiser&) = delete;

  void Raise() const;

 private:
  struct Xlib;
  explicit X11Raiser(std::unique_ptr<Xlib> xlib);
  std::unique_ptr<Xlib> xlib_;
};

}  // namespace drune::platform

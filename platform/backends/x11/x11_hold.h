// The saver's hold on an X display. While held, the window keeps the keyboard
// and the pointer through real X grabs: taken at once, retried until they
// hold (another client may hold a grab for a moment), and taken back after
// anything loosened them. Focus moved by another client then receives no
// key. A window that another client unmaps maps itself again and grabs again.
//
// The connection is another library's (SDL's, which made the window), and
// SDL releases every grab of its connection when it sees the focus change or
// the pointer cross the window's edge: so while held the window selects
// neither kind of event (SDL sees none), and the owner says when such an
// event still came (Loosened), after which the grabs are taken again.
//
// A hold that has not held for kTakeMs since it was taken up says why, once:
// the owner decides whether a saver without the input may go on. One that
// has held once never says so again (a saver ended then would open the
// session it covers).
//
// Also raising the window: an override-redirect window is kept on top by
// nobody, so it raises itself from time to time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

namespace drune::platform {

class X11Hold {
 public:
  // Over `window` of the connection `display`.
  static std::unique_ptr<X11Hold> Over(_XDisplay* display, unsigned long window);
  ~X11Hold();  // lets go
  X11Hold(const X11Hold&) = delete;
  X11Hold& operator=(const X11Hold&) = delete;

  // Takes or lets go of the hold.
  void Hold(bool on, std::uint32_t now);
  bool Holding() const { return on_; }
  // Both grabs hold now (as of the last attempt).
  bool Held() const { return on_ && keyboard_ == 0 && pointer_ == 0; }

  // Something may have let the grabs go (the owner's connection let them go
  // on a focus change or a crossing; an unmap loses them): while holding, the
  // window is mapped again if it must be, and grabs again.
  void Loosened(std::uint32_t now);

  // When Keep() is due next (the retry of a grab that did not hold, or the
  // check of one that does); meaningful while holding.
  std::uint32_t DueAt() const { return due_; }
  // Takes the grabs again when due.
  void Keep(std::uint32_t now);
  // Once for each taking up of the hold, when both grabs have not held
  // together for kTakeMs since and never did before: the grabs the server
  // refused last and why ("the keyboard grab (AlreadyGrabbed: another client
  // holds it)").
  std::optional<std::string> Overdue(std::uint32_t now);

  // Puts the window above its siblings.
  void Raise() const;
  // Puts the window just below `sibling` (the server's own saver window,
  // which a raise may have passed).
  void Beneath(unsigned long sibling) const;

  // How soon a grab that did not hold is tried again, and how often one
  // that holds is asserted again.
  static constexpr std::uint32_t kRetryMs = 10;
  static constexpr std::uint32_t kCheckMs = 250;
  // How long the grabs may be refused when the hold is taken up.
  static constexpr std::uint32_t kTakeMs = 1000;

 private:
  struct X;
  explicit X11Hold(std::unique_ptr<X> x);
  void Grab(std::uint32_t now);
  void Release();

  std::unique_ptr<X> x_;
  bool on_ = false;
  std::uint32_t due_ = 0;
  std::uint32_t since_ = 0;  // when the hold was taken up
  bool held_ = false;        // both grabs have held together, ever
  bool told_ = false;        // Overdue has said why they did not
  int keyboard_ = 0;         // the server's last answers (GrabSuccess: 0)
  int pointer_ = 0;
};

}  // namespace drune::platform

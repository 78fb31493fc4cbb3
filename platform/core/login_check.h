// The login password's check for a saver that locks the session (drune
// --lock): an attempt is handed over at once and answered later, through a
// descriptor the waiting polls, so that the saver goes on drawing meanwhile.
// session/password_check.h is the real one, over PAM.
#pragma once

#include <string_view>

namespace drune::platform {

class LoginCheck {
 public:
  enum class Result { kNone, kRight, kWrong };
  virtual ~LoginCheck() = default;

  // Hands `password` (UTF-8) over and returns at once; false, and nothing
  // asked, while an attempt runs.
  virtual bool Submit(std::string_view password) = 0;
  // An attempt runs, from Submit until Answer() gives its result.
  virtual bool Busy() const = 0;
  // Readable when something came for the check.
  virtual int Fd() const = 0;
  // kRight or kWrong once for each attempt, when it is over; kNone while it
  // runs or none does.
  virtual Result Answer() = 0;
};

}  // namespace drune::platform

// The login password of the user running the program, checked through PAM in
// child processes, so that a PAM module that crashes or hangs can neither end
// nor freeze the caller.
//
// Start() forks a zygote while the process has one thread; the zygote forks a
// worker for each attempt (one is kept ready), which runs pam_start,
// pam_authenticate and pam_acct_mgmt, answers and exits. An attempt that gets
// no answer within kAnswerLimit, or whose worker died, is wrong; the next one
// goes to a fresh worker. The password sits in a locked page left out of core
// dumps, in this process and in the worker, wiped once it is sent and once
// PAM is done; the children are not dumpable. Nothing here is setuid.
//
// Single-threaded use: poll Fd() for reading in the one wait loop for the
// object's whole life, and call Answer() whenever it is readable. The zygote
// is a child of this process: the caller reaps only its own children, by pid.
// Should the zygote die, it is forked again while the process has one thread;
// with more, every attempt from then on is wrong, with Reason() saying so.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/login_check.h"
#include "core/secret_page.h"
#include "files/fd.h"
#include "session/pam_child.h"

namespace drune::platform {

class PasswordCheck final : public LoginCheck {
 public:

  // The PAM service the package installs as /etc/pam.d/drune.
  static constexpr std::string_view kService = "drune";
  // pam_unix waits 2 s, give or take 25 %, before it answers a wrong
  // password; a module that asks over the network may take some seconds
  // more. An attempt with no answer 10 s past that longest wait is taken to
  // hang, and is wrong.
  static constexpr std::chrono::milliseconds kAnswerLimit{12500};

  // Starts the check for the user of the real uid over kService. Call it
  // before anything else, while the process has one thread: it forks. Null,
  // and one line saying why, when PAM cannot be used: no service file in
  // /etc/pam.d or /usr/lib/pam.d, a uid with no user, a setuid or setgid
  // run, more than one thread, or no child to be had.
  static std::unique_ptr<PasswordCheck> Start(std::string& error);
  // The same over another service (tests name one of their own).
  static std::unique_ptr<PasswordCheck> Start(std::string_view service, std::string& error);
  ~PasswordCheck() override;
  PasswordCheck(const PasswordCheck&) = delete;
  PasswordCheck& operator=(const PasswordCheck&) = delete;

  int Fd() const override { return epoll_.get(); }

  // Hands `password` to PAM and returns at once. False, and nothing asked,
  // while an attempt runs (keys typed meanwhile are refused).
  bool Submit(std::string_view password) override;
  // An attempt runs: from Submit until Answer() gives its result.
  bool Busy() const override { return busy_; }
  // Takes what came for the check. kRight or kWrong once for each attempt,
  // when it is over; kNone while it runs or none does.
  Result Answer() override;
  // Why the last attempt was wrong: PAM's own words, no answer in time, a
  // worker that ended without one. Empty after a right one.
  const std::string& Reason() const { return reason_; }

  // For tests: the worker of the running attempt and the one kept ready (0:
  // none), the zygote, and the page that holds the password here.
  pid_t AskedPid() const { return asked_.pid; }
  pid_t SparePid() const { return spare_.pid; }
  pid_t ZygotePid() const { return zygote_; }
  std::span<const unsigned char> Secret() const { return secret_.Bytes(); }
  bool SecretLocked() const { return secret_.Locked(); }

 private:
  struct Worker {
    UniqueFd channel;
    pid_t pid = 0;
  };

  PasswordCheck() = default;
  bool StartZygote(std::string& error);
  // Closes its socket, gives it `graceMs` to end, kills it, reaps it.
  void EndZygote(int graceMs);
  void LoseZygote();
  void Restart();
  void Ask();
  void TakeSpawned();
  void Dispatch();
  void ReadVerdict();
  void CheckSpare();
  bool TimerFired();
  void Arm(std::chrono::nanoseconds after);
  void Watch(int fd);
  void Unwatch(const UniqueFd& fd);
  void Drop(Worker& worker, bool kill);
  void Settle(Result result, std::string reason);

  pam_child::Setup setup_;
  SecretPage secret_;  // kRequest and the password, until the worker has them
  UniqueFd epoll_;     // Fd(): the control socket, the workers' channels, the timer
  UniqueFd timer_;     // the attempt's limit
  UniqueFd control_;   // to the zygote
  pid_t zygote_ = 0;
  Worker spare_;       // forked, waiting for a password
  Worker asked_;       // running the attempt
  bool spawnAsked_ = false;  // a spare is on its way
  bool busy_ = false;
  bool held_ = false;  // the password waits in secret_ for a spare
  std::optional<Result> settled_;
  std::string reason_;
  std::string lost_;   // why no zygote can be had again
};

}  // namespace drune::platform

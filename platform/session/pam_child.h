// The processes behind PasswordCheck. The zygote is forked once, while the
// caller has one thread, and never sees a password or PAM; for each attempt it
// forks a worker, hands the worker's end of a socket pair to the parent, and
// kills a worker when the parent gives up on it. A worker takes one password,
// runs one PAM transaction, answers and exits, so PAM's state and whatever
// copies of the password its modules leave die with the attempt.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace drune::platform::pam_child {

// Parent to zygote, on the control socket.
struct Order {
  enum : char { kSpawn = 'S', kKill = 'K' };
  char op = kSpawn;
  pid_t pid = 0;  // kKill: the worker to end, with its process group
};

// Zygote to parent: a new worker, its channel alongside (SCM_RIGHTS); or,
// when pid is 0, the errno of the fork that failed.
struct Spawned {
  pid_t pid = 0;
  int error = 0;
};

// Parent to worker: kRequest, then the password's bytes (so that an empty
// password is a message of one byte, not an end of file).
constexpr char kRequest = 'P';
// PAM takes at most PAM_MAX_RESP_SIZE - 1 bytes from a conversation.
constexpr std::size_t kMaxPassword = 511;

// Worker to parent.
struct Verdict {
  char right = 0;        // 1: authenticated and the account may log in
  char reason[126] = {};  // where it failed, PAM's own words; no password
};

struct Setup {
  std::string service;
  std::string user;
  pid_t parent = 0;
};

// Runs the zygote on `control` in the child of the parent's fork; never
// returns. Every other descriptor is closed, standard input reads
// /dev/null.
[[noreturn]] void RunZygote(int control, const Setup& setup);

}  // namespace drune::platform::pam_child

/*
 * Runs one password attempt at a time in a child process while the caller keeps its own wait loop.
 * Start() forks the zygote before it makes the epoll and timer descriptors, then orders a first
 * spare worker. Submit() parks the password in secret_, and Dispatch() sends it to the spare,
 * which becomes asked_. Answer() moves everything on: it takes new workers, sends a waiting
 * password, reads the verdict, then looks at the spare and the time limit. Settle() records the
 * result, and Answer() hands it out and frees the object for the next attempt.
 */
#include "session/password_check.h"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace drune::platform {

namespace {

using pam_child::Order;
using pam_child::Spawned;
using pam_child::Verdict;

// Where libpam looks for a service's file, in its order.
constexpr const char* kServiceDirs[] = {"/etc/pam.d", "/usr/lib/pam.d"};
// How long the zygote has to go once its socket is closed.
constexpr int kZygoteGraceMs = 1000;

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Empty when libpam can read the service's file.
std::string ServiceProblem(std::string_view service) {
  const std::string name(service);
  // The name is appended to each directory, so a slash or a dot name would lead to something other
  // than a file directly inside it.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return "\"" + name + "\" is no PAM service name";
  for (const char* dir : kServiceDirs) {
    const std::string path = std::string(dir) + "/" + name;
    struct stat st {};
    // access() judges by the real ids; Start() has already refused a run where the effective ones
    // differ.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0)
      return {};
  }
  return "no PAM service " + name + ": neither /etc/pam.d/" + name + " nor /usr/lib/pam.d/" + name +
         " can be read";
}

// The threads of this process; 0 when /proc cannot tell.
int Threads() {
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  return ec ? 0 : n;
}

// 12500 ms gives "12.5 s".
std::string Seconds(std::chrono::milliseconds ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
  return text;
}

}  // namespace

std::unique_ptr<PasswordCheck> PasswordCheck::Start(std::string& error) {
  return Start(kService, error);
}

std::unique_ptr<PasswordCheck> PasswordCheck::Start(std::string_view service, std::string& error) {
  if (::getuid() != ::geteuid() || ::getgid() != ::getegid()) {
    error = "the password check does not run setuid or setgid";
    return nullptr;
  }
  if (const int threads = Threads(); threads > 1) {
    error = "the password check must start while the process has one thread (it has " +
            std::to_string(threads) + ")";
    return nullptr;
  }
  errno = 0;
  const passwd* pw = ::getpwuid(::getuid());
  if (pw == nullptr || pw->pw_name == nullptr || pw->pw_name[0] == '\0') {
    error = "the user id " + std::to_string(::getuid()) + " has no entry in the user database";
    return nullptr;
  }
  std::unique_ptr<PasswordCheck> check(new PasswordCheck());
  // Filled before the fork, since the zygote works from its copy. It compares the pid with
  // getppid() to notice a parent that died before the death signal was set.
  check->setup_ = {std::string(service), pw->pw_name, ::getpid()};
  if (error = ServiceProblem(service); !error.empty()) return nullptr;
  if (!check->secret_.Ok()) {
    error = Errno("cannot map a page for the password");
    return nullptr;
  }
  // From here on a failure deletes `check`, whose destructor ends the zygote.
  if (!check->StartZygote(error)) return nullptr;
  check->epoll_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
  check->timer_ = UniqueFd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!check->epoll_ || !check->timer_) {
    error = Errno("cannot watch the password check");
    return nullptr;
  }
  check->Watch(check->control_.get());
  check->Watch(check->timer_.get());
  check->Ask();
  return check;
}

bool PasswordCheck::StartZygote(std::string& error) {
  int pair[2];
  // SOCK_SEQPACKET keeps message bounds, so one receive takes one Order or one Spawned, and a
  // closed peer reads as 0 bytes.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    error = Errno("cannot make the password check's socket");
    return false;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pair[0]);
    // Does not return, so the child never reaches the code below.
    pam_child::RunZygote(pair[1], setup_);
  }
  ::close(pair[1]);
  if (pid < 0) {
    error = Errno("cannot start the password check's child");
    ::close(pair[0]);
    return false;
  }
  zygote_ = pid;
  control_ = UniqueFd(pair[0]);
  return true;
}

PasswordCheck::~PasswordCheck() {
  secret_.Wipe();
  // No kill orders here: a waiting worker exits when its channel closes, and the zygote kills
  // those still alive when its own socket closes.
  Drop(spare_, false);
  Drop(asked_, false);
  EndZygote(kZygoteGraceMs);
}

void PasswordCheck::EndZygote(int graceMs) {
  // Its socket closed, the zygote kills its workers and ends.
  Unwatch(control_);
  control_ = UniqueFd();
  if (zygote_ <= 0) return;
  // glibc 2.36 declares pidfd_open without C linkage.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, zygote_, 0)));
  // A pidfd turns readable when its process ends. Without one, or once the time is up, the zygote
  // is killed; it is not reaped yet, so the pid is still its own. A grace of 0 only looks.
  pollfd p{pidfd.get(), POLLIN, 0};
  if (!pidfd || ::poll(&p, 1, graceMs) <= 0) ::kill(zygote_, SIGKILL);
  while (::waitpid(zygote_, nullptr, 0) < 0 && errno == EINTR) {
  }
  zygote_ = 0;
}

void PasswordCheck::Watch(int fd) {
  epoll_event e{};
  // Level-triggered: Fd() stays readable until what came is read, so each watched descriptor must
  // be drained or dropped.
  e.events = EPOLLIN;
  e.data.fd = fd;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &e);
}

void PasswordCheck::Unwatch(const UniqueFd& fd) {
  // Done before the descriptor is closed, because epoll follows the open file behind it and would
  // keep the entry while a duplicate exists.
  if (epoll_ && fd) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd.get(), nullptr);
}

// Leaves the slot empty; an empty slot is left alone. `kill` is for a worker that may not end by
// itself: once it has its request, a closed channel does not stop a hung module.
void PasswordCheck::Drop(Worker& worker, bool kill) {
  if (!worker.channel) return;
  Unwatch(worker.channel);
  worker.channel = UniqueFd();
  if (kill && control_) {
    const Order order{Order::kKill, worker.pid};
    ::send(control_.get(), &order, sizeof order, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  worker.pid = 0;
}

// Replaces any earlier setting. 12.5 s becomes 12 s and 500000000 ns; 0 disarms the timer.
void PasswordCheck::Arm(std::chrono::nanoseconds after) {
  itimerspec due{};  // one shot: no interval
  due.it_value.tv_sec = static_cast<time_t>(after.count() / 1000000000);
  due.it_value.tv_nsec = static_cast<long>(after.count() % 1000000000);
  ::timerfd_settime(timer_.get(), 0, &due, nullptr);
}

bool PasswordCheck::TimerFired() {
  std::uint64_t expirations = 0;
  // The read also clears the expiry, so Fd() is not kept readable by it. The timer is
  // non-blocking: with no expiry the read fails and this is false.
  return ::read(timer_.get(), &expirations, sizeof expirations) == sizeof expirations;
}

// May be called at any time: it orders a worker only when there is neither a spare nor an order
// under way. A full socket leaves spawnAsked_ false, so a later call tries again.
void PasswordCheck::Ask() {
  if (!control_ || spawnAsked_ || spare_.channel) return;
  const Order order{Order::kSpawn, 0};
  if (::send(control_.get(), &order, sizeof order, MSG_DONTWAIT | MSG_NOSIGNAL) == sizeof order)
    spawnAsked_ = true;
  else if (errno != EAGAIN && errno != EINTR)
    LoseZygote();
}

// asked_ is left alone, so ReadVerdict() can still take a verdict sent before the end, or find the
// channel closed. A password still held waits for a worker of the new zygote; if there is none,
// the attempt ends as wrong.
void PasswordCheck::LoseZygote() {
  spawnAsked_ = false;
  // Its workers die with it. Killed at once, it cannot keep the wait.
  Drop(spare_, false);
  EndZygote(0);
  Restart();
  if (!control_) Settle(Result::kWrong, lost_);
}

void PasswordCheck::Restart() {
  // Forking again is safe only while this process has one thread. The copy
  // is of the process as it is now, but for the secret page (not forked); it
  // cannot be dumped or traced, as the first.
  if (Threads() == 1) {
    std::string error;
    if (StartZygote(error)) {
      lost_.clear();
      Watch(control_.get());
      Ask();
      return;
    }
    // Kept, as Submit() gives it as the reason for every later attempt while there is no zygote.
    lost_ = error;
  } else {
    lost_ = "the password check's child is gone and cannot be started again while the process has "
            "threads";
  }
}

bool PasswordCheck::Submit(std::string_view password) {
  if (busy_) return false;
  busy_ = true;
  reason_.clear();
  std::string refusal;
  if (password.size() > pam_child::kMaxPassword)
    refusal = "the password is longer than PAM takes (" + std::to_string(pam_child::kMaxPassword) +
              " bytes)";
  else if (password.find('\0') != std::string_view::npos)
    refusal = "the password holds a NUL byte, which PAM cannot take";
  if (refusal.empty() && !control_) refusal = lost_;
  if (!refusal.empty()) {
    // Answered at the next Answer(), as any other, through Fd().
    settled_ = Result::kWrong;
    reason_ = refusal;
    // One nanosecond, not 0, which would disarm the timer and leave Fd() silent.
    Arm(std::chrono::nanoseconds(1));
    return true;
  }
  secret_.Wipe();
  std::span<unsigned char> bytes = secret_.Bytes();
  bytes[0] = static_cast<unsigned char>(pam_child::kRequest);
  std::memcpy(bytes.data() + 1, password.data(), password.size());
  // The leading kRequest byte counts: an empty password makes a message of 1 byte, the longest one
  // 512.
  secret_.SetLength(1 + password.size());
  held_ = true;
  // Armed before the send, so the limit also covers the wait for a worker.
  Arm(kAnswerLimit);
  Dispatch();
  return true;
}

// Called by Submit() and again by each Answer(), so a password that found no spare goes out once
// TakeSpawned() has one.
void PasswordCheck::Dispatch() {
  if (!held_) return;
  if (!spare_.channel) {
    Ask();
    return;
  }
  const std::span<const unsigned char> bytes = secret_.Bytes();
  const ssize_t sent = ::send(spare_.channel.get(), bytes.data(), secret_.Length(),
                              MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(secret_.Length())) {
    // The spare is gone (or stuck): the password waits for the next one.
    Drop(spare_, true);
    Ask();
    return;
  }
  secret_.Wipe();
  held_ = false;
  // The move leaves the old pid in spare_, so it is reset; Ask() orders nothing while spare_ has a
  // channel.
  asked_ = std::move(spare_);
  spare_ = Worker();
  Ask();  // the next attempt's worker, made while this one runs
}

void PasswordCheck::TakeSpawned() {
  // Reads until the socket is empty. After LoseZygote() the loop goes on with the new zygote's
  // socket, or ends if there is none.
  while (control_) {
    Spawned spawned;
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    iovec io{&spawned, sizeof spawned};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = space;
    msg.msg_controllen = sizeof space;
    const ssize_t n = ::recvmsg(control_.get(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      LoseZygote();
      continue;
    }
    // Owned as soon as it is received, so it is closed if the message turns out to be unusable.
    UniqueFd channel;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
          c->cmsg_len == CMSG_LEN(sizeof(int))) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        channel = UniqueFd(fd);
      }
    }
    spawnAsked_ = false;
    if (n == sizeof spawned && spawned.pid > 0 && channel) {
      Drop(spare_, true);
      spare_.channel = std::move(channel);
      spare_.pid = spawned.pid;
      Watch(spare_.channel.get());
    } else if (held_) {
      // No channel with a worker: its descriptor did not fit here.
      errno = spawned.error != 0 ? spawned.error : EMFILE;
      Settle(Result::kWrong, Errno("cannot start a PAM child"));
    }
  }
}

void PasswordCheck::ReadVerdict() {
  if (!asked_.channel) return;
  Verdict verdict;
  const ssize_t n = ::recv(asked_.channel.get(), &verdict, sizeof verdict, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A closed channel (0 bytes), an error or a message of another size counts as no answer.
  const bool answered = n == sizeof verdict;
  if (answered && verdict.right == 1) {
    Settle(Result::kRight, {});
  } else if (answered) {
    verdict.reason[sizeof verdict.reason - 1] = '\0';
    Settle(Result::kWrong, verdict.reason);
  } else {
    Settle(Result::kWrong, "the PAM child ended without an answer");
  }
  // A worker that answered exits by itself; any other is killed.
  Drop(asked_, !answered);
}

void PasswordCheck::CheckSpare() {
  if (!spare_.channel) return;
  char byte;
  // MSG_PEEK only looks. A closed channel reads as 0 and would otherwise keep Fd() readable for
  // good.
  const ssize_t n = ::recv(spare_.channel.get(), &byte, sizeof byte, MSG_DONTWAIT | MSG_PEEK);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A spare says nothing until asked: it ended, or talks out of turn.
  Drop(spare_, true);
  Ask();
}

void PasswordCheck::Settle(Result result, std::string reason) {
  // The first result stands: a verdict or failure that comes later cannot replace it, nor can one
  // with no attempt running.
  if (!busy_ || settled_) return;
  secret_.Wipe();
  held_ = false;
  settled_ = result;
  reason_ = std::move(reason);
}

PasswordCheck::Result PasswordCheck::Answer() {
  // The order matters: a new worker can get the waiting password in the same call, and a verdict
  // that has arrived is read before the time limit is looked at.
  TakeSpawned();
  Dispatch();
  ReadVerdict();
  CheckSpare();
  // TimerFired() comes first so that the expiry is consumed even when the attempt is settled, as
  // for a refusal from Submit().
  if (TimerFired() && busy_ && !settled_) {
    Settle(Result::kWrong, "no answer from PAM within " + Seconds(kAnswerLimit));
    Drop(asked_, true);
  }
  if (!busy_ || !settled_) return Result::kNone;
  const Result result = *settled_;
  settled_.reset();
  busy_ = false;
  // Disarmed, so that this attempt's limit cannot end the next one.
  Arm(std::chrono::nanoseconds(0));
  TimerFired();
  Ask();
  return result;
}

}  // namespace drune::platform

#include "session/pam_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <security/pam_appl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/secret_page.h"

namespace drune::platform::pam_child {

namespace {

// The zygote's end of the control socket, once it is set up.
constexpr int kControl = 3;

// What each child does first: a process group of its own (the terminal's
// signals go to the caller's job, and a hung worker is killed with whatever
// its modules started), dying with its parent, no core dump, no tracing by
// the same user. No PR_SET_NO_NEW_PRIVS: pam_unix runs the setgid
// unix_chkpwd.
bool Detach(pid_t parent) {
  ::setpgid(0, 0);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) return false;
  ::prctl(PR_SET_DUMPABLE, 0);
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  return true;
}

// The caller's handlers mean nothing here; a PAM module that writes to the
// terminal from this background group is not stopped for it.
void PlainSignals() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &plain, nullptr);
  }
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Standard input from /dev/null, output and error kept (or /dev/null where
// the caller had them closed, so that no socket of ours becomes a module's
// stderr), `control` as kControl, nothing else.
void PlainDescriptors(int control) {
  const int high = ::fcntl(control, F_DUPFD, 64);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) ::dup2(null, 0);
  for (int fd = 1; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && null >= 0) ::dup2(null, fd);
  }
  ::dup2(high, kControl);
  ::close_range(kControl + 1, ~0U, 0);
}

struct Conversation {
  const char* password;
  std::size_t length;
};

void DropReplies(pam_response* replies, int count) {
  for (int i = 0; i < count; ++i) {
    if (replies[i].resp == nullptr) continue;
    ::explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
    std::free(replies[i].resp);
  }
  std::free(replies);
}

// The password for every question asked with echo off; notices go unread;
// a question with echo on has no answer here (the user is given to
// pam_start).
int Converse(int count, const pam_message** messages, pam_response** out, void* data) {
  const auto* conversation = static_cast<const Conversation*>(data);
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count),
                                                         sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        // PAM frees (and wipes) what it is given.
        replies[i].resp = ::strndup(conversation->password, conversation->length);
        if (replies[i].resp == nullptr) {
          DropReplies(replies, i);
          return PAM_BUF_ERR;
        }
        break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO:
        break;
      default:
        DropReplies(replies, i);
        return PAM_CONV_ERR;
    }
  }
  *out = replies;
  return PAM_SUCCESS;
}

// One attempt: the password, PAM, the verdict, the end.
[[noreturn]] void RunWorker(int channel, const Setup& setup, pid_t zygote) {
  if (!Detach(zygote)) ::_exit(1);
  SecretPage page;
  if (!page.Ok()) ::_exit(1);
  std::span<unsigned char> bytes = page.Bytes();
  ssize_t n;
  do {
    n = ::recv(channel, bytes.data(), bytes.size(), MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  // No request: the parent let this spare go.
  if (n <= 0) ::_exit(0);
  const std::size_t length = static_cast<std::size_t>(n) - 1;
  Verdict verdict;
  if (bytes[0] != static_cast<unsigned char>(kRequest) || length > kMaxPassword ||
      std::memchr(bytes.data() + 1, 0, length) != nullptr) {
    std::snprintf(verdict.reason, sizeof verdict.reason, "a request PAM cannot take");
  } else {
    // The page was zero beyond what came, so the password ends with a NUL.
    Conversation conversation{reinterpret_cast<const char*>(bytes.data() + 1), length};
    const pam_conv conv{Converse, &conversation};
    pam_handle_t* pam = nullptr;
    const char* step = "pam_start";
    int status = ::pam_start(setup.service.c_str(), setup.user.c_str(), &conv, &pam);
    if (status == PAM_SUCCESS) {
      step = "pam_authenticate";
      status = ::pam_authenticate(pam, 0);
    }
    if (status == PAM_SUCCESS) {
      step = "pam_acct_mgmt";
      status = ::pam_acct_mgmt(pam, 0);
      // The password was right; a lock cannot have an expired one changed,
      // and must still open.
      if (status == PAM_NEW_AUTHTOK_REQD) status = PAM_SUCCESS;
    }
    verdict.right = status == PAM_SUCCESS ? 1 : 0;
    if (status != PAM_SUCCESS)
      std::snprintf(verdict.reason, sizeof verdict.reason, "%s: %s", step,
                    ::pam_strerror(pam, status));
    if (pam != nullptr) ::pam_end(pam, status);
  }
  page.Wipe();
  ::send(channel, &verdict, sizeof verdict, MSG_NOSIGNAL);
  ::_exit(0);
}

void Reply(const Spawned& spawned, int channel) {
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  iovec io{const_cast<Spawned*>(&spawned), sizeof spawned};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  if (channel >= 0) {
    msg.msg_control = space;
    msg.msg_controllen = sizeof space;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &channel, sizeof channel);
  }
  ::sendmsg(kControl, &msg, MSG_NOSIGNAL);
}

void Spawn(const Setup& setup, std::set<pid_t>& live, int signals) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    Reply({0, errno}, -1);
    return;
  }
  const pid_t zygote = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(kControl);
    ::close(signals);
    ::close(pair[0]);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    RunWorker(pair[1], setup, zygote);
  }
  const int error = errno;
  ::close(pair[1]);
  if (pid > 0) live.insert(pid);
  Reply({pid > 0 ? pid : 0, pid > 0 ? 0 : error}, pid > 0 ? pair[0] : -1);
  ::close(pair[0]);
}

void Reap(std::set<pid_t>& live) {
  for (;;) {
    const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
    if (pid <= 0) return;
    live.erase(pid);
  }
}

// Each process and its parent, from /proc.
std::vector<std::pair<pid_t, pid_t>> Parents() {
  std::vector<std::pair<pid_t, pid_t>> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return out;
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) continue;
    char stat[512];
    const std::size_t n = std::fread(stat, 1, sizeof stat - 1, f);
    std::fclose(f);
    stat[n] = '\0';
    // "pid (comm) state ppid ...", where comm may hold anything.
    const char* close = std::strrchr(stat, ')');
    char state;
    int parent;
    if (close != nullptr && std::sscanf(close + 1, " %c %d", &state, &parent) == 2)
      out.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(parent));
  }
  ::closedir(proc);
  return out;
}

// Kills a worker and whatever it started: a hung module's helpers go with
// it, also those in a session of their own (pam_exec's). Each is stopped as
// it is found, so that none forks while the tree is gathered and none can
// reap (and so free the pid of) a child found in it.
void Kill(pid_t worker) {
  std::set<pid_t> tree{worker};
  ::kill(worker, SIGSTOP);
  bool grew = true;
  for (int pass = 0; grew && pass < 16; ++pass) {
    grew = false;
    for (const auto& [pid, parent] : Parents()) {
      if (tree.count(parent) != 0 && tree.insert(pid).second) {
        ::kill(pid, SIGSTOP);
        grew = true;
      }
    }
  }
  ::kill(-worker, SIGKILL);
  for (pid_t pid : tree) ::kill(pid, SIGKILL);
}

}  // namespace

void RunZygote(int control, const Setup& setup) {
  PlainDescriptors(control);
  if (!Detach(setup.parent)) ::_exit(1);
  PlainSignals();
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child, nullptr);
  const int signals = ::signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
  // Unreaped, a worker's pid cannot be another process's: only those in
  // `live` are ever killed.
  std::set<pid_t> live;
  for (;;) {
    pollfd p[2] = {{kControl, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(p, signals >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents != 0) {
      signalfd_siginfo info;
      while (::read(signals, &info, sizeof info) == sizeof info) {
      }
    }
    Reap(live);
    if (p[0].revents == 0) continue;
    Order order;
    const ssize_t n = ::recv(kControl, &order, sizeof order, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;  // the parent is gone
    if (n != sizeof order) continue;
    if (order.op == Order::kSpawn) Spawn(setup, live, signals);
    if (order.op == Order::kKill && live.count(order.pid) != 0) Kill(order.pid);
  }
  for (pid_t pid : live) Kill(pid);
  for (pid_t pid : live) ::waitpid(pid, nullptr, 0);
  ::_exit(0);
}

}  // namespace drune::platform::pam_child

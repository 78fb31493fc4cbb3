/*
 * Passes a one-line "READY=1" notice between processes over a Unix datagram socket. SayReady()
 * sends it to a named socket; ReadyListener::Open() binds an abstract name, and HeardFrom() drains
 * what has arrived and tells whether the given process sent the notice. Both sides build their
 * addresses with UnixAddress(), and the sender's pid is taken from the credentials the kernel
 * attaches.
 */
#include "session/ready_notice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "files/output_file.h"

namespace drune::platform {

namespace {

constexpr std::string_view kReady = "READY=1";

// Whether a notification (lines of NAME=VALUE) holds READY=1.
bool SaysReady(std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // The whole line must match: "READY=10" does not count. In "STATUS=up\nREADY=1" the first line
    // ends at 9, 10 characters are dropped, and the rest matches.
    if (text.substr(0, nl) == kReady) return true;
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return false;
}

// `at` for a socket's path, or "@name" for an abstract one; its length, or 0
// when the name does not fit.
socklen_t UnixAddress(std::string_view name, sockaddr_un& at) {
  at = sockaddr_un{};
  at.sun_family = AF_UNIX;
  // One byte is kept free, so the zeroed array always ends a path with a NUL.
  if (name.size() >= sizeof at.sun_path) return 0;
  std::memcpy(at.sun_path, name.data(), name.size());
  if (at.sun_path[0] == '@') at.sun_path[0] = '\0';
  // The exact length matters for an abstract name, where trailing zero bytes would be part of it:
  // "@drune-ready-7-0" counts 16 bytes after the family field.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
}

}  // namespace

bool SayReady(const std::string& socket) {
  // With no socket named there is nobody to tell, which counts as success.
  if (socket.empty()) return true;
  sockaddr_un to;
  const socklen_t length = UnixAddress(socket, to);
  if (length == 0) return false;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool sent = ::sendto(fd, kReady.data(), kReady.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&to), length) >= 0;
  ::close(fd);
  return sent;
}

std::unique_ptr<ReadyListener> ReadyListener::Open(std::string& error) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int on = 1;
  // SO_PASSCRED is set before the bind, so every datagram that reaches the name carries its
  // sender's credentials.
  if (!fd || setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    error = "cannot make a socket for the saver's word: " + ErrorText(errno);
    return nullptr;
  }
  // A name of this process's own; another taken meanwhile (EADDRINUSE) is skipped.
  static std::atomic<unsigned> made{0};
  for (int tries = 0; tries < 16; ++tries) {
    // The counter is shared by all listeners of the process, so each try takes a new number; being
    // atomic, it also serves several threads.
    const std::string name = "@drune-ready-" + std::to_string(getpid()) + "-" +
                             std::to_string(made.fetch_add(1));
    sockaddr_un at;
    const socklen_t length = UnixAddress(name, at);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&at), length) == 0)
      return std::unique_ptr<ReadyListener>(new ReadyListener(std::move(fd), name));
    // Another name would not help against any other error.
    if (errno != EADDRINUSE) break;
  }
  error = "cannot name a socket for the saver's word: " + ErrorText(errno);
  return nullptr;
}

// Reads the queue to its end even after a match, so nothing old keeps the socket readable. Notices
// from other processes are discarded, not kept for a later call.
bool ReadyListener::HeardFrom(pid_t sender) {
  bool heard = false;
  for (;;) {
    char text[256];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec iov{text, sizeof text};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(fd_.get(), &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0) {
      if (errno == EINTR) continue;
      return heard;  // EAGAIN: nothing more
    }
    // Only the kernel's word on who sent it counts.
    pid_t from = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred who{};
        std::memcpy(&who, CMSG_DATA(c), sizeof who);
        from = who.pid;
      } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        // Descriptors no one asked for are closed.
        const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        // The kernel has already opened them in this process, so they would leak. With 4-byte
        // ints, 8 bytes of data make two descriptors.
        for (std::size_t i = 0; i < n; ++i) {
          int passed = -1;
          std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
          ::close(passed);
        }
      }
    }
    // A datagram longer than `text` is ignored whole, since its last line may be cut. Without
    // credentials `from` stays 0, which is no sender's pid.
    if ((m.msg_flags & MSG_TRUNC) == 0 && from == sender &&
        SaysReady(std::string_view(text, static_cast<std::size_t>(got))))
      heard = true;
  }
}

}  // namespace drune::platform

#include "session/ready_notice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace drune::platform {

bool SayReady(const std::string& socket) {
  if (socket.empty()) return true;
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  if (socket.size() >= sizeof to.sun_path) return false;
  std::memcpy(to.sun_path, socket.data(), socket.size());
  if (to.sun_path[0] == '@') to.sun_path[0] = '\0';  // an abstract name
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  constexpr char kReady[] = "READY=1";
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size());
  const bool sent = ::sendto(fd, kReady, sizeof kReady - 1, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&to), length) >= 0;
  ::close(fd);
  return sent;
}

}  // namespace drune::platform

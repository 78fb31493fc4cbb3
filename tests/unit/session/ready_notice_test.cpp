// The lock's READY=1 and the idle watch's socket that hears it: only from the
// process it is made for, and only READY=1 among what a notification says.
#include "session/ready_notice.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace drune::platform {
namespace {

// Sends `text` to `address` ("@name") as any client of the socket could.
void Send(const std::string& address, const std::string& text) {
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, address.data(), address.size());
  to.sun_path[0] = '\0';
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
  EXPECT_GE(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), length),
            0);
  close(fd);
}

// Runs `send` in a child process; its pid once it has ended.
template <typename Send>
pid_t InChild(Send send) {
  const pid_t pid = fork();
  if (pid == 0) {
    send();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

bool Readable(const ReadyListener& l) {
  pollfd p{l.Fd(), POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(ReadyListener, HearsReadyFromItsSaverAlone) {
  std::string error;
  const std::unique_ptr<ReadyListener> listener = ReadyListener::Open(error);
  ASSERT_TRUE(listener) << error;
  const std::unique_ptr<ReadyListener> other = ReadyListener::Open(error);
  ASSERT_TRUE(other) << error;
  const std::string& at = listener->Address();
  EXPECT_EQ(at[0], '@');
  EXPECT_NE(at, other->Address());

  // The saver's own word, as the lock says it.
  const pid_t saver = InChild([&] { SayReady(at); });
  EXPECT_TRUE(Readable(*listener));
  EXPECT_TRUE(listener->HeardFrom(saver));
  EXPECT_FALSE(Readable(*listener)) << "what was read stays unread";
  EXPECT_FALSE(listener->HeardFrom(saver)) << "heard once, not again";

  struct Case {
    const char* what;
    bool fromSaver;
    std::string text;
    bool heard;
  } cases[] = {
      {"another process's READY=1", false, "READY=1", false},
      {"the saver saying something else", true, "STATUS=drawing", false},
      {"READY=1 among other lines", true, "STATUS=locked\nREADY=1\n", true},
      {"READY=10 is not READY=1", true, "READY=10", false},
  };
  for (const Case& c : cases) {
    const pid_t sender = InChild([&] { Send(at, c.text); });
    const pid_t asked = c.fromSaver ? sender : sender + 1;
    EXPECT_EQ(listener->HeardFrom(asked), c.heard) << c.what;
  }
  EXPECT_FALSE(other->HeardFrom(saver)) << "the other socket heard nothing";
}

}  // namespace
}  // namespace drune::platform

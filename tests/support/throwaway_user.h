// A user made for one test program with a known password (useradd, chpasswd)
// and removed when it goes, and code run as that user in a forked child that
// can ask the (root) test for what only root may see. Root only.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace drune::testing {

namespace throwaway {

// Users and service files are named for the test process that made them, so
// that what a crashed run left is found and removed by the next.
inline constexpr char kUserPrefix[] = "drunetest";
inline constexpr char kServicePrefix[] = "drune-test-";
inline constexpr char kServiceDir[] = "/etc/pam.d";

inline bool Alive(const std::string& digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
         std::filesystem::exists("/proc/" + digits);
}

inline int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// useradd and userdel take /etc/passwd's lock and fail when another holds
// it: the test programs (run side by side by ctest -j) take turns.
class UserDbTurn {
 public:
  UserDbTurn() : fd_(::open("/tmp/drune-test-users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~UserDbTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  UserDbTurn(const UserDbTurn&) = delete;
  UserDbTurn& operator=(const UserDbTurn&) = delete;

 private:
  int fd_;
};

// Removes the users and service files of test processes that are gone.
inline void SweepLeftovers() {
  std::ifstream passwd("/etc/passwd");
  std::vector<std::string> stale;
  for (std::string line; std::getline(passwd, line);) {
    const std::string name = line.substr(0, line.find(':'));
    if (name.rfind(kUserPrefix, 0) == 0 && !Alive(name.substr(sizeof kUserPrefix - 1)))
      stale.push_back(name);
  }
  for (const std::string& name : stale) Run("userdel -f " + name + " >/dev/null 2>&1");
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kServiceDir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kServicePrefix, 0) != 0) continue;
    const std::string rest = name.substr(sizeof kServicePrefix - 1);
    if (!Alive(rest.substr(0, rest.find('-')))) std::filesystem::remove(e.path(), ec);
  }
}

}  // namespace throwaway

class ThrowawayUser {
 public:
  // failure() says why when no user could be made (not root, no useradd).
  explicit ThrowawayUser(const std::string& password) {
    if (::geteuid() != 0) {
      failure_ = "needs root to make a throwaway user (useradd, chpasswd)";
      return;
    }
    throwaway::UserDbTurn turn;
    throwaway::SweepLeftovers();
    const std::string name = throwaway::kUserPrefix + std::to_string(::getpid());
    if (throwaway::Run("useradd -M -N -s /usr/sbin/nologin -c 'drune test' " + name +
                       " >/dev/null 2>&1") != 0) {
      failure_ = "useradd " + name + " failed";
      return;
    }
    name_ = name;
    FILE* chpasswd = ::popen("chpasswd", "w");
    const bool set = chpasswd != nullptr &&
                     std::fprintf(chpasswd, "%s:%s\n", name.c_str(), password.c_str()) > 0 &&
                     ::pclose(chpasswd) == 0;
    const passwd* pw = ::getpwnam(name.c_str());
    if (!set || pw == nullptr) {
      failure_ = "chpasswd for " + name + " failed";
      return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  ~ThrowawayUser() {
    if (name_.empty()) return;
    throwaway::UserDbTurn turn;
    throwaway::Run("userdel -f " + name_ + " >/dev/null 2>&1");
  }
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;

  bool Ok() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // A command line that runs `args` as the user (its uid and gid, no other
  // groups), through setpriv.
  std::vector<std::string> Command(std::vector<std::string> args) const {
    args.insert(args.begin(), {"setpriv", "--reuid=" + std::to_string(uid_),
                               "--regid=" + std::to_string(gid_), "--clear-groups"});
    return args;
  }

  // A Windows directory of the user's own under `home`, which the user may
  // enter (a test's temporary directory, made by root).
  bool MakeWindowsDirectory(const std::filesystem::path& home,
                            const std::filesystem::path& windir) const {
    std::error_code ec;
    std::filesystem::permissions(home, std::filesystem::perms::all, ec);
    std::filesystem::create_directories(windir, ec);
    return !ec && ::chown(windir.c_str(), uid_, gid_) == 0;
  }

 private:
  std::string name_;
  std::string failure_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A PAM service of the test's own, /etc/pam.d/drune-test-PID-TAG, removed
// when it goes.
class TestService {
 public:
  TestService(const std::string& tag, const std::string& content)
      : name_(throwaway::kServicePrefix + std::to_string(::getpid()) + "-" + tag),
        path_(std::filesystem::path(throwaway::kServiceDir) / name_) {
    std::ofstream(path_) << content;
  }
  ~TestService() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::filesystem::path path_;
};

// The service the package installs, /etc/pam.d/drune, put there for the
// tests that run the program with --lock where it is not installed. Test
// programs run side by side (ctest -j) share it, each holding a shared flock
// on a file of its own: the last to go removes what a test made, never an
// installed one.
class DruneService {
 public:
  static constexpr char kPath[] = "/etc/pam.d/drune";
  DruneService()
      : fd_(::open("/tmp/drune-test-pam-drune.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    if (!std::filesystem::exists(kPath)) std::ofstream(kPath) << kMade;
    if (fd_ >= 0) ::flock(fd_, LOCK_SH);
  }
  ~DruneService() {
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      std::ifstream in(kPath);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::error_code ec;
      if (text == kMade) std::filesystem::remove(kPath, ec);
    }
    ::close(fd_);
  }
  DruneService(const DruneService&) = delete;
  DruneService& operator=(const DruneService&) = delete;

 private:
  static constexpr char kMade[] =
      "@include common-auth\n# made for drune's tests, removed after them\n";
  int fd_;
};

// The child's side of RunAs: lines it tells, and questions the parent answers.
class Link {
 public:
  explicit Link(int fd) : fd_(fd) {}
  void Tell(std::string_view line) { Send("=" + std::string(line)); }
  std::string Ask(std::string_view question) {
    Send("?" + std::string(question));
    std::string reply;
    char c;
    while (::read(fd_, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
  }

 private:
  void Send(const std::string& line) {
    const std::string out = line + "\n";
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  int fd_;
};

struct RanAs {
  bool ok = false;                 // the child ran as the user and ended with 0
  std::vector<std::string> lines;  // what it told, in order
};

// Runs `body` in a forked child as `user` (its uid and gid, no other
// groups); `answer` replies to what the child asks, in the parent.
inline RanAs RunAs(const ThrowawayUser& user, const std::function<void(Link&)>& body,
                   const std::function<std::string(std::string_view)>& answer = {}) {
  RanAs ran;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return ran;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pair[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid()) != 0 || ::setuid(user.uid()) != 0)
      ::_exit(125);
    // A process that changed its uid is not dumpable; one the user started is.
    ::prctl(PR_SET_DUMPABLE, 1);
    Link link(pair[1]);
    body(link);
    ::_exit(0);
  }
  ::close(pair[1]);
  std::string line;
  char c;
  while (pid > 0 && ::read(pair[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line[0] == '?') {
      const std::string reply = (answer ? answer(std::string_view(line).substr(1)) : "") + "\n";
      if (::write(pair[0], reply.data(), reply.size()) < 0) break;
    } else if (!line.empty()) {
      ran.lines.push_back(line.substr(1));
    }
    line.clear();
  }
  ::close(pair[0]);
  int status = 0;
  ran.ok = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  return ran;
}

}  // namespace drune::testing

// The login password through PAM: a throwaway user checked by the real
// pam_unix behind the service file the package installs, and the check's
// children killed or hung under it.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session/password_check.h"
#include "support/process.h"
#include "support/scratch_dir.h"
#include "support/throwaway_user.h"

namespace fs = std::filesystem;
using drune::platform::PasswordCheck;
using drune::testing::Link;
using drune::testing::RanAs;
using drune::testing::RunAs;
using drune::testing::TestService;
using drune::testing::ThrowawayUser;
using Result = PasswordCheck::Result;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kPassword[] = "Dune-7-Oasis";
constexpr char kWrong[] = "Dune-7-Mirage";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* Name(Result r) {
  return r == Result::kRight ? "right" : r == Result::kWrong ? "wrong" : "none";
}

struct Attempt {
  Result result = Result::kNone;
  double seconds = 0;
  std::string reason;
  bool refusedWhileBusy = false;  // a second Submit meanwhile was refused
  bool wiped = false;             // the page held nothing after it
};

// One attempt as the caller's wait loop makes it: Submit, poll Fd(), Answer().
// `meanwhile` runs once the worker has the password.
Attempt Try(PasswordCheck& check, std::string_view password,
            const std::function<void()>& meanwhile = {}) {
  Attempt a;
  const Clock::time_point start = Clock::now();
  if (!check.Submit(password)) return a;
  a.refusedWhileBusy = check.Busy() && !check.Submit(kPassword);
  bool told = !meanwhile;
  const Clock::time_point giveUp = start + PasswordCheck::kAnswerLimit + std::chrono::seconds(10);
  while (a.result == Result::kNone && Clock::now() < giveUp) {
    if (!told && check.AskedPid() != 0) {
      meanwhile();
      told = true;
    }
    pollfd p{check.Fd(), POLLIN, 0};
    ::poll(&p, 1, told ? 1000 : 10);
    a.result = check.Answer();
  }
  a.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  a.reason = check.Reason();
  const auto secret = check.Secret();
  a.wiped = std::all_of(secret.begin(), secret.end(), [](unsigned char b) { return b == 0; });
  return a;
}

// Runs the caller's loop until the check has a spare worker and `pid` is
// none of its processes.
bool AwaitSpare(PasswordCheck& check, pid_t pid = 0) {
  const auto ready = [&] {
    return check.SparePid() != 0 && check.SparePid() != pid && check.ZygotePid() != pid;
  };
  for (int i = 0; i < 500 && !ready(); ++i) {
    pollfd p{check.Fd(), POLLIN, 0};
    ::poll(&p, 1, 10);
    check.Answer();
  }
  return ready();
}

std::string Line(const Attempt& a) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", a.seconds);
  return std::string(Name(a.result)) + " " + seconds + " " + (a.refusedWhileBusy ? "1" : "0") +
         (a.wiped ? "1" : "0") + " " + a.reason;
}

struct Told {
  std::string result;
  double seconds = 0;
  std::string flags;  // refused while busy, wiped
  std::string reason;
};

Told Parse(const std::string& line) {
  std::istringstream in(line);
  Told t;
  in >> t.result >> t.seconds >> t.flags;
  std::getline(in >> std::ws, t.reason);
  return t;
}

// The VmFlags of the mapping in /proc/PID/smaps that holds `address`
// (0: the first one that has all of `want`); empty when none does.
std::string MappingFlags(pid_t pid, unsigned long address, const std::vector<std::string>& want) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = address == 0 || (address >= from && address < to);
      continue;
    }
    if (!inside || line.rfind("VmFlags:", 0) != 0) continue;
    std::istringstream flags(line.substr(8));
    std::vector<std::string> have{std::istream_iterator<std::string>(flags), {}};
    const bool all = std::all_of(want.begin(), want.end(), [&](const std::string& f) {
      return std::find(have.begin(), have.end(), f) != have.end();
    });
    if (address != 0 || all) return line.substr(8);
  }
  return {};
}

class PasswordCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    user_ = new ThrowawayUser(kPassword);
    // The service file as the package installs it.
    if (user_->Ok()) packaged_ = new TestService("packaged", ReadFile(DRUNE_SOURCE_DIR "/share/pam.d/drune"));
  }
  static void TearDownTestSuite() {
    delete packaged_;
    delete user_;
    packaged_ = nullptr;
    user_ = nullptr;
  }
  void SetUp() override {
    if (!user_->Ok()) GTEST_SKIP() << user_->failure();
  }

  // Runs `body` as the user with a check started over `service`; a line
  // "start: ERROR" when it would not start.
  static RanAs AsUser(const std::string& service,
                      const std::function<void(PasswordCheck&, Link&)>& body,
                      const std::function<std::string(std::string_view)>& answer = {}) {
    return RunAs(
        *user_,
        [&](Link& link) {
          std::string error;
          std::unique_ptr<PasswordCheck> check = PasswordCheck::Start(service, error);
          if (!check) return link.Tell("start: " + error);
          body(*check, link);
        },
        answer);
  }

  static inline ThrowawayUser* user_ = nullptr;
  static inline TestService* packaged_ = nullptr;
};

TEST_F(PasswordCheckTest, TheRightPasswordIsRightAndEveryOtherWrong) {
  struct Case {
    const char* name;
    std::string password;
    const char* result;
    bool pamDelay;  // PAM itself answered, after its failure delay
  } cases[] = {
      {"the password", kPassword, "right", false},
      {"another", kWrong, "wrong", true},
      {"empty", "", "wrong", true},
      {"the password and more", std::string(kPassword) + "x", "wrong", true},
      {"the password's start", std::string(kPassword).substr(0, 5), "wrong", true},
      {"the password, NUL, more", std::string(kPassword) + std::string(1, '\0') + "x", "wrong", false},
      {"longer than PAM takes", std::string(600, 'd'), "wrong", false},
      {"the password again", kPassword, "right", false},
  };
  const RanAs ran = AsUser(packaged_->name(), [&](PasswordCheck& check, Link& link) {
    link.Tell(check.SecretLocked() ? "locked" : "not locked");
    link.Tell(MappingFlags(::getpid(), reinterpret_cast<unsigned long>(check.Secret().data()), {}));
    for (const Case& c : cases) link.Tell(Line(Try(check, c.password)));
  });
  ASSERT_TRUE(ran.ok);
  ASSERT_EQ(ran.lines.size(), std::size(cases) + 2) << ran.lines.front();
  // The page is locked, left out of core dumps and not copied into children.
  EXPECT_EQ(ran.lines[0], "locked");
  for (const char* flag : {" lo", " dd", " dc"}) EXPECT_NE(ran.lines[1].find(flag), std::string::npos) << ran.lines[1];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Told t = Parse(ran.lines[i + 2]);
    EXPECT_EQ(t.result, cases[i].result) << t.reason;
    EXPECT_EQ(t.flags, "11");  // a second password refused meanwhile; nothing left in the page
    if (cases[i].pamDelay) {
      EXPECT_GT(t.seconds, 1.0);
      EXPECT_EQ(t.reason, "pam_authenticate: Authentication failure");
    } else {
      EXPECT_LT(t.seconds, 1.0);
    }
  }
}

// Each of the check's processes killed: the attempt it was in is wrong at
// once (no waiting for PAM's delay), and the next one is right.
TEST_F(PasswordCheckTest, AKilledChildIsAWrongAttemptAndTheNextWorks) {
  struct Case {
    const char* name;
    pid_t (PasswordCheck::*victim)() const;
    bool during;  // killed while the attempt runs (else before it, idle)
  } cases[] = {
      {"the worker in PAM's delay", &PasswordCheck::AskedPid, true},
      {"the spare", &PasswordCheck::SparePid, false},
      {"the zygote while idle", &PasswordCheck::ZygotePid, false},
      {"the zygote in PAM's delay", &PasswordCheck::ZygotePid, true},
  };
  const RanAs ran = AsUser(packaged_->name(), [&](PasswordCheck& check, Link& link) {
    for (const Case& c : cases) {
      pid_t victim = 0;
      const auto kill = [&] { ::kill(victim = (check.*c.victim)(), SIGKILL); };
      if (c.during) {
        link.Tell(Line(Try(check, kWrong, kill)));
      } else {
        // Killed while idle, it is replaced before the next attempt.
        const bool before = AwaitSpare(check);
        kill();
        link.Tell(before && AwaitSpare(check, victim) ? "replaced" : "not replaced");
      }
      link.Tell(Line(Try(check, kPassword)));
    }
  });
  ASSERT_TRUE(ran.ok);
  std::size_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(at + 1, ran.lines.size());
    if (c.during) {
      const Told killed = Parse(ran.lines[at++]);
      EXPECT_EQ(killed.result, "wrong");
      EXPECT_LT(killed.seconds, 1.0);
      EXPECT_EQ(killed.reason, "the PAM child ended without an answer");
    } else {
      EXPECT_EQ(ran.lines[at++], "replaced");
    }
    const Told next = Parse(ran.lines[at++]);
    EXPECT_EQ(next.result, "right") << next.reason;
  }
}

// A module that hangs (pam_exec running a long sleep, the first time only):
// the attempt is wrong once the limit has passed, the sleep is killed with its
// worker, and the next attempt, with the same module, is right.
TEST_F(PasswordCheckTest, AHangingModuleIsWrongAfterTheLimitAndTheNextWorks) {
  drune::testing::ScratchDir scratch("pam-hang");
  ASSERT_FALSE(scratch.path().empty());
  const fs::path script = scratch.path() / "hang.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                           "[ -e \"$0.hung\" ] && exit 0\n"
                           "echo $$ > \"$0.hung\"\n"
                           "exec sleep 600\n";
  ::chmod(script.c_str(), 0755);
  TestService hang("hang", "auth requisite pam_exec.so quiet " + script.string() +
                               "\n@include common-auth\n");
  const RanAs ran = AsUser(hang.name(), [&](PasswordCheck& check, Link& link) {
    link.Tell(Line(Try(check, kPassword)));
    link.Tell(Line(Try(check, kPassword)));
  });
  ASSERT_TRUE(ran.ok);
  ASSERT_EQ(ran.lines.size(), 2u) << ran.lines.front();
  const Told hung = Parse(ran.lines[0]);
  EXPECT_EQ(hung.result, "wrong");
  EXPECT_GE(hung.seconds, std::chrono::duration<double>(PasswordCheck::kAnswerLimit).count());
  EXPECT_EQ(hung.reason, "no answer from PAM within 12.5 s");
  EXPECT_EQ(Parse(ran.lines[1]).result, "right") << ran.lines[1];

  // The sleep went with the worker's process group.
  const std::string sleeper = ReadFile(script.string() + ".hung");
  ASSERT_FALSE(sleeper.empty());
  const fs::path stat = "/proc/" + sleeper.substr(0, sleeper.find('\n')) + "/stat";
  std::string state = "S";
  for (int i = 0; i < 200 && fs::exists(stat); ++i) {
    const std::string s = ReadFile(stat);
    state = s.substr(s.rfind(')') + 2, 1);
    if (state == "Z" || state == "X") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = fs::exists(stat) ? "S" : "gone";
  }
  EXPECT_TRUE(state == "Z" || state == "X" || state == "gone") << state;
}

// While PAM runs, the password is in neither the command line nor the
// environment of any of the check's processes; the worker cannot be dumped or
// traced, and holds it in a locked page left out of dumps; afterwards the
// caller's page is zero.
TEST_F(PasswordCheckTest, ThePasswordAppearsNowhere) {
  std::vector<std::string> seen;
  const auto inspect = [&](std::string_view pids) {
    std::istringstream in{std::string(pids)};
    std::string report;
    for (pid_t pid; in >> pid;) {
      const std::string proc = "/proc/" + std::to_string(pid);
      for (const char* file : {"/cmdline", "/environ"}) {
        const std::string text = ReadFile(proc + file);
        if (text.empty() || text.find(kWrong) != std::string::npos) report += proc + file + " ";
      }
    }
    return report.empty() ? "clean" : report;
  };
  const auto worker = [&](std::string_view pid) {
    const std::string proc = "/proc/" + std::string(pid);
    // The password may still wait in the socket for a worker just forked: it
    // makes itself undumpable and its page before it reads it.
    std::string flags;
    drune::testing::WaitUntil(
        [&] { return !(flags = MappingFlags(std::stoi(std::string(pid)), 0, {"lo", "dd"})).empty(); },
        std::chrono::seconds(5));
    struct stat st {};
    const bool undumpable = ::stat((proc + "/environ").c_str(), &st) == 0 && st.st_uid == 0;
    return std::string(undumpable ? "undumpable" : "dumpable") + (flags.empty() ? " unlocked" : " locked");
  };
  const RanAs ran = AsUser(
      packaged_->name(),
      [&](PasswordCheck& check, Link& link) {
        const Attempt a = Try(check, kWrong, [&] {
          std::string pids;
          for (pid_t pid : {::getpid(), check.ZygotePid(), check.AskedPid(), check.SparePid()}) {
            if (pid != 0) pids += std::to_string(pid) + " ";
          }
          link.Tell(link.Ask("inspect " + pids));
          link.Tell(link.Ask("worker " + std::to_string(check.AskedPid())));
        });
        link.Tell(Line(a));
      },
      [&](std::string_view question) {
        const std::size_t space = question.find(' ');
        const std::string_view what = question.substr(0, space), rest = question.substr(space + 1);
        return what == "inspect" ? inspect(rest) : worker(rest);
      });
  ASSERT_TRUE(ran.ok);
  ASSERT_EQ(ran.lines.size(), 3u) << ran.lines.front();
  EXPECT_EQ(ran.lines[0], "clean");
  EXPECT_EQ(ran.lines[1], "undumpable locked");
  const Told t = Parse(ran.lines[2]);
  EXPECT_EQ(t.result, "wrong");
  EXPECT_EQ(t.flags, "11");
}

// Where PAM cannot be used, Start says why in one line, before anything.
TEST(PasswordCheckStart, RefusesWithoutServiceFileOrWithThreads) {
  const std::string missing = "drune-test-" + std::to_string(::getpid()) + "-none";
  std::string error;
  EXPECT_EQ(PasswordCheck::Start(missing, error), nullptr);
  EXPECT_EQ(error, "no PAM service " + missing + ": neither /etc/pam.d/" + missing +
                       " nor /usr/lib/pam.d/" + missing + " can be read");
  EXPECT_EQ(PasswordCheck::Start("../passwd", error), nullptr);
  EXPECT_EQ(error, "\"../passwd\" is no PAM service name");

  // /etc/pam.d/other exists everywhere PAM does: what is checked is the threads.
  std::thread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  EXPECT_EQ(PasswordCheck::Start("other", error), nullptr);
  other.join();
  EXPECT_EQ(error, "the password check must start while the process has one thread (it has 2)");
}

TEST(PasswordCheckStart, RefusesAnUnknownUserAndASetuidRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a uid without a user, or setuid";
  struct Case {
    const char* name;
    std::function<bool()> become;
    std::string error;
  } cases[] = {
      {"a uid with no user", [] { return ::setgid(54321) == 0 && ::setuid(54321) == 0; },
       "the user id 54321 has no entry in the user database"},
      {"setuid", [] { return ::setresuid(65534, 0, 0) == 0; },
       "the password check does not run setuid or setgid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::getpwuid(54321), nullptr);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe[0]);
      std::string error = "could not switch";
      if (c.become() && PasswordCheck::Start("other", error) != nullptr) error = "started";
      ::write(pipe[1], error.data(), error.size());
      ::_exit(0);
    }
    ::close(pipe[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(pipe[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(got, c.error);
  }
}

}  // namespace

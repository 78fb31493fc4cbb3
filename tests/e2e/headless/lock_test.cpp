// drune --lock: the saver as the session's lock, its prompt checking the
// login password through PAM (service drune), run headless as a throwaway
// user with a known password. The password is typed into the module's own
// dialog and appears in no output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/throwaway_user.h"
#include "support/xvfb.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "Lock-me 9";

class Lock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!user_.Ok()) GTEST_SKIP() << user_.failure();
    ASSERT_TRUE(user_.MakeWindowsDirectory(dir_.Path(), windir_));
  }

  struct Ran {
    std::optional<int> status;
    std::string out, trace;
  };
  // drune --headless --lock ARGS /s with `script`, as the user.
  Ran Run(const std::vector<std::string>& args, const std::string& script) {
    const fs::path file = dir_.Path() / "script.txt", log = dir_.Path() / "out.txt",
                   trace = dir_.Path() / "trace.txt";
    e2e::WriteFile(file, script);
    fs::remove(trace);
    std::vector<std::string> argv =
        user_.Command({DRUNE_BIN, "--headless", "--windir=" + windir_.string(),
                       "--script=" + file.string(), "--trace=" + trace.string()});
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, {"HOME=" + dir_.Path().string()}, log);
    Ran r;
    r.status = child.Wait(Millis(60000));
    r.out = e2e::ReadFile(log);
    r.trace = e2e::ReadFile(trace);
    return r;
  }

  ThrowawayUser user_{kPassword};
  DruneService service_;
  TempDir dir_;
  const fs::path windir_ = dir_.Path() / "windows";
};

TEST_F(Lock, TheLoginPasswordOpensItAWrongOneBringsTheNoticeAndNoOutputHoldsIt) {
  const std::string prompt = "wait 100\nkey X\nwait 100\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string script;
    int status;
    int prompts;  // dialog-open template=2001
    int notices;  // template=2002
  } cases[] = {
      {"the right one", {"--lock"}, prompt + "type " + kPassword + "\nkey ENTER\nwait 500\n", 0, 1, 0},
      {"a wrong one, then the right one", {"--lock", "/s"},
       prompt + "type " + kPassword + "x\nkey ENTER\nwait 100\nkey ENTER\nwait 100\n" + prompt +
           "type " + kPassword + "\nkey ENTER\nwait 500\n",
       0, 2, 1},
      // The module's own password (here none) plays no part.
      {"a wrong one only", {"--lock"}, prompt + "type nope\nkey ENTER\nwait 500\n", 3, 1, 1},
      {"input within --lock-after", {"--lock", "--lock-after=5"}, "wait 1000\nkey X\nwait 500\n", 0, 0, 0},
      {"input past --lock-after", {"--lock", "--lock-after=1"}, "wait 1500\nkey X\nwait 500\n", 3, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran r = Run(c.args, c.script);
    ASSERT_TRUE(r.status) << "did not end";
    EXPECT_EQ(*r.status, c.status) << r.out;
    auto count = [&](const std::string& needle) {
      int n = 0;
      for (std::size_t at = r.trace.find(needle); at != std::string::npos;
           at = r.trace.find(needle, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count("dialog-open template=2001"), c.prompts);
    EXPECT_EQ(count("dialog-open template=2002"), c.notices);
    EXPECT_EQ(r.out.find(kPassword), std::string::npos) << "the password in the output";
    EXPECT_EQ(r.trace.find("Lock-me"), std::string::npos) << "the password in the trace";
  }
}

TEST(LockOptions, WhatDoesNotGoWithALockIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--lock-after=5", "/s"}, "drune: --lock-after needs --lock\n"},
      {{"--lock", "/c"}, "drune: --lock runs the saver (/s); command text '/c' does not go with it\n"},
      {{"--lock", "--lock-after=x"}, "drune: bad --lock-after 'x': expected seconds from 0 to 86400\n"},
      {{"--lock", "-root"},
       "drune: -root draws in a daemon's window, which takes no input; --lock does not go with it\n"},
  };
  for (const Case& c : cases) {
    e2e::RunOptions o;
    o.args = c.args;
    o.trace = false;
    const e2e::RunResult r = e2e::RunDrune(o);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, c.line);
  }
}

// The idle watch with --lock runs only where each of its locks could check
// the password: PAM for a user the system does not know is a usage error at
// once, before it watches anything.
TEST(LockOptions, AWatchWhoseLocksPamCannotServeIsAUsageError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user the system does not know";
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms::all);
  const fs::path log = dir.Path() / "log";
  Child watch({"setpriv", "--reuid=54321", "--regid=54321", "--clear-groups", DRUNE_BIN,
               "--idle=1", "--lock", "--windir=" + (dir.Path() / "w").string()},
              {"DISPLAY=:59999"}, log);
  EXPECT_EQ(watch.Wait(Millis(20000)), std::optional<int>(2));
  EXPECT_EQ(e2e::ReadFile(log),
            "drune: --lock: the user id 54321 has no entry in the user database\n");
}

}  // namespace
}  // namespace drune::testing

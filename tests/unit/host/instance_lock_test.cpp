// The instance lock, in the Windows directory or, where that cannot hold it,
// in the runtime directory.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "host/host.h"

namespace fs = std::filesystem;
using drune::host::InstanceLock;
using drune::host::RuntimeLockName;

namespace {

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "drune-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::permissions(root_, fs::perms::all);  // an unprivileged child works below it
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

// Permission checks do not hold for root: then `body` runs as an ordinary user.
bool AsOrdinaryUser(const std::function<bool()>& body, const std::vector<fs::path>& owned) {
  if (::geteuid() != 0) return body();
  const uid_t nobody = 65534;
  for (const fs::path& p : owned) {
    if (::chown(p.c_str(), nobody, nobody) != 0) return false;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
    ::_exit(dropped && body() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(InstanceLockTest, InTheWindowsDirectory) {
  const fs::path windir = root_ / "w";
  fs::create_directories(windir);
  InstanceLock first(windir, root_);
  EXPECT_FALSE(first.OtherRunning());
  EXPECT_EQ(first.path(), windir / ".drune.lock");
  InstanceLock second(windir, root_);
  EXPECT_TRUE(second.OtherRunning());
}

TEST_F(InstanceLockTest, FallsBackToTheRuntimeDirectoryForAnUnwritableWindowsDirectory) {
  const fs::path windir = root_ / "readonly";
  const fs::path other = root_ / "other";
  const fs::path runtime = root_ / "run";
  for (const fs::path& d : {windir, other, runtime}) fs::create_directories(d);
  ::chmod(windir.c_str(), 0555);
  ::chmod(other.c_str(), 0555);
  ::chmod(runtime.c_str(), 0700);
  EXPECT_TRUE(AsOrdinaryUser(
      [&] {
        InstanceLock first(windir, runtime);
        InstanceLock second(windir / ".", runtime);  // the same directory, spelled otherwise
        InstanceLock elsewhere(other, runtime);
        InstanceLock nowhere(windir, std::nullopt);
        return !first.OtherRunning() && first.path() == runtime / RuntimeLockName(windir) &&
               second.OtherRunning() && !elsewhere.OtherRunning() &&
               elsewhere.path() != first.path() && nowhere.path().empty();
      },
      {windir, other, runtime}));
  ::chmod(windir.c_str(), 0700);
  ::chmod(other.c_str(), 0700);
  fs::create_directory_symlink(windir, root_ / "link");
  EXPECT_EQ(RuntimeLockName(windir), RuntimeLockName(root_ / "link"));
  EXPECT_EQ(RuntimeLockName(windir).size(), std::string("drune-0123456789abcdef.lock").size());
}

}  // namespace

// The instance lock, in the Windows directory or, where that cannot hold it,
// in the runtime directory.
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/fd.h"
#include "host/host.h"
#include "support/ordinary_user.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using drune::host::InstanceLock;
using drune::host::RuntimeLockName;
using drune::testing::AsOrdinaryUser;

namespace {

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  drune::testing::ScratchDir scratch_{"lock"};
  const fs::path& root_ = scratch_.path();
};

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

// The error flock gives for the Windows directory's lock file; the runtime
// directory's are locked for real unless `everywhere`.
int flockError = 0;
bool everywhere = false;
int FailingFlock(int fd, int operation) {
  const fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
  if (!everywhere && file.filename() != ".drune.lock") return ::flock(fd, operation);
  errno = flockError;
  return -1;
}

// A file system that keeps no flock locks (NFS without its lock daemon, some
// FUSE ones) sends the lock to the runtime directory; only a lock another
// holds is another instance.
TEST_F(InstanceLockTest, AFileSystemWithoutLocksSendsItToTheRuntimeDirectory) {
  const fs::path windir = root_ / "w", runtime = root_ / "run";
  fs::create_directories(windir);
  fs::create_directories(runtime);
  drune::platform::LockFile::SetFlockForTests(FailingFlock);
  for (int error : {ENOLCK, EINVAL, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(error));
    flockError = error;
    everywhere = false;
    InstanceLock first(windir, runtime);
    EXPECT_FALSE(first.OtherRunning());
    EXPECT_EQ(first.path(), runtime / RuntimeLockName(windir));
    EXPECT_EQ(first.fallbackReason(),
              "cannot lock '" + (windir / ".drune.lock").string() + "': " + std::strerror(error));
    InstanceLock second(windir, runtime);
    EXPECT_TRUE(second.OtherRunning()) << "the runtime directory's lock holds";
    everywhere = true;  // no place keeps locks: no other instance either
    InstanceLock nowhere(windir, runtime);
    EXPECT_FALSE(nowhere.OtherRunning());
    EXPECT_TRUE(nowhere.path().empty());
  }
  flockError = EWOULDBLOCK;  // held elsewhere: another instance, no fallback
  everywhere = true;
  InstanceLock held(windir, runtime);
  EXPECT_TRUE(held.OtherRunning());
  EXPECT_EQ(held.path(), windir / ".drune.lock");
  EXPECT_EQ(held.fallbackReason(), "");
  drune::platform::LockFile::SetFlockForTests(nullptr);
  InstanceLock plain(windir, runtime);
  EXPECT_EQ(plain.fallbackReason(), "");
}

// A Windows directory on a full disk: the reason given for the fallback is
// the disk's, not the missing file's.
TEST_F(InstanceLockTest, AFullDiskIsTheReasonGivenForTheFallback) {
  const fs::path windir = root_ / "full", runtime = root_ / "run";
  fs::create_directories(windir);
  fs::create_directories(runtime);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    // A tmpfs of one inode (its root) in a mount namespace of the child's own.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", windir.c_str(), "tmpfs", 0, "size=64k,nr_inodes=1") != 0)
      ::_exit(77);
    const std::string reason = InstanceLock(windir, runtime).fallbackReason();
    const bool written = ::write(pipe[1], reason.data(), reason.size()) == static_cast<ssize_t>(reason.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  std::string reason;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no full tmpfs can be mounted here (needs root in a mount namespace)";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(reason, "cannot open '" + (windir / ".drune.lock").string() + "': " + std::strerror(ENOSPC));
}

}  // namespace

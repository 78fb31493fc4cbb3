// The instance lock, in the Windows directory or, where that cannot hold it,
// in the runtime directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace

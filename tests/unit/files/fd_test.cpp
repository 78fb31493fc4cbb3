// Lock files: who holds them, when they are let go, and how they are opened
// where they cannot be written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/fd.h"
#include "support/ordinary_user.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using drune::platform::LockFile;
using drune::testing::AsOrdinaryUser;
using std::chrono::milliseconds;

namespace {

// Gives each test its own scratch directory with one lock path in it. That path does not exist
// until a test opens or makes it, so tests cannot see each other's locks.
class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  // Whether a fresh opener could take the lock now.
  bool Free() const {
    // The probe is a second, independent open of the same path. It goes out of scope on return and
    // takes any lock it won with it, so asking does not change who holds the file. A failed open
    // also counts as not free.
    std::optional<LockFile> probe = LockFile::Open(path_, LockFile::ReadOnly::OnDenied);
    return probe && probe->TryLock();
  }
  // Must stay declared before root_ and path_: members are initialised in declaration order, and
  // both are built from it.
  drune::testing::ScratchDir scratch_{"fd"};
  const fs::path& root_ = scratch_.path();
  const fs::path path_ = root_ / ".x.lock";
};

TEST_F(LockFileTest, OneHolderAtATimeUntilTheOwnerGoes) {
  std::optional<LockFile> first = LockFile::Open(path_, LockFile::ReadOnly::OnDenied);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->Held());
  ASSERT_TRUE(first->TryLock());
  EXPECT_TRUE(first->TryLock());  // taking it again keeps it
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  std::optional<LockFile> second = LockFile::Open(path_, LockFile::ReadOnly::OnDenied);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->TryLock());
  EXPECT_FALSE(second->Lock(milliseconds(20), milliseconds(2)));  // gives up after the wait
  EXPECT_FALSE(second->Held());

  // Moved: the new owner holds it, the old one holds nothing.
  LockFile moved = std::move(*first);
  EXPECT_TRUE(moved.Held());
  EXPECT_FALSE(first->Held());
  EXPECT_FALSE(first->TryLock());
  // Destroying the moved-from object must not release the lock that now belongs to `moved`, which
  // Free() then confirms.
  first.reset();
  EXPECT_FALSE(Free());

  // Moved over: the lock the target held is let go with its file.
  moved = std::move(*second);
  // `second` never got the lock, so its open file arrives unlocked. Taking the lock on the next
  // line works only because the assignment dropped the file `moved` held before.
  EXPECT_FALSE(moved.Held());
  EXPECT_TRUE(moved.Lock(milliseconds(20), milliseconds(2)));
  second.reset();
  EXPECT_FALSE(Free());
  std::optional<LockFile> other = LockFile::Open(root_ / ".other.lock", LockFile::ReadOnly::OnDenied);
  ASSERT_TRUE(other);
  // `other` is open on a different path, so after this nothing holds path_ and the probe succeeds.
  moved = std::move(*other);
  EXPECT_TRUE(Free());
}

TEST_F(LockFileTest, OpeningWhereTheFileCannotBeWritten) {
  struct Case {
    const char* name;
    // Root passes permission checks whatever the mode bits say, so these cases must run as an
    // ordinary user to be refused at all.
    bool asUser;  // needs permission checks
    std::function<void(const fs::path&)> make;
    bool deniedOpens;    // ReadOnly::OnDenied
    bool anyErrorOpens;  // ReadOnly::OnAnyError
  };
  // Left uncreated, so the link case dangles: an open that followed the link while creating would
  // make this file, and the last check would find it.
  const fs::path target = root_ / "target";
  const Case cases[] = {
      {"an unwritable lock file", true, [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         std::FILE* f = std::fopen(p.c_str(), "w");
         if (f != nullptr) std::fclose(f);
         ::chmod(p.c_str(), 0400);
       }, true, true},
      {"no lock file in an unwritable directory", true, [](const fs::path& p) {
         fs::create_directories(p.parent_path());
       }, false, false},
      {"a directory", false, [](const fs::path& p) { fs::create_directories(p); }, false, true},
      {"a link", false, [&](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink(target, p);
       }, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path dir = root_ / std::to_string(n++);
    const fs::path path = dir / ".x.lock";
    c.make(path);
    // Only after make(), which still has to create entries inside the directory.
    if (c.asUser) ::chmod(dir.c_str(), 0555);
    auto opens = [&](LockFile::ReadOnly readOnly) {
      std::optional<LockFile> lock = LockFile::Open(path, readOnly);
      // True only if the file both opened and locked. The lock ends with this call, so the second
      // mode tried in check() is not blocked by the first.
      return lock.has_value() && lock->TryLock();
    };
    auto check = [&] {
      return opens(LockFile::ReadOnly::OnDenied) == c.deniedOpens &&
             opens(LockFile::ReadOnly::OnAnyError) == c.anyErrorOpens;
    };
    if (c.asUser) {
      std::vector<fs::path> owned = {dir};
      if (fs::exists(path)) owned.push_back(path);
      EXPECT_TRUE(AsOrdinaryUser(check, owned)) << c.name;
      ::chmod(dir.c_str(), 0700);
    } else {
      EXPECT_TRUE(check()) << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(target));  // never made through the link
}

}  // namespace

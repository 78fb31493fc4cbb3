// Entry: how the command text picks the mode, and what each mode puts on the screen.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace drune::e2e {
namespace {

TEST(Entry, SaverWindowCoversTheScreen) {
  RunResult r = RunDrune(RunOptions{.args = {"--dump", "--max-ms=50", "/s"}});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("class=\"WindowsScreenSaverClass\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace drune::e2e

// The application's activation from its windows' keyboard focus.
#include "core/focus_activation.h"

#include <gtest/gtest.h>

namespace drune::platform {
namespace {

TEST(FocusActivation, AFocusPassingBetweenTheWindowsKeepsTheApplicationActive) {
  using Kind = InputEvent::Kind;
  FocusActivation several(100);
  EXPECT_FALSE(several.Check(false, 1000));  // gone from one window...
  EXPECT_EQ(several.DueAt(), std::optional<std::uint32_t>(1100));
  EXPECT_FALSE(several.Check(false, 1060));
  EXPECT_FALSE(several.Check(true, 1080));  // ...to another
  EXPECT_FALSE(several.DueAt());
  EXPECT_FALSE(several.Check(false, 2000));
  const auto lost = several.Check(false, 2100);  // away from all of them long enough
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, Kind::AppDeactivate);
  EXPECT_FALSE(several.Check(false, 2200));
  const auto back = several.Check(true, 2300);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, Kind::AppActivate);

  // With one window there is nothing to pass to: a loss counts at once.
  FocusActivation one(0);
  const auto at = one.Check(false, 5);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->kind, Kind::AppDeactivate);
}

}  // namespace
}  // namespace drune::platform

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

  // Before the display first gives the focus, a slow one has longer; after, the settle stands.
  FocusActivation slow(100, 1000);
  EXPECT_FALSE(slow.Check(false, 0));
  EXPECT_FALSE(slow.Check(false, 500));
  EXPECT_EQ(slow.DueAt(), std::optional<std::uint32_t>(1000));
  EXPECT_FALSE(slow.Check(true, 800));
  EXPECT_FALSE(slow.Check(false, 900));
  const auto away = slow.Check(false, 1000);
  ASSERT_TRUE(away);
  EXPECT_EQ(away->kind, Kind::AppDeactivate);
  FocusActivation never(100, 1000);
  EXPECT_FALSE(never.Check(false, 0));
  EXPECT_FALSE(never.Check(false, 999));
  ASSERT_TRUE(never.Check(false, 1000)) << "never focused: a loss once the first wait is over";

  // With one window there is nothing to pass to: a loss counts at once.
  FocusActivation one(0);
  const auto at = one.Check(false, 5);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->kind, Kind::AppDeactivate);
}

}  // namespace
}  // namespace drune::platform

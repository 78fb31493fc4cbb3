// Memory for a typed password: it stays where it is, holds nothing past its
// text, and is wiped as it shrinks and when it is cleared.
#include "core/secret.h"

#include <gtest/gtest.h>

#include <string>

namespace drune::platform {
namespace {

TEST(Secret, EditsInPlaceAndLeavesNothingBehind) {
  Secret s;
  const char* at = s.data();
  for (char c : std::string("hunter2")) ASSERT_TRUE(s.Insert(s.size(), c));
  ASSERT_TRUE(s.Insert(0, '>'));
  EXPECT_EQ(s.view(), ">hunter2");
  s.Erase(0);
  s.Erase(5, 2);
  EXPECT_EQ(s.view(), "hunte");
  EXPECT_EQ(s.data(), at) << "never moved: no copy left elsewhere";
  for (std::size_t i = s.size(); i < 8; ++i) EXPECT_EQ(s.data()[i], '\0') << "byte " << i;
  s.Clear();
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(at[i], '\0') << "byte " << i;

  // Full: refused, never grown.
  ASSERT_TRUE(s.Assign(std::string(Secret::kCapacity, 'x')));
  EXPECT_FALSE(s.Insert(0, 'y'));
  EXPECT_FALSE(s.Assign(std::string(Secret::kCapacity + 1, 'x')));
  EXPECT_EQ(s.size(), Secret::kCapacity) << "a refused assignment changes nothing";
  EXPECT_TRUE(s.Assign("short"));
  EXPECT_EQ(s.view(), "short");
}

}  // namespace
}  // namespace drune::platform

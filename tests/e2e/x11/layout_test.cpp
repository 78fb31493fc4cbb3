// A password typed on a real X display follows the keyboard layout into the
// change-password dialog and the stored form in CONTROL.INI; a character that
// Windows-1252 cannot hold is refused with the display's bell, not stored.
#include <gtest/gtest.h>

#include "real_screen.h"

namespace drune::xvfb_e2e {
namespace {

struct LayoutCase {
  const char* name;
  const char* layout;  // setxkbmap
  const char* keys;    // xdotool key arguments: the password, on that layout
  std::string stored;  // the password that reaches the stored form (Windows-1252)
  int refused;         // characters refused in each of the two fields
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TypedPassword : public RealScreen, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TypedPassword, FollowsTheLayoutIntoTheStoredForm) {
  const LayoutCase& c = GetParam();
  ASSERT_EQ(X().Run(std::string("setxkbmap -layout ") + c.layout), 0);
  const fs::path bells = dir_.Path() / "bells.txt";
  Child listener({DRUNE_X_CLIENT, "bells", bells.string()}, {"DISPLAY=" + X().Display()});
  ASSERT_TRUE(WaitForTrace(bells, "ready", listener, kStartTimeout));

  auto drune = StartDrune("/c");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2003", *drune, kStartTimeout));
  ASSERT_TRUE(WaitUntilFocused(*drune));
  // "Use Password", then "Change Password"; the new field has the focus.
  Xdotool("key Tab space shift+Tab space");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-open template=2000", *drune, kEndTimeout));
  Xdotool(std::string("key ") + c.keys + " Tab " + c.keys + " Return");
  ASSERT_TRUE(WaitForTrace(trace_, "dialog-end template=2000", *drune, kEndTimeout));
  ASSERT_TRUE(WaitForTrace(trace_, "key=\"Password\"", *drune, kEndTimeout));

  const std::string ini = ReadFile(windir_ / "CONTROL.INI");
  EXPECT_NE(ini.find("Password=" + StoredForm(c.stored) + "\n"), std::string::npos) << ini;
  int beeps = 0;
  for (const auto& line : ReadLines(trace_)) {
    beeps += line.find(" beep ") != std::string::npos;
    // Text the trace quotes is escaped: a raw letter of the password would show here.
    for (const char ch : line)
      EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << "typed text in the trace: " << line;
  }
  EXPECT_EQ(beeps, 2 * c.refused);
  if (c.refused > 0) {
    EXPECT_TRUE(WaitForTrace(bells, "bell", listener, kEndTimeout)) << "the display's bell is mute";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layout, TypedPassword,
    ::testing::Values(LayoutCase{"GermanUmlaut", "de", "adiaeresis b", "\xE4" "b", 0},
                      LayoutCase{"GermanSharpS", "de", "ssharp", "\xDF", 0},
                      LayoutCase{"FrenchAcute", "fr", "eacute", "\xE9", 0},
                      LayoutCase{"CzechCaronRefused", "cz", "a ecaron b", "ab", 1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace drune::xvfb_e2e

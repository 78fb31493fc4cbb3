// The private headless sway of the Wayland tests, on both versions: its
// outputs, its shots, and foot windows that take the keyboard focus and the
// keys wtype sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "support/sway.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

// Waits until the file holds text (a shell in foot writes it when done).
std::string WaitForFile(const fs::path& file, Millis timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::string text;
  while ((text = ReadFile(file)).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(Millis(20));
  return text;
}

class SwayFixture : public ::testing::TestWithParam<SwayVersion> {
 protected:
  TempDir dir_;
};

// A compositor of the test's version with these outputs, or a skip saying why
// there is none.
#define START_OR_SKIP(var, ...)                                         \
  auto var = std::make_unique<Sway>(GetParam(), ##__VA_ARGS__);         \
  if (!var->Running()) GTEST_SKIP() << "no headless sway: " << var->Failure()

TEST_P(SwayFixture, OutputsSitLeftToRightAndShotsShowThem) {
  START_OR_SKIP(sway, std::vector<OutputMode>{{800, 600}, {640, 480}});
  const auto outputs = sway->Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].name, "HEADLESS-1");
  EXPECT_EQ(outputs[1].name, "HEADLESS-2");
  EXPECT_EQ((std::vector<int>{outputs[0].x, outputs[0].y, outputs[0].width, outputs[0].height}),
            (std::vector<int>{0, 0, 800, 600}));
  EXPECT_EQ((std::vector<int>{outputs[1].x, outputs[1].y, outputs[1].width, outputs[1].height}),
            (std::vector<int>{800, 0, 640, 480}));

  // The layout's bounding box; below the smaller output nothing is shown.
  const Image shot = sway->Shot();
  ASSERT_EQ(shot.width, 1440);
  ASSERT_EQ(shot.height, 600);
  EXPECT_EQ(shot.At(0, 0), kSwayBackground);
  EXPECT_EQ(shot.At(799, 599), kSwayBackground);
  EXPECT_EQ(shot.At(800, 0), kSwayBackground);
  EXPECT_EQ(shot.At(1439, 479), kSwayBackground);
  EXPECT_EQ(shot.At(800, 480), 0x000000u);
  EXPECT_EQ(shot.At(1439, 599), 0x000000u);

  const Image part = sway->ShotRect(790, 470, 20, 20);
  ASSERT_EQ(part.width, 20);
  ASSERT_EQ(part.height, 20);
  EXPECT_EQ(part.At(0, 0), kSwayBackground);
  EXPECT_EQ(part.At(19, 19), 0x000000u);
}

TEST_P(SwayFixture, OutputsComeAndGo) {
  START_OR_SKIP(sway, std::vector<OutputMode>{{640, 480}});
  std::string name;
  ASSERT_TRUE(sway->AddOutput(320, 240, 640, 0, &name));
  EXPECT_EQ(name, "HEADLESS-2");
  EXPECT_EQ(sway->Outputs().size(), 2u);
  EXPECT_EQ(sway->Shot().width, 960);
  if (GetParam() == SwayVersion::Debian) {
    // sway 1.7 has no `output unplug`.
    EXPECT_FALSE(sway->RemoveOutput(name));
    return;
  }
  ASSERT_TRUE(sway->RemoveOutput(name));
  EXPECT_EQ(sway->Outputs().size(), 1u);
  EXPECT_EQ(sway->Shot().width, 640);
  // Names are not used twice.
  ASSERT_TRUE(sway->AddOutput(320, 240, 640, 0, &name));
  EXPECT_EQ(name, "HEADLESS-3");
}

TEST_P(SwayFixture, FootShowsAndTakesTypedKeys) {
  START_OR_SKIP(sway, std::vector<OutputMode>{{800, 600}, {640, 480}});
  const fs::path typed = dir_.Path() / "typed";
  auto foot = sway->Foot("read line; printf '%s' \"$line\" > " + typed.string(), "drune-probe",
                         dir_.Path() / "foot.log");
  ASSERT_TRUE(foot->Started());
  ASSERT_TRUE(sway->WaitForFocus(foot->Pid())) << ReadFile(dir_.Path() / "foot.log");
  const auto focused = sway->Focused();
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->appId, "drune-probe");
  EXPECT_TRUE(sway->WaitForFocus("drune-probe"));
  // The only window tiles the focused output, the first.
  EXPECT_EQ((std::vector<int>{focused->x, focused->y, focused->width, focused->height}),
            (std::vector<int>{0, 0, 800, 600}));

  // foot's dark background replaces the compositor's once it has drawn.
  const Image shot = sway->ShotWhen(
      [](const Image& s) { return s.At(400, 300) != kSwayBackground; }, Millis(5000));
  EXPECT_NE(shot.At(400, 300), kSwayBackground);
  EXPECT_EQ(shot.At(1000, 100), kSwayBackground);

  // Several calls, each a new virtual keyboard: none loses its first key.
  EXPECT_EQ(sway->Type("hello"), 0);
  EXPECT_EQ(sway->Type("' World'"), 0);
  EXPECT_EQ(sway->Type("Xy"), 0);
  EXPECT_EQ(sway->Type("-k Return"), 0);
  EXPECT_EQ(WaitForFile(typed, Millis(5000)), "hello WorldXy");
  EXPECT_EQ(foot->Wait(Millis(5000)), std::optional<int>(0));
}

TEST_P(SwayFixture, ChildrenSeeOnlyThisCompositor) {
  START_OR_SKIP(sway, std::vector<OutputMode>{{800, 600}, {640, 480}});
  // The test process's own display must not reach them.
  setenv("DISPLAY", ":77", 1);
  const fs::path seen = dir_.Path() / "seen";
  auto foot = sway->Foot("echo \"[$DISPLAY][$WAYLAND_DISPLAY][$XDG_RUNTIME_DIR]\" > " +
                             seen.string(),
                         "drune-env");
  unsetenv("DISPLAY");
  EXPECT_EQ(WaitForFile(seen, Millis(5000)),
            "[][" + sway->Socket() + "][" + sway->RuntimeDir().string() + "]\n");
}

TEST_P(SwayFixture, InstancesArePrivate) {
  START_OR_SKIP(a, std::vector<OutputMode>{{320, 200}});
  START_OR_SKIP(b, std::vector<OutputMode>{{640, 400}});
  EXPECT_NE(a->RuntimeDir(), b->RuntimeDir());
  EXPECT_EQ(a->Shot().width, 320);
  EXPECT_EQ(b->Shot().width, 640);
  const fs::path dir = a->RuntimeDir();
  a.reset();
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(b->Running());
}

TEST_P(SwayFixture, KeyboardLayoutIsTaken) {
  START_OR_SKIP(sway, std::vector<OutputMode>{{800, 600}, {640, 480}});
  EXPECT_TRUE(sway->SetKeyboardLayout("de"));
  EXPECT_FALSE(sway->SetKeyboardLayout("xx-bogus"));
  EXPECT_TRUE(sway->SetKeyboardLayout("us"));
}

INSTANTIATE_TEST_SUITE_P(Versions, SwayFixture,
                         ::testing::Values(SwayVersion::Debian, SwayVersion::Lock),
                         [](const ::testing::TestParamInfo<SwayVersion>& p) {
                           return p.param == SwayVersion::Debian ? "Debian" : "Lock";
                         });

TEST(SwayFixtureStart, MissingCompositorSaysSo) {
  setenv("DRUNE_SWAY", "/nonexistent/sway", 1);
  Sway sway(SwayVersion::Lock);
  unsetenv("DRUNE_SWAY");
  EXPECT_FALSE(sway.Running());
  EXPECT_NE(sway.Failure().find("/nonexistent/sway is not installed"), std::string::npos)
      << sway.Failure();
}

}  // namespace
}  // namespace drune::testing

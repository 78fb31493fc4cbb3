// XScreenSaver's settings program previews the saver in a pane of its own
// window, running it as `drune --root --window-id ID` (or `-root` with its
// settings entry installed): drune must take the window given and draw there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "support/image_checks.h"
#include "support/xvfb.h"

namespace drune::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The window id of the preview drune was started with; 0 while there is none.
unsigned long PreviewWindow() {
  std::string out;
  if (FILE* p = popen("pgrep -af 'drune -+root --window-id' 2>/dev/null", "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  std::smatch m;
  static const std::regex id(R"(--window-id (0x[0-9a-fA-F]+))");
  return std::regex_search(out, m, id) ? std::stoul(m[1], nullptr, 16) : 0;
}

TEST(SettingsPreview, TheSettingsProgramsPaneShowsTheTiles) {
  if (std::system("command -v xscreensaver-settings >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xscreensaver-settings is not installed";
  Xvfb x(1280, 1024, kEndToEndFirstDisplay, kEndToEndLastDisplay);
  if (!x.Running()) GTEST_SKIP() << "no X server for the real-display tests: " << x.Failure();

  // A home of its own with the saver selected, drune on the PATH, as an
  // ordinary user would have it.
  TempDir dir;
  const fs::path home = dir.Path() / "home", bin = home / "bin";
  fs::create_directories(bin);
  fs::copy_file(DRUNE_BIN, bin / "drune");
  WriteFile(home / ".xscreensaver",
            "mode:\t\tone\nselected:\t0\nprograms:\t\t\\\n  \"Drune!\"  drune -root  \\n\\\n\n");
  std::vector<std::string> args = {"env", "-i", "HOME=" + home.string(),
                                   "PATH=" + bin.string() + ":/usr/bin:/bin",
                                   "DISPLAY=" + x.Display(), "XDG_RUNTIME_DIR=" + home.string(),
                                   "xscreensaver-settings"};
  if (geteuid() == 0) {
    for (const auto& p : fs::recursive_directory_iterator(dir.Path()))
      ASSERT_EQ(chown(p.path().c_str(), kNobody, kNobody), 0) << p.path();
    ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  Child settings(args, {}, dir.Path() / "settings.log");

  unsigned long pane = 0;
  const auto until = std::chrono::steady_clock::now() + Millis(15000);
  while ((pane = PreviewWindow()) == 0 && std::chrono::steady_clock::now() < until &&
         settings.Running())
    std::this_thread::sleep_for(Millis(100));
  ASSERT_NE(pane, 0u) << "no preview started: " << ReadFile(dir.Path() / "settings.log");

  // The pane shows the saver's tiles: a picture that repeats itself across
  // and down, which the pane's own "No Preview Available" never does.
  const fs::path shot = dir.Path() / "pane.png";
  char id[24];
  std::snprintf(id, sizeof id, "0x%lx", pane);
  int edge = 0;
  for (int attempt = 0; attempt < 50 && edge == 0; ++attempt) {
    std::this_thread::sleep_for(Millis(100));
    if (x.Run(std::string("import -window ") + id + " " + shot.string() + " 2>/dev/null") != 0)
      continue;
    const std::string size = x.Output(std::string("identify -format '%w %h' ") + shot.string());
    int w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%d %d", &w, &h) != 2) continue;
    const Image image = ReadPng(shot, w, h);
    if (!image.Empty()) edge = TilePeriod(image, Whole(image));
  }
  EXPECT_NE(edge, 0) << "the preview pane shows no tiles";
}

}  // namespace
}  // namespace drune::testing

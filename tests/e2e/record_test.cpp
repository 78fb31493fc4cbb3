// --record: the run as an animated image, read back by other programs (Python's
// PIL composes the frames, ImageMagick identifies them) and held against the
// end's screenshot, the run's clock, its memory and its failures.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "gfx/png.h"
#include "support/sway.h"
#include "support/xvfb.h"

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;

// Writes the last frame, composed over those before it, as PNG, and prints
// "FORMAT WIDTH HEIGHT FRAMES LOOP" and a line of the frames' delays in ms.
constexpr char kPil[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
n = getattr(im, 'n_frames', 1)
delays = []
for i in range(n):
    im.seek(i)
    delays.append(str(int(round(im.info.get('duration', 0)))))
im.convert('RGB').save(sys.argv[2])
print(im.format, im.size[0], im.size[1], n, im.info.get('loop'))
print(' '.join(delays))
)";

struct Decoded {
  std::string format;
  int width = 0, height = 0, frames = 0;
  std::string loop;
  std::vector<int> delays;
  platform::Surface last;
};

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

std::string Shell(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int s = ::pclose(p);
  status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

::testing::AssertionResult Decode(const fs::path& file, Decoded& d) {
  const fs::path script = TempDir() / "decode.py";
  WriteFile(script, kPil);
  const fs::path last = file.string() + ".last.png";
  int status = -1;
  const std::string out = Shell("/usr/bin/python3 " + Q(script) + " " + Q(file) + " " + Q(last) + " 2>&1", status);
  if (status != 0) return ::testing::AssertionFailure() << "PIL cannot read " << file << ": " << out;
  std::istringstream in(out);
  in >> d.format >> d.width >> d.height >> d.frames >> d.loop;
  for (int delay; in >> delay;) d.delays.push_back(delay);
  std::string error;
  std::optional<platform::Surface> png = platform::ReadPng(last, error);
  if (!png) return ::testing::AssertionFailure() << error;
  d.last = std::move(*png);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePixels(const platform::Surface& a, const platform::Surface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if ((a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF))
        return ::testing::AssertionFailure() << "first difference at " << x << "," << y;
  return ::testing::AssertionSuccess();
}

RunResult Quiet(std::vector<std::string> args) {
  RunOptions o;
  o.args = std::move(args);
  o.trace = false;
  return RunDrune(o);
}

TEST(Record, LastFrameIsTheShotAndDelaysFollowTheClock) {
  const fs::path dir = TempDir();
  for (const char* name : {"run.gif", "run.png", "run.APNG"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name, shot = dir / (std::string(name) + ".shot.png");
    RunResult r = Quiet({"--max-ms=1000", "--record=" + file.string(), "--shot=" + shot.string(), "/s"});
    ASSERT_EQ(r.status, 3) << r.err;
    Decoded d;
    ASSERT_TRUE(Decode(file, d));
    EXPECT_EQ(d.format, std::string(name).ends_with(".gif") ? "GIF" : "PNG");
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.loop, "0");
    // 25 a second from 0 to 1000 inclusive; the tiles zoom on every tick of
    // that second, so no frame is unchanged (one would lengthen the one before).
    ASSERT_EQ(d.frames, 26);
    ASSERT_EQ(d.delays.size(), static_cast<std::size_t>(d.frames));
    for (int delay : d.delays) EXPECT_EQ(delay % 40, 0) << delay;
    EXPECT_EQ(std::accumulate(d.delays.begin(), d.delays.end() - 1, 0), 1000);
    EXPECT_EQ(d.delays.back(), 40);
    std::string error;
    std::optional<platform::Surface> expected = platform::ReadPng(shot, error);
    ASSERT_TRUE(expected) << error;
    EXPECT_TRUE(SamePixels(d.last, *expected));

    int status = -1;
    const std::string id = Shell("identify " + Q(file) + " 2>&1", status);
    EXPECT_EQ(status, 0) << id;
    EXPECT_NE(id.find("640x480"), std::string::npos) << id;
  }
}

// 30 a second: frames 33 or 34 ms apart, a GIF's hundredths 3 or 4 with the
// remainder carried, so both formats still add up to the run's second.
TEST(Record, DelaysAddUpAtRatesThatDoNotDivideTheSecond) {
  const fs::path dir = TempDir();
  for (const char* name : {"odd.gif", "odd.png"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    RunResult r = Quiet({"--max-ms=1000", "--screen=160x120", "--record-fps=30",
                         "--record=" + file.string(), "/s"});
    ASSERT_EQ(r.status, 3) << r.err;
    Decoded d;
    ASSERT_TRUE(Decode(file, d));
    EXPECT_EQ(d.frames, 31);
    ASSERT_EQ(d.delays.size(), static_cast<std::size_t>(d.frames));
    EXPECT_EQ(std::accumulate(d.delays.begin(), d.delays.end() - 1, 0), 1000);
    if (d.format == "GIF") {
      for (int delay : d.delays) EXPECT_EQ(delay % 10, 0) << delay;
    }
  }
}

// On a display the frames come on the real clock: the pump wakes for them as
// for a timer, and the run's end (here SIGTERM) takes the last one.
TEST(Record, OnADisplayTheFramesFollowTheRealClock) {
  testing::Sway sway(testing::SwayVersion::Lock, {{640, 480}});
  if (!sway.Running()) GTEST_SKIP() << "no headless sway 1.8.1: " << sway.Failure();
  const fs::path dir = TempDir(), file = dir / "lock.gif", shot = dir / "end.png",
                 trace = dir / "trace.txt", log = dir / "drune.log";
  testing::Child drune({DRUNE_BIN, "--windir=" + (dir / "w").string(), "--trace=" + trace.string(),
                        "--record=" + file.string(), "--shot=" + shot.string(), "/s"},
                       sway.Environment(), log);
  ASSERT_TRUE(testing::WaitForTrace(trace, "timer-set", drune, std::chrono::seconds(10))) << ReadFile(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  drune.Signal(SIGTERM);
  ASSERT_TRUE(drune.Wait(std::chrono::seconds(10)).has_value()) << "still running";
  Decoded d;
  ASSERT_TRUE(Decode(file, d)) << ReadFile(log);
  EXPECT_EQ(d.width, 640);
  // Some 37 frames in 1.5 s; a busy machine's late ticks may merge a few.
  EXPECT_GE(d.frames, 8);
  // Every frame but the one the end cut short lasts whole frame times.
  for (std::size_t i = 0; i + 2 < d.delays.size(); ++i) EXPECT_EQ(d.delays[i] % 40, 0) << i;
  const int shown = std::accumulate(d.delays.begin(), d.delays.end() - 1, 0);
  EXPECT_GE(shown, 1300);  // 1.5 s after the timer was set, less a merged last frame
  EXPECT_LE(shown, 15000);
  std::string error;
  std::optional<platform::Surface> expected = platform::ReadPng(shot, error);
  ASSERT_TRUE(expected) << error;
  EXPECT_TRUE(SamePixels(d.last, *expected));
}

// Runs drune with `args` as given; its peak resident memory in KiB. With
// `fileLimit` the files it writes may not grow past that many bytes (a full
// disk, as far as it can tell).
struct Child {
  int status = -1;
  long maxRssKib = 0;
  std::string err;
};
Child Spawn(const std::vector<std::string>& args, rlim_t fileLimit = RLIM_INFINITY) {
  Child c;
  const fs::path err = TempDir() / "child.err";
  std::vector<std::string> all = {DRUNE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (fileLimit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
      const rlimit limit{fileLimit, fileLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  c.maxRssKib = usage.ru_maxrss;
  c.err = ReadFile(err);
  return c;
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

TEST(Record, MemoryDoesNotGrowWithTheRecordingsLength) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer's own bookkeeping decides the resident size there";
  const fs::path dir = TempDir();
  const std::vector<std::string> run = {"--headless", "--windir=" + dir.string(), "--max-ms=60000",
                                        "--screen=640x480"};
  Child plain = Spawn([&] { auto a = run; a.push_back("/s"); return a; }());
  ASSERT_EQ(plain.status, 3) << plain.err;
  for (const char* name : {"long.gif", "long.png"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> args = run;
    args.push_back("--record=" + (dir / name).string());
    args.push_back("/s");
    Child recorded = Spawn(args);
    ASSERT_EQ(recorded.status, 3) << recorded.err;
    EXPECT_LT(recorded.maxRssKib - plain.maxRssKib, 5 * 1024)
        << "with " << recorded.maxRssKib << " KiB, without " << plain.maxRssKib << " KiB";
    EXPECT_GT(fs::file_size(dir / name), 1000u * 1000u) << "not a minute of frames";
  }
}

TEST(Record, WritesThatFailAreStatusFiveAndLeaveNoFile) {
  const fs::path dir = TempDir();
  // A directory that does not exist: refused before the run, in one line.
  for (const char* name : {"none/run.gif", "none/run.png"}) {
    RunResult r = Quiet({"--max-ms=1000", "--record=" + (dir / name).string(), "/s"});
    EXPECT_EQ(r.status, 5) << name;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot write recording"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "none"));

  // The disk fills during the run: the recording is abandoned, no half file
  // is left, and one there before stays as it was.
  const fs::path full = TempDir();
  WriteFile(full / "full.png", "the recording before");
  for (const char* name : {"full.gif", "full.png"}) {
    Child c = Spawn({"--headless", "--windir=" + (full / "w").string(), "--max-ms=3000",
                     "--record=" + (full / name).string(), "/s"},
                    16 * 1024);
    EXPECT_EQ(c.status, 5) << name << ": " << c.err;
    EXPECT_NE(c.err.find("cannot write recording"), std::string::npos) << c.err;
    EXPECT_EQ(Lines(c.err).size(), 1u) << c.err;
  }
  EXPECT_EQ(ReadFile(full / "full.png"), "the recording before");
  for (const auto& e : fs::directory_iterator(full)) {
    const std::string left = e.path().filename().string();
    EXPECT_TRUE(left == "w" || left == "full.png") << "left behind: " << e.path();
  }
  // A device that is full, reached through a link (written into, never replaced).
  for (const char* name : {"dev.gif", "dev.png"}) {
    fs::create_symlink("/dev/full", dir / name);
    RunResult r = Quiet({"--max-ms=200", "--screen=64x48", "--record=" + (dir / name).string(), "/s"});
    EXPECT_EQ(r.status, 5) << name;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / name));
  }
}

// A GIF needs nothing rewritten, so it streams into a pipe; an APNG's frame
// count is written last, which a pipe cannot take: refused before the run.
TEST(Record, GifStreamsIntoAPipeApngRefusesOne) {
  const fs::path dir = TempDir();
  fs::create_symlink("/dev/stdout", dir / "out.gif");
  fs::create_symlink("/dev/stdout", dir / "out.png");
  RunResult gif = Quiet({"--max-ms=200", "--screen=64x48", "--record=" + (dir / "out.gif").string(), "/s"});
  EXPECT_EQ(gif.status, 3) << gif.err;
  EXPECT_TRUE(gif.out.starts_with("GIF89a")) << gif.out.substr(0, 16);
  EXPECT_TRUE(gif.out.ends_with(";"));
  RunResult png = Quiet({"--max-ms=200", "--screen=64x48", "--record=" + (dir / "out.png").string(), "/s"});
  EXPECT_EQ(png.status, 5);
  EXPECT_NE(png.err.find("pipe"), std::string::npos) << png.err;
  EXPECT_EQ(Lines(png.err).size(), 1u) << png.err;
  EXPECT_TRUE(png.out.empty());
}

TEST(Record, BadOptionsAreUsageErrors) {
  const fs::path dir = TempDir();
  const std::string gif = "--record=" + (dir / "x.gif").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--record=" + (dir / "x.bmp").string()}, {"--record=" + (dir / "gif").string()},
      {"--record="}, {gif, "--record-fps=0"}, {gif, "--record-fps=101"},
      {gif, "--record-fps=ten"}, {gif, "--record-fps=-5"}, {gif, "--record-fps="},
      {"--record-fps=25"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args.back());
    args.insert(args.begin(), "--max-ms=100");
    args.push_back("/s");
    RunResult r = Quiet(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("record"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace drune::e2e

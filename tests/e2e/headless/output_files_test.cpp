// What the program writes besides the settings: screenshots, the trace, the
// dump; the Windows directory it makes; scripts it cannot use.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;

// Holds eight bytes with no NUL among them, so building the view from the literal keeps the whole
// signature and it compares equal to a `substr(0, 8)`.
constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1A\n";

// Uses lstat, so a symbolic link reports itself and not its target. If the call fails, the zeroed
// struct gives mode 0 and the S_ISREG and S_ISFIFO checks fail too.
mode_t Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

// Switches off the trace in RunOptions; a case that wants one passes its own --trace in `args`.
RunResult Quiet(std::vector<std::string> args, std::string script = "") {
  RunOptions o;
  o.args = std::move(args);
  o.script = std::move(script);
  o.trace = false;
  return RunDrune(o);
}

TEST(OutputFiles, ScreenshotsNeverFollowOrReplaceWhatTheyMustNot) {
  const fs::path dir = TempDir();

  // A link planted where a temporary file might go leads nowhere.
  WriteFile(dir / "victim", "keep me");
  fs::create_symlink(dir / "victim", dir / "shot.png.tmp");
  RunResult r = Quiet({"--max-ms=50", "--screen=64x48", "--shot=" + (dir / "shot.png").string(), "/s"});
  // 3 is the good result here: --max-ms ended the run and the outputs went out. The tests below
  // expect 5 for a failed write and 2 for an unusable script.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(ReadFile(dir / "victim"), "keep me");
  EXPECT_TRUE(S_ISREG(Mode(dir / "shot.png")));
  EXPECT_EQ(ReadFile(dir / "shot.png").substr(0, 8), kPngMagic);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  // The three are the victim, the planted link and the finished picture.
  EXPECT_EQ(entries, 3) << "a temporary file was left";

  // A FIFO is written into and stays a FIFO (the picture fits its buffer).
  const fs::path fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The read end must be open before the run, or the program's open for writing could block.
  // O_NONBLOCK lets this open return without a writer, and makes the later read return 0 instead
  // of hanging if nothing was written.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  r = Quiet({"--max-ms=50", "--screen=64x48", "--shot=" + fifo.string(), "/s"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(S_ISFIFO(Mode(fifo)));
  std::string got(65536, '\0');
  ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GT(n, 8);
  EXPECT_EQ(got.substr(0, 8), kPngMagic);

  // Standard output, as in `--shot=/dev/stdout | ...`, and as in `> file`.
  r = Quiet({"--max-ms=50", "--screen=64x48", "--shot=/dev/stdout", "/s"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out.substr(0, 8), kPngMagic);
  const fs::path redirected = dir / "redirected.png";
  WriteFile(redirected, std::string(100000, 'x'));  // a longer old content is cut
  const std::string cmd = std::string(DRUNE_BIN) + " --headless --windir=" + (dir / "w").string() +
                          " --max-ms=50 --screen=64x48 --shot=/dev/stdout /s >" + redirected.string();
  // system() returns a wait status, so the exit code has to be unpacked before it is compared with
  // 3.
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  const std::string png = ReadFile(redirected);
  EXPECT_EQ(png.substr(0, 8), kPngMagic);
  EXPECT_LT(png.size(), 100000u);
  // Writing by renaming a new file over the target would have replaced the /dev/stdout entry
  // itself.
  EXPECT_TRUE(fs::is_symlink("/dev/stdout") || fs::is_character_file("/dev/stdout"));
}

TEST(OutputFiles, WriteFailuresNameThePathAndTheReasonAndEndWithStatus5) {
  const fs::path dir = TempDir();
  fs::create_directories(dir / "adir");
  // The parent `no` is not created, which gives the "No such file or directory" reason.
  const std::string missing = (dir / "no" / "s.png").string();
  const std::string adir = (dir / "adir").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string script;
    std::string message;
  } cases[] = {
      {"shot into a missing directory", {"--max-ms=20", "--shot=" + missing, "/s"}, "",
       "drune: cannot write screenshot '" + missing + "': No such file or directory\n"},
      {"shot onto a directory", {"--max-ms=20", "--shot=" + adir, "/s"}, "",
       "drune: cannot write screenshot '" + adir + "': Is a directory\n"},
      {"script shot", {"/s"}, "shot " + missing + "\nwait 20\n",
       "drune: cannot write screenshot '" + missing + "': No such file or directory\n"},
      {"trace on a full device", {"--max-ms=200", "--trace=/dev/full", "/s"}, "",
       "drune: cannot write trace '/dev/full': No space left on device\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Quiet(c.args, c.script);
    EXPECT_EQ(r.status, 5) << c.name;
    EXPECT_EQ(r.err, c.message) << c.name;  // once, even when many writes fail
  }

  // A dump that cannot be written, and a run whose outputs all went out.
  const fs::path err = dir / "err.txt";
  // Goes through a shell so that standard output can be /dev/full, where writes fail with "No
  // space left on device", while the message lands in a separate file.
  const std::string cmd = std::string(DRUNE_BIN) + " --headless --windir=" + (dir / "w").string() +
                          " --max-ms=20 --dump /s >/dev/full 2>" + err.string();
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  EXPECT_EQ(ReadFile(err), "drune: cannot write the dump to standard output: No space left on device\n");
  EXPECT_EQ(Quiet({"--max-ms=20", "--dump", "--shot=" + (dir / "ok.png").string(), "/s"}).status, 3);
}

TEST(OutputFiles, WindowsDirectoryKeepsItsOwnersMode) {
  const fs::path root = TempDir();
  for (mode_t mode : {0755, 01777, 0711, 0700}) {
    // to_string prints decimal, so mode 0755 makes the directory `mode493`.
    const fs::path windir = root / ("mode" + std::to_string(mode));
    fs::create_directories(windir);
    // create_directories is subject to the umask; chmod sets the exact bits, including the sticky
    // bit of 01777.
    ASSERT_EQ(::chmod(windir.c_str(), mode), 0);
    RunOptions o;
    o.args = {"--max-ms=20", "/s"};
    o.windir = windir;
    o.trace = false;
    EXPECT_EQ(RunDrune(o).status, 3);
    // The mask drops the file type but keeps the sticky, setuid and setgid bits.
    EXPECT_EQ(Mode(windir) & 07777, mode) << std::oct << mode;
  }
  // A missing one, and its missing parent, are made for the owner alone.
  const fs::path fresh = root / "new" / "drune";
  EXPECT_EQ(Quiet({"--windir=" + fresh.string(), "--max-ms=20", "/s"}).status, 3);
  EXPECT_EQ(Mode(fresh) & 07777, 0700u);
  EXPECT_EQ(Mode(fresh.parent_path()) & 07777, 0700u);
}

TEST(OutputFiles, ScriptsThatCannotBeUsedGiveAClearError) {
  const fs::path dir = TempDir();
  RunResult r = Quiet({"--script=" + dir.string(), "/s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "drune: script '" + dir.string() + "' is a directory\n");

  // /dev/zero yields neither a newline nor an end of file, so the length limit is what stops the
  // reading.
  r = Quiet({"--script=/dev/zero", "/s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "drune: script line 1: line longer than 4096 bytes\n");

  // The explicit length 20 carries the text past its embedded NUL: 8 bytes for the first line, 12
  // for the second.
  r = Quiet({"/s"}, std::string("wait 10\nwa\0it\x1B[2J 5\n", 20));
  EXPECT_EQ(r.status, 2);
  // The command name ends at the space before `5`. Its NUL and ESC bytes are shown as `\x00` and
  // `\x1B`, so a terminal does not act on them.
  EXPECT_EQ(r.err, "drune: script line 2: unknown command 'wa\\x00it\\x1B[2J'\n");
}

}  // namespace
}  // namespace drune::e2e

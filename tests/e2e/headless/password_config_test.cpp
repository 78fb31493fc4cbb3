// Configuration mode through the real program: "Use Password", the change-password
// dialog in both of its modes, what reaches CONTROL.INI, and failed writes.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "password/password.h"

namespace drune::e2e {
namespace {

namespace fs = std::filesystem;




// No password, as typed or stored, in anything the run printed.
void ExpectNoSecret(const RunResult& r, const std::vector<std::string>& secrets) {
  std::string all = Lowered(r.out + r.err + r.trace);
  for (const std::string& s : secrets)
    EXPECT_EQ(all.find(Lowered(s)), std::string::npos) << "\"" << s << "\" leaked";
}

TEST(PasswordConfig, FreshDirectoryFlowSetsPasswordAndFlag) {
  RunOptions o;
  o.args = {"--dump", "/c"};
  o.script = std::string(kSnap) +                           // 0: as opened
             "key SHIFT+TAB\nkey SPACE\n" + kSnap +         // 1: Use Password on
             "key SHIFT+TAB\nkey SPACE\n" + kSnap +         // 2: change dialog, nothing stored
             "key ENTER\n" + kSnap +                        // 3: Enter cancels while empty
             "key SPACE\ntype Secret\n" + kSnap +           // 4: text in the new field
             "key BACK BACK BACK BACK BACK BACK\n" + kSnap +  // 5: emptied again
             "type Secret\nkey TAB\ntype sECRET\nkey ENTER\n" + kSnap +  // 6: stored
             "key ESCAPE\nkey ALT+F4\n" + kSnap +           // 7: 2003 stays
             "key SHIFT+TAB\nkey ENTER\n";
  RunResult r = RunDrune(o);
  ASSERT_EQ(r.status, 1) << r.err;
  std::vector<std::string> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 8u) << r.out;

  EXPECT_EQ(Field(Control(s[0], 2003, 1003), "checked"), "0") << s[0];
  EXPECT_TRUE(HasFlag(Control(s[0], 2003, 1002), "disabled")) << s[0];
  EXPECT_TRUE(HasFlag(Control(s[0], 2003, 1), "focus")) << s[0];

  EXPECT_EQ(Field(Control(s[1], 2003, 1003), "checked"), "1") << s[1];
  EXPECT_FALSE(HasFlag(Control(s[1], 2003, 1002), "disabled")) << s[1];

  // Nothing stored: old field and label off, focus in the new field, Cancel the default.
  const std::string& open = s[2];
  ASSERT_FALSE(Dialog(open, 2000).empty()) << open;
  EXPECT_TRUE(HasFlag(Dialog(open, 2000), "active"));
  EXPECT_TRUE(HasFlag(Dialog(open, 2003), "disabled"));
  EXPECT_TRUE(HasFlag(Control(open, 2000, 104), "disabled")) << open;
  EXPECT_TRUE(HasFlag(Control(open, 2000, 100), "disabled")) << open;
  EXPECT_TRUE(HasFlag(Control(open, 2000, 105), "focus")) << open;
  EXPECT_TRUE(HasFlag(Control(open, 2000, 1), "disabled")) << open;
  EXPECT_FALSE(HasFlag(Control(open, 2000, 1), "default")) << open;
  EXPECT_TRUE(HasFlag(Control(open, 2000, 2), "default")) << open;

  EXPECT_TRUE(Dialog(s[3], 2000).empty()) << s[3];

  // Only the new field governs OK in this mode.
  EXPECT_TRUE(HasFlag(Control(s[4], 2000, 105), "text=(6 chars)")) << s[4];
  EXPECT_FALSE(HasFlag(Control(s[4], 2000, 1), "disabled")) << s[4];
  EXPECT_TRUE(HasFlag(Control(s[4], 2000, 1), "default")) << s[4];
  EXPECT_FALSE(HasFlag(Control(s[4], 2000, 2), "default")) << s[4];
  EXPECT_TRUE(HasFlag(Control(s[5], 2000, 1), "disabled")) << s[5];
  EXPECT_TRUE(HasFlag(Control(s[5], 2000, 2), "default")) << s[5];

  EXPECT_TRUE(Dialog(s[6], 2000).empty()) << s[6];
  EXPECT_FALSE(Dialog(s[7], 2003).empty()) << s[7];
  EXPECT_TRUE(HasFlag(Dialog(s[7], 2003), "active")) << s[7];

  std::vector<std::string> ends = Events(r.trace, "dialog-end");
  ASSERT_EQ(ends.size(), 3u) << r.trace;
  EXPECT_EQ(Field(ends[0], "template") + Field(ends[0], "result"), "20000");
  EXPECT_EQ(Field(ends[1], "template") + Field(ends[1], "result"), "20001");
  EXPECT_EQ(Field(ends[2], "template") + Field(ends[2], "result"), "20031");

  // The retype matched in another letter case; the flag was written on OK only.
  std::vector<std::string> writes = Events(r.trace, "profile-write");
  ASSERT_EQ(writes.size(), 2u) << r.trace;
  EXPECT_EQ(Field(writes[0], "key"), "Password");
  EXPECT_EQ(Field(writes[0], "length"), "6");
  EXPECT_EQ(Field(writes[1], "key"), "PWProtected");
  EXPECT_EQ(ReadFile(r.windir / "CONTROL.INI"),
            "[ScreenSaver.Drune!]\nPassword=" + StoredForm("Secret") + "\nPWProtected=1\n");

  // A new file holds the stored form: its owner alone may read it.
  EXPECT_EQ(fs::status(r.windir / "CONTROL.INI").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ExpectNoSecret(r, {"Secret", StoredForm("Secret")});
}

// The value of the flag's line in the file, trimmed.
std::string FlagInFile(const fs::path& ini) {
  for (const std::string& line : Lines(ReadFile(ini))) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || Lowered(line).find("pwprotected") == std::string::npos) continue;
    std::string v = line.substr(eq + 1);
    v.erase(0, v.find_first_not_of(' '));
    v.erase(v.find_last_not_of(' ') + 1);
    return v;
  }
  return "(none)";
}

// A hand-edited flag is taken as the integer it is; "Use Password" flips its lowest bit.
// Alt+letter of a label moves the focus to the field after it; a disabled label answers nothing.
TEST(PasswordConfig, LabelMnemonicsMoveTheFocus) {
  RunOptions o;
  o.args = {"--dump", "/c"};
  o.script = std::string("key TAB\nkey SPACE\nkey SHIFT+TAB\nkey SPACE\n") +  // nothing stored
             "key ALT+R\n" + kSnap +  // 0
             "key ALT+N\n" + kSnap +  // 1
             "key ALT+O\n" + kSnap;   // 2: the old field and its label are disabled
  RunResult r = RunDrune(o);
  std::vector<std::string> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 3u) << r.out << r.err;
  EXPECT_TRUE(HasFlag(Control(s[0], 2000, 106), "focus")) << s[0];
  EXPECT_TRUE(HasFlag(Control(s[1], 2000, 105), "focus")) << s[1];
  EXPECT_TRUE(HasFlag(Control(s[2], 2000, 105), "focus")) << s[2];
}

TEST(PasswordConfig, FlagIsReadAsIntegerAndWrittenInDecimal) {
  struct Case {
    const char* file;  // CONTROL.INI before the run; nullptr: none
    int toggles;
    bool on;           // "Change Password" enabled, the box checked
    const char* written;
  } cases[] = {
      {nullptr, 0, false, "0"},
      {"[ScreenSaver.Drune!]\nPWProtected=1\n", 2, true, "1"},
      {"[ScreenSaver.Drune!]\nPWProtected=2\n", 1, true, "3"},
      {"[screensaver.drune!]\npwprotected = 7abc\n", 1, true, "6"},
      {"[ScreenSaver.Drune!]\nPWProtected=-1\n", 1, false, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    fs::path dir = TempDir();
    if (c.file) WriteFile(dir / "CONTROL.INI", c.file);
    std::string script = kSnap;
    for (int i = 0; i < c.toggles; ++i) script += "key SHIFT+TAB\nkey SPACE\nkey TAB\n";
    script += "key ENTER\n";
    RunResult r = RunDrune(RunOptions{.args = {"--dump", "/c"}, .script = script, .windir = dir});
    ASSERT_EQ(r.status, 1) << r.err;
    std::vector<std::string> s = Snapshots(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out;
    std::string box = Control(s[0], 2003, 1003);
    EXPECT_EQ(Field(box, "checked") != "0", c.on) << box;
    EXPECT_EQ(HasFlag(Control(s[0], 2003, 1002), "disabled"), !c.on) << s[0];

    std::vector<std::string> writes = Events(r.trace, "profile-write");
    ASSERT_EQ(writes.size(), 1u) << r.trace;
    EXPECT_EQ(Field(writes[0], "length"), std::to_string(std::string(c.written).size()));
    EXPECT_EQ(FlagInFile(dir / "CONTROL.INI"), c.written);
  }
}

constexpr char kStoredIni[] =
    "; kept by hand\n"
    "[Desktop]\n"
    "Wallpaper = none \n"
    "\n"
    "[ScreenSaver.Drune!]\n"
    "PWProtected=1\n";

std::string IniWith(const std::string& password) {
  return std::string(kStoredIni) + "Password=" + StoredForm(password) + "\n";
}

// A password is stored: the old one must be typed first, and a failed check keeps the dialog.
TEST(PasswordConfig, ChangeWithStoredPasswordChecksOldAndRetype) {
  fs::path dir = TempDir();
  const std::string before = IniWith("Drune1");
  WriteFile(dir / "CONTROL.INI", before);

  RunOptions o;
  o.args = {"--dump", "/c"};
  o.windir = dir;
  o.script = std::string("key TAB\nkey SPACE\n") + kSnap +  // 0: opened, old field empty
             "type x\n" + kSnap +                          // 1: old field has text
             "key BACK\n" + kSnap +                        // 2: emptied
             "type wrong\nkey TAB\ntype new1\nkey TAB\ntype new1\nkey ENTER\n" + kSnap +  // 3: box
             "key ENTER\n" + kSnap +                       // 4: after the box
             "type dRUNE1\nkey TAB\ntype one\nkey TAB\ntype two\nkey ENTER\n" + kSnap +  // 5: box
             "key ENTER\n" + kSnap +                       // 6: after the box
             "key ESCAPE\n" + kSnap +                      // 7: cancelled
             "key SHIFT+TAB\nkey ENTER\n";
  RunResult r = RunDrune(o);
  ASSERT_EQ(r.status, 1) << r.err;
  std::vector<std::string> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 8u) << r.out;

  for (int id : {101, 105, 102, 106}) {
    EXPECT_TRUE(HasFlag(Control(s[0], 2000, id), "disabled")) << id << "\n" << s[0];
    EXPECT_FALSE(HasFlag(Control(s[1], 2000, id), "disabled")) << id << "\n" << s[1];
    EXPECT_TRUE(HasFlag(Control(s[2], 2000, id), "disabled")) << id << "\n" << s[2];
  }
  EXPECT_TRUE(HasFlag(Control(s[0], 2000, 104), "focus")) << s[0];
  EXPECT_TRUE(HasFlag(Control(s[0], 2000, 1), "default")) << s[0];
  EXPECT_FALSE(HasFlag(Control(s[0], 2000, 1), "disabled")) << s[0];

  std::vector<std::string> boxes = Events(r.trace, "messagebox");
  ASSERT_EQ(boxes.size(), 2u) << r.trace;
  EXPECT_EQ(boxes[0].substr(boxes[0].find("style=")),
            "style=0x0010 caption=\"\" text=\"The old password is incorrect!\"");
  EXPECT_EQ(boxes[1].substr(boxes[1].find("style=")),
            "style=0x0010 caption=\"\" text=\"The retyped Password was incorrect!\"");
  EXPECT_FALSE(Dialog(s[3], 2000).empty());
  EXPECT_TRUE(HasFlag(Dialog(s[3], 2000), "disabled")) << s[3];

  // Wrong old password: all three emptied, focus in the old field.
  for (int id : {104, 105, 106}) EXPECT_TRUE(HasFlag(Control(s[4], 2000, id), "text=(0 chars)"));
  EXPECT_TRUE(HasFlag(Control(s[4], 2000, 104), "focus")) << s[4];
  EXPECT_TRUE(HasFlag(Dialog(s[4], 2000), "active")) << s[4];

  // Differing new passwords: the old field keeps its text, focus in the new field.
  EXPECT_TRUE(HasFlag(Control(s[6], 2000, 104), "text=(6 chars)")) << s[6];
  EXPECT_TRUE(HasFlag(Control(s[6], 2000, 105), "text=(0 chars)")) << s[6];
  EXPECT_TRUE(HasFlag(Control(s[6], 2000, 106), "text=(0 chars)")) << s[6];
  EXPECT_TRUE(HasFlag(Control(s[6], 2000, 105), "focus")) << s[6];

  EXPECT_TRUE(Dialog(s[7], 2000).empty()) << s[7];
  for (const std::string& w : Events(r.trace, "profile-write"))
    EXPECT_EQ(Field(w, "key"), "PWProtected") << w;
  // The flag is rewritten with the value it had; every other byte stays.
  EXPECT_EQ(ReadFile(dir / "CONTROL.INI"), before);
  ExpectNoSecret(r, {"Drune1", "wrong", "new1", StoredForm("Drune1"), StoredForm("new1")});
}

// The right old password in another case replaces the password; the saver then wants the new one.
TEST(PasswordConfig, ChangedPasswordOpensTheSaver) {
  fs::path dir = TempDir();
  WriteFile(dir / "CONTROL.INI", IniWith("Drune1"));
  RunResult c = RunDrune(RunOptions{
      .args = {"/c"},
      .script = "key TAB\nkey SPACE\ntype DRUNE1\nkey TAB\ntype Mirage\nkey TAB\ntype MIRAGE\n"
                "key ENTER\nkey SHIFT+TAB\nkey ENTER\n",
      .windir = dir});
  ASSERT_EQ(c.status, 1) << c.err;
  EXPECT_EQ(ReadFile(dir / "CONTROL.INI"), IniWith("Mirage"));

  struct Case {
    const char* typed;
    int status;  // 0: the saver ended; 3: still running when the script ran out
  } cases[] = {{"mirage", 0}, {"Drune1", 3}, {"", 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    RunResult r = RunDrune(RunOptions{
        .args = {"/s"},
        .script = std::string("wait 30\nkey SPACE\n") + (*k.typed ? "type " : "") + k.typed +
                  "\nkey ENTER\nwait 30\n",
        .windir = dir});
    EXPECT_EQ(r.status, k.status) << r.err;
  }
}

// ---------------------------------------------------------------- F1

// F1 on every stop of the change-password dialog asks the help engine once per key-down;
// it declines, so the failure box comes up. F1 in dialog 2003 and in that box does nothing.
TEST(PasswordHelp, F1InChangePasswordAsksForHelpOncePerKeyDown) {
  fs::path dir = TempDir();
  WriteFile(dir / "CONTROL.INI", IniWith("Drune1"));
  std::string script = std::string(kSnap) + "key F1\nkey ALT+F1\nwait 10\n" + kSnap +
                       "key TAB\nkey SPACE\ntype a\n";
  const int stops[] = {104, 105, 106, 1, 2};
  for (int i = 0; i < 5; ++i) {
    if (i > 0) script += "key TAB\n";
    script += std::string(kSnap) + "key F1\nwait 10\n" + kSnap + "key F1\nkey ENTER\n";
  }
  // Held down: each repeated key-down asks again.
  script += "keydown F1\nkey ENTER\nkeydown F1\nkey ENTER\nkeyup F1\nkey ALT+F1\nkey ESCAPE\n" +
            std::string(kSnap) + "key SHIFT+TAB\nkey ENTER\n";
  RunResult r = RunDrune(RunOptions{.args = {"--dump", "/c"}, .script = script, .windir = dir});
  ASSERT_EQ(r.status, 1) << r.err;
  std::vector<std::string> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 13u) << r.out;
  EXPECT_EQ(s[0], s[1]) << "F1 or ALT+F1 changed dialog 2003";
  for (int i = 0; i < 5; ++i) {
    const std::string& before = s[2 + 2 * i];
    const std::string& during = s[3 + 2 * i];
    EXPECT_TRUE(HasFlag(Control(before, 2000, stops[i]), "focus")) << stops[i] << "\n" << before;
    EXPECT_TRUE(HasFlag(Dialog(during, 2000), "disabled")) << during;
    EXPECT_NE(during.find("text=\"\" rect="), std::string::npos) << during;
  }
  EXPECT_TRUE(Dialog(s[12], 2000).empty()) << s[12];

  std::string changeHwnd = Field(WithTemplate(Events(r.trace, "dialog-open"), 2000), "hwnd");
  std::vector<std::string> helps = Events(r.trace, "help");
  std::vector<std::string> boxes = Events(r.trace, "messagebox");
  EXPECT_EQ(helps.size(), 7u) << r.trace;
  EXPECT_EQ(boxes.size(), 7u) << r.trace;
  for (const std::string& h : helps) EXPECT_EQ(h, "help file=\"\" command=1 data=9000 result=0");
  for (const std::string& b : boxes)
    EXPECT_EQ(b, "messagebox owner=" + changeHwnd + " style=0x0000 caption=\"\" text=\"\"");
  // Every help request failed: the end of the dialog does not tell the engine to quit.
  EXPECT_TRUE(Events(r.trace, "profile-write").size() == 1u) << r.trace;
  EXPECT_EQ(Field(WithTemplate(Events(r.trace, "dialog-end"), 2000), "result"), "0");
}

// ---------------------------------------------------------------- failed writes

struct Unwritable {
  RunResult result;
  bool ran = false;
};

// Runs drune where it cannot write into `dir`: the directory is made read-only and,
// since root writes anywhere, a root test runs the program as the unprivileged user
// 65534. The trace goes to standard error, which the test opened before the switch.
Unwritable RunInReadOnlyDir(const fs::path& dir, const std::vector<std::string>& args,
                            const std::string& script) {
  Unwritable u;
  fs::path work = TempDir();
  WriteFile(work / "script.txt", script);
  ::chmod(dir.c_str(), 0555);
  for (const auto& e : fs::directory_iterator(dir)) ::chmod(e.path().c_str(), 0444);

  std::vector<std::string> argv{DRUNE_BIN, "--headless", "--windir=" + dir.string(),
                                "--script=-", "--trace=-"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  int in = ::open((work / "script.txt").c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open((work / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open((work / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(125);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ::chmod(dir.c_str(), 0700);
  u.result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  u.ran = u.result.status != 125;
  u.result.out = ReadFile(work / "out.txt");
  u.result.err = ReadFile(work / "err.txt");
  u.result.trace = u.result.err;
  u.result.windir = dir;
  return u;
}

// A write that fails is told to the user with the stop icon; the file stays as it was.
TEST(PasswordConfig, FailedWriteIsReportedAndKeepsTheFile) {
  const std::string notSaved =
      "style=0x0010 caption=\"\" text=\"The settings could not be saved.\"";
  struct Case {
    const char* name;
    bool iniIsDirectory;  // else: a read-only Windows directory
    std::string script;
    std::vector<std::string> keys;  // the failed writes, in order
    std::vector<std::string> ends;  // dialog-end template+result, in order
  } cases[] = {
      {"flag, read-only directory", false, "key SHIFT+TAB\nkey SPACE\nkey TAB\nkey ENTER\n" +
                                               std::string(kSnap) + "key ENTER\n",
       {"PWProtected"}, {"20031"}},
      {"flag, CONTROL.INI a directory", true, "key SHIFT+TAB\nkey SPACE\nkey TAB\nkey ENTER\n" +
                                                  std::string(kSnap) + "key ENTER\n",
       {"PWProtected"}, {"20031"}},
      // The password's store fails: the box, the dialog ends with FALSE, 2003 stays.
      {"password, read-only directory", false,
       "key TAB\nkey SPACE\ntype Oasis\nkey TAB\ntype Oasis\nkey ENTER\n" + std::string(kSnap) +
           "key ENTER\n" + kSnap + "key SHIFT+TAB\nkey SHIFT+TAB\nkey SPACE\nkey TAB\nkey ENTER\n" +
           "key ENTER\n",
       {"Password", "PWProtected"}, {"20000", "20031"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = TempDir();
    ::chmod(dir.c_str(), 0755);
    const std::string before = "[ScreenSaver.Drune!]\r\nPWProtected=1\r\n";
    Unwritable u;
    if (c.iniIsDirectory) {
      fs::create_directory(dir / "CONTROL.INI");
      u.result = RunDrune(RunOptions{.args = {"--dump", "/c"}, .script = c.script, .windir = dir});
      u.ran = true;
    } else {
      WriteFile(dir / "CONTROL.INI", before);
      u = RunInReadOnlyDir(dir, {"--dump", "/c"}, c.script);
    }
    if (!u.ran) GTEST_SKIP() << "cannot switch to an unprivileged user";
    const RunResult& r = u.result;
    EXPECT_EQ(r.status, 1) << r.err;

    std::vector<std::string> writes = Events(r.trace, "profile-write");
    ASSERT_EQ(writes.size(), c.keys.size()) << r.trace;
    std::vector<std::string> boxes = Events(r.trace, "messagebox");
    ASSERT_EQ(boxes.size(), c.keys.size()) << r.trace;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(Field(writes[i], "key"), c.keys[i]);
      EXPECT_TRUE(HasFlag(writes[i], "failed")) << writes[i];
      EXPECT_EQ(boxes[i].substr(boxes[i].find("style=")), notSaved);
    }
    std::vector<std::string> ends = Events(r.trace, "dialog-end");
    ASSERT_EQ(ends.size(), c.ends.size()) << r.trace;
    for (std::size_t i = 0; i < ends.size(); ++i)
      EXPECT_EQ(Field(ends[i], "template") + Field(ends[i], "result"), c.ends[i]);

    // The box stands over the dialog it reports for, with the stop icon.
    std::vector<std::string> s = Snapshots(r.out);
    ASSERT_FALSE(s.empty()) << r.out;
    EXPECT_NE(s[0].find("text=\"The settings could not be saved.\""), std::string::npos) << s[0];
    EXPECT_TRUE(HasFlag(Dialog(s[0], c.keys[0] == "Password" ? 2000 : 2003), "disabled")) << s[0];

    if (c.iniIsDirectory) {
      EXPECT_TRUE(fs::is_directory(dir / "CONTROL.INI"));
      EXPECT_TRUE(fs::is_empty(dir / "CONTROL.INI"));
    } else {
      EXPECT_EQ(ReadFile(dir / "CONTROL.INI"), before);
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
          << "a temporary file was left behind";
    }
  }
}

}  // namespace
}  // namespace drune::e2e

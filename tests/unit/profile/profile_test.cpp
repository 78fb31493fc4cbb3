// The settings-file store against real files in a scratch directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <functional>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "profile/profile_store.h"
#include "core/trace.h"
#include "support/ordinary_user.h"

namespace fs = std::filesystem;
using drune::platform::ProfileStore;
using drune::platform::Trace;
using namespace std::string_literals;

namespace {

// Binary mode keeps CR, LF and NUL bytes as they are on disk, which the byte-for-byte comparisons
// below need. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates in place, so a file that exists keeps its mode, and a link is followed to its target.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// stat follows links, so for a link this is the mode of its target. The mask drops the file type
// and keeps the permission, set-id and sticky bits.
mode_t Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Gives each test its own scratch directory, with the trace file and the Windows directory side by
// side in it. The Windows directory is only named here, not made: Ini() makes it, or the store
// does on its first write, which FileLocation depends on.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in this buffer, so root_ may be taken from it
    // only after the call.
    std::string tmpl = (fs::temp_directory_path() / "drune-profile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    windir_ = root_ / "windir";
    tracePath_ = root_ / "trace.txt";
    ASSERT_TRUE(trace_.Open(tracePath_.string()));
    // Built here and not in a constructor because it needs the scratch path, which is known only
    // once mkdtemp has run.
    store_.emplace(windir_, trace_);
  }
  void TearDown() override {
    std::error_code ec;
    // A test that stops halfway can leave a directory without write permission, and remove_all
    // could then not empty it. The root gets its rights back first, since the Windows directory is
    // reached through it.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    if (fs::exists(windir_)) fs::permissions(windir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  // A file in the Windows directory with the given bytes.
  fs::path Ini(const std::string& bytes, const std::string& name = "CONTROL.INI") {
    // Replaces the whole content on each call, so a test can call it in a loop to start every case
    // from a known file.
    fs::create_directories(windir_);
    fs::path p = windir_ / name;
    WriteBytes(p, bytes);
    return p;
  }

  std::string Get(const char* section, const char* key, const char* def = "<default>",
                  const char* file = "CONTROL.INI") {
    // Holds values of up to 255 characters. The count is checked against strlen on every call, so
    // this helper suits single values and not the key and section lists, which have NULs inside.
    char buf[256];
    std::int16_t n = store_->GetPrivateProfileString(section, key, def, buf, sizeof buf, file);
    EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(buf));
    return buf;
  }

  BOOL Write(const char* section, const char* key, const char* value,
             const char* file = "CONTROL.INI") {
    return store_->WritePrivateProfileString(section, key, value, file);
  }

  // Entries in the directory (the file and temporary leftovers), without the
  // writers' lock files.
  int Entries(const fs::path& dir) {
    // Counts 1 when just the settings file is there, so a temporary file that a write left behind
    // shows up as 2 or more.
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (!(name.starts_with(".") && name.ends_with(".lock"))) ++n;
    }
    return n;
  }

  fs::path root_;
  fs::path windir_;
  fs::path tracePath_;
  // Declared before store_, so it is destroyed after it: the trace outlives the store that was
  // given it.
  Trace trace_;
  std::optional<ProfileStore> store_;
};

TEST_F(ProfileTest, LookupRules) {
  // The wanted section appears first in a comment, then with blanks inside its brackets, other
  // letter case and text after the bracket, and later once more. Its key appears commented out
  // with 7, then as 1 between tabs and blanks, then as 2, so each wrong rule would give a
  // different answer.
  Ini("top=before any section\n"
      "[Other]\nPWProtected=9\n"
      "; [ScreenSaver.Drune!] in a comment\n"
      "  [ screensaver.DRUNE! ]  trailing\r\n"
      "; PWProtected=7\n"
      "\tpwprotected \t=  1 \t\r\n"
      "PWProtected=2\n"
      "Password=\n"
      "novalue\n"
      "[ScreenSaver.Drune!]\nLater=x\n"
      "[\xC4rger]\n\xE9t\xE9=summer\n");
  EXPECT_EQ(Get("ScreenSaver.Drune!", "PWProtected"), "1");  // case, blanks, first key wins
  EXPECT_EQ(store_->GetPrivateProfileInt("ScreenSaver.Drune!", "PWProtected", 0, "CONTROL.INI"), 1);
  EXPECT_EQ(Get("ScreenSaver.Drune!", "Password"), "");       // present but empty
  EXPECT_EQ(Get("ScreenSaver.Drune!", "Later"), "<default>"); // only the first section counts
  // A line without '=' is no key, so the default comes back and not an empty value.
  EXPECT_EQ(Get("ScreenSaver.Drune!", "novalue"), "<default>");
  // An empty section name does not reach the lines that stand before the first header.
  EXPECT_EQ(Get("", "top"), "<default>");
  EXPECT_EQ(Get("Other", "Missing"), "<default>");
  EXPECT_EQ(Get("Nowhere", "PWProtected"), "<default>");
  EXPECT_EQ(Get("  other ", " pwprotected"), "9");            // the caller's names are trimmed too
  // The bytes are single Latin-1 letters, where upper and lower case differ by 0x20 as in ASCII:
  // 0xC4 in the file matches 0xE4 asked for, and 0xE9 matches 0xC9.
  EXPECT_EQ(Get("\xE4RGER", "\xC9T\xC9"), "summer");          // Latin-1 letters fold
  EXPECT_EQ(Get("Other", "PWProtected", "d", "MISSING.INI"), "d");
  // A null default counts as an empty string.
  EXPECT_EQ(Get("Other", "PWProtected", nullptr, "MISSING.INI"), "");
}

TEST_F(ProfileTest, IntegerValues) {
  // Digits are read up to the first other character, and a sign is such a character, so "-5" and
  // "+3" give 0. The result is kept modulo 65536: 65537 gives 1. A key that is present but has no
  // number gives 0, not the default 77.
  struct Case {
    const char* value;
    UINT expected;
  } cases[] = {{"12abc", 12}, {"abc", 0},     {"-5", 0},    {"", 0},      {"  42  ", 42},
               {"65535", 65535}, {"65536", 0}, {"65537", 1}, {"+3", 0},   {"007", 7},
               {"99999999999999999999", 65535}  /* 10^20 - 1 wraps to -1 in 16 bits */};
  for (const Case& c : cases) {
    Ini(std::string("[s]\nk=") + c.value + "\n");
    EXPECT_EQ(store_->GetPrivateProfileInt("s", "k", 77, "CONTROL.INI"), c.expected) << c.value;
  }
  EXPECT_EQ(store_->GetPrivateProfileInt("s", "missing", 77, "CONTROL.INI"), 77);
  // The result is an unsigned 16-bit number, so a default of -1 comes back as 65535.
  EXPECT_EQ(store_->GetPrivateProfileInt("s", "missing", -1, "CONTROL.INI"), 0xFFFF);
  EXPECT_EQ(store_->GetPrivateProfileInt("s", "k", 5, "NOFILE.INI"), 5);
}

TEST_F(ProfileTest, StringBufferLimits) {
  // The s suffix makes a std::string of the full length. As a plain C string the literal would end
  // at the NUL, and "after" would not get into the file.
  Ini("[s]\nk=abcdef\nz=before\0after\n"s);
  char buf[8];
  std::memset(buf, 'X', sizeof buf);
  // The size includes the closing NUL: of "abcdef", 4 bytes hold "abc" and the NUL in buf[3]. So
  // buf[4] is the first byte outside the given size and must keep its 'X'.
  EXPECT_EQ(store_->GetPrivateProfileString("s", "k", "", buf, 4, "CONTROL.INI"), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'X');
  EXPECT_EQ(store_->GetPrivateProfileString("s", "k", "", buf, 1, "CONTROL.INI"), 0);
  EXPECT_EQ(buf[0], '\0');
  std::memset(buf, 'X', sizeof buf);
  // With a size of zero or less there is no room even for the NUL, so the buffer is left alone;
  // with size 1 above, the NUL was still written.
  EXPECT_EQ(store_->GetPrivateProfileString("s", "k", "", buf, 0, "CONTROL.INI"), 0);
  EXPECT_EQ(store_->GetPrivateProfileString("s", "k", "", buf, -3, "CONTROL.INI"), 0);
  EXPECT_EQ(buf[0], 'X');
  EXPECT_EQ(store_->GetPrivateProfileString("s", "k", "", nullptr, 8, "CONTROL.INI"), 0);
  // The default is cut by the same rule as a value: 7 characters and the NUL fill the 8 bytes.
  EXPECT_EQ(store_->GetPrivateProfileString("s", "none", "defaultlong", buf, 8, "CONTROL.INI"), 7);
  EXPECT_STREQ(buf, "default");
  EXPECT_EQ(Get("s", "z"), "before");  // a NUL in the file ends the value
  EXPECT_EQ(store_->GetPrivateProfileString("s", "k", "d", buf, 8, nullptr), 1);
}

TEST_F(ProfileTest, NullNamesListKeysAndSections) {
  Ini("[a]\nx=1\n; c\nY=2\nx=3\n[b]\n[A]\nz=4\n");
  char buf[32];
  std::int16_t n = store_->GetPrivateProfileString("a", nullptr, "", buf, sizeof buf, "CONTROL.INI");
  // Each name ends in a NUL and one more NUL ends the list; the count leaves out that last one, so
  // "x", "Y" gives 4 and n + 1 bytes are compared. The second x is dropped as a duplicate, and z
  // is not listed because [A] repeats [a].
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n) + 1), std::string("x\0Y\0\0", 5));
  n = store_->GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "CONTROL.INI");
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n) + 1), std::string("a\0b\0\0", 5));
  // The full list needs 5 bytes. In 4, "b" is lost and the list still ends in two NULs, so the
  // count is the size less 2.
  n = store_->GetPrivateProfileString(nullptr, nullptr, "", buf, 4, "CONTROL.INI");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(buf, 4), std::string("a\0\0\0", 4));
}

TEST_F(ProfileTest, FileLocation) {
  ASSERT_FALSE(fs::exists(windir_));
  EXPECT_EQ(Write("s", "k", "v"), TRUE);
  // What the store makes itself is open to the owner only: 0700 for the directory and 0600 for the
  // file.
  EXPECT_EQ(Mode(windir_), 0700u);
  EXPECT_EQ(Mode(windir_ / "CONTROL.INI"), 0600u);
  EXPECT_EQ(ReadBytes(windir_ / "CONTROL.INI"), "[s]\nk=v\n");
  EXPECT_EQ(Get("s", "k"), "v");

  // A name with a directory part is used as given; its directory is not made.
  const std::string elsewhere = (root_ / "other.ini").string();
  EXPECT_EQ(Write("s", "k", "w", elsewhere.c_str()), TRUE);
  EXPECT_EQ(ReadBytes(elsewhere), "[s]\nk=w\n");
  EXPECT_EQ(Get("s", "k", "", elsewhere.c_str()), "w");
  const std::string missingDir = (root_ / "no" / "such.ini").string();
  EXPECT_EQ(Write("s", "k", "w", missingDir.c_str()), FALSE);
  EXPECT_FALSE(fs::exists(root_ / "no"));

  // Nested Windows directory: every missing level is made.
  ProfileStore deep(root_ / "a" / "b", trace_);
  // The mode of the outer test's directory plays no part here: neither a nor b exists before this
  // write.
  EXPECT_EQ(deep.WritePrivateProfileString("s", "k", "v", "X.INI"), TRUE);
  EXPECT_EQ(ReadBytes(root_ / "a" / "b" / "X.INI"), "[s]\nk=v\n");
}

TEST_F(ProfileTest, WritesChangeOnlyWhatTheyMust) {
  const std::string longLine(100000, 'q');
  // The expected text gives the editing rules. A replaced value changes only what lies between the
  // blanks around it, and "old ;x" is all value, as a ';' starts a comment only at the start of a
  // line. A new key goes after the section's last key line, or right under the header when there
  // is none. Added lines take the file's line ending, and a last line without one gets it first.
  // Deleting a section takes its comments and blank lines too.
  struct Case {
    std::string name, before;
    const char *section, *key, *value;
    std::string after;
  } cases[] = {
      {"replace keeps other lines and odd spacing",
       "; top\r\n[a]\r\nx=1\r\n\r\n[ScreenSaver.Drune!]\r\n  PWProtected\t=\t0  \r\nPassword=AB\r\n",
       "screensaver.drune!", "pwprotected", "1",
       "; top\r\n[a]\r\nx=1\r\n\r\n[ScreenSaver.Drune!]\r\n  PWProtected\t=\t1  \r\nPassword=AB\r\n"},
      {"replace an empty value", "[s]\nk=\nj=2\n", "s", "k", "new", "[s]\nk=new\nj=2\n"},
      {"replace with the empty value", "[s]\nk = old ;x\n", "s", "k", "", "[s]\nk = \n"},
      {"key appended after the section's last key line",
       "[s]\nk=1\n\n; comment\n[t]\nz=0\n", "s", "n", "2",
       "[s]\nk=1\nn=2\n\n; comment\n[t]\nz=0\n"},
      {"key appended to a section with no keys", "[s]\r\n; only a comment\r\n[t]\r\n", "s", "k",
       "v", "[s]\r\nk=v\r\n; only a comment\r\n[t]\r\n"},
      {"key appended after a last line without line end", "[s]\nk=1", "s", "n", "2",
       "[s]\nk=1\nn=2\n"},
      {"header is the last line, no line end", "[s]", "s", "k", "v", "[s]\nk=v\n"},
      {"section appended, no final newline", "[s]\nk=1", "t", "a", "b", "[s]\nk=1\n[t]\na=b\n"},
      {"section appended in CRLF style", "[s]\r\nk=1\r\n", "t", "a", "b",
       "[s]\r\nk=1\r\n[t]\r\na=b\r\n"},
      {"section appended to an empty file", "", "t", "a", "b", "[t]\na=b\n"},
      {"only the first of duplicate sections", "[s]\nk=1\n[S]\nk=2\n", "s", "K", "9",
       "[s]\nk=9\n[S]\nk=2\n"},
      {"only the first of duplicate keys", "[s]\nk=1\nk=2\n", "s", "k", "9", "[s]\nk=9\nk=2\n"},
      {"binary junk and NUL bytes stay",
       "\x01\xFF\0junk\n[bin]\nb=\x80\0\x7F\n[s]\nk=1\n"s, "s", "k", "2",
       "\x01\xFF\0junk\n[bin]\nb=\x80\0\x7F\n[s]\nk=2\n"s},
      {"long lines stay", "[l]\nv=" + longLine + "\n[s]\nk=1\n" + longLine, "s", "k", "22",
       "[l]\nv=" + longLine + "\n[s]\nk=22\n" + longLine},
      {"long value replaced", "[s]\nk=" + longLine + "\r\nj=1\r\n", "s", "k", "x",
       "[s]\nk=x\r\nj=1\r\n"},
      {"null value deletes the key line", "[s]\na=1\r\nb=2\n", "s", "A", nullptr, "[s]\nb=2\n"},
      {"deleting a missing key changes nothing", "[s]\na=1", "s", "zz", nullptr, "[s]\na=1"},
      {"null key deletes the section", "x\n[s]\na=1\n; c\n\n[t]\nb=2\n", "S", nullptr, nullptr,
       "x\n[t]\nb=2\n"},
      {"deleting the last section", "[t]\nb=2\n[s]\na=1", "s", nullptr, nullptr, "[t]\nb=2\n"},
      {"same value: file untouched", "[s]\n k = 1 \n", "s", "k", "1", "[s]\n k = 1 \n"},
  };
  for (const Case& c : cases) {
    fs::path p = Ini(c.before);
    // Deleting something that is not there, or writing the value already stored, also counts as
    // success.
    EXPECT_EQ(Write(c.section, c.key, c.value), TRUE) << c.name;
    EXPECT_EQ(ReadBytes(p), c.after) << c.name;
  }
}

TEST_F(ProfileTest, WrittenValueReadsBack) {
  Ini("[s]\r\nk=1\r\n");
  // The blanks around the value are lost on reading, because lookup trims them, not because the
  // write refuses them.
  EXPECT_EQ(Write("s", "Password", "  spaced value "), TRUE);
  EXPECT_EQ(Get("s", "password"), "spaced value");
  EXPECT_EQ(Write("s", "k", nullptr), TRUE);
  EXPECT_EQ(Get("s", "k"), "<default>");
  EXPECT_EQ(Write("s", nullptr, nullptr), TRUE);
  EXPECT_EQ(Get("s", "Password"), "<default>");
  EXPECT_EQ(ReadBytes(windir_ / "CONTROL.INI"), "");
}

TEST_F(ProfileTest, ReadsAfreshEveryCall) {
  Ini("[s]\nk=1\n");
  EXPECT_EQ(store_->GetPrivateProfileInt("s", "k", 0, "CONTROL.INI"), 1);
  // Both versions have the same length and come right after one another, so a copy kept from the
  // first call could not be told stale by size. Once the file is gone, the default 0 must come
  // back and not the last value.
  Ini("[s]\nk=2\n");
  EXPECT_EQ(store_->GetPrivateProfileInt("s", "k", 0, "CONTROL.INI"), 2);
  fs::remove(windir_ / "CONTROL.INI");
  EXPECT_EQ(store_->GetPrivateProfileInt("s", "k", 0, "CONTROL.INI"), 0);
}

TEST_F(ProfileTest, PermissionsAndLinks) {
  fs::path p = Ini("[s]\nk=1\n");
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  EXPECT_EQ(Write("s", "k", "2"), TRUE);
  // A rewrite keeps the mode of the file it replaces; 0600 is only for a file that is new.
  EXPECT_EQ(Mode(p), 0640u);
  EXPECT_EQ(Entries(windir_), 1);  // no temporary file left behind

  // A link named CONTROL.INI: the write goes to its target, the link stays.
  fs::path real = root_ / "real" / "target.ini";
  fs::create_directories(real.parent_path());
  WriteBytes(real, "[s]\nk=1\n");
  fs::remove(p);
  // The relative target is resolved from the link's own directory, so it leads from windir up to
  // root_ and into real. Resolving it from the working directory would miss the file.
  fs::create_symlink("../real/target.ini", p);
  EXPECT_EQ(Write("s", "k", "3"), TRUE);
  EXPECT_TRUE(fs::is_symlink(p));
  EXPECT_EQ(ReadBytes(real), "[s]\nk=3\n");
  EXPECT_EQ(Get("s", "k"), "3");

  // A dangling link: the target is made, still behind the link.
  fs::remove(real);
  EXPECT_EQ(Write("s", "k", "4"), TRUE);
  EXPECT_TRUE(fs::is_symlink(p));
  EXPECT_EQ(ReadBytes(real), "[s]\nk=4\n");
  EXPECT_EQ(Mode(real), 0600u);
}

// A failed write says so on standard error, once: the file and why, never
// the value.
TEST_F(ProfileTest, FailedWritesLeaveTheOldFile) {
  fs::path p = Ini("[s]\nk=1\n");
  // Here p is a regular file, so making or entering a directory of that name fails with "Not a
  // directory".
  ProfileStore blocked(p, trace_);  // its Windows directory is a file
  fs::create_directories(windir_ / "DIR.INI");
  const std::string control = "'" + (windir_ / "CONTROL.INI").string() + "'";
  struct Case {
    ProfileStore* store;
    LPCSTR section, key, value, file;
    std::string line;  // after "drune: the settings could not be saved to "
  } cases[] = {
      // Names that cannot be stored as one line.
      {&*store_, "s", "k", "two\nlines", "CONTROL.INI", control + ": a value cannot hold a line break"},
      {&*store_, "s", "k=x", "v", "CONTROL.INI",
       control + ": a key name cannot hold a line break or '=', nor begin with '[' or ';'"},
      {&*store_, "s]", "k", "v", "CONTROL.INI",
       control + ": a section name cannot hold a line break or ']'"},
      {&*store_, "s", "[k", "v", "CONTROL.INI",
       control + ": a key name cannot hold a line break or '=', nor begin with '[' or ';'"},
      {&*store_, nullptr, "k", "v", "CONTROL.INI", control + ": no section named"},
      {&*store_, "s", "k", "v", nullptr, "'': no file named"},
      {&*store_, "s", "k", "v", "", "'': no file named"},
      {&blocked, "s", "k", "v", "CONTROL.INI",
       "'" + (p / "CONTROL.INI").string() + "': the Windows directory cannot be made: Not a directory"},
      {&*store_, "s", "k", "v", "DIR.INI", "'" + (windir_ / "DIR.INI").string() + "': Is a directory"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.store->WritePrivateProfileString(c.section, c.key, c.value, c.file), FALSE) << c.line;
    // The whole of standard error is compared, so a second message or a value in the text would
    // fail the case.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "drune: the settings could not be saved to " + c.line + "\n");
  }
  EXPECT_EQ(ReadBytes(p), "[s]\nk=1\n");
  // The check below expects exactly one entry in this directory, so DIR.INI has to go first.
  fs::remove(windir_ / "DIR.INI");

  // Permission checks do not hold for root: run those as an ordinary user.
  auto checks = [&]() -> bool {
    // The steps are joined with &= and not &&, so all of them run even after one has failed.
    // Otherwise a failed write check would skip the chmod that gives the rights back.
    bool ok = true;
    ok &= ::chmod(windir_.c_str(), 0500) == 0;
    ok &= Write("s", "k", "2") == FALSE;
    ok &= ::chmod(windir_.c_str(), 0700) == 0;
    ok &= ReadBytes(p) == "[s]\nk=1\n";
    ok &= Entries(windir_) == 1;
    ok &= ::chmod(p.c_str(), 0200) == 0;  // unreadable: never replaced blindly
    ok &= Write("s", "k", "2") == FALSE;
    ok &= ::chmod(p.c_str(), 0600) == 0;
    ok &= ReadBytes(p) == "[s]\nk=1\n";
    return ok;
  };
  EXPECT_TRUE(drune::testing::AsOrdinaryUser(checks, {root_, windir_, p}));
}

TEST_F(ProfileTest, TraceShowsWritesButNoValues) {
  EXPECT_EQ(Write("ScreenSaver.Drune!", "PWProtected", "1"), TRUE);
  EXPECT_EQ(Write("ScreenSaver.Drune!", "Password", "SECRET"), TRUE);
  EXPECT_EQ(Write("ScreenSaver.Drune!", "Password", "bad\nvalue"), FALSE);
  EXPECT_EQ(Write("ScreenSaver.Drune!", "Password", nullptr), TRUE);
  EXPECT_EQ(Write("Gone", nullptr, nullptr), TRUE);
  // Values appear only by their length: "SECRET" as 6 and "bad\nvalue" as 9, the line break
  // counted as one. Deleting a section that does not exist is logged as ok, without a key. The
  // trace is still open here, so each line must already have reached the file.
  EXPECT_EQ(ReadBytes(tracePath_),
            "0 profile-write file=\"CONTROL.INI\" section=\"ScreenSaver.Drune!\" key=\"PWProtected\" length=1 ok\n"
            "0 profile-write file=\"CONTROL.INI\" section=\"ScreenSaver.Drune!\" key=\"Password\" length=6 ok\n"
            "0 profile-write file=\"CONTROL.INI\" section=\"ScreenSaver.Drune!\" key=\"Password\" length=9 failed\n"
            "0 profile-write file=\"CONTROL.INI\" section=\"ScreenSaver.Drune!\" key=\"Password\" delete ok\n"
            "0 profile-write file=\"CONTROL.INI\" section=\"Gone\" delete ok\n");
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;  // its shadow memory needs an unlimited address space
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs `body` in a child process and gives its exit status (128 + signal when
// killed). `limitBytes` caps the child's address space (not under the address
// sanitizer); an alarm ends a child that would hang.
int InChild(const std::function<int()>& body, rlim_t limitBytes = RLIM_INFINITY) {
  // The child gets a copy of the fixture, so `body` can use store_, but what it changes in memory
  // is lost and only the exit status comes back. The limit and the alarm are set after the fork to
  // spare the test process. _exit keeps the child from running the parent's exit handlers or
  // flushing its buffered output twice.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (limitBytes != RLIM_INFINITY && !kAddressSanitizer) {
      struct rlimit lim {limitBytes, limitBytes};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    ::alarm(60);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by the alarm gives 128 + 14 = 142 on Linux, which no body here returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST_F(ProfileTest, SpecialFilesAreUnreadableAndUnwritable) {
  fs::create_directories(windir_);
  ASSERT_EQ(::mkfifo((windir_ / "CONTROL.INI").c_str(), 0600), 0);
  // /dev/zero has no end, so a reader that collects bytes until end of file would run on until the
  // alarm.
  ASSERT_EQ(::symlink("/dev/zero", (windir_ / "ZERO.INI").c_str()), 0);
  for (const char* file : {"CONTROL.INI", "ZERO.INI", "/dev/null"}) {
    // In a child: opening a FIFO must not wait for a writer that never comes.
    int status = InChild([&] {
      char buf[16];
      // The result is carried by the exit status, since a failed EXPECT in the child would not
      // count in the parent. A length of 1 means the default "d" was given.
      bool ok = store_->GetPrivateProfileString("s", "k", "d", buf, sizeof buf, file) == 1 &&
                store_->GetPrivateProfileInt("s", "k", 5, file) == 5 &&
                store_->WritePrivateProfileString("s", "k", "v", file) == FALSE;
      return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << file;
  }
  struct stat st {};
  ASSERT_EQ(::stat((windir_ / "CONTROL.INI").c_str(), &st), 0);
  // A write that put a new regular file under the name would have replaced the FIFO or the link,
  // so both must still be what they were.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fs::is_symlink(windir_ / "ZERO.INI"));
}

TEST_F(ProfileTest, OversizedFilesAreRefusedWithoutHoldingThem) {
  // A sparse 4 GB file whose first lines set the key, read in a child whose
  // address space is far smaller than the file.
  fs::path p = Ini("[s]\nk=1\n");
  // Growing the file adds a hole and keeps the first lines, so k=1 is really there. Getting the
  // default shows that the file is refused as a whole, not read up to some limit.
  ASSERT_EQ(::truncate(p.c_str(), off_t{4} << 30), 0);
  int status = InChild(
      [&] {
        char buf[16];
        bool ok = store_->GetPrivateProfileString("s", "k", "d", buf, sizeof buf, "CONTROL.INI") == 1 &&
                  buf[0] == 'd' && store_->GetPrivateProfileInt("s", "k", 7, "CONTROL.INI") == 7 &&
                  store_->WritePrivateProfileString("s", "k", "2", "CONTROL.INI") == FALSE;
        return ok ? 0 : 1;
      },
      rlim_t{1} << 30);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fs::file_size(p), std::uintmax_t{4} << 30);

  // Up to the bound (1 MiB) a file is read and written as ever; a write that
  // would take it past the bound fails and leaves it.
  const std::string pad = "; " + std::string((1u << 20) - 20, 'x') + "\n";
  p = Ini(pad + "[s]\nk=1\n");
  EXPECT_EQ(Get("s", "k"), "1");
  EXPECT_EQ(Write("s", "k", "2"), TRUE);
  EXPECT_EQ(Get("s", "k"), "2");
  EXPECT_EQ(Write("s", "k", std::string(40, 'v').c_str()), FALSE);
  EXPECT_EQ(ReadBytes(p), pad + "[s]\nk=2\n");
}

TEST_F(ProfileTest, ByteOrderMarks) {
  const std::string bom = "\xEF\xBB\xBF";
  // A UTF-8 mark is skipped when reading and kept when writing, so a header right behind it is
  // still found. UTF-16 text is refused for writing, even without its mark. NUL bytes alone are no
  // reason to refuse: the binary case in WritesChangeOnlyWhatTheyMust is written normally.
  struct Case {
    const char* name;
    std::string before;
    const char* value;  // read before the write
    BOOL written;
    std::string after;
  } cases[] = {
      {"UTF-8 mark before the section", bom + "[ScreenSaver.Drune!]\r\nPWProtected=1\r\n", "1", TRUE,
       bom + "[ScreenSaver.Drune!]\r\nPWProtected=0\r\n"},
      {"UTF-8 mark before a key line", bom + "PWProtected=1\n", "<default>", TRUE,
       bom + "PWProtected=1\n[ScreenSaver.Drune!]\nPWProtected=0\n"},
      {"UTF-8 mark alone", bom, "<default>", TRUE, bom + "[ScreenSaver.Drune!]\nPWProtected=0\n"},
      {"UTF-16 LE", "\xFF\xFE[\0S\0]\0\r\0\n\0"s, "<default>", FALSE, "\xFF\xFE[\0S\0]\0\r\0\n\0"s},
      {"UTF-16 BE", "\xFE\xFF\0[\0S\0]"s, "<default>", FALSE, "\xFE\xFF\0[\0S\0]"s},
      {"UTF-16 LE without its mark", "[\0S\0c\0]\0"s, "<default>", FALSE, "[\0S\0c\0]\0"s},
  };
  for (const Case& c : cases) {
    fs::path p = Ini(c.before);
    EXPECT_EQ(Get("ScreenSaver.Drune!", "PWProtected"), c.value) << c.name;
    EXPECT_EQ(Write("ScreenSaver.Drune!", "PWProtected", "0"), c.written) << c.name;
    EXPECT_EQ(ReadBytes(p), c.after) << c.name;
  }
}

TEST_F(ProfileTest, WriterRemovesOnlyTemporariesLeftByAKilledWriter) {
  fs::path p = Ini("[s]\nk=1\n");
  // A leftover is known by a dot, the file's name, another dot and six letters or digits. The kept
  // names each break one part of that: eight characters, a hyphen, another file's name, no leading
  // dot.
  const std::vector<std::string> stale = {".CONTROL.INI.Ab12Cd", ".CONTROL.INI.zzzzzz"};
  const std::vector<std::string> kept = {".CONTROL.INI.toolong7", ".CONTROL.INI.ab-12c",
                                         ".OTHER.INI.Ab12Cd", "CONTROL.INI.Ab12Cd"};
  for (const auto& name : stale) WriteBytes(windir_ / name, "[s]\nPassword=STORED\n");
  for (const auto& name : kept) WriteBytes(windir_ / name, "x");
  // The name fits the pattern, so only the check of the file type can save this link.
  fs::create_symlink(p, windir_ / ".CONTROL.INI.Link99");  // not a regular file of ours
  EXPECT_EQ(Write("s", "k", "2"), TRUE);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(windir_ / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(windir_ / name)) << name;
  EXPECT_TRUE(fs::is_symlink(windir_ / ".CONTROL.INI.Link99"));
  EXPECT_EQ(ReadBytes(p), "[s]\nk=2\n");
}

TEST_F(ProfileTest, ConcurrentWritersOfDifferentKeysKeepEveryUpdate) {
  // Each writer owns one key and checks, before each write, that its last
  // value is still there: another writer's stale copy would have reverted it.
  Ini("[ScreenSaver.Drune!]\nPWProtected=0\n");
  constexpr int kWriters = 4;
  constexpr int kRounds = 60;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each writer has a store of its own, so nothing in memory is shared and only the files can
      // keep the writers in order. Its trace is not opened.
      Trace quiet;
      ProfileStore store(windir_, quiet);
      const std::string key = "Key" + std::to_string(w);
      int lost = 0;
      for (int v = 1; v <= kRounds; ++v) {
        char buf[16];
        store.GetPrivateProfileString("ScreenSaver.Drune!", key.c_str(), "0", buf, sizeof buf,
                                      "CONTROL.INI");
        // In round v the key must still hold v - 1; in round 1 it is missing and the default "0"
        // fits. If another writer had put back an older copy of the file, the number would be
        // lower. Exit status 1 means a lost update, 2 a failed write.
        if (std::atoi(buf) != v - 1) ++lost;
        if (!store.WritePrivateProfileString("ScreenSaver.Drune!", key.c_str(),
                                             std::to_string(v).c_str(), "CONTROL.INI")) {
          ::_exit(2);
        }
      }
      ::_exit(lost == 0 ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(Get("ScreenSaver.Drune!", ("Key" + std::to_string(w)).c_str()), std::to_string(kRounds));
  }
  // After 240 writes no temporary file is left; the lock files are not counted.
  EXPECT_EQ(Entries(windir_), 1);
}

TEST_F(ProfileTest, KilledWritersLeaveTheOldOrTheNewFile) {
  // A child rewrites the file over and over (each write a whole new password);
  // it is killed at a few moments; the file is always one complete version,
  // and the next write clears what the killed one left.
  const std::string big(60000, 'p');
  fs::path p = Ini("[s]\nPassword=" + big + "0\n");
  // The kills come after about 2, 5, 8, 11 and 14 ms, to hit different points of a write.
  for (int kill = 0; kill < 5; ++kill) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Trace quiet;
      ProfileStore store(windir_, quiet);
      // The counter stays within one digit, so every version of the file has the same length and a
      // cut one shows by its size.
      for (int v = 0;; v = (v + 1) % 10) {
        store.WritePrivateProfileString("s", "Password", (big + std::to_string(v)).c_str(), "CONTROL.INI");
      }
    }
    ::usleep(static_cast<useconds_t>(2000 + 3000 * kill));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string now = ReadBytes(p);
    // "[s]\nPassword=" is 13 bytes, and the digit and the line end make 15. Which digit it is
    // depends on the moment of the kill, so the next line leaves it out.
    ASSERT_EQ(now.size(), big.size() + 15) << "a cut file after kill " << kill;
    EXPECT_EQ(now.substr(0, 13 + big.size()), "[s]\nPassword=" + big);
    // These writes must succeed although the last writer died at an unknown point, perhaps in the
    // middle of its work. Adding k and deleting it again brings the file back to the length that
    // the next round checks.
    EXPECT_EQ(Write("s", "k", std::to_string(kill).c_str()), TRUE);
    EXPECT_EQ(Write("s", "k", nullptr), TRUE);
    EXPECT_EQ(Entries(windir_), 1) << "leftovers after kill " << kill;
  }
}

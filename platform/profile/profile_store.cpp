#include "profile/profile_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/trace.h"
#include "files/fd.h"
#include "files/output_file.h"
#include "text/cp1252.h"
#include "text/quote.h"

namespace drune::platform {

namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One line of the file as offsets into its text: content is [begin, end),
// the line end (LF or CR LF, none on a last line without one) is [end, next).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  Line span;
  LineKind kind = LineKind::Other;
  std::string_view name;          // section or key name, trimmed
  std::size_t valueBegin = 0;     // trimmed value, offsets into the text
  std::size_t valueEnd = 0;
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool StartsWithBom(std::string_view text) { return text.substr(0, kUtf8Bom.size()) == kUtf8Bom; }

// A UTF-8 byte-order mark before the first line is not part of it (and stays
// in the file when it is rewritten, since edits keep every byte they skip).
std::vector<ParsedLine> Parse(const std::string& text) {
  std::vector<ParsedLine> lines;
  std::size_t pos = StartsWithBom(text) ? kUtf8Bom.size() : 0;
  const std::size_t size = text.size();
  while (pos < size) {
    ParsedLine line;
    std::size_t nl = text.find('\n', pos);
    line.span.begin = pos;
    if (nl == std::string::npos) {
      // A last line cut after its CR still ends there.
      line.span.end = (size > pos && text[size - 1] == '\r') ? size - 1 : size;
      line.span.next = size;
    } else {
      line.span.end = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
      line.span.next = nl + 1;
    }
    std::string_view content(text.data() + line.span.begin, line.span.end - line.span.begin);
    std::string_view trimmed = Trim(content);
    if (!trimmed.empty() && trimmed.front() == '[') {
      std::string_view inner = trimmed.substr(1);
      std::size_t close = inner.find(']');
      if (close != std::string_view::npos) inner = inner.substr(0, close);
      line.kind = LineKind::Section;
      line.name = Trim(inner);
    } else if (!trimmed.empty() && trimmed.front() != ';') {
      std::size_t eq = content.find('=');
      if (eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = Trim(content.substr(0, eq));
        std::size_t vb = eq + 1;
        while (vb < content.size() && IsBlank(content[vb])) ++vb;
        std::size_t ve = content.size();
        while (ve > vb && IsBlank(content[ve - 1])) --ve;
        line.valueBegin = line.span.begin + vb;
        line.valueEnd = line.span.begin + ve;
      }
    }
    lines.push_back(line);
    pos = line.span.next;
  }
  return lines;
}

// Where a section's lines are: its header and the lines up to the next header.
struct SectionRange {
  std::size_t header = 0;
  std::size_t end = 0;  // index of the next header, or lines.size()
};

std::optional<SectionRange> FindSection(const std::vector<ParsedLine>& lines,
                                        std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::Section || !ProfileNamesEqual(lines[i].name, name)) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].kind != LineKind::Section) ++j;
    return SectionRange{i, j};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<ParsedLine>& lines, const SectionRange& range,
                                   std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (lines[i].kind == LineKind::Key && ProfileNamesEqual(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

// The largest settings file read: sixteen times the 64 KB the original
// platform allowed. A larger one is refused like an unreadable one (defaults
// on reading, FALSE on writing), so no call holds more than this in memory.
constexpr std::size_t kMaxSettingsFile = std::size_t{1} << 20;

// Unsupported: a UTF-16 (or UTF-32) file, which we can read nothing from and
// must not rewrite as bytes.
enum class ReadStatus { Ok, Missing, Failed, Unsupported };

bool LooksWide(std::string_view text) {
  std::string_view start = text.substr(0, 2);
  if (start == "\xFF\xFE" || start == "\xFE\xFF") return true;
  return start.find('\0') != std::string_view::npos;  // UTF-16 without its mark
}

constexpr std::string_view kTooLarge = "larger than 1 MiB";

// Reads a regular file of at most kMaxSettingsFile bytes in one pass. Anything
// else (a FIFO, a device, a directory) is Failed without blocking on it. Why
// it is Failed or Unsupported goes to `why`, when given.
ReadStatus ReadSettingsFile(const fs::path& path, std::string& out, std::string* why = nullptr) {
  auto failed = [why](std::string_view reason) {
    if (why != nullptr) *why = reason;
    return ReadStatus::Failed;
  };
  out.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? ReadStatus::Missing : failed(ErrorText(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed(ErrorText(errno));
  if (S_ISDIR(st.st_mode)) return failed(ErrorText(EISDIR));
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxSettingsFile) {
    return failed(kTooLarge);
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(ErrorText(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxSettingsFile) return failed(kTooLarge);  // it grew while we read
  }
  if (!LooksWide(out)) return ReadStatus::Ok;
  if (why != nullptr) *why = "a file of wide characters (UTF-16), which is not rewritten";
  return ReadStatus::Unsupported;
}

// The value of section/key in the file, or nothing.
std::optional<std::string> Lookup(const fs::path& path, std::string_view section,
                                  std::string_view key) {
  std::string text;
  if (ReadSettingsFile(path, text) != ReadStatus::Ok) return std::nullopt;
  std::vector<ParsedLine> lines = Parse(text);
  std::optional<SectionRange> range = FindSection(lines, section);
  if (!range) return std::nullopt;
  std::optional<std::size_t> at = FindKey(lines, *range, key);
  if (!at) return std::nullopt;
  std::string value = text.substr(lines[*at].valueBegin, lines[*at].valueEnd - lines[*at].valueBegin);
  // The caller sees a C string: a stray NUL in the file ends the value.
  value.resize(std::strlen(value.c_str()));
  return value;
}

// Lookup, with running out of memory as a missing value.
std::optional<std::string> LookupOrNothing(const fs::path& path, std::string_view section,
                                           std::string_view key) {
  try {
    return Lookup(path, section, key);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Copies `text` cut to size - 1 and terminated; returns the bytes copied.
std::int16_t CopyOut(std::string_view text, LPSTR buffer, std::int16_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<std::int16_t>(n);
}

// Copies a list of NUL-terminated names followed by one more NUL, cut to fit.
std::int16_t CopyList(const std::vector<std::string_view>& names, LPSTR buffer, std::int16_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::string list;
  for (std::string_view n : names) {
    list.append(n.substr(0, n.find('\0')));
    list.push_back('\0');
  }
  const auto cap = static_cast<std::size_t>(size);
  if (cap == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (list.size() + 1 <= cap) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    if (list.empty()) buffer[1] = '\0';
    return static_cast<std::int16_t>(list.size());
  }
  std::memcpy(buffer, list.data(), cap - 2);
  buffer[cap - 2] = '\0';
  buffer[cap - 1] = '\0';
  return static_cast<std::int16_t>(cap - 2);
}

// Follows symbolic links so that a write goes to the file they name; nothing,
// with errno set, when they cannot be followed.
std::optional<fs::path> FollowLinks(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) {
      errno = ec.value();
      return std::nullopt;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  errno = ELOOP;
  return std::nullopt;
}

// The advisory lock that makes a write's read, edit and replace one step for
// every writer of the same file: flock on ".NAME.lock" beside it (never
// through a link). Waits a bounded time for another writer, then gives up:
// nothing when not held, and why in `why`.
std::optional<LockFile> LockWriters(const fs::path& target, std::string& why) {
  constexpr std::chrono::milliseconds kWait{10000};
  constexpr std::chrono::milliseconds kStep{2};
  std::optional<LockFile> lock = LockFile::Open(
      target.parent_path() / ("." + target.filename().string() + ".lock"), LockFile::ReadOnly::OnDenied);
  if (!lock) {
    why = ErrorText(errno);
  } else if (!lock->Lock(kWait, kStep)) {
    why = lock->Error() == EWOULDBLOCK ? "another program kept it locked for 10 seconds"
                                       : "cannot lock it: " + ErrorText(lock->Error());
    lock.reset();
  }
  return lock;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What ends the file's last line before a line is added after it: nothing
// when it has its line end (or there is no line), the LF of a cut CR LF, else
// the file's line end.
std::string Closing(std::string_view text, const std::string& eol) {
  if (text.empty() || text.back() == '\n' || text == kUtf8Bom) return {};
  return text.back() == '\r' ? std::string("\n") : eol;
}

// The text of the file after the change. `key` null deletes the section,
// `value` null the key.
std::string Edit(const std::string& text, std::string_view section, const char* key,
                                const char* value) {
  const std::string eol = [&] {
    std::size_t nl = text.find('\n');
    return (nl != std::string::npos && nl > 0 && text[nl - 1] == '\r') ? std::string("\r\n")
                                                                       : std::string("\n");
  }();
  std::vector<ParsedLine> lines = Parse(text);
  std::optional<SectionRange> range = FindSection(lines, section);

  auto spliced = [&](std::size_t from, std::size_t to, std::string_view insert) {
    std::string out;
    out.reserve(text.size() - (to - from) + insert.size());
    out.append(text, 0, from);
    out.append(insert);
    out.append(text, to, std::string::npos);
    return out;
  };

  if (key == nullptr) {
    if (!range) return text;
    std::size_t from = lines[range->header].span.begin;
    std::size_t to = range->end < lines.size() ? lines[range->end].span.begin : text.size();
    return spliced(from, to, {});
  }

  std::string_view keyName = Trim(key);
  std::optional<std::size_t> at;
  if (range) at = FindKey(lines, *range, keyName);

  if (value == nullptr) {
    if (!at) return text;
    return spliced(lines[*at].span.begin, lines[*at].span.next, {});
  }

  std::string_view val = value;
  if (at) return spliced(lines[*at].valueBegin, lines[*at].valueEnd, val);

  std::string entry;
  entry.append(keyName).append("=").append(val).append(eol);
  if (range) {
    // After the section's last key line, or right after its header.
    std::size_t after = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
      if (lines[i].kind == LineKind::Key) after = i;
    }
    const Line& span = lines[after].span;
    if (span.next == text.size()) entry.insert(0, Closing(text, eol));
    return spliced(span.next, span.next, entry);
  }

  std::string added;
  added += Closing(text, eol);
  added.append("[").append(section).append("]").append(eol).append(entry);
  return spliced(text.size(), text.size(), added);
}

}  // namespace

bool ProfileNamesEqual(std::string_view a, std::string_view b) { return EqualNoCase1252(a, b); }

ProfileStore::ProfileStore(std::filesystem::path windir, Trace& trace)
    : windir_(std::move(windir)), trace_(trace) {}

std::filesystem::path ProfileStore::Resolve(std::string_view file) const {
  if (file.find('/') == std::string_view::npos) return windir_ / fs::path(file);
  return fs::path(file);
}

UINT ProfileStore::GetPrivateProfileInt(LPCSTR section, LPCSTR key, std::int16_t nDefault,
                                        LPCSTR file) const {
  const auto fallback = static_cast<UINT>(nDefault);
  if (section == nullptr || key == nullptr || file == nullptr || *file == '\0') return fallback;
  std::optional<std::string> value = LookupOrNothing(Resolve(file), Trim(section), Trim(key));
  if (!value) return fallback;
  unsigned n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') break;
    n = (n * 10u + static_cast<unsigned>(c - '0')) & 0xFFFFu;
  }
  return static_cast<UINT>(n);
}

std::int16_t ProfileStore::GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR lpDefault,
                                                   LPSTR buffer, std::int16_t size,
                                                   LPCSTR file) const {
  if (buffer == nullptr || size <= 0) return 0;
  std::string_view fallback = lpDefault != nullptr ? lpDefault : "";
  if (file == nullptr || *file == '\0') return CopyOut(fallback, buffer, size);
  const fs::path path = Resolve(file);

  if (section == nullptr || key == nullptr) {
    std::string text;
    std::vector<std::string_view> names;
    try {
      if (ReadSettingsFile(path, text) != ReadStatus::Ok) text.clear();
      std::vector<ParsedLine> lines = Parse(text);
      auto add = [&](std::string_view name) {
        for (std::string_view seen : names) {
          if (ProfileNamesEqual(seen, name)) return;
        }
        names.push_back(name);
      };
      if (section == nullptr) {
        for (const ParsedLine& l : lines) {
          if (l.kind == LineKind::Section) add(l.name);
        }
      } else if (std::optional<SectionRange> range = FindSection(lines, Trim(section))) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
          if (lines[i].kind == LineKind::Key) add(lines[i].name);
        }
      }
    } catch (const std::bad_alloc&) {
      names.clear();  // out of memory reads as an empty file
    }
    return CopyList(names, buffer, size);
  }

  std::optional<std::string> value = LookupOrNothing(path, Trim(section), Trim(key));
  return CopyOut(value ? std::string_view(*value) : fallback, buffer, size);
}

BOOL ProfileStore::WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value,
                                             LPCSTR file) {
  // All three null: flush the cache; nothing is cached here.
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
  std::string_view fileName = file != nullptr ? file : "";
  std::string_view sectionName = section != nullptr ? section : "";
  bool ok = false;
  std::string why = "no section named";
  try {
    ok = section != nullptr && Store(fileName, sectionName, key, value, why);
  } catch (const std::bad_alloc&) {
    ok = false;  // out of memory is a failed write, never an abort
    why = "out of memory";
  }
  // The module's own message box tells the user; this line names the file
  // and why, for whoever reads standard error (never the value).
  if (!ok) {
    std::fprintf(stderr, "drune: the settings could not be saved to %s: %s\n",
                 QuotedForMessage(fileName.empty() ? "" : Resolve(fileName).string()).c_str(),
                 why.c_str());
  }

  std::string fields = "file=" + Trace::Quoted(fileName) + " section=" + Trace::Quoted(sectionName);
  if (key != nullptr) fields += " key=" + Trace::Quoted(key);
  if (key == nullptr || value == nullptr) {
    fields += " delete";
  } else {
    fields += " length=" + std::to_string(std::strlen(value));
  }
  fields += ok ? " ok" : " failed";
  trace_.Event("profile-write", fields);
  return ok ? TRUE : FALSE;
}

bool ProfileStore::Store(std::string_view file, std::string_view section, const char* key,
                         const char* value, std::string& why) {
  auto fail = [&why](std::string reason) {
    why = std::move(reason);
    return false;
  };
  if (file.empty()) return fail("no file named");
  section = Trim(section);
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos) {
    return fail("a section name cannot hold a line break or ']'");
  }
  if (key != nullptr) {
    std::string_view k = Trim(key);
    if (HasLineBreak(k) || k.find('=') != std::string_view::npos ||
        (!k.empty() && (k.front() == '[' || k.front() == ';'))) {
      return fail("a key name cannot hold a line break or '=', nor begin with '[' or ';'");
    }
  }
  if (value != nullptr && HasLineBreak(value)) return fail("a value cannot hold a line break");

  const bool bare = file.find('/') == std::string_view::npos;
  if (bare && !EnsureDirectory(windir_)) {
    return fail("the Windows directory cannot be made: " + ErrorText(errno));
  }
  std::optional<fs::path> target = FollowLinks(Resolve(file));
  if (!target) return fail(ErrorText(errno));

  const std::optional<LockFile> lock = LockWriters(*target, why);
  if (!lock) return false;
  RemoveStaleTemporaries(*target);  // no other writer runs now: these are a killed one's

  std::string text;
  ReadStatus status = ReadSettingsFile(*target, text, &why);
  // Never replace what could not be read, nor a wide-character file as bytes.
  if (status == ReadStatus::Failed || status == ReadStatus::Unsupported) return false;

  const std::string edited = Edit(text, section, key, value);
  if (status == ReadStatus::Ok && edited == text) return true;
  // Never write what we could not read back: too large, or wide after a
  // deleted first line.
  if (edited.size() > kMaxSettingsFile) return fail("it would grow " + std::string(kTooLarge));
  if (LooksWide(edited)) return fail("it would read as wide characters (UTF-16)");
  if (status == ReadStatus::Missing && (key == nullptr || value == nullptr)) return true;

  mode_t mode = 0600;
  if (status == ReadStatus::Ok) {
    struct stat st {};
    if (::stat(target->c_str(), &st) != 0) return fail(ErrorText(errno));
    mode = st.st_mode & 07777;
  }
  return ReplaceFile(*target, edited, mode, why);
}

}  // namespace drune::platform

#include "profile/profile_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "text/cp1252.h"
#include "core/trace.h"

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

std::vector<ParsedLine> Parse(const std::string& text) {
  std::vector<ParsedLine> lines;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    ParsedLine line;
    std::size_t nl = text.find('\n', pos);
    line.span.begin = pos;
    if (nl == std::string::npos) {
      line.span.end = size;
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

enum class ReadStatus { Ok, Missing, Failed };

ReadStatus ReadWholeFile(const fs::path& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadStatus::Failed;
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadStatus::Ok;
}

// The value of section/key in the file, or nothing.
std::optional<std::string> Lookup(const fs::path& path, std::string_view section,
                                  std::string_view key) {
  std::string text;
  if (ReadWholeFile(path, text) != ReadStatus::Ok) return std::nullopt;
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

// Creates a missing directory and its missing parents, owner-only.
bool EnsureDirectory(const fs::path& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir && !EnsureDirectory(parent)) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Follows symbolic links so that a write goes to the file they name.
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
    if (ec) return std::nullopt;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::nullopt;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Replaces `path` with `text`: a temporary file beside it, flushed to disk,
// renamed over the old one. `mode` is the permission set of the result.
bool ReplaceFile(const fs::path& path, std::string_view text, mode_t mode) {
  fs::path dir = path.parent_path();
  std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a correct file.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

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
    if (span.next == span.end) entry.insert(0, eol);  // the file's last line had no line end
    return spliced(span.next, span.next, entry);
  }

  std::string added;
  if (!text.empty() && text.back() != '\n') added += eol;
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
  std::optional<std::string> value = Lookup(Resolve(file), Trim(section), Trim(key));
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
    if (ReadWholeFile(path, text) == ReadStatus::Ok) {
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
    }
    return CopyList(names, buffer, size);
  }

  std::optional<std::string> value = Lookup(path, Trim(section), Trim(key));
  return CopyOut(value ? std::string_view(*value) : fallback, buffer, size);
}

BOOL ProfileStore::WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value,
                                             LPCSTR file) {
  // All three null: flush the cache; nothing is cached here.
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
  std::string_view fileName = file != nullptr ? file : "";
  std::string_view sectionName = section != nullptr ? section : "";
  bool ok = section != nullptr && file != nullptr && Store(fileName, sectionName, key, value);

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
                         const char* value) {
  if (file.empty()) return false;
  section = Trim(section);
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos) return false;
  if (key != nullptr) {
    std::string_view k = Trim(key);
    if (HasLineBreak(k) || k.find('=') != std::string_view::npos ||
        (!k.empty() && (k.front() == '[' || k.front() == ';'))) {
      return false;
    }
  }
  if (value != nullptr && HasLineBreak(value)) return false;

  const bool bare = file.find('/') == std::string_view::npos;
  if (bare && !EnsureDirectory(windir_)) return false;
  std::optional<fs::path> target = FollowLinks(Resolve(file));
  if (!target) return false;

  std::string text;
  ReadStatus status = ReadWholeFile(*target, text);
  if (status == ReadStatus::Failed) return false;  // never replace what could not be read

  const std::string edited = Edit(text, section, key, value);
  if (status == ReadStatus::Ok && edited == text) return true;
  if (status == ReadStatus::Missing && (key == nullptr || value == nullptr)) return true;

  mode_t mode = 0600;
  if (status == ReadStatus::Ok) {
    struct stat st {};
    if (::stat(target->c_str(), &st) != 0) return false;
    mode = st.st_mode & 07777;
  }
  return ReplaceFile(*target, edited, mode);
}

}  // namespace drune::platform

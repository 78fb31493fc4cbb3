// The settings store on a fuzzed CONTROL.INI, through real files.
//
// Input: one operation byte, then section, key and value separated by NUL
// bytes, then the file's bytes. The write must change nothing but the edited
// line (or add one), leave every other key's value as it was, read back what
// it stored, and leave the file untouched byte for byte when it fails.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile_store.h"
#include "text/cp1252.h"
#include "core/trace.h"

namespace fs = std::filesystem;
using namespace drune::platform;

namespace {

const fs::path& Windir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "drune-fuzz-profile-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Windir(), ec);
    });
    return fs::path(tmpl);
  }();
  return dir;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

constexpr std::int16_t kBuffer = 4096;

std::string Get(ProfileStore& store, const char* section, const char* key) {
  std::vector<char> buf(kBuffer);
  std::int16_t n = store.GetPrivateProfileString(section, key, "\x01missing", buf.data(), kBuffer,
                                                 "CONTROL.INI");
  if (n < 0 || n >= kBuffer || buf[static_cast<std::size_t>(n)] != '\0') std::abort();
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// The names in a NUL-separated list as GetPrivateProfileString gives them.
std::vector<std::string> Names(ProfileStore& store, const char* section) {
  std::vector<char> buf(kBuffer);
  std::int16_t n = store.GetPrivateProfileString(section, nullptr, "", buf.data(), kBuffer,
                                                 "CONTROL.INI");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
    std::string name(buf.data() + i);
    i += name.size() + 1;
    out.push_back(name);
  }
  return out;
}

// The part of `before` that differs from `after`, once the longest common
// prefix and suffix are taken away.
std::string_view Changed(std::string_view before, std::string_view after) {
  std::size_t p = 0;
  while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
  std::size_t s = 0;
  while (s < before.size() - p && s < after.size() - p &&
         before[before.size() - 1 - s] == after[after.size() - 1 - s]) {
    ++s;
  }
  return before.substr(p, before.size() - p - s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool deleteKey = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string fields[3] = {"ScreenSaver.Drune!", "PWProtected", "1"};
  for (std::string& field : fields) {
    std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) break;
    field = std::string(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  const std::string& section = fields[0];
  const std::string& key = fields[1];
  const std::string& value = fields[2];

  const fs::path file = Windir() / "CONTROL.INI";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
  }
  const std::string before = ReadAll(file);

  Trace trace;
  ProfileStore store(Windir(), trace);
  std::map<std::string, std::string> others;
  for (const std::string& name : Names(store, section.c_str())) {
    if (!EqualNoCase1252(Trimmed(name), Trimmed(key))) others[name] = Get(store, section.c_str(), name.c_str());
  }
  (void)store.GetPrivateProfileInt(section.c_str(), key.c_str(), 7, "CONTROL.INI");
  (void)Names(store, nullptr);

  const BOOL ok = store.WritePrivateProfileString(section.c_str(), key.c_str(),
                                                  deleteKey ? nullptr : value.c_str(), "CONTROL.INI");
  const std::string after = ReadAll(file);
  if (!ok) {
    if (after != before) std::abort();  // a failed write leaves the file as it was
    return 0;
  }

  // Outside the edited line nothing moved: a value change touches one line's
  // content, a deletion one whole line, an addition nothing at all.
  std::string_view changed = Changed(before, after);
  const auto breaks = static_cast<std::size_t>(std::count(changed.begin(), changed.end(), '\n'));
  if (breaks > (deleteKey ? 1u : 0u)) std::abort();

  for (const auto& [name, old] : others) {
    if (Get(store, section.c_str(), name.c_str()) != old) std::abort();
  }
  const std::string got = Get(store, section.c_str(), key.c_str());
  if (deleteKey) {
    (void)got;  // a later duplicate of the key may show through
  } else if (got != Trimmed(value).substr(0, kBuffer - 1)) {
    std::abort();
  }
  return 0;
}

// Private settings files (INI): reading and rewriting them in place.
//
// A bare file name lives in the Windows directory; a name with a directory
// part is used as given. Every call reads the file afresh, since another
// start of the module may have written it in between. A write touches only the
// line it must and replaces the file atomically (temporary file, fsync, rename).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "drune/win16.h"

namespace drune::platform {

class Trace;

class ProfileStore {
 public:
  ProfileStore(std::filesystem::path windir, Trace& trace);

  // The value's leading decimal digits as a 16-bit unsigned number; the
  // default (as UINT) when the file, section or key is missing.
  UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, std::int16_t nDefault, LPCSTR file) const;

  // Copies the value (or the default) cut to size - 1 bytes and terminated;
  // returns the number of bytes copied. A null key lists the section's keys,
  // a null section lists the sections, each name terminated and the list
  // ending with an extra NUL.
  std::int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR lpDefault, LPSTR buffer,
                                       std::int16_t size, LPCSTR file) const;

  // Sets section/key to value; a null value deletes the key, a null key
  // deletes the section. FALSE when the file cannot be written (the old file
  // is then left as it was) or a name cannot be stored (line breaks, '=' in a
  // key, ']' in a section); then one line on standard error names the file
  // and why.
  BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

  // Where `file` lives: in the Windows directory when it is a bare name.
  std::filesystem::path Resolve(std::string_view file) const;

  const std::filesystem::path& windir() const { return windir_; }

 private:
  // False with `why` (one phrase) when the write cannot be made.
  bool Store(std::string_view file, std::string_view section, const char* key, const char* value,
             std::string& why);

  std::filesystem::path windir_;
  Trace& trace_;
};

// Compares two names as the settings files do: ignoring letter case in the
// Windows-1252 character set.
bool ProfileNamesEqual(std::string_view a, std::string_view b);

}  // namespace drune::platform

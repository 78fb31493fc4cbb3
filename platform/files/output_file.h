// Writing the files the program makes (screenshots, settings files) without
// following or replacing what it must not.
//
// A regular file (or a missing one) is replaced atomically: a temporary file
// created exclusively beside it (".NAME.XXXXXX"), flushed to disk, renamed over
// it, and the directory flushed. A target that exists and is not a regular file
// (a FIFO, a device, a link such as /dev/stdout) is written into directly and
// never replaced.
// Errors come back as the reason alone ("Permission denied"); callers add the
// path.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace drune::platform {

// Creates a missing directory and its missing parents with mode 0700; an
// existing directory keeps the mode its owner gave it. False with errno set
// when it cannot be made.
bool EnsureDirectory(const std::filesystem::path& dir);

// Writes `bytes` to `path`: replaced when it is a regular file or missing,
// written into when it is another kind of file or a link; a directory is an
// error.
bool WriteOutputFile(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Replaces `path` with `bytes` atomically. With `mode` the result has exactly
// that mode; without, a new file's default (0666 less the umask).
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes,
                 std::optional<mode_t> mode, std::string& error);

// Removes the temporary files of ours for `target` that a killed writer left
// in its directory. Only safe while no other writer of that target runs.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// Creates ".NAME.XXXXXX" beside `path` exclusively, never through a link, open
// for writing with `mode` (less the umask); -1 with errno set. `temp` is its name.
int CreateTemporary(const std::filesystem::path& path, mode_t mode, std::filesystem::path& temp);

// Writes all of `data` to `fd`, retrying short writes. False with errno set.
bool WriteAll(int fd, std::string_view data);

// The text of errno `err`.
std::string ErrorText(int err);

}  // namespace drune::platform

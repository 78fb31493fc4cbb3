/*
 * Starts the drune program as a child process, feeds its standard input, gathers what it prints,
 * and picks apart the dump and trace text that results. A one-shot run and a live run share the
 * same launch, pipe-reading and reaping helpers; the live one keeps the descriptors between calls
 * so that a test can alternate sending and waiting. The trace file is read after the process has
 * been reaped, when nothing more will be written to it. The parsing helpers work on plain strings
 * and report a missing line or field as an empty string.
 */
#include "e2e_support.h"

#include <algorithm>
#include <cctype>

#include "password/password.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifndef DRUNE_BIN
#error "DRUNE_BIN must name the drune program"
#endif

namespace drune::e2e {
namespace fs = std::filesystem;

namespace {

// Directories made by TempDir, removed when the program ends.
class TempDirs {
 public:
  ~TempDirs() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    for (const auto& d : dirs_) fs::remove_all(d, ec);
  }
  fs::path Make() {
    // Tests may call RunDrune from several threads, and each run makes directories here, so the
    // list is guarded.
    std::lock_guard<std::mutex> lock(mutex_);
    std::string pattern = (fs::temp_directory_path() / "drune-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dirs_.emplace_back(pattern);
    return dirs_.back();
  }

 private:
  std::mutex mutex_;
  std::vector<fs::path> dirs_;
};

TempDirs& Dirs() {
  static TempDirs dirs;
  return dirs;
}

// What a started child leaves to its caller, who must close the three descriptors and reap the
// pid. An empty tracePath means that no trace was asked for.
struct Launch {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  fs::path tracePath;
  fs::path windir;
};

void MakePipe(int fds[2]) {
  // Close-on-exec keeps children started at the same time on other threads from holding each
  // other's write ends, which would delay end of file. The dup2 copies in the child do not carry
  // the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

Launch Start(const RunOptions& o, bool pipeScript) {
  Launch l;
  l.windir = o.windir.empty() ? TempDir() : o.windir;
  fs::path work = TempDir();
  std::vector<std::string> argv{DRUNE_BIN};
  if (o.headless) argv.push_back("--headless");
  argv.push_back("--windir=" + l.windir.string());
  if (pipeScript) {
    argv.push_back("--script=-");
  } else if (!o.script.empty()) {
    fs::path script = work / "script.txt";
    WriteFile(script, o.script);
    argv.push_back("--script=" + script.string());
  }
  if (o.trace) {
    l.tracePath = work / "trace.txt";
    argv.push_back("--trace=" + l.tracePath.string());
  }
  // The caller's arguments go last because they can end with the command text, which must follow
  // the host options.
  argv.insert(argv.end(), o.args.begin(), o.args.end());

  int in[2], out[2], err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  // The pointer array is built before fork, leaving the child with little more than dup2 and execv
  // to call. It points into argv, which must not change from here on.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execv(cargv[0], cargv.data());
    // _exit skips static destructors; a normal exit in the child would run ~TempDirs and delete
    // the parent's directories.
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end itself, reading would never
  // reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  l.pid = pid;
  l.in = in[1];
  l.out = out[0];
  l.err = err[0];
  // Writing to a child that has ended then fails with EPIPE, which WriteAll handles, instead of
  // killing the test program.
  signal(SIGPIPE, SIG_IGN);
  return l;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the run ended; what it did is in its output
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads whatever is ready on `out` / `err` into the strings; closes a pipe at its end.
void PumpPipes(int& out, int& err, std::string& outText, std::string& errText, int timeoutMs) {
  // poll ignores a negative descriptor and reports no events for it, so a pipe already closed can
  // stay in the array.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buf[65536];
  int* ends[2] = {&out, &err};
  std::string* texts[2] = {&outText, &errText};
  for (int i = 0; i < 2; ++i) {
    // A hang-up also leads to a read, since data may still be buffered; the pipe is closed once
    // read returns 0.
    if (*ends[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = read(*ends[i], buf, sizeof buf);
    if (n > 0) {
      texts[i]->append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(*ends[i]);
      *ends[i] = -1;
    }
  }
}

// Drains both pipes to their end and reaps the process, killing it after 120 s.
int Reap(pid_t pid, int& out, int& err, std::string& outText, std::string& errText) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool killed = false;
  while (out >= 0 || err >= 0) {
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // The short timeout brings the loop back to the deadline check even when the child prints
    // nothing.
    PumpPipes(out, err, outText, errText, 100);
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  // A run killed by SIGKILL (9) gives 137, as a shell would report it.
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

fs::path TempDir() { return Dirs().Make(); }

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A final line end adds no empty line, but blank lines inside the text are kept: "a\r\n\nb" gives
// "a", "" and "b".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> Events(std::string_view trace, std::string_view event) {
  std::vector<std::string> found;
  for (const auto& line : Lines(trace)) {
    std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string_view rest = std::string_view(line).substr(sp + 1);
    // The event must match as a whole word, so "pen" does not pick up an event that merely starts
    // with those letters.
    if (rest.substr(0, event.size()) == event &&
        (rest.size() == event.size() || rest[event.size()] == ' '))
      found.emplace_back(rest);
  }
  return found;
}

std::string Field(std::string_view line, std::string_view key) {
  std::string needle = std::string(key) + "=";
  std::size_t at = 0;
  while ((at = line.find(needle, at)) != std::string_view::npos) {
    // The key must start the line or follow a space. For key "h" in "width=5 h=7", the hit inside
    // "width=" is skipped and the result is "7".
    if (at == 0 || line[at - 1] == ' ') break;
    at += needle.size();
  }
  if (at == std::string_view::npos) return {};
  std::string_view v = line.substr(at + needle.size());
  if (!v.empty() && v.front() == '"') {
    std::string value;
    for (std::size_t i = 1; i < v.size() && v[i] != '"'; ++i) {
      // A backslash makes the next character literal, so an escaped quote does not end the value.
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      value += v[i];
    }
    return value;
  }
  return std::string(v.substr(0, v.find(' ')));
}

RunResult RunDrune(const RunOptions& options) {
  Launch l = Start(options, options.scriptViaPipe);
  RunResult r;
  r.windir = l.windir;
  if (options.scriptViaPipe) WriteAll(l.in, options.script);
  // Closing the input gives the child end of file; a script read from the pipe would otherwise
  // never finish.
  close(l.in);
  r.status = Reap(l.pid, l.out, l.err, r.out, r.err);
  if (!l.tracePath.empty()) r.trace = ReadFile(l.tracePath);
  return r;
}

RunResult RunDrune(std::vector<std::string> args, std::string script) {
  RunOptions o;
  o.args = std::move(args);
  o.script = std::move(script);
  return RunDrune(o);
}

LiveDrune::LiveDrune(const RunOptions& options) {
  Launch l = Start(options, true);
  pid_ = l.pid;
  in_ = l.in;
  out_ = l.out;
  err_ = l.err;
  tracePath_ = l.tracePath;
  result_.windir = l.windir;
  Send(options.script);
}

LiveDrune::~LiveDrune() {
  if (!finished_) Finish();
}

void LiveDrune::Send(std::string_view text) {
  if (in_ >= 0) WriteAll(in_, text);
}

void LiveDrune::Pump(int timeoutMs) { PumpPipes(out_, err_, result_.out, result_.err, timeoutMs); }

bool LiveDrune::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The search covers everything printed since the start, so text that arrived earlier matches at
  // once.
  while (result_.out.find(text) == std::string::npos) {
    if (out_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
    Pump(50);
  }
  return true;
}

RunResult LiveDrune::Finish() {
  if (finished_) return result_;
  // Set before the work so that a later call, or the destructor, does not reap the same pid twice.
  finished_ = true;
  if (in_ >= 0) close(in_);
  in_ = -1;
  result_.status = Reap(pid_, out_, err_, result_.out, result_.err);
  if (!tracePath_.empty()) result_.trace = ReadFile(tracePath_);
  return result_;
}

std::vector<std::string> Snapshots(const std::string& out) {
  std::vector<std::string> snaps(1);
  for (const std::string& line : Lines(out)) {
    if (line == kMark) {
      snaps.emplace_back();
    } else {
      snaps.back() += line + "\n";
    }
  }
  // The last entry holds what followed the final mark, or nothing, and is not a complete snapshot.
  snaps.pop_back();
  return snaps;
}

std::string Dialog(const std::string& snap, int templateId) {
  for (const std::string& line : Lines(snap))
    if (line.rfind("hwnd=", 0) == 0 && Field(line, "template") == std::to_string(templateId))
      return line;
  return {};
}

std::string Control(const std::string& snap, int templateId, int id) {
  // Control lines are indented under their window's line, so each unindented "hwnd=" line decides
  // whether the ids that follow belong to the wanted dialog.
  bool inside = false;
  for (const std::string& line : Lines(snap)) {
    if (line.rfind("hwnd=", 0) == 0) {
      inside = Field(line, "template") == std::to_string(templateId);
    } else if (inside && line.rfind("  hwnd=", 0) == 0 && Field(line, "id") == std::to_string(id)) {
      return line;
    }
  }
  return {};
}

bool HasFlag(const std::string& line, const std::string& flag) {
  // Padding both sides with spaces lets the first and last words match while still comparing whole
  // words: "active" is not found in "inactive".
  return (" " + line + " ").find(" " + flag + " ") != std::string::npos;
}

std::string SaverLine(const std::string& dump) {
  for (const std::string& line : Lines(dump))
    if (line.find("class=\"WindowsScreenSaverClass\"") != std::string::npos) return line;
  return {};
}

std::string WithTemplate(const std::vector<std::string>& events, int templateId, int nth) {
  for (const std::string& e : events)
    if (Field(e, "template") == std::to_string(templateId) && nth-- == 0) return e;
  return {};
}

std::string StoredForm(const std::string& password) {
  // Twenty characters plus a terminator: copy adds no zero byte itself, so the cleared buffer
  // supplies it. Longer passwords are cut.
  char buf[21] = {};
  password.copy(buf, 20);
  ConvertString(buf);
  return buf;
}

std::string Lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace drune::e2e

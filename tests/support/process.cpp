/*
 * Starts child processes with a chosen environment, collects their exit status and reads facts
 * about processes from /proc. Spawn and Reap are the base: RunTool joins them with a pipe and a
 * deadline, Stop with signals, and Server with an owner that ends what it started. A pid is good
 * for one successful Reap, after which the system may give the number to another process, so
 * Server drops its pid at that point.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace drune::testing {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

std::vector<std::string> CleanEnvironment(const std::vector<std::string>& extra) {
  // Compared as prefixes: an entry with "=" matches that one variable, while "WLR_" takes out the
  // whole family.
  static const char* const kDropped[] = {"DISPLAY=",
                                         "WAYLAND_DISPLAY=",
                                         "WAYLAND_SOCKET=",
                                         "SWAYSOCK=",
                                         "I3SOCK=",
                                         "XDG_RUNTIME_DIR=",
                                         "WLR_",
                                         "HOME=",
                                         "XDG_CONFIG_HOME="};
  auto setByExtra = [&](const char* entry) {
    for (const std::string& e : extra) {
      const std::size_t eq = e.find('=');
      // The "=" is compared too, so "HOME=/x" in extra replaces HOME but leaves "HOMEPAGE=..."
      // alone.
      if (eq != std::string::npos && std::strncmp(entry, e.c_str(), eq + 1) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool dropped = setByExtra(*e);
    for (const char* d : kDropped) dropped = dropped || std::strncmp(*e, d, std::strlen(d)) == 0;
    if (!dropped) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The program's name stands in parentheses and may itself hold blanks or ")", so fields are
    // counted from the last one: "42 (a) b) S 7" gives state S and parent 7. A process that ended
    // since the listing gives an empty line and is passed over.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid) out.push_back(std::stoi(name));
  }
  return out;
}

pid_t ChildOf(pid_t pid) {
  const std::vector<pid_t> children = ChildrenOf(pid);
  return children.empty() ? 0 : children.front();
}

std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The kernel ends each argument with a NUL, so a blank is left at the end as well: "sleep 5 ".
  for (char& c : line)
    if (c == '\0') c = ' ';
  return line;
}

std::vector<std::string> WithoutLeakChecks(std::vector<std::string> env) {
  std::string asan = "detect_leaks=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0')
    asan = std::string(old) + ":" + asan;
  env.push_back("ASAN_OPTIONS=" + asan);
  return env;
}

std::string WithLogTail(const std::string& why, const std::string& log, std::size_t tail) {
  if (log.empty()) return why;
  // Counted in bytes: with a tail of 800, a log of 1000 bytes loses its first 200 and gets "..."
  // in front.
  return why + " [log: " + (log.size() > tail ? "..." + log.substr(log.size() - tail) : log) + "]";
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd,
            const std::string& outPath, const std::string& errPath) {
  // posix_spawnp takes pointers to non-const characters, so the strings are copied. Both copies
  // must stay untouched while argv and envp point into them.
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate loses close-on-exec, so the pipe of RunTool reaches the child as descriptor 1
  // while the original closes at exec.
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Append mode lets Server send both outputs to one log: the two separate opens each write at the
  // end and do not overwrite one another.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.empty() ? "/dev/null" : errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::optional<int> Reap(pid_t pid, bool block) {
  int status = 0;
  // waitpid gives 0 while the child runs and -1 when it is not ours; both come out as nullopt.
  if (waitpid(pid, &status, block ? 0 : WNOHANG) != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Stop(pid_t pid, Millis grace) {
  // This tests whether there is a status, not its value, so an exit status of 0 counts as ended
  // too.
  if (pid <= 0 || Reap(pid, false)) return;
  kill(pid, SIGTERM);
  if (WaitUntil([&] { return Reap(pid, false).has_value(); }, grace)) return;
  kill(pid, SIGKILL);
  Reap(pid, true);
}

int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
            std::string* out, Millis timeout) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(args, env, fds[1], "", "");
  // The child has its own copy of the write end. Left open here, this one would keep read from
  // seeing the end of the file once the tool is done.
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return -1;
  }
  std::string data;
  const auto until = Clock::now() + timeout;
  bool late = false;
  for (;;) {
    // Worked out anew each round, so the timeout bounds the reading as a whole and not each wait.
    // Reading while the tool runs also keeps it from blocking on a full pipe.
    const auto left = std::chrono::duration_cast<Millis>(until - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      late = true;
      break;
    }
    char buf[65536];
    const ssize_t got = read(fds[0], buf, sizeof buf);
    if (got <= 0) break;
    data.append(buf, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (late) kill(pid, SIGKILL);
  const std::optional<int> status = Reap(pid, true);
  if (out != nullptr) *out = std::move(data);
  return late || !status ? -1 : *status;
}

std::optional<std::chrono::nanoseconds> CpuTime(pid_t pid) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  std::int64_t ns = 0;
  for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    std::int64_t onCpu = 0;
    // The first number is the thread's nanoseconds on the CPU; a thread that ended since the
    // listing adds nothing.
    if (in >> onCpu) ns += onCpu;
  }
  if (ec) return std::nullopt;
  if (ns > 0) return std::chrono::nanoseconds(ns);
  // utime and stime, the 14th and 15th fields; the name before them may hold blanks.
  std::ifstream in(proc / "stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name + 1));
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  long long user = 0, system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  // At 100 ticks a second, 150 ticks make 1.5 s.
  return std::chrono::nanoseconds((user + system) * 1000000000LL / sysconf(_SC_CLK_TCK));
}

std::optional<double> CpuShare(pid_t pid, Millis span) {
  const std::optional<std::chrono::nanoseconds> from = CpuTime(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(span);
  const std::optional<std::chrono::nanoseconds> to = CpuTime(pid);
  if (!from || !to) return std::nullopt;
  // Divided by the time measured and not by span, as a sleep may overrun: 5 ms of CPU in 500 ms
  // gives 0.01.
  return std::chrono::duration<double>(*to - *from).count() /
         std::chrono::duration<double>(Clock::now() - start).count();
}

Server::Server(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& logPath)
    : pid_(Spawn(args, env, -1, logPath, logPath)) {}

Server& Server::operator=(Server&& other) noexcept {
  if (this != &other) {
    // The process held so far is stopped first; clearing the other's pid then leaves one owner to
    // end the new one.
    End();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

// The status is handed out once: the pid is dropped with it, and later calls give -1, as for a
// Server that holds no process.
std::optional<int> Server::Ended() {
  if (pid_ <= 0) return -1;
  std::optional<int> status = Reap(pid_, false);
  if (status) pid_ = -1;
  return status;
}

void Server::End() {
  Stop(pid_);
  pid_ = -1;
}

}  // namespace drune::testing

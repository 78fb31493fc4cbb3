// Processes of the compositor fixtures: the servers they run and the tools
// they call, each with exactly the environment it is given.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace drune::testing {

// The test process's environment without what would lead a child to another
// display, compositor or user's files, and without any variable `extra` sets;
// then `extra`.
std::vector<std::string> CleanEnvironment(const std::vector<std::string>& extra);

// An SDL child's environment: SDL unloads its GL driver on the way out, and
// what the driver kept looks leaked in code no suppression can name, so
// sanitizer builds check its memory errors only (ASAN_OPTIONS gets
// detect_leaks=0).
std::vector<std::string> WithoutLeakChecks(std::vector<std::string> env);

// A failure with the last lines of a log after it (they say why a server
// ended): "why [log: ...]", or just `why` when the log is empty.
std::string WithLogTail(const std::string& why, const std::string& log, std::size_t tail = 800);

// Starts args[0] (searched in PATH) with exactly this environment; standard
// input from /dev/null, standard output to outFd (or `outPath`, or nowhere),
// standard error to `errPath` (or nowhere). -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd,
            const std::string& outPath, const std::string& errPath);

// The exit status of a child that has ended (-1 for a signal); nullopt while
// it runs (or, with block, when it is not ours).
std::optional<int> Reap(pid_t pid, bool block);

// SIGTERM, and SIGKILL once `grace` has passed; reaps it.
void Stop(pid_t pid, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// Runs a tool to its end: its exit status (-1 when it could not run or outlasted
// `timeout`, when it is killed), with its standard output in *out.
int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
            std::string* out = nullptr,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// The CPU time a process has used so far, its threads together, from /proc:
// to the nanosecond where the kernel keeps it (schedstat), else in clock
// ticks. Nothing once it has gone.
std::optional<std::chrono::nanoseconds> CpuTime(pid_t pid);
// The share of one core it uses over the next `span` (the caller sleeps
// meanwhile): 0.01 is 1 %. Nothing when it went meanwhile.
std::optional<double> CpuShare(pid_t pid, std::chrono::milliseconds span);
// The direct children of `pid` (ended ones not yet reaped too).
std::vector<pid_t> ChildrenOf(pid_t pid);
// The child of a process that has at most one (the idle watch's saver); 0 for none.
pid_t ChildOf(pid_t pid);
// A process's command line, its arguments joined by blanks; empty once it is gone.
std::string CommandLine(pid_t pid);

// Waits until `done` holds, checking every `step`; false when the time runs out.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(step);
  }
}

// A server process of a fixture: ended (Stop) when its owner goes.
class Server {
 public:
  Server() = default;
  Server(const std::vector<std::string>& args, const std::vector<std::string>& env,
         const std::string& logPath);
  ~Server() { End(); }
  Server(Server&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Server& operator=(Server&& other) noexcept;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Its exit status once it has ended; nullopt while it runs.
  std::optional<int> Ended();
  void End();

 private:
  pid_t pid_ = -1;
};

}  // namespace drune::testing

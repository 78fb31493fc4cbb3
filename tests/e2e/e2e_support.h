// Runs the real drune program for the end-to-end tests and collects what it left:
// exit status, standard output and error, the trace file, the Windows directory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drune::e2e {

struct RunOptions {
  // Host options and the command text, as on the command line, after the options
  // the helper adds (--headless, --windir, --script, --trace). Host options must
  // come before the command text, so put them first here too.
  std::vector<std::string> args{};
  std::string script{};               // empty: no --script
  bool scriptViaPipe = false;         // --script=- fed through standard input
  std::filesystem::path windir{};     // empty: a fresh temporary directory
  bool trace = true;                  // --trace=FILE, read back into RunResult::trace
  bool headless = true;               // add --headless
};

struct RunResult {
  int status = -1;                    // exit status; 128 + signal when killed
  std::string out{}, err{}, trace{};
  std::filesystem::path windir{};     // the Windows directory the run used
};

// Runs drune to its end (killed after 120 s of wall time, enough for a sanitizer build, status then 128 + 9).
// Safe to call from several threads at once.
RunResult RunDrune(const RunOptions& options);
// The same with a script given through a file.
RunResult RunDrune(std::vector<std::string> args, std::string script = "");

// A drune run that stays alive while a test feeds its script through a pipe.
// RunOptions::script is sent at once; scriptViaPipe is implied.
class LiveDrune {
 public:
  explicit LiveDrune(const RunOptions& options);
  ~LiveDrune();  // closes the pipe and reaps the process
  LiveDrune(const LiveDrune&) = delete;
  LiveDrune& operator=(const LiveDrune&) = delete;

  // Sends script text (add the line ends yourself).
  void Send(std::string_view text);
  // Reads standard output until it holds `text`; false when the run ended or the time passed.
  bool WaitForOutput(std::string_view text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Closes the script (end of input) and waits for the run's end.
  RunResult Finish();
  // The Windows directory of this run (fresh unless RunOptions::windir was given).
  const std::filesystem::path& Windir() const { return result_.windir; }

 private:
  void Pump(int timeoutMs);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  RunResult result_;
  std::filesystem::path tracePath_;
  bool finished_ = false;
};

// A fresh empty directory, removed when the test program ends.
std::filesystem::path TempDir();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The lines of `text` (without line ends).
std::vector<std::string> Lines(std::string_view text);
// The trace lines whose event word (the field after the time) is `event`,
// with the time field removed ("blt hwnd=0x0012 x=..." for event "blt").
std::vector<std::string> Events(std::string_view trace, std::string_view event);
// The value of `key=` in a dump or trace line ("" when absent); quoted values
// come back without their quotes.
std::string Field(std::string_view line, std::string_view key);

// A flag word (focus, disabled, default, ...) of a dump line.
bool HasFlag(const std::string& line, const std::string& flag);
// The saver window's line of a dump ("" when absent).
std::string SaverLine(const std::string& dump);
// The `nth` event line (from 0) whose template= is `templateId` ("" when absent).
std::string WithTemplate(const std::vector<std::string>& events, int templateId, int nth = 0);
// The stored form of a password, as the module makes it (at most 20 characters).
std::string StoredForm(const std::string& password);
// ASCII lower case.
std::string Lowered(std::string s);

// Snapshots: a script line pair "dump" + "echo @@" (kSnap) ends each one in stdout.
inline constexpr char kMark[] = "@@";
inline constexpr char kSnap[] = "dump\necho @@\n";
// The dumps a run printed, one per kSnap.
std::vector<std::string> Snapshots(const std::string& out);
// The top-level line of the dialog made from `templateId` in one dump ("" when absent).
std::string Dialog(const std::string& snap, int templateId);
// The line of control `id` inside that dialog ("" when absent).
std::string Control(const std::string& snap, int templateId, int id);

}  // namespace drune::e2e

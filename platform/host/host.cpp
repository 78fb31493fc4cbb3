#include "host/host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include "backends/headless/headless_backend.h"
#include "backends/headless/script.h"
#include "backends/sdl/sdl_backend.h"
#include "core/backend.h"
#include "core/run_stop.h"
#include "core/trace.h"
#include "drune/module.h"
#include "gfx/png.h"
#include "host/idle_watch.h"
#include "host/options.h"
#include "system/platform.h"
#include "user/instance.h"

namespace drune::host {

namespace {

using platform::Platform;

constexpr int kUsage = 2;
constexpr int kHostEnded = 3;

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// Held for the whole run: another start for the same Windows directory sees it.
class InstanceLock {
 public:
  explicit InstanceLock(const std::filesystem::path& windir) {
    std::string path = (windir / ".drune.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) other_ = true;
  }
  ~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool OtherRunning() const { return other_; }

 private:
  int fd_ = -1;
  bool other_ = false;
};

void WriteShot(Platform& p, const std::string& file) {
  std::string error;
  if (!platform::WritePng(p.screen().Pixels(), file, error)) Fail("drune: cannot write '" + file + "': " + error);
}

void PrintDump(Platform& p) {
  std::string d = p.wm().Dump();
  std::fwrite(d.data(), 1, d.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int RunHost(const std::vector<std::string>& args) {
  ParsedOptions parsed = ParseHostOptions(args, HostEnvironment::FromProcess());
  if (!parsed.ok()) {
    Fail(parsed.error);
    return kUsage;
  }
  const HostOptions& o = parsed.options;
  if (o.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", VersionLine().c_str());
    return 0;
  }
  if (o.idle) return RunIdleWatch(o);
  if (o.backend == BackendKind::Sdl && (o.script || o.maxMs)) {
    Fail(std::string("drune: ") + (o.script ? "--script" : "--max-ms") +
         " is for the headless backend");
    return kUsage;
  }

  platform::Trace trace;
  if (o.trace && !trace.Open(*o.trace)) {
    Fail("drune: cannot open trace file '" + *o.trace + "'");
    return kUsage;
  }

  // Scripts are read a line at a time, so a pipe can feed them live.
  std::ifstream scriptFile;
  std::unique_ptr<platform::script::ScriptReader> reader;
  if (o.script) {
    if (*o.script == "-") {
      reader = std::make_unique<platform::script::ScriptReader>(std::cin);
    } else {
      scriptFile.open(*o.script);
      if (!scriptFile) {
        Fail("drune: cannot read script '" + *o.script + "'");
        return kUsage;
      }
      reader = std::make_unique<platform::script::ScriptReader>(scriptFile);
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(o.windir, ec);
  if (!ec) std::filesystem::permissions(o.windir, std::filesystem::perms::owner_all,
                                        std::filesystem::perm_options::replace, ec);
  InstanceLock lock(o.windir);

  Platform* current = nullptr;
  std::unique_ptr<platform::Backend> backend;
  platform::HeadlessBackend* headless = nullptr;
  if (o.backend == BackendKind::Headless) {
    platform::HeadlessConfig config;
    if (o.screen) {
      config.width = o.screen->width;
      config.height = o.screen->height;
    }
    if (reader) config.script = [&reader] { return reader->Next(); };
    config.maxMs = o.maxMs;
    if (o.cursor) config.cursor = platform::Point{o.cursor->x, o.cursor->y};
    platform::HeadlessCallbacks callbacks;
    callbacks.cursor = [&current] { return current->wm().cursor().Position(); };
    callbacks.shot = [&current](const std::string& file) { WriteShot(*current, file); };
    callbacks.dump = [&current] { PrintDump(*current); };
    auto h = std::make_unique<platform::HeadlessBackend>(std::move(config), std::move(callbacks));
    headless = h.get();
    backend = std::move(h);
  } else {
    platform::SdlOptions sdl;
    if (o.screen) sdl.windowSize = std::make_pair(o.screen->width, o.screen->height);
    std::string error;
    backend = platform::SdlBackend::Create(sdl, error);
    if (!backend) {
      Fail("drune: cannot open the display: " + error);
      return kUsage;
    }
  }
  (void)headless;

  platform::PlatformConfig config;
  config.windir = o.windir;
  config.pen = o.pen;
  config.traceGdi = o.traceGdi;
  config.fps = o.fps;
  Platform p(config, *backend, trace, DruneResources());
  current = &p;
  int w = p.screen().Width();
  int h = p.screen().Height();
  // The cursor starts where asked, else where the display's pointer stands, else in the middle.
  if (o.cursor) {
    p.wm().cursor().Place(o.cursor->x, o.cursor->y);
  } else if (std::optional<platform::Point> at = backend->PointerPosition()) {
    p.wm().cursor().Place(at->x, at->y);
  } else {
    p.wm().cursor().Place(w / 2, h / 2);
  }

  HINSTANCE previous = lock.OtherRunning() ? platform::kPreviousInstance : 0;
  trace.Event("start", "command=" + platform::Trace::Quoted(o.command) + " previous=" +
                           (previous != 0 ? platform::Trace::Hex4(previous) : std::string("0")));
  std::vector<char> commandLine(o.command.begin(), o.command.end());
  commandLine.push_back('\0');

  int status = 0;
  try {
    std::int16_t value =
        WinMain(platform::kModuleInstance, previous, commandLine.data(), SW_SHOWNORMAL);
    trace.Event("exit", "value=" + std::to_string(value));
    status = value & 0xFF;
  } catch (const platform::RunStopped& stop) {
    status = stop.status;
  }
  p.screen().Present();
  if (o.dump) PrintDump(p);
  if (o.shot) WriteShot(p, *o.shot);
  return status;
}

}  // namespace drune::host

#include "host/host.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include "backends/headless/script.h"
#include "core/backend.h"
#include "core/exit_status.h"
#include "core/run_clock.h"
#include "core/run_stop.h"
#include "core/trace.h"
#include "drune/module.h"
#include "files/output_file.h"
#include "files/output_stream.h"
#include "gfx/png.h"
#include "host/backend_table.h"
#include "host/desktop_lock.h"
#include "host/idle_watch.h"
#include "host/options.h"
#include "host/recorder.h"
#include "profile/profile_store.h"
#include "session/logind.h"
#include "session/ready_notice.h"
#include "system/platform.h"
#include "text/quote.h"
#include "user/instance.h"

namespace drune::host {

namespace {

using platform::kExitOutputFailed;
using platform::kExitUsage;
using platform::Platform;

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

bool WriteShot(Platform& p, const std::string& file) {
  std::string error;
  if (platform::WritePng(p.screen().Pixels(), file, error)) return true;
  Fail("drune: cannot write screenshot '" + file + "': " + error);
  return false;
}

// The flush is part of the test: fwrite may only fill the buffer, so a full disk or closed pipe
// can first show in fflush.
bool PrintDump(Platform& p) {
  std::string d = p.wm().Dump();
  if (std::fwrite(d.data(), 1, d.size(), stdout) == d.size() && std::fflush(stdout) == 0) return true;
  Fail("drune: cannot write the dump to standard output: " + platform::ErrorText(errno));
  // The error flag sticks to the stream, so it is cleared to keep this failure from being counted
  // against later output.
  std::clearerr(stdout);
  return false;
}

// A linear search where the first match wins; an unknown id gives an empty view.
std::string_view ModuleString(UINT id) {
  for (const StringResource& s : DruneResources().strings)
    if (s.id == id) return s.text;
  return {};
}

RunEnd RunOnce(const HostOptions& o, const HostEnvironment& env);

const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

// A locked session is shown again only once the saver was let go (its
// password given, or without one the input that ends it, or the session's
// own unlock), or on an ending signal to an unguarded saver. Every other end
// leaves it locked, as a crash would, and says so: then true.
bool EndLock(platform::Backend& backend, bool letGo, int signal, const HostOptions& o) {
  if (!backend.Locks()) return false;
  if (letGo || (signal != 0 && !Guarded(o, std::chrono::milliseconds(backend.Now())))) {
    backend.Unlock();
    return false;
  }
  Fail(std::string("drune: the session stays locked (") +
       (signal != 0 ? std::string(SignalName(signal)) + " came to a password-protected saver"
                    : std::string("the saver ended before it was let go")) +
       ")");
  return true;
}

// logind with the run's session; null and why when there is none.
std::unique_ptr<platform::Logind> SessionLogind(const HostEnvironment& env, std::string& error) {
  std::unique_ptr<platform::Logind> logind =
      platform::Logind::Connect(env.xdgSessionId.value_or(""), error);
  if (logind && !logind->HasSession()) {
    error = logind->NoSession();
    logind.reset();
  }
  return logind;
}

// logind for a lock: the session's locked hint while the lock holds, and the
// session's own Unlock, which ends the lock as the right password would.
std::unique_ptr<platform::Logind> LogindForLock(const HostEnvironment& env) {
  std::string error;
  std::unique_ptr<platform::Logind> logind = SessionLogind(env, error);
  if (!logind) Fail("drune: " + error + "; the lock goes on without logind");
  return logind;
}

// A saver on a Wayland compositor that cannot lock: the desktop's own lock
// (through logind) where the saver would lock, with the line that says what
// guards the session; null where nothing does.
std::unique_ptr<LogindDesktopLock> DesktopLockFor(const HostOptions& o, const HostEnvironment& env,
                                                  std::unique_ptr<platform::Logind>& logind) {
  const std::string cannot =
      "drune: this compositor cannot lock the session (no ext-session-lock-v1)";
  if (!o.lock && !PasswordProtected(o.windir)) {
    Fail(cannot + ", so other programs still get input there");
    return nullptr;
  }
  std::string error;
  if (!logind) logind = SessionLogind(env, error);
  if (!logind) {
    Fail(cannot + ", so other programs still get input there, and the password prompt does not "
                  "protect the session (no desktop lock to hand it to: " + error + ")");
    return nullptr;
  }
  Fail(cannot + ": the desktop's own lock guards the session, asked for through logind at the "
                "input that ends the saver (at once when the saver loses the screen); drune's "
                "prompt is not shown");
  return std::make_unique<LogindDesktopLock>(*logind);
}

// FNV-1a in 64 bits: xor first, then a multiplication that wraps modulo 2^64. The result becomes
// part of a lock file name, so a changed hash would stop instances from meeting at the same file.
// The unsigned char keeps bytes above 0x7F from being sign-extended.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

// The module's own settings file, section and key: its strings 1001, 1002 and 1000.
bool PasswordProtected(const std::filesystem::path& windir) {
  platform::Trace untraced;
  platform::ProfileStore store(windir, untraced);
  // Copied into strings because c_str() promises the ending NUL that a string_view does not.
  const std::string file(ModuleString(1001)), section(ModuleString(1002)), key(ModuleString(1000));
  // The default of 0 makes a missing key count as unprotected.
  return store.GetPrivateProfileInt(section.c_str(), key.c_str(), 0, file.c_str()) != 0;
}

bool Guarded(const HostOptions& o, std::chrono::milliseconds sinceStart) {
  if (o.lock && sinceStart >= std::chrono::seconds(o.lockAfter.value_or(0))) return true;
  return PasswordProtected(o.windir);
}

InstanceLock::InstanceLock(const std::filesystem::path& windir,
                           const std::optional<std::filesystem::path>& runtimeDir) {
  // The Windows directory is tried first by every instance, so that two of them meet at the same
  // file.
  if (Take(windir / ".drune.lock")) return;
  // Saved before the second Take, which may overwrite reason_.
  fallbackReason_ = reason_;
  // A relative runtime directory is passed over, as it would depend on the working directory. If
  // this fails too, lock_ stays empty and OtherRunning() is false.
  if (runtimeDir && runtimeDir->is_absolute()) Take(*runtimeDir / RuntimeLockName(windir));
}

bool InstanceLock::Take(const std::filesystem::path& path) {
  std::optional<platform::LockFile> lock =
      platform::LockFile::Open(path, platform::LockFile::ReadOnly::OnAnyError);
  if (!lock) {
    reason_ = "cannot open " + platform::QuotedForMessage(path.string()) + ": " +
              platform::ErrorText(errno);
    return false;
  }
  // Not held because another has it: another instance (OtherRunning). Any
  // other failure is the file system's (no locks there): not this place.
  if (!lock->TryLock() && lock->Error() != EWOULDBLOCK && lock->Error() != EAGAIN) {
    reason_ = "cannot lock " + platform::QuotedForMessage(path.string()) + ": " +
              platform::ErrorText(lock->Error());
    return false;
  }
  // Reached both with the lock held and with another instance holding it. The open file is kept
  // either way, since OtherRunning() tells the two apart by Held().
  lock_ = std::move(lock);
  path_ = path;
  return true;
}

std::string RuntimeLockName(const std::filesystem::path& windir) {
  std::error_code ec;
  // Resolves links and dots so that different spellings of one directory give one name; the weak
  // form also accepts a path whose last parts do not exist.
  std::filesystem::path canonical =
      std::filesystem::weakly_canonical(std::filesystem::absolute(windir, ec), ec).lexically_normal();
  if (ec) canonical = windir.lexically_normal();
  // Sixteen hex digits and the NUL. The zero padding keeps the length fixed: a hash of 0xab gives
  // "drune-00000000000000ab.lock".
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(canonical.string())));
  return std::string("drune-") + hex + ".lock";
}

std::unique_ptr<platform::PasswordCheck> StartLoginCheck() {
  std::string error;
  std::unique_ptr<platform::PasswordCheck> check = platform::PasswordCheck::Start(error);
  if (!check) Fail("drune: --lock: " + error);
  return check;
}

void DieOf(int signal) {
  struct sigaction fallback {};
  // The default action must be back before the raise, or an installed handler would run instead.
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // Death by signal skips the flushing that exit() does, so buffered output is written now.
  std::fflush(nullptr);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // a blocked one acts here
}

RunEnd RunHost(const std::vector<std::string>& args) {
  const HostEnvironment env = HostEnvironment::FromProcess();
  ParsedOptions parsed = ParseHostOptions(args, env);
  if (!parsed.ok()) {
    Fail(parsed.error);
    return {kExitUsage};
  }
  const HostOptions& o = parsed.options;
  for (const std::string& note : parsed.notes) Fail(note);
  if (o.help) {
    std::fputs(HelpText().c_str(), stdout);
    return {platform::kExitOk};
  }
  if (o.version) {
    std::printf("%s\n", VersionLine().c_str());
    return {platform::kExitOk};
  }
  if (o.idle) return RunIdleWatch(o, env);
  return RunOnce(o, env);
}

namespace {

// One run of the module, on the backend the options chose.
RunEnd RunOnce(const HostOptions& o, const HostEnvironment& env) {
  // Where PAM cannot serve, no lock.
  std::unique_ptr<platform::PasswordCheck> login;
  if (o.lock && !(login = StartLoginCheck())) return {kExitUsage};

  platform::Trace trace;
  std::string traceError;
  if (o.trace && !trace.Open(*o.trace, traceError)) {
    Fail("drune: cannot open trace file '" + *o.trace + "': " + traceError);
    return {kExitUsage};
  }

  // Scripts are read a line at a time, so a pipe can feed them live.
  std::ifstream scriptFile;
  std::unique_ptr<platform::script::ScriptReader> reader;
  if (o.script) {
    if (*o.script == "-") {
      reader = std::make_unique<platform::script::ScriptReader>(std::cin);
    } else {
      std::error_code ec;
      if (std::filesystem::is_directory(*o.script, ec)) {
        Fail("drune: script '" + *o.script + "' is a directory");
        return {kExitUsage};
      }
      errno = 0;
      scriptFile.open(*o.script);
      if (!scriptFile) {
        Fail("drune: cannot read script '" + *o.script + "': " +
             platform::ErrorText(errno != 0 ? errno : EIO));
        return {kExitUsage};
      }
      reader = std::make_unique<platform::script::ScriptReader>(scriptFile);
    }
  }

  // The recording's file is made before anything runs: a run whose recording
  // cannot be written is not worth starting.
  std::unique_ptr<platform::OutputStream> recording;
  if (o.record) {
    std::string error;
    recording = platform::OutputStream::Open(*o.record, error);
    if (recording && o.recordFormat == RecordFormat::Apng && !recording->CanPatch()) {
      recording.reset();
      error = "an APNG's frame count is written last, which needs a file that can seek, not a pipe";
    }
    if (!recording) {
      Fail("drune: cannot write recording '" + *o.record + "': " + error);
      return {kExitOutputFailed};
    }
  }

  // A missing Windows directory is made owner-only; an existing one keeps its mode.
  platform::EnsureDirectory(o.windir);
  std::optional<std::filesystem::path> runtimeDir;
  if (env.xdgRuntimeDir && !env.xdgRuntimeDir->empty()) runtimeDir = *env.xdgRuntimeDir;
  InstanceLock lock(o.windir, runtimeDir);
  if (!lock.fallbackReason().empty()) {
    trace.Event("lock", "file=" + platform::Trace::Quoted(lock.path().string()) +
                            " fallback reason=" + platform::Trace::Quoted(lock.fallbackReason()));
  }
  bool outputFailed = false;

  Platform* current = nullptr;
  BackendSetup setup{o, env, trace, lock.OtherRunning()};
  if (reader) setup.script = [&reader] { return reader->Next(); };
  setup.callbacks.cursor = [&current] { return current->wm().cursor().Position(); };
  setup.callbacks.shot = [&](const std::string& file) { outputFailed |= !WriteShot(*current, file); };
  setup.callbacks.dump = [&] { outputFailed |= !PrintDump(*current); };
  std::unique_ptr<platform::Logind> logind;
  if (o.lock) logind = LogindForLock(env);
  // A saver that cannot lock hands the session to the desktop's own lock.
  std::unique_ptr<LogindDesktopLock> desktopLock;
  bool lockOnDeactivation = false;  // the host asked for it: the saver lost the screen
  // Once the saver covers every output: logind hears the session is locked
  // (unless the desktop's lock is the lock), and whoever waits for the lock
  // (the idle watch before a sleep) is told.
  setup.covered = [&logind, &desktopLock, socket = env.notifySocket.value_or("")] {
    if (logind && !desktopLock) logind->SetLockedHint(true);
    platform::SayReady(socket);
  };
  const platform::RunClock clock;
  setup.guarded = [&o, &clock] { return Guarded(o, std::chrono::milliseconds(clock.Now())); };
  setup.deactivated = [&] {
    if (!desktopLock || lockOnDeactivation || !setup.guarded()) return;
    lockOnDeactivation = true;
    trace.Event("desktop-lock", "asked by=deactivation");
    desktopLock->Lock();
  };
  MadeBackend made = MakeBackend(setup);
  if (!made.backend) return {made.status};
  const std::unique_ptr<platform::Backend> backend = std::move(made.backend);
  if (made.unlocked) desktopLock = DesktopLockFor(o, env, logind);
  bool unlockedBySession = false;
  if (logind) {
    backend->WatchAlso(logind->Poll().fd, [&]() -> std::optional<platform::InputEvent> {
      std::string error;
      if (!logind->Dispatch(error)) Fail("drune: " + error);
      platform::InputEvent stop;
      stop.kind = platform::InputEvent::Kind::Stop;
      stop.status = platform::kExitOk;
      while (std::optional<platform::Logind::Event> e = logind->Next()) {
        if (desktopLock) desktopLock->Heard(*e);
        if (e->kind != platform::Logind::Event::Kind::Unlock) continue;
        unlockedBySession = true;
        stop.opened = true;
        return stop;
      }
      // The desktop locked the session the saver lost: the saver's part is over.
      if (lockOnDeactivation && desktopLock->Progress() == platform::DesktopLock::State::kLocked) {
        trace.Event("desktop-lock", "result=locked");
        return stop;
      }
      return std::nullopt;
    });
  }

  platform::PlatformConfig config;
  config.windir = o.windir;
  config.pen = o.pen;
  config.traceGdi = o.traceGdi;
  config.dpi = backend->Dpi().value_or(96);
  config.fps = o.fps;
  config.login = login.get();
  config.lockAfterMs = o.lockAfter.value_or(0) * 1000;
  config.desktopLock = desktopLock.get();
  Platform p(config, *backend, trace, DruneResources());
  current = &p;
  // The cursor starts where asked, else where the display's pointer stands, else in the
  // middle of the primary monitor (where it already is).
  if (o.cursor) {
    p.wm().cursor().Place(o.cursor->x, o.cursor->y);
  } else if (std::optional<platform::Point> at = backend->PointerPosition()) {
    const platform::Point place = p.wm().tree().FromPixels(*at);
    p.wm().cursor().Place(place.x, place.y);
  }

  std::optional<Recorder> recorder;
  if (recording) {
    recorder.emplace(p.screen(), std::move(recording), o.recordFormat, o.recordFps, backend->Now());
    p.wm().pump().SetClockHook(&*recorder);
  }

  HINSTANCE previous = lock.OtherRunning() ? platform::kPreviousInstance : 0;
  trace.Event("start", "command=" + platform::Trace::Quoted(o.command) + " previous=" +
                           (previous != 0 ? platform::Trace::Hex4(previous) : std::string("0")));
  std::vector<char> commandLine(o.command.begin(), o.command.end());
  commandLine.push_back('\0');

  int status = 0;
  int signal = 0;
  bool letGo = false;  // the module ended its saver by itself
  try {
    std::int16_t value =
        WinMain(platform::kModuleInstance, previous, commandLine.data(), SW_SHOWNORMAL);
    trace.Event("exit", "value=" + std::to_string(value));
    status = value & 0xFF;
    letGo = p.wm().queue().HasLoopEnded();
  } catch (const platform::RunStopped& stop) {
    status = stop.status;
    signal = stop.signal;
    letGo = stop.opened;
  }
  if (unlockedBySession) trace.Event("unlock", "by=logind");
  p.screen().Present();
  if (recorder) {
    p.wm().pump().SetClockHook(nullptr);
    std::string error;
    if (!recorder->Finish(backend->Now(), error)) {
      Fail("drune: cannot write recording '" + *o.record + "': " + error);
      outputFailed = true;
    }
  }
  if (o.dump) outputFailed |= !PrintDump(p);
  if (o.shot) outputFailed |= !WriteShot(p, *o.shot);
  outputFailed |= !trace.Close();
  if (outputFailed && status != kExitUsage) status = kExitOutputFailed;
  const bool staysLocked = EndLock(*backend, letGo, signal, o);
  // The desktop's own lock keeps its hint.
  if (logind && !staysLocked && !desktopLock) {
    logind->SetLockedHint(false);
    std::string error;
    logind->Dispatch(error);
  }

  return {status, signal};
}

}  // namespace

}  // namespace drune::host

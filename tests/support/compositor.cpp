/*
 * Runs a compositor as a child process for the tests, with its own runtime directory, private
 * D-Bus daemons and a mocked logind. The directory has to be made first, because the compositor's
 * log goes there; the buses follow, then the compositor, then the wait until it is up. Each step
 * returns false on failure after storing a reason through Fail, and a stored reason makes Running
 * report false from then on.
 */
#include "support/compositor.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/xvfb.h"

namespace drune::testing {

namespace fs = std::filesystem;

Compositor::Compositor(std::string name, std::string desktop)
    : name_(std::move(name)), desktop_(std::move(desktop)) {}

Compositor::~Compositor() {
  // The process ends before its directory is removed, since its log is in there. The buses end
  // later, when the members are destroyed after this body.
  compositor_.End();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool Compositor::Fail(const std::string& why) {
  failure_ = WithLogTail(name_ + ": " + why, Log());
  return false;
}

bool Compositor::MakeRuntimeDir(const std::string& prefix, uid_t uid, gid_t gid) {
  // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real path afterwards.
  std::string tmpl = "/tmp/drune-" + prefix + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return Fail("cannot make a runtime directory");
  dir_ = tmpl;
  const fs::path home = dir_ / "home";
  std::error_code ec;
  fs::create_directory(home, ec);
  // The directory is 0700, so a compositor run as another user could not enter it unless it owned
  // it.
  const bool other = uid != geteuid();
  if (ec || chmod(dir_.c_str(), 0700) != 0 ||
      (other && (chown(dir_.c_str(), uid, gid) != 0 || chown(home.c_str(), uid, gid) != 0)))
    return Fail("cannot hand the runtime directory to the compositor's user");
  return true;
}

bool Compositor::StartSessionBus() {
  session_ = std::make_unique<DBusDaemon>(BusKind::Session);
  if (!session_->Running()) return Fail(session_->Failure());
  bus_ = std::make_unique<DBusConnection>(session_->Address());
  if (!bus_->Connected()) return Fail(bus_->Error());
  return true;
}

bool Compositor::StartLogind(const std::string& id, uid_t uid, const std::string& user) {
  system_ = std::make_unique<DBusDaemon>(BusKind::System);
  if (!system_->Running()) return Fail(system_->Failure());
  logind_ = std::make_unique<LogindMock>(*system_);
  if (!logind_->Running()) return Fail(logind_->Failure());
  if (logind_->AddSession(id, uid, user).empty() || !logind_->SetSessionForPids(id))
    return Fail("logind's mock refused session " + id + ": " + logind_->Error());
  return true;
}

bool Compositor::StartCompositor(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env) {
  compositor_ = Server(args, CleanEnvironment(env), (dir_ / "compositor.log").string());
  return compositor_.Started() || Fail("cannot run " + args[0]);
}

bool Compositor::WaitUntilUp(const std::function<std::string()>& missing, Millis timeout) {
  std::optional<int> ended;
  std::string last;
  const bool up = WaitUntil(
      [&] {
        // An ended process also stops the wait, which makes up true with nothing up; that is why
        // ended is looked at first below.
        if ((ended = compositor_.Ended())) return true;
        last = missing();
        return last.empty();
      },
      timeout);
  if (ended) return Fail("exited at start with status " + std::to_string(*ended));
  // Whole seconds: a timeout of 1500 ms is reported as 1 s.
  if (!up) return Fail("no " + last + " after " + std::to_string(timeout.count() / 1000) + " s");
  return true;
}

bool Compositor::Running() {
  if (!failure_.empty() || !compositor_.Started()) return false;
  if (auto status = compositor_.Ended())
    return Fail("exited with status " + std::to_string(*status));
  return true;
}

std::vector<std::string> Compositor::Environment() const {
  std::vector<std::string> env = {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + dir_.string(),
                                  "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=" + desktop_,
                                  "DISPLAY="};
  if (session_) env.push_back(session_->EnvironmentEntry());
  if (system_) env.push_back(system_->EnvironmentEntry());
  env.insert(env.end(), clientEnv_.begin(), clientEnv_.end());
  return env;
}


std::string Compositor::Log() const {
  return dir_.empty() ? std::string() : ReadFile(dir_ / "compositor.log");
}

}  // namespace drune::testing

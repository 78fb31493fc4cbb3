/*
 * Answers screensaver calls on the session bus and turns them into events for the program that
 * runs the saver. Start opens the bus, and Serve puts the object at both paths, watches for
 * clients that leave and claims the name last. From then on the static handlers get the service
 * back through `self`. Inhibit, UnInhibit and Drop share one inhibitor list, and only its changes
 * between empty and non-empty push events. SetActive brings the saver's state in from the other
 * side, for GetActive and GetActiveTime to report.
 */
#include "session/screensaver_service.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace drune::platform {

namespace {

// Where clients look for it: the freedesktop path, and KDE's older one.
constexpr const char* kPaths[2] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

// Whole seconds, rounded down and held within 0..INT32_MAX: 1999 ms gives 1, and a time point in
// the future gives 0 instead of wrapping to a huge unsigned value.
std::uint32_t Seconds(std::chrono::steady_clock::duration d) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return s <= 0 ? 0u : s >= INT32_MAX ? static_cast<std::uint32_t>(INT32_MAX) : static_cast<std::uint32_t>(s);
}

// "pid N, NAME" of the owner of `name`, when the bus says.
std::string Owner(sd_bus* bus, const char* name) {
  sd_bus_creds* creds = nullptr;
  if (sd_bus_get_name_creds(bus, name, SD_BUS_CREDS_PID | SD_BUS_CREDS_COMM | SD_BUS_CREDS_AUGMENT,
                            &creds) < 0) return {};
  std::string owner;
  pid_t pid = 0;
  const char* comm = nullptr;
  if (sd_bus_creds_get_pid(creds, &pid) >= 0) owner = "pid " + std::to_string(pid);
  // `comm` points into `creds`, so it is copied into `owner` before the unref below. Either part
  // may be absent; the comma appears only when both are there.
  if (sd_bus_creds_get_comm(creds, &comm) >= 0 && comm != nullptr)
    owner += (owner.empty() ? "" : ", ") + std::string(comm);
  sd_bus_creds_unref(creds);
  return owner;
}

}  // namespace

std::unique_ptr<ScreenSaverService> ScreenSaverService::Start(IdleTime idleTime, std::string& error) {
  std::unique_ptr<Bus> bus = Bus::OpenUser(error);
  if (!bus) {
    // No service exists yet whose Line() could add the name, so it is put in front by hand.
    error = std::string(kName) + ": " + error;
    return nullptr;
  }
  std::unique_ptr<ScreenSaverService> service(
      new ScreenSaverService(std::move(bus), std::move(idleTime)));
  if (!service->Serve(error)) {
    error = service->Line(error);
    return nullptr;
  }
  return service;
}

bool ScreenSaverService::Serve(std::string& error) {
  // Static because sd-bus keeps a pointer to the table for as long as the objects are registered.
  static const sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD_WITH_ARGS("Inhibit", SD_BUS_ARGS("s", application_name, "s", reason_for_inhibit),
                              SD_BUS_RESULT("u", cookie), Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD_WITH_ARGS("UnInhibit", SD_BUS_ARGS("u", cookie), SD_BUS_NO_RESULT, UnInhibit,
                              SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("SimulateUserActivity", "", "", SimulateUserActivity, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD_WITH_ARGS("GetActive", SD_BUS_NO_ARGS, SD_BUS_RESULT("b", active), GetActive,
                              SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD_WITH_ARGS("GetActiveTime", SD_BUS_NO_ARGS, SD_BUS_RESULT("u", seconds),
                              GetActiveTime, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD_WITH_ARGS("GetSessionIdleTime", SD_BUS_NO_ARGS, SD_BUS_RESULT("u", seconds),
                              GetSessionIdleTime, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL_WITH_ARGS("ActiveChanged", SD_BUS_ARGS("b", new_value), 0),
      SD_BUS_VTABLE_END,
  };
  // The objects go up before the name is requested, so a client that sees the name appear finds
  // its methods already answering.
  for (int i = 0; i < 2; ++i) {
    objects_[i] = bus_->Serve(kPaths[i], kName, kVtable, this, error);
    if (!objects_[i]) return false;
  }
  // Watched before the name is ours, so no client can leave unseen.
  owners_ = bus_->OnNameLost(nullptr, [this](const char* client) { Drop(client); }, error);
  if (!owners_) return false;
  // No queueing and no replacing: an owner keeps the name, and so do we.
  const int r = sd_bus_request_name(bus_->get(), kName, 0);
  if (r == -EEXIST) {
    const std::string owner = Owner(bus_->get(), kName);
    error = "another program owns the name" + (owner.empty() ? "" : " (" + owner + ")") +
            "; it is left to it";
    return false;
  }
  if (r < 0) {
    error = "cannot own the name (" + BusErrorText(nullptr, r) + ")";
    return false;
  }
  return true;
}

void ScreenSaverService::SetActive(bool active, Clock::time_point since) {
  const bool changed = active != active_;
  active_ = active;
  // Stored even when `active` is unchanged: a repeated SetActive(true) moves the start that
  // GetActiveTime counts from, but sends no signal.
  activeSince_ = since;
  if (!changed) return;
  for (const char* path : kPaths)
    sd_bus_emit_signal(bus_->get(), path, kName, "ActiveChanged", "b", active ? 1 : 0);
}

std::uint32_t ScreenSaverService::NewCookie() {
  // 0 is no cookie; one still held is not given again when the count wraps.
  for (;;) {
    // The unsigned count wraps from 4294967295 to 0, which is skipped, so 1 is tried next. The
    // loop ends because Inhibit caps the list at kMaxInhibitors, far below the number of cookies.
    if (++lastCookie_ == 0) continue;
    const bool held = std::any_of(inhibitors_.begin(), inhibitors_.end(),
                                  [this](const Inhibitor& i) { return i.cookie == lastCookie_; });
    if (!held) return lastCookie_;
  }
}

// Removes all that `client` held at once. Comparing before and after keeps a client that held
// nothing from causing an event: if A holds two and B one, A leaving pushes nothing, then B
// leaving pushes Uninhibited.
void ScreenSaverService::Drop(const std::string& client) {
  const bool was = Inhibited();
  std::erase_if(inhibitors_, [&](const Inhibitor& i) { return i.client == client; });
  if (was && !Inhibited()) Push({Event::Kind::Uninhibited, Clock::now()});
}

int ScreenSaverService::Inhibit(sd_bus_message* m, void* self, sd_bus_error* error) {
  auto* s = static_cast<ScreenSaverService*>(self);
  const char *application = nullptr, *reason = nullptr;
  const int r = sd_bus_message_read(m, "ss", &application, &reason);
  if (r < 0) return r;
  // Checked before NewCookie, so a refused call uses up no cookie and changes no state.
  if (s->inhibitors_.size() >= kMaxInhibitors)
    return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many inhibitors");
  const char* sender = sd_bus_message_get_sender(m);
  const std::uint32_t cookie = s->NewCookie();
  // Must come before the push_back: the list has to be still empty for the first inhibitor to be
  // noticed.
  if (!s->Inhibited()) s->Push({Event::Kind::Inhibited, Clock::now()});
  // The strings read from `m` belong to the message; Inhibitor's std::string fields copy them, so
  // they outlive the call.
  s->inhibitors_.push_back({cookie, sender != nullptr ? sender : "", application, reason});
  return sd_bus_reply_method_return(m, "u", cookie);
}

int ScreenSaverService::UnInhibit(sd_bus_message* m, void* self, sd_bus_error*) {
  auto* s = static_cast<ScreenSaverService*>(self);
  std::uint32_t cookie = 0;
  const int r = sd_bus_message_read(m, "u", &cookie);
  if (r < 0) return r;
  const char* sender = sd_bus_message_get_sender(m);
  const std::string client = sender != nullptr ? sender : "";
  // Another client's cookie, or one that is not held, changes nothing.
  const auto it = std::find_if(s->inhibitors_.begin(), s->inhibitors_.end(), [&](const Inhibitor& i) {
    return i.cookie == cookie && i.client == client;
  });
  if (it != s->inhibitors_.end()) {
    s->inhibitors_.erase(it);
    if (!s->Inhibited()) s->Push({Event::Kind::Uninhibited, Clock::now()});
  }
  // The reply is an empty success even when nothing matched, so the caller cannot tell the two
  // cases apart.
  return sd_bus_reply_method_return(m, "");
}

int ScreenSaverService::SimulateUserActivity(sd_bus_message* m, void* self, sd_bus_error*) {
  // Only queues the event; neither the inhibitors nor active_ change here.
  static_cast<ScreenSaverService*>(self)->Push({Event::Kind::Activity, Clock::now()});
  return sd_bus_reply_method_return(m, "");
}

int ScreenSaverService::GetActive(sd_bus_message* m, void* self, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "b", static_cast<ScreenSaverService*>(self)->active_ ? 1 : 0);
}

int ScreenSaverService::GetActiveTime(sd_bus_message* m, void* self, sd_bus_error*) {
  auto* s = static_cast<ScreenSaverService*>(self);
  // activeSince_ is also set when the saver stops, so it counts only while active_ is true;
  // otherwise the answer is 0.
  const std::uint32_t seconds = s->active_ ? Seconds(Clock::now() - s->activeSince_) : 0u;
  return sd_bus_reply_method_return(m, "u", seconds);
}

int ScreenSaverService::GetSessionIdleTime(sd_bus_message* m, void* self, sd_bus_error* error) {
  auto* s = static_cast<ScreenSaverService*>(self);
  // Calling an empty std::function would throw, so a service started without an idle source
  // answers with a D-Bus error instead.
  if (!s->idleTime_)
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "the idle time is not known here");
  return sd_bus_reply_method_return(m, "u", Seconds(s->idleTime_()));
}

}  // namespace drune::platform

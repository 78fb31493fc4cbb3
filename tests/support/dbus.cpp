#include "support/dbus.h"

#include <cstdlib>
#include <thread>

namespace drune::testing {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using platform::Bus;
using platform::BusMessage;
using platform::BusObject;

namespace {

const char* Variable(PrivateBus::Kind kind) {
  return kind == PrivateBus::Kind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
}

std::string Tail(const std::string& text) {
  return text.size() > 400 ? text.substr(text.size() - 400) : text;
}

}  // namespace

PrivateBus::PrivateBus(Kind kind) : kind_(kind) {
  if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) {
    failure_ = "dbus-daemon is not installed";
    return;
  }
  if (dir_.Path().empty()) {
    failure_ = "no directory for the bus";
    return;
  }
  const fs::path socket = dir_.Path() / "bus";
  const fs::path config = dir_.Path() / "bus.conf";
  const fs::path output = dir_.Path() / "daemon.out";
  WriteFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>" + std::string(kind == Kind::System ? "system" : "session") + "</type>\n"
            "  <listen>unix:path=" + socket.string() + "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow user=\"*\"/>\n"
            "    <allow own=\"*\"/>\n"
            "    <allow send_type=\"method_call\"/> <allow receive_type=\"method_call\"/>\n"
            "    <allow send_type=\"method_return\"/> <allow receive_type=\"method_return\"/>\n"
            "    <allow send_type=\"error\"/> <allow receive_type=\"error\"/>\n"
            "    <allow send_type=\"signal\"/> <allow receive_type=\"signal\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
  daemon_ = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                               "--print-address=1"},
      std::vector<std::string>{}, output);
  // It prints its address once it takes clients.
  const auto end = std::chrono::steady_clock::now() + milliseconds(5000);
  while (ReadFile(output).find("unix:path=") == std::string::npos) {
    if (!daemon_->Started() || !daemon_->Running() || std::chrono::steady_clock::now() > end) {
      failure_ = "dbus-daemon did not start: " + Tail(ReadFile(output));
      daemon_.reset();
      return;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  address_ = "unix:path=" + socket.string();
  variable_.emplace(Variable(kind_), address_);
}

PrivateBus::~PrivateBus() { daemon_.reset(); }

std::unique_ptr<Bus> PrivateBus::Connect() const {
  std::string error;
  std::unique_ptr<Bus> bus =
      kind_ == Kind::System ? Bus::OpenSystem(error) : Bus::OpenUser(error);
  if (!bus) std::fprintf(stderr, "cannot connect to the private bus: %s\n", error.c_str());
  return bus;
}

DbusMock::DbusMock(const PrivateBus& bus, const std::string& name,
                   const std::vector<std::string>& args) {
  // Debian's python, the one python3-dbusmock is installed for.
  if (std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") != 0) {
    failure_ = "python3-dbusmock is not installed";
    return;
  }
  std::unique_ptr<Bus> client = bus.Connect();
  if (!client || dir_.Path().empty()) {
    failure_ = "no client of the private bus";
    return;
  }
  const fs::path log = dir_.Path() / "mock.log";
  std::vector<std::string> argv = {"/usr/bin/python3", "-m", "dbusmock"};
  argv.insert(argv.end(), args.begin(), args.end());
  mock_ = std::make_unique<Child>(argv, std::vector<std::string>{}, log);
  const auto end = std::chrono::steady_clock::now() + milliseconds(10000);
  for (;;) {
    std::string error;
    if (client->NameHasOwner(name.c_str(), error).value_or(false)) return;
    if (!mock_->Started() || !mock_->Running() || std::chrono::steady_clock::now() > end) {
      failure_ = "python3-dbusmock did not start: " + Tail(ReadFile(log));
      mock_.reset();
      return;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

std::vector<std::vector<std::string>> MockCalls(Bus& client, const char* service, const char* path,
                                                const char* method) {
  std::vector<std::vector<std::string>> calls;
  std::string error;
  BusMessage reply = client.Call(BusObject{service, path, "org.freedesktop.DBus.Mock"},
                                 "GetMethodCalls", error, "s", method);
  if (!reply) {
    std::fprintf(stderr, "GetMethodCalls %s: %s\n", method, error.c_str());
    return calls;
  }
  sd_bus_message* m = reply.get();
  sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(tav)");
  while (sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "tav") > 0) {
    std::uint64_t when = 0;
    sd_bus_message_read(m, "t", &when);
    std::vector<std::string> args;
    sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "v");
    char type = 0;
    const char* contents = nullptr;
    while (sd_bus_message_peek_type(m, &type, &contents) > 0 && type == SD_BUS_TYPE_VARIANT) {
      sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents);
      std::string text = std::string("(") + contents + ")";
      int b = 0;
      std::uint32_t u = 0;
      std::uint64_t t = 0;
      const char* s = nullptr;
      switch (contents[0]) {
        case 'b': sd_bus_message_read_basic(m, 'b', &b); text = b ? "true" : "false"; break;
        case 'u': sd_bus_message_read_basic(m, 'u', &u); text = std::to_string(u); break;
        case 't': sd_bus_message_read_basic(m, 't', &t); text = std::to_string(t); break;
        case 's':
        case 'o': sd_bus_message_read_basic(m, contents[0], &s); text = s; break;
        default: sd_bus_message_skip(m, contents); break;
      }
      sd_bus_message_exit_container(m);
      args.push_back(text);
    }
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
    calls.push_back(args);
  }
  return calls;
}

}  // namespace drune::testing

/*
 * Runs a headless sway in a private directory under /tmp and drives it from outside with
 * command-line tools: swaymsg for commands and queries, grim for screenshots, wtype for keys. The
 * constructor calls Start, which succeeds once both sockets exist and the outputs have their
 * modes; a failure is kept as text in failure_, and Running then says false. The tools go through
 * Tool, which needs the sockets Start found. Answers from swaymsg are parsed by JsonReader into
 * Json values, and the waiting methods repeat their query until it fits or time runs out.
 */
#include "support/sway.h"

#include "support/process.h"

#include "text/utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#ifndef DRUNE_SWAY_181
// The build can set another path, and DRUNE_SWAY in the environment overrules either at run time.
#define DRUNE_SWAY_181 "/opt/drune-test/sway-1.8.1/bin/sway"
#endif

namespace drune::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr Millis kStartTimeout(10000);
constexpr Millis kToolTimeout(10000);
// The user that sway runs as when the tests run as root. Start gives this user the runtime
// directory, so it must agree with the ids in the setpriv arguments there.
constexpr uid_t kNobody = 65534;

// There is no quoting: a swaymsg argument that itself holds a blank cannot be passed through Msg
// or MsgOutput.
std::vector<std::string> SplitBlanks(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A binary PPM (P6, maxval 255) as pixels; empty when it is not one.
Image ParsePpm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 ||
      width <= 0 || height <= 0)
    return {};
  // Exactly one byte is skipped: the pixels are binary, and their first bytes may look like
  // blanks.
  in.get();  // the one blank before the pixels
  const auto start = static_cast<std::size_t>(in.tellg());
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  // Three bytes a pixel, so a 2x1 image needs 6. Data that was cut short is refused, while bytes
  // after the last pixel are ignored.
  if (data.size() - start < size) return {};
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + size));
  return image;
}

// A small recursive-descent reader of the JSON swaymsg prints.
class JsonReader {
 public:
  // Keeps a reference to the text, which must outlive the reader; ParseJson does both within one
  // expression.
  explicit JsonReader(const std::string& text) : s_(text) {}
  std::optional<Json> Document() {
    Json v;
    if (!Value(v, 0)) return std::nullopt;
    Blanks();
    // Anything but blanks after the value makes the whole text invalid, so output with a stray
    // message after it is refused.
    if (i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void Blanks() {
    while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) != nullptr) ++i_;
  }
  // Skips blanks and then takes c if it comes next. On a mismatch the blanks stay consumed but c
  // does not, so the caller can try another character.
  bool Eat(char c) {
    Blanks();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  bool Word(const char* w) {
    const std::size_t n = std::strlen(w);
    if (s_.compare(i_, n, w) != 0) return false;
    i_ += n;
    return true;
  }
  // Reads one value at i_ into v, calling itself for members and items, and leaves i_ just after
  // it. After false, v may be half filled; Document then throws the whole result away.
  bool Value(Json& v, int depth) {
    // Bounds the recursion, so deeply nested input ends in a parse failure and not in an exhausted
    // stack.
    if (depth > 200) return false;
    Blanks();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Json::Kind::Object;
      if (Eat('}')) return true;
      do {
        std::string key;
        Json member;
        // Eat takes the opening quote because Text starts after it. The key is required again
        // after each comma, so {"a":1,} fails. Members keep their order, and a repeated key is
        // stored twice.
        if (!Eat('"') || !Text(key) || !Eat(':') || !Value(member, depth + 1)) return false;
        v.members.emplace_back(std::move(key), std::move(member));
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++i_;
      v.kind = Json::Kind::Array;
      if (Eat(']')) return true;
      do {
        // The item is parsed in place at the end of the array. The reference stays good, since the
        // nested call fills that item's own lists and not this one.
        v.items.emplace_back();
        if (!Value(v.items.back(), depth + 1)) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      ++i_;
      v.kind = Json::Kind::String;
      return Text(v.text);
    }
    if (Word("true")) return v.kind = Json::Kind::Bool, v.boolean = true, true;
    if (Word("false")) return v.kind = Json::Kind::Bool, true;
    if (Word("null")) return true;
    char* end = nullptr;
    // strtod also finds where the number ends. If it takes no characters, what stands here is no
    // JSON value, as with the "]" in [1,].
    v.number = std::strtod(s_.c_str() + i_, &end);
    if (end == s_.c_str() + i_) return false;
    v.kind = Json::Kind::Number;
    i_ = static_cast<std::size_t>(end - s_.c_str());
    return true;
  }
  // The rest of a string after its opening quote; \u escapes become UTF-8.
  bool Text(std::string& out) {
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          const unsigned long cp = std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16);
          i_ += 4;
          platform::AppendUtf8(out, static_cast<char32_t>(cp));
          break;
        }
        default: out += e; break;  // \" \\ \/
      }
    }
    return false;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

// Without a rect the four values stay as the caller had them.
void ReadRect(const Json& node, int& x, int& y, int& width, int& height) {
  if (const Json* r = node.Find("rect")) {
    x = static_cast<int>(r->Number("x"));
    y = static_cast<int>(r->Number("y"));
    width = static_cast<int>(r->Number("width"));
    height = static_cast<int>(r->Number("height"));
  }
}

// Every view under node: the nodes of the tree that belong to a client.
void CollectViews(const Json& node, std::vector<SwayWindow>& views) {
  // A numeric pid is what marks a view; outputs, workspaces and plain containers have none and are
  // just descended into. A view is added before its children, so the list follows the order of the
  // tree.
  if (const Json* pid = node.Find("pid"); pid != nullptr && pid->kind == Json::Kind::Number) {
    SwayWindow w;
    w.appId = node.String("app_id");
    w.pid = static_cast<pid_t>(pid->number);
    w.focused = node.Bool("focused");
    w.fullscreen = node.Number("fullscreen_mode") != 0;
    ReadRect(node, w.x, w.y, w.width, w.height);
    views.push_back(std::move(w));
  }
  // Floating windows hang in a list of their own, and leaving it out would hide them from Windows
  // and Focused.
  for (const char* list : {"nodes", "floating_nodes"})
    if (const Json* children = node.Find(list))
      for (const Json& child : children->items) CollectViews(child, views);
}

}  // namespace

// Searches in order, so the first of repeated keys wins. The pointer leads into members and is
// good as long as this value is neither changed nor destroyed.
const Json* Json::Find(const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}
std::string Json::String(const std::string& key) const {
  // A member of another kind is treated like a missing one here and in Number and Bool. A null
  // app_id, for instance, gives an empty string.
  const Json* v = Find(key);
  return v != nullptr && v->kind == Kind::String ? v->text : std::string();
}
double Json::Number(const std::string& key, double fallback) const {
  const Json* v = Find(key);
  return v != nullptr && v->kind == Kind::Number ? v->number : fallback;
}
bool Json::Bool(const std::string& key) const {
  const Json* v = Find(key);
  return v != nullptr && v->kind == Kind::Bool && v->boolean;
}

std::optional<Json> ParseJson(const std::string& text) { return JsonReader(text).Document(); }

const char* ToString(SwayVersion version) {
  return version == SwayVersion::Debian ? "sway 1.7 (Debian)" : "sway 1.8.1";
}

Sway::Sway(SwayVersion version, std::vector<OutputMode> outputs) : version_(version) {
  if (version == SwayVersion::Debian) {
    sway_ = "/usr/bin/sway";
  } else {
    const char* env = std::getenv("DRUNE_SWAY");
    // An empty DRUNE_SWAY counts as unset.
    sway_ = env != nullptr && *env != '\0' ? fs::path(env) : fs::path(DRUNE_SWAY_181);
  }
  // Taken from the directory of the chosen sway, so the tool and the compositor come from the same
  // installation.
  swaymsg_ = sway_.parent_path() / "swaymsg";
  // With no outputs given, one with the default mode is used. The result of Start is not passed
  // on; the owner learns of a failure from Running.
  Start(outputs.empty() ? std::vector<OutputMode>{{}} : outputs);
}

Sway::~Sway() {
  // Stopped before its directory goes, as its sockets and log are in there. This also ends a sway
  // that started but failed at a later step of Start.
  if (pid_ > 0) Stop(pid_);
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool Sway::Fail(const std::string& why) {
  // The log's last 600 bytes go with the reason. Before the directory exists Log is empty, and the
  // reason stands alone. The false returned lets callers write `return Fail(...)`.
  failure_ = WithLogTail(std::string(ToString(version_)) + ": " + why, Log(), 600);
  return false;
}

bool Sway::Start(const std::vector<OutputMode>& outputs) {
  if (access(sway_.c_str(), X_OK) != 0)
    return Fail(sway_.string() + " is not installed" +
                (version_ == SwayVersion::Lock ? " (../shared/tools/build-sway.sh builds it)" : ""));
  if (access(swaymsg_.c_str(), X_OK) != 0) return Fail(swaymsg_.string() + " is not installed");

  char tmpl[] = "/tmp/drune-sway-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return Fail("cannot make a runtime directory");
  dir_ = tmpl;
  const bool root = geteuid() == 0;
  // A runtime directory has to belong to its user with mode 0700. As root, that user is the one
  // setpriv switches to, who must also be able to create the sockets here.
  if (chmod(dir_.c_str(), 0700) != 0 || (root && chown(dir_.c_str(), kNobody, kNobody) != 0))
    return Fail("cannot hand the runtime directory to the compositor's user");
  const fs::path config = dir_ / "config";
  // No bar, no borders, no swaybg: outputs show sway's clear colour. (swaybg's
  // solid colour leaves grey edges on 1.8.1 at some sizes.)
  WriteFile(config,
            "default_border none\n"
            "default_floating_border none\n"
            "xwayland disable\n");
  // The file belongs to whoever runs the tests, and a strict umask could keep the compositor's
  // user from reading it.
  chmod(config.c_str(), 0644);

  std::vector<std::string> args = {sway_.string(), "-c", config.string()};
  // setpriv drops the root ids and then executes sway in its own place, so the pid from Spawn is
  // that of sway itself.
  if (root)
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  // Outputs exist in memory only, drawing is done in software, and missing input devices are no
  // error, so no screen, GPU or seat is needed. CleanEnvironment has taken out the caller's own
  // WLR_ variables, which could change this.
  const std::vector<std::string> env =
      CleanEnvironment({"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                        "XDG_RUNTIME_DIR=" + dir_.string(), "HOME=" + dir_.string()});
  // Standard error goes to the file that Log reads; standard output is dropped.
  pid_ = Spawn(args, env, -1, "", (dir_ / "sway.log").string());
  if (pid_ <= 0) return Fail("cannot run " + args[0]);

  // The Wayland socket and the IPC socket appear once it takes clients.
  const auto until = Clock::now() + kStartTimeout;
  while (socket_.empty() || swaysock_.empty()) {
    // Looked at before the deadline, so a sway that dies early is reported with its status and not
    // as a timeout. The pid has been reaped by then and is cleared, so the destructor does not
    // signal it.
    if (auto status = Reap(pid_, false)) {
      pid_ = -1;
      return Fail("exited at start with status " + std::to_string(*status));
    }
    if (Clock::now() >= until) return Fail("no sockets in " + dir_.string() + " after 10 s");
    std::this_thread::sleep_for(Millis(5));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
      const std::string name = entry.path().filename().string();
      // The test for a socket passes over the lock file, whose name starts with "wayland-" as
      // well. The display is kept as a bare name, which clients look up in XDG_RUNTIME_DIR, but
      // the IPC socket as a full path.
      if (!entry.is_socket(ec)) continue;
      if (name.rfind("wayland-", 0) == 0) socket_ = name;
      if (name.rfind("sway-ipc.", 0) == 0) swaysock_ = entry.path().string();
    }
  }

  // Outputs stand in a row from the left: with 800x600 and 1024x768, the second goes to 800,0. The
  // headless backend brings HEADLESS-1 itself, so the first entry just sets its mode, and
  // AddOutput creates the others.
  int x = 0;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputMode& m = outputs[i];
    std::string name = "HEADLESS-1";
    const bool ok =
        i == 0 ? Msg("output HEADLESS-1 mode " + std::to_string(m.width) + "x" +
                     std::to_string(m.height) + " pos 0 0") == 0 &&
                     WaitForOutput(name, m.width, m.height, 0, 0)
               : AddOutput(m.width, m.height, x, 0, &name);
    if (!ok)
      return Fail("output " + std::to_string(i + 1) + " did not take " + std::to_string(m.width) +
                  "x" + std::to_string(m.height) + " at " + std::to_string(x) + ",0");
    x += m.width;
  }
  return true;
}

bool Sway::Running() {
  // A failure is final: after one has been recorded this stays false, even if the process is still
  // there. The first call that finds sway ended records its status and log.
  if (pid_ <= 0 || !failure_.empty()) return false;
  if (auto status = Reap(pid_, false)) {
    pid_ = -1;
    Fail("exited with status " + std::to_string(*status));
    return false;
  }
  return true;
}

std::vector<std::string> Sway::Environment() const {
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + dir_.string(), "SWAYSOCK=" + swaysock_,
          "DISPLAY="};
}

int Sway::Tool(const std::vector<std::string>& args, std::string* out) const {
  // Without a display name there is nothing to connect to, so tools fail with -1 when Start did
  // not get as far as the sockets.
  if (socket_.empty()) return -1;
  return RunTool(args,
                 CleanEnvironment({"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + dir_.string(),
                                   "SWAYSOCK=" + swaysock_}),
                 out, kToolTimeout);
}

bool Sway::Drag(int fromX, int fromY, int toX, int toY) const {
  // The pointer tool is told the extent of the whole layout, measured from 0,0 to the farthest
  // right and bottom edges of the active outputs: 800x600 beside 1024x768 gives 1824x768.
  int width = 0, height = 0;
  for (const SwayOutput& o : Outputs()) {
    if (!o.active) continue;
    width = std::max(width, o.x + o.width);
    height = std::max(height, o.y + o.height);
  }
  if (width <= 0 || height <= 0) return false;
  auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
  std::vector<std::string> args = {DRUNE_VIRTUAL_POINTER, std::to_string(width),
                                   std::to_string(height), at(fromX, fromY), "press"};
  constexpr int kSteps = 10;
  // Moves in ten steps, so clients see motion and not one jump. Multiplying before dividing makes
  // the last step land exactly on the target: from 100 to 200 it goes 110, 120 and so on to 200.
  for (int i = 1; i <= kSteps; ++i)
    args.push_back(at(fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps));
  args.insert(args.end(), {"wait=100", "release"});
  return Tool(args) == 0;
}

int Sway::Msg(const std::string& args) const {
  std::vector<std::string> argv = {swaymsg_.string()};
  for (auto& w : SplitBlanks(args)) argv.push_back(std::move(w));
  return Tool(argv);
}

std::string Sway::MsgOutput(const std::string& args) const {
  std::vector<std::string> argv = {swaymsg_.string()};
  for (auto& w : SplitBlanks(args)) argv.push_back(std::move(w));
  std::string out;
  // The exit status is dropped. If a failed call leaves no output, ParseJson refuses the empty
  // text, and Outputs and Windows return empty lists.
  Tool(argv, &out);
  return out;
}

std::vector<SwayOutput> Sway::Outputs() const {
  std::vector<SwayOutput> outputs;
  const auto json = ParseJson(MsgOutput("-r -t get_outputs"));
  if (!json) return outputs;
  for (const Json& o : json->items) {
    SwayOutput out;
    out.name = o.String("name");
    out.active = o.Bool("active");
    ReadRect(o, out.x, out.y, out.width, out.height);
    outputs.push_back(std::move(out));
  }
  return outputs;
}

std::vector<SwayWindow> Sway::Windows() const {
  std::vector<SwayWindow> views;
  if (const auto tree = ParseJson(MsgOutput("-r -t get_tree"))) CollectViews(*tree, views);
  return views;
}

std::optional<SwayWindow> Sway::Focused() const {
  for (auto& w : Windows())
    if (w.focused) return w;
  return std::nullopt;
}

bool Sway::WaitForOutput(const std::string& name, int width, int height, int x, int y,
                         Millis timeout) const {
  // The list is read at least once, even with a timeout of 0. sway may accept a command before the
  // output has changed, so the state itself is compared, size and position together.
  const auto until = Clock::now() + timeout;
  for (;;) {
    for (const SwayOutput& o : Outputs())
      if (o.name == name && o.active && o.width == width && o.height == height && o.x == x &&
          o.y == y)
        return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(Millis(10));
  }
}

bool Sway::AddOutput(int width, int height, int x, int y, std::string* name) {
  // sway picks the name of the new output, so it is found by comparing the names from before with
  // those after.
  std::vector<std::string> before;
  for (const auto& o : Outputs()) before.push_back(o.name);
  if (Msg("create_output") != 0) return false;
  std::string added;
  const auto until = Clock::now() + Millis(5000);
  while (added.empty() && Clock::now() < until) {
    for (const auto& o : Outputs())
      if (std::find(before.begin(), before.end(), o.name) == before.end()) added = o.name;
    if (added.empty()) std::this_thread::sleep_for(Millis(10));
  }
  if (added.empty()) return false;
  // Handed over before the mode is set, so the caller has the name even when the rest fails.
  if (name != nullptr) *name = added;
  return Msg("output " + added + " mode " + std::to_string(width) + "x" + std::to_string(height) +
             " pos " + std::to_string(x) + " " + std::to_string(y)) == 0 &&
         WaitForOutput(added, width, height, x, y);
}

bool Sway::RemoveOutput(const std::string& name) {
  // Success here means that the command was accepted, so the list is asked until the name is gone
  // from it.
  if (Msg("output " + name + " unplug") != 0) return false;
  const auto until = Clock::now() + Millis(5000);
  for (;;) {
    const auto outputs = Outputs();
    if (std::none_of(outputs.begin(), outputs.end(),
                     [&](const SwayOutput& o) { return o.name == name; }))
      return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(Millis(10));
  }
}

Image Sway::Shot() const {
  std::string out;
  // The "-" makes grim write to standard output, which Tool collects. Without -g the picture
  // covers the whole layout.
  if (Tool({"grim", "-t", "ppm", "-"}, &out) != 0) return {};
  return ParsePpm(out);
}

Image Sway::ShotRect(int x, int y, int width, int height) const {
  std::string out;
  // The box is one argument with a blank in it, as in "10,20 100x50", and Tool passes it on
  // unsplit.
  const std::string box = std::to_string(x) + "," + std::to_string(y) + " " +
                          std::to_string(width) + "x" + std::to_string(height);
  if (Tool({"grim", "-g", box, "-t", "ppm", "-"}, &out) != 0) return {};
  return ParsePpm(out);
}

Image Sway::ShotWhen(const std::function<bool(const Image&)>& ready, Millis timeout) const {
  const auto until = Clock::now() + timeout;
  // The last picture is returned even when time runs out, so the caller must test it again.
  // `ready` is not called with an empty picture.
  Image shot = Shot();
  while (!(!shot.Empty() && ready(shot)) && Clock::now() < until) {
    std::this_thread::sleep_for(Millis(50));
    shot = Shot();
  }
  return shot;
}

// The arguments become part of a shell command, so the caller has to quote text with blanks or
// special characters. exec puts wtype in the shell's place, so a kill at the timeout reaches it.
int Sway::Type(const std::string& wtypeArgs) const {
  // Keys sent within a few tens of milliseconds of a new virtual keyboard are
  // often lost (more of them on a busy machine): a pause, a harmless key and
  // a pause go first. The first pause also keeps a key from being down while
  // the new keyboard enters a client, which crashes SDL 2.26.
  return Tool({"/bin/sh", "-c", "exec wtype -s 150 -k Shift_L -s 50 " + wtypeArgs});
}

bool Sway::SetKeyboardLayout(const std::string& layout) const {
  return Msg("input type:keyboard xkb_layout " + layout) == 0;
}

// The app id given here is what WaitForFocus can look for. The caller owns the Child and with it
// the terminal.
std::unique_ptr<Child> Sway::Foot(const std::string& shellCommand, const std::string& appId,
                                  const fs::path& log) const {
  return std::make_unique<Child>(
      std::vector<std::string>{"foot", "--app-id=" + appId, "sh", "-c", shellCommand},
      Environment(), log);
}

// Compares with the pid sway reports for the client, so a wrapper that starts the real client as
// its child does not match; the variant with an app id suits that case. No focused window simply
// means waiting on.
bool Sway::WaitForFocus(pid_t pid, Millis timeout) const {
  const auto until = Clock::now() + timeout;
  for (;;) {
    if (const auto f = Focused(); f && f->pid == pid) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(Millis(20));
  }
}

bool Sway::WaitForFocus(const std::string& appId, Millis timeout) const {
  const auto until = Clock::now() + timeout;
  for (;;) {
    if (const auto f = Focused(); f && f->appId == appId) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(Millis(20));
  }
}

std::string Sway::Log() const { return dir_.empty() ? std::string() : ReadFile(dir_ / "sway.log"); }

}  // namespace drune::testing

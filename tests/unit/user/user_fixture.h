// The window manager under test: a fake backend whose clock the test sets,
// a platform over it with small test resources, and window and dialog
// procedures that record what they get.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/backend.h"
#include "core/run_stop.h"
#include "support/fake_backend.h"
#include "drune/module.h"
#include "drune/win16.h"
#include "gdi/gdi.h"
#include "system/platform.h"
#include "core/trace.h"
#include "user/dialog.h"
#include "user/instance.h"
#include "user/window_manager.h"

namespace drune::platform::testing {

// ---- test resources
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Template 100: the dialog keyboard's playground.
inline const DialogItemTemplate kKeysItems[] = {
    {10, "EDIT", "", 5, 5, 60, 12, kChild | WS_BORDER | WS_TABSTOP},
    {11, "BUTTON", "&Apply", 70, 5, 40, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {12, "BUTTON", "&Disabled", 115, 5, 30, 14, kChild | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON},
    {13, "STATIC", "&Name:", 5, 25, 30, 10, kChild | SS_LEFT},
    {14, "EDIT", "", 40, 25, 60, 12, kChild | WS_BORDER | WS_TABSTOP},
    {15, "BUTTON", "&Check", 5, 45, 60, 12, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
    {IDOK, "BUTTON", "OK", 70, 60, 40, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
};
// Template 101: no default button, no OK, no Cancel.
inline const DialogItemTemplate kBareItems[] = {
    {10, "EDIT", "", 5, 5, 60, 12, kChild | WS_BORDER | WS_TABSTOP},
    {11, "BUTTON", "Go", 70, 5, 40, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
};
inline const DialogTemplate kDialogs[] = {
    {100, kDialogStyle, 10, 10, 160, 80, "Keys", 8, "MS Sans Serif", kKeysItems},
    {101, kDialogStyle, 20, 20, 120, 40, "Bare", 8, "MS Sans Serif", kBareItems},
};
inline const StringResource kStrings[] = {{1, "first"}};
inline const ModuleResources kResources{
    {"CoreTest", "core test", 1024, 4096, {}}, kStrings, kDialogs, {}, {}};

constexpr HINSTANCE kInst = kModuleInstance;

// One message as a procedure received it.
struct Got {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
  bool operator==(const Got&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Got& g) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "{hwnd=0x%04X msg=0x%04X w=0x%04X l=0x%08X}", g.hwnd, g.msg, g.w,
                static_cast<unsigned>(g.l));
  return os << buf;
}

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    windir_ = std::filesystem::temp_directory_path() /
              ("drune_core_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::create_directories(windir_);
    StartPlatform();
  }

  // A fresh platform over the backend as it now stands (its size, its monitors).
  void StartPlatform() {
    platform_.reset();
    PlatformConfig config;
    config.windir = windir_;
    config.desktopLock = desktopLock;
    platform_ = std::make_unique<Platform>(config, backend, trace_, kResources);
    current_ = this;
    WNDCLASS wc{};
    wc.lpfnWndProc = &RecordingWndProc;
    wc.hInstance = kInst;
    wc.hCursor = 1;
    wc.lpszClassName = "TestWnd";
    RegisterClass(&wc);
  }
  ~CoreTest() override {
    platform_.reset();
    current_ = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(windir_, ec);
  }

  WindowManager& wm() { return platform_->wm(); }

  // A visible top-level test window.
  HWND Top(Rect r = {0, 0, 100, 100}, DWORD exStyle = 0, HWND owner = 0,
           DWORD style = WS_POPUP | WS_VISIBLE | WS_SYSMENU) {
    return CreateWindowEx(exStyle, "TestWnd", "", style, static_cast<std::int16_t>(r.left),
                          static_cast<std::int16_t>(r.top), static_cast<std::int16_t>(r.Width()),
                          static_cast<std::int16_t>(r.Height()), owner, 0, kInst, nullptr);
  }
  HWND Child(HWND parent, Rect r, int id) {
    return CreateWindowEx(0, "TestWnd", "", WS_CHILD | WS_VISIBLE, static_cast<std::int16_t>(r.left),
                          static_cast<std::int16_t>(r.top), static_cast<std::int16_t>(r.Width()),
                          static_cast<std::int16_t>(r.Height()), parent, static_cast<HMENU>(id), kInst,
                          nullptr);
  }

  void Queue(std::initializer_list<Step> steps) {
    for (const Step& s : steps) backend.steps.push_back(s);
  }
  void Queue(const std::vector<Step>& steps) {
    for (const Step& s : steps) backend.steps.push_back(s);
  }

  // The application's message loop until nothing is left to happen (or the
  // clock passes `until`). Returns the quit code when the loop saw WM_QUIT.
  std::optional<int> Pump(std::uint32_t until = 10000) {
    backend.limit = until;
    MSG m{};
    try {
      while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    } catch (const RunStopped&) {
      return std::nullopt;
    }
    return m.wParam;
  }

  // Runs dialog `tpl` through DialogBox with the recording dialog procedure;
  // `steps` run inside its modal loop, then the dialog ends with -7 unless it
  // ended already.
  int RunDialog(UINT tpl, HWND owner, const std::vector<Step>& steps) {
    Queue(steps);
    backend.steps.push_back(Do([this] {
      const DialogState* d = DialogOf(wm().tree().Find(dlg));
      if (d != nullptr && !d->ended) End(-7);
    }));
    FARPROC proc = MakeProcInstance(&RecordingDlgProc, kInst);
    backend.limit = backend.now + 10000;
    int r = DialogBox(kInst, tpl, owner, proc);
    FreeProcInstance(proc);
    return r;
  }

  // Ends the running dialog from a step; the message wakes its loop, as the
  // message that ends a dialog normally does.
  void End(int result) {
    EndDialog(dlg, static_cast<std::int16_t>(result));
    PostMessage(dlg, WM_NULL, 0, 0);
  }

  // The messages received, only those of the given numbers (all when empty).
  std::vector<Got> Only(std::initializer_list<UINT> msgs, HWND hwnd = 0) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if ((msgs.size() == 0 || std::find(msgs.begin(), msgs.end(), g.msg) != msgs.end()) &&
          (hwnd == 0 || g.hwnd == hwnd))
        out.push_back(g);
    return out;
  }
  std::vector<WORD> CommandIds() const {
    std::vector<WORD> ids;
    for (const Got& g : dlgGot)
      if (g.msg == WM_COMMAND) ids.push_back(g.w);
    return ids;
  }
  bool Received(HWND hwnd, UINT msg) const {
    return std::any_of(got.begin(), got.end(),
                       [&](const Got& g) { return g.hwnd == hwnd && g.msg == msg; });
  }

  static LRESULT RecordingWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    CoreTest& t = *current_;
    t.got.push_back({hwnd, msg, w, l});
    if (t.wndAnswer)
      if (std::optional<LRESULT> r = t.wndAnswer(hwnd, msg, w, l)) return *r;
    return DefWindowProc(hwnd, msg, w, l);
  }
  static BOOL RecordingDlgProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    CoreTest& t = *current_;
    if (msg == WM_INITDIALOG) t.dlg = hwnd;
    t.dlgGot.push_back({hwnd, msg, w, l});
    if (t.dlgAnswer)
      if (std::optional<BOOL> r = t.dlgAnswer(hwnd, msg, w, l)) return *r;
    return msg == WM_INITDIALOG ? TRUE : FALSE;
  }

  FakeBackend backend;
  DesktopLock* desktopLock = nullptr;  // the platform's, from the next StartPlatform()
  std::vector<Got> got;     // test windows
  std::vector<Got> dlgGot;  // the test dialog procedure
  HWND dlg = 0;             // the dialog the procedure last started
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> wndAnswer;
  std::function<std::optional<BOOL>(HWND, UINT, WPARAM, LPARAM)> dlgAnswer;

 private:
  inline static CoreTest* current_ = nullptr;
  std::filesystem::path windir_;
  Trace trace_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace drune::platform::testing

// The prompt's check of the login password (drune --lock): the field's text
// goes from its secret straight into secret pages, as typed and then as PAM
// takes it (UTF-8), never into a string of ours, and the field is emptied.
// The answer is awaited in a loop of the dialog's own: timers and painting go
// on (the saver keeps drawing), input is refused, keys aloud. The desktop's
// own lock, where the saver hands the session to it, is awaited the same way.
#include <poll.h>

#include <chrono>

#include "core/secret_page.h"
#include "core/trace.h"
#include "drune/win16.h"
#include "system/platform.h"
#include "text/cp1252.h"
#include "text/utf8.h"

namespace {

using drune::platform::DesktopLock;
using drune::platform::LoginCheck;
using drune::platform::Platform;
using drune::platform::SecretPage;

// How often the loop looks for the answer while it runs the dialog's messages.
constexpr UINT kLookMs = 10;
// The loop's timer, on the dialog: no id the module uses.
constexpr UINT kLookTimer = 0x7DC1;

// The characters of `typed` (Windows-1252) as UTF-8 into `out`; false when
// they do not fit.
bool ToUtf8(const SecretPage& typed, SecretPage& out) {
  const auto in = typed.Bytes().first(typed.Length());
  auto bytes = out.Bytes();
  std::size_t n = 0;
  for (unsigned char c : in) {
    unsigned char b[4];
    const std::size_t k = drune::platform::EncodeUtf8(drune::platform::Cp1252ToUnicode(c), b);
    if (n + k >= bytes.size()) return false;
    for (std::size_t i = 0; i < k; ++i) bytes[n++] = b[i];
  }
  out.SetLength(n);
  return true;
}

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

bool IsKey(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool IsInput(UINT message) {
  return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
         (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK);
}

// Sends `msg` to `hwnd` with `p` lent as its lParam for the call.
LRESULT SendWith(HWND hwnd, UINT msg, WPARAM wParam, void* p) {
  auto& wm = Platform::Current().wm();
  const drune::platform::FarPointers::Lease lease(wm.farPointers(), p);
  return wm.queue().Send(hwnd, msg, wParam, lease.token());
}

// Runs `hWnd`'s messages until `done` says so (or the loop's quit comes),
// looking every kLookMs; input meanwhile is refused, keys with the bell.
template <typename Done>
void RunMessagesUntil(HWND hWnd, Done done) {
  Platform& p = Platform::Current();
  SetTimer(hWnd, kLookTimer, kLookMs, 0);
  while (!done()) {
    MSG m;
    p.wm().pump().Next(m);
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<std::int16_t>(m.wParam));
      break;
    }
    if (m.message == WM_TIMER && m.hwnd == hWnd && m.wParam == kLookTimer) continue;
    if (IsInput(m.message)) {
      if (IsKey(m.message)) {
        p.trace().Event("beep", "hwnd=" + drune::platform::Trace::Hex4(m.hwnd));
        p.backend().Beep();
      }
      continue;
    }
    p.wm().pump().Dispatch(m);
  }
  KillTimer(hWnd, kLookTimer);
}

}  // namespace

std::int16_t SessionLockState() {
  Platform& p = Platform::Current();
  if (p.config().login == nullptr) return SLS_NONE;
  return p.backend().Now() < p.config().lockAfterMs ? SLS_GRACE : SLS_LOCKED;
}

BOOL CheckLoginPassword(HWND hDlg, std::int16_t idItem) {
  Platform& p = Platform::Current();
  LoginCheck* check = p.config().login;
  const HWND field = GetDlgItem(hDlg, idItem);
  if (check == nullptr || field == 0) return FALSE;

  bool submitted = false;
  {
    SecretPage typed, utf8;
    if (!typed.Ok() || !utf8.Ok()) return FALSE;
    const auto length = static_cast<std::size_t>(
        SendWith(field, WM_GETTEXT, static_cast<WPARAM>(SecretPage::kSize), typed.Bytes().data()));
    typed.SetLength(length);
    char empty[] = "";
    SendWith(field, WM_SETTEXT, 0, empty);
    submitted = ToUtf8(typed, utf8) &&
                check->Submit({reinterpret_cast<const char*>(utf8.Bytes().data()), utf8.Length()});
  }  // both pages wiped
  if (!submitted) return FALSE;

  LoginCheck::Result result = LoginCheck::Result::kNone;
  auto take = [&] {
    if (Readable(check->Fd(), 0)) result = check->Answer();
    return result != LoginCheck::Result::kNone;
  };
  if (p.backend().VirtualClock()) {
    // A virtual clock stands still while the real check runs.
    while (!take() && check->Busy()) Readable(check->Fd(), -1);
  } else {
    RunMessagesUntil(hDlg, take);
  }
  p.trace().Event("login-check", std::string("result=") +
                                     (result == LoginCheck::Result::kRight ? "right" : "wrong"));
  return result == LoginCheck::Result::kRight ? TRUE : FALSE;
}

BOOL LockDesktopSession(HWND hWnd) {
  Platform& p = Platform::Current();
  DesktopLock* lock = p.config().desktopLock;
  if (lock == nullptr || lock->Progress() == DesktopLock::State::kFailed) return FALSE;
  if (lock->Progress() == DesktopLock::State::kIdle) p.trace().Event("desktop-lock", "asked by=input");
  lock->Lock();
  RunMessagesUntil(hWnd, [lock] { return lock->Progress() != DesktopLock::State::kAsked; });
  const bool locked = lock->Progress() == DesktopLock::State::kLocked;
  p.trace().Event("desktop-lock", std::string("result=") + (locked ? "locked" : "failed"));
  return locked ? TRUE : FALSE;
}

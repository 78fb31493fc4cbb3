/*
 * Holds posted messages in a deque and the quit request as a flag beside it, so Take gives out the
 * quit message only once the deque is empty. Send bypasses both and calls the window's procedure
 * before it returns. Registered message names sit in a list whose index makes their number.
 */
#include "user/message_queue.h"

#include "text/cp1252.h"

namespace drune::platform {

MessageQueue::MessageQueue(const WindowTree& tree, const Backend& clock, const Cursor& cursor)
    : tree_(tree), clock_(clock), cursor_(cursor) {}

LRESULT MessageQueue::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr || !w->cls->proc) return 0;
  // Classes live as long as the window manager, so the procedure outlives the call.
  const ClassProc& proc = w->cls->proc;
  return proc(hwnd, msg, wParam, lParam);
}

MSG MessageQueue::Stamp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = clock_.Now();
  const Point p = cursor_.Position();
  m.pt = {static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y)};
  return m;
}

bool MessageQueue::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd != 0 && tree_.Find(hwnd) == nullptr) return false;
  posted_.push_back(Stamp(hwnd, msg, wParam, lParam));
  return true;
}

void MessageQueue::Forget(HWND hwnd) {
  std::erase_if(posted_, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

// A second call before the quit message is taken replaces the code, and still only one message
// comes of it.
void MessageQueue::PostQuit(int code) {
  quit_ = true;
  quitCode_ = code;
}

bool MessageQueue::Take(MSG& msg) {
  if (!posted_.empty()) {
    msg = posted_.front();
    posted_.pop_front();
    return true;
  }
  if (quit_) {
    quit_ = false;
    msg = MSG{};
    msg.message = WM_QUIT;
    msg.wParam = static_cast<WPARAM>(quitCode_);
    msg.time = clock_.Now();
    return true;
  }
  return false;
}

UINT MessageQueue::Register(std::string_view name) {
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < registered_.size(); ++i)
    if (EqualNoCase1252(registered_[i], name)) return static_cast<UINT>(0xC000 + i);
  // The third name gets 0xC002, and the limit of 0x3FFF names makes 0xFFFE the last number. Names
  // are never removed, so a number stays good.
  if (registered_.size() >= 0x3FFF) return 0;
  registered_.emplace_back(name);
  return static_cast<UINT>(0xC000 + registered_.size() - 1);
}

}  // namespace drune::platform

/*
 * Tracks which windows owe a paint or an erase, and does the default drawing. Invalidate sets the
 * flags down a window's subtree; Take reports a flagged, visible window but leaves the flag set,
 * and Update, Validate or DefaultPaint clears it. Frames and backgrounds are drawn through device
 * contexts from Gdi, while the bare desktop is filled directly on the screen.
 */
#include "user/painting.h"

#include "look/colors.h"
#include "look/frame.h"

namespace drune::platform {

Painting::Painting(WindowTree& tree, MessageQueue& queue, Screen& screen, Gdi& gdi,
                   FontEngine* fonts)
    : tree_(tree), queue_(queue), screen_(screen), gdi_(gdi), fonts_(fonts) {}

void Painting::Invalidate(HWND hwnd, bool erase) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr) return;
  w->paintPending = true;
  // An erase already owed is kept when a later call asks for paint without one.
  w->erasePending = w->erasePending || erase;
  for (HWND c : w->children) Invalidate(c, erase);
}

void Painting::Update(HWND hwnd) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr || !w->paintPending) return;
  queue_.Send(hwnd, WM_PAINT, 0, 0);
  // The procedure may have destroyed the window, so it is looked up again. Only the paint flag is
  // cleared here; an erase still owed stays owed.
  if (Window* again = tree_.Find(hwnd)) again->paintPending = false;
}

bool Painting::Take(MSG& msg) {
  std::vector<HWND>& stack = walk_;
  stack.clear();
  // Pushed in reverse, so the topmost window is popped first. Children go on the stack after their
  // parent comes off, so a subtree is finished before the next sibling: windows A and B, where A
  // has child C, are tried as A, C, B.
  for (auto it = tree_.ZOrder().rbegin(); it != tree_.ZOrder().rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    const HWND h = stack.back();
    stack.pop_back();
    const Window* w = tree_.Find(h);
    if (w == nullptr) continue;
    if (w->paintPending && tree_.IsVisible(*w)) {
      msg = queue_.Stamp(h, WM_PAINT, 0, 0);
      msg.pt = {};
      return true;
    }
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  return false;
}

void Painting::Validate(HWND hwnd) {
  if (Window* w = tree_.Find(hwnd)) w->paintPending = w->erasePending = false;
}

void Painting::Uncover(const Rect& area) {
  const Rect a = area.Intersect(tree_.Screen());
  if (a.Empty()) return;
  // The fill needs pixels, while the overlap test below stays in the tree's own coordinates.
  const Rect pixels = tree_.ToPixels(a);
  const Region desktop(pixels);
  screen_.Paint(desktop).Fill(pixels, look::kDesktop);
  for (HWND h : tree_.ZOrder()) {
    // Testing top-level windows is enough, as Invalidate goes down to their children.
    const Window* w = tree_.Find(h);
    if (w != nullptr && w->Visible() && !w->rect().Intersect(a).Empty()) Invalidate(h, true);
  }
}

void Painting::DefaultPaint(HWND hwnd) {
  Window* w = tree_.Find(hwnd);
  if (w == nullptr) return;
  w->paintPending = false;
  if (!w->erasePending) return;
  // Cleared before the send, so an invalidation made while erasing is not lost.
  w->erasePending = false;
  const HDC hdc = gdi_.GetDC(hwnd);
  queue_.Send(hwnd, WM_ERASEBKGND, hdc, 0);
  if (hdc != 0) gdi_.ReleaseDC(hwnd, hdc);
}

bool Painting::EraseBackground(HWND hwnd) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr || w->cls->background == 0) return false;
  // A class background that yields no brush colour counts as no brush, and nothing is erased.
  const std::optional<Pixel> brush = gdi_.BrushPixel(w->cls->background);
  if (!brush) return false;
  const Rect client = tree_.ClientRect(*w);
  const HDC hdc = gdi_.GetDC(hwnd);
  gdi_.Paint(hdc, [&](Painter& p) { p.Fill({0, 0, client.Width(), client.Height()}, *brush); });
  gdi_.ReleaseDC(hwnd, hdc);
  return true;
}

void Painting::PaintFrame(HWND hwnd, bool active, Pixel background) {
  const Window* w = tree_.Find(hwnd);
  if (w == nullptr || !tree_.IsVisible(*w)) return;
  // The window DC starts at the window's corner, so both rectangles are shifted by it: a window at
  // (100, 50) with its client area at (104, 70) has the client drawn at (4, 20).
  const Rect window = w->rect().Offset(-w->rect().left, -w->rect().top);
  const Rect client = tree_.ClientRect(*w).Offset(-w->rect().left, -w->rect().top);
  const HDC hdc = gdi_.GetWindowDC(hwnd);
  gdi_.Paint(hdc, [&](Painter& p) {
    // Without fonts the frame is left out, but the client area is still filled.
    if (fonts_ != nullptr)
      look::DrawFrame(p, window, w->style(), w->exStyle, w->text, active,
                      (w->style() & WS_SYSMENU) != 0, *fonts_);
    p.Fill(client, background);
  });
  gdi_.ReleaseDC(hwnd, hdc);
}

}  // namespace drune::platform

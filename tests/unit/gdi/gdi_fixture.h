// Shared helpers of the GDI tests: a fake window manager and DIB file builders.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/screen.h"
#include "gdi/gdi.h"
#include "gdi/window_geometry.h"
#include "gfx/region.h"
#include "gfx/surface.h"
#include "support/dib_files.h"
#include "support/fake_backend.h"

namespace drune::platform::testing {

// Where the test's windows are: each with its client origin and visible rectangles.
class FakeWindows : public WindowGeometry {
 public:
  struct Window {
    Point origin;
    std::vector<Rect> visible;
  };
  const Region* Visible(std::uint16_t hwnd, bool, Point& origin) override {
    auto it = windows.find(hwnd);
    if (it == windows.end()) return nullptr;
    origin = it->second.origin;
    Region& r = regions_[hwnd];
    r.Clear();
    for (const Rect& v : it->second.visible) r.Add(v);
    return &r;
  }

  std::map<std::uint16_t, Window> windows;

 private:
  std::map<std::uint16_t, Region> regions_;
};

// A screen of its own for GDI to draw on, over a backend that records presents.
class TestScreen {
 public:
  TestScreen(int w, int h, Pixel fill) : backend_(Sized(w, h)), screen_(backend_) {
    Fill(Bounds(), fill);
    TakeChanged();
  }
  Screen& screen() { return screen_; }
  int Width() const { return screen_.Width(); }
  int Height() const { return screen_.Height(); }
  Rect Bounds() const { return screen_.Bounds(); }
  Pixel At(int x, int y) { return screen_.Pixels().At(x, y); }
  void Fill(const Rect& r, Pixel p) {
    const Region all(r.Intersect(Bounds()));
    screen_.Paint(all).Fill(r, p);
  }
  void Land() { screen_.Land(); }
  // The rectangles changed since the last call, as a present hands them over.
  std::vector<Rect> TakeChanged() {
    screen_.Present();
    std::vector<Rect> out = std::move(backend_.presented);
    backend_.presented.clear();
    return out;
  }

 private:
  static FakeBackend Sized(int w, int h) {
    FakeBackend b;
    b.width = w;
    b.height = h;
    return b;
  }
  FakeBackend backend_;
  Screen screen_;
};

}  // namespace drune::platform::testing

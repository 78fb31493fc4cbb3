// What the headless platform draws, for tests that hold a real display's
// shot to it: a run's window dump and screen, and shots compared by area.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "e2e_support.h"
#include "support/image_checks.h"
#include "support/xvfb.h"

namespace drune::testing {

// Pixels of `a` at `ax`, `ay` that differ from those of `b` at `bx`, `by`, over a w x h box.
inline int Differences(const Image& a, int ax, int ay, const Image& b, int bx, int by, int w,
                       int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += a.At(ax + x, ay + y) != b.At(bx + x, by + y);
  return n;
}

// A dump line's rect=L,T,R,B.
inline std::optional<Area> RectOf(const std::string& line) {
  const std::string rect = e2e::Field(line, "rect");
  Area a;
  if (std::sscanf(rect.c_str(), "%d,%d,%d,%d", &a.left, &a.top, &a.right, &a.bottom) != 4)
    return std::nullopt;
  return a;
}

// A headless run of `command` on a screen of this size after `script`: the
// window dump and the screen.
struct Drawing {
  std::string dump;
  Image screen;
};
inline Drawing Headless(const std::string& command, const std::string& script, int width,
                        int height) {
  const std::filesystem::path png = e2e::TempDir() / "headless.png";
  const e2e::RunResult run = e2e::RunDrune(
      {"--screen=" + std::to_string(width) + "x" + std::to_string(height), "--dump",
       "--shot=" + png.string(), command},
      script);
  EXPECT_EQ(run.status, 3) << run.err;
  return {run.out, ReadPng(png, width, height)};
}

}  // namespace drune::testing

// Temporary stand-in until the real font engine lands.
#pragma once

#include <string>
#include <string_view>

#include "surface.h"

namespace drune::platform {

class Font {
 public:
  int Height() const { return height_; }
  int Ascent() const { return height_ - 3; }
  int AveCharWidth() const { return width_; }
  int TextWidth(std::string_view s) const { return static_cast<int>(s.size()) * width_; }
  void Draw(Surface&, const Rect&, int, int, std::string_view, Pixel) const {}
  const std::string& Family() const { return family_; }
  const std::string& File() const { return family_; }
  int height_ = 13;
  int width_ = 6;
  std::string family_ = "stand-in";
};

class FontEngine {
 public:
  // Every call rewrites and returns the same font_, so a reference kept from an earlier call takes
  // on the metrics of the latest one.
  const Font& Get(std::string_view, int pointSize, bool = false) {
    // All steps are integer divisions: 10 points give 960 / 72 = 13, so the height is 16 and the
    // width 13 / 2 + 1 = 7.
    font_.height_ = pointSize * 96 / 72 + 3;
    font_.width_ = pointSize * 96 / 72 / 2 + 1;
    return font_;
  }
  static Point BaseUnits(const Font& f) { return {f.AveCharWidth(), f.Height()}; }

 private:
  Font font_;
};

}  // namespace drune::platform

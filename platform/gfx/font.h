// Real fonts for dialog text: fontconfig finds a face, FreeType renders it.
// Text is 8-bit Windows-1252 throughout; every font is measured and drawn in
// whole pixels on a 96-dpi screen, the way the old GDI measured.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/surface.h"

namespace drune::platform {

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int Height() const { return ascent_ + descent_; }  // the tmHeight
  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  // Average advance of "A".."Z" and "a".."z", rounded: the base of dialog units.
  int AveCharWidth() const { return aveCharWidth_; }
  int PixelSize() const { return pixelSize_; }
  // The density it was made for: sizes drawn beside the text scale by Dpi() / 96.
  int Dpi() const { return dpi_; }
  bool Bold() const { return bold_; }

  int CharWidth(unsigned char c) const;
  int TextWidth(std::string_view cp1252) const;

  // Draws with the top-left of the text cell at (x, y), blending the glyphs'
  // coverage over what is there, clipped to `clip` (inside the target). Draw
  // through a Painter, which clips to a region.
  void Draw(const PixelRows& target, const Rect& clip, int x, int y, std::string_view cp1252,
            Pixel color) const;

  const std::string& Family() const { return family_; }  // "" when no face could be loaded
  const std::string& File() const { return file_; }

 private:
  friend class FontEngine;
  struct Face;  // the FreeType face, owned
  struct Glyph {
    int left = 0;     // bitmap offset from the pen
    int top = 0;      // rows above the baseline
    int width = 0;
    int rows = 0;
    int advance = 0;  // whole pixels
    std::vector<std::uint8_t> coverage;  // width * rows
  };

  Font(std::unique_ptr<Face> face, std::string family, std::string file, int pixelSize, bool bold,
       int dpi);
  const Glyph& GlyphOf(unsigned char c) const;
  void Render(unsigned char c, Glyph& g) const;

  std::unique_ptr<Face> face_;
  std::string family_;
  std::string file_;
  int pixelSize_ = 0;
  bool bold_ = false;
  int dpi_ = 96;
  bool synthBold_ = false;
  int ascent_ = 0;
  int descent_ = 0;
  int aveCharWidth_ = 0;
  // Rendered on first use: captions and buttons are drawn again and again.
  mutable std::array<std::unique_ptr<Glyph>, 256> glyphs_;
};

class FontEngine {
 public:
  // Fonts for a screen of `dpi` dots per inch (kept within 48..480).
  explicit FontEngine(int dpi = 96);
  ~FontEngine();
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  // The face at a point size on the engine's screen (pixel size = round(points * dpi / 72)).
  // Faces of that desktop ("MS Sans Serif", "System", "Helv", "Arial", ...) resolve to an
  // installed metric-compatible family, Liberation Sans first, else any sans face. Never
  // fails: a size outside 1..144 is taken as 8, an empty face as "MS Sans Serif", and with
  // no loadable face at all the font draws hollow boxes. Cached by (face, size, bold).
  const Font& Get(std::string_view face, int pointSize, bool bold = false);

  // Dialog base units {cx, cy}: cx = AveCharWidth, cy = Height. A dialog unit maps to
  // pixels as x * cx / 4 and y * cy / 8.
  static Point BaseUnits(const Font& font);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int dpi_;
};

}  // namespace drune::platform

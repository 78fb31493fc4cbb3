/*
 * Checks how a face name, point size and weight are turned into a font, and how that font measures
 * and draws text. Get hands out references to cached fonts, so several tests compare addresses to
 * show that two requests end at the same one. The drawing tests paint black text on a white
 * surface and inspect the pixels. The engine belongs to the fixture, which googletest builds anew
 * for each test, so no cached font carries over.
 */
#include "gfx/font.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace drune::platform {
namespace {

constexpr Pixel kWhite = MakePixel(255, 255, 255);
constexpr Pixel kBlack = 0;

class FontsTest : public ::testing::Test {
 protected:
  FontEngine fonts;
};

TEST_F(FontsTest, FacesOfTheDesktopResolveToLiberationSans) {
  for (const char* face : {"Arial", "MS Sans Serif", "System", "ms sans serif", "Helv"}) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(std::string(face) + (bold ? " bold" : ""));
      const Font& f = fonts.Get(face, 8, bold);
      EXPECT_EQ(f.Family(), "Liberation Sans");
      EXPECT_TRUE(std::filesystem::exists(f.File())) << f.File();
      // The weight must come from a real bold file: its name contains Bold exactly when bold was
      // asked for.
      EXPECT_EQ(f.File().find("Bold") != std::string::npos, bold) << f.File();
    }
  }
}

TEST_F(FontsTest, UnknownFacesAndBadSizesStillGiveAUsableFont) {
  const Font& unknown = fonts.Get("No Such Face 1992", 8);
  EXPECT_FALSE(unknown.Family().empty());
  EXPECT_GT(unknown.TextWidth("abc"), 0);

  const Font& eight = fonts.Get("MS Sans Serif", 8);
  // Sizes out of range fall back to 8 points, and an empty or NUL-bearing name to the font of MS
  // Sans Serif. The explicit length 6 keeps the view from ending at the NUL.
  for (int bad : {0, -3, 145, 30000}) EXPECT_EQ(&fonts.Get("MS Sans Serif", bad), &eight) << bad;
  EXPECT_EQ(&fonts.Get("", 8), &eight);
  EXPECT_EQ(&fonts.Get(std::string_view("Ari\0al", 6), 8), &eight);
}

TEST_F(FontsTest, CachedByFaceIgnoringCaseSizeAndWeight) {
  const Font& a = fonts.Get("Arial", 9);
  EXPECT_EQ(&fonts.Get("ARIAL", 9), &a);
  EXPECT_NE(&fonts.Get("Arial", 9, true), &a);
  EXPECT_NE(&fonts.Get("Arial", 10), &a);
}

TEST_F(FontsTest, PixelSizesAndBaseUnitsAt96Dpi) {
  struct Case { int points, pixels; };
  // points * 96 / 72, rounded: 8 points are 10.67, so 11, and 10 points are 13.33, so 13.
  for (Case c : {Case{8, 11}, Case{9, 12}, Case{10, 13}, Case{12, 16}, Case{1, 1}}) {
    EXPECT_EQ(fonts.Get("Arial", c.points).PixelSize(), c.pixels) << c.points;
  }
  for (bool bold : {false, true}) {
    const Point bu = FontEngine::BaseUnits(fonts.Get("MS Sans Serif", 8, bold));
    EXPECT_GE(bu.x, 5);
    EXPECT_LE(bu.x, 7);
    EXPECT_GE(bu.y, 13);
    EXPECT_LE(bu.y, 15);
  }
  const Font& f = fonts.Get("Arial", 10);
  EXPECT_EQ(f.Height(), f.Ascent() + f.Descent());
  EXPECT_GT(FontEngine::BaseUnits(f).y, FontEngine::BaseUnits(fonts.Get("Arial", 8)).y);
}

TEST_F(FontsTest, TextWidthIsTheSumOfWholePixelAdvances) {
  const Font& f = fonts.Get("MS Sans Serif", 8);
  EXPECT_EQ(f.TextWidth(""), 0);
  EXPECT_LT(f.TextWidth("i"), f.TextWidth("ii"));
  EXPECT_LT(f.TextWidth("i"), f.TextWidth("W"));
  EXPECT_LT(f.TextWidth("Password"), f.TextWidth("Password:"));
  // With kerning the whole word would be narrower, since the pair A W is split between the two
  // halves.
  EXPECT_EQ(f.TextWidth("AVAWAY"), f.TextWidth("AVA") + f.TextWidth("WAY"));  // no kerning
  EXPECT_GT(fonts.Get("MS Sans Serif", 8, true).TextWidth("Password"), 0);
}

Surface Render(const Font& f, std::string_view text) {
  // 60 by 20 gives the 1200 pixels compared below, so a new size here must be carried over there.
  Surface s(60, 20, kWhite);
  f.Draw(s.Rows(), s.Bounds(), 2, 2, text, kBlack);
  return s;
}

TEST_F(FontsTest, DrawsSpecialsAsTheirOwnGlyphs) {
  const Font& f = fonts.Get("Arial", 10);
  const Surface notdef = Render(f, "\x81");  // unassigned: the missing-glyph box
  // In Windows-1252 these are the euro sign, left double quote, trademark sign and S with caron.
  // One that fell back to the box would match notdef.
  for (const char* special : {"\x80", "\x93", "\x99", "\x8A"}) {
    const Surface s = Render(f, special);
    EXPECT_NE(std::vector<Pixel>(s.Data(), s.Data() + 1200),
              std::vector<Pixel>(notdef.Data(), notdef.Data() + 1200))
        << int(static_cast<unsigned char>(special[0]));
  }
}

TEST_F(FontsTest, DrawIsHintedAntiAliasedAndClipped) {
  const Font& f = fonts.Get("MS Sans Serif", 8);
  Surface s(80, 30, kWhite);
  const Rect clip{10, 5, 40, 25};
  // The text starts at x = 0, left of the clip, so its first columns must be cut off at 10.
  f.Draw(s.Rows(), clip, 0, 8, "Hill Help", kBlack);
  int black = 0, gray = 0;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      const Pixel p = s.At(x, y);
      if (!clip.Contains(Point{x, y})) {
        ASSERT_EQ(p, kWhite) << x << "," << y;
        continue;
      }
      if (p == kBlack) ++black;
      else if (p != kWhite) ++gray;
      // Anti-aliasing blends along the gray axis between the two colours.
      ASSERT_TRUE(((p >> 16) & 0xFF) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF));
    }
  }
  EXPECT_GT(black, 10);  // hinted stems land on whole pixels
  EXPECT_GT(gray, 0);
  // The top of the cell is at y: nothing above it, the baseline at y + Ascent.
  Surface t(40, 40, kWhite);
  f.Draw(t.Rows(), t.Bounds(), 2, 10, "H", kBlack);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(t.At(x, 9), kWhite);
  bool onBaseline = false;
  // H has no descender, so its last inked row is y + Ascent - 1, and row y + Ascent stays white.
  for (int x = 0; x < 40; ++x) onBaseline |= t.At(x, 10 + f.Ascent() - 1) != kWhite;
  EXPECT_TRUE(onBaseline);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(t.At(x, 10 + f.Ascent()), kWhite);
}

TEST_F(FontsTest, DrawOffTheSurfaceIsSafe) {
  const Font& f = fonts.Get("Arial", 9, true);
  Surface s(20, 10, kWhite);
  // This clip reaches past the surface, so Draw must keep to the surface as well. The later calls
  // cover a start far outside, an empty clip and a surface without pixels; the test passes if they
  // all return.
  f.Draw(s.Rows(), {-100, -100, 100, 100}, -15, -5, "Quite a long line of text", kBlack);
  f.Draw(s.Rows(), s.Bounds(), 1000, 1000, "x", kBlack);
  f.Draw(s.Rows(), {5, 5, 5, 5}, 0, 0, "x", kBlack);
  Surface empty;
  f.Draw(empty.Rows(), {0, 0, 10, 10}, 0, 0, "x", kBlack);
  SUCCEED();
}

}  // namespace
}  // namespace drune::platform

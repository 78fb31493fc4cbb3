/*
 * Draws window frames, controls and icons onto small surfaces in memory and reads the pixels back
 * to check them. A surface usually starts out filled with a marker colour, so a test can count
 * what a drawing covered and what it left alone. The layout functions supply the rectangles to
 * look at, and the pixel helpers count colours in them or find the bounds of the ink. Text
 * wrapping, mnemonics and message box layout are checked on the strings and rectangles they
 * return, with no drawing at all. Tests share no surface, and those that measure text take their
 * fonts from a font engine built anew for each.
 */
#include "look/colors.h"
#include "look/controls.h"
#include "look/frame.h"
#include "look/message_box.h"
#include "look/stock_icons.h"
#include "look/text_layout.h"
#include "unit/look/on_surface.h"

#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace drune::platform::look {
namespace {

using namespace look::testing;

// The marker for "not painted". It works as long as no drawing function uses this colour itself,
// so it is far from the look's own colours; a pixel painted in it would count as untouched.
constexpr Pixel kMagic = MakePixel(1, 2, 3);
// The bare number 0x90C000C0 used beside it in the tests is the same dialog made visible and
// without the system menu bit 0x00080000.
constexpr DWORD kDialogStyle = 0x80C800C0;  // popup, caption, system menu, modal frame, set font

// The rectangle is cut to the surface first, so a caller may pass one that reaches past the edges
// without reading outside the pixels. Right and bottom are exclusive, as in all rectangles here.
int Count(const Surface& s, const Rect& r, const std::function<bool(Pixel)>& pred) {
  int n = 0;
  const Rect c = r.Intersect(s.Bounds());
  for (int y = c.top; y < c.bottom; ++y)
    for (int x = c.left; x < c.right; ++x) n += pred(s.At(x, y)) ? 1 : 0;
  return n;
}
int CountColor(const Surface& s, const Rect& r, Pixel p) {
  return Count(s, r, [p](Pixel q) { return q == p; });
}
// The bounding box of every pixel that is not `bg`.
Rect Ink(const Surface& s, const Rect& r, Pixel bg) {
  // The box starts inside out, so the first differing pixel sets all four sides: a single one at
  // (5, 7) gives {5, 7, 6, 8}. If nothing differs, the inverted box comes back, with left at
  // r.right. Unlike Count, this does not cut r to the surface, so r must lie within it.
  Rect box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (s.At(x, y) != bg)
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
  return box;
}

class LookTest : public ::testing::Test {
 protected:
  // The engine has to be declared before the font: members are built in this order, and the
  // reference below is taken from the engine.
  FontEngine fonts;
  const Font& font = fonts.Get("MS Sans Serif", 8, true);
};

// The insets are what a style takes from the window on the left, top, right and bottom. A child
// with ES_AUTOHSCROLL is the trap among the rows: that flag is the same bit, 0x80, as
// DS_MODALFRAME, and must not give an edit field a dialog's frame.
TEST(Insets, FollowTheStyle) {
  struct Case { DWORD style, ex; FrameInsets in; };
  // From the outside in: the dialog frame, the caption bar and the line that separates the bar
  // from the client area.
  const int dlgTop = kDialogFrame + kCaptionHeight + kBorder;
  for (Case c : {
           Case{0x90000000, WS_EX_TOPMOST, {0, 0, 0, 0}},                       // the saver
           Case{WS_POPUP | WS_BORDER, 0, {1, 1, 1, 1}},
           Case{kDialogStyle, WS_EX_DLGMODALFRAME, {5, dlgTop, 5, 5}},
           Case{kDialogStyle, 0, {5, dlgTop, 5, 5}},                            // DS_MODALFRAME
           Case{0x90C000C0, 0, {5, dlgTop, 5, 5}},                              // no system menu
           Case{WS_OVERLAPPED | WS_CAPTION, 0, {1, 1 + kCaptionHeight + 1, 1, 1}},
           Case{WS_POPUP | WS_DLGFRAME, 0, {5, 5, 5, 5}},
           Case{WS_POPUP, WS_EX_DLGMODALFRAME, {5, 5, 5, 5}},
           Case{WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, {1, 1, 1, 1}},        // 0x80 is no frame
       }) {
    EXPECT_EQ(Insets(c.style, c.ex), c.in) << std::hex << c.style;
  }
  // A window away from the origin, so a function that forgets to add its position fails. With 5
  // pixels of frame the client runs from 10 + 5 = 15 to 210 - 5 = 205 across and ends at 120 - 5 =
  // 115; the caption starts at 20 + 5 = 25, and the system menu box is a square as high as the bar
  // at its left end.
  const Rect w{10, 20, 210, 120};
  EXPECT_EQ(ClientRect(w, kDialogStyle, 0), (Rect{15, 20 + dlgTop, 205, 115}));
  EXPECT_EQ(CaptionRect(w, kDialogStyle, 0), (Rect{15, 25, 205, 25 + kCaptionHeight}));
  EXPECT_EQ(SysMenuRect(w, kDialogStyle, 0), (Rect{15, 25, 15 + kCaptionHeight, 25 + kCaptionHeight}));
  EXPECT_TRUE(CaptionRect(w, WS_POPUP | WS_BORDER, 0).Empty());
}

// The first count proves that the client area was left alone. The second covers the whole surface:
// the marker must be missing from exactly the window's area less the client's, so a gap in the
// frame and a stray pixel outside the window both change the sum. The window keeps a margin on all
// sides so that such stray pixels land on the surface.
TEST_F(LookTest, FramePaintsExactlyTheNonClientArea) {
  for (DWORD style : {kDialogStyle, DWORD{0x90C000C0}, DWORD{WS_POPUP | WS_BORDER},
                      DWORD{WS_OVERLAPPED | WS_CAPTION}}) {
    for (bool active : {true, false}) {
      SCOPED_TRACE(std::to_string(style) + (active ? " active" : " inactive"));
      Surface s(300, 200, kMagic);
      const Rect w{20, 30, 260, 170};
      const Rect client = ClientRect(w, style, 0);
      DrawFrame(s, s.Bounds(), w, style, 0, "Change Password", active, style & WS_SYSMENU, fonts);
      EXPECT_EQ(CountColor(s, client, kMagic), client.Width() * client.Height());
      EXPECT_EQ(CountColor(s, s.Bounds(), kMagic),
                300 * 200 - (w.Width() * w.Height() - client.Width() * client.Height()));
      const Rect bar = CaptionRect(w, style, 0);
      // The bordered popup has no caption, so the colour checks below do not apply to it.
      if (bar.Empty()) continue;
      const Pixel barColor = active ? kActiveCaption : kInactiveCaption;
      const Pixel textColor = active ? kCaptionText : kInactiveCaptionText;
      // Sampled near the right end of the bar, clear of the system menu box on the left and of the
      // centred title.
      EXPECT_EQ(s.At(bar.right - 2, bar.top + 1), barColor);
      EXPECT_GT(CountColor(s, bar, textColor), 20);  // the title
      // Holds in both directions: the active colour must appear when the window is active and be
      // absent from the whole surface when it is not.
      EXPECT_EQ(CountColor(s, s.Bounds(), kActiveCaption) > 0, active);
    }
  }
}

TEST_F(LookTest, FrameTitleIsCentredAndSystemMenuBoxOnlyOnRequest) {
  Surface s(300, 100, kMagic);
  const Rect w{0, 0, 300, 100};
  // Without the system menu box everything in the bar that is not caption colour belongs to the
  // title, so the ink's bounds are the title's bounds.
  DrawFrame(s, s.Bounds(), w, 0x90C000C0, 0, "Configuration", true, false, fonts);
  const Rect bar = CaptionRect(w, 0x90C000C0, 0);
  const Rect ink = Ink(s, bar, kActiveCaption);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, (bar.left + bar.right) / 2.0, 2.0);
  EXPECT_EQ(CountColor(s, bar, kButtonFace), 0);
  // Drawn over the same surface, with no title. The caption rectangle computed before still fits,
  // because the system menu bit does not change the insets.
  DrawFrame(s, s.Bounds(), w, kDialogStyle, 0, "", true, true, fonts);
  EXPECT_EQ(s.At(bar.left + 1, bar.top + 1), kButtonFace);
}

// Every drawing function leaves everything outside its clip as it was.
TEST_F(LookTest, EveryDrawingStaysInsideItsClip) {
  const IconImage icon = StockIcon(IDI_HAND);
  const Rect r{10, 10, 110, 40};
  // Each entry wraps one function behind the same signature, so all of them go through the same
  // clips. The controls are drawn in r, and the frame and the icon at places of their own on the
  // same surface.
  const std::vector<std::pair<std::string, std::function<void(Surface&, const Rect&)>>> draws = {
      {"frame", [&](Surface& s, const Rect& c) {
         DrawFrame(s, c, {5, 5, 115, 60}, kDialogStyle, 0, "A long caption to clip", true, true,
                   fonts);
       }},
      {"button", [&](Surface& s, const Rect& c) {
         DrawPushButton(s, c, r, "Change Password", font, true, true, false, true);
       }},
      {"check", [&](Surface& s, const Rect& c) {
         DrawCheckBox(s, c, r, "Use Password", font, 1, true, true);
       }},
      {"edit", [&](Surface& s, const Rect& c) {
         DrawEdit(s, c, r, "********************", font, true, true, true, true, 20);
       }},
      {"static", [&](Surface& s, const Rect& c) {
         DrawStatic(s, c, r, "&Retype New Password: and more words here", font, SS_CENTER, true,
                    kWindow);
       }},
      {"icon", [&](Surface& s, const Rect& c) { DrawIcon(s, c, 40, 5, icon); }},
  };
  for (const auto& [name, draw] : draws) {
    // A clip inside the drawing, one that cuts its top left corner, one that reaches past the
    // surface and one of zero width, which must let nothing through.
    for (const Rect clip : {Rect{30, 15, 70, 30}, Rect{0, 0, 20, 20}, Rect{60, 0, 200, 200},
                            Rect{50, 50, 50, 90}}) {
      SCOPED_TRACE(name + " clip " + std::to_string(clip.left) + "," + std::to_string(clip.top));
      Surface s(130, 70, kMagic);
      draw(s, clip);
      const Rect c = clip.Intersect(s.Bounds());
      // The marker pixels outside the clip are the total less those inside, and they must equal
      // the surface less the clip's area. For the first clip, 40 by 15, that leaves 9100 - 600 =
      // 8500. What happens inside the clip does not enter the sum.
      EXPECT_EQ(CountColor(s, s.Bounds(), kMagic) + (c.Empty() ? 0 : c.Width() * c.Height()) -
                    CountColor(s, c, kMagic),
                130 * 70);
    }
    // No pixel is compared here. The clip is far larger than the surface, so the functions have to
    // cut to the surface themselves to get through.
    Surface edge(130, 70, kMagic);  // and off the surface's edges
    draw(edge, {-50, -50, 500, 500});
  }
}

// Reads single pixels from the left edge inwards. A normal button has one column of frame and then
// the highlight; a default one has two columns of frame, which pushes the highlight in by one.
TEST_F(LookTest, DefaultPushButtonHasTheThickerBorder) {
  const Rect r{10, 10, 90, 35};
  Surface normal(100, 50, kMagic), def(100, 50, kMagic);
  DrawPushButton(normal, normal.Bounds(), r, "OK", font, false, false, false, true);
  DrawPushButton(def, def.Bounds(), r, "OK", font, true, false, false, true);
  const int midY = (r.top + r.bottom) / 2, midX = (r.left + r.right) / 2;
  for (const Surface* s : {&normal, &def}) {
    EXPECT_EQ(s->At(r.left, midY), kWindowFrame);
    EXPECT_EQ(s->At(midX, r.top), kWindowFrame);
    // The corners are cut: the dialog background shows there.
    for (Point p : {Point{r.left, r.top}, Point{r.right - 1, r.top}, Point{r.left, r.bottom - 1},
                    Point{r.right - 1, r.bottom - 1}})
      EXPECT_EQ(s->At(p.x, p.y), kMagic);
  }
  EXPECT_EQ(normal.At(r.left + 1, midY), kButtonHighlight);
  EXPECT_EQ(def.At(r.left + 1, midY), kWindowFrame);
  EXPECT_EQ(def.At(midX, r.bottom - 2), kWindowFrame);
  EXPECT_EQ(def.At(r.left + 2, midY), kButtonHighlight);
  // The shadow is two pixels wide on the right. The right side is exclusive, so the frame is
  // column 89 and the shadow columns 88 and 87.
  EXPECT_EQ(normal.At(r.right - 2, midY), kButtonShadow);
  EXPECT_EQ(normal.At(r.right - 3, midY), kButtonShadow);
}

TEST_F(LookTest, PushButtonStates) {
  const Rect r{0, 0, 80, 25};
  const Rect inside{3, 3, 77, 22};  // within the border and bevels
  // Each call paints a new surface, so the states can be compared with each other without one
  // showing through another.
  auto draw = [&](bool focused, bool pressed, bool enabled) {
    Surface s(80, 25, kMagic);
    DrawPushButton(s, s.Bounds(), r, "Cancel", font, false, focused, pressed, enabled);
    return s;
  };
  const Surface plain = draw(false, false, true);
  const Surface disabled = draw(false, false, false);
  // The label's colour tells the state. The counts are loose lower bounds, so they need text to be
  // there but do not pin its exact shape.
  EXPECT_GT(CountColor(plain, inside, kButtonText), 10);
  EXPECT_EQ(CountColor(disabled, inside, kButtonText), 0);
  EXPECT_GT(CountColor(disabled, inside, kGrayText), 10);
  // The text is centred on the face.
  const Rect ink = Ink(plain, inside, kButtonFace);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 40.0, 2.0);
  // Focus adds the dotted rectangle round the text; pressing sinks the face.
  EXPECT_GT(CountColor(draw(true, false, true), inside, kButtonText),
            CountColor(plain, inside, kButtonText) + 20);
  // Pressed, the left edge shows shadow where the highlight was, no highlight is left anywhere,
  // and the label moves by one pixel. The move is measured against the ink of the plain button, so
  // it does not depend on the width of the text.
  const Surface pressed = draw(false, true, true);
  EXPECT_EQ(pressed.At(1, 12), kButtonShadow);
  EXPECT_EQ(CountColor(pressed, r, kButtonHighlight), 0);
  EXPECT_EQ(Ink(pressed, inside, kButtonFace).left, ink.left + 1);
}

TEST_F(LookTest, CheckBoxShowsItsState) {
  const Rect r{0, 0, 120, 18};
  // The check values are 0 for off, 1 for checked and 2 for the gray third state.
  auto box = [&](int check, bool enabled = true) {
    Surface s(120, 18, kMagic);
    DrawCheckBox(s, s.Bounds(), r, "Use Password", font, check, false, enabled);
    return s;
  };
  // The box is centred in the height of the control. The interior leaves out its frame of one
  // pixel, so an unchecked box must be purely window colour there.
  const int top = (18 - kCheckBoxSize) / 2;
  const Rect interior{1, top + 1, kCheckBoxSize - 1, top + kCheckBoxSize - 1};
  const Rect text{kCheckBoxSize + 1, 0, 120, 18};
  const Surface off = box(0), on = box(1), gray = box(2);
  EXPECT_EQ(CountColor(off, r, kMagic), 0);  // the background is the dialog's
  EXPECT_EQ(off.At(0, top + 5), kWindowFrame);
  EXPECT_EQ(CountColor(off, interior, kWindow), interior.Width() * interior.Height());
  // The X runs corner to corner.
  EXPECT_EQ(on.At(interior.left, interior.top), kWindowFrame);
  EXPECT_EQ(on.At(interior.right - 1, interior.top), kWindowFrame);
  // Five across and five down lies on the falling diagonal, whatever the box's size; five across
  // and one down lies beside the stroke and must stay clear, so a box filled solid would fail.
  EXPECT_EQ(on.At(interior.left + 5, interior.top + 5), kWindowFrame);
  EXPECT_EQ(on.At(interior.left + 5, interior.top + 1), kWindow);
  EXPECT_GT(CountColor(gray, interior, kButtonFace), 0);
  EXPECT_GT(CountColor(off, text, kWindowText), 10);
  EXPECT_EQ(CountColor(box(1, false), text, kWindowText), 0);
}

TEST_F(LookTest, EditScrollsToTheCaretAndDrawsItOnlyWhenFocused) {
  const Rect r{0, 0, 60, 22};
  const std::string stars(30, '*');  // wider than the field
  auto edit = [&](int caret, bool focused, bool caretOn) {
    Surface s(60, 22, kMagic);
    DrawEdit(s, s.Bounds(), r, stars, font, true, true, focused, caretOn, caret);
    return s;
  };
  // Finds the caret by its shape. The outer columns and rows are skipped so that the field's own
  // frame does not count, and a run starts again at every pixel of another colour, so the short
  // strokes of the asterisks do not add up to the 10 pixels asked for.
  auto caretColumns = [](const Surface& s) {
    std::set<int> cols;  // columns with a vertical black run as tall as the text
    for (int x = 2; x < s.Width() - 2; ++x) {
      int run = 0, best = 0;
      for (int y = 1; y < s.Height() - 1; ++y) {
        run = s.At(x, y) == kWindowText ? run + 1 : 0;
        best = std::max(best, run);
      }
      if (best >= 10) cols.insert(x);
    }
    return cols;
  };
  const Surface atStart = edit(0, true, true);
  EXPECT_EQ(atStart.At(0, 10), kWindowFrame);
  // At position 0 the caret stands just inside the left border, and the next two checks show that
  // it needs both the focus and the visible phase of its blinking.
  EXPECT_EQ(caretColumns(atStart), std::set<int>{3});
  EXPECT_TRUE(caretColumns(edit(0, true, false)).empty());
  EXPECT_TRUE(caretColumns(edit(0, false, true)).empty());
  // At the end the text scrolls left and the caret stays inside the field.
  const std::set<int> end = caretColumns(edit(30, true, true));
  ASSERT_EQ(end.size(), 1u);
  // Thirty asterisks are wider than the field, so an unscrolled caret would lie beyond it. It has
  // to be near the right end but before column 59, where the border is.
  EXPECT_GE(*end.begin(), 50);
  EXPECT_LT(*end.begin(), 59);
  // Out-of-range carets clamp.
  EXPECT_EQ(caretColumns(edit(999, true, true)), end);
  // A position below 0 gives the picture of position 0, just as 999 gave that of the last
  // position, 30.
  EXPECT_EQ(caretColumns(edit(-5, true, true)), std::set<int>{3});
  // Without a border the field is white to its edge.
  Surface bare(60, 22, kMagic);
  DrawEdit(bare, bare.Bounds(), r, "", font, false, false, false, false, 0);
  EXPECT_EQ(CountColor(bare, r, kWindow), 60 * 22);
}

TEST_F(LookTest, WrapBreaksAtBlanksAndLineFeeds) {
  // Exactly the width of two words, so the cases also show that a line that just fits is not
  // broken.
  const int w = LineWidth("one two", font, false);
  struct Case { std::string text; int width; std::vector<std::string> lines; };
  // The number of lines is part of the rule: an empty text is one empty line, and a lone line feed
  // makes two. A carriage return with a line feed is one break, while a carriage return alone is a
  // break as well. Blanks go at a wrap, but empty lines from the text itself stay.
  const std::vector<Case> cases = {
      {"one two three", w, {"one two", "three"}},
      {"one two  three", w, {"one two", "three"}},          // blanks at the wrap are dropped
      {"one two", w, {"one two"}},
      {"a\nb", 1000, {"a", "b"}},
      {"a\r\nb\rc", 1000, {"a", "b", "c"}},
      {"Incorrect password;\n\nCheck", 1000, {"Incorrect password;", "", "Check"}},
      {"", 100, {""}},
      {"\n", 100, {"", ""}},
      {"one two three", 0, {"one two three"}},               // no width: no wrapping
      {"one two\nthree four", w, {"one two", "three", "four"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (std::string_view l : WrapText(c.text, font, c.width, false)) got.emplace_back(l);
    EXPECT_EQ(got, c.lines) << c.text;
  }
  // A word wider than the line breaks between letters and loses nothing.
  std::string joined;
  // The pieces are joined with nothing between them, so a lost or doubled letter shows. At least
  // one letter has to go on each line, or the wrapping would not get on.
  for (std::string_view l : WrapText("Wwwwwwwwwwwwwwwwwwww", font, 30, false)) {
    EXPECT_LE(LineWidth(l, font, false), 30);
    joined += l;
  }
  EXPECT_EQ(joined, "Wwwwwwwwwwwwwwwwwwww");
}

TEST_F(LookTest, WrappedLinesFitAndKeepEveryWord) {
  // The words are separated by single blanks, so joining the lines with one blank must give back
  // the text. This needs widths that hold the longest word: one broken between letters would come
  // back with a blank inside it.
  const std::string text =
      "The screen saver you are using is password protected. You must type the screen saver "
      "password to turn off the screen saver.";
  for (int width : {60, 120, 210, 400}) {
    std::string joined;
    for (std::string_view l : WrapText(text, font, width, false)) {
      EXPECT_LE(LineWidth(l, font, false), width) << l;
      EXPECT_FALSE(l.empty());
      EXPECT_NE(l.front(), ' ');
      EXPECT_NE(l.back(), ' ');
      joined += (joined.empty() ? "" : " ") + std::string(l);
    }
    EXPECT_EQ(joined, text) << width;
  }
}

TEST_F(LookTest, AmpersandUnderlinesTheNextLetter) {
  const Rect r{0, 0, 120, 16};
  auto draw = [&](std::string_view text, DWORD style) {
    Surface s(120, 16, kWindow);
    DrawStatic(s, s.Bounds(), r, text, font, style, true, kWindow);
    return s;
  };
  // The mark lies one row below the font's ascent, counted from the top of the rectangle, where
  // the first line of text starts.
  const int underline = font.Ascent() + 1;
  const Surface marked = draw("&Old Password:", SS_LEFT);
  const Surface plain = draw("Old Password:", SS_LEFT);
  const int oWidth = font.CharWidth('O');
  // The line is as wide as the letter's whole cell. The rest of the row is compared with the
  // unmarked text and not with zero, so ink that the letters themselves have in that row does not
  // matter.
  EXPECT_EQ(CountColor(marked, {0, underline, oWidth, underline + 1}, kWindowText), oWidth);
  EXPECT_EQ(CountColor(marked, {oWidth, underline, 120, underline + 1}, kWindowText),
            CountColor(plain, {oWidth, underline, 120, underline + 1}, kWindowText));
  // "&&" is one literal '&', "&" with SS_NOPREFIX is drawn as it stands.
  const Surface literal = draw("A&&B", SS_LEFT);
  const Surface noprefix = draw("A&B", SS_LEFT | SS_NOPREFIX);
  // The whole pictures are compared, so the literal ampersand must match in place and shape and
  // leave no underline behind.
  EXPECT_EQ(std::vector<Pixel>(literal.Data(), literal.Data() + 120 * 16),
            std::vector<Pixel>(noprefix.Data(), noprefix.Data() + 120 * 16));
  // Measuring has to skip the same characters as drawing, or centred and right-aligned labels
  // would be off by an ampersand's width. A mark at the very end has no letter to underline and
  // takes no room.
  EXPECT_EQ(LineWidth("&Old", font, true), font.TextWidth("Old"));
  EXPECT_EQ(LineWidth("A&&B", font, true), font.TextWidth("A&B"));
  EXPECT_EQ(LineWidth("A&", font, true), font.TextWidth("A"));
}

TEST_F(LookTest, StaticAlignsGraysAndFillsItsBackground) {
  const Rect r{0, 0, 150, 16};
  const Pixel bg = kButtonFace;
  auto draw = [&](DWORD style, bool enabled) {
    Surface s(150, 16, kMagic);
    DrawStatic(s, s.Bounds(), r, "Password:", font, style, enabled, bg);
    return s;
  };
  // The expected left edge of the centred text follows from this width: half of what 150 leaves
  // over. The tolerances allow for blank columns that letters have at their sides.
  const int w = font.TextWidth("Password:");
  const Rect left = Ink(draw(SS_LEFT, true), r, bg);
  const Rect centre = Ink(draw(SS_CENTER, true), r, bg);
  const Rect right = Ink(draw(SS_RIGHT, true), r, bg);
  EXPECT_LE(left.left, 1);
  EXPECT_NEAR(centre.left, (150 - w) / 2, 2);
  EXPECT_GE(right.right, 148);
  EXPECT_EQ(CountColor(draw(SS_LEFT, true), r, kMagic), 0);
  const Surface off = draw(SS_LEFT, false);
  EXPECT_EQ(CountColor(off, r, kWindowText), 0);
  EXPECT_GT(CountColor(off, r, kGrayText), 5);
  // With the icon style the text is not drawn as a label; the control just fills its rectangle
  // with the background.
  const Surface icon = draw(SS_ICON, true);
  EXPECT_EQ(CountColor(icon, r, bg), 150 * 16);
  // Wrapped lines go down one font height each, and stop at the bottom of the rect.
  Surface two(40, 40, kMagic);
  // The rectangle has room for two lines. The count of the marker below it fails if the fill or a
  // further line runs over the bottom.
  DrawStatic(two, two.Bounds(), {0, 0, 40, font.Height() * 2}, "aaaa bbbb cccc", font, SS_LEFT,
             true, kWindow);
  EXPECT_GT(CountColor(two, {0, font.Height(), 40, font.Height() * 2}, kWindowText), 0);
  EXPECT_EQ(CountColor(two, {0, font.Height() * 2, 40, 40}, kMagic), 40 * (40 - font.Height() * 2));
}

TEST(Mnemonic, IsTheLetterAfterTheFirstSingleAmpersand) {
  struct Case { const char* text; char letter; };
  // A doubled ampersand is passed over as a pair, so "a&&b&c" gives C and "&&x" gives none.
  // Letters come back in upper case by the Windows-1252 table: 0x9A pairs with 0x8A and 0xFF with
  // 0x9F, which plain ASCII rules would miss. 0xF7 is a division sign with no upper case and stays
  // as it is.
  for (Case c : {Case{"&Old Password:", 'O'}, Case{"&retype", 'R'}, Case{"Use &Password", 'P'},
                 Case{"no mnemonic", 0}, Case{"&&x", 0}, Case{"a&&b&c", 'C'}, Case{"&", 0},
                 Case{"x&", 0}, Case{"", 0}, Case{"&1", '1'}, Case{"&\xE9t\xE9", '\xC9'},
                 Case{"&\x9A", '\x8A'}, Case{"&\xFF", '\x9F'}, Case{"&\xF7", '\xF7'}}) {
    EXPECT_EQ(MnemonicOf(c.text), c.letter) << c.text;
  }
}

TEST(StockIcons, AreThirtyTwoSquareInTheSixteenColours) {
  // Begin and end come from two calls, so VgaPalette has to return the same container each time.
  // The size check then shows that its sixteen colours are all different.
  const std::set<Pixel> palette(VgaPalette().begin(), VgaPalette().end());
  ASSERT_EQ(palette.size(), 16u);
  struct Case { UINT id; std::vector<Pixel> must; };
  const std::vector<Case> cases = {
      {IDI_HAND, {MakePixel(255, 0, 0), MakePixel(255, 255, 255)}},
      {IDI_EXCLAMATION, {MakePixel(255, 255, 0), MakePixel(0, 0, 0)}},
      {IDI_ASTERISK, {MakePixel(0, 0, 255), MakePixel(255, 255, 255)}},
      {IDI_QUESTION, {MakePixel(0, 128, 0), MakePixel(255, 255, 255)}},
      {IDI_APPLICATION, {MakePixel(0, 0, 128), MakePixel(255, 255, 255)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const IconImage icon = StockIcon(c.id);
    ASSERT_EQ(icon.color.Width(), 32);
    ASSERT_EQ(icon.color.Height(), 32);
    ASSERT_EQ(icon.mask.size(), 1024u);
    std::set<Pixel> used;
    int transparent = 0;
    for (std::size_t i = 0; i < 1024; ++i) {
      // A set mask entry means that the background shows through. The colour stored there is never
      // seen, so it is not held to the palette.
      if (icon.mask[i]) {
        ++transparent;
        continue;
      }
      const Pixel p = icon.color.Data()[i];
      used.insert(p);
      EXPECT_TRUE(palette.count(p)) << std::hex << p;
    }
    for (Pixel p : c.must) EXPECT_TRUE(used.count(p)) << std::hex << p;
    EXPECT_GT(transparent, 0);  // the corners show what is behind
    EXPECT_EQ(icon.mask[0], 1);
  }
  // An unknown id yields an empty picture, which DrawIcon accepts and draws as nothing, so callers
  // need no check of their own.
  EXPECT_EQ(StockIcon(0).color.Width(), 0);
  const IconImage a = StockIcon(IDI_HAND), b = StockIcon(IDI_HAND);
  EXPECT_TRUE(std::equal(a.color.Data(), a.color.Data() + 1024, b.color.Data()));
}

TEST(StockIcons, DrawHonoursTheMask) {
  const IconImage icon = StockIcon(IDI_HAND);
  Surface s(40, 40, kMagic);
  DrawIcon(s, s.Bounds(), 4, 4, icon);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * 32 + x);
      // The offset of 4 leaves a margin around the 32 pixels and shows that positions are shifted
      // properly. ASSERT stops at the first wrong pixel, which spares a thousand reports for one
      // mistake.
      ASSERT_EQ(s.At(x + 4, y + 4), icon.mask[i] ? kMagic : icon.color.Data()[i]);
    }
  const IconImage empty;  // no picture draws nothing
  Surface t(40, 40, kMagic);
  DrawIcon(t, t.Bounds(), 0, 0, empty);
  EXPECT_EQ(CountColor(t, t.Bounds(), kMagic), 1600);
}

TEST_F(LookTest, MessageBoxIsCentredAndFitsItsText) {
  const Font& sys = SystemFont(fonts);
  // The sizes below depend on the font's metrics, so a missing font should show here and not as
  // odd numbers further down.
  EXPECT_EQ(sys.Family(), "Liberation Sans");
  // One word with no blank in it, put at the end of the long message so that the wrapping also
  // meets a word of unusual length.
  const std::string longText(40, 'x');
  const std::vector<std::string> texts = {
      "", "The old password is incorrect!", "One\nTwo\n\nFour",
      "A rather long message that goes on and on so that it has to wrap over several lines of "
      "the box, because no screen is wide enough for all of it on one line. " + longText};
  for (UINT style : {UINT{MB_ICONHAND}, UINT{MB_OK}}) {
    for (const std::string& text : texts) {
      for (Point screen : {Point{640, 480}, Point{1920, 1080}}) {
        SCOPED_TRACE(text + " style " + std::to_string(style) + " " + std::to_string(screen.x));
        const MessageBoxLayout m = LayoutMessageBox(text, "", style, sys, screen.x, screen.y);
        const Rect client = ClientRect(m.window, kMessageBoxStyle, kMessageBoxExStyle);
        // The sum of both sides equals the screen's width when the box is centred. One pixel is
        // allowed for rounding: a box 301 wide on a screen of 1920 starts at 809 and ends at 1110,
        // which adds up to 1919.
        EXPECT_NEAR(m.window.left + m.window.right, screen.x, 1);
        EXPECT_NEAR(m.window.top + m.window.bottom, screen.y, 1);
        EXPECT_GE(m.window.Width(), 160);
        EXPECT_LE(m.window.Width(), screen.x);
        // Cutting a rectangle to the client area leaves it unchanged exactly when it lies wholly
        // inside.
        EXPECT_EQ(m.text.Intersect(client), m.text);
        EXPECT_EQ(m.button.Intersect(client), m.button);
        EXPECT_GE(m.button.top, m.text.bottom);
        EXPECT_NEAR(m.button.left + m.button.right, client.left + client.right, 1);
        EXPECT_GE(m.button.Height(), sys.Height() + 4);
        EXPECT_GE(m.button.Width(), sys.TextWidth("OK") + 8);
        // DrawStatic on the text rect wraps into exactly the lines that fill it.
        const auto lines = WrapText(text, sys, m.text.Width(), false);
        // The layout and the later drawing wrap the text separately, so they must agree on the
        // width. If they did not, the last line would be cut off or a gap would stay. The empty
        // message counts as one line.
        EXPECT_EQ(static_cast<int>(lines.size()) * sys.Height(), m.text.Height());
        for (std::string_view l : lines) EXPECT_LE(LineWidth(l, sys, false), m.text.Width());
        if (style == MB_ICONHAND) {
          const Rect icon{m.icon.x, m.icon.y, m.icon.x + kIconSize, m.icon.y + kIconSize};
          EXPECT_EQ(icon.Intersect(client), icon);
          EXPECT_LE(icon.right, m.text.left);
          // A message of one line is lower than the icon, so the button must keep clear of the
          // icon as well as of the text.
          EXPECT_GE(m.button.top, icon.bottom);
        }
      }
    }
  }
  // A caption wider than the text widens the box.
  const std::string caption(60, 'M');
  EXPECT_GT(LayoutMessageBox("x", caption, MB_OK, sys, 1920, 1080).window.Width(),
            sys.TextWidth(caption));
  // A screen smaller than the box keeps the box on it from the top left.
  const MessageBoxLayout tiny = LayoutMessageBox("x", "", MB_OK, sys, 50, 40);
  // Centring a box wider than the screen would give a negative left edge and push the start of the
  // box out of sight, so the position stops at 0.
  EXPECT_EQ(tiny.window.left, 0);
  EXPECT_EQ(tiny.window.top, 0);
  EXPECT_EQ(MessageBoxIconId(MB_ICONEXCLAMATION), IDI_EXCLAMATION);
  // The button type sits in the low bits of the style and has to be masked out before the icon is
  // looked up. A style without an icon gives 0, for which StockIcon has no picture.
  EXPECT_EQ(MessageBoxIconId(MB_ICONASTERISK | 1), IDI_ASTERISK);
  EXPECT_EQ(MessageBoxIconId(MB_ICONQUESTION), IDI_QUESTION);
  EXPECT_EQ(MessageBoxIconId(MB_OK), 0);
}

}  // namespace
}  // namespace drune::platform::look

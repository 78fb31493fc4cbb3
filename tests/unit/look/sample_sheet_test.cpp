// Renders a sheet of every piece of the look, checks a few facts about it, and
// writes it as PNG when DRUNE_LOOK_SHEET names a file (to look at by eye).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gfx/font.h"
#include "look/colors.h"
#include "look/controls.h"
#include "look/frame.h"
#include "look/message_box.h"
#include "look/stock_icons.h"
#include "look/text_layout.h"
#include "unit/look/on_surface.h"
#include "gfx/png.h"

namespace drune::platform::look {
namespace {

using namespace look::testing;

// Paints four dialogs, a message box and a row of stock icons onto one shared surface, then
// samples four pixels of the frames. For each dialog, the font's base units size the window
// through DialogWindow, ClientRect gives the area kept in a Dlg, and Dlg::Item places the controls
// in it. Later drawing covers earlier, so the order is frame, client fill, controls. Faults inside
// controls, icons or text pass the checks and show only in the written picture. This helper drops
// the error text, so a failed write is reported as plain false.
bool WritePng(const Surface& s, const std::string& path) {
  std::string error;
  return drune::platform::WritePng(s, path, error);
}

// A dialog from dialog units, as the window manager will lay it out.
struct Dlg {
  // Pixels for 4 horizontal and 8 vertical dialog units, measured from the dialog's own font.
  Point bu;
  Rect client;
  Rect Item(int x, int y, int cx, int cy) const {
    // Multiplies before dividing to keep the fraction as long as possible. Position and size still
    // round down separately: with bu.x 6, x 3 and cx 3 give 4 and a right edge of 8, though 6
    // units at once make 9.
    const int l = client.left + x * bu.x / 4, t = client.top + y * bu.y / 8;
    return {l, t, l + cx * bu.x / 4, t + cy * bu.y / 8};
  }
};

Rect DialogWindow(int x, int y, int cx, int cy, const Point& bu, DWORD style) {
  // cx and cy measure the client, so the insets are added outside it. The extended style is fixed
  // here; callers must pass the same one to DrawFrame and ClientRect, or frame and client no
  // longer fit the window.
  const FrameInsets in = Insets(style, WS_EX_DLGMODALFRAME);
  const int w = cx * bu.x / 4 + in.left + in.right, h = cy * bu.y / 8 + in.top + in.bottom;
  return {x, y, x + w, y + h};
}

TEST(SampleSheet, RendersEveryPiece) {
  FontEngine fonts;
  Surface s(900, 620, MakePixel(0, 128, 128));
  const Rect all = s.Bounds();

  // The change-password dialog: 9-point Arial, caption and system menu, active.
  const DWORD style = 0x80C800C0;
  const Font& arial9 = fonts.Get("Arial", 9, true);
  const Point bu9 = FontEngine::BaseUnits(arial9);
  const Rect w1 = DialogWindow(20, 20, 174, 79, bu9, style);
  DrawFrame(s, all, w1, style, WS_EX_DLGMODALFRAME, "Change Password", true, true, fonts);
  Dlg d1{bu9, ClientRect(w1, style, WS_EX_DLGMODALFRAME)};
  // Must come before the controls, which lie inside this area and would be painted over.
  s.Fill(d1.client, kDialogBackground);
  DrawStatic(s, d1.client, d1.Item(4, 3, 80, 14), "&Old Password:", arial9, SS_LEFT, true, kWindow);
  // Caret index 6 stands behind the last of the six characters.
  DrawEdit(s, d1.client, d1.Item(84, 3, 80, 14), "******", arial9, true, true, true, true, 6);
  DrawStatic(s, d1.client, d1.Item(4, 21, 80, 14), "&New Password:", arial9, SS_LEFT, false, kWindow);
  DrawEdit(s, d1.client, d1.Item(84, 21, 80, 14), "", arial9, true, false, false, false, 0);
  DrawStatic(s, d1.client, d1.Item(4, 39, 80, 14), "&Retype New Password:", arial9, SS_LEFT, false,
             kWindow);
  DrawEdit(s, d1.client, d1.Item(84, 39, 80, 14), "*************************", arial9, true, true,
           false, false, 25);
  DrawPushButton(s, d1.client, d1.Item(4, 59, 40, 14), "OK", arial9, true, true, false, true);
  DrawPushButton(s, d1.client, d1.Item(124, 59, 40, 14), "Cancel", arial9, false, false, false, true);

  // The configuration dialog: 10-point Arial, no system menu, inactive.
  const DWORD cstyle = 0x90C000C0;
  const Font& arial10 = fonts.Get("Arial", 10, true);
  // Measured again for this font; reusing bu9 would size the dialog for the wrong text.
  const Point bu10 = FontEngine::BaseUnits(arial10);
  const Rect w2 = DialogWindow(460, 20, 185, 42, bu10, cstyle);
  DrawFrame(s, all, w2, cstyle, WS_EX_DLGMODALFRAME, "Configuration", false, false, fonts);
  Dlg d2{bu10, ClientRect(w2, cstyle, WS_EX_DLGMODALFRAME)};
  s.Fill(d2.client, kDialogBackground);
  DrawPushButton(s, d2.client, d2.Item(129, 6, 50, 14), "OK", arial10, true, false, false, true);
  DrawPushButton(s, d2.client, d2.Item(10, 6, 69, 14), "Change Password", arial10, false, false, false,
                 false);
  DrawCheckBox(s, d2.client, d2.Item(14, 26, 63, 10), "Use Password", arial10, 1, true, true);

  // The password prompt: 8-point MS Sans Serif with the exclamation icon.
  const Font& sans8 = fonts.Get("MS Sans Serif", 8, true);
  const Point bu8 = FontEngine::BaseUnits(sans8);
  const Rect w3 = DialogWindow(20, 230, 170, 96, bu8, style);
  DrawFrame(s, all, w3, style, WS_EX_DLGMODALFRAME, "", true, true, fonts);
  Dlg d3{bu8, ClientRect(w3, style, WS_EX_DLGMODALFRAME)};
  s.Fill(d3.client, kDialogBackground);
  DrawStatic(s, d3.client, d3.Item(31, 3, 140, 40),
             "The screen saver you are using is password protected. You must type the screen "
             "saver password to turn off the screen saver.",
             sans8, SS_LEFT, true, kWindow);
  DrawStatic(s, d3.client, d3.Item(31, 45, 40, 14), "Password:", sans8, SS_LEFT, true, kWindow);
  DrawEdit(s, d3.client, d3.Item(71, 45, 80, 14), "****", sans8, true, true, true, true, 4);
  // Each control takes its state from its own flags, so this dialog can show a pressed OK beside
  // an edit and a Cancel that both have the focus.
  DrawPushButton(s, d3.client, d3.Item(31, 66, 40, 14), "OK", sans8, true, false, true, true);
  DrawPushButton(s, d3.client, d3.Item(111, 66, 40, 14), "Cancel", sans8, false, true, false, true);
  // Only the corner is used, hence the zero size.
  const Rect icon3 = d3.Item(3, 3, 0, 0);
  DrawIcon(s, all, icon3.left, icon3.top, StockIcon(IDI_EXCLAMATION));

  // The wrong-password notice, inactive, with the stop icon.
  const Rect w4 = DialogWindow(460, 230, 174, 79, bu8, style);
  DrawFrame(s, all, w4, style, WS_EX_DLGMODALFRAME, "", false, true, fonts);
  Dlg d4{bu8, ClientRect(w4, style, WS_EX_DLGMODALFRAME)};
  s.Fill(d4.client, kDialogBackground);
  const Rect icon4 = d4.Item(3, 3, 0, 0);
  DrawIcon(s, all, icon4.left, icon4.top, StockIcon(IDI_HAND));
  DrawStatic(s, d4.client, d4.Item(40, 3, 130, 40),
             "Incorrect password;\n\nCheck your screen saver password, and try again.", sans8,
             SS_LEFT, true, kWindow);
  DrawPushButton(s, d4.client, d4.Item(70, 50, 40, 14), "OK", sans8, true, true, false, true);

  // A message box, and every stock icon in a row.
  const Font& sys = SystemFont(fonts);
  const std::string_view text = "The old password is incorrect!";
  // The last two numbers are the surface's size and must change with it.
  MessageBoxLayout mb = LayoutMessageBox(text, "", MB_ICONHAND, sys, 900, 620);
  // Moves the box down or up so that its top is at 480, leaving its horizontal place alone.
  // mb.window keeps the old top, because the next three shifts are computed from it: an old top of
  // 260 gives 220 for icon, text and button alike.
  const Rect mw = mb.window.Offset(0, 480 - mb.window.top);
  mb.icon.y += mw.top - mb.window.top;
  mb.text = mb.text.Offset(0, mw.top - mb.window.top);
  mb.button = mb.button.Offset(0, mw.top - mb.window.top);
  DrawFrame(s, all, mw, kMessageBoxStyle, kMessageBoxExStyle, "", true, true, fonts);
  s.Fill(ClientRect(mw, kMessageBoxStyle, kMessageBoxExStyle), kWindow);
  DrawIcon(s, all, mb.icon.x, mb.icon.y, StockIcon(IDI_HAND));
  // SS_NOPREFIX makes an ampersand in a message plain text, where the dialog labels above use it
  // to mark a letter.
  DrawStatic(s, all, mb.text, text, sys, SS_LEFT | SS_NOPREFIX, true, kWindow);
  DrawPushButton(s, all, mb.button, "OK", sys, true, true, false, true);
  int x = 20;
  // The icons start at x 20, 60, 100, 140 and 180.
  for (UINT id : {IDI_HAND, IDI_EXCLAMATION, IDI_ASTERISK, IDI_QUESTION, IDI_APPLICATION}) {
    DrawIcon(s, all, x, 560, StockIcon(id));
    x += 40;
  }
  // Goes straight to the font, without a painter. The bytes above 0x7F are single-byte character
  // codes. A hex escape swallows any hex digits after it, so a letter from a to f right behind one
  // would need a split string.
  sys.Draw(s.Rows(), all, 620, 568, "Quick \x80 \x93quotes\x94 \x85 na\xEFve caf\xE9", kWindow);

  // The frames sit where the insets say: the client starts inside the caption's line.
  EXPECT_EQ(s.At(w1.left, w1.top), kWindowFrame);
  EXPECT_EQ(s.At(w1.left + 2, w1.top + 2), kActiveCaption);
  EXPECT_EQ(s.At(w2.left + 2, w2.top + 2), kInactiveCaption);
  // One pixel above the client, out of reach of its fill and of the controls clipped to it.
  EXPECT_EQ(s.At(d1.client.left + 1, d1.client.top - 1), kWindowFrame);

  // Unset gives null, and the test ends with the pixel checks alone.
  if (const char* path = std::getenv("DRUNE_LOOK_SHEET")) {
    ASSERT_TRUE(WritePng(s, path));
    // Enlarged four times, to see single pixels.
    Surface big(s.Width() * 2, s.Height() * 2);
    // Doubles each direction, so one pixel becomes a block of 2 by 2: columns 0 and 1 both read
    // column 0, and the last, 1799, reads 899.
    for (int y = 0; y < big.Height(); ++y)
      for (int xx = 0; xx < big.Width(); ++xx) big.Row(y)[xx] = s.At(xx / 2, y / 2);
    // Appended to the whole name, so sheet.png gets sheet.png.x2.png beside it.
    ASSERT_TRUE(WritePng(big, std::string(path) + ".x2.png"));
  }
}

}  // namespace
}  // namespace drune::platform::look

// The look of the desktop: colours, frame metrics, and the drawing of frames,
// captions and the dialog controls. Pure drawing over a Surface: the window
// manager decides what to draw and calls these when it paints. Every rect is
// in screen pixels; every function draws only inside `clip` (and the surface).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "drune/win16.h"
#include "fonts.h"
#include "surface.h"

namespace drune::platform::look {

// ---------------------------------------------------------------- colours
inline constexpr Pixel kButtonFace = MakePixel(192, 192, 192);
inline constexpr Pixel kButtonShadow = MakePixel(128, 128, 128);
inline constexpr Pixel kButtonHighlight = MakePixel(255, 255, 255);
inline constexpr Pixel kButtonText = MakePixel(0, 0, 0);
inline constexpr Pixel kWindowFrame = MakePixel(0, 0, 0);
inline constexpr Pixel kWindow = MakePixel(255, 255, 255);      // window and dialog background
inline constexpr Pixel kWindowText = MakePixel(0, 0, 0);
inline constexpr Pixel kActiveCaption = MakePixel(0, 0, 128);   // also the active dialog frame
inline constexpr Pixel kCaptionText = MakePixel(255, 255, 255);
inline constexpr Pixel kInactiveCaption = MakePixel(255, 255, 255);
inline constexpr Pixel kInactiveCaptionText = MakePixel(0, 0, 0);
inline constexpr Pixel kGrayText = MakePixel(128, 128, 128);
inline constexpr Pixel kDialogBackground = kWindow;

// ---------------------------------------------------------------- metrics
inline constexpr int kBorder = 1;          // WS_BORDER, and each black line of a frame
inline constexpr int kDialogFrame = 5;     // black line, 3-pixel band in the caption colour, black line
inline constexpr int kCaptionHeight = 18;  // the caption bar; a black line under it follows
inline constexpr int kCheckBoxSize = 13;
inline constexpr int kIconSize = 32;

// The font of captions and message boxes: the desktop's bold system font,
// here "System" at 10 points, bold (Liberation Sans Bold, 13 pixels).
const Font& SystemFont(FontEngine& fonts);

// ---------------------------------------------------------------- frames
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};

// A dialog frame: WS_EX_DLGMODALFRAME, DS_MODALFRAME on a top-level window, or
// WS_DLGFRAME without WS_BORDER. Else WS_BORDER (part of WS_CAPTION) is a thin line.
bool HasDialogFrame(DWORD style, DWORD exStyle);
// Window rect -> client rect. WS_POPUP alone: no frame.
FrameInsets Insets(DWORD style, DWORD exStyle);
Rect ClientRect(const Rect& window, DWORD style, DWORD exStyle);
// The caption bar (empty without WS_CAPTION), and the system-menu box at its left.
Rect CaptionRect(const Rect& window, DWORD style, DWORD exStyle);
Rect SysMenuRect(const Rect& window, DWORD style, DWORD exStyle);

// Draws the non-client part: the frame and the caption bar with its centred
// title in SystemFont (navy with white text when active, white with black
// text when not) and, with `sysMenu`, the system-menu box. The client area is
// left alone.
void DrawFrame(Surface& s, const Rect& clip, const Rect& window, DWORD style, DWORD exStyle,
               std::string_view caption, bool active, bool sysMenu, FontEngine& fonts);

// ---------------------------------------------------------------- controls
// Gray face, black border with cut corners (two pixels thick for the default
// button), white and gray bevels, centred text with '&' mnemonics, a dotted
// focus rectangle around the text, gray text when disabled. The pixels of the
// four cut corners are left as they were (the dialog background).
void DrawPushButton(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                    const Font& font, bool isDefault, bool focused, bool pressed, bool enabled);

// Fills `r` with the dialog background, draws a 13-pixel box at the left
// (vertically centred) and the text beside it. check 0: empty; 1: an X;
// any other value: the grayed (indeterminate) box.
void DrawCheckBox(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                  const Font& font, int check, bool focused, bool enabled);

// A single-line edit: white, a black line with `border`, the text vertically
// centred, two pixels from the left. `shown` is what the field shows (stars for
// ES_PASSWORD). It scrolls so the caret (before character `caretIndex`, clamped)
// stays visible; the caret, a 1-pixel bar, shows when focused and caretOn.
void DrawEdit(Surface& s, const Rect& clip, const Rect& r, std::string_view shown,
              const Font& font, bool border, bool enabled, bool focused, bool caretOn,
              int caretIndex);

// Fills `r` with `background` and draws the text top-aligned, word-wrapped to
// the width of `r`, breaking at line feeds; SS_LEFT / SS_CENTER / SS_RIGHT;
// '&' underlines the next letter and "&&" is a literal '&' (not with
// SS_NOPREFIX); gray when disabled. SS_ICON draws only the background.
void DrawStatic(Surface& s, const Rect& clip, const Rect& r, std::string_view text,
                const Font& font, DWORD style, bool enabled, Pixel background);

// The letter after the first single '&', upper-cased in Windows-1252; 0 when none.
char MnemonicOf(std::string_view text);

// The lines that DrawStatic draws: breaks at CR, LF and CR LF, then greedily
// at blanks to fit `width` (a word wider than a line breaks between letters;
// width <= 0: no wrapping). Lines point into `text`; blanks at a wrap are dropped.
std::vector<std::string_view> WrapText(std::string_view text, const Font& font, int width,
                                       bool prefix);
// Width of one line as drawn (with `prefix`, the '&' markers take no room).
int LineWidth(std::string_view line, const Font& font, bool prefix);

// ---------------------------------------------------------------- icons
struct IconImage {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;
  std::vector<std::uint8_t> mask;  // 1 = transparent
};

void DrawIcon(Surface& s, const Rect& clip, int x, int y, const IconImage& icon);

// The desktop's stock icons, 32 x 32 in the 16 VGA colours: IDI_HAND (red stop
// sign with a white X), IDI_EXCLAMATION (yellow triangle with '!'),
// IDI_ASTERISK (blue disc with 'i'), IDI_QUESTION (green disc with '?'),
// IDI_APPLICATION (a blank window). Any other id gives an empty image.
IconImage StockIcon(UINT idi);
// The 16 colours the stock icons use.
const std::vector<Pixel>& VgaPalette();

// ---------------------------------------------------------------- message box
// The frame of a message box.
inline constexpr DWORD kMessageBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
inline constexpr DWORD kMessageBoxExStyle = WS_EX_DLGMODALFRAME;

// The stock icon a message-box style asks for (MB_ICONHAND -> IDI_HAND, ...), 0 for none.
UINT MessageBoxIconId(UINT style);

struct MessageBoxLayout {
  Rect window;   // centred on the screen
  Point icon;    // top-left of the 32 x 32 icon; meaningful when MessageBoxIconId(style) != 0
  Rect text;     // draw with DrawStatic(SS_LEFT | SS_NOPREFIX): it wraps the same way
  Rect button;   // the one OK button (default), centred under the text
};

// All in screen pixels, for a window of kMessageBoxStyle. Pass the font the text
// and the button use (SystemFont, as that desktop did).
MessageBoxLayout LayoutMessageBox(std::string_view text, std::string_view caption, UINT style,
                                  const Font& font, int screenWidth, int screenHeight);

}  // namespace drune::platform::look

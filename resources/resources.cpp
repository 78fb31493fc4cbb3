// The module's resources: module definition, string table, dialog templates,
// and the embedded bitmaps and icon.
#include "drune/module.h"
#include "embedded.h"

namespace drune {

namespace {

// Holds the constant tables that describe the module and hands them out as one ModuleResources
// object through DruneResources. Each item array is tied to a box by its row in kDialogs, whose
// ids the saver and the shell pass to DialogBox. String ids pair with the IDS_ constants in
// shell/settings.h, and control ids come back to the dialog procedures in WM_COMMAND. An id
// changed here must therefore change in that code too.
constexpr ExportEntry kExports[] = {
    {1, "SCREENSAVERPROC"},
    {2, "SCREENSAVERCONFIGUREDIALOG"},
    {3, "ARROWCONTROLPROC"},
    {4, "DLGCHANGEPASSWORD"},
    {5, "DLGGETPASSWORD"},
    {6, "DLGINVALIDPASSWORD"},
    {7, "HELPMESSAGEFILTERHOOKFUNCTION"},
};

// 1005 has no entry: the change-password box caption stays empty.
constexpr StringResource kStrings[] = {
    {1000, "PWProtected"},
    {1001, "CONTROL.INI"},
    {1002, "ScreenSaver.Drune!"},
    {1003, "Password"},
    {1004, "The retyped Password was incorrect!"},
    {1006, "The old password is incorrect!"},
    {1007, "ScreenSaver.Drune!"},
    {1008, "The settings could not be saved."},
};

// WS_CHILD 0x40000000, WS_VISIBLE 0x10000000 and WS_GROUP 0x00020000 add up to 0x50020000; SS_LEFT
// is zero and adds nothing.
constexpr DWORD kStatic = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;                   // 0x50020000
constexpr DWORD kIcon = WS_CHILD | WS_VISIBLE | SS_ICON;                                // 0x50000003
constexpr DWORD kPassword = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_PASSWORD;  // 0x50810020
constexpr DWORD kDefButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;     // 0x50010001
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;           // 0x50010000
// An auto check box flips its own mark on a click. The configuration dialog then sets the mark
// again from bPassword, so the flag decides what is shown.
constexpr DWORD kCheckBox = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;       // 0x50010003

// DS_SETFONT says that the template names a font, which is why the rows of kDialogs carry a point
// size and a face.
constexpr DWORD kPopupDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;  // 0x80C800C0
// Without WS_SYSMENU the caption has no close box, in keeping with a dialog procedure that ends on
// OK alone.
constexpr DWORD kConfigDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT; // 0x90C000C0

// Stops the build if a style's bits change, whether by an edit above or by a different platform
// constant.
static_assert(kStatic == 0x50020000 && kIcon == 0x50000003 && kPassword == 0x50810020);
static_assert(kDefButton == 0x50010001 && kButton == 0x50010000 && kCheckBox == 0x50010003);
static_assert(kPopupDialog == 0x80C800C0 && kConfigDialog == 0x90C000C0);

// 2000: change password.
constexpr DialogItemTemplate kChangePasswordItems[] = {
    {100, "STATIC", "&Old Password:", 4, 3, 80, 14, kStatic},
    {104, "EDIT", "", 84, 3, 80, 14, kPassword},
    {101, "STATIC", "&New Password:", 4, 21, 80, 14, kStatic},
    {105, "EDIT", "", 84, 21, 80, 14, kPassword},
    {102, "STATIC", "&Retype New Password:", 4, 39, 80, 14, kStatic},
    {106, "EDIT", "", 84, 39, 80, 14, kPassword},
    {1, "BUTTON", "OK", 4, 59, 40, 14, kDefButton},
    {2, "BUTTON", "Cancel", 124, 59, 40, 14, kButton},
};

// 2001: the password prompt.
constexpr DialogItemTemplate kGetPasswordItems[] = {
    {-1, "STATIC",
     "The screen saver you are using is password protected. You must type the screen saver "
     "password to turn off the screen saver.",
     31, 3, 140, 40, kStatic},
    {103, "STATIC", "Password:", 31, 45, 40, 14, kStatic},
    {107, "EDIT", "", 71, 45, 80, 14, kPassword},
    {1, "BUTTON", "OK", 31, 66, 40, 14, kDefButton},
    {2, "BUTTON", "Cancel", 111, 66, 40, 14, kButton},
    {108, "STATIC", "", 3, 3, 32, 32, kIcon},
};

// 2002: the wrong-password notice.
constexpr DialogItemTemplate kInvalidPasswordItems[] = {
    {108, "STATIC", "", 3, 3, 0, 0, kIcon},
    {-1, "STATIC", "Incorrect password;\n\nCheck your screen saver password, and try again.", 40, 3,
     130, 40, kStatic},
    {1, "BUTTON", "OK", 70, 50, 40, 14, kDefButton},
};

// 2003: configuration.
constexpr DialogItemTemplate kConfigureItems[] = {
    {1, "BUTTON", "OK", 129, 6, 50, 14, kDefButton},
    {1002, "BUTTON", "Change Password", 10, 6, 69, 14, kButton},
    {1003, "BUTTON", "Use Password", 14, 26, 63, 10, kCheckBox},
};

// Positions and sizes are in dialog units, which scale with the box's font, so a new face or point
// size resizes the whole box. Items must fit their box: in 2000 the buttons end at 59 + 14 = 73 of
// 79 down and 124 + 40 = 164 of 174 across.
constexpr DialogTemplate kDialogs[] = {
    {2000, kPopupDialog, 8, 16, 174, 79, "Change Password", 9, "Arial", kChangePasswordItems},
    {2001, kPopupDialog, 250, 175, 170, 96, "Password", 8, "MS Sans Serif", kGetPasswordItems},
    {2002, kPopupDialog, 8, 16, 174, 79, "Password", 8, "MS Sans Serif", kInvalidPasswordItems},
    {2003, kConfigDialog, 100, 100, 185, 42, "Configuration", 10, "Arial", kConfigureItems},
};

}  // namespace

// The object is built on the first call and lives until the program ends, so the reference stays
// valid and later calls return the same one.
const ModuleResources& DruneResources() {
  static const ModuleResources resources{
      {"Drune!", "SCRNSAVE Drune!", 10024, 10240, kExports},
      kStrings,
      kDialogs,
      EmbeddedBitmaps(),
      EmbeddedIcons(),
  };
  return resources;
}

}  // namespace drune

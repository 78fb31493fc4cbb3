// A platform window's title and icon as a display's window takes them.
#include "core/window_look.h"

#include <gtest/gtest.h>

namespace drune::platform {
namespace {

TEST(WindowLook, TitlesNameTheProgramInUtf8AndLatin1) {
  struct Case {
    const char* text;  // Windows-1252
    const char* utf8;
    const char* latin1;
  };
  // The separator is an en dash in UTF-8 and a plain hyphen in Latin-1, and an empty text gets
  // none. Byte E4 is the same in Latin-1 but C3 A4 in UTF-8; 80 and 96, the euro sign and en dash
  // of Windows-1252, do not exist in Latin-1 and become question marks.
  const Case cases[] = {
      {"Configuration", "Drune! \xE2\x80\x93 Configuration", "Drune! - Configuration"},
      {"", "Drune!", "Drune!"},
      {"Kennwort \xE4ndern", "Drune! \xE2\x80\x93 Kennwort \xC3\xA4ndern",
       "Drune! - Kennwort \xE4ndern"},
      {"5 \x80 \x96", "Drune! \xE2\x80\x93 5 \xE2\x82\xAC \xE2\x80\x93", "Drune! - 5 ? ?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowTitle(c.text), c.utf8) << c.text;
    EXPECT_EQ(Latin1WindowTitle(c.text), c.latin1) << c.text;
  }
}

TEST(WindowLook, IconPixelsAreOpaqueExceptWhereTheMaskIsClear) {
  // The mask runs row by row, and 0 means opaque: here (0, 0) and (1, 1) show.
  IconImage icon{Surface(2, 2, 0x123456), {0, 1, 1, 0}};
  icon.color.Row(1)[1] = 0xFFFFFF;
  const IconPixels px = IconArgb(icon);
  EXPECT_EQ(px.width, 2);
  EXPECT_EQ(px.height, 2);
  // Masked pixels lose their colour too, giving 0 and not 0x00123456.
  EXPECT_EQ(px.argb, (std::vector<std::uint32_t>{0xFF123456u, 0u, 0u, 0xFFFFFFFFu}));
}

}  // namespace
}  // namespace drune::platform

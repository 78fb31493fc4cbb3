// The resource tables against what the module's code expects of them.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "drune/module.h"
#include "shell/settings.h"

namespace {

// Checks the module's resource tables against literal values and against the sizes of the buffers
// the strings must fit. The two lookup helpers walk the string and dialog tables by id and return
// a pointer to the matching entry, or null. Those pointers stay usable only while the tables
// outlive the DruneResources() call. The tests therefore assert a found entry before they read it,
// and compare whole lists so that an added or reordered entry fails.
const drune::StringResource* FindString(unsigned id) {
  for (const auto& s : drune::DruneResources().strings)
    if (s.id == id) return &s;
  return nullptr;
}

const drune::DialogTemplate* FindDialog(unsigned id) {
  for (const auto& d : drune::DruneResources().dialogs)
    if (d.id == id) return &d;
  return nullptr;
}

TEST(ResourcesTest, EveryLoadedStringFitsItsBuffer) {
  struct {
    unsigned id;
    std::string_view text;
    size_t buffer;
  } cases[] = {
      {IDS_ISPASSWORD, "PWProtected", sizeof(szIsPassword)},
      {IDS_INIFILE, "CONTROL.INI", sizeof(szIniFile)},
      {IDS_SCREENSAVER, "ScreenSaver.Drune!", sizeof(szScreenSaver)},
      {IDS_PASSWORD, "Password", sizeof(szPassword)},
      {IDS_DIFFERENTPW, "The retyped Password was incorrect!", sizeof(szDifferentPW)},
      {IDS_BADOLDPW, "The old password is incorrect!", sizeof(szBadOldPW)},
      {IDS_APPNAME, "ScreenSaver.Drune!", sizeof(szAppName)},
      {IDS_NOTSAVED, "The settings could not be saved.", sizeof(szNotSaved)},
  };
  for (const auto& c : cases) {
    const auto* s = FindString(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->text, c.text);
    // Strictly less leaves room for the closing zero: "ScreenSaver.Drune!" has 18 characters, so
    // its buffer needs at least 19.
    EXPECT_LT(s->text.size(), c.buffer) << c.id << " would be cut";
  }
  // This id must have no entry in the table. Together with the count below, a ninth string fails
  // until it gets a case above.
  EXPECT_EQ(FindString(IDS_CHANGEPW), nullptr);
  EXPECT_EQ(drune::DruneResources().strings.size(), 8u);
}

TEST(ResourcesTest, ModuleDefinitionAndExports) {
  const auto& def = drune::DruneResources().definition;
  EXPECT_EQ(def.name, "Drune!");
  EXPECT_TRUE(def.description.starts_with("SCRNSAVE"));
  EXPECT_EQ(def.heapSize, 10024);
  EXPECT_EQ(def.stackSize, 10240);
  // Stops here on a wrong count, since exports[0] and exports[6] are read below without another
  // check.
  ASSERT_EQ(def.exports.size(), 7u);
  for (size_t i = 0; i < def.exports.size(); ++i) {
    // Ordinals start at 1 and follow the table's order, so exports[6] carries 7.
    EXPECT_EQ(def.exports[i].ordinal, i + 1);
    for (char c : def.exports[i].name) EXPECT_FALSE(c >= 'a' && c <= 'z') << def.exports[i].name;
  }
  EXPECT_EQ(def.exports[0].name, "SCREENSAVERPROC");
  EXPECT_EQ(def.exports[6].name, "HELPMESSAGEFILTERHOOKFUNCTION");
}

TEST(ResourcesTest, DialogsHoldTheControlsTheProceduresUse) {
  struct {
    unsigned dialog;
    std::vector<int> ids;
  } cases[] = {
      {2000, {100, 104, 101, 105, 102, 106, 1, 2}},
      {2001, {-1, 103, 107, 1, 2, 108}},
      {2002, {108, -1, 1}},
      {2003, {1, 1002, 1003}},
  };
  for (const auto& c : cases) {
    const auto* d = FindDialog(c.dialog);
    ASSERT_NE(d, nullptr) << c.dialog;
    std::vector<int> ids;
    for (const auto& item : d->items) {
      ids.push_back(item.id);
      EXPECT_TRUE(item.style & WS_CHILD);
    }
    // Compares order as well as content: swapping two controls fails even when no id is lost.
    EXPECT_EQ(ids, c.ids) << c.dialog;
    EXPECT_TRUE(d->style & DS_SETFONT);
  }
  // The notice's text breaks with two line feeds; only the configuration dialog is visible at once.
  EXPECT_NE(FindDialog(2002)->items[1].text.find("Incorrect password;\n\nCheck"), std::string_view::npos);
  EXPECT_EQ(FindDialog(2003)->style, 0x90C000C0u);
  EXPECT_EQ(FindDialog(2001)->style & WS_VISIBLE, 0u);
}

}  // namespace

#include "platform/resources/resources.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "platform/testsupport/test_support.h"

namespace orv {

TEST(Resources, StringTableParsing) {
  std::map<int, std::string> table;
  ParseStringTable("# comment\n10\tten\r\n11\ta\\nb\\tc\\\\d\nx1\tbad\n\tno id\n12 no tab\n10\tlater wins\n13\t\n",
                   table);
  EXPECT_EQ(table, (std::map<int, std::string>{{10, "later wins"}, {11, "a\nb\tc\\d"}, {13, ""}}));
}

TEST(Resources, LanguageFirstThenEnglishFallback) {
  ResourceModule module;
  ASSERT_TRUE(module.LoadLibrary(ProgramFileFolder(), "Japanese", "OrvTest"));
  EXPECT_EQ(module.String(1), "日本語の一");
  EXPECT_EQ(module.String(2), "English two");
  EXPECT_EQ(module.String(3), "line\nbreak\tand \\ backslash");
  EXPECT_EQ(module.String(999), "");
  EXPECT_FALSE(module.HasString(999));
  QImage bitmap = module.Bitmap(100);
  ASSERT_FALSE(bitmap.isNull());
  EXPECT_EQ(bitmap.size(), QSize(4, 3));
  EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(module.NamedBitmap("Knob").size(), QSize(2, 2));
  EXPECT_TRUE(module.Bitmap(101).isNull());
  EXPECT_TRUE(module.NamedBitmap("../bitmaps/100").isNull());
}

TEST(Resources, MissingAndDamagedBundlesAreNotFatal) {
  test::TempDir dir;
  EXPECT_EQ(ResourceBundle::Load(dir.Path("none.rcc")), nullptr);
  EXPECT_EQ(ResourceBundle::Load(dir.File("bad.rcc", "not a bundle")), nullptr);
  ResourceModule module;
  EXPECT_FALSE(module.LoadLibrary(dir.path() + "/", "German", "Orv1RES"));
  EXPECT_EQ(module.String(10045), "");
  EXPECT_TRUE(module.Bitmap(1).isNull());
}

TEST(Resources, CurrentModuleHasTheMainProgramsEnglishTexts) {
  EXPECT_FALSE(LoadStr(10045).empty());
  ResourceModule empty;
  ResourceModule* previous = SetCurrentResources(&empty);
  EXPECT_EQ(LoadStr(10045), "");
  SetCurrentResources(previous);
}

}  // namespace orv

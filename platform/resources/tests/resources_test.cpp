/*
 * Checks string table parsing, the search order from language to English, the refusal of damaged
 * bundles and the switch of the current module. The damage test takes a good bundle as bytes,
 * finds its tree, names and first file node from the header, and spoils one thing per case in a
 * fresh copy. Lookups of missing entries are expected to give empty values, not failures. Several
 * tests need the packed bundles in the resources folder beside the test program.
 */
#include "platform/resources/resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <QColor>
#include <QImage>

#include "platform/testsupport/test_support.h"

namespace orv {

TEST(Resources, StringTableParsing) {
  std::map<int, std::string> table;
  // Lines without a tab or with a bad number leave no entry, while 13 with nothing after its tab
  // is kept as an empty string.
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
  // String() gives "" for a missing entry and for an empty one alike; HasString() tells them
  // apart.
  EXPECT_FALSE(module.HasString(999));
  QImage bitmap = module.Bitmap(100);
  ASSERT_FALSE(bitmap.isNull());
  EXPECT_EQ(bitmap.size(), QSize(4, 3));
  EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(module.NamedBitmap("Knob").size(), QSize(2, 2));
  EXPECT_TRUE(module.Bitmap(101).isNull());
  // Bitmap 100 exists, so without the refusal of "/" in names this path could climb out of "named"
  // and find it.
  EXPECT_TRUE(module.NamedBitmap("../bitmaps/100").isNull());
}

TEST(Resources, MissingAndDamagedBundlesAreNotFatal) {
  test::TempDir dir;
  EXPECT_EQ(ResourceBundle::Load(dir.Path("none.rcc")), nullptr);
  EXPECT_EQ(ResourceBundle::Load(dir.File("bad.rcc", "not a bundle")), nullptr);
  ResourceModule module;
  // The slash is added because LoadLibrary appends "resources/" directly to the folder it is
  // given.
  EXPECT_FALSE(module.LoadLibrary(dir.path() + "/", "German", "Orv1RES"));
  EXPECT_EQ(module.String(10045), "");
  EXPECT_TRUE(module.Bitmap(1).isNull());
}

namespace {
uint32_t Get32(const std::string& b, size_t at) {
  // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
  // otherwise extend its sign over the higher bytes.
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (24 - 8 * i));
}
}  // namespace

// A bundle is a file a user can replace or damage: every number in it that
// points somewhere is checked before Qt reads it, so a damaged one is just
// a missing one.
TEST(Resources, BundlesWithOffsetsOutsideTheFileAreRefused) {
  const std::string good = test::ReadFile(ProgramFileFolder() + "resources/English/OrvTest.rcc");
  ASSERT_GT(good.size(), 40u);
  ASSERT_EQ(good.substr(0, 4), "qres");
  // The offsets below hold for version 3 only, whose nodes take 22 bytes; a bundle of version 1
  // has nodes of 14.
  ASSERT_EQ(Get32(good, 4), 3u);
  const size_t tree = Get32(good, 8), names = Get32(good, 16);
  const size_t node = 22, nodes = (good.size() - tree) / node;
  // Zero can stand for "none found", since node 0 is the root and has to be a folder.
  size_t file = 0;  // the first node that is a file
  for (size_t i = 0; i < nodes && !file; ++i)
    if (!(uint8_t(good[tree + i * node + 5]) & 0x02)) file = i;
  ASSERT_NE(file, 0u);
  // The name of the entry after the root (a folder or a file): its length,
  // a hash, then UTF-16 units.
  const auto rename = [&](std::string& b, const std::u16string& name) {
    // Name offsets count from the start of the names block. The new name is written over the old
    // one and its hash is left alone, as the checker does not compare it. A name longer than the
    // old one would run into the bytes that follow.
    const size_t at = names + Get32(b, tree + node);
    b[at] = char(name.size() >> 8), b[at + 1] = char(name.size());
    for (size_t i = 0; i < name.size(); ++i) b[at + 6 + 2 * i] = char(name[i] >> 8), b[at + 7 + 2 * i] = char(name[i]);
  };

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"cut short", [](std::string& b) { b.resize(b.size() / 2); }},
      {"tree past the end", [](std::string& b) { Put32(b, 8, uint32_t(b.size() + 100)); }},
      {"names past the end", [](std::string& b) { Put32(b, 16, 0xFFFFFFF0u); }},
      {"huge child count", [&](std::string& b) { Put32(b, tree + 6, 0x7FFFFFFF); }},
      {"child before its folder", [&](std::string& b) { Put32(b, tree + 10, 0); }},
      {"child past the last node", [&](std::string& b) { Put32(b, tree + 10, uint32_t(nodes)); }},
      {"name length past the end",
       [&](std::string& b) { b[names + Get32(b, tree)] = char(0xFF), b[names + Get32(b, tree) + 1] = char(0xFF); }},
      {"data length past the end", [&](std::string& b) {
         // The data offset in a file node sits 10 bytes in and counts from the data start held at
         // byte 12 of the header. What it points to is the length, which the next line makes
         // larger than the file.
         const size_t data = Get32(b, 12) + Get32(b, tree + file * node + 10);
         Put32(b, data, 0x7FFFFFF0u);
       }},
      {"data offset past the end", [&](std::string& b) { Put32(b, tree + file * node + 10, 0xFFFFFF00u); }},
      {"unknown version", [](std::string& b) { Put32(b, 4, 9); }},
      {"root is a file", [&](std::string& b) { b[tree + 5] = char(uint8_t(b[tree + 5]) & ~0x02); }},
      {"compressed entry", [&](std::string& b) { b[tree + file * node + 5] = char(uint8_t(b[tree + file * node + 5]) | 0x01); }},
      // Names a listing of the folder would take for the folder itself.
      {"empty name", [&](std::string& b) { rename(b, u""); }},
      {"name \".\"", [&](std::string& b) { rename(b, u"."); }},
      {"name \"..\"", [&](std::string& b) { rename(b, u".."); }},
      {"name with \"/\"", [&](std::string& b) { rename(b, u"a/b"); }},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    // Starting from the good bytes each time keeps the damages apart, so a refusal can be put down
    // to the one named in `what`.
    std::string bytes = good;
    c.damage(bytes);
    EXPECT_EQ(ResourceBundle::Load(dir.File("damaged.rcc", bytes)), nullptr) << c.what;
  }
  // The undamaged copy loads; once loaded, the file no longer matters.
  const std::string copy = dir.File("good.rcc", good);
  auto bundle = ResourceBundle::Load(copy);
  ASSERT_NE(bundle, nullptr);
  dir.File("good.rcc", "");
  ASSERT_NE(bundle->FindString(2), nullptr);
  EXPECT_EQ(*bundle->FindString(2), "English two");
  // Bitmaps are decoded on request, so this one comes from the bytes the bundle keeps in memory,
  // after the file was emptied.
  EXPECT_EQ(bundle->Bitmap(100).size(), QSize(4, 3));
}

TEST(Resources, CurrentModuleHasTheMainProgramsEnglishTexts) {
  // Needs a module with string 10045 to be current already; the test does not load one itself.
  EXPECT_FALSE(LoadStr(10045).empty());
  ResourceModule empty;
  ResourceModule* previous = SetCurrentResources(&empty);
  EXPECT_EQ(LoadStr(10045), "");
  // `empty` is a local, so the previous module must be put back before it goes, or the current
  // pointer would dangle. If `previous` is null, the built-in empty module becomes current again.
  SetCurrentResources(previous);
}

}  // namespace orv

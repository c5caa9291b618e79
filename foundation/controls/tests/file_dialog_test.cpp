#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "foundation/controls/file_dialogs.h"
#include "foundation/controls/tests/save_dialog_driver.h"
#include "platform/testsupport/test_support.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEST(SaveDialog, TheSuffixOfAFilterIsItsExtension) {
  struct Case {
    const char* filter;
    const char* suffix;
  } cases[] = {{"HUD Files (*.hud)", "hud"},
               {"RTF files (*.rtf)", "rtf"},
               {"Text files (*.txt *.text)", "txt"},
               {"Some (*.a;*.b)", "a"},
               {"All files (*)", ""},
               {"No pattern", ""}};
  for (const Case& c : cases) EXPECT_EQ(ctl::FilterSuffix(c.filter), c.suffix) << c.filter;
}

TEST(SaveDialog, TypedNamesGetTheFiltersExtensionByTheRule) {
  using ctl::SaveSuffix;
  struct Case {
    const char* typed;
    SaveSuffix rule;
    const char* name;
  } cases[] = {{"foo", SaveSuffix::WhenNone, "foo.rtf"},   {"foo", SaveSuffix::Filter, "foo.rtf"},
               {"a.txt", SaveSuffix::WhenNone, "a.txt"},   {"a.txt", SaveSuffix::Filter, "a.txt.rtf"},
               {"X.RTF", SaveSuffix::Filter, "X.RTF"},     {"b.rtf", SaveSuffix::WhenNone, "b.rtf"}};
  for (const Case& c : cases) EXPECT_EQ(ctl::SaveName(c.typed, "RTF files (*.rtf)", c.rule), c.name) << c.typed;
  EXPECT_EQ(ctl::SaveName("foo", "All files (*)", SaveSuffix::Filter), "foo");
}

// A name typed without its extension gets it before the dialog closes, so
// the question about replacing covers the file that would be written.
TEST(SaveDialog, ANameWithoutExtensionIsAskedAboutAsTheFileItBecomes) {
  orv::test::TempDir dir;
  const std::string existing = dir.File("foo.hud", "old package");
  const QStringList filters = {"HUD Files (*.hud)"};
  {
    int index = 1;
    auto run = ctl::test::AnswerNextSaveDialog("foo", false);
    const QString path = ctl::GetSaveFileName(nullptr, "Export", Q(dir.Path("bar.hud")), filters, &index, true);
    EXPECT_TRUE(run->shown);
    EXPECT_EQ(run->defaultSuffix, "hud");
    EXPECT_EQ(run->replaceQuestions, 1);
    EXPECT_TRUE(run->question.contains("foo.hud")) << run->question.toStdString();
    EXPECT_TRUE(path.isEmpty()) << "No keeps the old file";
  }
  EXPECT_EQ(orv::test::ReadFile(existing), "old package");
  {
    int index = 1;
    auto run = ctl::test::AnswerNextSaveDialog("foo", true);
    const QString path = ctl::GetSaveFileName(nullptr, "Export", Q(dir.Path("bar.hud")), filters, &index, true);
    EXPECT_EQ(run->replaceQuestions, 1);
    EXPECT_EQ(path, Q(existing));
  }
  {
    // A new name is not asked about and gets its extension.
    int index = 1;
    auto run = ctl::test::AnswerNextSaveDialog("new", false);
    const QString path = ctl::GetSaveFileName(nullptr, "Export", Q(dir.path()), filters, &index, true);
    EXPECT_EQ(run->replaceQuestions, 0);
    EXPECT_EQ(path, Q(dir.Path("new.hud")));
  }
}

// The suffix follows the filter the user chooses; a program that asks about
// replacing itself gets the final name without a question from the dialog.
TEST(SaveDialog, TheSuffixFollowsTheChosenFilter) {
  orv::test::TempDir dir;
  dir.File("notes.txt", "x");
  const QStringList filters = {"RTF files (*.rtf)", "Text files (*.txt)"};
  int index = 1;
  auto run = ctl::test::AnswerNextSaveDialog("notes", true, filters[1]);
  const QString path = ctl::GetSaveFileName(nullptr, {}, Q(dir.path()), filters, &index, false);
  EXPECT_EQ(run->defaultSuffix, "txt");
  EXPECT_EQ(run->replaceQuestions, 0);
  EXPECT_EQ(path, Q(dir.Path("notes.txt")));
  EXPECT_EQ(index, 2);
  // A name with an extension of its own keeps it.
  index = 1;
  run = ctl::test::AnswerNextSaveDialog("letter.txt", true);
  EXPECT_EQ(ctl::GetSaveFileName(nullptr, {}, Q(dir.path()), filters, &index, false), Q(dir.Path("letter.txt")));
  EXPECT_EQ(index, 1);
  // Where the filter decides, it gets the filter's too, and the dialog asks
  // about that name.
  dir.File("letter.txt.rtf", "x");
  index = 1;
  run = ctl::test::AnswerNextSaveDialog("letter.txt", true);
  EXPECT_EQ(ctl::GetSaveFileName(nullptr, {}, Q(dir.path()), filters, &index, true, ctl::SaveSuffix::Filter),
            Q(dir.Path("letter.txt.rtf")));
  EXPECT_EQ(run->replaceQuestions, 1);
}

// Where the filter decides, a name typed with a folder part (relative or
// whole) gets the filter's extension as a plain name does.
TEST(SaveDialog, NamesWithAFolderPartFollowTheFilterToo) {
  orv::test::TempDir dir;
  std::filesystem::create_directory(dir.Path("sub"));
  const QStringList filters = {"RTF files (*.rtf)", "Text files (*.txt)"};
  const struct {
    QString typed;
    int filter;
    std::string path;
  } cases[] = {{"sub/a.txt", 1, "sub/a.txt.rtf"},
               {"sub/b", 2, "sub/b.txt"},
               {Q(dir.Path("sub/c.rtf")), 2, "sub/c.rtf.txt"},
               {Q(dir.Path("sub/d.TXT")), 2, "sub/d.TXT"},
               {"./e.Rtf", 1, "e.Rtf"}};
  for (const auto& c : cases) {
    int index = 1;
    auto run = ctl::test::AnswerNextSaveDialog(c.typed, true, filters[c.filter - 1]);
    const QString path =
        ctl::GetSaveFileName(nullptr, {}, Q(dir.path()), filters, &index, false, ctl::SaveSuffix::Filter);
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(), Q(dir.Path(c.path))) << c.typed.toStdString();
    EXPECT_EQ(index, c.filter);
  }
}

// The PC pane: the WAV list on a folder of good and broken WAV files, its
// sorting and its menu; the PC folder tree with its roots, hidden folders,
// links that loop and branches read again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "foundation/controls/skin.h"
#include "panes/folder_tree.h"
#include "panes/pane_util.h"
#include "panes/tests/pane_fixture.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"

using namespace panetest;
namespace fs = std::filesystem;

namespace {

void Put16(std::string& s, uint16_t v) { s.append({char(v & 0xff), char(v >> 8)}); }
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

// A WAV file: format tag, rate, channels, bits, `bytes` of data; the data
// chunk claims `claimed` bytes (default: what is there). A tag of 0xFFFE
// (extensible) carries the extension with the sub-format `subFormat`.
void WriteWave(const std::string& path, int tag, int rate, int channels, int bits, uint32_t bytes,
               int64_t claimed = -1, bool withData = true, char subFormat = 1) {
  std::string fmt;
  Put16(fmt, tag);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * channels * bits / 8);
  Put16(fmt, channels * bits / 8);
  Put16(fmt, bits);
  if (tag == 0xFFFE) {
    Put16(fmt, 22);
    Put16(fmt, bits);
    Put32(fmt, 3);
    fmt += std::string({subFormat, 0, 0, 0, 0, 0, 0x10, 0, char(0x80), 0, 0, char(0xAA), 0, 0x38, char(0x9B), 0x71});
  }
  std::string body = "WAVEfmt ";
  Put32(body, fmt.size());
  body += fmt;
  if (withData) {
    body += "data";
    Put32(body, claimed < 0 ? bytes : uint32_t(claimed));
    body += std::string(bytes, '\0');
  }
  std::string file = "RIFF";
  Put32(file, body.size());
  file += body;
  std::ofstream(path, std::ios::binary) << file;
}

struct WaveFolder {
  orv::test::TempDir dir;
  std::string folder = dir.Path("rec");
  WaveFolder() {
    fs::create_directories(folder + "/x.wav");                         // a folder named like a file
    WriteWave(folder + "/a.wav", 1, 8000, 1, 16, 16000);                // 1 s mono
    WriteWave(folder + "/b.wav", 2, 8000, 1, 4, 4000);                  // compressed: not listed
    WriteWave(folder + "/c.WAV", 1, 44100, 2, 16, 44100 * 4 * 2);       // 2 s stereo
    WriteWave(folder + "/Big.wav", 1, 22050, 1, 8, 1000 * 1024 - 44);       // 1,000 KB
    WriteWave(folder + "/d.wav", 1, 11025, 1, 8, 999 * 1024 - 44);      // 999 KB
    WriteWave(folder + "/lies.wav", 1, 16000, 1, 16, 32000, 0xFFFFFFFF);  // size past the end: cut
    WriteWave(folder + "/nodata.wav", 1, 16000, 1, 16, 0, -1, false);   // PCM, no data chunk
    std::ofstream(folder + "/text.wav") << "not a wave file at all";
    std::ofstream(folder + "/short.wav") << "RIFF";
    std::ofstream(folder + "/notes.txt") << "x";
  }
};

std::vector<std::string> Names(const CWaveListCtrl& list) {
  std::vector<std::string> names;
  for (int r = 0; r < list.GetItemCount(); ++r) names.push_back(list.GetItemName(r));
  return names;
}

}  // namespace

TEST(WaveListFormat, CellTexts) {
  struct Rate {
    int hz;
    const char* text;
  };
  for (Rate r : {Rate{8000, "8KHz"}, Rate{22050, "22.05KHz"}, Rate{11025, "11.025KHz"}, Rate{44100, "44.1KHz"},
                 Rate{0, "0KHz"}})
    EXPECT_EQ(panes::FormatWaveRate(r.hz), QString(r.text));
  struct Folder {
    const char* path;
    const char* name;
  };
  for (Folder f : {Folder{"/home/u/rec", "rec"}, Folder{"rec", "rec"}, Folder{"/", ""}, Folder{"/home/u/", ""}})
    EXPECT_EQ(panes::WaveFolderName(f.path), QString(f.name));
  EXPECT_EQ(panes::WaveItemPath("/d/rec", "x.wav"), "/d/rec/x.wav");
  panes::WaveFileRow row;
  row.name = "x.wav";
  for (int ms : {0, 999, 1000}) {
    row.lengthMs = ms;
    EXPECT_EQ(panes::WaveRowTexts(row, "/d", 1)[kWaveColLength],
              QString(ms == 0 ? "00:00:00" : ms < 1000 ? "<00:00:01" : "00:00:01"));
  }
}

TEST(WaveListFormat, ReadsGoodAndBrokenFilesAsFarAsTheyGo) {
  WaveFolder w;
  WriteWave(w.folder + "/ext.wav", 0xFFFE, 8000, 2, 16, 32000);                   // extensible PCM: 1 s stereo
  WriteWave(w.folder + "/extfloat.wav", 0xFFFE, 8000, 2, 32, 64000, -1, true, 3);  // float: not listed
  int error = -1;
  auto rows = panes::ListWaveFolder(w.folder, &error);
  EXPECT_EQ(error, 0);
  std::map<std::string, panes::WaveFileRow> byName;
  for (auto& r : rows) byName[r.name] = r;
  std::vector<std::string> names;
  for (auto& [name, r] : byName) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Big.wav", "a.wav", "c.WAV", "d.wav", "ext.wav", "lies.wav", "nodata.wav"}));
  EXPECT_EQ(byName["ext.wav"].channels, 2);
  EXPECT_EQ(byName["ext.wav"].bits, 16);
  EXPECT_EQ(byName["ext.wav"].lengthMs, 1000);
  EXPECT_EQ(byName["a.wav"].lengthMs, 1000);
  EXPECT_EQ(byName["c.WAV"].channels, 2);
  EXPECT_EQ(byName["c.WAV"].lengthMs, 2000);
  EXPECT_EQ(byName["lies.wav"].lengthMs, 1000);  // what is there, not what the header claims
  EXPECT_FALSE(byName["lies.wav"].damaged);
  EXPECT_TRUE(byName["nodata.wav"].damaged);
  EXPECT_EQ(byName["nodata.wav"].lengthMs, 0);
  EXPECT_EQ(byName["nodata.wav"].sampleRate, 16000);

  // A folder that does not exist (or vanished) lists nothing and tells why.
  EXPECT_TRUE(panes::ListWaveFolder(w.folder + "/gone", &error).empty());
  EXPECT_EQ(error, ENOENT);
  // An unreadable one, where permissions apply.
  if (::geteuid() != 0) {
    fs::create_directories(w.dir.Path("locked"));
    fs::permissions(w.dir.Path("locked"), fs::perms::none);
    EXPECT_TRUE(panes::ListWaveFolder(w.dir.Path("locked"), &error).empty());
    EXPECT_EQ(error, EACCES);
    fs::permissions(w.dir.Path("locked"), fs::perms::owner_all);
  }
}

// A WAV list on the folder of good and broken files, sorted by name.
struct WaveListOnFolder : testing::Test {
  WaveFolder w;
  FakePaneHost host;
  CWaveListCtrl list;
  void SetUp() override {
    CWaveListCtrl::ResetLastSortedPosition();
    list.Create(nullptr, 0, 0, 600, 300);
    list.SetFolder(w.folder);
  }
};

TEST_F(WaveListOnFolder, SortsByColumnAndKeepsTheDirectionWhenRefilled) {
  EXPECT_EQ(list.GetListError(), 0);
  ASSERT_EQ(list.GetItemCount(), 6);
  // Sorted by the name at first: bytes, so upper case before lower case.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Big.wav", "a.wav", "c.WAV", "d.wav", "lies.wav", "nodata.wav"}));

  auto column = [&](int logical) {
    std::vector<QString> texts;
    for (int r = 0; r < list.GetItemCount(); ++r) texts.push_back(list.GetColumnText(r, logical));
    return texts;
  };
  // Size: numeric, 999 KB before 1,000 KB; again: reversed.
  list.SortByColumn(kWaveColSize);
  auto sizes = column(kWaveColSize);
  EXPECT_EQ(list.GetItemName(4), "d.wav");
  EXPECT_EQ(list.GetItemName(5), "Big.wav");
  EXPECT_EQ(sizes[4].trimmed(), QString("999 KB"));
  EXPECT_EQ(sizes[5].trimmed(), QString("1,000 KB"));
  list.SortByColumn(kWaveColSize);
  EXPECT_EQ(list.GetItemName(0), "Big.wav");
  EXPECT_EQ(list.GetSortDirection(), 1);
  // A refill keeps the key and its direction.
  list.Refresh();
  EXPECT_EQ(list.GetItemName(0), "Big.wav");
  EXPECT_EQ(list.GetSortDirection(), 1);

  // Rate: 8, 11.025, 16, 22.05, 44.1 kHz in numeric order.
  list.SortByColumn(kWaveColRate);
  EXPECT_EQ(list.GetSortDirection(), 0);
  std::vector<QString> rates = column(kWaveColRate);
  EXPECT_EQ(rates.front(), QString("8KHz"));
  EXPECT_EQ(rates.back(), QString("44.1KHz"));
  EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end(), [](const QString& a, const QString& b) {
    return a.chopped(3).toDouble() < b.chopped(3).toDouble();
  }));

  EXPECT_EQ(list.FindRow("C.wav"), list.FindRow("c.WAV"));
  EXPECT_EQ(list.GetItemPath(list.FindRow("a.wav")), w.folder + "/a.wav");
  EXPECT_TRUE(column(kWaveColFolder).front().isEmpty());  // hidden by default

  // A double click plays; a click makes the PC pane active.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, 5));
  EXPECT_EQ(host.activated.back(), kListPc);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, 5));
  EXPECT_EQ(host.plays, 1);

  // A vanished folder leaves no rows and its error.
  list.SetFolder(w.folder + "/gone");
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.GetListError(), ENOENT);
  list.SetFolder("");
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.GetListError(), 0);
}

TEST(WaveList, DateSortsByDateOutsideJapanese) {
  WaveFolder w;
  FakePaneHost host;
  // 01/02/2024 is after 31/12/2023 although its text sorts first.
  auto stamp = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)).toSecsSinceEpoch(); };
  auto touch = [&](const std::string& name, int64_t secs) {
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ::utimensat(AT_FDCWD, (w.folder + "/" + name).c_str(), times, 0);
  };
  for (auto& entry : fs::directory_iterator(w.folder)) touch(entry.path().filename().string(), stamp(2023, 6, 1));
  touch("a.wav", stamp(2024, 2, 1));
  touch("c.WAV", stamp(2023, 12, 31));
  CWaveListCtrl::ResetLastSortedPosition();
  CWaveListCtrl list;
  list.Create(nullptr, 0, 0, 600, 300);
  list.SetFolder(w.folder);
  list.SortByColumn(kWaveColDate);
  EXPECT_EQ(list.GetItemName(4), "c.WAV");
  EXPECT_EQ(list.GetItemName(5), "a.wav");
  EXPECT_EQ(list.GetColumnText(5, kWaveColDate), QString("01/02/2024 12:00"));
}

// The columns of ink (pixels darker than mid-grey) in a row's band of a cell.
std::vector<int> InkColumns(const QImage& image, const QRect& cell) {
  std::vector<int> xs;
  for (int x = std::max(0, cell.left()); x <= cell.right() && x < image.width(); ++x)
    for (int y = cell.top(); y <= cell.bottom() && y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 100) {
        xs.push_back(x);
        break;
      }
  return xs;
}

TEST_F(WaveListOnFolder, AHeaderClickAfterAColumnMoveSortsTheClickedColumnAndRowsAreDrawnByColumn) {
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QHeaderView* header = list.Header();
  const int sizeSection = list.Columns()[kWaveColSize].position;
  // The user drags the size column to the front.
  header->moveSection(header->visualIndex(sizeSection), 0);
  EXPECT_EQ(list.Columns()[kWaveColSize].position, 0);
  EXPECT_EQ(list.Columns()[kWaveColName].position, 2);
  // A click on the rate column's header sorts by the rate.
  auto sectionOf = [&](int logical) {
    for (int k = 0; k < header->count(); ++k)
      if (header->model()->headerData(k, Qt::Horizontal).toString() == list.Columns()[logical].title) return k;
    return -1;
  };
  auto click = [&](int logical) {
    const int section = sectionOf(logical);
    ASSERT_GE(section, 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, 5));
  };
  click(kWaveColRate);
  EXPECT_EQ(list.GetSortPosition(), list.Columns()[kWaveColRate].position);
  EXPECT_EQ(list.GetColumnText(0, kWaveColRate), QString("8KHz"));
  click(kWaveColName);
  EXPECT_EQ(list.GetSortPosition(), list.Columns()[kWaveColName].position);
  EXPECT_EQ(list.GetItemName(0), "Big.wav");
  EXPECT_EQ(list.GetSortDirection(), 0);

  // Rows are drawn by the list: the stereo column shows the stereo icon
  // 9 pixels left of the cell's middle, not the letter; the size's cells
  // are right-aligned and the length's left-aligned.
  list.DeselectAll();
  list.clearFocus();
  const int row = list.FindRow("c.WAV");
  ASSERT_EQ(list.GetColumnText(row, kWaveColStereo), QString("S"));
  const QImage shot = list.viewport()->grab().toImage();
  const QRect rowRect = list.visualRect(list.model()->index(row, 0));
  auto cellOf = [&](int logical) {
    const int k = sectionOf(logical);
    return QRect(header->sectionViewportPosition(k), rowRect.top(), header->sectionSize(k), rowRect.height());
  };
  const QRect stereo = cellOf(kWaveColStereo);
  const QPixmap icon = panes::Icon(31);
  ASSERT_FALSE(icon.isNull());
  QImage expected(icon.size(), QImage::Format_RGB32);
  expected.fill(row % 2 ? ctl::ListAlternate() : ctl::ListBackground());
  {
    QPainter p(&expected);
    p.drawPixmap(0, 0, icon);
  }
  const QPoint at(stereo.left() + stereo.width() / 2 - 9, stereo.top());
  EXPECT_EQ(shot.copy(QRect(at, icon.size())).convertToFormat(QImage::Format_RGB32), expected);
  const QRect size = cellOf(kWaveColSize), length = cellOf(kWaveColLength);
  std::vector<int> sizeInk = InkColumns(shot, size), lengthInk = InkColumns(shot, length);
  ASSERT_FALSE(sizeInk.empty());
  ASSERT_FALSE(lengthInk.empty());
  EXPECT_GT(sizeInk.front(), size.left() + 12) << "right-aligned";
  EXPECT_GE(sizeInk.back(), size.right() - 12);
  EXPECT_LT(lengthInk.front(), length.left() + 12) << "left-aligned";
}

TEST(PcPaneMenus, EnablingTables) {
  struct WaveCase {
    int selected;
    bool ro, clip;
    panes::WaveMenuState s;
  };
  const WaveCase waves[] = {
      {0, false, false, {false, false, false, false}},
      {1, false, true, {true, true, true, true}},
      {2, false, false, {true, false, true, false}},
      {2, true, true, {false, false, true, false}},
  };
  for (const WaveCase& k : waves) EXPECT_EQ(panes::WaveMenuStateFor(k.selected, k.ro, k.clip), k.s);
  struct TreeCase {
    bool selected, root, ro;
    panes::PcFolderMenuState s;
  };
  const TreeCase trees[] = {
      {false, false, false, {false, false, false}},
      {true, true, false, {true, false, false}},
      {true, false, false, {true, true, true}},
      {true, false, true, {false, false, false}},
  };
  for (const TreeCase& k : trees) EXPECT_EQ(panes::PcFolderMenuStateFor(k.selected, k.root, k.ro), k.s);
}

TEST(FolderTree, RootsHiddenFoldersLinksAndReopenedBranches) {
  orv::test::TempDir dir;
  const std::string home = dir.Path("home"), volume = dir.Path("vol");
  fs::create_directories(home + "/Music/live");
  fs::create_directories(home + "/.cache/x");
  fs::create_directories(home + "/docs");
  fs::create_directories(volume + "/Rec");
  fs::create_symlink(home, home + "/Music/loop");       // a link back to a folder above
  fs::create_symlink(volume + "/Rec", home + "/rec-link");  // a link elsewhere opens
  FakePaneHost host;
  CFolderTreeCtrl tree;
  tree.SetPcPane(true);
  tree.SetRoots({home + "/", volume});
  ASSERT_EQ(tree.topLevelItemCount(), 2);

  auto children = [&](QTreeWidgetItem* item) {
    tree.expandItem(item);
    std::vector<std::string> names;
    for (int i = 0; i < item->childCount(); ++i) names.push_back(item->child(i)->text(0).toStdString());
    return names;
  };
  QTreeWidgetItem* top = tree.topLevelItem(0);
  EXPECT_EQ(children(top), (std::vector<std::string>{"docs", "Music", "rec-link"}));  // no dot folders, no case

  // The link back up is listed, but opens onto nothing.
  ASSERT_TRUE(tree.SelectPath(home + "/Music/loop"));
  QTreeWidgetItem* loop = tree.currentItem();
  EXPECT_TRUE(children(loop).empty());
  ASSERT_TRUE(tree.SelectPath(home + "/rec-link"));
  EXPECT_TRUE(children(tree.currentItem()).empty());  // Rec holds nothing yet
  EXPECT_EQ(tree.GetSelectedPath(), home + "/rec-link");

  // The volume's root; a path below it; a missing component.
  EXPECT_TRUE(tree.SelectPath(volume + "/Rec"));
  EXPECT_FALSE(tree.IsRootSelected());
  EXPECT_FALSE(tree.SelectPath(volume + "/Rec/none"));
  EXPECT_EQ(tree.GetSelectedPath(), volume + "/Rec");
  EXPECT_FALSE(tree.SelectPath(dir.Path("elsewhere")));

  // Closing and opening a branch reads it again.
  QTreeWidgetItem* music = nullptr;
  tree.SelectPath(home + "/Music");
  music = tree.currentItem();
  EXPECT_EQ(children(music), (std::vector<std::string>{"live", "loop"}));
  tree.collapseItem(music);
  fs::create_directories(home + "/Music/new");
  EXPECT_EQ(children(music), (std::vector<std::string>{"live", "loop", "new"}));

  // A click makes the PC pane active.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_EQ(host.activated, std::vector<int>{kListPc});
}

// An arrow only on a folder with something to show below it; SelectPath
// reads each branch on its way again, so it finds a folder made outside
// the program after the branch was read.
TEST(FolderTree, ArrowsWhereThereIsSomethingBelowAndSelectPathReadsAgain) {
  orv::test::TempDir dir;
  const std::string root = dir.Path("pc");
  fs::create_directories(root + "/full/inner");
  fs::create_directories(root + "/empty");
  fs::create_directories(root + "/hidden/.secret");
  fs::create_directories(root + "/files");
  std::ofstream(root + "/files/mail.hvc") << "x";
  fs::create_directories(root + "/others");
  std::ofstream(root + "/others/notes.txt") << "x";
  FakePaneHost host;
  const struct {
    bool withFiles;
    const char* name;
    bool arrow;
  } cases[] = {
      {false, "full", true}, {false, "empty", false}, {false, "hidden", false}, {false, "files", false},
      {true, "full", true},  {true, "empty", false},  {true, "files", true},  {true, "others", false},
  };
  for (const auto& c : cases) {
    CFolderTreeCtrl tree;
    if (c.withFiles) tree.SetFileExtensions({"hvc"});
    tree.SetRoot(root);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < top->childCount(); ++i)
      if (top->child(i)->text(0) == c.name) item = top->child(i);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator, c.arrow)
        << c.name << (c.withFiles ? " with files" : "");
  }
  CFolderTreeCtrl tree;
  std::vector<QString> reported;
  QObject::connect(&tree, &CFolderTreeCtrl::pathSelected, [&](const QString& p) { reported.push_back(p); });
  tree.SetRoot(root);
  ASSERT_TRUE(tree.SelectPath(root + "/full/inner"));
  fs::create_directories(root + "/full/made/deeper");
  EXPECT_TRUE(tree.SelectPath(root + "/full/made/deeper"));
  EXPECT_EQ(tree.GetSelectedPath(), root + "/full/made/deeper");
  EXPECT_EQ(reported.back().toStdString(), root + "/full/made/deeper");
  // Selecting the same folder again reports nothing new.
  const size_t reports = reported.size();
  EXPECT_TRUE(tree.SelectPath(root + "/full/made/deeper"));
  EXPECT_EQ(reported.size(), reports);
}

TEST(FolderTree, PcRootsAreHomeThenVolumes) {
  orv::ScopedDriveList drives({DriveAt("/media/card/"), DriveAt("/")});
  auto roots = CFolderTreeCtrl::PcRoots();
  ASSERT_GE(roots.size(), 2u);
  EXPECT_EQ(roots[0], QDir::homePath().toStdString());
  EXPECT_NE(std::find(roots.begin(), roots.end(), "/media/card"), roots.end());
  EXPECT_NE(std::find(roots.begin(), roots.end(), "/"), roots.end());
}

// The PC list's rows: alternating backgrounds, orange or grey selection by
// the active pane, white text in the current row, and a name cell too
// narrow for its margins left empty.
TEST_F(WaveListOnFolder, RowsAreDrawnInTheirColours) {
  list.resize(600, 300);
  list.show();
  int nameColumn = 0;
  for (int c = 0; c < kWaveColName; ++c) nameColumn += list.Columns()[c].width >= 0;
  // 22 pixels less the margins of 6 leave 10: nothing.
  panetest::ExpectRowsDrawnInTheirColours(list, nameColumn, 22);
}

// The recordings list on tiny card folders: lazy rows, columns from the
// profile, sorting as a reorder of the folder, the row-error message, the
// drop that reorders, the column-setup dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include "foundation/codepage.h"
#include "foundation/controls/smallctrls.h"
#include "media/card/voice_folder.h"
#include "panes/column_setup_dlg.h"
#include "panes/folder_list.h"
#include "panes/tests/pane_fixture.h"
#include "panes/voice_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

using namespace panetest;

namespace {

void ClearColumnProfile() {
  for (const char* name : {"COL_SIZE1", "COL_POSITION1", "COL_SIZE2", "COL_POSITION2"})
    orv::AppProfile().DeleteValue("Profile", name);
}

struct VoiceListTest : testing::Test {
  FakePaneHost host;
  TinyCard card;
  std::unique_ptr<orv::ScopedDriveList> volumes;
  CVoiceDrive drive;
  CVoiceListCtrl list;
  CFolderListCtrl folders;
  orv::MessageBoxScript boxes;

  VoiceListTest() { ClearColumnProfile(); }
  ~VoiceListTest() override { ClearColumnProfile(); }

  void Load(bool sdCard = true) {
    volumes = std::make_unique<orv::ScopedDriveList>(
        std::vector<orv::DriveInfo>{DriveAt(card.root(), orv::DriveType::Removable, sdCard)});
    drive.Load(card.root());
    host.drives[0] = &drive;
    host.folderLists[0] = &folders;
    host.lists[0] = &list;
    folders.Create(nullptr, 0, 0, 150, 300, 0);
    for (int i = 0; i < drive.GetFolderCount(); ++i) folders.AddFolder(drive.GetFolder(i));
    list.Create(nullptr, 0, 0, 760, 400, 0);
  }

  // Shows folder index i as the controller's list fill does, rows unfilled.
  CVoiceFolder* Show(int index) {
    CVoiceFolder* folder = drive.GetFolder(index);
    host.folders[0] = folder;
    folders.DeselectAll();
    folders.SetSelected(index, true);
    list.DeleteAllItems();
    for (int p = 0; p < folder->GetCount(); ++p) {
      int row = list.InsertItem(p, QString());
      list.SetRowFolder(row, folder);
    }
    return folder;
  }

  std::vector<QString> Column(int column) {
    std::vector<QString> out;
    for (int row = 0; row < list.GetItemCount(); ++row) out.push_back(list.GetColumnText(row, column));
    return out;
  }

  static std::vector<Take> Titled(std::initializer_list<const char*> titles) {
    std::vector<Take> takes;
    for (const char* t : titles) takes.push_back(Take{t});
    return takes;
  }
};

}  // namespace

TEST_F(VoiceListTest, RowsAreFilledWhenDrawn) {
  Take a{"Interview", 65000, kModeHQ, 2024, 5, 17, 9, 30};
  Take b{"", 999, kModeLP, 0, 0, 0, 0, 0};
  b.protectedFlag = 1;
  card.AddFolder(1, "Work", {a, b});
  Load();
  Show(0);
  EXPECT_EQ(list.GetItemText(0, 0), "");
  list.resize(760, 300);
  list.grab();
  struct {
    int row, column;
    const char* text;
  } cells[] = {
      {0, kColNumber, "001"},         {1, kColNumber, "002"},           {0, kColTitle, "Interview"},
      {1, kColTitle, "(No title)"},   {0, kColLength, "00:01:05"},      {1, kColLength, "<00:00:01"},
      {0, kColDate, "17/05/2024 09:30"}, {1, kColDate, "-"},            {0, kColCodec, "ADPCM2"},
      {0, kColMode, "HQ"},            {1, kColLock, "LOCK"},            {0, kColSize, "  2 KB"},
  };
  for (auto c : cells) EXPECT_EQ(list.GetColumnText(c.row, c.column), c.text) << c.row << " " << c.column;
  // The folder title column is hidden by default.
  EXPECT_EQ(list.GetColumnText(0, kColFolderTitle), "");
  EXPECT_LT(list.Columns()[kColFolderTitle].width, 0);
  list.SetSelected(1, true);
  EXPECT_EQ(list.AreAllSelectedLocked(), 1);
  list.SetSelected(0, true);
  EXPECT_EQ(list.AreAllSelectedLocked(), 0);
  EXPECT_EQ(list.IsNoSelectedLocked(), 0);
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(VoiceListTest, SortingACardFolderWritesItsNewOrder) {
  card.AddFolder(1, "One", Titled({"c", "a", "b"}));
  card.AddFolder(10, "Ten", Titled({"c", "a", "b", "a"}));
  Load();
  // Folders 1 to 9 of a card keep their order.
  Show(0);
  list.SortByLogicalColumn(kColTitle);
  EXPECT_EQ(card.Order(1), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(host.undoFolders.empty());

  CVoiceFolder* ten = Show(1);
  CVoiceListCtrl::SetSortDirection(0);
  list.SortByLogicalColumn(kColTitle);
  EXPECT_EQ(Column(kColTitle), (std::vector<QString>{"a", "a", "b", "c"}));
  EXPECT_EQ(Column(kColNumber), (std::vector<QString>{"001", "002", "003", "004"}));
  EXPECT_EQ(card.Order(10), (std::vector<int>{2, 4, 3, 1}));
  ASSERT_EQ(host.undoFolders.size(), 1u);
  EXPECT_EQ(host.undoFolders[0], ten);
  EXPECT_EQ(list.Header()->sortIndicatorSection(), 3);
  EXPECT_EQ(list.Header()->sortIndicatorOrder(), Qt::AscendingOrder);
  // The same column again sorts descending; the rows still match the folder.
  list.SortByLogicalColumn(kColTitle);
  EXPECT_EQ(CVoiceListCtrl::SortDirection(), 1);
  EXPECT_EQ(Column(kColTitle), (std::vector<QString>{"c", "b", "a", "a"}));
  EXPECT_EQ(card.Order(10), (std::vector<int>{1, 3, 2, 4}));
  for (int row = 0; row < list.GetItemCount(); ++row) EXPECT_EQ(list.GetRowNumber(row), card.Order(10)[row]);
  // Another column starts ascending again; the number column sorts nothing.
  list.SortByLogicalColumn(kColLength);
  EXPECT_EQ(CVoiceListCtrl::SortDirection(), 0);
  list.SortByLogicalColumn(kColNumber);
  EXPECT_EQ(host.undoFolders.size(), 3u);
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(VoiceListTest, TheViewMenuSortsByAHiddenColumn) {
  // The mode column hidden: the View menu's "sort by mode" still sorts by mode,
  // while a click on the header's ninth column sorts by what is shown there.
  orv::WriteProfileString("Profile", "COL_SIZE1", "40,24,34,220,70,120,24,80,-40,100");
  std::vector<Take> takes(4);
  const int modes[] = {kModeLP, kModeHQ, kModeSP, kModeFQ};
  const char* titles[] = {"w", "x", "y", "z"};
  for (int i = 0; i < 4; ++i) takes[i] = Take{titles[i], 1000, modes[i]};
  for (int i = 0; i < 4; ++i) takes[i].year = 2020 + (3 - i);
  card.AddFolder(12, "Twelve", takes);
  Load();
  Show(0);
  EXPECT_EQ(list.GetShownCount(), 9);
  list.SortByLogicalColumn(kColMode);
  EXPECT_EQ(Column(kColTitle), (std::vector<QString>{"x", "z", "y", "w"}));
  EXPECT_EQ(card.Order(12), (std::vector<int>{2, 4, 3, 1}));
  // The eighth shown column (from 0) is the folder title, not the mode.
  list.SortByColumn(8);
  EXPECT_EQ(Column(kColTitle), (std::vector<QString>{"x", "z", "y", "w"}));
  list.SortByColumn(5);  // the date
  EXPECT_EQ(Column(kColTitle), (std::vector<QString>{"z", "y", "x", "w"}));
}

TEST_F(VoiceListTest, ColumnsComeFromTheProfileAndAreChecked) {
  Load();
  const auto defaults = list.Columns();
  EXPECT_EQ(panes::FormatColumnSizes(defaults), "44,32,54,220,80,124,40,90,50,-110");
  list.SaveColumns();
  EXPECT_EQ(orv::GetProfileString("Profile", "COL_SIZE1"), "44,32,54,220,80,124,40,90,50,-110");
  EXPECT_EQ(orv::GetProfileString("Profile", "COL_POSITION1"), "0,1,2,3,4,5,6,7,8,9");

  struct {
    const char* sizes;
    const char* order;
    const char* expectSizes;
    const char* expectOrder;
  } cases[] = {
      {"40,1001,-1001,220,70,120,24,80,40,-110", "0,1,2,3,4,5,6,7,8,9", "40,40,40,220,70,120,24,80,40,-110",
       "0,1,2,3,4,5,6,7,8,9"},
      {"40,20", "0,1,2,3,4,5,6,7,8", "44,32,54,220,80,124,40,90,50,-110", "0,1,2,3,4,5,6,7,8,9"},
      {"-40,24,34,220,70,120,24,80,40,-110", "3,1,2,0,4,5,6,7,8,9", "44,32,54,220,80,124,40,90,50,-110",
       "0,1,2,3,4,5,6,7,8,9"},
      {"40,24,34,x,70,120,24,80,40,-110", "0,1,2,3,4,5,6,7,8,9", "44,32,54,220,80,124,40,90,50,-110",
       "0,1,2,3,4,5,6,7,8,9"},
      {"40,24,34,220,70,120,24,80,40,100", "0,9,8,7,6,5,4,3,2,1", "40,24,34,220,70,120,24,80,40,100",
       "0,9,8,7,6,5,4,3,2,1"},
  };
  for (auto c : cases) {
    orv::WriteProfileString("Profile", "COL_SIZE2", c.sizes);
    orv::WriteProfileString("Profile", "COL_POSITION2", c.order);
    CVoiceListCtrl second;
    second.Create(nullptr, 0, 0, 700, 300, 1);
    EXPECT_EQ(panes::FormatColumnSizes(second.Columns()), c.expectSizes) << c.sizes;
    EXPECT_EQ(panes::FormatColumnOrder(second.Columns()), c.expectOrder) << c.order;
    // The number column is shown first in every case.
    EXPECT_EQ(second.Columns()[0].position, 0);
    EXPECT_EQ(second.Header()->visualIndex(0), 0);
  }
  // The reversed order puts the title column (list column 3) at display position 7.
  CVoiceListCtrl reversed;
  reversed.Create(nullptr, 0, 0, 700, 300, 1);
  EXPECT_EQ(reversed.Header()->visualIndex(3), 7);
}

// Widths kept under one language are read back as they are; after a switch
// to another language a title that does not fit widens its column.
TEST_F(VoiceListTest, ASwitchWidensColumnsToTheirTitles) {
  orv::WriteProfileString("Profile", "COL_SIZE1", "40,4,6,220,70,120,4,80,40,-110");
  list.LoadColumns();
  EXPECT_EQ(panes::FormatColumnSizes(list.Columns()), "40,4,6,220,70,120,4,80,40,-110");
  list.LoadColumns(true);
  const QFontMetrics metrics = list.Header()->fontMetrics();
  for (int c : {kColStereo, kColCodec, kColLock})
    EXPECT_GT(list.Columns()[c].width, metrics.horizontalAdvance(list.Columns()[c].title)) << c;
  EXPECT_EQ(list.Columns()[kColTitle].width, 220) << "wide enough already";
  EXPECT_LT(list.Columns()[kColFolderTitle].width, 0) << "hidden stays hidden";
}

TEST_F(VoiceListTest, DraggedHeaderIsReadBackWithTheNumberColumnFirst) {
  card.AddFolder(1, "One", Titled({"a"}));
  Load();
  Show(0);
  QHeaderView* header = list.Header();
  header->moveSection(header->visualIndex(3), 1);  // title second
  header->moveSection(header->visualIndex(0), 4);  // number column away from the front
  header->resizeSection(3, 300);
  list.ReadColumnLayout();
  EXPECT_EQ(header->visualIndex(0), 0);
  EXPECT_EQ(panes::FormatColumnOrder(list.Columns()), "0,2,3,1,4,5,6,7,8,9");
  EXPECT_EQ(list.Columns()[kColTitle].width, 300);
  list.RefreshAllRows();
  EXPECT_EQ(list.GetColumnText(0, kColTitle), "a");
  QRect edit = list.GetTitleEditRect(0);
  EXPECT_EQ(edit.left(), header->sectionViewportPosition(3) + 3);
  EXPECT_EQ(edit.width(), 297);
}

namespace {
// A folder whose recordings cannot be found.
struct BrokenFolder : CVoiceFolder {
  int GetCount() override { return 2; }
  int NumberAt(int) override { return -1; }
};
}  // namespace

TEST_F(VoiceListTest, TheRowErrorIsShownOnceAfterPainting) {
  Load();
  BrokenFolder broken;
  for (int row = 0; row < 2; ++row) list.SetRowFolder(list.InsertItem(row, QString()), &broken);
  bool insidePaint = false;
  orv::MessageBoxHook previous = orv::SetMessageBoxHook([&](const orv::MessageBoxRequest&) {
    insidePaint = insidePaint || list.viewport()->paintingActive();
    return IDOK;
  });
  list.resize(700, 200);
  list.grab();
  EXPECT_EQ(host.rowErrorShown, 1);
  int shown = 0;
  QObject::connect(&list, &CVoiceListCtrl::rowErrorShown, [&] { ++shown; });
  EXPECT_EQ(shown, 0);  // not from inside the paint
  QApplication::processEvents();
  EXPECT_EQ(shown, 1);
  list.grab();
  QApplication::processEvents();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(insidePaint);
  // Rows of an unreadable folder keep only their number.
  EXPECT_EQ(list.GetItemText(1, 0), "002");
  EXPECT_EQ(list.GetColumnText(1, kColTitle), "");
  // After a new folder selection the controller clears the flag: once more.
  host.rowErrorShown = 0;
  list.SetItemText(0, 0, QString());
  list.RefreshAllRows();
  EXPECT_EQ(shown, 2);
  orv::SetMessageBoxHook(previous);
}

TEST_F(VoiceListTest, DroppingSelectedRowsReordersTheFolder) {
  card.AddFolder(11, "Eleven", Titled({"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}));
  Load();
  CVoiceFolder* folder = Show(0);
  list.resize(760, 400);
  list.show();
  list.RefreshAllRows();
  host.activeKind = 0;
  // Rows 2 and 5 dragged to just below row 8.
  list.SetSelected(1, true);
  list.SetSelected(4, true);
  QMimeData* data = list.CreateDragData();
  ASSERT_NE(data, nullptr);
  QRect row8 = list.visualRect(list.model()->index(7, 0));
  EXPECT_TRUE(SendDragEvent(list.viewport(), QEvent::DragMove, QPoint(row8.center().x(), row8.bottom() - 1), data));
  EXPECT_TRUE(SendDragEvent(list.viewport(), QEvent::Drop, QPoint(row8.center().x(), row8.bottom() - 1), data));
  EXPECT_EQ(Column(kColTitle), (std::vector<QString>{"r1", "r3", "r4", "r6", "r7", "r8", "r2", "r5", "r9"}));
  EXPECT_EQ(card.Order(11), (std::vector<int>{1, 3, 4, 6, 7, 8, 2, 5, 9}));
  EXPECT_EQ(Column(kColNumber)[6], "007");
  EXPECT_EQ(list.GetSelectedCount(), 0);
  ASSERT_EQ(host.undoFolders.size(), 1u);
  EXPECT_EQ(host.undoFolders[0], folder);

  // Onto the upper half of a dragged row: nothing moves, the undo record is made.
  list.SetSelected(2, true);
  QRect row3 = list.visualRect(list.model()->index(2, 0));
  SendDragEvent(list.viewport(), QEvent::Drop, QPoint(row3.center().x(), row3.top() + 1), data);
  EXPECT_EQ(card.Order(11), (std::vector<int>{1, 3, 4, 6, 7, 8, 2, 5, 9}));
  EXPECT_EQ(host.undoFolders.size(), 2u);

  // A drag started in another pane is not taken here.
  host.activeKind = 1;
  list.SetSelected(0, true);
  EXPECT_FALSE(SendDragEvent(list.viewport(), QEvent::DragMove, QPoint(row3.center().x(), row3.bottom() - 1), data));
  delete data;
}

TEST_F(VoiceListTest, NoDragFromAnEmptySelectionOrTheRecorder) {
  card.AddFolder(1, "One", Titled({"a"}));
  Load();
  Show(0);
  EXPECT_EQ(list.CreateDragData(), nullptr);
  list.SetSelected(0, true);
  host.activeRecorder = 1;
  EXPECT_EQ(list.CreateDragData(), nullptr);
  host.activeRecorder = 0;
  std::unique_ptr<QMimeData> data(list.CreateDragData());
  ASSERT_TRUE(data);
  EXPECT_EQ(panes::RecordingDragRows(data->data(kRecordingsMimeType)), 1);
  // Nor from a write-protected card.
  orv::DriveInfo locked = DriveAt(card.root(), orv::DriveType::Removable, true);
  locked.writeProtected = true;
  volumes.reset();
  volumes = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{locked});
  drive.Load(card.root());
  ASSERT_TRUE(drive.IsWriteProtected());
  Show(0);
  list.SetSelected(0, true);
  EXPECT_EQ(list.CreateDragData(), nullptr);
}

TEST_F(VoiceListTest, ColumnSetupDefaultsAndChecks) {
  Load();
  CColumnSetupDlg dialog(0, list);
  dialog.InitDialog();
  CCheckListBoxEx* checks = dialog.CheckList();
  ASSERT_EQ(checks->count(), 9);
  EXPECT_EQ(checks->GetItemData(0), 1);
  // Move the title up once, then ask for the defaults.
  checks->setCurrentRow(2);
  dialog.OnMoveUp();
  EXPECT_EQ(checks->GetItemData(1), kColTitle);
  EXPECT_EQ(checks->currentRow(), 1);
  dialog.OnDefaults();
  for (int row = 0; row < 9; ++row) EXPECT_EQ(checks->GetItemData(row), row + 1);
  // Unchecking the title in its check box is refused.
  checks->setCurrentRow(2);
  QTest::mouseClick(checks->viewport(), Qt::LeftButton, {}, checks->CheckRect(2).center());
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10194}));
  EXPECT_EQ(checks->GetCheck(2), 1);
  // A column hidden at width 0 comes back 80 wide.
  list.Columns()[kColLength].width = -1;
  checks->SetCheck(3, 1);
  dialog.OnOkButton();
  EXPECT_EQ(dialog.result(), IDOK);
  const auto& c = list.Columns();
  EXPECT_EQ(c[kColLength].width, 80);
  EXPECT_LT(c[kColFolderTitle].width, 0);
  EXPECT_EQ(c[kColFolderTitle].position, -1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c[i].position, i) << i;
  EXPECT_EQ(list.GetShownCount(), 9);
}

// Wide enough for the whole title in a window frame (11-point bold at the
// least, with the icon and close button beside it), in every mode and in
// both languages; the list takes the extra width and nothing overlaps.
TEST_F(VoiceListTest, ColumnSetupShowsItsWholeTitle) {
  Load();
  orv::ResourceModule japanese;
  japanese.LoadLibrary(orv::ProgramFileFolder(), "Japanese", "Orv1RES");
  QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  titleFont.setBold(true);
  titleFont.setPointSizeF(std::max(titleFont.pointSizeF(), 11.0));
  for (orv::ResourceModule* texts : {&orv::CurrentResources(), &japanese}) {
    orv::ResourceModule* previous = orv::SetCurrentResources(texts);
    for (int mode : {0, 1, 2, 3}) {
      CColumnSetupDlg dialog(mode, list);
      dialog.InitDialog();
      SCOPED_TRACE(dialog.windowTitle().toStdString());
      ASSERT_FALSE(dialog.windowTitle().isEmpty());
      EXPECT_GE(dialog.width(), QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) + 120);
      const QRect checks = dialog.CheckList()->geometry();
      const QRect up = ctl::FindCtrl(&dialog, 1185)->geometry(), down = ctl::FindCtrl(&dialog, 1180)->geometry();
      EXPECT_LT(checks.right(), up.left());
      EXPECT_EQ(up.left(), down.left());
      EXPECT_LE(up.right(), dialog.width() - 16);
      // OK, Cancel and Defaults from the right edge, side by side.
      const QRect ok = ctl::FindCtrl(&dialog, IDC_SKIN_OK)->geometry(),
                  cancel = ctl::FindCtrl(&dialog, IDC_SKIN_CANCEL)->geometry(),
                  defaults = ctl::FindCtrl(&dialog, 2025)->geometry();
      EXPECT_LT(ok.right(), cancel.left());
      EXPECT_LT(cancel.right(), defaults.left());
      EXPECT_LE(defaults.right(), dialog.width());
      // The note under the list (the PC list's) has room for its words.
      auto* note = static_cast<QLabel*>(ctl::FindCtrl(&dialog, 327));
      EXPECT_EQ(note->text().isEmpty(), mode != 2);
      EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->width());
      EXPECT_LE(note->geometry().right(), dialog.width() - 16);
    }
    orv::SetCurrentResources(previous);
  }
}

TEST_F(VoiceListTest, ContextMenuCommandsGoToTheController) {
  Load();
  list.OnCommand(ID_VOICE_COLUMNS);
  EXPECT_EQ(host.columnSetups, (std::vector<int>{0}));
}

namespace {
// The eight columns of the PC list, every one shown.
struct WaveColumns : IColumnOwner {
  std::vector<ListColumn> columns;
  WaveColumns() {
    for (int c = 0; c < 8; ++c) columns.push_back(ListColumn{c, c, 60, QString("c%1").arg(c)});
  }
  std::vector<ListColumn>& Columns() override { return columns; }
  void RebuildColumns() override {}
};
}  // namespace

// Space on an entry toggles it; on the list's mandatory column (the title of
// a recordings list, the name of the PC list) it is refused with one box.
TEST_F(VoiceListTest, ColumnSetupSpaceRefusesOnlyTheMandatoryColumnOnce) {
  Load();
  WaveColumns wave;
  struct {
    int mode;
    int data;
    int boxes;
    int checkAfter;
  } cases[] = {
      {0, kColTitle, 1, 1}, {0, kColLength, 0, 0}, {2, 1, 1, 1}, {2, 3, 0, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " column " << c.data);
    orv::MessageBoxScript script;
    CColumnSetupDlg dialog(c.mode, c.mode == 2 ? static_cast<IColumnOwner&>(wave) : list);
    dialog.InitDialog();
    CCheckListBoxEx* checks = dialog.CheckList();
    int row = -1;
    for (int i = 0; i < checks->count(); ++i)
      if (checks->GetItemData(i) == c.data) row = i;
    ASSERT_GE(row, 0);
    checks->setCurrentRow(row);
    ASSERT_EQ(checks->GetCheck(row), 1);
    QTest::keyClick(checks, Qt::Key_Space);
    EXPECT_EQ(static_cast<int>(script.ids().size()), c.boxes);
    if (c.boxes) EXPECT_EQ(script.ids().front(), 10194);
    EXPECT_EQ(checks->GetCheck(row), c.checkAfter);
  }
}

// Rows alternate their background; a selected row is orange in the active
// pane and grey in the others; the current row's text is white; a cell too
// narrow for its text and margins draws nothing.
TEST_F(VoiceListTest, RowsAreDrawnInTheirColours) {
  card.AddFolder(1, "Work", Titled({"IIIIIIII", "MMMMMMMM", "HHHHHHHH"}));
  Load();
  Show(0);
  list.resize(760, 300);
  list.show();
  int titleColumn = 0;
  for (int c = 0; c < kColTitle; ++c) titleColumn += list.Columns()[c].width >= 0;
  // 23 pixels less the margins of 6 leave 11: nothing.
  panetest::ExpectRowsDrawnInTheirColours(list, titleColumn, 23);
}

// Titles stored in the card's code page show as written, in the folder list
// and the recordings list, with the date in the interface's form.
TEST_F(VoiceListTest, TitlesOfACardInEitherCodePageShowAsWritten) {
  struct {
    LegacyCodePage page;
    int language;
    const char* folder;
    const char* title;
    const char* date;
  } cases[] = {
      {LegacyCodePage::Cp932, 2, "会議室", "打ち合わせメモ", "2024/05/17 09:30"},
      {LegacyCodePage::Cp1252, 1, "Réunion", "Café à Zürich", "17/05/2024 09:30"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.title);
    ScopedLegacyCodePage page(c.page);
    TinyCard fresh;
    fresh.AddFolder(10, c.folder, Titled({c.title}));
    host.uiLanguage = c.language;
    // The drive goes before its card does.
    orv::ScopedDriveList drives({DriveAt(fresh.root(), orv::DriveType::Removable, true)});
    CVoiceDrive cardDrive;
    cardDrive.Load(fresh.root());
    host.drives[0] = &cardDrive;
    CFolderListCtrl folderList;
    CVoiceListCtrl recordings;
    folderList.Create(nullptr, 0, 0, 150, 300, 0);
    for (int i = 0; i < cardDrive.GetFolderCount(); ++i) folderList.AddFolder(cardDrive.GetFolder(i));
    host.folderLists[0] = &folderList;
    host.lists[0] = &recordings;
    recordings.Create(nullptr, 0, 0, 760, 400, 0);
    CVoiceFolder* folder = cardDrive.GetFolder(0);
    host.folders[0] = folder;
    for (int p = 0; p < folder->GetCount(); ++p) recordings.SetRowFolder(recordings.InsertItem(p, QString()), folder);
    recordings.grab();
    folderList.grab();
    EXPECT_EQ(folderList.GetItemText(0, 0), QString::fromUtf8(c.folder));
    EXPECT_EQ(recordings.GetColumnText(0, kColTitle), QString::fromUtf8(c.title));
    EXPECT_EQ(recordings.GetColumnText(0, kColDate), c.date);
    host.folderLists[0] = nullptr;
    host.lists[0] = nullptr;
    host.folders[0] = nullptr;
    host.drives[0] = nullptr;
    EXPECT_TRUE(boxes.ids().empty());
  }
  host.uiLanguage = 1;
}

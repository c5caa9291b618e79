// The folder list and the drive combo on a fixture drive list and a tiny
// card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QUrl>
#include <QTest>
#include <filesystem>

#include "foundation/controls/skin.h"
#include "media/card/alias_list.h"
#include "media/card/voice_folder.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/tests/pane_fixture.h"
#include "panes/voice_list.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/other_user.h"

using namespace panetest;
namespace fs = std::filesystem;

namespace {

// A folder list of one pane on a tiny card. A test first adds its folders to the card and then
// calls Load, which reads them. The manual clock stands in for the real one, so waits between
// tries are counted and cost no time; it is declared before the scope that points to it and so
// outlives it.
struct FolderListTest : testing::Test {
  FakePaneHost host;
  TinyCard card;
  std::unique_ptr<orv::ScopedDriveList> volumes;
  CVoiceDrive drive;
  CFolderListCtrl folders;
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};

  // Registers the drive and the list with the host under the pane kind, then adds the drive's
  // folders in order, so row i of the list is folder i of the drive.
  void Load(int kind = 0) {
    volumes = std::make_unique<orv::ScopedDriveList>(
        std::vector<orv::DriveInfo>{DriveAt(card.root(), orv::DriveType::Removable, true)});
    drive.Load(card.root());
    host.drives[kind] = &drive;
    host.folderLists[kind] = &folders;
    folders.Create(nullptr, 0, 0, 200, 300, kind);
    for (int i = 0; i < drive.GetFolderCount(); ++i) folders.AddFolder(drive.GetFolder(i));
    folders.resize(200, 300);
  }
  // The point is in the coordinates of the viewport, so mouse and drag events made with it must be
  // sent to folders.viewport() and not to the list itself.
  QPoint RowCentre(int row) { return folders.visualRect(folders.model()->index(row, 0)).center(); }
};

}  // namespace

// Rows are added without a text, and painting fills them in: the title is empty until grab() draws
// the list. Folder 1 has no name and gets the text of string 10100 instead.
TEST_F(FolderListTest, TitlesAndIconsAreFilledWhenDrawn) {
  card.AddFolder(1, "", {Take{"a"}});
  card.AddFolder(10, "Ten", {});
  Load();
  folders.SetDeviceMode(1);
  EXPECT_EQ(folders.GetItemText(0, 0), "");
  folders.grab();
  EXPECT_EQ(folders.GetItemText(0, 0), ctl::String(10100));
  EXPECT_EQ(folders.GetItemText(1, 0), "Ten");
  // On a card, folders 1 to 9 show the recorder's folder icon.
  EXPECT_EQ(folders.IconImageOf(0), 1);
  EXPECT_EQ(folders.IconImageOf(1), -1);
  // The recorder's icon depends on the device mode as well as the folder number: with the mode
  // off, folder 1 loses it too.
  folders.SetDeviceMode(0);
  EXPECT_EQ(folders.IconImageOf(0), -1);
  EXPECT_EQ(host.rescanRequests, 0);
  EXPECT_EQ(folders.GetSelectedIndex(), -1);
}

TEST_F(FolderListTest, AFolderThatVanishedStopsTheDrawingUntilARescan) {
  card.AddFolder(10, "Ten", {});
  card.AddFolder(11, "Eleven", {});
  Load();
  // The directory goes after the list was loaded, so the row still exists and only the drawing
  // finds out. Three tries have two waits between them, and after the last one the list asks the
  // host for a rescan.
  fs::remove_all(card.FolderPath(11));
  folders.grab();
  EXPECT_EQ(host.rescanRequests, 1);
  EXPECT_EQ(host.rescan, 1);
  EXPECT_EQ(clock.SleepCount(), 2);  // three tries, 100 ms apart
  folders.grab();
  EXPECT_EQ(host.rescanRequests, 1);  // nothing is drawn meanwhile
}

TEST_F(FolderListTest, ClicksChooseFoldersOnlyOnARow) {
  card.AddFolder(10, "Ten", {});
  card.AddFolder(11, "Eleven", {});
  Load();
  folders.show();
  // Two rows end well above y = 280 in a list 300 high, so this click lands on the empty area. It
  // must neither choose a folder nor tell the host.
  QTest::mouseClick(folders.viewport(), Qt::LeftButton, {}, QPoint(50, 280));
  EXPECT_TRUE(host.foldersChosen.empty());
  EXPECT_EQ(folders.GetSelectedIndex(), -1);
  QTest::mouseClick(folders.viewport(), Qt::LeftButton, {}, RowCentre(1));
  // The recorded 0 is not the row, since row 1 was clicked; it matches the pane kind given to
  // Load.
  EXPECT_EQ(host.foldersChosen, (std::vector<int>{0}));
  EXPECT_EQ(folders.GetSelectedIndex(), 1);
  folders.OnCommand(ID_VIEW_PC);
  folders.OnCommand(ID_VIEW_CD);
  EXPECT_EQ(host.viewModes, (std::vector<int>{4, 5}));
}

// The list is loaded as pane kind 3, whose icons compare each card folder with the folder of the
// same number on the disc. The disc has SD_VC010 but no recordings in it, so folder 10 gets icon 3
// and folder 11 gets icon 2. Without a disc root there is no icon.
TEST_F(FolderListTest, CdPaneShowsWhatIsOnTheDisc) {
  card.AddFolder(10, "Ten", {Take{"a"}});
  card.AddFolder(11, "Eleven", {Take{"b"}});
  orv::test::TempDir disc;
  disc.Folder("SD_VOICE/SD_VC010");
  host.cdRoot = disc.path() + "/";
  Load(3);
  // Folder 10 is on the disc and still has recordings to write; 11 is not there.
  EXPECT_EQ(folders.IconImageOf(0), 3);
  EXPECT_EQ(folders.IconImageOf(1), 2);
  host.cdRoot.clear();
  EXPECT_EQ(folders.IconImageOf(0), -1);
}

TEST_F(FolderListTest, RecordingsDroppedOntoAnotherFolder) {
  card.AddFolder(10, "Ten", {Take{"a"}});
  card.AddFolder(11, "Eleven", {});
  Load();
  folders.show();
  // The selected row is the folder the recordings come from. The checks below depend on it: a drop
  // on this same row would move nothing.
  folders.SetSelected(0, true);
  host.activeKind = 0;
  QMimeData data;
  data.setData(kRecordingsMimeType, panes::RecordingDragBlock(1));
  // Over the current folder: refused; over the other one: taken.
  EXPECT_FALSE(SendDragEvent(folders.viewport(), QEvent::DragMove, RowCentre(0), &data));
  EXPECT_TRUE(SendDragEvent(folders.viewport(), QEvent::DragMove, RowCentre(1), &data));
  // From another pane: refused.
  host.activeKind = 1;
  EXPECT_FALSE(SendDragEvent(folders.viewport(), QEvent::DragMove, RowCentre(1), &data));
  host.activeKind = 0;

  SendDragEvent(folders.viewport(), QEvent::Drop, RowCentre(1), &data);
  // The host carries out the move. Once it succeeds, the list selects the target row, so folder 11
  // becomes the source of the next drop.
  EXPECT_EQ(host.dropped, (std::vector<int>{0}));
  EXPECT_EQ(folders.GetSelectedIndex(), 1);
  // A move that fails puts the selection back.
  host.dropResult = 0;
  SendDragEvent(folders.viewport(), QEvent::Drop, RowCentre(0), &data);
  // The host was asked a second time and failed, so row 1 stays selected although the drop was on
  // row 0.
  EXPECT_EQ(host.dropped, (std::vector<int>{0, 0}));
  EXPECT_EQ(folders.GetSelectedIndex(), 1);
  // Playing from the attached recorder: the drop is not taken.
  CVoiceItem recorder;
  recorder.m_strPath = "@";
  host.currentPath = &recorder;
  // The host would accept a move again, so the refusal below can only come from the recorder's
  // path "@". The unchanged list of drops shows that the host was not even asked.
  host.dropResult = 1;
  EXPECT_FALSE(SendDragEvent(folders.viewport(), QEvent::Drop, RowCentre(0), &data));
  EXPECT_EQ(host.dropped, (std::vector<int>{0, 0}));
  EXPECT_EQ(folders.GetSelectedIndex(), 1);
  host.currentPath = nullptr;
  // Another format (files from outside) is not taken by a folder.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(card.root() + "x.wav"))});
  EXPECT_FALSE(SendDragEvent(folders.viewport(), QEvent::DragMove, RowCentre(0), &files));
  // No folder chosen in the pane: nothing to move from.
  folders.DeselectAll();
  EXPECT_FALSE(SendDragEvent(folders.viewport(), QEvent::DragMove, RowCentre(0), &data));
}

namespace {

// Three volumes, each a temporary directory, and three aliases, of which only Office is ever
// listed: Gone points to a missing folder and Hidden is added with 0 as its last argument. The
// directory member stands before the paths because their initialisers use it.
struct DriveComboTest : testing::Test {
  FakePaneHost host;
  orv::test::TempDir dirs;
  std::string fixed = dirs.Folder("d1disk") + "/";
  std::string sd = dirs.Folder("d2card") + "/";
  std::string cd = dirs.Folder("d3cdrom") + "/";
  std::string aliasFolder = dirs.Folder("aliases/office");
  std::unique_ptr<orv::ScopedDriveList> volumes;
  orv::MessageBoxScript boxes;

  DriveComboTest() {
    volumes = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{
        DriveAt(fixed, orv::DriveType::Fixed, false, "Data"), DriveAt(sd, orv::DriveType::Removable, true, "VOICE"),
        DriveAt(cd, orv::DriveType::CdRom, false, "")});
    // The alias list is a single instance shared by the tests of the process, so each test starts
    // it afresh on a file of its own.
    CAliasList::ResetForTest(dirs.Path("alias.dat"));
    CAliasList& aliases = CAliasList::GetInstance();
    aliases.AddEntry("Office", aliasFolder, 1);
    aliases.AddEntry("Gone", dirs.Path("missing"), 1);
    aliases.AddEntry("Hidden", aliasFolder, 0);
  }
  // The roots of all rows in order, so that a test can compare the whole list at once.
  static std::vector<std::string> Roots(const CDriveComboBox& combo) {
    std::vector<std::string> roots;
    for (int i = 0; i < combo.count(); ++i) roots.push_back(combo.GetItemRoot(i));
    return roots;
  }
};

}  // namespace

// The kind decides what is listed. The voice pane has aliases, the recorder "@" and all volumes;
// the PC combo has the volumes alone, although a recorder is attached; the CD writer has only CD
// drives; the save sheet is like the voice pane without the CD drive.
TEST_F(DriveComboTest, EachKindListsItsEntries) {
  host.recorderState = 1;
  host.cdRoot = cd;
  CDriveComboBox voice, pc, writer, sheet;
  voice.Init(kComboVoicePane, "");
  pc.Init(kComboPcDrives, "");
  writer.Init(kComboCdWriter, "");
  sheet.Init(kComboSaveSheet, "");
  EXPECT_EQ(Roots(voice), (std::vector<std::string>{aliasFolder + "/", "@", fixed, sd, cd}));
  EXPECT_EQ(voice.GetLeadCount(), 1);
  EXPECT_EQ(voice.itemText(0), "Office");
  EXPECT_EQ(voice.itemText(1), ctl::String(10011));
  EXPECT_EQ(voice.itemText(2), QString("Data (%1)").arg(QString::fromStdString(fixed).chopped(1)));
  // A volume without a label keeps the blank and the bracketed root, so its text begins with a
  // space.
  EXPECT_EQ(voice.itemText(4), QString(" (%1)").arg(QString::fromStdString(cd).chopped(1)));
  EXPECT_EQ(Roots(pc), (std::vector<std::string>{fixed, sd, cd}));
  EXPECT_EQ(Roots(writer), (std::vector<std::string>{cd}));
  EXPECT_EQ(Roots(sheet), (std::vector<std::string>{aliasFolder + "/", "@", fixed, sd}));
  // The slots: drives by number, the recorder first.
  EXPECT_EQ(voice.GetItemPath(0), "@");
  EXPECT_EQ(voice.GetItemPath(1), fixed);
  EXPECT_EQ(voice.GetItemPath(26), "");
  EXPECT_EQ(pc.GetItemPath(0), fixed);
  // Without a recorder there is no recorder entry.
  host.recorderState = 0;
  voice.FillDrives("");
  EXPECT_EQ(Roots(voice), (std::vector<std::string>{aliasFolder + "/", fixed, sd, cd}));
  EXPECT_EQ(voice.currentIndex(), -1);
}

// The limit counts the recorder too. The voice pane therefore takes "@" and the first 25 volumes,
// ending at many[24], while the PC combo ignores the recorder and reaches many[25].
TEST_F(DriveComboTest, AtMostTwentySixDriveEntries) {
  std::vector<orv::DriveInfo> many;
  for (int i = 0; i < 30; ++i) many.push_back(DriveAt(dirs.Folder("m" + std::to_string(100 + i)) + "/"));
  auto entries = panes::BuildDriveEntries(kComboPcDrives, many, true, "", nullptr);
  ASSERT_EQ(entries.size(), 26u);
  EXPECT_EQ(entries.back().root, many[25].root);
  EXPECT_EQ(entries.back().number, 26);
  entries = panes::BuildDriveEntries(kComboVoicePane, many, true, "", nullptr);
  ASSERT_EQ(entries.size(), 26u);
  EXPECT_EQ(entries.front().root, "@");
  EXPECT_EQ(entries.back().root, many[24].root);
  // A small removable medium is named by its kind.
  orv::DriveInfo floppy = DriveAt("/media/floppy/", orv::DriveType::Removable, false, "DISK");
  // The size comes from a function passed in, so no real medium is needed. 1440 * 1024 = 1,474,560
  // bytes counts as small and gets the name of its kind; 2,000,000 bytes does not and keeps its
  // own label.
  auto small = panes::BuildDriveEntries(kComboPcDrives, {floppy}, false, "",
                                        [](const std::string&) -> uint64_t { return 1440 * 1024; });
  EXPECT_EQ(small[0].label, ctl::String(10077) + " (/media/floppy)");
  auto large = panes::BuildDriveEntries(kComboPcDrives, {floppy}, false, "",
                                        [](const std::string&) -> uint64_t { return 2000000; });
  EXPECT_EQ(large[0].label, "DISK (/media/floppy)");
}

TEST_F(DriveComboTest, RootsComeFromTheEntriesNotTheirTexts) {
  // A volume label that looks like another drive changes nothing.
  volumes->Set({DriveAt(fixed, orv::DriveType::Fixed, false, "C: (D:) @")});
  CDriveComboBox combo;
  combo.Init(kComboPcDrives, fixed);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.GetSelectedRoot(), fixed);
  // A row past the end gives an empty root.
  EXPECT_EQ(combo.GetItemRoot(5), "");
}

// The focused combo shows its entry selected, dark text on amber that can
// be read: no yellow text.
TEST_F(DriveComboTest, TheSelectedEntryCanBeRead) {
  volumes->Set({DriveAt(fixed, orv::DriveType::Fixed, false, "WWWWWWWW")});
  QWidget window;
  // Declared after the window so that it is destroyed first and leaves its parent. The other way
  // round, the window would delete a child that lives on the stack.
  CDriveComboBox combo;
  combo.setParent(&window);
  combo.Init(kComboPcDrives, fixed);
  combo.setGeometry(0, 0, 300, 24);
  window.show();
  // A widget has the focus only in the active window, and the entry is drawn selected only while
  // the combo has the focus.
  QApplication::setActiveWindow(&window);
  combo.setFocus();
  ASSERT_TRUE(combo.hasFocus());
  const QImage image = combo.grab().toImage();
  int amber = 0, yellow = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Amber must match exactly, as it is a flat fill, whereas yellow is tested as a range so
      // that the smoothed edges of letters count as well.
      if (c == QColor(255, 194, 76)) ++amber;
      if (c.red() > 230 && c.green() > 230 && c.blue() < 60) ++yellow;
    }
  EXPECT_GT(amber, 50) << "the entry is drawn selected";
  EXPECT_EQ(yellow, 0);
}

TEST_F(DriveComboTest, SelectingPathsAndFailures) {
  CDriveComboBox combo;
  ctl::SetCtrlId(&combo, IDC_COMBO_MAIN);
  combo.Init(kComboVoicePane, aliasFolder);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.SelectPath(sd), 1);
  EXPECT_EQ(combo.GetSelectedRoot(), sd);
  EXPECT_EQ(combo.SelectPath(aliasFolder + "/"), 1);
  EXPECT_EQ(combo.currentIndex(), 0);
  // A root matches with or without its closing slash, for aliases and drives alike.
  EXPECT_EQ(combo.SelectPath(sd.substr(0, sd.size() - 1)), 1);
  // Only whole roots match a drive.
  EXPECT_EQ(combo.SelectPath(sd + "SD_VOICE"), 0);
  // A path that matches nothing empties the main pane's lists.
  EXPECT_EQ(combo.FillDrives(dirs.Path("nowhere")), 0);
  // The control id set above marks this combo as the main pane's, and the host is told to empty
  // pane 0.
  EXPECT_EQ(host.emptied, (std::vector<int>{0}));
  EXPECT_EQ(combo.currentIndex(), -1);

  // A drive that is not ready: Retry tries again, Cancel puts the alias back.
  combo.FillDrives(aliasFolder);
  // Without its directory the card's volume is not ready. With no recorder attached the rows are
  // Office, the disk, the card and the CD drive, so the card is row 2.
  fs::remove_all(sd);
  boxes.Answer(IDRETRY);
  boxes.Answer(IDCANCEL);
  EXPECT_EQ(combo.SelectItem(2), 0);
  // Two tries, two messages: the first is answered with Retry, the second with Cancel, and then
  // the last good entry is selected again.
  EXPECT_EQ(boxes.ids().size(), 2u);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.GetSelectedRoot(), aliasFolder + "/");
  // The combo of a hidden pane fails without a word.
  CDriveComboBox second;
  ctl::SetCtrlId(&second, IDC_COMBO_SECOND);
  second.Init(kComboVoicePane, fixed);
  // This view mode hides the second pane. The failed choice still returns 0 and goes back to the
  // former drive, but shows no message.
  host.viewMode = 1;
  boxes.clear();
  EXPECT_EQ(second.SelectItem(2), 0);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(second.GetSelectedRoot(), fixed);
}

TEST_F(DriveComboTest, TheDriveSelectDialogGivesTheChosenRoot) {
  CDriveSelectDlg dialog;
  dialog.InitDialog();
  CDriveComboBox* combo = dialog.Combo();
  EXPECT_EQ(combo->GetKind(), kComboPcDrives);
  EXPECT_EQ(combo->GetLeadCount(), 0);
  // The card is offered first, whatever volume the program runs from.
  EXPECT_EQ(combo->GetItemRoot(combo->currentIndex()), sd);
  // The dialog lists neither aliases nor a recorder, so row 1 is the card.
  combo->setCurrentIndex(1);
  dialog.OnOkButton();
  EXPECT_EQ(dialog.result(), IDOK);
  EXPECT_EQ(dialog.m_resultPath, sd);
  EXPECT_TRUE(boxes.ids().empty());
}

// The volume is present and readable, so only its write protection makes OK fail. The dialog then
// ends as cancelled, with message 10044.
TEST_F(DriveComboTest, AWriteProtectedDriveIsRefusedByTheDriveSelectDialog) {
  orv::DriveInfo locked = DriveAt(sd, orv::DriveType::Removable, true, "VOICE");
  locked.writeProtected = true;
  volumes->Set({DriveAt(fixed), locked});
  CDriveSelectDlg dialog;
  dialog.InitDialog();
  dialog.Combo()->setCurrentIndex(1);
  dialog.OnOkButton();
  EXPECT_EQ(dialog.result(), IDCANCEL);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10044}));
}

// A user without root rights and without a card: the only mounted volume is
// the system's, which they may not write to, and their home folder. The
// dialog offers the home folder, refuses the volume as a locked card and
// lets the home folder be chosen.
TEST_F(DriveComboTest, WithoutACardTheDriveSelectDialogOffersTheHomeFolder) {
  const std::string system = dirs.Folder("system") + "/", home = dirs.Folder("home") + "/";
  // Mode 0555 takes the write permission away from everybody. Root may write all the same, so the
  // checks have to run as another user.
  ASSERT_EQ(::chmod(system.c_str(), 0555), 0);
  const bool ran = orv::test::RunWithoutRootRights({system}, [&] {
    // Copied into a string at once, because the pointer from getenv may no longer hold after HOME
    // is set.
    const std::string saved = ::getenv("HOME");
    ::setenv("HOME", home.c_str(), 1);
    // HomeDrive is called only now that HOME names the temporary folder, so its root is the one
    // the dialog has to offer.
    volumes->Set({DriveAt(system, orv::DriveType::Fixed, false, "System"), orv::HomeDrive()});
    boxes.clear();
    CDriveSelectDlg refused;
    refused.InitDialog();
    ASSERT_EQ(refused.Combo()->count(), 2);
    EXPECT_EQ(refused.Combo()->GetSelectedRoot(), home);  // the program runs from the system's volume
    // The row is looked up by its root, so the test does not depend on the order of the two
    // volumes.
    for (int i = 0; i < refused.Combo()->count(); ++i)
      if (refused.Combo()->GetItemRoot(i) == system) refused.Combo()->setCurrentIndex(i);
    refused.OnOkButton();
    EXPECT_EQ(refused.result(), IDCANCEL);
    EXPECT_EQ(boxes.ids(), std::vector<int>{10044});
    CDriveSelectDlg chosen;
    chosen.InitDialog();
    chosen.OnOkButton();
    EXPECT_EQ(chosen.result(), IDOK);
    EXPECT_EQ(chosen.m_resultPath, home);
    // Still the one message from the refused dialog: choosing the home folder added none.
    EXPECT_EQ(boxes.ids(), std::vector<int>{10044});
    ::setenv("HOME", saved.c_str(), 1);
  });
  ::chmod(system.c_str(), 0755);
  // Where no other user can be used, the checks did not run, and the test is reported as skipped
  // instead of passed.
  if (!ran) GTEST_SKIP() << "run as root without a second user";
}

// Each case gives the volumes, the root the program runs from and the root to offer. A card wins
// over the stick, and the stick over the home folder. Without either, the program's own volume
// comes before the home folder unless it is "/". A CD drive is not offered, and when nothing
// suitable is left the answer is empty.
TEST(FirstStartDrive, OffersACardBeforeAnythingElseAndNeverTheRootFileSystem) {
  const orv::DriveInfo root = DriveAt("/"), data = DriveAt("/data/"),
                       stick = DriveAt("/media/stick/", orv::DriveType::Removable),
                       card = DriveAt("/media/card/", orv::DriveType::Removable, true),
                       cd = DriveAt("/media/cdrom/", orv::DriveType::CdRom), home = DriveAt("/home/me/");
  struct Case {
    std::vector<orv::DriveInfo> drives;
    std::string here, offered;
  } cases[] = {
      {{root, data, stick, card, home}, "/", "/media/card/"},
      {{root, stick, cd, home}, "/", "/media/stick/"},
      {{root, cd}, "/", ""},
      {{root, cd, home}, "/", "/home/me/"},
      {{root, home}, "", "/home/me/"},
      {{root, data, home}, "/data/", "/data/"},
      {{root, data}, "/data/", "/data/"},
      {{}, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(panes::FirstStartDrive(c.drives, c.here, "/home/me/"), c.offered) << c.here;
}

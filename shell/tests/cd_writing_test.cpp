// CD writing from the running main window, off screen: the CD view from
// the menu, recordings staged with the transfer button, the burn button
// writing them to libburn's "stdio:" pseudo-drive (an image file) that is
// read back; the wait for a disc, the warning and the closing question.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <filesystem>
#include <map>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinmsgbox.h"
#include "foundation/filetree.h"
#include "foundation/system.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_links.h"
#include "media/audio/voice_stream.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/folder_list.h"
#include "panes/pane_util.h"
#include "panes/position_bar.h"
#include "panes/drive_combo.h"
#include "panes/voice_list.h"
#include "shell/dialogs.h"
#include "platform/clock/clock.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "services/cd_burner.h"
#include "services/dialogs/wait_disc_dlg.h"
#include "services/tests/cd_test_support.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

class CdWriting : public ::testing::Test {
 protected:
  // disc: the image file the writer writes to. Without listWriter the
  // writer is named by the setting only and is not in the drive list.
  void Start(const std::string& disc, int language = 1, bool listWriter = true) {
    ResetForMainWindow(dir.Path("alias.dat"));
    orv::WriteProfileInt("Profile", "Language", language);
    if (!savedViewMode.empty()) orv::WriteProfileString("Profile", "VIEW_MODE", savedViewMode);
    if (!listWriter && !disc.empty()) orv::WriteProfileString("Profile", "CD Writer", "stdio:" + disc);
    CConverter::ResetForTest();
    SetWorkFolder(dir.Folder("work") + "/");
    orv::LoadTestResources();  // a window in Japanese before leaves its strings loaded
    WriteFixtureCard(dir.Path("card"), {{"Meeting notes", 2000, 2024, 3, 1, 9, 30},
                                        {"Shopping list", 1500, 2024, 3, 2, 18, 5}});
    const orv::DriveInfo card = SdCardDrive(dir.Path("card"));
    orv::DriveInfo writer;
    writer.root = dir.Folder("cdrom") + "/";
    writer.device = "stdio:" + disc;
    writer.type = orv::DriveType::CdRom;
    drives.reset();  // the list before is put back when it goes
    std::vector<orv::DriveInfo> list{card};
    if (listWriter) list.push_back(writer);
    drives = std::make_unique<orv::ScopedDriveList>(list);
    orv::WriteProfileString("Profile", "Sound Drive", card.root);
    orv::WriteProfileInt("Profile", "Use Codec", 1);
    app = std::make_unique<CQuillcastApp>(&dialogs);
    ASSERT_TRUE(app->InitInstance({}));
    frame = app->MainFrame();
    view = frame->View();
    e = view->Explorer();
  }
  void TearDown() override {
    if (frame) frame->close();
    frame = nullptr;
    app.reset();
    CCdBurner::SetReady(false);
    CConverter::ResetForTest();
    g_hSingleInstanceMutex.Release();
    ResetLanguageManagerForTest();
    ResetShellGlobalsForTest();
    SetWorkFolder(GetWorkFolder(1));
  }
  bool Enabled(int command) { return MenuItemEnabled(*frame, command); }
  // Selects main-pane rows and stages them with the transfer button.
  void Stage(std::initializer_list<int> rows) {
    CVoiceListCtrl* main = e->GetFileList(0);
    main->DeselectAll();
    for (int r : rows) main->SetSelected(r, true);
    e->SetActiveList(0, 0, 1);
    e->OnSelectionChanged(1);
    e->UpdateButtons();
    ASSERT_TRUE(view->Button(2535)->isEnabled());
    view->Button(2535)->click();
  }
  std::string CardFile(const std::string& name) { return dir.Path("card/SD_VOICE/SD_VC001/" + name); }
  // The commands of a folder list's context menu, with their enabled state.
  std::map<int, bool> FolderMenu(CFolderListCtrl* list) {
    std::map<int, bool> items;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions())
        for (int id : {ID_VIEW_TWIN, ID_VIEW_PC, ID_VIEW_CD})
          if (action->text() == panes::MenuText(54, id)) items[id] = action->isEnabled();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), list->viewport()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(list->viewport(), &event);
    return items;
  }

  std::string savedViewMode;

  orv::test::TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> drives;
  ScriptedDialogs dialogs;
  orv::MessageBoxScript boxes;
  svctest::ScriptedWarning warning;
  std::unique_ptr<CQuillcastApp> app;
  CMainFrame* frame = nullptr;
  CQuillcastView* view = nullptr;
  CVoiceExplorer* e = nullptr;
};

}  // namespace

TEST_F(CdWriting, StagedRecordingsAreBurnedFromTheWindow) {
  const std::string disc = dir.Path("disc.iso");
  Start(disc);
  ASSERT_EQ(g_bCdWriterReady, 1);
  EXPECT_TRUE(view->Button(1145)->isVisible());
  EXPECT_FALSE(Enabled(10501));
  ASSERT_TRUE(Enabled(10500));
  warning.nextMode = 2;  // only the first time in this run
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  EXPECT_EQ(warning.shown, 1);
  EXPECT_EQ(orv::GetProfileInt("Profile", "CDR WARNING", 0), 2);
  ASSERT_TRUE(Enabled(10501));
  EXPECT_FALSE(Enabled(10500));
  frame->MenuAction(10501)->trigger();  // the CD list's columns
  EXPECT_EQ(dialogs.asked.back(), "columns");
  // A blank disc: the CD pane offers a card folder of its own.
  EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), "no card folder"), 1);
  ASSERT_EQ(e->GetFolderList(3)->GetItemCount(), 1);
  EXPECT_TRUE(view->Button(1150)->isVisible());
  EXPECT_FALSE(view->Button(1150)->isEnabled());  // nothing staged

  Stage({0, 1});
  EXPECT_EQ(e->GetFileList(3)->GetItemCount(), 2);
  EXPECT_EQ(e->GetActiveKind(), 3);
  EXPECT_TRUE(CCdBurner::HasStagedRecordings());
  ASSERT_TRUE(view->Button(1150)->isEnabled());
  view->Button(1150)->click();
  EXPECT_TRUE(boxes.shown().empty()) << boxes.ids()[0];

  // The image holds the staged folder with the card's audio, byte for byte.
  bool found = false;
  const std::string image = disc;
  EXPECT_EQ(svctest::ReadFromImage(image, "/SD_VOICE/SD_VC001/MOB001.VM1", &found),
            orv::test::ReadFile(CardFile("MOB001.VM1")));
  EXPECT_TRUE(found);
  EXPECT_EQ(svctest::ReadFromImage(image, "/SD_VOICE/SD_VC001/MOB002.VM1", &found),
            orv::test::ReadFile(CardFile("MOB002.VM1")));
  EXPECT_TRUE(found);
  svctest::ReadFromImage(image, "/SD_VOICE/SD_VC001/SD_VOICE.TKM", &found);
  EXPECT_TRUE(found);
  // Written: nothing stays staged and the window goes back to two card panes.
  EXPECT_FALSE(CCdBurner::HasStagedRecordings());
  EXPECT_EQ(e->GetViewMode(), 3);
  // The warning was for the first time only.
  dialogs.noCardFolder = IDCANCEL;
  view->OnCommand(1145);
  EXPECT_EQ(warning.shown, 1);
}

// A rescan of the CD pane while its notice of a disc without a card folder
// is up (the drive poll) closes that notice first: never two on top of
// each other, and the folder is made once.
TEST_F(CdWriting, ARescanClosesTheNoCardFolderNoticeFirst) {
  Start(dir.Path("disc.iso"));
  dialogs.realNoCardFolder = true;
  DialogAnswers answers;
  int notices = 0, upAtOnce = 0;
  auto visibleNotices = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<CNoCardFolderDlg*>(w) && w->isVisible()) ++n;
    return n;
  };
  answers.Once("CNoticeDlg", [&](MyDialog&) {
    ++notices;
    e->RescanDrive(3, 0, 1);
  });
  answers.Once("CNoticeDlg", [&](MyDialog& d) {
    ++notices;
    upAtOnce = visibleNotices();
    d.OnOkButton();
  });
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(upAtOnce, 1);
  EXPECT_EQ(visibleNotices(), 0);
  EXPECT_TRUE(answers.leftOpen.empty());
  EXPECT_EQ(e->GetFolderList(3)->GetItemCount(), 1);
}

TEST_F(CdWriting, ClosingWithStagedRecordingsAsksFirst) {
  Start(dir.Path("disc.iso"));
  warning.nextMode = 3;
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  Stage({1});
  ASSERT_TRUE(CCdBurner::HasStagedRecordings());
  // Closing the lower pane and opening it again keeps what is staged.
  view->OnCommand(2000);
  ASSERT_EQ(e->GetViewMode(), 2);
  view->OnCommand(2005);
  ASSERT_EQ(e->GetViewMode(), 5);
  EXPECT_EQ(e->GetFileList(3)->GetItemCount(), 1);
  EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), "no card folder"), 1);
  boxes.Answer(IDNO);
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(boxes.ids(), std::vector<int>{10610});
  EXPECT_TRUE(CCdBurner::HasStagedRecordings());
  boxes.Answer(IDYES);
  EXPECT_TRUE(frame->close());
  frame = nullptr;
  // A warning set to never shows no more.
  EXPECT_EQ(orv::GetProfileInt("Profile", "CDR WARNING", 0), 3);
}

// A staged recording whose audio the disc holds shows the index marks of
// that file, not of a file in the staging area, which has none.
TEST_F(CdWriting, AStagedRecordingOnTheDiscShowsItsMarks) {
  Start(dir.Path("disc.iso"));
  warning.nextMode = 3;
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  Stage({0});
  CVoiceListCtrl* cd = e->GetFileList(3);
  ASSERT_EQ(cd->GetItemCount(), 1);
  CVoiceFolder* folder = cd->GetRowFolder(0);
  ASSERT_NE(folder, nullptr);
  const int number = folder->NumberAt(0);
  const std::string staged = folder->GetPath(0) + "/" + media::VoiceFileName(number);
  ASSERT_FALSE(folder->GetPath(1).empty());
  const std::string onDisc = folder->GetPath(1) + "/" + media::VoiceFileName(number);
  fs::create_directories(folder->GetPath(1));
  fs::rename(staged, onDisc);
  folder->Reload();
  CVoiceItem item;
  item.m_pFolder = folder;
  item.m_nNumber = number;
  folder->GetInfo(number, item.m_info);
  ASSERT_EQ(item.m_info.m_bStaged, 1);
  item.m_marks.fill(0);
  item.m_marks[0] = 1000;
  ASSERT_EQ(WriteVoiceHeaderMarks(onDisc, item, 1), 1);
  e->SetActiveList(3, 0, 1);
  cd->DeselectAll();
  cd->SetSelected(0, true);
  e->OnSelectionChanged(1);
  EXPECT_EQ(e->GetPositionBar()->Marks()[0], 1000);
}

// A CD pane folder that the disc holds already is neither deleted nor
// renamed: the menu items are disabled and the keys do nothing.
TEST_F(CdWriting, AFolderOnTheDiscCannotBeDeletedOrRenamed) {
  Start(dir.Path("disc.iso"));
  warning.nextMode = 2;
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  CFolderListCtrl* folders = e->GetFolderList(3);
  ASSERT_EQ(folders->GetItemCount(), 1);
  folders->SetSelected(0, true);
  e->OnFolderSelected(3);
  e->SetActiveList(3, 0, 1);
  e->SetActiveListWnd(folders);
  ASSERT_NE(e->GetCurrentFolder(3), nullptr);
  EXPECT_TRUE(view->IsCommandEnabled(10266));
  EXPECT_TRUE(view->IsCommandEnabled(10268));
  e->UpdateButtons();
  EXPECT_TRUE(view->Button(1110)->isEnabled());
  char name[32];
  std::snprintf(name, sizeof name, "cdrom/SD_VOICE/SD_VC%03d", e->GetCurrentFolder(3)->GetNumber());
  fs::create_directories(dir.Path(name));
  EXPECT_FALSE(view->IsCommandEnabled(10266));
  EXPECT_FALSE(view->IsCommandEnabled(10268));
  e->UpdateButtons();
  EXPECT_FALSE(view->Button(1110)->isEnabled());
  view->OnCommand(10266);
  EXPECT_EQ(folders->GetItemCount(), 1);
}

// The drive poll watches the disc in the CD view: taken out, the staged
// recordings go and the window goes back to two card panes. Before that,
// F5 and the card taken out of its reader keep the staged recordings.
TEST_F(CdWriting, TakingTheDiscOutEndsTheCdView) {
  Start(dir.Folder("tray") + "/disc.iso");
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  Stage({0});
  for (int poll = 0; poll < 2; ++poll) view->OnTimer(2);
  ASSERT_EQ(e->GetViewMode(), 5);  // the disc is still there
  ASSERT_TRUE(CCdBurner::HasStagedRecordings());
  const int staged = e->GetFileList(3)->GetItemCount();
  ASSERT_GT(staged, 0);
  view->OnCommand(10297);
  EXPECT_EQ(e->GetFileList(3)->GetItemCount(), staged);
  std::vector<orv::DriveInfo> withoutCard = orv::ListDrives();
  std::erase_if(withoutCard, [&](const orv::DriveInfo& d) { return d.root == dir.Path("card") + "/"; });
  drives->Set(withoutCard);
  view->OnTimer(2);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0);
  EXPECT_EQ(e->GetFileList(3)->GetItemCount(), staged);
  ASSERT_TRUE(CCdBurner::HasStagedRecordings());
  fs::remove_all(dir.Path("tray"));
  view->OnTimer(2);
  EXPECT_EQ(e->GetViewMode(), 3);
  EXPECT_FALSE(CCdBurner::HasStagedRecordings());
  EXPECT_EQ(e->GetFileList(3)->GetItemCount(), 0);
}

TEST_F(CdWriting, WaitingForADiscCanBeCancelled) {
  // The writer's image lies in a folder that is not there: no disc.
  Start(dir.Path("missing/disc.iso"));
  ASSERT_EQ(g_bCdWriterReady, 1);
  orv::ManualClock clock;
  orv::ScopedClock scoped(&clock);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* wait = qobject_cast<CWaitDiscDlg*>(w); wait && wait->isVisible()) {
        seen = true;
        EXPECT_FALSE(frame->isEnabled());  // the main window waits too
        wait->CancelButton()->click();
      }
  });
  frame->MenuAction(10500)->trigger();
  EXPECT_TRUE(seen);
  EXPECT_NE(e->GetViewMode(), 5);
  EXPECT_TRUE(frame->isEnabled());
  EXPECT_EQ(warning.shown, 0);
}

// The CD view with staged recordings and the wait window, in English and
// Japanese, left as pictures for a look.
TEST_F(CdWriting, TheCdViewAndTheWaitWindowInBothLanguages) {
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    const std::string name = language == 1 ? "english" : "japanese";
    Start(dir.Path("disc-" + name + ".iso"), language);
    warning.nextMode = 1;
    ASSERT_TRUE(Enabled(10500));
    frame->MenuAction(10500)->trigger();
    ASSERT_EQ(e->GetViewMode(), 5);
    Stage({0});
    QDir().mkpath(ORV_PICTURE_DIR);
    EXPECT_TRUE(frame->grab().save(QString::fromStdString(ORV_PICTURE_DIR "/cd-view-" + name + ".png")));
    CWaitDiscDlg wait;
    ASSERT_EQ(wait.Create(frame), 1);
    const auto* text = wait.findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text().isEmpty());
    EXPECT_TRUE(wait.grab().save(QString::fromStdString(ORV_PICTURE_DIR "/cd-wait-" + name + ".png")));
    wait.Close();
    EXPECT_TRUE(frame->isEnabled());
    boxes.Answer(IDYES);  // staged recordings: closing asks
    TearDown();
  }
}

// A language switch with recordings staged: the CD items stay in the new
// menu, the writer stays chosen in its combo and the CD pane lists the
// staged recordings again.
TEST_F(CdWriting, ALanguageSwitchKeepsTheCdPane) {
  Start(dir.Path("disc.iso"));
  warning.nextMode = 1;
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  Stage({0, 1});
  ASSERT_EQ(e->GetFileList(3)->GetItemCount(), 2);
  const std::string writer = e->GetCombo(3)->GetSelectedRoot();
  ASSERT_FALSE(writer.empty());
  e->GetFileList(3)->DeselectAll();
  e->GetFileList(3)->SetSelected(1, true);
  boxes.Answer(IDYES);  // another language than the system's
  QTimer::singleShot(0, [] {
    if (auto* confirm = qobject_cast<ViewLangDlg*>(QApplication::activeModalWidget())) confirm->EndDialog(IDOK);
  });
  frame->MenuAction(3098)->trigger();
  ASSERT_EQ(g_nUiLanguage, 2);
  EXPECT_TRUE(Enabled(10501));
  EXPECT_EQ(e->GetCombo(3)->GetSelectedRoot(), writer);
  EXPECT_EQ(e->GetFileList(3)->GetSelectedItems(), std::vector<int>{1}) << "the CD list keeps its selection";
  // Listed anew in the new language: every column as the card's own list shows it.
  ASSERT_EQ(e->GetFileList(3)->GetItemCount(), 2);
  for (int row = 0; row < 2; ++row)
    for (int column : {kColTitle, kColLength, kColDate, kColSize})
      EXPECT_EQ(e->GetFileList(3)->GetColumnText(row, column), e->GetFileList(0)->GetColumnText(row, column))
          << row << " " << column;
  boxes.Answer(IDYES);  // staged recordings: closing asks
}

// A saved CD view opens again at start, without the wait for a disc or the
// warning; with no disc in the writer the window opens with two card panes.
TEST_F(CdWriting, StartsInTheSavedCdView) {
  savedViewMode = "CDR";
  const struct {
    std::string disc;
    int mode;
  } cases[] = {{dir.Path("disc.iso"), 5}, {dir.Path("missing/disc.iso"), 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disc);
    dialogs.asked.clear();
    Start(c.disc);
    ASSERT_EQ(g_bCdWriterReady, 1);
    EXPECT_EQ(e->GetViewMode(), c.mode);
    EXPECT_EQ(warning.shown, 0);
    EXPECT_EQ(Enabled(10501), c.mode == 5);
    if (c.mode == 5) {
      // A blank disc: the CD pane offers its card folder, and recordings go there.
      EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), "no card folder"), 1);
      EXPECT_EQ(e->GetFolderList(3)->GetItemCount(), 1);
      Stage({0});
      EXPECT_EQ(e->GetFileList(3)->GetItemCount(), 1);
      boxes.Answer(IDYES);  // staged recordings: closing asks
    }
    TearDown();
    fs::remove_all(dir.Path("card"));
  }
}

// The folder list's menu offers the CD view exactly when the main menu does,
// also for a writer named in the settings that the drive list does not show.
TEST_F(CdWriting, FolderListMenuOffersTheCdViewLikeTheMainMenu) {
  Start(dir.Path("disc.iso"), 1, false);
  ASSERT_EQ(g_bCdWriterReady, 1);
  ASSERT_TRUE(e->CdWriterRoot().empty());
  ASSERT_NE(frame->MenuAction(10500), nullptr);
  std::map<int, bool> items = FolderMenu(e->GetFolderList(0));
  ASSERT_EQ(items.count(ID_VIEW_CD), 1u);
  EXPECT_TRUE(items[ID_VIEW_CD]);
  TearDown();
  // No writer at all: neither menu has it.
  Start("", 1, false);
  ASSERT_EQ(g_bCdWriterReady, 0);
  EXPECT_EQ(frame->MenuAction(10500), nullptr);
  items = FolderMenu(e->GetFolderList(0));
  EXPECT_EQ(items.count(ID_VIEW_PC), 1u);  // the menu was read
  EXPECT_EQ(items.count(ID_VIEW_CD), 0u);
}

// A second burn from the window onto a disc that is not mounted: the CD
// pane lists the recording burned before, and the disc's newest session
// holds both recordings with index files that list both.
TEST_F(CdWriting, SecondBurnFromTheWindowKeepsTheFirst) {
  const std::string disc = dir.Path("disc.iso");
  Start(disc, 1, false);
  warning.nextMode = 3;
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  Stage({0});
  view->Button(1150)->click();
  ASSERT_EQ(e->GetViewMode(), 3);
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), "no card folder"), 1);  // the first time only
  ASSERT_EQ(e->GetFileList(3)->GetItemCount(), 1);
  Stage({1});
  ASSERT_EQ(e->GetFileList(3)->GetItemCount(), 2);
  view->Button(1150)->click();
  EXPECT_TRUE(boxes.shown().empty()) << boxes.ids()[0];
  ASSERT_EQ(e->GetViewMode(), 3);
  bool found = false;
  EXPECT_EQ(svctest::ReadFromImage(disc, "/SD_VOICE/SD_VC001/MOB001.VM1", &found),
            orv::test::ReadFile(CardFile("MOB001.VM1")));
  EXPECT_TRUE(found);
  EXPECT_EQ(svctest::ReadFromImage(disc, "/SD_VOICE/SD_VC001/MOB002.VM1", &found),
            orv::test::ReadFile(CardFile("MOB002.VM1")));
  EXPECT_TRUE(found);
  // The disc's index lists both: the CD pane shows both the next time.
  frame->MenuAction(10500)->trigger();
  ASSERT_EQ(e->GetViewMode(), 5);
  EXPECT_EQ(e->GetFileList(3)->GetItemCount(), 2);
}

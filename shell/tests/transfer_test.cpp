// The transfers between the two voice panes (buttons 2535 and 2530) on a
// fixture card: what lands on disk, which pane is refilled and made
// active, and when the buttons are enabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "foundation/controls/skinbutton.h"
#include "foundation/system.h"
#include "platform/resources/resources.h"
#include "shell/app.h"
#include "shell/language_manager.h"
#include "shell/mainframe.h"
#include "shell/view.h"

#include "media/card/alias_list.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"First", 2000, 2024, 3, 1, 9, 30},
                                             {"Second", 1500, 2024, 3, 2, 18, 5},
                                             {"Third", 1000, 2024, 3, 4, 7, 45}};

struct DiskRecording {
  int kind;
  std::string title;
};

class Transfer : public ::testing::Test {
 protected:
  void Start(int useCodec, bool writeProtected = false) {
    ResetShellGlobalsForTest();
    CDriveTable::ResetForTest();
    CConverter::ResetForTest();
    CAliasList::ResetForTest(dir.Path("alias.dat"));
    orv::AppProfile().DeleteSubKey("Profile");
    const std::string name = "card" + std::to_string(++starts);
    card = dir.Path(name) + "/";
    WriteFixtureCard(dir.Path(name), kRows, 2);
    orv::DriveInfo d;
    d.root = card;
    d.label = "CARD";
    d.type = orv::DriveType::Removable;
    d.sdCard = true;
    d.writeProtected = writeProtected;
    drives.reset();
    drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{d});
    orv::WriteProfileString("Profile", "Sound Drive", card);
    orv::WriteProfileString("Profile", "VIEW_MODE", "TRANS");
    orv::WriteProfileInt("Profile", "Use Codec", useCodec);
    e = CVoiceExplorer::GetInstance();
    ASSERT_EQ(e->Init(&view, &dialogs), 1);
    ASSERT_EQ(e->GetViewMode(), 3);
  }
  void TearDown() override {
    CVoiceExplorer::DeleteInstance();
    CConverter::ResetForTest();
    ResetShellGlobalsForTest();
    drives.reset();
  }
  // Shows folder index `index` of the card in a pane, as a click does.
  void ShowFolder(int kind, int index) {
    CFolderListCtrl* folders = e->GetFolderList(kind);
    folders->DeselectAll();
    folders->SetSelected(index, true);
    e->OnFolderSelected(kind);
  }
  void Select(int kind, std::initializer_list<int> rows) {
    CVoiceListCtrl* list = e->GetFileList(kind);
    list->DeselectAll();
    for (int r : rows) list->SetSelected(r, true);
    e->SetActiveList(kind, 0, 1);
    e->OnSelectionChanged(1);
    e->UpdateButtons();
  }
  // The recordings of a card folder as a fresh load from disk finds them.
  std::vector<DiskRecording> OnDisk(int folderIndex) {
    CVoiceDrive fresh;
    fresh.Load(card);
    std::vector<DiskRecording> found;
    CVoiceFolder* folder = fresh.GetFolder(folderIndex);
    if (!folder) return found;
    for (int i = 0; i < folder->GetCount(); ++i) {
      CVoiceInfo info;
      folder->GetInfo(folder->NumberAt(i), info);
      found.push_back({info.m_nCodecKind, info.m_strTitle});
    }
    return found;
  }

  orv::test::TempDir dir;
  orv::MessageBoxScript boxes;
  std::unique_ptr<orv::ScopedDriveList> drives;
  std::string card;
  int starts = 0;
  FakeView view;
  ScriptedDialogs dialogs;
  CVoiceExplorer* e = nullptr;
};

// Down copies or converts the main pane's selection into the lower pane's
// folder; the lower pane is refilled and becomes the active one.
TEST_F(Transfer, DownCopiesOrConvertsTheSelectionIntoTheLowerFolder) {
  struct Case {
    int useCodec;
    int kind;  // the kind the copies have on the card
  } cases[] = {{1, kCodecAdpcm2}, {2, kCodecG726}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.useCodec);
    Start(c.useCodec);
    ShowFolder(1, 1);
    ASSERT_EQ(e->GetFileList(1)->GetItemCount(), 0);
    Select(0, {0, 2});
    EXPECT_TRUE(view.enabled[2535]);
    EXPECT_FALSE(view.enabled[2530]);  // nothing selected below
    e->ExportDown();
    const std::vector<DiskRecording> below = OnDisk(1);
    ASSERT_EQ(below.size(), 2u);
    for (const DiskRecording& r : below) EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(OnDisk(0).size(), 3u);  // the source stays
    EXPECT_EQ(e->GetFileList(1)->GetItemCount(), 2);
    EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
    EXPECT_EQ(e->GetActiveKind(), 1);
    EXPECT_TRUE(boxes.shown().empty());
    TearDown();
  }
}

// Up brings the lower pane's selection into the main pane's folder.
TEST_F(Transfer, UpBringsTheLowerSelectionIntoTheMainFolder) {
  Start(1);
  ShowFolder(0, 1);  // main pane: the empty folder
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 0);
  Select(1, {1});
  EXPECT_TRUE(view.enabled[2530]);
  EXPECT_FALSE(view.enabled[2535]);
  e->ImportUp();
  const std::vector<DiskRecording> main = OnDisk(1);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0].title, "Second");
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 1);
  EXPECT_EQ(e->GetActiveKind(), 0);
}

// Onto a write-protected card nothing is written: the user is told, no
// pane is refilled.
// The lower pane's selection goes to the dictation program when that pane
// is the active one, whatever the main pane has selected.
TEST_F(Transfer, TheLowerPanesSelectionGoesToTheDictationProgram) {
  Start(1);
  DictationHandOver handOver(dir.path());
  ShowFolder(1, 0);
  e->GetFileList(0)->SetSelected(0, true);
  Select(1, {2});
  ASSERT_EQ(e->GetActiveKind(), 1);
  e->SendToNotavox();
  ASSERT_EQ(handOver.started.size(), 1u);
  EXPECT_EQ(handOver.started[0][0], "-wavetmp");
  ASSERT_EQ(handOver.WaveList().size(), 1u);
  EXPECT_NEAR(DictationHandOver::LengthMs(handOver.WaveList()[0]), 1000, 150) << "\"Third\" of the lower pane";
}

TEST_F(Transfer, AWriteProtectedTargetIsRefused) {
  Start(1, true);
  ShowFolder(1, 1);
  Select(0, {0});
  boxes.Answer(IDOK);
  e->ExportDown();
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_TRUE(OnDisk(1).empty());
  EXPECT_EQ(e->GetFileList(1)->GetItemCount(), 0);
}

// The buttons are enabled only in the two-pane mode with a selection to
// send and a folder to receive it.
TEST_F(Transfer, ButtonsFollowModeAndSelection) {
  Start(1);
  Select(0, {});
  EXPECT_FALSE(view.enabled[2535]);
  Select(0, {1});
  EXPECT_TRUE(view.enabled[2535]);
  e->SetCalendarMode(0);
  e->SetViewMode(0, 0);
  e->UpdateButtons();
  EXPECT_FALSE(view.enabled[2535]);
  EXPECT_FALSE(view.enabled[2530]);
}

// The whole window: the transfer button in the two-pane mode converts the
// main pane's selection into the lower pane's folder, and the menu's
// command table routes 2535 to the same operation.
TEST(TransferWindow, TheDownButtonConvertsIntoTheLowerPane) {
  orv::test::TempDir dir;
  ResetForMainWindow(dir.Path("alias.dat"));
  CConverter::ResetForTest();
  WriteFixtureCard(dir.Path("card"), kRows, 2);
  auto drives = UseCardAsSoundDrive(dir.Path("card"));
  orv::WriteProfileString("Profile", "VIEW_MODE", "TRANS");
  orv::WriteProfileInt("Profile", "Use Codec", 2);
  ScriptedDialogs dialogs;
  {
    CQuillcastApp app(&dialogs);
    ASSERT_TRUE(app.InitInstance({}));
    CQuillcastView* view = app.MainFrame()->View();
    CVoiceExplorer* e = view->Explorer();
    ASSERT_EQ(e->GetViewMode(), 3);
    CFolderListCtrl* lower = e->GetFolderList(1);
    lower->DeselectAll();
    lower->SetSelected(1, true);
    e->OnFolderSelected(1);
    CVoiceListCtrl* main = e->GetFileList(0);
    main->DeselectAll();
    main->SetSelected(1, true);
    e->SetActiveList(0, 0, 1);
    e->OnSelectionChanged(1);
    e->UpdateButtons();
    EXPECT_TRUE(view->IsCommandEnabled(2535));
    ASSERT_TRUE(view->Button(2535)->isEnabled());
    view->Button(2535)->click();
    EXPECT_EQ(e->GetFileList(1)->GetItemCount(), 1);
    EXPECT_EQ(e->GetActiveKind(), 1);
    // Again through the command table: a second copy lands there.
    main->DeselectAll();
    main->SetSelected(2, true);
    e->SetActiveList(0, 0, 1);
    e->OnSelectionChanged(1);
    view->OnCommand(2535);
    EXPECT_EQ(e->GetFileList(1)->GetItemCount(), 2);
  }
  CVoiceDrive fresh;
  fresh.Load(dir.Path("card") + "/");
  CVoiceFolder* folder = fresh.GetFolder(1);
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(folder->GetCount(), 2);
  CVoiceInfo info;
  folder->GetInfo(folder->NumberAt(0), info);
  EXPECT_EQ(info.m_nCodecKind, kCodecG726);
  EXPECT_EQ(info.m_strTitle, "Second");
  CConverter::ResetForTest();
  ResetAfterMainWindow();
}

}  // namespace

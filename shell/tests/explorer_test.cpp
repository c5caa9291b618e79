// The controller's decisions, driven through a recording view and
// scripted dialogs and message answers over injected drives.
#include "shell/explorer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/busy.h"
#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/card/alias_list.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "platform/asr/tests/profile_fixture.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/deep_tree.h"
#include "platform/testsupport/test_support.h"
#include "shell/app.h"
#include "shell/globals.h"
#include "services/mail_package.h"
#include "shell/tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kThree = {{"Meeting notes", 65000, 2024, 3, 1, 9, 30},
                                              {"Shopping list", 12000, 2024, 3, 2, 18, 5},
                                              {"Idea for the garden", 3500, 2024, 3, 4, 7, 45}};

orv::DriveInfo Card(const std::string& root, bool writeProtected = false) {
  orv::DriveInfo d;
  d.root = root;
  d.label = "CARD";
  d.type = orv::DriveType::Removable;
  d.sdCard = true;
  d.writeProtected = writeProtected;
  return d;
}

class Explorer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShellGlobalsForTest();
    CDriveTable::ResetForTest();
    CAliasList::ResetForTest(dir.Path("alias.dat"));
    orv::AppProfile().DeleteSubKey("Profile");
    card = dir.Path("card") + "/";
    other = dir.Path("other") + "/";
    fs::create_directories(other);
    WriteFixtureCard(dir.Path("card"), kThree);
    drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{Card(card), Card(other)});
  }
  void TearDown() override {
    CVoiceExplorer::DeleteInstance();
    ResetShellGlobalsForTest();
  }
  // Starts the controller the way the view does.
  int Start() {
    e = CVoiceExplorer::GetInstance();
    return e->Init(&view, &dialogs);
  }
  void Known(const std::string& soundDrive) { orv::WriteProfileString("Profile", "Sound Drive", soundDrive); }
  // Chooses a root in a pane's drive combo as the user does.
  void Choose(int kind, const std::string& root) {
    CDriveComboBox* combo = e->GetCombo(kind);
    for (int i = 0; i < combo->count(); ++i)
      if (combo->GetItemRoot(i) == root) combo->setCurrentIndex(i);
    e->OnComboSelChange(kind);
  }
  std::string ComboRoot(int kind) { return e->GetCombo(kind)->GetSelectedRoot(); }

  orv::test::TempDir dir;
  std::string card, other;
  std::unique_ptr<orv::ScopedDriveList> drives;
  FakeView view;
  ScriptedDialogs dialogs;
  CVoiceExplorer* e = nullptr;
};

TEST_F(Explorer, FirstStartOnACardChoosesItWithoutQuestions) {
  dialogs.drives = {card};
  orv::MessageBoxScript boxes;
  ASSERT_EQ(Start(), 1);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(orv::GetProfileString("Profile", "Sound Drive"), card);
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"drive", "codec first"}));
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 1);
  EXPECT_EQ(e->GetDrive(0)->GetRootPath(), card);
  EXPECT_EQ(g_bExplorerReady, 1);
  EXPECT_EQ(e->GetSelectedCount(), 1);  // the first row is selected
  EXPECT_EQ(g_nUseCodec, 4);
  EXPECT_EQ(e->GetDefaultCodecKind(), kCodecTrc);
}

// A mail package or profile package import cut short (a crash, a tree too
// deep for paths) leaves its unpack folder behind: the start removes it, so
// the next import does not stumble over it. A profile it was replacing is
// put in place whole.
TEST_F(Explorer, StartRemovesWhatAnImportLeftBehind) {
  dialogs.drives = {card};
  const std::string profile = asrfix::LeaveHalfSwappedProfile("Hana");
  ASSERT_FALSE(orv::asr::ProfileStore::Exists(profile));
  const std::string mail = CMailImport::ExtractionFolder();
  const std::string hud = GetWorkFolder() + "OrvatellV1/hud-AbC123";
  const std::string kept = GetWorkFolder() + "OrvatellV1/recorder/record.wav";
  ASSERT_TRUE(orv::test::MakeDeepTree(mail, 30, std::string(200, 'd')));  // past the path limit
  ASSERT_TRUE(orv::test::MakeDeepTree(hud, 30, std::string(200, 'd')));
  fs::create_directories(fs::path(kept).parent_path());
  std::ofstream(kept) << "x";
  orv::MessageBoxScript boxes;
  ASSERT_EQ(Start(), 1);
  EXPECT_FALSE(fs::exists(mail));
  EXPECT_FALSE(fs::exists(hud));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(orv::asr::ProfileStore::Description(profile), "Hana");
  orv::asr::ProfileStore::Remove(profile);
}

TEST_F(Explorer, FirstStartDecisionTree) {
  struct Case {
    const char* what;
    std::deque<std::string> drives;
    std::vector<int> answers;
    int result;
    std::vector<int> messages;
    std::string soundDrive;
  };
  std::string bare = dir.Path("bare") + "/", locked = dir.Path("locked") + "/";
  const Case cases[] = {
      {"Cancel shows the choice again", {"", "", card}, {}, 1, {}, card},
      {"the choice ended without an answer ends the start", {"", ""}, {}, 0, {}, ""},
      {"no tree, No: the choice again", {bare, card}, {IDNO}, 1, {10014}, card},
      {"a write-protected root: 10044 and the choice again", {locked, card}, {}, 1, {10044}, card},
      {"no tree, Yes: SD_VOICE with four folders", {bare}, {IDYES}, 1, {10014}, bare},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir.Path("bare"));
    fs::create_directories(dir.Path("bare"));
    fs::create_directories(dir.Path("locked"));
    drives->Set({Card(card), Card(bare), Card(locked, true)});
    orv::AppProfile().DeleteSubKey("Profile");
    CDriveTable::ResetForTest();
    dialogs.drives = c.drives;
    orv::MessageBoxScript boxes;
    for (int a : c.answers) boxes.Answer(a);
    EXPECT_EQ(Start(), c.result) << c.what;
    EXPECT_EQ(boxes.ids(), c.messages) << c.what;
    EXPECT_EQ(orv::GetProfileString("Profile", "Sound Drive"), c.soundDrive) << c.what;
    EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), "drive"),
              static_cast<long>(c.drives.size() + (c.result ? 0 : 1)))
        << c.what << ": asked until a drive was chosen";
    dialogs.asked.clear();
    CVoiceExplorer::DeleteInstance();
  }
  // The tree the last case made.
  for (int n = 1; n <= 4; ++n)
    EXPECT_TRUE(FileExists(dir.Path("bare/SD_VOICE/" + media::CardFolderName(n)))) << n;
}

// A saved Sound Drive that is not among the drives (its card taken out, a
// demo card of another run) is chosen again as on the first start: the
// pane never lists the old folder under a combo that shows no drive.
TEST_F(Explorer, ASavedSoundDriveThatIsGoneIsChosenAgain) {
  const std::string old = dir.Path("old") + "/";
  WriteFixtureCard(dir.Path("old"), {{"Left behind", 2000, 2024, 1, 1, 8, 0}});
  Known(old);
  orv::WriteProfileInt("Profile", "Use Codec", 4);
  dialogs.drives = {card};
  orv::MessageBoxScript boxes;
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"drive"});
  EXPECT_EQ(orv::GetProfileString("Profile", "Sound Drive"), card);
  EXPECT_EQ(ComboRoot(0), card);
  EXPECT_EQ(e->GetDrive(0)->GetRootPath(), card);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(Explorer, RescanOfADriveWithoutCardTree) {
  Known(card);
  ASSERT_EQ(Start(), 1);
  orv::MessageBoxScript boxes;
  // No: the pane empties and shows the drive without folders.
  boxes.Answer(IDNO);
  Choose(0, other);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10014});
  EXPECT_EQ(e->GetDrive(0)->GetRootPath(), other);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0);
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 0);
  // Back to the card.
  Choose(0, card);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
  // Yes, but the tree cannot be made (the folder names are refused): the
  // combo goes back to the drive the pane still shows.
  boxes.clear();
  boxes.Answer(IDYES);
  dialogs.folderNames = IDCANCEL;
  Choose(0, other);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10014});
  EXPECT_EQ(ComboRoot(0), card);
  EXPECT_EQ(e->GetDrive(0)->GetRootPath(), card);
  EXPECT_FALSE(FileExists(other + "SD_VOICE"));
}

// A new card tree one of whose four folders could not be written is not
// taken as made: the user saw the write's message, and the pane stays on
// the drive it showed.
TEST_F(Explorer, ACardTreeMissingAFolderIsNotTakenAsMade) {
  Known(card);
  ASSERT_EQ(Start(), 1);
  orv::MessageBoxScript boxes;
  boxes.Answer(IDYES);
  media::InjectWriteFault(1);
  Choose(0, other);
  media::InjectWriteFault(0);
  ASSERT_EQ(boxes.ids().size(), 2u);
  EXPECT_EQ(boxes.ids()[0], 10014);
  EXPECT_NE(boxes.ids()[1], 10014);
  EXPECT_FALSE(FileExists(other + "SD_VOICE/SD_VC001"));
  EXPECT_TRUE(FileExists(other + "SD_VOICE/SD_VC002"));
  EXPECT_EQ(ComboRoot(0), card);
  EXPECT_EQ(e->GetDrive(0)->GetRootPath(), card);
}

TEST_F(Explorer, ACardWithoutFoldersOffersTheFirstFolder) {
  Known(card);
  ASSERT_EQ(Start(), 1);
  fs::create_directories(other + "SD_VOICE");
  orv::MessageBoxScript boxes;
  boxes.Answer(IDYES);
  Choose(0, other);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10056});
  EXPECT_EQ(dialogs.asked.back(), "folder");
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 1);
  // Write-protected without folders: 10044 and the combo back.
  fs::remove_all(other + "SD_VOICE/SD_VC001");
  drives->Set({Card(card), Card(other, true)});
  Choose(0, card);
  boxes.clear();
  Choose(0, other);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10044});
  EXPECT_EQ(ComboRoot(0), card);
}

TEST_F(Explorer, DeviceChanges) {
  // Before the controller is ready nothing happens.
  e = CVoiceExplorer::GetInstance();
  e->OnDeviceChange();
  EXPECT_EQ(IsRescanPending(), 0);
  CVoiceExplorer::DeleteInstance();

  Known(card);
  ASSERT_EQ(Start(), 1);
  int probes = 0;
  e->SetRecorderProbe([&probes](int) {
    ++probes;
    return 1;
  });
  {
    // While a long operation runs, the change is only noted.
    CBusyGuard busy;
    e->OnDeviceChange();
    EXPECT_EQ(IsRescanPending(), 1);
    EXPECT_EQ(probes, 0);
  }
  SetRescanPending(0);
  e->OnDeviceChange();
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(e->GetRecorderState(), 1);
  // The card is pulled: a refresh empties the main pane.
  drives->Set({Card(other)});
  e->RefreshDrives(0);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 0);
  EXPECT_EQ(e->GetFolderList(0)->GetItemCount(), 0);
  // And comes back.
  drives->Set({Card(card), Card(other)});
  e->GetCombo(0)->FillDrives(card);
  e->RescanDrive(0, 1, 1);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 3);
}

TEST_F(Explorer, ViewModeTransitions) {
  Known(card);
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(e->GetViewMode(), 0);
  EXPECT_FALSE(view.shown[2000]);
  EXPECT_TRUE(view.shown[2005]);
  EXPECT_EQ(e->SetViewMode(0, 0), 0);  // the mode in force
  // Open the second pane: the window grows by the lower area, both panes
  // show the same card, the main list's rows are all selected.
  e->GetFileList(0)->DeselectAll();
  ASSERT_EQ(e->SetViewMode(layout::ModeOnOpen(0), 0), 1);
  EXPECT_EQ(e->GetViewMode(), 3);
  EXPECT_EQ(view.sizes.back(), std::make_pair(792, 516));
  EXPECT_TRUE(view.shown[2000]);
  EXPECT_FALSE(view.shown[2005]);
  EXPECT_TRUE(view.shown[2575]);
  EXPECT_EQ(view.bitmaps[2545], 2549);  // pressed in every state
  EXPECT_FALSE(e->GetFileList(1)->isHidden());
  EXPECT_EQ(e->GetFileList(1)->GetItemCount(), 3);
  EXPECT_EQ(e->GetFileList(0)->GetSelectedCount(), 3);
  EXPECT_EQ(view.fitted, 1);
  // Close: back to the closed mode that remembers the second pane.
  ASSERT_EQ(e->SetViewMode(layout::ModeOnClose(3), 0), 1);
  EXPECT_EQ(e->GetViewMode(), 0);
  EXPECT_EQ(view.sizes.back(), std::make_pair(792, 386));
  EXPECT_TRUE(e->GetFileList(1)->isHidden());
  EXPECT_EQ(view.bitmaps[2545], 2548);
  // Without a CD writer the CD pane's modes stand for the second pane's.
  EXPECT_EQ(e->SetViewMode(5, 0), 1);
  EXPECT_EQ(e->GetViewMode(), 3);
  // A maximised window keeps its size: the panes share the size it has.
  view.maximized = true;
  view.widget->resize(900, 700);
  for (int mode : {0, 3}) {
    e->SetViewMode(mode, 0);
    EXPECT_EQ(std::make_pair(g_nViewWidth, g_nViewHeight), std::make_pair(900, 700)) << mode;
    EXPECT_EQ(view.placed[2565].y, 700 - 12) << mode << ": the size grip at the bottom";
  }
  const QRect lower = e->GetFileList(1)->geometry();
  EXPECT_GE(lower.height(), layout::kMinLower - 5);
  EXPECT_LT(lower.bottom(), 700 - 16);
}

TEST_F(Explorer, TwinPanesOnOneFolderRefillEachOther) {
  Known(card);
  orv::WriteProfileString("Profile", "VIEW_MODE", "TRANS");
  ASSERT_EQ(Start(), 1);
  ASSERT_EQ(e->GetViewMode(), 3);
  ASSERT_EQ(e->GetDrive(0), e->GetDrive(1));
  ASSERT_EQ(e->GetCurrentFolder(0), e->GetCurrentFolder(1));
  // A recording added behind the controller's back shows in both after a
  // refill of either.
  CVoiceInfo info;
  info.m_nCodecKind = kCodecAdpcm2;
  info.m_nLength = 2000;
  info.m_strTitle = "Late addition";
  CVoiceFolder* folder = e->GetCurrentFolder(0);
  ASSERT_EQ(folder->AddEntry(9, info, 0), 1);
  e->FillFileList(0, 1);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), 4);
  EXPECT_EQ(e->GetFileList(1)->GetItemCount(), 4);
  // A forced start takes the window's height from the profile as it is.
  EXPECT_EQ(view.sizes.back(), std::make_pair(792, 386));
}

TEST_F(Explorer, ListingSkipsADamagedOrderEntryAndKeepsEventsQueued) {
  // The second entry of the order file names recording 1023.
  std::string plm = media::CardEntryPath(dir.Path("card/SD_VOICE/SD_VC001"), media::kPlmName);
  std::vector<uint8_t> bytes = orv::test::ReadBytes(plm);
  const uint8_t run[] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(run), std::end(run));
  ASSERT_NE(at, bytes.end());
  at[2] = 0x03;
  at[3] = 0xFF;
  fs::permissions(plm, fs::perms::owner_read | fs::perms::owner_write);
  dir.File("card/SD_VOICE/SD_VC001/" + std::string(media::kPlmName), bytes);
  Known(card);
  ASSERT_EQ(Start(), 1);

  // An event queued before the list fills is still there afterwards.
  struct Receiver : QObject {
    int got = 0;
    bool event(QEvent* ev) override {
      if (ev->type() == QEvent::User + 7) ++got;
      return QObject::event(ev);
    }
  } receiver;
  QCoreApplication::postEvent(&receiver, new QEvent(static_cast<QEvent::Type>(QEvent::User + 7)));
  e->FillFileList(0, 0);
  CVoiceListCtrl* list = e->GetFileList(0);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_NE(list->GetRowFolder(0), nullptr);
  EXPECT_EQ(list->GetRowFolder(1), nullptr);  // the damaged entry
  EXPECT_NE(list->GetRowFolder(2), nullptr);  // and the recording after it
  EXPECT_EQ(list->GetRowNumber(2), 3);
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.got, 1);
}

TEST_F(Explorer, ListingNeverWritesToAWriteProtectedCard) {
  // A G.726 recording whose first file is read-only counts as protected.
  CVoiceDrive drive;
  drive.Load(card);
  CVoiceFolder* folder = drive.FolderWithNumber(1);
  CVoiceInfo g726;
  g726.m_nCodecKind = kCodecG726;
  g726.m_nMode = kModeSP;
  g726.m_nLength = 4000;
  g726.m_strTitle = "Chain";
  ASSERT_EQ(folder->AddEntry(7, g726, 0), 1);
  std::string voice = folder->GetPath(0) + "/" + media::VoiceFileName(7);
  dir.File("card/SD_VOICE/SD_VC001/" + media::VoiceFileName(7), std::string(1024, '\0'));
  fs::permissions(voice, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string tkm = media::CardEntryPath(folder->GetPath(0), media::kTkmName);
  std::vector<uint8_t> before = orv::test::ReadBytes(tkm);

  drives->Set({Card(card, true), Card(other)});
  Known(card);
  ASSERT_EQ(Start(), 1);
  ASSERT_TRUE(e->GetDrive(0)->IsWriteProtected());
  CVoiceListCtrl* list = e->GetFileList(0);
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetColumnText(3, kColLock), "LOCK");  // shown protected
  EXPECT_EQ(orv::test::ReadBytes(tkm), before);         // and nothing written

  // On a writable card the mark is stored.
  CVoiceExplorer::DeleteInstance();
  CDriveTable::ResetForTest();
  drives->Set({Card(card), Card(other)});
  ASSERT_EQ(Start(), 1);
  EXPECT_NE(orv::test::ReadBytes(tkm), before);
}

}  // namespace

TEST_F(Explorer, ColumnSetupKeepsTheSelectedRows) {
  Known(card);
  ASSERT_EQ(Start(), 1);
  CVoiceListCtrl* list = e->GetFileList(0);
  list->DeselectAll();
  list->SetSelected(1, true);
  list->SetSelected(2, true);
  dialogs.columnSetupOk = true;
  e->RunColumnSetup(0);
  EXPECT_EQ(dialogs.asked.back(), "columns");
  EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{1, 2}));
}

TEST_F(Explorer, SortingTheFirstFolderOfTheDemoCardChangesNothingOnIt) {
  // The run command's demo card is a plain folder offered as a card.
  drives->Set({DemoCardDrive(dir.Path("card")), Card(other)});
  Known(card);
  ASSERT_EQ(Start(), 1);
  ASSERT_TRUE(e->GetDrive(0)->IsSdCard());
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string order = card + "SD_VOICE/SD_VC001/SD_VOICE.PLM";
  const std::string before = read(order);
  ASSERT_FALSE(before.empty());
  e->SortByColumn(kColTitle);
  EXPECT_EQ(read(order), before);
  EXPECT_EQ(e->GetFileList(0)->GetColumnText(0, kColTitle), "Meeting notes");
}

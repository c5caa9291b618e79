// The main window after something changed from outside its lists: a mail
// package imported (also when it was cut short), a companion library that
// returns, a volume that comes or goes, a card made read-only and writable
// again, the recorder attached again, the PC pane's drive and view mode,
// and the start when a resource bundle is missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <filesystem>
#include <functional>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/info_bar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/archive/archive.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "services/dialogs/mail_dialogs.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/launchers.h"
#include "shell/mainframe.h"
#include "shell/tests/main_window_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace {

const std::vector<FixtureRecording> kRows = {{"Meeting notes", 2000, 2024, 3, 1, 9, 30},
                                             {"Shopping list", 1500, 2024, 3, 2, 18, 5},
                                             {"Phone call", 1800, 2024, 3, 4, 11, 0}};

// Recordings of a card folder on disk (folder index from 0).
int OnDisk(const std::string& root, int folder) {
  CVoiceDrive fresh;
  fresh.Load(root + "/");
  return fresh.GetFolder(folder) ? fresh.GetFolder(folder)->GetCount() : -1;
}

// Progress windows whose Cancel is found pressed at the n-th look.
class CancelAtLook {
 public:
  explicit CancelAtLook(int look) {
    SetProgressFactory([this, look](QWidget*, bool) {
      struct P : IProgress {
        int* looks;
        int at;
        bool CheckCancel() override { return ++*looks == at; }
      };
      auto p = std::make_unique<P>();
      p->looks = &looks;
      p->at = look;
      return p;
    });
  }
  ~CancelAtLook() { SetProgressFactory(nullptr); }
  int looks = 0;
};

class OutsideChanges : public MainWindowTest {
 protected:
  void SetUp() override { SetUpCard(kRows, 2); }
  bool Enabled(int command) { return MenuItemEnabled(*app->MainFrame(), command); }
  // A package of `count` recordings made beside the card.
  std::string Package(int count) {
    std::vector<FixtureRecording> rows(kRows.begin(), kRows.begin() + count);
    WriteFixtureCard(dir.Path("pkg/Orv1MAIL"), rows);
    const std::string path = dir.Path("three.hvc");
    EXPECT_TRUE(static_cast<bool>(orv::archive::CreateFromPaths(path, dir.Path("pkg"), {"Orv1MAIL"})));
    return path;
  }
};

// The import from the menu, cut short by Cancel after the first recording:
// what was written is listed at once, in the folder the package went to.
TEST_F(OutsideChanges, ACancelledMailImportListsWhatCameIn) {
  Start();
  const std::string package = Package(3);
  ShowFolder(0, 1);
  ASSERT_EQ(e->GetFileList(0)->GetItemCount(), 0);
  DialogAnswers answers;
  answers.Once("CHvcNameDlg", [&](MyDialog& d) {
    static_cast<CHvcNameDlg&>(d).PathEdit()->setText(QString::fromStdString(package));
    d.OnOkButton();
  });
  {
    CancelAtLook cancel(3);  // a look before the first recording, one in it, one after it
    ASSERT_TRUE(Enabled(10262));
    app->MainFrame()->MenuAction(10262)->trigger();
  }
  const int written = OnDisk(dir.Path("card"), 1);
  ASSERT_GT(written, 0);
  ASSERT_LT(written, 3);
  EXPECT_EQ(e->GetFolderList(0)->GetSelectedIndex(), 1);
  EXPECT_EQ(e->GetFileList(0)->GetItemCount(), written);
  EXPECT_EQ(e->GetInfoBar()->GetRowCount(), written);
  EXPECT_TRUE(answers.leftOpen.empty());
}

// Nothing remembered yet: the package goes to the documents folder under
// the default name, and the import looks there first.
TEST_F(OutsideChanges, MailPackagesStartInTheDocumentsFolder) {
  Start();
  Select(0, {0});
  std::string folder, name, importPath;
  bool attach = false;
  DialogAnswers answers;
  answers.Once("CHvcSaveDlg", [&](MyDialog& d) {
    auto& save = static_cast<CHvcSaveDlg&>(d);
    folder = save.FolderEdit()->text().toStdString();
    name = save.NameEdit()->text().toStdString();
    // The player is attached by default, shown so even where there is none.
    attach = save.AttachBox()->isChecked() && save.AttachBox()->isEnabled();
    d.OnCancelButton();
  });
  answers.Once("CHvcNameDlg", [&](MyDialog& d) {
    importPath = static_cast<CHvcNameDlg&>(d).PathEdit()->text().toStdString();
    d.OnCancelButton();
  });
  app->MainFrame()->MenuAction(10261)->trigger();
  app->MainFrame()->MenuAction(10262)->trigger();
  EXPECT_FALSE(GetMyDocumentsFolder().empty());
  EXPECT_EQ(folder, GetMyDocumentsFolder());
  EXPECT_EQ(name, orv::LoadStr(10456));
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(importPath, GetMyDocumentsFolder());
  EXPECT_TRUE(attach);
  // The volume slider says what it is.
  ASSERT_NE(e->GetVolumeSlider(), nullptr);
  EXPECT_EQ(e->GetVolumeSlider()->toolTip().toStdString(), orv::LoadStr(10134));
}

// The recorder library returns: the pane stays on the folder it showed.
TEST_F(OutsideChanges, APaneKeepsItsFolderWhenALibraryReturns) {
  orv::WriteProfileInt("Recorder", "Operation Message Type", 3);
  Start();
  ShowFolder(0, 1);
  CRecorderLauncher::SetWarningRunner([](const std::string&, int&) { return IDYES; });
  CRecorderLauncher::SetFreeBytes([](const std::string&) { return uint64_t(1) << 40; });
  bool ran = false;
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, &ran] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "RecorderDlg" && w->isVisible()) {
        poll->stop();
        poll->deleteLater();
        ran = true;
        if (auto* close = qobject_cast<QAbstractButton*>(ctl::FindCtrl(w, 2015))) close->click();
      }
  });
  poll->start();
  ASSERT_TRUE(view->Button(2685)->isEnabled());
  view->Button(2685)->click();
  CRecorderLauncher::SetWarningRunner({});
  CRecorderLauncher::SetFreeBytes({});
  EXPECT_TRUE(ran);
  EXPECT_EQ(e->GetFolderList(0)->GetSelectedIndex(), 1);
  EXPECT_EQ(e->GetCurrentFolder(0), e->GetDrive(0)->GetFolder(1));
  EXPECT_EQ(e->GetCurrentPath().m_pFolder, e->GetDrive(0)->GetFolder(1));
}

// Another volume mounted or unmounted, and F5: each pane stays on its folder.
TEST_F(OutsideChanges, VolumesThatComeAndGoLeaveThePanesOnTheirFolders) {
  Start();
  ShowFolder(0, 1);
  orv::DriveInfo card = orv::ListDrives().front();
  orv::DriveInfo other;
  other.root = dir.Folder("stick") + "/";
  other.type = orv::DriveType::Removable;
  for (const auto& list : {std::vector<orv::DriveInfo>{card, other}, std::vector<orv::DriveInfo>{card}}) {
    orv::ScopedDriveList now(list);
    e->Stop(1, 0);
    e->RefreshDrives(0);  // as the drive poll does when the count changed
    EXPECT_EQ(e->GetFolderList(0)->GetSelectedIndex(), 1) << list.size();
    EXPECT_EQ(e->GetCurrentFolder(0), e->GetDrive(0)->GetFolder(1)) << list.size();
  }
  view->OnCommand(10297);
  EXPECT_EQ(e->GetFolderList(0)->GetSelectedIndex(), 1);
}

// A card made read-only and then writable again: F5, or the drive chosen
// again, gives the commands back.
TEST_F(OutsideChanges, ACardWritableAgainIsWritableAfterARefresh) {
  // A card in a reader that shows it as a fixed disk: its folders are not
  // read again on every rescan.
  orv::DriveInfo card = orv::ListDrives().front();
  card.type = orv::DriveType::Fixed;
  card.sdCard = false;
  drives.reset();
  drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{card});
  Start();
  Select(0, {0});
  auto withProtection = [&](bool on) {
    orv::DriveInfo d = card;
    d.writeProtected = on;
    drives.reset();
    drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{d});
  };
  const struct {
    const char* how;
    std::function<void()> refresh;
  } ways[] = {{"F5", [&] { view->OnCommand(10297); }},
              {"the drive chosen again", [&] { e->OnComboSelChange(0); }}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    withProtection(true);
    way.refresh();
    Select(0, {0});
    EXPECT_FALSE(Enabled(10272));  // rename
    EXPECT_FALSE(Enabled(10267));  // new folder
    withProtection(false);
    way.refresh();
    Select(0, {0});
    EXPECT_TRUE(Enabled(10272));
    EXPECT_TRUE(Enabled(10267));
    EXPECT_TRUE(Enabled(10270));  // lock
    EXPECT_TRUE(Enabled(606));    // date
  }
}

// The recorder attached again: a command it may still be busy with is
// aborted and its catalogue read afresh.
TEST_F(OutsideChanges, TheRecorderAttachedAgainIsAbortedAndReadAfresh) {
  Start("CLOSETRANS", false, true);
  if (!sim) GTEST_SKIP();
  ASSERT_EQ(e->GetRecorderState(), 1);
  sim->Detach();
  e->OnDeviceChange();
  ASSERT_EQ(e->GetRecorderState(), 0);
  sim->Attach();
  sim->ClearLog();
  e->OnDeviceChange();
  ASSERT_EQ(e->GetRecorderState(), 1);
  bool aborted = false;
  for (const auto& request : sim->Requests())
    if (request.code == orv::kUsbSendRequest && request.bytes.size() > 9 && request.bytes[9] == 0x84) aborted = true;
  EXPECT_TRUE(aborted);
}

// The PC pane: entering it keeps the main pane's selection for the transfer
// down; the WAV list's selection goes with a mode change; its drive combo
// follows the folder the tree shows, and a drive that is not ready is
// asked about (Cancel: the combo stays).
TEST_F(OutsideChanges, ThePcPaneKeepsTheMainSelectionAndFollowsItsFolder) {
  const orv::DriveInfo card = orv::ListDrives().front();
  orv::DriveInfo disk, gone;
  disk.root = dir.Folder("disk") + "/";
  disk.type = orv::DriveType::Fixed;
  gone.root = dir.Path("gone") + "/";
  gone.type = orv::DriveType::Removable;
  drives.reset();
  drives = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{card, disk, gone});
  dir.Folder("disk/waves");
  WritePcmWave(dir.Path("disk/waves/one.wav"), 8000, 800);
  Start();
  Select(0, {0, 1});
  view->OnCommand(1095);
  ASSERT_EQ(e->GetViewMode(), 4);
  EXPECT_EQ(e->GetFileList(0)->GetSelectedCount(), 2);
  EXPECT_TRUE(view->Button(2535)->isEnabled());

  ShowPcFolder(dir.Path("disk/waves"));
  CDriveComboBox* combo = e->GetCombo(2);
  EXPECT_EQ(combo->GetSelectedRoot(), disk.root);
  Select(2, {0});
  view->OnCommand(2545);
  view->OnCommand(1095);
  EXPECT_EQ(e->GetWaveList()->GetSelectedCount(), 0);

  boxes.Answer(IDCANCEL);
  int at = -1;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->GetItemRoot(i) == gone.root) at = i;
  ASSERT_GE(at, 0);
  combo->setCurrentIndex(at);
  e->OnComboSelChange(2);
  ASSERT_EQ(boxes.shown().size(), 1u);  // "not ready": Retry or Cancel
  std::string notReady;
  FormatMessageWithPath(notReady, 10248, gone.root);
  EXPECT_EQ(boxes.shown()[0].text, notReady);
  EXPECT_EQ(boxes.shown()[0].type & MB_TYPEMASK, static_cast<unsigned>(MB_RETRYCANCEL));
  EXPECT_EQ(combo->GetSelectedRoot(), disk.root);
  EXPECT_EQ(e->GetPcTree()->GetSelectedPath(), dir.Path("disk/waves"));
}

// A maximised window keeps its size when the lower area opens or closes,
// also after the splitter between the areas moved: the panes share the
// size the window really has, and the view fills the window.
TEST_F(OutsideChanges, AMaximisedWindowLaysThePcPaneOutInItsSize) {
  Start();
  CMainFrame* frame = app->MainFrame();
  frame->showMaximized();
  const QRect screen = frame->screen()->availableGeometry();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized() && frame->frameGeometry() == screen; }));
  const int width = view->width(), height = view->height();
  ASSERT_EQ(view->geometry().bottom(), frame->height() - 1);
  const struct {
    int command;
    int splitter;  // the horizontal splitter dragged by this much first
  } steps[] = {{1095, 0}, {2545, 0}, {2000, 40}, {1095, 0}, {2000, -30}, {2005, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    if (step.splitter) e->MoveHorizontalSplitter(step.splitter);
    view->OnCommand(step.command);
    QApplication::processEvents();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->frameGeometry(), screen);
    ASSERT_EQ(view->size(), QSize(width, height)) << "the view fills the window";
    EXPECT_EQ(std::make_pair(g_nViewWidth, g_nViewHeight), std::make_pair(width, height));
    EXPECT_EQ(e->GetInfoBar()->geometry().bottom(), height - 5) << "the info bar at the bottom";
    QWidget* lower = e->GetViewMode() == 4 ? static_cast<QWidget*>(e->GetWaveList())
                     : e->GetViewMode() == 3 ? static_cast<QWidget*>(e->GetFileList(1))
                                             : nullptr;
    const QRect main = e->GetFileList(0)->geometry();
    EXPECT_GE(main.height(), layout::kMinUpper - 5);
    EXPECT_LT(main.bottom(), height - 16);
    if (!lower) continue;
    const QRect shown = lower->geometry();
    EXPECT_GE(shown.height(), layout::kMinLower - 5);
    EXPECT_LT(main.bottom(), shown.top());
    EXPECT_LT(shown.bottom(), height - 16);
  }
}

// The column set-up made in this run stays when the language changes.
TEST_F(OutsideChanges, ColumnsSetUpInThisRunSurviveALanguageSwitch) {
  Start();
  QHeaderView* header = e->GetFileList(0)->Header();
  const int wide = header->sectionSize(1) + 37;
  header->resizeSection(1, wide);
  e->OnHeaderReleased(0);
  boxes.Answer(IDYES);
  e->ChangeLanguage(2, [] { return true; });
  EXPECT_EQ(g_nUiLanguage, 2);
  EXPECT_GE(e->GetFileList(0)->Header()->sectionSize(1), wide);
}

// A resource bundle that cannot be loaded ends the start with a message
// box and a failure exit.
TEST(StartUp, AMissingBundleIsShownAndFails) {
  orv::MessageBoxScript boxes;
  orv::test::TempDir empty;
  GetLanguageManager()->SetProgramFolder(empty.path() + "/");
  CQuillcastApp app;
  EXPECT_FALSE(app.InitInstance({}));
  EXPECT_NE(app.ExitCode(), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text.rfind("failed to load ", 0), 0u) << boxes.shown()[0].text;
  ResetAfterMainWindow();
}

}  // namespace

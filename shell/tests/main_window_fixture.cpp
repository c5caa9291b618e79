/*
 * Runs the whole program against a card folder in a temporary directory and repeats, on its panes,
 * the calls that a user's clicks would cause. SetUpCard comes first, then Start, which fills view
 * and e from the running app; the pane helpers go through these pointers, so they work only
 * between Start and TearDown. Selection helpers set the control's state and then call the
 * explorer's handler themselves.
 */
#include "shell/tests/main_window_fixture.h"

#include "foundation/controls/listctrl.h"
#include "foundation/controls/skinbutton.h"
#include "media/conversion/converter.h"
#include "media/attached_recorder/usb_recorder.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"
#include "platform/settings/settings.h"
#include "services/cd_burner.h"
#include "services/tests/cd_test_support.h"
#include "shell/explorer.h"
#include "shell/mainframe.h"
#include "shell/view.h"

void MainWindowTest::SetUpCard(const std::vector<FixtureRecording>& rows, int folders,
                               const std::function<void()>& beforeUse) {
  ResetForMainWindow(dir.Path("alias.dat"));
  CUsbRecorder::ResetForTest();
  CConverter::ResetForTest();
  WriteFixtureCard(dir.Path("card"), rows, folders);
  if (beforeUse) beforeUse();
  drives = UseCardAsSoundDrive(dir.Path("card"));
}

void MainWindowTest::AttachRecorder() {
  std::string error;
  sim = orv::LoadSimulatedRecorder(ORV_SAMPLE_RECORDER, &error);
  ASSERT_TRUE(sim) << error;
  usb = std::make_unique<orv::ScopedUsbDriver>(sim.get());
  CUsbRecorder::ResetForTest();
}

void MainWindowTest::Start(const char* viewMode, bool writeProtected, bool recorder) {
  if (recorder) {
    AttachRecorder();
    // A failed ASSERT leaves only AttachRecorder, so the null sim has to end Start here as well.
    if (!sim) return;
  }
  if (writeProtected || !cdWriterDisc.empty()) {
    // Copied while the card's drive list is still in force; the list must not be empty.
    orv::DriveInfo d = orv::ListDrives().front();
    d.writeProtected = writeProtected;
    std::vector<orv::DriveInfo> list{d};
    if (!cdWriterDisc.empty()) {
      orv::DriveInfo writer;
      writer.root = dir.Folder("cdrom") + "/";
      writer.device = "stdio:" + cdWriterDisc;
      writer.type = orv::DriveType::CdRom;
      list.push_back(writer);
    }
    // Ended before its successor is built. Assignment alone would construct the new list first and
    // destroy the old one last.
    drives.reset();
    drives = std::make_unique<orv::ScopedDriveList>(list);
  }
  orv::WriteProfileString("Profile", "VIEW_MODE", viewMode);
  app = std::make_unique<CQuillcastApp>(&dialogs);
  ASSERT_TRUE(app->InitInstance(arguments));
  view = app->MainFrame()->View();
  e = view->Explorer();
}

void MainWindowTest::TearDown() {
  app.reset();
  if (!cdWriterDisc.empty()) CCdBurner::SetReady(false);
  CConverter::ResetForTest();
  ResetAfterMainWindow();
  drives.reset();
  CUsbRecorder::ResetForTest();
  // The driver was given a raw pointer to sim, so it goes before sim does.
  usb.reset();
  sim.reset();
}

void MainWindowTest::ChooseDrive(const std::string& root) {
  CDriveComboBox* combo = e->GetCombo(0);
  for (int i = 0; i < combo->count(); ++i)
    if (combo->GetItemRoot(i) == root) combo->setCurrentIndex(i);
  // A root missing from the combo leaves the old choice standing; this stops the helper before the
  // handler runs.
  ASSERT_EQ(combo->GetSelectedRoot(), root);
  e->OnComboSelChange(0);
}

void MainWindowTest::ShowFolder(int kind, int index) {
  CFolderListCtrl* folders = e->GetFolderList(kind);
  folders->DeselectAll();
  folders->SetSelected(index, true);
  e->OnFolderSelected(kind);
}

void MainWindowTest::Select(int kind, std::vector<int> rows) {
  // The cast gives both branches one type, since the PC pane's list is of another class.
  MyListCtrl* list = kind == 2 ? static_cast<MyListCtrl*>(e->GetWaveList()) : e->GetFileList(kind);
  list->DeselectAll();
  for (int r : rows) list->SetSelected(r, true);
  e->SetActiveList(kind, 0, 1);
  e->SetActiveListWnd(list);
  e->OnSelectionChanged(1);
  e->UpdateButtons();
}

void MainWindowTest::ShowPcFolder(const std::string& folder) {
  e->GetPcTree()->SetRoots({dir.path()});
  ASSERT_TRUE(e->GetPcTree()->SelectPath(folder));
  e->OnPcFolderSelChanged();
}

std::vector<std::string> MainWindowTest::ListTitles(int kind) {
  std::vector<std::string> titles;
  CVoiceListCtrl* list = e->GetFileList(kind);
  for (int r = 0; r < list->GetItemCount(); ++r) titles.push_back(list->GetColumnText(r, kColTitle).toStdString());
  return titles;
}

void MainWindowTest::EnterCdView() {
  svctest::ScriptedWarning warning;
  warning.nextMode = 3;
  view->OnCommand(10500);
  ASSERT_EQ(e->GetViewMode(), 5);
  ASSERT_EQ(e->GetFolderList(3)->GetItemCount(), 1);
}

void MainWindowTest::StageForCd(std::vector<int> rows) {
  Select(0, std::move(rows));
  // A click on a disabled button does nothing in Qt, so a refused selection is reported here and
  // not by the pane check below.
  ASSERT_TRUE(view->Button(2535)->isEnabled());
  view->Button(2535)->click();
  ASSERT_EQ(e->GetActiveKind(), 3);
}

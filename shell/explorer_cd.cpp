// CD writing from the main window: the CD view (view mode 5) with its CD
// pane (ListKind 3), which shows the staging copy of the disc's SD_VOICE
// tree. Recordings reach the pane with the transfer down (2535); the burn
// button (1150) writes them. The engine is CCdBurner (services/cd_burner).
#include <QApplication>
#include <memory>

#include "foundation/busy.h"
#include "foundation/controls/skinmsgbox.h"
#include "foundation/filetree.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "platform/msgbox/msgbox.h"
#include "services/cd_burner.h"
#include "services/dialogs/wait_disc_dlg.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/wait_cursor.h"

int IExplorerDialogs::RunNoCardFolder() {
  CNoCardFolderDlg dlg(parent);
  return dlg.DoModal();
}

std::string CVoiceExplorer::CdWriterRoot() { return CCdBurner::GetDriveRoot(); }

void CVoiceExplorer::InitCdWriting() {
  CCdBurner::ForgetPaths();
  const bool ready = CCdBurner::IsBurnerConfigured() && CCdBurner::Initialize() == 1 &&
                     !CCdBurner::GetStagingFolder().empty() && !CCdBurner::GetBurnArea().empty();
  g_bCdWriterReady = ready ? 1 : 0;
  CCdBurner::SetReady(ready);
  if (!ready) return;
  CWaitCursor wait;
  CCdBurner::ClearBurnArea();
  CCdBurner::ResetStaging();
  m_combos[3]->FillDrives(CdWriterRoot());
}

bool CVoiceExplorer::EnterCdView() {
  std::unique_ptr<CWaitDiscDlg> dialog;
  bool present;
  {
    CWaitCursor wait;
    present = CCdBurner::WaitForMedia([&] {
      if (!dialog) {
        if (m_nActiveKind == 3) m_current.m_pFolder = nullptr;
        UpdateInfoBar();
        dialog = std::make_unique<CWaitDiscDlg>();
        if (!dialog->Create(m_pView->PaneParent())) return true;
      }
      return dialog->IsCancelled();
    });
    if (dialog) dialog->Close();
  }
  return present && CCdBurner::ConfirmWarning();
}

void CVoiceExplorer::ClearCdStaging() {
  EmptyPaneLists(3);
  CWaitCursor wait;
  CCdBurner::ClearBurnArea();
  CCdBurner::ResetStaging();
  // The drive object still lists the folders just deleted.
  if (m_pCdDrive) m_pCdDrive->Reload();
}

void CVoiceExplorer::CloseNoCardFolderNotice() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* notice = dynamic_cast<CNoCardFolderDlg*>(window); notice && notice->isVisible()) notice->done(IDCANCEL);
}

void CVoiceExplorer::RescanCdPane(int bActivate, int bKeepUndo) {
  if (!g_bCdWriterReady) return;
  // A scan while the notice of a disc without a card folder is up (a drive
  // poll) replaces the scan that showed it: the notice goes first.
  if (m_bNoCardFolderOpen) CloseNoCardFolderNotice();
  const int scan = ++m_nCdScan;
  if (!bKeepUndo) DiscardUndo();
  if (bActivate) {
    Stop(1, 0);
    SetActiveList(3, 0, 1);
  }
  const std::string disc = CdWriterRoot();
  m_combos[3]->FillDrives(disc);
  ClearCdStaging();
  {
    CWaitCursor wait;
    // A disc that holds recordings already: its index files are staged, so
    // the pane lists those recordings (fixed) before the ones added now, and
    // the next session's index files list both. A disc that is not mounted
    // is read through the writer.
    if (!disc.empty())
      CCdBurner::StageCardFolders(disc);
    else
      CCdBurner::StageDiscFolders();
    CCdBurner::ResetFreeSpaceCache();
  }
  UpdateFreeSpace();
  const std::string root = CCdBurner::GetStagingFolder() + "/";
  if (!HasCardFolder(root)) {
    const bool present = CCdBurner::IsMediaPresent();
    if (m_nViewMode == 5 && present) {
      m_bNoCardFolderOpen = 1;
      const int answer = m_pDialogs ? m_pDialogs->RunNoCardFolder() : IDCANCEL;
      m_bNoCardFolderOpen = 0;
      if (scan != m_nCdScan) return;  // the later scan did the rest
      if (answer == IDOK) CreateDefaultCardFolder(root);
    } else if (!present) {
      SetViewMode(3, 0);
      return;
    }
    CCdBurner::ResetFreeSpaceCache();
    UpdateFreeSpace();
  }
  CVoiceDrive* drive = m_pDriveTable ? m_pDriveTable->FindOrAdd(root) : nullptr;
  if (!drive) return;
  drive->Reload();
  m_pCdDrive = drive;
  m_cdFolders->SetDeviceMode(0);
  if (m_nActiveKind == 3) m_current.m_strPath = root;
  SelectFolder(3, 0, 0);
  LoadSelection();
  UpdateButtons();
  UpdateInfoBar();
}

void CVoiceExplorer::ShowCdPane() {
  if (m_pCdDrive && CCdBurner::HasStagedRecordings()) {
    m_pCdDrive->Reload();
    SetActiveList(3, 0, 1);
    SelectFolder(3, 0, 1);
    UpdateFreeSpace();
    return;
  }
  RescanDrive(3, 1, 1);
}

bool CVoiceExplorer::CanBurnCd() const {
  return g_bCdWriterReady && m_nViewMode == 5 && m_nActiveKind == 3 && m_cdList && m_cdList->GetItemCount() > 0 &&
         CCdBurner::HasStagedRecordings() && CCdBurner::IsMediaPresent();
}

int CVoiceExplorer::BurnCd() {
  if (!CanBurnCd()) return -1;
  Stop(1, 0);
  m_bModalRunning = 1;
  m_pView->EnableControl(1150, false);
  int result;
  {
    CBusyGuard busy;
    CWaitCursor wait;
    std::unique_ptr<IProgress> progress = CreateProgress(m_pView->PaneParent(), false);
    result = CCdBurner::Burn(progress.get());
    if (progress) progress->Close();
  }
  m_bModalRunning = 0;
  // A burn ends the staged recordings; so does a disc taken out meanwhile.
  if (result == 0 || !CCdBurner::IsMediaPresent()) {
    ClearCdStaging();
    CCdBurner::ResetFreeSpaceCache();
  }
  if (m_nActiveKind == 3) m_current.m_pFolder = nullptr;
  if (result == 0) {
    SetViewMode(3, 0);
  } else {
    UpdateFreeSpace();
  }
  UpdateInfoBar();
  UpdateButtons();
  return result;
}

void CVoiceExplorer::PollCdMedia() {
  if (!g_bCdWriterReady || (m_nViewMode != 5 && m_nViewMode != 2)) return;
  if (!CCdBurner::MediaChanged()) return;
  CCdBurner::ResetFreeSpaceCache();
  UpdateFreeSpace();
  if (CCdBurner::IsMediaPresent()) return;
  ClearCdStaging();
  SetViewMode(3, 0);
}

bool CVoiceExplorer::ConfirmCloseWithStagedRecordings() {
  if (!g_bCdWriterReady || !CCdBurner::HasStagedRecordings()) return true;
  return orv::ShowMessageBoxId(10610, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Drive scanning, the refresh of every pane when drives come and go, and
// device changes.
#include <QString>
#include <cctype>
#include <filesystem>

#include "foundation/busy.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/alias_list.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "operations/save_sheet.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "services/cd_burner.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/globals.h"
#include "shell/wait_cursor.h"

namespace fs = std::filesystem;

namespace {

std::string NoSlash(const std::string& root) {
  return root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
}

std::string SdVoicePath(const std::string& root) { return media::CardEntryPath(NoSlash(root), media::kSdVoiceName); }

int AskWithPath(int id, const std::string& path) {
  std::string text;
  FormatMessageWithPath(text, id, path);
  return orv::ShowMessageBoxText(id, text, MB_YESNO | MB_ICONQUESTION);
}

}  // namespace

int CVoiceExplorer::HasCardFolder(const std::string& root) const {
  return save_sheet::CardFolderNumbers(root).empty() ? 0 : 1;
}

int CVoiceExplorer::FindFreeFolderNumber(const std::string& root, int max) {
  return save_sheet::FindFreeFolderNumber(root, max);
}

int CVoiceExplorer::CreateSoundDriveTree(const std::string& root) {
  std::array<std::string, 4> names, readings;
  if (m_pDialogs->RunFolderNames(names, readings) != IDOK) return 0;
  CWaitCursor wait;
  return save_sheet::CreateCardMedium(root, names, readings);
}

void CVoiceExplorer::RestoreCombo(int kind, const std::string& oldRoot) {
  CDriveComboBox* combo = GetCombo(kind);
  combo->FillDrives(oldRoot);
  combo->update();
}

int CVoiceExplorer::CreateFirstCardFolder(const std::string& root) {
  std::string name, reading;
  if (m_pDialogs->RunNewCardFolder(root, name, reading) != IDOK) return 0;
  std::string path = SdVoicePath(root) + "/" + media::CardFolderName(1);
  CSdVoiceFolder folder;
  folder.Open(1, path, 999);
  return folder.CreateFolder(path, name, reading, 0);
}

void CVoiceExplorer::OnComboSelChange(int kind) {
  if (CRenameEdit::IsRunning()) return;  // the rename holds a folder of the drive shown
  CWaitCursor wait;
  if (kind == 2) OnPcPathChanged();
  else RescanDrive(kind, 1, 0);
}

void CVoiceExplorer::RescanDrive(int kind, int bActivate, int bKeepUndo) {
  if (kind == 3) {
    RescanCdPane(bActivate, bKeepUndo);
    return;
  }
  if (!bKeepUndo) DiscardUndo();
  CVoiceDrive* old = GetDrive(kind);
  std::string oldRoot = old ? old->GetRootPath() : std::string();
  if (bActivate) {
    Stop(1, 0);
    SetActiveList(kind, 0, 1);
  }
  CDriveComboBox* combo = GetCombo(kind);
  int index = combo->currentIndex();
  if (index < 0) return;
  // Aliases whose folder is gone are no longer offered.
  CAliasList& aliases = CAliasList::GetInstance();
  for (int i = 0; i < aliases.GetCount(); ++i)
    if (!FileExists(aliases.GetPath(i))) aliases.SetShown(i, 0);
  bool isAlias = combo->IsAliasItem(index);
  std::string aliasName = isAlias ? combo->GetAliasName(index) : std::string();
  if (!combo->SelectItem(index)) return;
  std::string root = combo->GetItemRoot(index);
  if (root.empty()) return;
  if (root != "@" && root.back() != '/') root += '/';
  if (root == "@") m_bSectionRepeat = 0;
  const int other = kind == 1 ? 0 : 1;
  if (m_nViewMode == 3 && root == "@" && GetDrive(other) && GetDrive(other)->IsRecorder()) {
    orv::ShowMessageBoxId(10107);
    RestoreCombo(kind, oldRoot);
    return;
  }

  bool reload = false, twin = false;
  if (isAlias) {
    if (!FileExists(NoSlash(root))) {
      std::string text;
      FormatMessageWithPath(text, 10205, aliasName);
      orv::ShowMessageBoxText(10205, text, MB_OK);
      RestoreCombo(kind, oldRoot);
      return;
    }
    if (!FileExists(SdVoicePath(root))) {
      EmptyPaneLists(kind);
      if (!bKeepUndo && AskWithPath(10014, root) == IDYES) {
        if (!CreateSoundDriveTree(root)) {
          // The pane still shows the drive it showed: so does its combo.
          RestoreCombo(kind, oldRoot);
          return;
        }
        twin = true;
      }
    }
    if (FileExists(SdVoicePath(root)) && !HasCardFolder(root)) EmptyPaneLists(kind == 0 ? 0 : 1);
  } else if (root != "@") {
    bool hasSdVoice = FileExists(SdVoicePath(root));
    bool checkFolders = true;
    if (!hasSdVoice) {
      if (IsDriveWriteProtected(root)) {
        RestoreCombo(kind, oldRoot);
        return;
      }
      EmptyPaneLists(kind);
      reload = true;
      if (!bKeepUndo && AskWithPath(10014, root) == IDYES) {
        if (!CreateSoundDriveTree(root)) {
          RestoreCombo(kind, oldRoot);
          return;
        }
        twin = true;
      } else {
        checkFolders = false;
      }
    }
    if (checkFolders && !HasCardFolder(root)) {
      if (IsDriveWriteProtected(root)) {
        ShowErrorMessage(10044);
        RestoreCombo(kind, oldRoot);
        return;
      }
      EmptyPaneLists(kind);
      reload = true;
      bool sameBoth = GetDrive(other) && GetDrive(other)->GetRootPath() == root;
      if (g_bExplorerReady && !(kind == 1 && sameBoth && bKeepUndo) && AskWithPath(10056, root) == IDYES &&
          CreateFirstCardFolder(root) && sameBoth)
        twin = true;
    }
  }

  // 13. The drive object of the root.
  CVoiceDrive* drive = m_pDriveTable->FindOrAdd(root);
  if (!drive) return;  // the drive table is full
  bool changeable = drive->IsRemovable() || drive->IsSdCard() || drive->IsRecorder();
  // A medium made read-only or writable since it was read (remounted) is
  // read again, so that what may be changed on it follows.
  if (!drive->IsRecorder() && drive->IsWriteProtected() != IsDriveWriteProtected(root)) reload = true;
  if (reload || drive->GetFolderCount() == 0) {
    drive->Reload();
  } else if (changeable) {
    if (kind == 0) {
      if (m_pSecondDrive && m_pSecondDrive->GetRootPath() == root) {
        EmptyPaneLists(1);
        twin = true;
      }
      // In calendar mode the days are marked again from the drive read
      // afresh below (step 15), except for F5, which keeps the days shown.
      if (!m_bCalendarMode || !m_bManualRefresh) drive->Reload();
    } else if (kind == 1 && (!m_pMainDrive || m_pMainDrive->GetRootPath() != root)) {
      drive->Reload();
    }
  }
  // 14.
  DriveRef(kind) = drive;
  GetFolderList(kind)->SetDeviceMode(drive->IsSdCard() || drive->IsRemovable() ? 1 : drive->IsRecorder() ? 2 : 0);
  m_current.m_strPath = root;
  // 15.
  if (kind == 0 && m_bCalendarMode) {
    if (!m_bManualRefresh) RefreshCalendar();
  } else if (bActivate || changeable) {
    SelectFolder(kind, 0, 0);
  }
  // 16.
  LoadSelection();
  // 17. The other voice pane shows the same drive: it follows.
  if (twin) {
    CVoiceListCtrl* list = GetFileList(other);
    list->SaveSelection();
    RescanDrive(other, 0, 1);
    SelectFolder(other, 0, 0);
    list->RestoreSelection();
  }
  UpdateButtons();
  UpdateInfoBar();
}

void CVoiceExplorer::RefreshDrives(int bFromDevice) {
  if (!g_bExplorerReady) return;
  for (int kind : {0, 1}) {
    CVoiceDrive* drive = GetDrive(kind);
    if (!drive) continue;
    if (GetCombo(kind)->FillDrives(drive->GetRootPath())) {
      // The drive is still there: the pane stays on the folder it shows.
      CVoiceFolder* shown = GetCurrentFolder(kind);
      const int number = shown && (kind != 0 || !m_bCalendarMode) ? shown->GetNumber() : -1;
      CVoiceListCtrl* list = GetFileList(kind);
      list->SaveSelection();
      RescanDrive(kind, 0, 1);
      if (number >= 0 && ShowFolderNumber(kind, number)) {
        list->RestoreSelection();
        if (kind == m_nActiveKind) {
          LoadSelection();
          OnSelectionChanged(1);
        }
      }
    } else {
      DiscardUndo();
      EmptyPaneLists(kind);
      if (m_nActiveKind == kind) {
        OnSelectionChanged(1);
        UpdateInfoBar();
      }
    }
  }
  // The CD pane, unless F5 asked: the writer may have gone, or its disc changed.
  if (m_pCdDrive && !m_bManualRefresh) {
    // A blank or unmounted disc has no root: the writer is still there.
    const std::string writer = CdWriterRoot();
    if (!m_combos[3]->FillDrives(writer) && !writer.empty()) {
      DiscardUndo();
      EmptyPaneLists(3);
      {
        CWaitCursor wait;
        CCdBurner::ClearBurnArea();
        CCdBurner::ResetStaging();
      }
      if (m_nActiveKind == 0 || m_nActiveKind == 3) {
        OnSelectionChanged(1);
        UpdateInfoBar();
      }
    } else if (m_cdList->GetItemCount() == 0 || !CCdBurner::IsMediaPresent()) {
      RescanDrive(3, 0, 1);
    }
  }
  if (!bFromDevice && m_nViewMode == 4 && m_pcTree) {
    // The volumes may have come and gone: the tree reads its roots again and
    // keeps its selection as far as it still exists.
    const std::string shown = m_pcTree->GetSelectedPath();
    m_combos[2]->FillDrives(shown);
    {
      QSignalBlocker quiet(m_pcTree);
      m_pcTree->SetRoots(CFolderTreeCtrl::PcRoots());
      if (!shown.empty()) m_pcTree->SelectPath(shown);
    }
    OnPcFolderSelChanged();
  }
}

void CVoiceExplorer::OnDeviceChange() {
  if (!g_bExplorerReady) return;
  if (IsBusy()) {
    SetRescanPending(1);  // the drive poll repeats the call after the operation
    return;
  }
  int state = m_recorderProbe ? m_recorderProbe(m_nRecorderState) : 0;
  if (state == m_nRecorderState) return;
  Stop(1, 0);
  m_nRecorderState = state == 1 ? 1 : 0;
  if (m_nRecorderState) {
    // A recorder that comes back may still be busy with a command of
    // before; its catalogue is read afresh.
    CUsbRecorder& recorder = CUsbRecorder::GetInstance();
    recorder.Abort();
    recorder.Refresh();
  }
  RefreshDrives(1);
}

void CVoiceExplorer::OnPcPathChanged() {
  Stop(1, 0);
  CDriveComboBox* combo = m_combos[2];
  const int index = combo->currentIndex();
  if (index < 0 || !m_pcTree) return;
  // A drive that is not ready is asked about (Retry or Cancel); Cancel
  // leaves the combo on the drive the tree shows.
  if (!combo->SelectItem(index)) return;
  const std::string root = combo->GetItemRoot(index);
  if (root.empty()) return;
  // The tree shows the volumes as its roots: the chosen one is selected.
  m_pcTree->SelectPath(root);
}

void CVoiceExplorer::ShowPcDriveOf(const std::string& path) {
  CDriveComboBox* combo = m_combos[2];
  if (!combo || path.empty()) return;
  std::string folder = path;
  if (folder.back() != '/') folder += '/';
  // The volume whose root is the longest start of the path.
  int best = -1;
  size_t longest = 0;
  for (int i = 0; i < combo->count(); ++i) {
    std::string root = combo->GetItemRoot(i);
    if (root.empty() || root == "@") continue;
    if (root.back() != '/') root += '/';
    if (root.size() > longest && folder.compare(0, root.size(), root) == 0) {
      best = i;
      longest = root.size();
    }
  }
  if (best >= 0 && best != combo->currentIndex()) combo->SelectItem(best);
}

int CVoiceExplorer::ShowFolderNumber(int kind, int number) {
  CVoiceDrive* drive = GetDrive(kind);
  CFolderListCtrl* folders = GetFolderList(kind);
  if (!drive || !folders) return 0;
  for (int row = 0; row < drive->GetFolderCount(); ++row) {
    if (drive->GetFolder(row)->GetNumber() != number) continue;
    if (folders->GetSelectedIndex() != row) {
      folders->SetLastSelection(row);
      SelectFolder(kind, 0, 1);
      if (kind == m_nActiveKind) LoadSelection();
    }
    return 1;
  }
  return 0;
}

void CVoiceExplorer::ForgetDrive(const std::string& root) {
  if (m_pDriveTable) m_pDriveTable->Remove(root);
}

void CVoiceExplorer::ReloadTwinDrive() {
  if (m_nViewMode != 0 && m_nViewMode != 3) return;
  int other = m_nActiveKind == 1 ? 0 : 1;
  CVoiceDrive* mine = GetDrive(m_nActiveKind == 1 ? 1 : 0);
  CVoiceDrive* twin = GetDrive(other);
  if (mine && twin && twin->GetRootPath() == mine->GetRootPath()) twin->Reload();
}

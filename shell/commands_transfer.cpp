// The recording clipboard of the main window (copy and paste of recordings
// between cards, the PC and the recorder "@", and of WAV files between PC
// folders) and the move of recordings dropped onto another folder.
#include <algorithm>

#include "foundation/paths.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/delete_voice.h"
#include "operations/voice_clipboard.h"
#include "panes/folder_list.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "shell/explorer.h"
#include "platform/msgbox/msgbox.h"
#include "shell/wait_cursor.h"

namespace {
constexpr int kMsgRecordingsNotPasted = 13713;
}

bool CVoiceExplorer::CanCopy() const {
  if (m_nActiveKind == 0 && m_bCalendarMode) return false;
  if (m_nActiveKind == 2) return m_wavList && m_wavList->GetSelectedCount() > 0;
  CVoiceListCtrl* list = GetFileList(m_nActiveKind);
  return list && list->GetSelectedCount() > 0;
}

bool CVoiceExplorer::CanPaste() const {
  if (m_nActiveKind == 0 && m_bCalendarMode) return false;
  CVoiceClipboard& clip = *CVoiceClipboard::GetInstance();
  if (clip.GetCount() == 0) return false;
  if (clip.GetMode() == kClipWaveFiles) {
    if (m_nActiveKind != 2 || !m_wavList) return false;
    const std::string& folder = m_wavList->GetFolder();
    return !folder.empty() && !IsDriveWriteProtected(folder);
  }
  // Recordings pasted onto the WAV list are refused with a word on how
  // they go to the PC.
  if (m_nActiveKind == 2) return m_wavList && !m_wavList->GetFolder().empty();
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  if (!drive || drive->IsWriteProtected()) return false;
  CFolderListCtrl* folders = GetFolderList(m_nActiveKind);
  CVoiceFolder* folder = folders && folders->GetSelectedCount() == 1 ? SelectedFolder(m_nActiveKind) : nullptr;
  return folder && !TakesNoRecordings(m_nActiveKind, folder);
}

void CVoiceExplorer::Copy() {
  Stop(1, 0);
  if (!CanCopy()) return;
  CWaitCursor wait;
  CVoiceClipboard& clip = *CVoiceClipboard::GetInstance();
  clip.Reset();
  if (m_nActiveKind == 2) {
    std::vector<std::string> paths;
    for (int row : m_wavList->GetSelectedItems()) paths.push_back(m_wavList->GetItemPath(row));
    clip.CopyWaveFiles(paths, m_wavList->GetFolder());
  } else {
    clip.Copy(SelectedRows(m_nActiveKind), GetDrive(m_nActiveKind));
  }
  UpdateButtons();
}

void CVoiceExplorer::Paste() {
  Stop(1, 0);
  // The menu and the keys ask the same rule as the button.
  if (!CanPaste()) return;
  const int kind = m_nActiveKind;
  CVoiceClipboard& clip = *CVoiceClipboard::GetInstance();
  if (kind == 2 && clip.GetMode() != kClipWaveFiles) {
    orv::ShowMessageBoxId(kMsgRecordingsNotPasted, MB_OK | MB_ICONINFORMATION);
    return;
  }
  CVoiceItem target;
  CVoiceDrive* drive = nullptr;
  if (kind != 2) {
    drive = GetDrive(kind);
    target.m_strPath = drive->GetRootPath();
    target.m_pFolder = SelectedFolder(kind);
  }
  const int ran = clip.Paste(kind, target, drive);
  clip.Clear();
  if (ran) {
    if (kind == 2) {
      OnPcFolderSelChanged();
    } else {
      DiscardUndo();
      FillFileList(kind, 1);
    }
  }
  UpdateInfoBar();
  OnSelectionChanged(1);
  UpdateButtons();
  UpdateFreeSpace();
}

void CVoiceExplorer::ShowFolderAfterImport(int kind, int folderRow) {
  RescanDrive(kind, 1, 1);
  CFolderListCtrl* folders = GetFolderList(kind);
  if (folders && folderRow >= 0 && folderRow < folders->GetItemCount() && folders->GetSelectedIndex() != folderRow) {
    folders->DeselectAll();
    folders->SetSelected(folderRow, true);
    folders->SetCurrentItem(folderRow);
    OnFolderSelected(kind);
  }
  // The other card pane listing the same folder shows the new rows too.
  const int other = kind == 0 ? 1 : kind == 1 ? 0 : -1;
  if (other >= 0 && GetCurrentFolder(kind) && GetCurrentFolder(other) == GetCurrentFolder(kind)) {
    CVoiceListCtrl* list = GetFileList(other);
    list->SaveSelection();
    FillFileList(other, 0);
    list->RestoreSelection();
  }
  OnSelectionChanged(1);
}

int CVoiceExplorer::DropRecordings(int targetKind) {
  const int active = m_nActiveKind;
  if (active == 2 || targetKind == 2) return 0;
  CVoiceListCtrl* list = GetFileList(active);
  CVoiceDrive* drive = GetDrive(active);
  if (!list || !drive) return 0;
  CConverter& engine = *CConverter::GetInstance();
  m_bDragMove = 1;
  const int ok = engine.CopySelectedToList(targetKind);
  m_bDragMove = 0;
  // Only the rows the engine reports as copied leave the source: a run
  // that stopped early, or skipped rows, keeps the others where they were.
  const std::vector<int> copied = engine.GetCopiedPositions();
  if (!ok && copied.empty()) return 0;
  if (list->GetSelectedCount() == 0 || copied.empty()) return 0;
  for (int row : list->GetSelectedItems())
    if (std::find(copied.begin(), copied.end(), row) == copied.end()) list->SetSelected(row, false);
  const VoiceRows rows = SelectedRows(active);
  if (rows.empty()) return 0;
  const int deleted = CDeleteVoice::GetInstance()->Delete(rows, drive->GetRootPath(), 0, active);
  // Rows the delete could not take out of the source get their audio back.
  engine.PutBackMovedAudio();
  if (!deleted) return 0;
  DiscardUndo();
  if (targetKind != active) SetActiveList(targetKind, 1, 1);
  OnFolderSelected(targetKind);
  CVoiceDrive* main = GetDrive(0);
  CVoiceDrive* second = GetDrive(1);
  if (main && second && main->GetRootPath() == second->GetRootPath()) FillFileList(active != 1 ? 1 : 0, 0);
  UpdateFreeSpace();
  return 1;
}

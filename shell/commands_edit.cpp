// The commands on recordings, card folders, PC WAV files and PC folders:
// delete, new folder, rename in place, combine, divide, date change, the
// locks, undo and clearing the attached recorder. Each stops playback,
// checks what the active pane allows, runs its operation and refreshes the
// panes the operation touched.
#include <QWidget>
#include <map>
#include <memory>

#include "foundation/busy.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/audio/voice_stream.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/combiner.h"
#include "operations/date_change.h"
#include "operations/delete_voice.h"
#include "operations/delete_wave.h"
#include "operations/save_sheet.h"
#include "operations/dialogs/combine_dlg.h"
#include "operations/dialogs/date_change_dlg.h"
#include "operations/dialogs/folder_dialogs.h"
#include "operations/divide.h"
#include "operations/undo_manager.h"
#include "operations/voice_clipboard.h"
#include "operations/unsupported.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/position_bar.h"
#include "panes/rec_calendar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/globals.h"
#include "shell/wait_cursor.h"

// --- The dialogs of the commands ------------------------------------------------

int IExplorerDialogs::RunNewCardFolderNumber(int number, std::string& name, std::string& reading) {
  // name and reading are written on OK alone; after any other result they keep what the caller put
  // in.
  CNewCardFolderDlg dlg(parent);
  dlg.SetFolderNumber(number);
  const int result = dlg.DoModal();
  if (result == IDOK) name = dlg.GetTitle(), reading = dlg.GetReading();
  return result;
}

int IExplorerDialogs::RunNewPcFolder(const std::string& parentFolder, std::string& created) {
  // The leading :: reaches the free function of the same name; a plain call would find this member
  // instead. The next two methods do the same.
  return ::RunNewPcFolder(parent, parentFolder, created);
}

int IExplorerDialogs::RunCombine(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive) {
  return ::RunCombine(rows, folder, drive, parent);
}

int IExplorerDialogs::RunDateChange(const std::string& root, CVoiceFolder* folder, int number) {
  return ::RunDateChange(root, folder, number, parent);
}

namespace {


// No drive counts as not writable, so callers need no null test of their own.
bool Writable(CVoiceDrive* drive) { return drive && !drive->IsWriteProtected(); }

// The write-protection message; true when the drive cannot be written.
bool RefuseWriteProtected(bool writeProtected) {
  // The argument comes back unchanged, so that a caller can tell the user and leave in one line.
  if (writeProtected) orv::ShowMessageBoxId(10044, MB_OK | MB_ICONERROR);
  return writeProtected;
}

// The card folder by number below the root's SD_VOICE folder, both found
// without regard to case (a copied card or a mounted disc may show lower
// case); upper case for what is not there yet.
std::string CardFolderOnDisc(const std::string& root, int number) {
  return media::CardEntryPath(save_sheet::SdVoicePath(root), media::CardFolderName(number));
}

// A CD pane folder that is on the disc already cannot be deleted or renamed.
bool CdFolderOnDisc(CVoiceExplorer& e, int kind) {
  // Answers false for any pane but 3 and when there is no writer root, so it can be asked of
  // whichever pane is active.
  CVoiceFolder* folder = kind == 3 ? e.GetCurrentFolder(3) : nullptr;
  const std::string root = folder ? e.CdWriterRoot() : std::string();
  return !root.empty() && FileExists(CardFolderOnDisc(root, folder->GetNumber()));
}

}  // namespace

// The undo manager asks the main window to put back marks and sections.
class ExplorerUndoHost : public IUndoHost {
 public:
  explicit ExplorerUndoHost(CVoiceExplorer& e) : e_(e) {}
  // Puts the marks back in three places: the current item, the position bar and the header of the
  // recording's file. The result speaks for the file alone; the first two are changed even when
  // the write fails.
  bool RestoreMarks(const std::array<int, 16>& marks) override {
    CVoiceItem& current = e_.GetCurrentPath();
    if (!current.m_pFolder) return true;  // the recording is no longer shown: nothing to write
    for (int i = 0; i < 16; ++i) current.m_marks[i] = static_cast<uint32_t>(marks[i]);
    if (CPositionBar* bar = e_.GetPositionBar()) bar->SetIndexMarks(&marks, false);
    const std::string path = current.m_pFolder->GetPath(0) + "/" + media::VoiceFileName(current.m_nNumber);
    return WriteVoiceHeaderMarks(path, current, 1) != 0;
  }
  void RestoreSectionStart(int seconds) override {
    // The bar takes both ends at once, so the end that is not restored is read from it and passed
    // back. RestoreSectionEnd mirrors this.
    if (CPositionBar* bar = e_.GetPositionBar()) bar->SetRangeMarkers(seconds, bar->GetSectionEnd());
  }
  void RestoreSectionEnd(int seconds) override {
    if (CPositionBar* bar = e_.GetPositionBar()) bar->SetRangeMarkers(bar->GetSectionStart(), seconds);
  }
  void ReloadActiveDrive() override {
    const int kind = e_.GetActiveKind();
    // The PC pane has no card drive, so nothing is reloaded there.
    if (CVoiceDrive* drive = kind == 2 ? nullptr : e_.GetDrive(kind)) drive->Reload();
  }
  void SetWaitCursor(bool on) override {
    if (on && !wait_) wait_ = std::make_unique<CWaitCursor>();
    if (!on) wait_.reset();
  }
  int TitleMode() override { return g_nTitleMode; }

 private:
  CVoiceExplorer& e_;
  std::unique_ptr<CWaitCursor> wait_;
};

void CVoiceExplorer::InstallUndoHost() {
  // Without this test a second call would destroy the host in use and remember it as the previous
  // one.
  if (m_undoHost) return;
  m_undoHost = std::make_unique<ExplorerUndoHost>(*this);
  m_previousUndoHost = SetUndoHost(m_undoHost.get());
}

void CVoiceExplorer::RemoveUndoHost() {
  if (!m_undoHost) return;
  // The previous host goes back before ours is destroyed, so the undo manager is not left with a
  // dangling pointer.
  SetUndoHost(m_previousUndoHost);
  m_undoHost.reset();
}

// --- Enabling -----------------------------------------------------------------------

namespace {

// What the enabling rules read of the active pane.
struct PaneFacts {
  // 0 is the main pane, 1 the lower pane, 2 the PC pane and 3 the CD pane.
  int kind = 0;
  bool pc = false;
  // Null in the PC pane, and also when a card pane has no drive.
  CVoiceDrive* drive = nullptr;
  bool wp = false;         // the drive (or the PC pane's folder) is write-protected
  bool rec = false;
  // Calendar mode belongs to the main pane, so this stays false for the others.
  bool cal = false;
  int sel = 0;             // selected recordings, or WAV files in the PC pane
  CVoiceListCtrl* list = nullptr;
  int selectedFolders = 0;
};

}  // namespace

// Takes one snapshot of the active pane, so that the rules for menu and buttons judge by the same
// facts. For the PC pane it returns early: drive, list and selectedFolders keep their empty
// defaults.
static PaneFacts FactsOf(const CVoiceExplorer& e) {
  PaneFacts f;
  f.kind = e.GetActiveKind();
  f.pc = f.kind == 2;
  if (f.pc) {
    CWaveListCtrl* wav = e.GetWaveList();
    const std::string folder = wav ? wav->GetFolder() : std::string();
    // No folder counts as write-protected, which switches off the commands that would change
    // files.
    f.wp = folder.empty() || IsDriveWriteProtected(folder);
    f.sel = wav ? wav->GetSelectedCount() : 0;
    return f;
  }
  f.drive = e.GetDrive(f.kind);
  f.wp = !Writable(f.drive);
  f.rec = f.drive && f.drive->IsRecorder();
  f.cal = f.kind == 0 && e.IsCalendarMode();
  f.list = e.GetFileList(f.kind);
  f.sel = f.list ? f.list->GetSelectedCount() : 0;
  if (CFolderListCtrl* folders = e.GetFolderList(f.kind)) f.selectedFolders = folders->GetSelectedCount();
  return f;
}

// 1 means available, 0 not available and -1 that the id is not handled here. Nothing is changed,
// so it may be asked at any time; Combine and Divide ask it again before they act.
int CVoiceExplorer::EditCommandState(int id) {
  const PaneFacts f = FactsOf(*this);
  // Fills info for the single selected recording. The count is tested again on the rows, because
  // SelectedRows leaves out list rows without a folder or number.
  auto record = [&](CVoiceInfo& info) {
    VoiceRows rows = SelectedRows(f.kind);
    if (rows.size() != 1) return false;
    rows[0].folder->GetInfo(rows[0].number, info);
    return true;
  };
  switch (id) {
    case 1110: case 10264: return 1;
    case 57643: return CUndoManager::GetInstance()->HasPending() ? 1 : 0;
    case 10267: return f.pc || (!f.wp && !f.cal && !f.rec);
    case 3260: {
      if (f.pc || f.wp || f.sel != 1 || f.rec || !m_pPositionBar) return 0;
      CVoiceInfo info;
      if (!record(info) || info.m_bProtected) return 0;
      const int pos = m_pPositionBar->GetPos();
      // Both ends are excluded, since a cut there would leave one part empty: on a bar from 0 to
      // 60, positions 1 to 59 are accepted.
      return pos > m_pPositionBar->GetMin() && pos < m_pPositionBar->GetMax();
    }
    case 3259: {
      if (f.pc || f.wp || f.cal || !f.list) return 0;
      return CCombiner::CanCombine(f.drive, f.selectedFolders > 0, SelectedRows(f.kind)) &&
             f.list->CanEditSelection() == 1;
    }
    case 606: {
      if (f.pc || f.wp || f.sel != 1 || f.cal || f.rec) return 0;
      CVoiceInfo info;
      return record(info) && !info.m_bProtected && !info.m_bStaged;
    }
    case 10260: return f.rec && m_nRecorderState == 1;
    case 10266:
      // Tested before the pane kinds: the calendar shows no folder to act on, and a CD folder
      // already on the disc cannot be changed.
      if (f.cal || CdFolderOnDisc(*this, f.kind)) return 0;
      if (f.pc) return m_pcTree && !m_pcTree->IsRootSelected();
      return !f.wp && f.selectedFolders > 0 && !f.rec;
    case 10268:
      if (f.cal || CdFolderOnDisc(*this, f.kind)) return 0;
      if (f.pc) return m_pcTree && m_pcTree->currentItem() && !m_pcTree->IsRootSelected();
      return !f.wp && f.selectedFolders == 1 && !f.rec;
    case 10270: case 10276: {
      if (f.pc || f.wp || f.sel == 0 || !f.list || f.list->CanEditSelection() != 1) return 0;
      // Locking needs at least one unlocked recording, unlocking at least one locked. With one of
      // three locked, both commands are available.
      return id == 10270 ? !f.list->AreAllSelectedLocked() : !f.list->IsNoSelectedLocked();
    }
    case 10272:
      // F2 renames in the list that had the focus last: a folder list its
      // folder, the PC tree without a file selected its folder.
      for (int kind : {0, 1, 3})
        if (m_pActiveListWnd && m_pActiveListWnd == GetFolderList(kind)) return EditCommandState(10268);
      // With no file selected and the focus outside the WAV list, the tree's folder is the thing
      // to rename.
      if (f.pc && m_pActiveListWnd != m_wavList && f.sel == 0) return EditCommandState(10268);
      return EditCommandState(10278);
    case 10278: {
      if (f.pc) return !f.wp && f.sel == 1;
      // A locked recording keeps its name. As exactly one is selected here, "all selected locked"
      // speaks of that one.
      if (f.wp || f.sel != 1 || f.rec || !f.list || f.list->AreAllSelectedLocked()) return 0;
      if (m_current.m_info.m_bStaged) return 0;
      // In the Japanese interface with kana mode on, a G.726 recording whose name is in the
      // reading-only form cannot be renamed. RenameRecording repeats this test, so change both
      // together.
      return !(g_nUiLanguage == kUiJapanese && g_bKanaMode && m_current.m_info.m_nCodecKind == kCodecG726 &&
               m_current.m_info.m_nNameForm == kNameFormReadingOnly);
    }
    case 10277:
      if (f.pc) return !f.wp && f.sel > 0;
      return !f.wp && f.sel > 0 && f.list && !f.list->AreAllSelectedLocked() && !f.list->AreAllSelectedProtected();
    default: return -1;
  }
}

// Sets the edit buttons from the same facts as the menu rules. Delete is judged apart by
// CDeleteVoice::CanDelete, which gets the state of rows and folders gathered here.
void CVoiceExplorer::UpdateEditButtons() {
  if (!m_pView) return;
  IExplorerView& v = *m_pView;
  const PaneFacts f = FactsOf(*this);
  // Delete: only while stopped, as the delete operation allows.
  DeletePaneState pane;
  pane.listKind = f.kind;
  pane.writeProtected = f.wp;
  pane.calendar = f.cal;
  pane.recorder = f.rec;
  pane.selectedRows = f.sel;
  if (f.pc) {
    pane.folderSelected = m_pcTree && m_pcTree->currentItem();
    pane.treeRootSelected = m_pcTree && m_pcTree->IsRootSelected();
  } else {
    const VoiceRows rows = SelectedRows(f.kind);
    // These counts let the delete rule tell a selection with some protected or staged recordings
    // from one that is wholly so.
    pane.protectedRows = CDeleteVoice::CountProtected(rows);
    pane.stagedRows = CDeleteVoice::CountMarked(rows, f.kind);
    pane.folderSelected = f.selectedFolders > 0;
    pane.folderOnCdRecorder = CdFolderOnDisc(*this, f.kind);
  }
  // While playing the button stays as it was: the delete stops the player first.
  if (m_nPlayState == kPlayStopped) v.EnableControl(1110, CDeleteVoice::CanDelete(pane));
  v.EnableControl(1105, !f.cal && !f.rec && !f.wp);
  v.EnableControl(2540, !f.pc && EditCommandState(3259) == 1);
  v.EnableControl(1115, CUndoManager::GetInstance()->HasPending());
}

// Maps menu and button ids to one operation each. True means the id belongs here, not that
// something was changed: the operations make their own checks and may refuse. Unknown ids give
// false, leaving them to the caller.
bool CVoiceExplorer::RunEditCommand(int id) {
  switch (id) {
    case 1110: case 10264: {
      // Rows first (even with a folder selected too), else the folder.
      const bool rows = m_nActiveKind == 2 ? m_wavList && m_wavList->GetSelectedCount() > 0
                                           : GetFileList(m_nActiveKind)->GetSelectedCount() > 0;
      if (rows) DeleteFiles();
      else DeleteFolder();
      return true;
    }
    case 10277: DeleteFiles(); return true;
    case 10266: DeleteFolder(); return true;
    case 1105: case 10267: CreateFolder(); return true;
    case 10272: case 10278: Rename(); return true;
    case 10268:
      Stop(1, 0);
      if (m_nActiveKind == 2) {
        RenamePcFolder();
      } else {
        // Rename chooses its target by the list that had the focus last, so a folder list is made
        // the active one first; otherwise a recording could be renamed instead.
        SetActiveListWnd(GetFolderList(m_nActiveKind == 0 ? 0 : 1));
        Rename();
      }
      return true;
    case 2540: case 3259: Combine(); return true;
    case 1085: case 3260: Divide(); return true;
    case 606: ChangeDate(); return true;
    case 10270: SetLockOnSelection(1, m_nActiveKind); return true;
    case 10276: SetLockOnSelection(0, m_nActiveKind); return true;
    case 1115: case 57643: Undo(); return true;
    case 10260: ClearRecorder(); return true;
    default: return false;
  }
}

// --- Delete -------------------------------------------------------------------------

void CVoiceExplorer::DeleteFiles() {
  // The player may have one of the selected files open, so it stops before anything is removed.
  Stop(1, 0);
  if (m_nActiveKind == 2) DeletePcFiles();
  else DeleteRecordings();
}

// The refusals run from the drive to the recordings: write-protected drive, all recordings
// protected, then unsupported files. Nothing is refreshed unless the delete reports success.
void CVoiceExplorer::DeleteRecordings() {
  const int kind = m_nActiveKind;
  CVoiceListCtrl* list = GetFileList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  if (!list || list->GetSelectedCount() == 0 || !drive) return;
  if (RefuseWriteProtected(drive->IsWriteProtected())) return;
  if (list->AreAllSelectedProtected()) {
    orv::ShowMessageBoxId(10509, MB_OK | MB_ICONERROR);
    return;
  }
  if (SelectionUnsupported()) return;
  if (!CDeleteVoice::GetInstance()->Delete(SelectedRows(kind), drive->GetRootPath(), 1, kind)) return;
  // Must live until the method ends: it covers the refilling and selection calls below, so the
  // undo just made stays available. The other operations here use it in the same way.
  KeepUndo keep;
  // A day may have lost its last recording, so the calendar's day marks are worked out again.
  if (kind == 0 && m_bCalendarMode && m_calendar) m_calendar->MarkRecordingDays();
  FillFileList(kind, 1);
  UpdateInfoBar();
  OnSelectionChanged(1);
  UpdateButtons();
  UpdateFreeSpace();
}

void CVoiceExplorer::DeletePcFiles() {
  if (!m_wavList) return;
  // The full paths are collected before the delete, because row numbers no longer fit the files
  // once the list is refreshed.
  std::vector<std::string> paths;
  for (int row : m_wavList->GetSelectedItems()) paths.push_back(m_wavList->GetItemPath(row));
  if (paths.empty()) return;
  if (RefuseWriteProtected(IsDriveWriteProtected(m_wavList->GetFolder()))) return;
  if (!CDeleteWave::GetInstance()->DeleteFiles(paths, m_wavList->GetFolder())) return;
  KeepUndo keep;
  m_wavList->Refresh();
  UpdateInfoBar();
  OnSelectionChanged(1);
  UpdateButtons();
}

void CVoiceExplorer::DeleteFolder() {
  Stop(1, 0);
  if (m_nActiveKind == 2) DeletePcFolder();
  else DeleteCardFolder();
}

void CVoiceExplorer::DeleteCardFolder() {
  const int kind = m_nActiveKind;
  CVoiceDrive* drive = GetDrive(kind);
  CFolderListCtrl* folders = GetFolderList(kind);
  if (!drive || !folders || drive->IsRecorder()) return;
  if (RefuseWriteProtected(drive->IsWriteProtected())) return;
  if (CdFolderOnDisc(*this, kind)) return;
  // All rows of the list are checked, not just the selected ones, since the whole folder goes.
  if (CheckUnsupportedFiles(AllRows(kind))) return;
  const std::vector<int> selected = folders->GetSelectedItems();
  if (selected.empty()) return;
  if (!CDeleteVoice::GetInstance()->DeleteFolders(*drive, selected)) return;
  KeepUndo keep;
  // The drive and its twin are read again before any list is filled, because the lists take their
  // rows from the drive's folders.
  drive->Reload();
  ReloadTwinDrive();
  // What was copied may have come from a folder that is gone: a paste must
  // never find other recordings under its number.
  CVoiceClipboard::GetInstance()->Clear();
  if (drive->GetFolderCount() == 0) {
    EmptyPaneLists(kind);
    // Another pane may show the same root; its lists would go on showing folders that no longer
    // exist.
    for (int other : {0, 1})
      if (other != kind && GetDrive(other) && GetDrive(other)->GetRootPath() == drive->GetRootPath())
        EmptyPaneLists(other);
    // No folder is left to point to, so both the pane and the current item must let go of theirs.
    FolderRef(kind) = nullptr;
    m_current.m_pFolder = nullptr;
  } else {
    FillFolderList(kind, 1);
    folders->DeselectAll();
    // Keeps the selection near the deleted place: with four folders left, a first deleted row of 4
    // becomes 3, the last one, while row 1 stays 1 and shows the folder that moved up.
    folders->SetSelected(std::min(selected.front(), drive->GetFolderCount() - 1), true);
    SelectFolder(kind, 1, 0);
  }
  UpdateButtons();
  UpdateFreeSpace();
}

void CVoiceExplorer::DeletePcFolder() {
  // The tree's root itself can never be deleted from here.
  if (!m_pcTree || m_pcTree->IsRootSelected()) return;
  const std::string path = m_pcTree->GetSelectedPath();
  if (path.empty()) return;
  if (RefuseWriteProtected(IsDriveWriteProtected(path))) return;
  // The pending undo goes only once the user has said Yes (the operation
  // drops it then): a refusal or No keeps it.
  CDeleteWave& op = *CDeleteWave::GetInstance();
  if (op.DeleteFolder(path, m_pcTree->Root())) {
    m_pcTree->Refresh();
    // The selected folder is gone, so the tree moves to its parent, and the call below brings the
    // WAV list into step.
    m_pcTree->SelectPath(op.GetParentPath());
    OnPcFolderSelChanged();
    // Only a folder whose every file was saved first can be put back.
    if (op.GetFailedCopies() == 0) CUndoManager::GetInstance()->SetType(kUndoDeletePcFolder);
  }
  UpdateButtons();
}

// --- New folder ---------------------------------------------------------------------

void CVoiceExplorer::CreateFolder() {
  Stop(1, 0);
  const int kind = m_nActiveKind;
  if (kind == 2) {
    if (!m_pcTree) return;
    const std::string parent = m_pcTree->GetSelectedPath();
    if (parent.empty()) return;
    if (RefuseWriteProtected(IsDriveWriteProtected(parent))) return;
    std::string created;
    if (m_pDialogs->RunNewPcFolder(parent, created) != IDOK || created.empty()) return;
    // Order matters: the parent is still selected here and is read again, so that the new folder
    // is in the tree when SelectPath looks for it.
    m_pcTree->RefreshSelected();
    m_pcTree->SelectPath(created);
    OnPcFolderSelChanged();
    return;
  }
  CVoiceDrive* drive = GetDrive(kind);
  if (!drive || drive->IsRecorder() || (kind == 0 && m_bCalendarMode)) return;
  std::string root = drive->GetRootPath();
  if (RefuseWriteProtected(drive->IsWriteProtected())) return;
  // 0 means that no number up to 999 is free.
  const int n = FindFreeFolderNumber(root, 999);
  if (n == 0) {
    orv::ShowMessageBoxId(10345, MB_OK | MB_ICONERROR);
    return;
  }
  if (n > 9) {
    // Numbers above 9 depend on the codecs. On an SD card the value 1 alone refuses outright,
    // while 3 passes this test, has bit 0 set and so leads to the question below. Without bit 0
    // nothing is asked.
    if (drive->GetKind() == kDriveSdCard && g_nUseCodec == 1) {
      orv::ShowMessageBoxId(10342, MB_OK | MB_ICONERROR);
      return;
    }
    if (drive->GetKind() == kDriveSdCard && (g_nUseCodec & 1) &&
        orv::ShowMessageBoxId(10343, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    if (drive->GetKind() == kDriveRemovable && (g_nUseCodec & 1) &&
        orv::ShowMessageBoxId(10344, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
  }
  std::string name, reading;
  if (m_pDialogs->RunNewCardFolderNumber(n, name, reading) != IDOK) return;
  if (!root.empty() && root.back() != '/') root += '/';
  const std::string tree = save_sheet::SdVoicePath(root);
  // On a card without the recordings' folder it is made first and marked protected; the numbered
  // folder goes inside it.
  if (!FileExists(tree)) {
    CreateFolderTree(tree);
    SetFileProtected(tree, 1);
  }
  const std::string path = CardFolderOnDisc(root, n);
  CSdVoiceFolder folder;
  folder.Open(n, path, 999);
  // Taken before the call, so that comparing afterwards shows whether a write failed during this
  // creation and not at some earlier time.
  const uint64_t failedWrites = media::GetWriteCounters().failures;
  if (folder.CreateFolder(path, name, reading, 0) != 1) {
    // A write that failed told the user why; otherwise the folder itself
    // could not be made.
    if (media::GetWriteCounters().failures == failedWrites) MessageBoxWithPath(10020, path);
    return;
  }
  drive->Reload();
  ReloadTwinDrive();
  FillFolderList(kind, 1);
  CFolderListCtrl* folders = GetFolderList(kind);
  // The row is looked up by folder number, because a number that filled a gap need not stand last
  // in the list.
  for (int row = 0; folders && row < drive->GetFolderCount(); ++row)
    if (drive->GetFolder(row)->GetNumber() == n) {
      folders->DeselectAll();
      folders->SetSelected(row, true);
      folders->EnsureVisible(row);
    }
  OnFolderSelected(kind);
  UpdateFreeSpace();
}

// --- Rename ---------------------------------------------------------------------------

void CVoiceExplorer::Rename() {
  // Chooses what to rename by the list that had the focus last. This null test also matters for
  // the comparisons below: a pane without a list gives null, which must not count as the target.
  if (IsActiveDriveRecorder() || !m_pActiveListWnd) return;
  QWidget* target = m_pActiveListWnd;
  for (int kind : {0, 1, 3}) {
    if (target == GetFileList(kind)) {
      if (!(m_nViewMode == 5 && m_current.m_info.m_bStaged)) RenameRecording();
      return;
    }
    if (target == GetFolderList(kind)) {
      if (CdFolderOnDisc(*this, kind)) return;
      RenameFolder();
      return;
    }
  }
  // PC files and folders are renamed only while playback is stopped. The folder's turn comes when
  // no WAV file is selected.
  if (target == m_wavList && m_nPlayState == kPlayStopped) {
    RenamePcFile();
  } else if (m_nActiveKind == 2 && m_pcTree && m_pcTree->currentItem() && m_wavList &&
             m_wavList->GetSelectedCount() == 0 && m_nPlayState == kPlayStopped) {
    RenamePcFolder();
  }
}

// Checks by itself what the menu rule checks, since Rename can get here without asking
// EditCommandState.
void CVoiceExplorer::RenameRecording() {
  const int kind = m_nActiveKind;
  CVoiceListCtrl* list = GetFileList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  if (kind == 2 || !list || list->GetSelectedCount() != 1 || list->AreAllSelectedLocked() || !Writable(drive))
    return;
  if (SelectionUnsupported()) return;
  if (g_nUiLanguage == kUiJapanese && g_bKanaMode && m_current.m_info.m_nCodecKind == kCodecG726 &&
      m_current.m_info.m_nNameForm == kNameFormReadingOnly)
    return;
  Stop(1, 0);
  const VoiceRows rows = SelectedRows(kind);
  if (rows.size() != 1) return;
  CRenameEdit edit;
  edit.BeginListItemEdit(*list);
  // A rename that is cancelled or fails ends here, before the list is filled again, so the
  // selection is untouched.
  if (!edit.RenameRecording(rows[0].folder, rows[0].number)) return;
  KeepUndo keep;
  // Filling the list replaces its rows, so the selection is saved before and restored after. The
  // calendar list is filled in its own way because its rows do not come from one folder.
  list->SaveSelection();
  if (kind == 0 && m_bCalendarMode) FillCalendarList();
  else FillFileList(kind, 1);
  list->RestoreSelection();
  OnSelectionChanged(1);
  UpdateButtons();
}

void CVoiceExplorer::RenameFolder() {
  const int kind = m_nActiveKind == 2 ? 0 : m_nActiveKind;
  CFolderListCtrl* folders = GetFolderList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  if (!folders || !drive || folders->GetSelectedCount() != 1 || drive->IsRecorder()) return;
  if (RefuseWriteProtected(drive->IsWriteProtected())) return;
  // A folder holding recordings this program cannot handle keeps its name.
  if (CheckUnsupportedFiles(AllRows(kind))) return;
  Stop(1, 0);
  LoadSelection();
  const int row = folders->GetSelectedIndex();
  CVoiceFolder* folder = row >= 0 && row < drive->GetFolderCount() ? drive->GetFolder(row) : nullptr;
  if (!folder) return;
  CRenameEdit edit;
  edit.BeginListItemEdit(*folders);
  if (!edit.RenameFolder(folder)) return;
  KeepUndo keep;
  // The folder is read again before the list is filled, so that the row shows the new name.
  folder->Reload();
  FillFolderList(kind, 1);
  folders->DeselectAll();
  folders->SetSelected(row, true);
  SelectFolder(kind, 1, 1);
  UpdateButtons();
}

void CVoiceExplorer::RenamePcFile() {
  if (!m_wavList || m_wavList->GetSelectedCount() != 1) return;
  const std::string folder = m_wavList->GetFolder();
  if (RefuseWriteProtected(folder.empty() || IsDriveWriteProtected(folder))) return;
  Stop(1, 0);
  const int row = m_wavList->GetSelectedItems().front();
  CRenameEdit edit;
  edit.BeginListItemEdit(*m_wavList);
  if (!edit.RenamePcWaveFile(folder, m_wavList->GetItemName(row))) return;
  m_wavList->Refresh();
  // The new name may sort to a different row, so the file is found by name. If it is not found,
  // nothing stays selected.
  const int renamed = m_wavList->FindRow(edit.GetNewText());
  m_wavList->DeselectAll();
  if (renamed >= 0) m_wavList->SetSelected(renamed, true);
  OnSelectionChanged(1);
  UpdateButtons();
}

void CVoiceExplorer::RenamePcFolder() {
  if (!m_pcTree || !m_pcTree->currentItem() || m_pcTree->IsRootSelected()) return;
  const std::string path = m_pcTree->GetSelectedPath();
  if (path.empty()) return;
  if (RefuseWriteProtected(IsDriveWriteProtected(path))) return;
  Stop(1, 0);
  // The folder's own name is cut from the path: "/home/Notes/" loses its last slash and gives
  // "Notes".
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name = name.substr(name.rfind('/') + 1);
  CRenameEdit edit;
  edit.BeginTreeItemEdit(*m_pcTree);
  if (!edit.RenamePcFolder(path, name)) return;
  const std::string parent = rename_edit::ParentFolder(path);
  // The old path no longer exists, so the parent is selected and read again before the renamed
  // folder can be found below it.
  m_pcTree->SelectPath(parent);
  m_pcTree->RefreshSelected();
  // The root is a special case: joining "/" and "/Notes" would give "//Notes", which differs from
  // the path of the folder.
  m_pcTree->SelectPath(parent == "/" ? "/" + edit.GetNewText() : parent + "/" + edit.GetNewText());
  OnPcFolderSelChanged();
}

// --- Combine, divide, date, locks -------------------------------------------------------

void CVoiceExplorer::Combine() {
  Stop(1, 0);
  const int kind = m_nActiveKind;
  // The conditions are checked again after stopping, because a button or key can start this
  // without the menu's state being fresh.
  if (kind == 2 || EditCommandState(3259) != 1) return;
  if (!m_pDialogs->RunCombine(SelectedRows(kind), GetCurrentFolder(kind), GetDrive(kind))) return;
  KeepUndo keep;
  FillFileList(kind, 1);
  OnSelectionChanged(1);
  UpdateInfoBar();
  UpdateButtons();
}

void CVoiceExplorer::Divide() {
  const int kind = m_nActiveKind;
  if (kind == 2 || !m_pPositionBar || EditCommandState(3260) != 1) return;
  // Position and limits are read before playback stops, so the cut falls where the user saw the
  // bar, whatever stopping does to it.
  const int seconds = m_pPositionBar->GetPos();
  DivideRequest request;
  request.seconds = seconds;
  request.barMinimum = m_pPositionBar->GetMin();
  request.barMaximum = m_pPositionBar->GetMax();
  Stop(1, 1);
  const VoiceRows rows = SelectedRows(kind);
  // The rows are read after stopping and must still be exactly one; the request describes a single
  // recording.
  if (rows.size() != 1) return;
  request.folder = rows[0].folder;
  request.number = rows[0].number;
  request.listRow = rows[0].position;
  request.listKind = kind;
  request.drive = GetDrive(kind);
  CVoiceListCtrl* list = GetFileList(kind);
  // Saved before the divide, while the rows are still the old ones. A failed divide returns
  // without filling the list, so nothing needs restoring then.
  list->SaveSelection();
  if (!CDivide::GetInstance()->Divide(request)) return;
  KeepUndo keep;
  FillFileList(kind, 1);
  list->RestoreSelection();
  list->SelectNext(false);
  // The bar still stands at the cut of the former, longer recording, so it goes back to the start
  // before the selection is shown anew.
  m_pPositionBar->SetPos(0);
  OnSelectionChanged(1);
  UpdateInfoBar();
  UpdateButtons();
}

void CVoiceExplorer::ChangeDate() {
  Stop(1, 0);
  const int kind = m_nActiveKind;
  if (kind == 2 || (kind == 0 && m_bCalendarMode)) return;
  CVoiceDrive* drive = GetDrive(kind);
  if (!drive || RefuseWriteProtected(drive->IsWriteProtected())) return;
  // A recording staged for the CD keeps its date, as it keeps its name.
  if (SelectionUnsupported() || (m_nViewMode == 5 && m_current.m_info.m_bStaged)) return;
  const VoiceRows rows = SelectedRows(kind);
  if (rows.empty()) return;
  CVoiceListCtrl* list = GetFileList(kind);
  // The dialog is opened on the first selected recording. A result of 0 means nothing ran, and the
  // list stays as it is.
  const int ran = m_pDialogs->RunDateChange(drive->GetRootPath(), rows[0].folder, rows[0].number);
  if (!ran) return;
  KeepUndo keep;
  list->SaveSelection();
  FillFileList(kind, 1);
  list->RestoreSelection();
  UpdateButtons();
}

// on is 1 to lock and 0 to unlock. The pane is passed in rather than taken from the active one,
// and the PC pane is ignored because its files have no such lock.
void CVoiceExplorer::SetLockOnSelection(int on, int kind) {
  Stop(1, 0);
  if (kind == 2) return;
  CVoiceListCtrl* list = GetFileList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  if (!list || list->GetSelectedCount() == 0 || !drive) return;
  if (RefuseWriteProtected(drive->IsWriteProtected())) return;
  if (SelectionUnsupported()) return;
  const VoiceRows rows = SelectedRows(kind);
  // One write of each folder's index for the whole selection.
  std::map<CVoiceFolder*, std::unique_ptr<CFolderWriteBatch>> batches;
  // In calendar mode the selection can span several folders; the count test gives each folder one
  // batch however many of its recordings are selected.
  for (const VoiceRow& r : rows)
    if (!batches.count(r.folder)) batches[r.folder] = std::make_unique<CFolderWriteBatch>(r.folder);
  for (const VoiceRow& r : rows) r.folder->SetProtect(r.number, on);
  for (auto& [folder, batch] : batches) batch->Commit();
  // The batches end before the locks are read back, so the LOCK column shows what the folder now
  // holds and not what was asked for.
  batches.clear();
  for (const VoiceRow& r : rows) {
    list->SetColumnText(r.position, 6, r.folder->IsProtected(r.number) ? QStringLiteral("LOCK") : QString());
  }
  list->viewport()->update();
  // The current item holds its own copy of the recording's data, so its lock flag is brought up to
  // date here.
  if (m_current.m_pFolder) m_current.m_info.m_bProtected = m_current.m_pFolder->IsProtected(m_current.m_nNumber);
  DiscardUndo();
  UpdateButtons();
  if (kind == 0 && m_bCalendarMode) {
    FillFileList(1, 1);
  } else if (m_pMainFolder && m_pMainFolder == m_pSecondFolder && m_nViewMode == 3) {
    SelectFolder(kind == 0 ? 1 : 0, 0, 1);
  }
}

// --- Undo -------------------------------------------------------------------------------

void CVoiceExplorer::Undo() {
  Stop(1, 0);
  CUndoManager& undo = *CUndoManager::GetInstance();
  // Read before the undo runs, because the manager may clear the type once it is done, and the
  // refresh below depends on it.
  const int kind = undo.GetType();
  if (kind == kUndoNone) {
    UpdateButtons();
    return;
  }
  // A divide taken back selects the recording that was divided.
  const int dividedRow = kind == kUndoDivide ? CDivide::GetInstance()->GetListRow() : -1;
  undo.Undo();
  // The lists are shown again below; an undo that failed stays pending
  // with its copies (the user may try it again).
  KeepUndo keep;
  if (kind == kUndoMarks || kind == kUndoSectionStart || kind == kUndoSectionEnd) {
    // The displays start again from second 0; the section just restored
    // stays as it is.
    const int start = m_pPositionBar ? m_pPositionBar->GetSectionStart() : 0;
    const int end = m_pPositionBar ? m_pPositionBar->GetSectionEnd() : 0;
    OnSelectionChanged(0);
    if (m_pPositionBar && kind != kUndoMarks) m_pPositionBar->SetRangeMarkers(start, end, true);
    UpdateButtons();
    return;
  }
  // Indexed by pane kind, so four entries; entry 2, the PC pane, stays empty. The rows are kept
  // because the refill below drops the selection.
  std::vector<int> saved[4];
  for (int k : {0, 1, 3})
    if (CVoiceListCtrl* list = GetFileList(k)) saved[k] = list->GetSelectedItems();
  // Replaces the saved selection: after the divide the second part may have been selected, and
  // that row is no longer the right one.
  if (dividedRow >= 0 && m_nActiveKind != 2) saved[m_nActiveKind] = {dividedRow};
  if (kind == kUndoDeleteFolders) {
    // All drives are read again before any folder list is filled, since more than one pane may
    // show the card whose folders came back.
    for (int k : {0, 1, 3})
      if (CVoiceDrive* drive = GetDrive(k)) drive->Reload();
    for (int k : {0, 1})
      if (GetDrive(k)) FillFolderList(k, 1);
  }
  if ((kind == kUndoDeletePcFiles || kind == kUndoDeletePcFolder) && m_pcTree) {
    const std::string path = CDeleteWave::GetInstance()->GetDeletedPath();
    m_pcTree->Refresh();
    m_pcTree->SelectPath(path);
    // The list follows what the tree really selected, which may differ from the path if the folder
    // was not found.
    if (m_wavList) m_wavList->SetFolder(m_pcTree->GetSelectedPath());
  }
  if (m_nActiveKind != 2) SelectFolder(m_nActiveKind, 1, 1);
  for (int k : {0, 1, 3}) {
    CVoiceListCtrl* list = GetFileList(k);
    if (!list) continue;
    // The list may have become shorter, so rows past its end are skipped.
    for (int row : saved[k])
      if (row < list->GetItemCount()) list->SetSelected(row, true);
  }
  if (CVoiceListCtrl* list = dividedRow >= 0 && m_nActiveKind != 2 ? GetFileList(m_nActiveKind) : nullptr;
      list && dividedRow < list->GetItemCount()) {
    list->SetCurrentItem(dividedRow);
    list->EnsureVisible(dividedRow);
  }
  OnSelectionChanged(1);
  UpdateInfoBar();
  UpdateButtons();
}

// --- The attached recorder --------------------------------------------------------------

void CVoiceExplorer::ClearRecorder() {
  if (m_nRecorderState != 1) return;
  Stop(1, 0);
  CUsbRecorder& recorder = CUsbRecorder::GetInstance();
  // No is the default button, so pressing Enter by habit does not erase the recorder. Protected
  // recordings need a second Yes, and nothing is deleted before both answers are in.
  if (orv::ShowMessageBoxId(10083, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  if (recorder.HasProtected() && orv::ShowMessageBoxId(13679, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  {
    // The inner block ends the wait cursor as soon as the deletion is over, before the panes are
    // filled again.
    CWaitCursor wait;
    recorder.DeleteAll();
  }
  // Either pane may show the recorder; the ones that do are selected again so that they no longer
  // list deleted recordings.
  for (int kind : {0, 1})
    if (CVoiceDrive* drive = GetDrive(kind); drive && drive->IsRecorder()) SelectFolder(kind, 1, 0);
}

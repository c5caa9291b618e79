/*
 * Deletes recordings or whole folders from a card, after asking the user, and keeps copies so that
 * the deletion can be undone. A run drops the previous undo, saves index files and recordings into
 * the backup folder, deletes, and then either registers the copies with the undo manager or throws
 * them away. The backup folder, the card root and the list of touched folders are shared between
 * the run and a later undo, so they must stay untouched until Discard. The enable tests at the end
 * work on a pane's state alone.
 */
#include "operations/delete_voice.h"

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/media_host.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/unsupported.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

constexpr int kMsgDeleteOne = 10018, kMsgDeleteMany = 10019;
constexpr int kMsgAllProtected = 10042, kMsgKeepProtected = 10110, kMsgKeepStaged = 10503;
constexpr int kMsgFolderProtected = 10111, kMsgDeleteFolder = 10022, kMsgDeleteFolders = 10023;
constexpr int kMsgFolderNotDeleted = 10021;
constexpr int kMsgNotAllDeleted = 10734, kMsgNotDeleted = 10796, kMsgUndoIncomplete = 10730;
constexpr int kMsgFileNotPutBack = 10015;
constexpr int kStrNoTitle = 10100;
constexpr int kTitleDelete = 10460, kTextDelete = 10461, kTitleMove = 10468, kTextMove = 10469;
constexpr int kListCd = 3, kListPc = 2, kListMainPane = 0;

std::unique_ptr<CDeleteVoice> g_instance;

std::string DisplayTitle(const CVoiceInfo& info) {
  std::string title;
  if (g_nUiLanguage == 2)
    title = g_bKanaMode ? info.m_strTitle : info.m_strReading;
  else
    title = UndoHost().TitleMode() ? info.m_strTitle2 : info.m_strTitle;
  return title.empty() ? orv::LoadStr(kStrNoTitle) : title;
}

// No is the default button, so a stray Enter deletes nothing. An empty insert shows the text as it
// is, without formatting.
bool AskYesNo(int id, const std::string& insert) {
  std::string text;
  if (insert.empty())
    text = orv::LoadStr(id);
  else
    FormatMessageWithPath(text, id, insert);
  return orv::ShowMessageBoxText(id, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Bound to a scope so that the cursor is reset on every return path.
struct WaitCursor {
  WaitCursor() { UndoHost().SetWaitCursor(true); }
  ~WaitCursor() { UndoHost().SetWaitCursor(false); }
};

}  // namespace

CDeleteVoice* CDeleteVoice::GetInstance() {
  if (!g_instance) g_instance.reset(new CDeleteVoice());
  return g_instance.get();
}

void CDeleteVoice::DeleteInstance() { g_instance.reset(); }

// Registers one object for both undo kinds; the destructor takes it out again, so the manager
// keeps no pointer to a destroyed owner.
CDeleteVoice::CDeleteVoice() {
  m_strWorkFolder = ::GetWorkFolder(0) + "Orvatell/Delete/";
  m_strBackupFolder = m_strWorkFolder + "Backup/";
  CUndoManager* undo = CUndoManager::GetInstance();
  undo->SetOwner(kUndoDeleteRecordings, this);
  undo->SetOwner(kUndoDeleteFolders, this);
}

CDeleteVoice::~CDeleteVoice() {
  CUndoManager::GetInstance()->RemoveOwner(this);
  DeleteFolderTree(m_strWorkFolder);
}

void CDeleteVoice::SetCardRoot(const std::string& root) {
  m_strCardRoot = root;
  CUndoManager::GetInstance()->SetCardRoot(root);
}

// Called once per row, so a folder is noted only the first time. It is noted before the copy is
// tried, so it gets reloaded after a failure even when its index could not be saved.
bool CDeleteVoice::BackupIndex(CVoiceFolder* folder) {
  bool known = false;
  for (const CFolderRef& touched : m_touched) known |= touched.Get() == folder;
  if (!known) m_touched.emplace_back(folder);
  return CUndoManager::GetInstance()->BackupFolderIndex(folder, m_strBackupFolder);
}

bool CDeleteVoice::BackupChain(CVoiceFolder* folder, int number) {
  return CUndoManager::GetInstance()->BackupRecordingChain(folder, number, m_strBackupFolder);
}

bool CDeleteVoice::BackupFolder(CVoiceFolder* folder) {
  return CUndoManager::GetInstance()->BackupFolderTree(folder, m_strBackupFolder);
}

bool CDeleteVoice::RestoreFiles() {
  return CUndoManager::GetInstance()->RestoreFolderFiles(m_strCardRoot, m_strBackupFolder);
}

// The files go back first and the folders are reloaded after, since their loaded state still
// reflects the deletion. References that no longer lead to a folder are skipped, and the result
// speaks for the files alone.
bool CDeleteVoice::RollBack() {
  bool ok = RestoreFiles();
  for (const CFolderRef& touched : m_touched)
    if (CVoiceFolder* folder = touched.Get()) folder->Reload();
  return ok;
}

bool CDeleteVoice::Undo() { return RollBack(); }

bool CDeleteVoice::UndoChange(int) { return Undo(); }

// Removes the copies and forgets the touched folders, so any reload that walks m_touched has to
// come before this call.
void CDeleteVoice::Discard() {
  DeleteFolderTree(m_strWorkFolder);
  m_touched.clear();
}

int CDeleteVoice::CountProtected(const VoiceRows& rows) {
  int count = 0;
  for (const VoiceRow& row : rows) count += row.folder && row.folder->IsProtected(row.number) ? 1 : 0;
  return count;
}

int CDeleteVoice::CountMarked(const VoiceRows& rows, int listKind) {
  if (listKind != kListCd) return 0;
  int count = 0;
  for (const VoiceRow& row : rows) {
    if (!row.folder) continue;
    CVoiceInfo info;
    row.folder->GetInfo(row.number, info);
    count += info.m_bStaged ? 1 : 0;
  }
  return count;
}

// Returns 0 when nothing was attempted: no rows, unsupported files, all rows protected, or a No.
// Once the deletion has started it returns 1, even if it failed and was rolled back, so 1 does not
// mean that the recordings are gone.
int CDeleteVoice::Delete(const VoiceRows& rows, const std::string& root, int bConfirm, int listKind) {
  SetCardRoot(root);
  const int n = static_cast<int>(rows.size());
  if (n == 0) return 0;
  if (CheckUnsupportedFiles(rows)) return 0;
  if (bConfirm) {
    int protectedRows = CountProtected(rows), staged = CountMarked(rows, listKind);
    if (protectedRows == n) {
      ShowErrorMessage(kMsgAllProtected);
      return 0;
    }
    bool yes;
    // One question at most, staged rows taking precedence over protected ones. Of 3 rows with 1
    // protected and none staged, the protected question is asked and the count is not mentioned.
    if (staged > 0)
      yes = AskYesNo(kMsgKeepStaged, {});
    else if (protectedRows > 0)
      yes = AskYesNo(kMsgKeepProtected, {});
    else if (n == 1) {
      CVoiceInfo info;
      rows[0].folder->GetInfo(rows[0].number, info);
      yes = AskYesNo(kMsgDeleteOne, DisplayTitle(info));
    } else
      yes = AskYesNo(kMsgDeleteMany, std::to_string(n));
    if (!yes) return 0;
  }
  // Done only after the user agreed, so a No leaves the earlier undo usable.
  CUndoManager::GetInstance()->Discard();
  WaitCursor wait;
  // Without confirmation, which is the move case, or with the root "@", nothing is copied and no
  // undo is registered.
  const bool keepBackup = bConfirm && root != "@";

  // Everything is saved before anything is deleted. A recording whose
  // files could not be saved stays on the card.
  std::vector<bool> take(rows.size(), true);
  bool undoable = keepBackup, notAll = false;
  if (keepBackup) {
    Discard();
    for (size_t i = 0; i < rows.size(); ++i) {
      const VoiceRow& row = rows[i];
      if (bConfirm && row.folder->IsProtected(row.number)) {
        take[i] = false;  // kept anyway
        continue;
      }
      if (!BackupIndex(row.folder)) {
        undoable = false;  // the deletion goes on, without undo
        continue;
      }
      // A failed copy holds back this row alone. Undoable stays true, so the other rows can still
      // be undone, and notAll brings up the message at the end.
      if (!BackupChain(row.folder, row.number)) take[i] = false, notAll = true;
    }
  }

  std::unique_ptr<IProgress> progress = CreateProgress(nullptr, false);
  if (progress) {
    progress->SetTitle(orv::LoadStr(bConfirm ? kTitleDelete : kTitleMove));
    progress->SetMessage(orv::LoadStr(bConfirm ? kTextDelete : kTextMove));
    progress->SetRange(0, n);
    progress->SetPos(0);
  }
  // One write batch per folder: each index file is written once, whatever
  // the number of recordings.
  std::vector<std::unique_ptr<CFolderWriteBatch>> batches;
  // The insert succeeds only for a folder's first taken row: rows in folders A, A, B open two
  // batches. A folder with no taken row gets none.
  std::set<CVoiceFolder*> batched;
  for (size_t i = 0; i < rows.size(); ++i)
    if (take[i] && batched.insert(rows[i].folder).second)
      batches.push_back(std::make_unique<CFolderWriteBatch>(rows[i].folder));
  // A failing write is told once, naming the recording, after the card is
  // back as it was; the steps' own messages (and the paths of the saved
  // copies) are held back.
  orv::HeldMessageBoxes held;
  int handled = 0, deleted = 0;
  std::vector<int> committed;  // numbers of the folders whose change was written
  const VoiceRow* failedRow = nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (progress) progress->SetPos(static_cast<int>(i));
    ++handled;
    if (take[i]) {
      const VoiceRow& row = rows[i];
      // The result of DeleteEntry is not looked at; a failed write shows as a change of the
      // failure counter across the call.
      uint64_t failures = media::GetWriteCounters().failures;
      row.folder->DeleteEntry(row.number, bConfirm);
      if (media::GetWriteCounters().failures != failures) {
        failedRow = &row;
        break;
      }
      ++deleted;
    }
    // Checked after the row is complete. Cancelling ends the loop without marking a failure, so
    // the rows deleted so far are still committed below.
    if (progress && progress->CheckCancel()) break;
  }
  // After the first failure the remaining batches are abandoned. If the second of three commits
  // fails, committed holds only the first folder, and only that one has to be restored. A failure
  // in the row loop abandons them all, leaving committed empty.
  for (size_t b = 0; b < batches.size(); ++b) {
    if (failedRow) {
      batches[b]->Abandon();
      continue;
    }
    if (batches[b]->Commit()) {
      committed.push_back(batches[b]->Folder()->GetNumber());
      continue;
    }
    // The first recording of the folder whose index could not be written.
    for (size_t i = 0; i < rows.size() && !failedRow; ++i)
      if (take[i] && rows[i].folder == batches[b]->Folder()) failedRow = &rows[i];
    // The failure branch below is entered through failedRow, so it must be set whenever a commit
    // failed.
    if (!failedRow) failedRow = &rows.front();
  }
  if (progress) {
    progress->SetPos(handled);
    orv::Clock().SleepMs(200);
    progress->Close();
  }

  if (failedRow) {
    // A recording could not be taken out of the index. A folder whose
    // change was not written is as it was; those written go back from the
    // backups. Should that fail, the saved copies stay as the undo.
    // A card file the failed write could not put back is still told.
    std::vector<orv::MessageBoxRequest> stuck;
    // Picked out before Drop discards the held messages.
    for (const orv::MessageBoxRequest& box : held.held())
      if (box.id == kMsgFileNotPutBack) stuck.push_back(box);
    // An incomplete set of index copies is not used for restoring.
    const bool saved = keepBackup && undoable;
    // With nothing committed the index files were never replaced, so there is nothing to restore.
    bool restored = committed.empty();
    if (!restored && saved) restored = RestoreCardFolders(m_strCardRoot, m_strBackupFolder, committed);
    for (const CFolderRef& touched : m_touched)
      if (CVoiceFolder* folder = touched.Get()) folder->Reload();
    held.Drop();
    for (const orv::MessageBoxRequest& box : stuck) orv::ShowMessageBoxText(box.id, box.text, box.type);
    if (restored) {
      // The folders were reloaded above, so the title is read from the entry that is back in the
      // index. Discard may run now because the loop over m_touched is done.
      Discard();
      CVoiceInfo info;
      failedRow->folder->GetInfo(failedRow->number, info);
      std::string text;
      FormatMessageWithPath(text, kMsgNotDeleted, DisplayTitle(info));
      orv::ShowMessageBoxText(kMsgNotDeleted, text, MB_OK | MB_ICONHAND);
    } else if (saved) {
      // The copies are kept and registered, so the user can try the restore again through undo.
      CUndoManager::GetInstance()->SetType(kUndoDeleteRecordings);
      ShowErrorMessage(kMsgUndoIncomplete);
    } else {
      Discard();
      ShowErrorMessage(kMsgNotAllDeleted);
    }
    return 1;
  }
  held.Release();
  if (keepBackup) {
    // Needs every index copy and at least one deletion. Of 3 rows with one chain not saved, 2 are
    // deleted and undoable; if no row was taken, the copies are dropped.
    if (undoable && deleted > 0)
      CUndoManager::GetInstance()->SetType(kUndoDeleteRecordings);
    else
      Discard();
  }
  if (notAll) ShowErrorMessage(kMsgNotAllDeleted);
  return 1;
}

// One protected recording in any selected folder refuses the whole run before the question.
// Indexes that lead to no folder are skipped. As with Delete, 1 means that the run started, not
// that every folder went.
int CDeleteVoice::DeleteFolders(CVoiceDrive& drive, const std::vector<int>& selected) {
  std::vector<CVoiceFolder*> folders;
  for (int index : selected)
    if (CVoiceFolder* folder = drive.GetFolder(index)) folders.push_back(folder);
  if (folders.empty()) return 0;
  for (CVoiceFolder* folder : folders)
    if (folder->CountProtected() > 0) {
      ShowErrorMessage(kMsgFolderProtected);
      return 0;
    }
  bool yes;
  if (folders.size() == 1) {
    std::string title = folders[0]->GetTitle(g_bKanaMode);
    yes = AskYesNo(kMsgDeleteFolder, title.empty() ? orv::LoadStr(kStrNoTitle) : title);
  } else {
    yes = AskYesNo(kMsgDeleteFolders, std::to_string(folders.size()));
  }
  if (!yes) return 0;
  CUndoManager::GetInstance()->Discard();
  SetCardRoot(drive.GetRootPath());
  WaitCursor wait;
  Discard();

  bool undoable = true;
  int deleted = 0;
  // Each folder is saved just before it is deleted. A failed copy does not stop its deletion, but
  // it costs the undo for the whole run. A failed deletion ends the loop.
  for (CVoiceFolder* folder : folders) {
    bool saved = BackupFolder(folder);
    if (!saved) undoable = false;
    if (!folder->DeleteFolder()) {
      // What the failed delete took away goes back at once.
      if (saved) RestoreCardFolder(m_strCardRoot, m_strBackupFolder, folder->GetNumber());
      MessageBoxWithPath(kMsgFolderNotDeleted, folder->GetPath(0));
      break;
    }
    // This count is also the index of the folder that failed. If the second of three fails, it is
    // 1: the copies of folders[1] are removed below, while folders[0] stays undoable.
    ++deleted;
  }
  // The backups of the folder that could not be deleted are not part of the undo.
  if (deleted < static_cast<int>(folders.size()))
    DeleteFolderTree(BackupFolderFor(m_strBackupFolder, folders[static_cast<size_t>(deleted)]->GetNumber()));
  if (undoable && deleted > 0)
    CUndoManager::GetInstance()->SetType(kUndoDeleteFolders);
  else
    Discard();
  return 1;
}

// The PC list ignores protection. Elsewhere at least one selected row must be unprotected: 2
// selected with 1 protected passes, 2 with 2 does not, and an empty selection fails as 0 > 0.
bool CDeleteVoice::CanDeleteRecordings(const DeletePaneState& pane) {
  if (pane.writeProtected) return false;
  switch (pane.listKind) {
    case kListPc: return pane.selectedRows > 0;
    case kListCd:
      if (pane.selectedRows == 0) return false;
      return pane.protectedRows < pane.selectedRows && pane.stagedRows < pane.selectedRows;
    default: return pane.selectedRows > pane.protectedRows;
  }
}

// A recorder's folders cannot be deleted, but the PC list is exempt from that test; there the tree
// root is refused instead.
bool CDeleteVoice::CanDeleteFolder(const DeletePaneState& pane) {
  if (pane.listKind == kListMainPane && pane.calendar) return false;
  if (pane.recorder && pane.listKind != kListPc) return false;
  if (pane.writeProtected) return false;
  switch (pane.listKind) {
    case kListPc: return pane.folderSelected && !pane.treeRootSelected;
    case kListCd: return pane.folderSelected && !pane.folderOnCdRecorder;
    default: return pane.folderSelected;
  }
}

// Selected rows take precedence: if they cannot be deleted, the answer is no even when the folder
// could be, so a protected row does not turn the command into a folder deletion. With no rows
// selected the folder alone decides.
bool CDeleteVoice::CanDelete(const DeletePaneState& pane) {
  if (pane.selectedRows > 0 && !CanDeleteRecordings(pane)) return false;
  return CanDeleteRecordings(pane) || CanDeleteFolder(pane);
}

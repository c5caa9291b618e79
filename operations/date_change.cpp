#include "operations/date_change.h"

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"

namespace {
constexpr int kListPc = 2;
constexpr int kMsgWriteFailed = 10076;
std::unique_ptr<CDateChange> g_instance;
}  // namespace

CDateChange* CDateChange::GetInstance() {
  if (!g_instance) g_instance.reset(new CDateChange());
  return g_instance.get();
}

void CDateChange::DeleteInstance() { g_instance.reset(); }

CDateChange::CDateChange() {
  m_strWorkFolder = ::GetWorkFolder(0) + "Orvatell/DateChange/";
  m_strBackupFolder = m_strWorkFolder + "Backup/";
  CUndoManager::GetInstance()->SetOwner(kUndoDateChange, this);
}

CDateChange::~CDateChange() {
  CUndoManager::GetInstance()->RemoveOwner(this);
  DeleteFolderTree(m_strWorkFolder);
}

bool CDateChange::CanChange(int listKind, int selectedRows, const CVoiceDrive* drive) {
  return listKind != kListPc && selectedRows == 1 && drive && !drive->IsRecorder() && !drive->IsWriteProtected();
}

bool CDateChange::ReadDate(CVoiceFolder* folder, int number) {
  folder->GetDate(number, m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond);
  return m_nYear != 0;
}

int CDateChange::Change(const std::string& root, CVoiceFolder* folder, int number) {
  m_strCardRoot = root;
  m_pFolder = folder;
  m_bWritten = false;
  // The operation's own backup folder holds only this change.
  DeleteFolderTree(m_strBackupFolder);
  if (!CUndoManager::GetInstance()->BackupFolderIndex(folder, m_strBackupFolder)) {
    // Without the copy the change could not be taken back: it is not made.
    ShowErrorMessage(kMsgWriteFailed);
    Discard();
    return 0;
  }
  if (!folder->SetDate(number, m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond)) {
    // The index file was not replaced (the write told the user why): the
    // card holds the old date.
    Discard();
    return 0;
  }
  m_bWritten = true;
  return 1;
}

bool CDateChange::Undo() {
  bool ok = CUndoManager::GetInstance()->RestoreFolderFiles(m_strCardRoot, m_strBackupFolder);
  if (m_pFolder) m_pFolder->Reload();
  return ok;
}

void CDateChange::Discard() { DeleteFolderTree(m_strBackupFolder); }

#include "operations/delete_wave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "operations/folder_names.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

constexpr int kMsgDeleteOne = 10018, kMsgDeleteMany = 10019, kMsgDeleteFolder = 10022;
constexpr int kMsgNotPcm = 10192, kMsgFolderNotDeleted = 10021, kMsgOwnFolder = 10733;
constexpr int kMsgNotAllDeleted = 10734, kMsgCannotRestore = 10015;
constexpr int kMsgBackupIncomplete = 10760;
constexpr int kTitleDelete = 10460, kTextDelete = 10461;

std::unique_ptr<CDeleteWave> g_instance;

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool AskYes(int id, const std::string& insert) {
  std::string text;
  FormatMessageWithPath(text, id, insert);
  return orv::ShowMessageBoxText(id, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// A copy back into place: normal attributes, the copy, then the backup's
// attributes without read-only unless the backup had it.
bool PutBack(const std::string& backup, const std::string& target) {
  if (FileExists(target)) orv::SetFileAttributesOf(target, orv::kAttrNormal);
  if (!CopyFileExact(backup, target)) {
    MessageBoxWithPath(kMsgCannotRestore, backup);
    return false;
  }
  return true;
}

}  // namespace

CDeleteWave* CDeleteWave::GetInstance() {
  if (!g_instance) g_instance.reset(new CDeleteWave());
  return g_instance.get();
}

void CDeleteWave::DeleteInstance() { g_instance.reset(); }

CDeleteWave::CDeleteWave() {
  m_strWorkFolder = ::GetWorkFolder(0) + "Orvatell/DeleteWave/";
  m_strBackupFolder = m_strWorkFolder + "Backup/";
  CUndoManager::GetInstance()->SetOwner(kUndoDeletePcFiles, this);
  CUndoManager::GetInstance()->SetOwner(kUndoDeletePcFolder, this);
}

CDeleteWave::~CDeleteWave() {
  CUndoManager::GetInstance()->RemoveOwner(this);
  DeleteFolderTree(m_strWorkFolder);
}

void CDeleteWave::DiscardChange(int) { DeleteFolderTree(m_strBackupFolder); }

int CDeleteWave::DeleteFiles(const std::vector<std::string>& paths, const std::string& listFolder) {
  const int n = static_cast<int>(paths.size());
  if (n == 0) return 0;
  if (!AskYes(n == 1 ? kMsgDeleteOne : kMsgDeleteMany, n == 1 ? NameOf(paths[0]) : std::to_string(n))) return 0;
  CUndoManager::GetInstance()->Discard();
  DeleteFolderTree(m_strBackupFolder);
  CreateFolderTree(m_strBackupFolder);
  m_strDeletedPath = listFolder;
  std::unique_ptr<IProgress> progress = CreateProgress(nullptr, false);
  if (progress) {
    progress->SetTitle(orv::LoadStr(kTitleDelete));
    progress->SetMessage(orv::LoadStr(kTextDelete));
    progress->SetRange(0, n);
  }
  int failed = 0, deleted = 0, reached = 0;
  bool stopped = false;
  for (int i = 0; i < n; ++i) {
    if (progress) progress->SetPos(i);
    reached = i + 1;
    const std::string& path = paths[static_cast<size_t>(i)];
    // A file that could not be saved first is not deleted.
    if (!CopyFileExact(path, m_strBackupFolder + NameOf(path))) {
      ++failed;
      continue;
    }
    orv::SetFileAttributesOf(path, orv::kAttrNormal);
    if (::unlink(path.c_str()) != 0) {
      orv::SaveErrno();
      ::unlink((m_strBackupFolder + NameOf(path)).c_str());
      stopped = true;
      break;
    }
    ++deleted;
    if (progress && progress->CheckCancel()) break;
  }
  if (progress) {
    // The bar shows how far the delete came, for a moment, unless it failed.
    if (!stopped) {
      progress->SetPos(reached);
      orv::Clock().SleepMs(200);
    }
    progress->Close();
  }
  if (stopped) ShowErrorMessage(0);
  else if (failed) ShowErrorMessage(kMsgNotAllDeleted);
  // The files deleted so far were all saved: their undo stays.
  if (deleted > 0)
    CUndoManager::GetInstance()->SetType(kUndoDeletePcFiles);
  else
    DeleteFolderTree(m_strWorkFolder);
  return stopped ? 0 : 1;
}

void CDeleteWave::CopyTreeRecursive(const std::string& source, const std::string& target, bool restoring) {
  std::vector<std::string> names;
  if (!ListFolder(source, names)) {
    ++m_nFailedCopies;
    return;
  }
  for (const std::string& name : names) {
    std::string from = source + "/" + name, to = target + "/" + name;
    if (IsDirectory(from)) {
      ::mkdir(to.c_str(), 0777);
      CopyTreeRecursive(from, to, restoring);
    } else if (restoring) {
      // What a failed delete left in place is the original: keep it.
      if (!FileExists(to) && !PutBack(from, to)) ++m_nFailedCopies;
    } else {
      if (FileExists(to)) orv::SetFileAttributesOf(to, orv::kAttrNormal);
      if (!CopyFileExact(from, to)) ++m_nFailedCopies;
    }
  }
}

int CDeleteWave::DeleteFolder(const std::string& folderArg, const std::string& treeRoot) {
  std::string folder = folderArg, root = treeRoot;
  RemoveTrailingBackslash(folder);
  RemoveTrailingBackslash(root);
  if (folder.empty() || folder == root || folder == "/") return 0;
  m_nFailedCopies = 0;
  // Never the program's own folders, nor a folder that holds them.
  for (std::string own : {::GetWorkFolder(0), GetProgramFolder()}) {
    RemoveTrailingBackslash(own);
    if (!own.empty() && media::PathIsInside(own, folder)) {
      MessageBoxWithPath(kMsgOwnFolder, folder);
      return 0;
    }
  }
  if (FolderHasNonPcmFiles(folder)) {
    ShowErrorMessage(kMsgNotPcm);
    return 0;
  }
  if (!AskYes(kMsgDeleteFolder, folder)) return 0;
  // The copy for undo goes beside the pending undo's backup, which stays
  // until the delete is sure to go ahead: a No below keeps the earlier
  // change undoable.
  const std::string next = m_strWorkFolder + (m_strBackupFolder == m_strWorkFolder + "Backup/" ? "Backup2/" : "Backup/");
  DeleteFolderTree(next);
  CreateFolderTree(next);
  std::string copy = next;
  RemoveTrailingBackslash(copy);
  CopyTreeRecursive(folder, copy, false);
  // What could not be saved cannot be put back: the user decides.
  if (m_nFailedCopies > 0) {
    std::string text;
    FormatMessageWithPath(text, kMsgBackupIncomplete, folder);
    if (orv::ShowMessageBoxText(kMsgBackupIncomplete, text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
      DeleteFolderTree(next);
      return 0;
    }
  }
  const std::string previous = m_strBackupFolder;
  CUndoManager::GetInstance()->Discard();
  DeleteFolderTree(previous);
  m_strBackupFolder = next;
  m_strParentPath = folder.substr(0, folder.find_last_of('/'));
  if (m_strParentPath.empty()) m_strParentPath = "/";
  m_strDeletedPath = folder;
  if (!DeleteFolderTree(folder)) {
    // What went is put back from the copy; the folder stays.
    RestoreFolder();
    MessageBoxWithPath(kMsgFolderNotDeleted, folder);
    return 0;
  }
  return 1;
}

bool CDeleteWave::Restore(int kind) { return kind == kUndoDeletePcFiles ? RestoreFiles() : RestoreFolder(); }

bool CDeleteWave::RestoreFiles() {
  std::vector<std::string> names;
  if (!ListFolder(m_strBackupFolder, names)) return false;
  bool all = true;
  for (const std::string& name : names)
    if (!PutBack(m_strBackupFolder + name, folder_names::JoinPath(m_strDeletedPath, name))) all = false;
  return all;
}

bool CDeleteWave::RestoreFolder() {
  if (!CreateFolderTree(m_strDeletedPath)) return false;
  // Made again as a plain folder (a folder made for the program is hidden).
  orv::SetFileAttributesOf(m_strDeletedPath, orv::kAttrNormal);
  std::string backup = m_strBackupFolder;
  RemoveTrailingBackslash(backup);
  int failed = m_nFailedCopies;
  m_nFailedCopies = 0;
  CopyTreeRecursive(backup, m_strDeletedPath, true);
  bool all = m_nFailedCopies == 0;
  m_nFailedCopies = failed;
  return all;
}

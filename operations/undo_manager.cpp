#include "operations/undo_manager.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"

namespace {

constexpr int kMsgCannotRestore = 10015;
constexpr int kMsgUndoIncomplete = 10730;
constexpr unsigned kCardAttributes = orv::kAttrReadOnly | orv::kAttrHidden | orv::kAttrArchive;

std::unique_ptr<CUndoManager> g_manager;
IUndoHost g_defaultHost;
IUndoHost* g_host = nullptr;

std::string WithSlash(std::string path) {
  if (!path.empty()) AppendBackslash(path);
  return path;
}

}  // namespace

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return (orv::SaveErrno(), false);
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

IUndoHost* SetUndoHost(IUndoHost* host) {
  IUndoHost* previous = g_host;
  g_host = host;
  return previous;
}

IUndoHost& UndoHost() { return g_host ? *g_host : g_defaultHost; }

std::string BackupFolderFor(const std::string& backupRoot, int folderNumber) {
  std::string root = backupRoot;
  RemoveTrailingBackslash(root);
  return root + "/" + media::CardFolderName(folderNumber);
}

bool CopyFileExact(const std::string& from, const std::string& to) {
  return media::CopyUserFile(from, to) == media::FileCopyFailure::None;
}

bool RestoreCardFile(const std::string& backup, const std::string& target) {
  std::optional<unsigned> attributes = orv::GetFileAttributesOf(backup);
  bool readOnly = attributes && (*attributes & orv::kAttrReadOnly);
  if (FileExists(target)) orv::SetFileAttributesOf(target, orv::kAttrNormal);
  bool copied = CopyFileExact(backup, target);
  if (!copied) MessageBoxWithPath(kMsgCannotRestore, backup);
  if (FileExists(target))
    orv::SetFileAttributesOf(target, readOnly ? kCardAttributes : kCardAttributes & ~orv::kAttrReadOnly);
  return copied;
}

CUndoManager* CUndoManager::GetInstance() {
  if (!g_manager) g_manager.reset(new CUndoManager());
  return g_manager.get();
}

void CUndoManager::DeleteInstance() { g_manager.reset(); }

CUndoManager::CUndoManager() {
  m_strUndoFolder = GetWorkFolder(0) + "Orvatell/Undo/";
  m_strBackupFolder = m_strUndoFolder + "Backup/";
}

CUndoManager::~CUndoManager() { DeleteFolderTree(m_strUndoFolder); }

void CUndoManager::SetMarks(const int* marks) { std::copy(marks, marks + 16, m_marks.begin()); }

void CUndoManager::SetOwner(int kind, IUndoOwner* owner) { m_owners[kind] = owner; }

void CUndoManager::RemoveOwner(IUndoOwner* owner) {
  for (auto it = m_owners.begin(); it != m_owners.end();)
    it = it->second == owner ? m_owners.erase(it) : std::next(it);
}

void CUndoManager::DiscardKind(int kind) {
  switch (kind) {
    case kUndoNone:
    case kUndoNever:
      break;
    case kUndoTitle:
    case kUndoFolderTitle:
    case kUndoOrder:
    case kUndoMarks:
    case kUndoSectionStart:
    case kUndoSectionEnd:
      DeleteFolderTree(m_strUndoFolder);
      break;
    default: {
      auto it = m_owners.find(kind);
      if (it != m_owners.end()) it->second->DiscardChange(kind);
    }
  }
}

void CUndoManager::Discard() {
  m_strOldStored.clear();
  m_nRenamedTitle = -1;
  m_nRenamedPart2 = 0;
  if (m_nKind == kUndoNone) return;
  int kind = m_nKind;
  m_nKind = kUndoNone;
  DiscardKind(kind);
}

void CUndoManager::DiscardIf(std::initializer_list<int> kinds) {
  if (std::find(kinds.begin(), kinds.end(), m_nKind) != kinds.end()) Discard();
}

bool CUndoManager::Dispatch(int kind) {
  switch (kind) {
    case kUndoTitle: {
      // A folder that is no longer there cannot take its title back.
      if (!m_pFolder) return !m_pFolder.IsSet();
      // The texts go back byte for byte as the card stored them, whatever
      // the code page could make of them.
      if (!m_strOldStored.empty()) return m_pFolder->SetStoredTexts(m_nNumber, m_strOldStored) != 0;
      if (m_nRenamedTitle >= 0)
        return m_pFolder->SetTitle(m_nNumber, m_strOldName, m_nRenamedTitle, m_nRenamedPart2, 0) != 0;
      // The title part the display shows: in the Japanese interface the
      // title with Kana Mode on, else the reading; elsewhere the title, or
      // its second part with Title Mode 1.
      bool japanese = g_nUiLanguage == 2;
      int isTitle = japanese ? (g_bKanaMode ? 1 : 0) : 1;
      int isPart2 = !japanese && UndoHost().TitleMode() ? 1 : 0;
      return m_pFolder->SetTitle(m_nNumber, m_strOldName, isTitle, isPart2, 0) != 0;
    }
    case kUndoFolderTitle:
      if (!m_pFolder) return !m_pFolder.IsSet();
      // A name that could not be written stays to be taken back (the write
      // told the user why).
      if (!m_strOldStored.empty()) return m_pFolder->SetStoredFolderTitles(m_strOldStored) != 0;
      return m_pFolder->SetFolderTitle(m_strOldName, m_nRenamedTitle >= 0 ? m_nRenamedTitle : g_bKanaMode) != 0;
    case kUndoNever:
      return true;
    case kUndoOrder: {
      bool ok = RestoreFolderFiles({}, {});
      if (m_pFolder) m_pFolder->Reload();
      return ok;
    }
    case kUndoMarks:
      return UndoHost().RestoreMarks(m_marks);
    case kUndoSectionStart:
      UndoHost().RestoreSectionStart(m_nRangeStart);
      return true;
    case kUndoSectionEnd:
      UndoHost().RestoreSectionEnd(m_nRangeEnd);
      return true;
    default: {
      auto it = m_owners.find(kind);
      if (it == m_owners.end()) return true;  // nobody keeps a backup for it: nothing to take back
      bool ok = it->second->UndoChange(kind);
      if (ok && kind == kUndoDeleteRecordings) UndoHost().ReloadActiveDrive();
      return ok;
    }
  }
}

bool CUndoManager::Undo() {
  if (m_nKind == kUndoNone) return true;
  UndoHost().SetWaitCursor(true);
  bool ok = Dispatch(m_nKind);
  m_bFailed = !ok;
  if (ok)
    Discard();
  else
    ShowErrorMessage(kMsgUndoIncomplete);  // the backups stay for another try
  UndoHost().SetWaitCursor(false);
  return ok;
}

bool CUndoManager::BackupFolderIndex(CVoiceFolder* folder, const std::string& backupRoot) {
  if (!folder) return false;
  std::string root = backupRoot.empty() ? m_strBackupFolder : backupRoot;
  std::string target = BackupFolderFor(root, folder->GetNumber());
  if (!FileExists(target) && !CreateFolderTree(target)) return false;
  std::string source = folder->GetPath(0);
  RemoveTrailingBackslash(source);
  for (const char* name : {media::kPlmName, media::kTkmName}) {
    std::string copy = target + "/" + name;
    if (FileExists(copy)) continue;  // the first backup within one change counts
    std::string original = media::CardEntryPath(source, name);
    if (!FileExists(original)) continue;  // a folder without that file yet: nothing to keep
    if (!CopyFileExact(original, copy)) return false;
    orv::SetFileAttributesOf(copy, kCardAttributes);
  }
  return true;
}

bool CUndoManager::BackupRecordingChain(CVoiceFolder* folder, int number, const std::string& backupRoot) {
  if (!folder) return false;
  std::string root = backupRoot.empty() ? m_strBackupFolder : backupRoot;
  std::string target = BackupFolderFor(root, folder->GetNumber());
  if (!IsDirectory(target)) return false;
  std::string source = folder->GetPath(0);
  RemoveTrailingBackslash(source);
  std::set<int> seen;
  for (int n = number; n != 0;) {
    if (n < 1 || n > 999 || !seen.insert(n).second) return false;  // a chain that loops or leaves the folder
    std::string name = media::VoiceFileName(n);
    if (!CopyFileExact(media::CardEntryPath(source, name), target + "/" + name)) return false;
    CVoiceInfo info;
    folder->GetInfo(n, info);
    n = info.m_nNextFile;
  }
  return true;
}

bool CUndoManager::BackupFolderTree(CVoiceFolder* folder, const std::string& backupRoot) {
  if (!folder) return false;
  std::string root = WithSlash(backupRoot.empty() ? m_strBackupFolder : backupRoot);
  std::string target = BackupFolderFor(root, folder->GetNumber());
  if (!FileExists(target) && !CreateFolderTree(target)) return false;
  std::string source = folder->GetPath(0);
  RemoveTrailingBackslash(source);
  std::vector<std::string> names;
  if (!ListFolder(source, names)) return false;
  for (const std::string& name : names) {
    std::string path = source + "/" + name;
    if (!IsRegularFile(path)) continue;
    if (!CopyFileExact(path, target + "/" + name)) return false;
  }
  return true;
}

bool CUndoManager::RestoreFolderFiles(const std::string& rootArg, const std::string& backupArg) {
  std::string root = WithSlash(rootArg.empty() ? m_strCardRoot : rootArg);
  std::string backupRoot = WithSlash(backupArg.empty() ? m_strBackupFolder : backupArg);
  std::vector<std::string> names;
  if (!ListFolder(backupRoot, names)) return !FileExists(backupRoot);  // nothing backed up
  std::set<int> numbers;
  for (const std::string& name : names) {
    if (name.size() < 8 || strncasecmp(name.c_str(), "SD_VC", 5) != 0) continue;
    if (!IsDirectory(backupRoot + name)) continue;
    int n = std::atoi(name.substr(name.size() - 3).c_str());
    if (n >= 1 && n <= 999) numbers.insert(n);
  }
  return RestoreCardFolders(root, backupRoot, std::vector<int>(numbers.begin(), numbers.end()));
}

bool RestoreCardFolder(const std::string& root, const std::string& backupRoot, int number) {
  return RestoreCardFolders(root, backupRoot, {number});
}

namespace {
// One file to put back: the backup, its place on the card, and where the
// card's own file was set aside first (empty when there was none).
struct PutBack {
  std::string from, target, aside;
  bool done = false;
};

// One card folder's index files to put back, as one change.
struct IndexPutBack {
  int number = 0;
  std::string card, source;
  media::FolderChange change;
  bool committed = false;
};

bool IsIndexName(const std::string& name) {
  return strcasecmp(name.c_str(), media::kPlmName) == 0 || strcasecmp(name.c_str(), media::kTkmName) == 0;
}

// The change that puts the backup's index files in place of the card's.
bool PlanIndexPutBack(IndexPutBack& put) {
  struct File {
    const char* name;
    bool& changes;
    bool& existed;
    std::vector<uint8_t>& old;
    std::vector<uint8_t>& now;
  } files[] = {{media::kTkmName, put.change.indexChanges, put.change.indexExisted, put.change.oldIndex, put.change.newIndex},
               {media::kPlmName, put.change.orderChanges, put.change.orderExisted, put.change.oldOrder, put.change.newOrder}};
  for (File& f : files) {
    const std::string backup = put.source + "/" + f.name, target = media::CardEntryPath(put.card, f.name);
    if (!IsRegularFile(backup)) continue;
    f.existed = FileExists(target);
    if (!media::ReadWholeFile(backup, f.now) || (f.existed && !media::ReadWholeFile(target, f.old))) {
      MessageBoxWithPath(kMsgCannotRestore, backup);
      return false;
    }
    f.changes = !f.existed || f.old != f.now;
  }
  // The audio of recordings the card lists now and the backup does not
  // (what the change being undone made) goes once the index is back.
  const media::CardListing now = media::ListingOfFolder(put.card);
  std::vector<uint8_t> index = put.change.indexChanges ? put.change.newIndex : put.change.oldIndex;
  const bool indexThere = put.change.indexChanges || put.change.indexExisted;
  const media::CardListing after = media::ListingOf(indexThere ? &index : nullptr,
                                                    put.change.orderChanges ? put.change.newOrder : put.change.oldOrder);
  std::vector<std::string> names;
  ListFolder(put.card, names);
  for (const std::string& name : names) {
    const int n = media::VoiceNumberOf(name);
    if (n == 0 || !now.Lists(n) || after.Lists(n) || FileExists(put.source + "/" + name)) continue;
    put.change.doomed.push_back(put.card + "/" + name);
  }
  return true;
}

// Backup copies of card index files keep read-only only when they had it.
void SetRestoredAttributes(const IndexPutBack& put) {
  for (const char* name : {media::kTkmName, media::kPlmName}) {
    std::optional<unsigned> attributes = orv::GetFileAttributesOf(put.source + "/" + name);
    if (!attributes) continue;
    bool readOnly = (*attributes & orv::kAttrReadOnly) != 0;
    orv::SetFileAttributesOf(media::CardEntryPath(put.card, name),
                             readOnly ? kCardAttributes : kCardAttributes & ~orv::kAttrReadOnly);
  }
}
}  // namespace

bool RestoreCardFolders(const std::string& root, const std::string& backupRoot, const std::vector<int>& numbers,
                        const std::function<void(int, media::FolderChange&)>& adjust) {
  std::string base = root;
  RemoveTrailingBackslash(base);
  std::string asideRoot = backupRoot;
  RemoveTrailingBackslash(asideRoot);
  asideRoot += ".before";
  const std::string sdVoice = media::CardEntryPath(base, media::kSdVoiceName);
  // The audio first, then each folder's index and order files as one
  // change (a kill leaves the folder as before or as after it; the audio
  // put back is noted, so that a kill before the index lists it takes it
  // away again).
  std::vector<PutBack> plan;
  std::vector<IndexPutBack> indexes;
  std::vector<std::string> madeFolders;
  bool ok = true;
  for (int number : numbers) {
    std::string source = BackupFolderFor(backupRoot, number);
    std::string card = media::CardEntryPath(sdVoice, media::CardFolderName(number));
    std::vector<std::string> files;
    if (!ListFolder(source, files)) {
      ok = false;
      break;
    }
    if (!FileExists(card)) {
      if (!CreateFolderTree(card)) {
        MessageBoxWithPath(kMsgCannotRestore, card);
        ok = false;
        break;
      }
      madeFolders.push_back(card);
    }
    for (const std::string& file : files)
      if (IsRegularFile(source + "/" + file) && !IsIndexName(file))
        plan.push_back({source + "/" + file, media::CardEntryPath(card, file), {}});
    indexes.push_back({number, card, source, {}, false});
  }
  for (IndexPutBack& put : indexes) {
    if (!ok) break;
    ok = PlanIndexPutBack(put);
    if (ok && adjust) adjust(put.number, put.change);
  }
  DeleteFolderTree(asideRoot);
  for (size_t i = 0; ok && i < plan.size(); ++i) {
    PutBack& p = plan[i];
    if (FileExists(p.target)) {
      // What the card holds now, to go back to when a later file fails.
      if (!CreateFolderTree(asideRoot) || !CopyFileExact(p.target, asideRoot + "/" + std::to_string(i))) {
        MessageBoxWithPath(kMsgCannotRestore, p.from);
        ok = false;
        break;
      }
      p.aside = asideRoot + "/" + std::to_string(i);
    }
    ok = RestoreCardFile(p.from, p.target);
    p.done = ok;
  }
  for (IndexPutBack& put : indexes) {
    if (!ok) break;
    if (!media::CommitFolderChange(put.card, put.change)) {
      MessageBoxWithPath(kMsgCannotRestore, put.source + "/" + media::kTkmName);
      ok = false;
    }
    put.committed = ok;
    if (ok) SetRestoredAttributes(put);
  }
  if (!ok) {
    // Back to the card as it was before this restore, newest first. The
    // audio a committed folder gave up (`doomed`) is gone and cannot come
    // back here; only restores of a single folder give audio up, and their
    // one folder is never committed when the restore fails.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
      if (!it->committed) continue;
      const media::FolderChange& change = it->change;
      media::FolderChange back;
      back.indexChanges = change.indexChanges && change.indexExisted;
      back.indexExisted = true;
      back.oldIndex = change.newIndex, back.newIndex = change.oldIndex;
      back.orderChanges = change.orderChanges && change.orderExisted;
      back.orderExisted = true;
      back.oldOrder = change.newOrder, back.newOrder = change.oldOrder;
      for (const media::AudioCut& cut : change.cuts)
        if (!cut.onNew) back.cuts.push_back({cut.path, cut.length, true});
      if (!media::CommitFolderChange(it->card, back)) MessageBoxWithPath(kMsgCannotRestore, it->card);
      // The index files this restore made where there were none go (the
      // order file first), so that no index lists the audio that goes next.
      for (const auto& [made, name] : {std::pair(change.orderChanges && !change.orderExisted, media::kPlmName),
                                       std::pair(change.indexChanges && !change.indexExisted, media::kTkmName)}) {
        if (!made) continue;
        const std::string path = media::CardEntryPath(it->card, name);
        orv::SetFileAttributesOf(path, orv::kAttrNormal);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) MessageBoxWithPath(kMsgCannotRestore, path);
      }
    }
    for (auto it = plan.rbegin(); it != plan.rend(); ++it) {
      if (!it->done) continue;
      if (!it->aside.empty())
        RestoreCardFile(it->aside, it->target);
      else
        media::RemoveCardAudio(it->target);
    }
    for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) ::rmdir(it->c_str());
  }
  DeleteFolderTree(asideRoot);
  return ok;
}

/*
 * Turns a root path, or "@" for the attached recorder, into a drive object holding one folder
 * object per recording folder, and keeps a table of such drives. Callers come in through the
 * table, which compares roots in normalised form and loads a drive when it finds none. Loading a
 * card lists the directories, opens the folders, clears leftovers, settles the commit journals and
 * then undoes half-finished moves. That order matters because undoing a move edits the index files
 * the journal may just have restored. A reload destroys the folder objects, so panes are pointed
 * at the new ones by folder number.
 */
#include "media/card/voice_drive.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>

#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/card/media_host.h"
#include "platform/drives/drives.h"
#include "platform/resources/resources.h"

namespace {

constexpr int kRecorderFolderNames = 10114;
// Passed to Open, where it bounds the file numbers a folder hands out and accepts.
constexpr int kCardCapacity = 999;
constexpr int kRecorderCapacity = 99;

// Roots are compared as plain text, so each one passes through here first. "@" stays as it is
// because Load and GetFolderCount test for exactly that string.
std::string NormalRoot(const std::string& root) {
  if (root == "@") return root;
  std::string out = root;
  AppendBackslash(out);
  return out;
}

// The size test keeps the root directory "/" from becoming an empty path.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The card folders below an SD_VOICE folder by number: the directory
// entries whose names start with SD_VC and end in three digits (only the
// last three characters count). The entry named exactly SD_VCnnn (in any
// case) gives the folder's name; else the upper-case name is used.
std::vector<std::string> ListCardFolders(const std::string& sdVoice) {
  // Indexed by folder number, with slot 0 unused. An empty string means there is no such folder,
  // and three digits can't exceed the last slot, 999.
  std::vector<std::string> names(CVoiceDrive::kMaxFolders + 1);
  std::vector<bool> present(CVoiceDrive::kMaxFolders + 1, false);
  DIR* dir = ::opendir(sdVoice.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // Eight characters are the five of the prefix plus three digits, so the digits read below
    // never overlap the prefix.
    if (name == "." || name == ".." || name.size() < 8 || ::strncasecmp(name.c_str(), "SD_VC", 5) != 0) continue;
    const char* tail = name.c_str() + name.size() - 3;
    if (!std::isdigit(uint8_t(tail[0])) || !std::isdigit(uint8_t(tail[1])) || !std::isdigit(uint8_t(tail[2])))
      continue;
    int number = (tail[0] - '0') * 100 + (tail[1] - '0') * 10 + (tail[2] - '0');
    if (number < 1) continue;
    struct stat st {};
    if (::stat((sdVoice + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    present[number] = true;
    if (::strcasecmp(name.c_str(), media::CardFolderName(number).c_str()) == 0) names[number] = name;
  }
  ::closedir(dir);
  for (int number = 1; number <= CVoiceDrive::kMaxFolders; ++number)
    if (present[number] && names[number].empty()) names[number] = media::CardFolderName(number);
  return names;
}

// Holding the table behind a function lets GetInstance create it on first use and ResetForTest
// empty the same slot.
std::unique_ptr<CDriveTable>& TableSlot() {
  static std::unique_ptr<CDriveTable> table;
  return table;
}

}  // namespace

// Every folder pointer handed out earlier is invalid after this. Reload passes m_strRoot itself as
// root, which works because NormalRoot builds a new string before the member is assigned.
void CVoiceDrive::Load(const std::string& root) {
  m_folders.clear();
  m_strRoot = NormalRoot(root);
  if (m_strRoot != "@") {
    m_nRecorderType = kRecorderNone;
    m_nKind = kDriveFixed;
    orv::DriveInfo volume;
    // A path for which no volume is found, or one on a fixed volume, stays kDriveFixed. Only other
    // volumes are tested for being an SD card.
    if (orv::FindDriveAt(m_strRoot, volume) && volume.type != orv::DriveType::Fixed) {
      m_nKind = kDriveRemovable;
      if (CSdCardCheck::GetInstance().IsSdCardPath(m_strRoot)) m_nKind = kDriveSdCard;
    }
    std::string sdVoice = media::CardEntryPath(WithoutSlash(m_strRoot), media::kSdVoiceName);
    std::vector<std::string> names = ListCardFolders(sdVoice);
    // Going up by number leaves m_folders sorted by folder number.
    for (int number = 1; number <= kMaxFolders; ++number) {
      if (names[number].empty()) continue;
      auto folder = std::make_unique<CSdVoiceFolder>();
      folder->Open(number, sdVoice + "/" + names[number], kCardCapacity);
      m_folders.push_back(std::move(folder));
    }
    m_bWriteProtected = IsDriveWriteProtected(m_strRoot);
    if (!m_bWriteProtected) {
      // What killed writes left behind on the card goes now.
      media::RemoveStaleTemporaries(sdVoice);
      for (auto& folder : m_folders) media::RemoveStaleTemporaries(folder->GetPath(0));
    }
    // A change a kill or a failed restore left half done: the index goes
    // back to what the order file still describes, and audio files the
    // interrupted change made or gave up and no index lists go.
    for (auto& folder : m_folders) media::CheckCommitJournal(folder->GetPath(0), !m_bWriteProtected);
    // A move between folders stopped after the recording arrived but before
    // it left its old folder goes back.
    if (!m_bWriteProtected)
      for (auto& folder : m_folders) folder->TakeBackUnfinishedMoves();
    return;
  }
  m_bWriteProtected = 0;
  IRecorderFolders* recorder = RecorderFolders();
  if (!MediaHost().IsRecorderAttached() || !recorder) return;
  m_nRecorderType = recorder->GetRecorderType();
  m_nKind = kDriveRecorder;
  int count = (m_nRecorderType == kRecorderTrc || m_nRecorderType == kRecorderStrc) ? 5 : 4;
  for (int index = 0; index < count; ++index) {
    // The name's resource id follows the index, so index 2 takes 10116. An index for which the
    // recorder returns no folder is skipped, and later folders move up one place in m_folders.
    if (auto folder = recorder->CreateFolder(index, orv::LoadStr(kRecorderFolderNames + index), kRecorderCapacity))
      m_folders.push_back(std::move(folder));
  }
}

void CVoiceDrive::Reload() {
  IMediaHost& host = MediaHost();
  // Must be collected before Load destroys the folders the panes show.
  std::vector<PaneFolderRef> panes = host.PanesShowing(this);
  Load(m_strRoot);
  for (const PaneFolderRef& pane : panes) {
    // A folder that is gone leaves the pane without rows rather than
    // showing another folder's recordings.
    CVoiceFolder* folder = FolderWithNumber(pane.folderNumber);
    // Comes before FindFirstPresent, which asks the host whether this folder object is the CD
    // pane's and otherwise just leaves the cursor at 0.
    host.RepointPane(pane, *this, folder);
    if (pane.cdPane && folder) folder->FindFirstPresent();
  }
}

CVoiceFolder* CVoiceDrive::GetFolder(int index) {
  if (index < 0 || index >= GetFolderCount()) {
    MediaHost().ClearCurrentFolder();
    return nullptr;
  }
  return m_folders[static_cast<size_t>(index)].get();
}

CVoiceFolder* CVoiceDrive::FindFolderByNumber(int number) {
  if (CVoiceFolder* folder = FolderWithNumber(number)) return folder;
  return m_folders.empty() ? nullptr : m_folders.back().get();
}

CVoiceFolder* CVoiceDrive::FolderWithNumber(int number) {
  for (auto& folder : m_folders)
    if (folder->GetNumber() == number) return folder.get();
  return nullptr;
}

int CVoiceDrive::GetFolderCount() {
  // A recorder unplugged after loading counts as having no folders, so GetFolder returns null
  // although the objects are still in m_folders.
  if (m_strRoot == "@" && !MediaHost().IsRecorderAttached()) return 0;
  return static_cast<int>(m_folders.size());
}

CDriveTable& CDriveTable::GetInstance() {
  auto& table = TableSlot();
  if (!table) table.reset(new CDriveTable);
  return *table;
}

void CDriveTable::ResetForTest() { TableSlot().reset(); }

CVoiceDrive* CDriveTable::FindOrAdd(const std::string& root) {
  std::string wanted = NormalRoot(root);
  for (CVoiceDrive* drive : m_slots)
    if (drive && drive->GetRootPath() == wanted) return drive;
  // Owned through a pointer, so the drive's address stays the same when m_made grows.
  m_made.push_back(std::make_unique<CVoiceDrive>());
  CVoiceDrive* drive = m_made.back().get();
  drive->Load(wanted);
  // With all 100 slots taken the drive is still returned and kept alive, but a later call for the
  // same root won't find it and loads another.
  for (auto& slot : m_slots) {
    if (!slot) {
      slot = drive;
      break;
    }
  }
  return drive;
}

void CDriveTable::Remove(const std::string& root) {
  std::string wanted = NormalRoot(root);
  for (auto& slot : m_slots) {
    if (slot && slot->GetRootPath() == wanted) {
      // A later FindOrAdd for this root builds and loads a fresh drive.
      slot = nullptr;
      return;
    }
  }
}

int CDriveTable::GetCount() const {
  int count = 0;
  for (CVoiceDrive* drive : m_slots) count += drive ? 1 : 0;
  return count;
}

CSdCardCheck& CSdCardCheck::GetInstance() {
  static CSdCardCheck check;
  return check;
}

int CSdCardCheck::IsSdCardPath(const std::string& path) {
  orv::DriveInfo volume;
  return orv::FindDriveAt(path, volume) && volume.sdCard ? 1 : 0;
}

int CreateDefaultCardFolder(const std::string& root) {
  std::string base = NormalRoot(root);
  std::string sdVoice = media::CardEntryPath(WithoutSlash(base), media::kSdVoiceName);
  std::string path = media::CardEntryPath(sdVoice, media::CardFolderName(1));
  // An existing folder counts as done, without a look at its index files.
  if (FileExists(path)) return 1;
  if (!CreateFolderTree(path)) return 0;
  // A temporary drive, needed only to get a folder object for the call below. The directory has to
  // exist by now, since Load lists only directories it finds.
  CVoiceDrive drive;
  drive.Load(base);
  CVoiceFolder* folder = drive.FolderWithNumber(1);
  if (!folder) return 0;
  // The last argument says the folder exists, so the index files are written straight into it
  // rather than into a new folder that is renamed afterwards.
  return folder->CreateFolder(path, orv::LoadStr(10101) + "1", orv::LoadStr(10102) + "1", 1) ? 1 : 0;
}

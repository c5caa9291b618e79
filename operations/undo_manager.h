// One level of undo for the last change made to recordings, card folders
// or PC WAV files. The manager remembers which change is pending (its
// UndoKind) and keeps the old values of the small changes made in the main
// window; the operations that keep their own backups (divide, delete,
// combine, auto-titles, PC deletes, date change) register as owners of
// their kinds and are handed Undo and Discard.
//
// The protocol of every undoable change: Discard, save the old state, make
// the change, and SetType only when the saving succeeded.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "media/card/commit_journal.h"
#include "media/card/voice_folder.h"

enum UndoKind : int {
  kUndoNone = 0,
  kUndoTitle = 1,
  kUndoFolderTitle = 2,
  kUndoNever = 3,
  kUndoDivide = 4,
  kUndoOrder = 5,
  kUndoDeleteRecordings = 6,
  kUndoDeleteFolders = 7,
  kUndoMarks = 8,
  kUndoSectionStart = 9,
  kUndoSectionEnd = 10,
  kUndoCombine = 11,
  kUndoAutoTitles = 12,
  kUndoDeletePcFiles = 13,
  kUndoDeletePcFolder = 14,
  kUndoDateChange = 15,
};

// An operation that keeps its own backups for its kinds.
class IUndoOwner {
 public:
  virtual ~IUndoOwner() = default;
  // Takes the change back; false when something could not be restored
  // (the backups are then kept and the undo stays pending).
  virtual bool UndoChange(int kind) = 0;
  // Drops the backups of the change.
  virtual void DiscardChange(int kind) = 0;
};

// What undo asks of the main window: the position bar and the controller's
// current recording (kinds 8 to 10), and the reload of the shown drive.
class IUndoHost {
 public:
  virtual ~IUndoHost() = default;
  // Puts the marks into the position bar and the controller's block of the
  // current recording and writes them into its file; false when the file
  // could not be written.
  virtual bool RestoreMarks(const std::array<int, 16>& /*marks*/) { return true; }
  // The section becomes (start, current end) or (current start, end).
  virtual void RestoreSectionStart(int /*seconds*/) {}
  virtual void RestoreSectionEnd(int /*seconds*/) {}
  // Reloads the drive shown in the active voice pane (after an undone delete).
  virtual void ReloadActiveDrive() {}
  virtual void SetWaitCursor(bool /*on*/) {}
  // The main window's Title Mode (0 title, 1 second title part).
  virtual int TitleMode() { return 0; }
};
// Installs the host (null: none); returns the one before.
IUndoHost* SetUndoHost(IUndoHost* host);
IUndoHost& UndoHost();

class CUndoManager {
 public:
  static CUndoManager* GetInstance();
  // Destroys the singleton (and its undo folder); the next use makes a new
  // one under the work folder of that moment.
  static void DeleteInstance();
  virtual ~CUndoManager();

  bool HasPending() const { return m_nKind != kUndoNone; }
  int GetType() const { return m_nKind; }
  void SetType(int kind) {
    m_nKind = kind;
    m_bFailed = false;
  }
  // The pending change is one whose undo was tried and failed (its
  // backups are all that is left of the card as it was).
  bool LastUndoFailed() const { return m_nKind != kUndoNone && m_bFailed; }
  // Drops the pending undo (and the old values kept for it).
  void Discard();
  // Drops the pending undo only when it is one of the given kinds.
  void DiscardIf(std::initializer_list<int> kinds);
  // Takes the pending change back and then discards it; with none pending,
  // nothing. False when a restore failed: the backups and the pending undo
  // are then kept (and the user was told), so nothing is lost.
  bool Undo();

  void SetFolder(CVoiceFolder* folder) { m_pFolder = folder; }
  void SetNumber(int number) { m_nNumber = number; }
  void SetOldName(const std::string& text) { m_strOldName = text; }
  // The retitled record's texts (kind 1) or the renamed folder's names
  // (kind 2) as the card stored them: undo puts these bytes back; empty for
  // a folder that keeps none (the old name is written then, into the field
  // the rename changed).
  void SetOldStoredTexts(const std::string& bytes) { m_strOldStored = bytes; }
  // The field the rename changed, as the display showed it then: a record's
  // title (isTitle 1, its second part with isPart2 1) or reading, a folder's
  // name A (isTitle 1) or B. A later change of the display (a language
  // switch) does not move the undo to another field. Not given: the field
  // the display shows at the time of the undo.
  void SetRenamedField(int isTitle, int isPart2 = 0) {
    m_nRenamedTitle = isTitle;
    m_nRenamedPart2 = isPart2;
  }
  void SetCardRoot(const std::string& root) { m_strCardRoot = root; }
  void SetMarks(const std::array<int, 16>& marks) { m_marks = marks; }
  void SetMarks(const int* marks);
  void SetRangeStart(int seconds) { m_nRangeStart = seconds; }
  void SetRangeEnd(int seconds) { m_nRangeEnd = seconds; }
  const std::array<int, 16>& GetMarks() const { return m_marks; }
  int GetRangeStart() const { return m_nRangeStart; }
  int GetRangeEnd() const { return m_nRangeEnd; }
  const std::string& GetCardRoot() const { return m_strCardRoot; }
  const std::string& GetUndoFolder() const { return m_strUndoFolder; }
  const std::string& GetBackupFolder() const { return m_strBackupFolder; }

  // Copies of a folder's SD_VOICE.PLM and SD_VOICE.TKM into
  // <backupRoot>/SD_VCnnn (empty backupRoot: the manager's backup folder).
  // An index already backed up there within this change is left as it is:
  // the first backup counts.
  bool BackupFolderIndex(CVoiceFolder* folder, const std::string& backupRoot = {});
  // Copies every file of one recording's chain into <backupRoot>/SD_VCnnn,
  // which must exist (back the index up first).
  bool BackupRecordingChain(CVoiceFolder* folder, int number, const std::string& backupRoot = {});
  // Copies every file of one card folder into <backupRoot>/SD_VCnnn.
  bool BackupFolderTree(CVoiceFolder* folder, const std::string& backupRoot = {});
  // Copies everything a backup root holds back onto the card below root
  // (<root>SD_VOICE/SD_VCnnn, made when missing). Each file that cannot be
  // put back shows 10015 with its path; the rest goes on. True when every
  // file was restored.
  bool RestoreFolderFiles(const std::string& root = {}, const std::string& backupRoot = {});

  // The operations that own their backups register for their kinds.
  void SetOwner(int kind, IUndoOwner* owner);
  void RemoveOwner(IUndoOwner* owner);

 private:
  CUndoManager();
  bool Dispatch(int kind);
  void DiscardKind(int kind);

  int m_nKind = kUndoNone;
  bool m_bFailed = false;
  std::string m_strUndoFolder;
  std::string m_strBackupFolder;
  std::string m_strCardRoot;
  int m_nRangeStart = 0;
  int m_nRangeEnd = 0;
  std::array<int, 16> m_marks{};
  std::string m_strOldName;
  std::string m_strOldStored;
  int m_nRenamedTitle = -1;  // -1: not given
  int m_nRenamedPart2 = 0;
  CFolderRef m_pFolder;  // found again after a reload of its drive
  int m_nNumber = 0;
  std::map<int, IUndoOwner*> m_owners;
};

// The entries of a folder ("." and ".." left out), sorted; false when it
// cannot be listed. Links are never followed by the two tests.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// The folder for a card folder's backup: <backupRoot>SD_VCnnn.
std::string BackupFolderFor(const std::string& backupRoot, int folderNumber);
// Copies one file into a new file at `to` (replacing one there only when
// the copy is complete), giving it the source's attributes and times
// (media::CopyUserFile). Shows nothing.
bool CopyFileExact(const std::string& from, const std::string& to);
// Puts back the files of one card folder's backup (<backupRoot>SD_VCnnn)
// into <root>SD_VOICE/SD_VCnnn, made when missing; true when all were.
bool RestoreCardFolder(const std::string& root, const std::string& backupRoot, int number);
// The same for several card folders at once, all or nothing: the audio
// first, then each folder's index and order files as one change of the
// folder (commit_journal), after which the audio the restored index no
// longer lists goes. When a file cannot be put back (10015 names it),
// every file already put back returns to what the card held before, files
// and folders the restore made are removed, and the answer is false; the
// backups are left as they are. `adjust` may add to a folder's change
// (audio changed where it lies, with the cuts that take it back).
bool RestoreCardFolders(const std::string& root, const std::string& backupRoot, const std::vector<int>& numbers,
                        const std::function<void(int, media::FolderChange&)>& adjust = {});
// Puts one backed-up card file back: normal attributes, copy, then
// read-only, hidden and archive (read-only only when the backup copy was).
// False (after 10015 with the backup's path) when it could not be copied.
bool RestoreCardFile(const std::string& backup, const std::string& target);

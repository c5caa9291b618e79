// A place where recordings live (a mounted volume, a PC folder shown through
// an alias, or the attached recorder "@") with its card folders; the table
// that hands out one drive object per root; the SD-card test.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "media/card/voice_folder.h"

class CVoiceDrive {
 public:
  static constexpr int kMaxFolders = 999;

  CVoiceDrive() = default;
  virtual ~CVoiceDrive() = default;

  // Decides the kind and finds the card folders SD_VOICE/SD_VCnnn below
  // root (or makes the recorder's folders for "@"). Folder objects of an
  // earlier load are destroyed.
  void Load(const std::string& root);
  // Loads the same root again and re-points the panes that show it.
  void Reload();

  // The folder at an index; null (and the controller's current folder
  // forgotten) for an index outside the table.
  CVoiceFolder* GetFolder(int index);
  // The first folder with that number; else the last folder (null when none).
  CVoiceFolder* FindFolderByNumber(int number);
  // The folder with exactly that number; null when there is none.
  CVoiceFolder* FolderWithNumber(int number);
  int GetFolderCount();
  std::string GetRootPath() const { return m_strRoot; }
  int GetKind() const { return m_nKind; }
  int GetRecorderType() const { return m_nRecorderType; }
  int IsRecorder() const { return m_nKind == kDriveRecorder; }
  int IsRemovable() const { return m_nKind == kDriveRemovable; }
  int IsSdCard() const { return m_nKind == kDriveSdCard; }
  int IsWriteProtected() const { return m_bWriteProtected; }

 private:
  int m_bWriteProtected = 0;
  std::vector<std::unique_ptr<CVoiceFolder>> m_folders;
  std::string m_strRoot;
  int m_nKind = kDriveFixed;
  int m_nRecorderType = kRecorderNone;
};

// One drive object per root, for the whole process.
class CDriveTable {
 public:
  static constexpr int kMaxDrives = 100;

  static CDriveTable& GetInstance();
  // The drive with that root, else a new drive loaded with it (kept when a
  // slot is free).
  CVoiceDrive* FindOrAdd(const std::string& root);
  // Empties the slot of the drive with that root; the drive object lives on
  // (panes may still point at it) and the slot is used again.
  void Remove(const std::string& root);
  int GetCount() const;
  // Tests: forgets every drive.
  static void ResetForTest();

 private:
  std::vector<CVoiceDrive*> m_slots = std::vector<CVoiceDrive*>(kMaxDrives, nullptr);
  // Every drive ever made, alive until the process ends.
  std::vector<std::unique_ptr<CVoiceDrive>> m_made;
};

// Whether a drive is an SD card: its volume is an SD/MMC block device.
class CSdCardCheck {
 public:
  static CSdCardCheck& GetInstance();
  // The test is always available here.
  int Load() { return 1; }
  // Whether the volume mounted at `path` (a drive root) is an SD card.
  int IsSdCardPath(const std::string& path);
};

// Creates SD_VOICE/SD_VC001 with empty index files below root when it is
// missing. 1 when the folder is there afterwards.
int CreateDefaultCardFolder(const std::string& root);

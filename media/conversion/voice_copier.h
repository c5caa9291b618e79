// CVoiceCopier copies every file of one recording's chain into a card
// folder without re-encoding (source and target kind are the same), gives
// the new files numbers of that folder and adds their index entries. While
// the controller drags recordings from one folder to another it moves the
// files instead. Whatever fails or is cancelled puts the destination folder
// back as it was before the copy (its files and its index and order files)
// and leaves the source as it was.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/card/voice_info.h"

class IProgress;

// Copies a file in 64 KiB blocks into a new file that takes the target's
// place only when complete, with the source's attributes and times
// (media::CopyUserFile). After each block `step` gets the bytes copied
// so far and stops the copy by answering false (a cancel). A failure shows
// its message (10002 with the path for a source that cannot be opened).
// 1 when copied; 0 leaves no new file and the target as it was.
int CopyFileInBlocks(const std::string& from, const std::string& to, const std::function<bool(int64_t)>& step);

class CVoiceCopier {
 public:
  static constexpr int kMaxChainFiles = 999;

  // The copier, made on first use.
  static CVoiceCopier* GetInstance();
  // Drops the copier (after a change of the work folder; tests).
  static void DeleteInstance();

  CVoiceCopier();
  virtual ~CVoiceCopier();
  CVoiceCopier(const CVoiceCopier&) = delete;
  CVoiceCopier& operator=(const CVoiceCopier&) = delete;

  // Copies the source recording's chain into the target's folder: the
  // target names the folder and the first file's number and carries the
  // record to write (a copy of the source's with the target's kind and
  // titles). Later files of a chain get the folder's next free numbers.
  // With showProgress the progress window's item bar follows the bytes and
  // its Cancel stops the copy. 1 when the whole chain arrived, else 0.
  int CopyRecording(CVoiceItem& source, CVoiceItem& target, IProgress* progress, int showProgress);

  // "<work folder>Orvatell/Copy/": the backup of the destination's index files.
  const std::string& GetWorkFolder() const { return m_strWorkFolder; }
  // The files the last successful move took out of the source folder:
  // (where each was, where it is now), in chain order.
  const std::vector<std::pair<std::string, std::string>>& GetMovedFiles() const { return m_moved; }

 private:
  // How one file reached the destination, so that a rollback can undo it.
  enum class Arrival { Copied, Moved, CopiedForMove };
  struct Handled {
    std::string source, target;
    Arrival how;
  };

  int BackupIndexFiles();
  void RestoreIndexFiles();
  // state: 0 a single file, 1 the first, 2 a middle, 3 the last file of a chain.
  int CopyOneFile(const CVoiceItem& source, const CVoiceItem& target, int state);
  int CopyFileChunked(const std::string& source, const std::string& target);
  void ShowBytes(int64_t done);
  void Rollback();
  void Finish();

  int64_t m_nBytesCopied = 0;
  int64_t m_nBytesToCopy = 0;
  IProgress* m_pProgress = nullptr;
  int m_bShowProgress = 0;
  int m_bMove = 0;
  std::vector<Handled> m_handled;  // every file of the current copy, in order
  std::vector<std::pair<std::string, std::string>> m_moved;
  std::string m_strTargetFolderPath;
  CVoiceFolder* m_pTargetFolder = nullptr;
  std::string m_strWorkFolder;
  bool m_orderExisted = false, m_indexExisted = false;
  bool m_bBatch = false;     // the copy's write batch on the target folder is open
  bool m_bBackedUp = false;  // the index files were backed up instead
};

// Deleting WAV files and folders of the PC pane, with what is deleted
// copied first into the operation's backup folder so that the undo manager
// can put it back (kinds 13 and 14).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "operations/undo_manager.h"

class CDeleteWave : public IUndoOwner {
 public:
  static CDeleteWave* GetInstance();
  static void DeleteInstance();
  ~CDeleteWave() override;

  // Deletes the selected files (full paths) of the WAV list showing
  // `listFolder`. 1 when it ran, 0 when nothing was selected, the user said
  // No, or a file could not be deleted. A file that could not be saved
  // first stays where it is and is reported.
  int DeleteFiles(const std::vector<std::string>& paths, const std::string& listFolder);
  // Deletes the folder selected in the PC tree (not the tree's root) with
  // everything in it. 1 when deleted. A folder holding the program's work
  // folder or its program folder is refused; a delete that fails half way
  // puts back what it took. When not every file could be saved for undo,
  // the user is asked again (No, the default, leaves the folder as it was
  // and the pending undo with it). The pending undo goes only once the
  // delete goes ahead.
  int DeleteFolder(const std::string& folder, const std::string& treeRoot);

  const std::string& GetParentPath() const { return m_strParentPath; }
  const std::string& GetDeletedPath() const { return m_strDeletedPath; }
  int GetFailedCopies() const { return m_nFailedCopies; }
  // 13: the files, otherwise the folder.
  bool Restore(int kind);
  bool UndoChange(int kind) override { return Restore(kind); }
  void DiscardChange(int) override;

  const std::string& GetBackupFolder() const { return m_strBackupFolder; }

 private:
  CDeleteWave();
  bool RestoreFiles();
  bool RestoreFolder();
  // Copies a tree; files that cannot be copied are counted in failed
  // copies. restoring: back into place, files already there kept.
  void CopyTreeRecursive(const std::string& source, const std::string& target, bool restoring);

  std::string m_strWorkFolder;
  std::string m_strBackupFolder;
  std::string m_strParentPath;
  std::string m_strDeletedPath;
  int m_nFailedCopies = 0;
};

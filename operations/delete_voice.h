// Deleting recordings of a voice pane and card folders of a folder list,
// after asking, with what is deleted saved first so that the undo manager
// can put it back (kinds 6 and 7).
//
// Everything to be deleted is backed up before anything is deleted. A
// recording whose files could not be backed up is left on the card and
// reported; the others are deleted and can be undone. A write that fails
// while a recording is taken out of the index puts every recording of the
// operation back as it was. A move by drag (no question) keeps no backup.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media/conversion/converter_links.h"
#include "operations/undo_manager.h"

class CVoiceDrive;
class CVoiceFolder;

// What the enable test of the delete command reads of the active pane.
struct DeletePaneState {
  int listKind = 0;            // 0 main, 1 second, 2 PC, 3 CD
  bool writeProtected = false; // the pane's root is on a write-protected drive
  bool calendar = false;       // the calendar view of pane 0
  bool recorder = false;       // the pane shows the attached recorder
  int selectedRows = 0;        // recordings (or WAV files in the PC pane) selected
  int protectedRows = 0;       // of them, protected
  int stagedRows = 0;          // of them, marked for the CD (pane 3)
  bool folderSelected = false; // a folder is selected in the pane's folder list or tree
  bool treeRootSelected = false;  // the PC tree's root is the selection
  bool folderOnCdRecorder = false;  // pane 3: the current folder is already on the CD writer's drive
};

class CDeleteVoice : public IUndoOwner {
 public:
  static CDeleteVoice* GetInstance();
  static void DeleteInstance();
  ~CDeleteVoice() override;

  // Deletes the rows (the selection in list order) of the pane `listKind`
  // on root. bConfirm: ask, back up for undo, keep protected recordings;
  // without it (a move by drag) no question, no backup, protected ones too.
  // 1 when it ran, 0 when it stopped before deleting.
  int Delete(const VoiceRows& rows, const std::string& root, int bConfirm, int listKind = 0);
  // Deletes the folders of the drive at the given list indexes. 1 when it
  // ran, 0 when refused or cancelled.
  int DeleteFolders(CVoiceDrive& drive, const std::vector<int>& selected);

  static bool CanDelete(const DeletePaneState& pane);
  static bool CanDeleteRecordings(const DeletePaneState& pane);
  static bool CanDeleteFolder(const DeletePaneState& pane);
  static int CountProtected(const VoiceRows& rows);
  static int CountMarked(const VoiceRows& rows, int listKind);

  void SetCardRoot(const std::string& root);
  bool BackupIndex(CVoiceFolder* folder);
  bool BackupChain(CVoiceFolder* folder, int number);
  bool BackupFolder(CVoiceFolder* folder);
  bool RestoreFiles();
  bool Undo();
  void Discard();

  bool UndoChange(int kind) override;
  void DiscardChange(int) override { Discard(); }

  const std::string& GetBackupFolder() const { return m_strBackupFolder; }
  const std::string& GetWorkFolder() const { return m_strWorkFolder; }

 private:
  CDeleteVoice();
  // Puts back what the current backup holds and reloads the folders.
  bool RollBack();

  std::string m_strBackupFolder;
  std::string m_strCardRoot;
  std::string m_strWorkFolder;
  std::vector<CFolderRef> m_touched;  // folders whose index the backup holds
};

// What the panes of the main window ask of the controller that owns them.
// The controller (CVoiceExplorer) implements IPaneHost and registers itself
// with SetPaneHost; the panes never reach the controller any other way.
// Every operation has a harmless default so that a pane works on its own
// (tests, the gallery, the save sheet's lists).
#pragma once
#include <array>
#include <string>

class QWidget;
class CVoiceDrive;
class CVoiceFolder;
class CVoiceItem;
class CFolderListCtrl;
class CVoiceListCtrl;
class ISkinPanel;

// The panes of the main window (ListKind).
enum ListKind : int {
  kListMain = 0,     // main voice pane
  kListSecond = 1,   // second voice pane (ViewMode 3)
  kListPc = 2,       // PC pane: folder tree and WAV list (ViewMode 4)
  kListCd = 3,       // CD staging pane (ViewMode 5)
  kListSaveSheet = 4 // the list inside the save sheet (display only)
};

class IPaneHost {
 public:
  virtual ~IPaneHost() = default;

  // --- State the panes read -------------------------------------------
  virtual int GetActiveKind() { return kListMain; }
  virtual int GetViewMode() { return 1; }
  // The main pane shows the calendar list instead of one folder.
  virtual int IsCalendarMode() { return 0; }
  // File number of a row of the calendar list (-1 for none).
  virtual int GetCalendarRowNumber(int /*row*/) { return -1; }
  // Exchanges two rows of the calendar list's row table.
  virtual void SwapCalendarRows(int /*a*/, int /*b*/) {}
  // A modal operation or an outside program runs: panes ignore mouse moves.
  virtual int IsModalRunning() { return 0; }
  // A folder list could not get a folder icon: lists draw nothing until
  // the drive poll clears it.
  virtual int IsRescanRequested() { return 0; }
  virtual void RequestRescan() {}
  // The unreadable-row message was shown since the last folder selection.
  virtual int IsRowErrorShown() { return 0; }
  virtual void SetRowErrorShown(int /*shown*/) {}
  virtual int GetRecorderState() { return 0; }
  // The attached recorder's model flag (its icon).
  virtual int GetRecorderModelFlag() { return 0; }
  virtual int IsActiveDriveRecorder() { return 0; }
  // Per pane (ListKind 0, 1, 3): its drive, folder list, current folder, list.
  virtual CVoiceDrive* GetDrive(int /*kind*/) { return nullptr; }
  virtual CFolderListCtrl* GetFolderList(int /*kind*/) { return nullptr; }
  virtual CVoiceFolder* GetCurrentFolder(int /*kind*/) { return nullptr; }
  virtual CVoiceListCtrl* GetFileList(int /*kind*/) { return nullptr; }
  // The current recording (root path, folder, number, record).
  virtual const CVoiceItem* GetCurrentPath() { return nullptr; }
  // Interface language (UiLanguage) and the title display mode.
  virtual int GetUiLanguage();
  virtual int GetTitleMode() { return 0; }
  // Channels of what is played (1 or 2).
  virtual int GetPlayChannels() { return 1; }
  // The compact player's display panel while the compact player is shown.
  virtual ISkinPanel* GetMiniPlayerPanel() { return nullptr; }
  // The CD writer's drive root (empty when none) and whether a writable
  // disc is in it.
  virtual std::string GetCdWriterRoot() { return {}; }
  // CD writing is set up (the CD view can open), mounted disc or not.
  virtual int IsCdWritingReady() { return 0; }
  virtual int IsWritableDiscPresent() { return 0; }

  // --- Playback: what the position bar asks ----------------------------
  virtual int GetSelectedCount() { return 0; }
  virtual int GetPlayState() { return 0; }
  virtual int IsSectionRepeat() { return 0; }
  // The current recording is protected (its marks cannot be edited).
  virtual int IsCurrentProtected() { return 0; }
  virtual void TogglePause() {}
  // The bar was moved by the user: the player follows.
  virtual void SeekToSlider() {}
  virtual void UpdateMarkButtons() {}
  // Undo records of the bar's edits: each discards the pending undo first.
  // Marks (kind 8) with the marks before the change; the section start
  // (kind 9) or end (kind 10) with its second before the change.
  virtual void RecordMarksUndo(const std::array<int, 16>& /*before*/) {}
  virtual void RecordSectionUndo(int /*kind*/, int /*seconds*/) {}

  // --- Answers of the operations the context menus offer ----------------
  virtual int CanChangeDate(int /*kind*/) { return 0; }
  virtual int CanPasteRecordings() { return 0; }
  virtual int CanMailImport(int /*kind*/) { return 0; }
  virtual int IsPasteBlockedByRecorder() { return 0; }

  // --- Selection and refresh -------------------------------------------
  virtual void SetActiveList(int /*kind*/, int /*bClearOthers*/, int /*bForce*/) {}
  virtual void SetActiveListWnd(QWidget* /*window*/) {}
  virtual void OnFolderSelected(int /*kind*/) {}
  virtual void SelectFolder(int /*kind*/, int /*bUpdateInfo*/, int /*bKeepSelection*/) {}
  virtual void FillFileList(int /*kind*/, int /*bTwin*/) {}
  virtual void UpdateButtons() {}
  virtual void UpdateInfoBar() {}
  virtual void OnSelectionChanged(int /*bFull*/) {}
  virtual void Stop(int /*bResetPosition*/, int /*bKeep*/) {}
  // The drive combo of a pane lost its drive: the pane's lists are emptied
  // (and the calendar's recording days for the main pane in calendar mode).
  virtual void EmptyPaneLists(int /*kind*/) {}
  virtual void ClearRecordingDays() {}

  // --- Undo -------------------------------------------------------------
  virtual int GetPendingUndoKind() { return 0; }
  virtual void DiscardUndo() {}
  // Before a folder's order changes: discards the pending undo, records
  // undo kind 5 and backs up the folder's index files.
  virtual void BeginReorderUndo(CVoiceFolder* /*folder*/) {}
  // The reorder ended: the undo is kept only when it succeeded.
  virtual void EndReorderUndo(CVoiceFolder* /*folder*/, int /*succeeded*/) {}

  // --- Commands of the recordings list ---------------------------------
  virtual void Play(int /*bFromSelection*/) {}
  virtual void RenameRecording() {}
  virtual void DeleteRecordings() {}
  virtual void Copy() {}
  virtual void Paste() {}
  virtual void AutoTitle() {}
  virtual void ChangeDate() {}
  virtual void SetLockOnSelection(int /*on*/, int /*kind*/) {}
  virtual void MailExport() {}
  virtual void MailImport() {}
  virtual void RunColumnSetup(int /*kind*/) {}
  // Moves the dragged recordings (the active pane's selection) into the
  // folder selected in the kind's folder list; 1 when done.
  virtual int DropRecordings(int /*kind*/) { return 0; }

  // --- Commands of the folder list -------------------------------------
  virtual void RenameFolder() {}
  virtual void CreateFolder() {}
  virtual void DeleteCardFolder() {}
  virtual void SetViewMode(int /*mode*/, int /*bForce*/) {}

  // --- Commands of the PC pane (WAV list and folder tree) ---------------
  // The file and folder operations of the PC pane are there (until then
  // their menu items stay disabled).
  virtual int HasPcFileOperations() { return 0; }
  virtual void DeletePcFiles() {}
  virtual void RenamePcFile() {}
  // The recordings clipboard holds PC files to paste.
  virtual int CanPastePcFiles() { return 0; }
  // New folder (10267), rename (3282) and delete (10266) of the PC folder tree.
  virtual void PcFolderCommand(int /*id*/) {}
};

// The registered host; a host that does nothing until one is registered.
IPaneHost& PaneHost();
// Registers a host (null: the default); returns the one before.
IPaneHost* SetPaneHost(IPaneHost* host);

// Registers a host for the lifetime of a scope (tests, the gallery).
class ScopedPaneHost {
 public:
  explicit ScopedPaneHost(IPaneHost* host) : previous_(SetPaneHost(host)) {}
  ~ScopedPaneHost() { SetPaneHost(previous_); }
  ScopedPaneHost(const ScopedPaneHost&) = delete;
  ScopedPaneHost& operator=(const ScopedPaneHost&) = delete;

 private:
  IPaneHost* previous_;
};

// CVoiceExplorer: the controller of the main window. One object for the
// process; it owns the panes of the main view (recordings lists, folder
// lists, drive combos, time display, info bar), knows which drive and
// folder each pane shows, which pane is active, the current recording, the
// view mode and the calendar mode, and reacts to drives that come and go.
// The view forwards its commands to it; the panes call it through their
// host interface (panes/pane_host.h), the card media through IMediaHost.
#pragma once
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/conversion/converter_links.h"
#include "media/card/media_host.h"
#include "media/playback/player_host.h"
#include "services/dictation/dictation_link.h"
#include "media/card/voice_info.h"
#include "operations/undo_manager.h"
#include "shell/explorer_view.h"
#include "shell/layout.h"

class CDSoundPlayer;
class CSaveSheetDlg;
class CDriveComboBox;
class CPlayerHost;
class CPositionBar;
class CDriveTable;
class CFolderListCtrl;
class CFolderTreeCtrl;
class CInfoBar;
class CRecCalendar;
class CSkinDialog;
class CSkinPanel;
class CSkinSlider;
class CTimeDisplay;
class CVoiceDrive;
class CVoiceFolder;
class CVoiceListCtrl;
class CWaveListCtrl;
class IControlsHost;
class MyListCtrl;
namespace waveedit {
class CWaveEditDlg;
}
class IPaneHost;
class QMimeData;
class QWidget;

// 1 when the dictation program's value ("running", "dictating") is 1.
int ReadNotavoxState(const char* value);

// Lets the options dialog open the dictation properties and offer the
// speech library's default text when a voice is installed.
void InstallDictationOptionHooks();

// PlayState.
enum : int { kPlayStopped = 0, kPlayPlaying = 1, kPlayPaused = 4, kPlayEnded = 5 };

class CVoiceExplorer : public IMediaHost {
 public:
  static constexpr int kMaxCalendarRows = 998001;

  // The controller, made on first use.
  static CVoiceExplorer* GetInstance();
  // Deletes it (the view's destructor); the next GetInstance makes a new one.
  static void DeleteInstance();

  CVoiceExplorer();
  ~CVoiceExplorer() override;

  // --- Initialisation ----------------------------------------------------
  // Connects the controller to the view, creates and fills the panes.
  // 0 when no Sound Drive was chosen (the choice was ended from outside).
  int Init(IExplorerView* view, IExplorerDialogs* dialogs);
  // The choice of the Sound Drive (first start, or the saved one is not
  // there): asked until a drive is chosen; empty when the dialog ended
  // without the user's answer.
  std::string ChooseSoundDrive();
  // The pause between rows of continuous play, in ms, from its text in
  // seconds ("1.5"); 0 when the text is no such number.
  static int RowGapMsFrom(const std::string& text);
  int GetRowGapMs() const { return m_nRowGapMs; }
  // Asks the names of the first four card folders and makes root a card
  // medium with them: 1 when the SD_VOICE tree was made, 0 when cancelled
  // or it cannot be made.
  int CreateSoundDriveTree(const std::string& root);
  void InitCodecChoice();
  void ChooseCodecs();
  void CleanWorkFolder(int atStart);

  // --- Accessors by ListKind ----------------------------------------------
  CVoiceDrive* GetDrive(int kind) const;
  CFolderListCtrl* GetFolderList(int kind) const;
  CVoiceFolder* GetCurrentFolder(int kind) const;
  CVoiceListCtrl* GetFileList(int kind) const;
  CDriveComboBox* GetCombo(int kind) const;
  CInfoBar* GetInfoBar() const { return m_infoBar; }
  CTimeDisplay* GetTimeDisplay() const { return m_timeDisplay; }
  CSkinSlider* GetVolumeSlider() const { return m_pVolumeSlider; }
  CVoiceItem& GetCurrentPath() { return m_current; }
  int GetPlayState() const { return m_nPlayState; }
  int GetRecorderState() const { return m_nRecorderState; }
  // Selected rows of the active list (the WAV list in the PC pane).
  int GetSelectedCount() const;
  // The list whose rows a pane plays: the WAV list for the PC pane, else
  // the pane's recordings list.
  MyListCtrl* RowList(int kind) const;
  int IsActiveDriveRecorder() const;
  int GetActiveKind() const { return m_nActiveKind; }
  int GetViewMode() const { return m_nViewMode; }
  int IsCalendarMode() const { return m_bCalendarMode; }
  int GetCalendarRowNumber(int row) const;
  const std::string& GetSoundDrive() const { return m_strSoundDrive; }
  int GetDefaultCodecKind() const { return m_nDefaultCodecKind; }
  int IsCodecChosen() const { return m_bCodecChosen; }
  void SetActiveListWnd(QWidget* window) { m_pActiveListWnd = window; }
  // The window the controller's dialogs open over.
  QWidget* DialogParent() const { return m_pView ? m_pView->PaneParent() : nullptr; }
  QWidget* GetActiveListWnd() const { return m_pActiveListWnd; }
  void OnHeaderReleased(int kind);

  // --- Drives and device changes -------------------------------------------
  void RescanDrive(int kind, int bActivate, int bKeepUndo);
  void RefreshDrives(int bFromDevice);
  void OnDeviceChange();
  void OnPcPathChanged();
  // Combo 254 shows the volume a PC folder lies on.
  void ShowPcDriveOf(const std::string& path);
  // The view's combo handler: a new entry was chosen in the kind's combo.
  void OnComboSelChange(int kind);
  void ForgetDrive(const std::string& root);
  // The pane lists its drive's folder with that number; 0 when there is none.
  int ShowFolderNumber(int kind, int number);
  void ReloadTwinDrive();
  static int FindFreeFolderNumber(const std::string& root, int max);
  // The attached recorder's state after a device change, given the state
  // before (by default the recorder's own presence test; tests set their own).
  void SetRecorderProbe(std::function<int(int)> probe) { m_recorderProbe = std::move(probe); }

  // --- Lists, selection, calendar ------------------------------------------
  void SelectFolder(int kind, int bUpdateInfo, int bKeepSelection);
  void FillFolderList(int kind, int bTwin);
  // The folder lists of ListKind 3, 1 and 0 that show the drive, listed
  // again after it was reloaded elsewhere; each keeps the folder it shows.
  void RefreshFolderListsOf(CVoiceDrive* drive);
  void OnFolderSelected(int kind);
  void FillFileList(int kind, int bTwin);
  void FillCalendarList();
  void LoadSelection();
  void OnSelectionChanged(int bFull);
  void SetActiveList(int kind, int bClearOthers, int bForce);
  void SetCalendarMode(int on);
  void RefreshCalendar();
  void SelectMonth();
  void ClearDateSelection();
  void SelectAll();
  void InvertSelection();
  void SortByColumn(int column);
  void RunColumnSetup(int kind);
  void EmptyPaneLists(int kind);
  // The main pane's card went while the calendar shows it: its recording
  // days are no longer marked.
  void ClearRecordingDays();
  // Title display: Kana Mode (Japanese interface) and Title Mode (the others).
  void SetKanaMode(int on);
  void SetTitleMode(int mode);

  // --- PC pane, calendar and language ---------------------------------------
  CWaveListCtrl* GetWaveList() const { return m_wavList; }
  CFolderTreeCtrl* GetPcTree() const { return m_pcTree; }
  CRecCalendar* GetCalendar() const { return m_calendar; }
  // The PC tree's selection changed: the WAV list shows its folder.
  void OnPcFolderSelChanged();
  // Switches the interface language (UiLanguage 1 to 6) while the program
  // runs; `confirm` asks the user to keep it (a refusal switches back).
  void ChangeLanguage(int language, const std::function<bool()>& confirm);

  // --- View modes, layout and splitters -------------------------------------
  int SetViewMode(int mode, int force);
  // The view's size handler: the client area is now cx by cy.
  void OnViewResized(int cx, int cy);
  // After the lower area opened or closed: the panes laid out in the size
  // the view really has (a maximised window keeps its size).
  void FitPanesToView();
  void LayoutPanes(const layout::SizeChange& change);
  int MoveUpperSplitter(int dx);
  int MoveLowerSplitter(int dx);
  int MoveHorizontalSplitter(int dy);
  const layout::Geometry& Geometry() const { return m_geometry; }

  // --- Playback ----------------------------------------------------------------
  void Play(int bStopFirst);
  void Stop(int bClearCurrentRow, int bKeepPosition);
  void TogglePause();
  void SetFastForward(int on);
  void SetRewind(int on);
  void PlayPrevious() { PlaySkip(-1); }
  void PlayNext() { PlaySkip(+1); }
  // 1 playing, 4 paused, 0 stopped (the player), 5 playback ended (the
  // player's queued report): the end plays on, repeats or stops.
  void SetPlayState(int state);
  void SetPlayPosition(int seconds, int left, int right);
  void SeekToSlider();
  void NextIndexMark();
  void ToggleSectionRepeat();
  void SetSectionStart();
  void SetSectionEnd();
  void AddIndexMark();
  void RemoveIndexMark();
  void ToggleEffect();
  double GetSpeedFactor();
  int GetEffectLevel() const;
  void VolumeDown();
  void VolumeUp();
  void ToggleMute();
  void ShowRowInDisplays(int row);
  // The view's scroll reports: the position bar, the speed and volume sliders.
  void OnPositionScrolled(int code);
  void OnSpeedScrolled(int code);
  void OnVolumeScrolled();
  CPositionBar* GetPositionBar() const { return m_pPositionBar; }
  int IsSectionRepeat() const { return m_bSectionRepeat; }
  int IsEffectOn() const { return m_bEffectOn; }
  int GetSkipRequest() const { return m_nSkipRequest; }
  bool CurrentIsProtected() const;
  // Undo records of the section and the marks (kinds 8, 9, 10): the last
  // change's old values, for the undo manager.
  static constexpr int kUndoKindMarks = 8, kUndoKindSectionStart = 9, kUndoKindSectionEnd = 10;
  struct UndoRecord {
    int kind = 0;
    std::array<int, 16> marks{};
    int seconds = 0;
  };
  // The pending undo of the marks or the section as the undo manager keeps it.
  UndoRecord PendingUndo() const;
  void RecordMarksUndo(const std::array<int, 16>& before);
  void RecordSectionUndo(int kind, int seconds);
  // The compact player: skin 1 to 3 ("Halvorine_Std.hvs", "_Slim", "_Cellular")
  // runs it modally with the main window hidden; 0 when the skin cannot be
  // loaded (the main window stays as it was).
  int ChangeSkin(int skin);
  // The main window again, after the compact player's closing animation.
  void ShowMainWindow();
  CSkinDialog* GetMiniPlayer() const { return m_pMiniPlayer; }
  CSkinPanel* GetMiniPanel() const;
  // The player and its host, made on first use; released with the view.
  CDSoundPlayer& Player();
  void ReleasePlayer();

  // --- Status ---------------------------------------------------------------------
  void UpdateButtons() { UpdateButtonStates(); }
  // The wave editor on the selected recording; null when it cannot open.
  waveedit::CWaveEditDlg* OpenWaveEditor();
  bool CanOpenWaveEditor() const;
  bool SaveWaveEditToCard(CVoiceItem& target, const std::string& wav);
  // Whether a menu command's operation exists in the program.
  void UpdateButtonStates();
  void UpdateMarkButtons();
  void UpdateInfoBar();
  void UpdateFreeSpace();
  void UpdateMuteButtons();
  // The mute state the buttons show (-1 before they first showed one).
  int ShownMute() const { return m_nShownMute; }
  void UpdateVolumeSlider();
  void OnTick();
  // The pending undo (the undo manager's).
  int GetPendingUndoKind() const;
  void DiscardUndo();

  // --- Commands on recordings, folders and PC files (commands_edit.cpp) ------
  // Whether a command of the edit block is enabled now; -1 when the command
  // is not one of them.
  int EditCommandState(int id);
  // Runs a command of the edit block; false when it is not one of them.
  bool RunEditCommand(int id);
  // The buttons of the edit block (delete, new folder, combine, divide, undo).
  void UpdateEditButtons();
  void DeleteFiles();
  void DeleteRecordings();
  void DeletePcFiles();
  void DeleteFolder();
  void DeleteCardFolder();
  void DeletePcFolder();
  void CreateFolder();
  void Rename();
  void RenameRecording();
  void RenameFolder();
  void RenamePcFile();
  void RenamePcFolder();
  void Combine();
  void Divide();
  void ChangeDate();
  void SetLockOnSelection(int on, int kind);
  void Undo();
  void ClearRecorder();
  void InstallUndoHost();
  void RemoveUndoHost();

  // --- CD writing (explorer_cd.cpp) ------------------------------------------
  // Sets CD writing up at start (g_bCdWriterReady): a writer, the staging
  // and image folders; both are emptied.
  void InitCdWriting();
  // Waits for a writable disc (the wait window) and asks the CD warning;
  // false keeps the view mode.
  bool EnterCdView();
  // The CD pane's drive scan: the disc's index files are staged anew.
  void RescanCdPane(int bActivate, int bKeepUndo);
  // The CD view opens: recordings staged before (the pane was only
  // closed) are listed again; else the pane is scanned.
  void ShowCdPane();
  bool CanBurnCd() const;
  // The burn button: writes the staged recordings; the engine's result
  // (-1 when it could not start).
  int BurnCd();
  // The drive poll in the CD view: a disc taken out ends the CD view.
  void PollCdMedia();
  // Closing the window with staged recordings asks first (10610).
  bool ConfirmCloseWithStagedRecordings();
  std::string CdWriterRoot() override;

  // --- Dictation (explorer_dictation.cpp) ------------------------------------
  bool CanSendToDictation() const;
  bool CanLaunchDictation() const;
  bool CanAutoTitle() const;
  DictationSource DictationSourceOf(int kind) const;
  void SendToNotavox();
  void LaunchNotavox();
  void AutoTitle();

  // --- The companion libraries (explorer_launch.cpp) -------------------------
  // Audio handed back by a library: WAV files with, for a batch, their titles.
  struct IncomingAudio {
    int source = 0;  // save_sheet::SourceKind (0 speech, 1 speech batch, 2 microphone)
    std::vector<std::string> paths, firstTitles, secondTitles;
  };
  // The speech library (2690, 3294); with bStudyFile it opens g_strStudyFile.
  void SendToTalvex(int bStudyFile);
  // g_strStudyFile opened in the speech library; where the library cannot
  // speak (the dictation program holds the engine, or no voice is
  // installed) a message says so and the file is dropped.
  void OpenStudyFile();
  // Why a study file cannot open now: a message id, 0 when it can.
  static int StudyFileRefusal();
  // Their rules: a voice for the speech, the dictation program not
  // running, no calendar.
  bool CanSendToTalvex() const;
  bool CanSendToTapewell() const;
  // The microphone recorder library (2685, 3293).
  void SendToTapewell();
  // The manual of the interface language (10250).
  void OpenManual();
  // The speech library's proposed WAV file name for a PC folder holding
  // `rows` WAV files ("<base><nnn>.wav", numbered on when it exists).
  static std::string ProposedWavName(const std::string& folder, int rows);
  // The save sheet, then the conversion engine: 0 when the audio was taken,
  // -1 when the user cancelled or the import failed. The files of the
  // speech library go only when they were taken; the recorder's stay.
  int OnImportAudio(const IncomingAudio& audio);
  // Replaces the save sheet's modal run (tests answer it).
  void SetSaveSheetRunner(std::function<int(CSaveSheetDlg&)> run) { m_saveSheetRun = std::move(run); }
  // The drive an import of library audio writes to (null otherwise).
  CVoiceDrive* GetImportDrive() const { return m_pImportDrive; }
  // After a library's run: the active pane lists what it handed back.
  void AfterLibraryRun();
  // ---- Transfers between the panes through the conversion engine ----
  void ExportDown();
  // The selected rows of a recordings list, numbers resolved through the
  // calendar's row table where the main list uses one.
  VoiceRows SelectedRows(int kind) const;
  // Every row of a recordings list, the same way.
  VoiceRows AllRows(int kind) const;
  VoiceRows RowsOf(int kind, const std::vector<int>& listRows) const;
  void ImportUp();
  // Whether the transfer down (1) or up (0) can run now.
  bool IsTransferEnabled(int down) const;
  void InstallConverterHosts();
  void RemoveConverterHosts();
  // The folder selected in a voice pane's folder list (null when none), and
  // whether it takes no recordings from here (folder 4 of a TRC recorder).
  CVoiceFolder* SelectedFolder(int kind) const;
  bool TakesNoRecordings(int kind, CVoiceFolder* folder) const;
  // ---- The recording clipboard and drops (commands_transfer.cpp, explorer_drop.cpp) ----
  // Copy: the active pane's selection (recordings, or the WAV list's files).
  void Copy();
  // Paste: the clipboard into the active pane's selected folder (or the
  // WAV list's folder); the pane is refilled.
  void Paste();
  bool CanCopy() const;
  bool CanPaste() const;
  // After recordings came into a pane's card folder from outside (a mail
  // package): the drive is read again and the pane lists that folder (row
  // folderRow of its folder list) with the new rows, as does the other card
  // pane when it shows the same folder. The caller brings the info bar and
  // the buttons up to date.
  void ShowFolderAfterImport(int kind, int folderRow);
  // Moves the active pane's selection into the folder selected in the
  // target pane's folder list; 1 when something moved.
  int DropRecordings(int targetKind);
  int IsDragMove() const { return m_bDragMove; }
  // Files dropped from the desktop onto a pane's list (kind 2: the WAV
  // list): the effect offered while dragging (0 none, 1 copy) and the drop.
  int FileDropEffect(int kind, const QMimeData* data) const;
  int DropFiles(int kind, const QMimeData* data);
  // Recordings of the main pane dragged onto the WAV list are exported
  // into its folder as the transfer button does.
  int RecordingDropOnWaveListEffect() const;
  int DropRecordingsOnWaveList();
  // Lets the recordings lists and the WAV list take files from the desktop.
  void InstallFileDropTargets();
  // A reorder of a card folder's rows (drop or sort): the folder's index
  // files are saved first; the undo is kept only when the reorder succeeded.
  void BeginReorderUndo(CVoiceFolder* folder);
  void EndReorderUndo(CVoiceFolder* folder, int succeeded);

  // The shown title of a recording (title, second part or reading).
  static std::string ShownTitle(const CVoiceInfo& info);

  // --- IMediaHost -------------------------------------------------------------
  bool IsCdPaneActive() override { return m_nActiveKind == 3; }
  bool IsCdPaneFolder(const CVoiceFolder* folder) override { return folder && folder == m_pCdFolder; }
  bool IsRecorderAttached() override { return m_nRecorderState == 1; }
  void ClearCurrentFolder() override { m_current.m_pFolder = nullptr; }
  std::vector<PaneFolderRef> PanesShowing(const CVoiceDrive* drive) override;
  void RepointPane(const PaneFolderRef& pane, CVoiceDrive& drive, CVoiceFolder* folder) override;

  // Flags the panes and the view read.
  int m_bRescanRequested = 0;
  int m_bManualRefresh = 0;
  int m_bButtonsDirty = 0;
  int m_nShownMute = -1;
  int m_bModalRunning = 0;
  int m_bRowErrorShown = 0;

 private:
  CVoiceFolder*& FolderRef(int kind);
  CVoiceDrive*& DriveRef(int kind);
  void CreatePanes();
  void ApplyGeometry();
  void PlaceView(int id);
  layout::Sizes CurrentSizes() const;
  void StoreSizes(const layout::Sizes& s);
  void RestoreCombo(int kind, const std::string& oldRoot);
  int HasCardFolder(const std::string& root) const;
  int CreateFirstCardFolder(const std::string& root);
  void SetModeButtons(int mode);
  void ShowPaneGroup(int mode);
  void SetUpperFolderSingleSelection(bool single);
  void SetLowerFolderSingleSelection(bool single);
  int FirstSelectedRow(int kind) const;
  // The displays for the WAV file of a selected row (the first selected).
  void ShowWaveSelection(int row, int bFull);
  // The position bar's range and the channels of a WAV row; its length in
  // ms, -1 when the file cannot be read.
  int SetWaveRange(int row);
  void PlaySkip(int d);
  void PlayNextRow();
  void SyncSnapshot();
  int SelectionUnsupported();
  std::string CurrentFilePath() const;
  void LoadMarksOfCurrent();
  void SaveMarksIfChanged();
  void SetCurrentRange();
  void UpdateVolumeMarkers();
  bool ListedFolderIsSelected(int kind) const;
  void CreatePcPaneAndCalendar();
  void ClearCdStaging();
  // Ends the notice of a disc without a card folder, when it is up.
  void CloseNoCardFolderNotice();
  // Brings every pane into the language now in force (`leaving`: the one before).
  void ApplyLanguage(int leaving);

  CVoiceDrive* m_pMainDrive = nullptr;
  CVoiceDrive* m_pSecondDrive = nullptr;
  CVoiceDrive* m_pCdDrive = nullptr;
  CVoiceFolder* m_pMainFolder = nullptr;
  CVoiceFolder* m_pSecondFolder = nullptr;
  CVoiceFolder* m_pCdFolder = nullptr;
  int m_nViewMode = 1;
  int m_bCalendarMode = 0;
  int m_bEffectOn = 0;
  int m_nActiveKind = 0;
  CVoiceItem m_current;
  IExplorerView* m_pView = nullptr;
  IExplorerDialogs* m_pDialogs = nullptr;
  int m_nRecorderState = 0;
  int m_bNoCardFolderOpen = 0;  // the CD pane's notice of a disc without a card folder is up
  int m_nCdScan = 0;            // scans of the CD pane so far
  QPointer<QWidget> m_pActiveListWnd;
  int m_bSectionRepeat = 0;
  std::string m_strSoundDrive = "/";
  std::vector<int> m_rowTable;
  int m_bCodecChosen = 0;
  int m_nDefaultCodecKind = 0;
  CDriveTable* m_pDriveTable = nullptr;
  int m_nPlayState = kPlayStopped;
  int m_nRowGapMs = 0;
  int m_nTwinRefill = -1;  // the pane a twin refill was made for
  std::function<int(int)> m_recorderProbe;
  std::function<int(CSaveSheetDlg&)> m_saveSheetRun;
  CVoiceDrive* m_pImportDrive = nullptr;
  int m_nSkipRequest = 0;
  int m_bWaveEditorOpen = 0;
  // The recording a pending marks undo belongs to (its folder's path and number).
  std::string m_strMarksUndoFolder;
  int m_nMarksUndoNumber = 0;
  int m_bDragMove = 0;
  int m_bReorderSaved = 0;
  std::unique_ptr<CPlayerHost> m_playerHost;

  // Panes (owned; children of the view's window).
  CVoiceListCtrl* m_mainList = nullptr;
  CVoiceListCtrl* m_secondList = nullptr;
  CVoiceListCtrl* m_cdList = nullptr;
  CFolderListCtrl* m_mainFolders = nullptr;
  CFolderListCtrl* m_secondFolders = nullptr;
  CFolderListCtrl* m_cdFolders = nullptr;
  CDriveComboBox* m_combos[4] = {};  // 249, 250, 254 (PC), 610 (CD): by ListKind
  CWaveListCtrl* m_wavList = nullptr;
  CFolderTreeCtrl* m_pcTree = nullptr;
  CRecCalendar* m_calendar = nullptr;
  CTimeDisplay* m_timeDisplay = nullptr;
  CInfoBar* m_infoBar = nullptr;
  CSkinSlider* m_pVolumeSlider = nullptr;
  CPositionBar* m_pPositionBar = nullptr;
  CSkinDialog* m_pMiniPlayer = nullptr;
  std::vector<QWidget*> m_owned;

  layout::Geometry m_geometry;
  std::unique_ptr<IPaneHost> m_paneHost;
  std::unique_ptr<IControlsHost> m_controlsHost;
  IPaneHost* m_previousPaneHost = nullptr;
  IControlsHost* m_previousControlsHost = nullptr;
  IMediaHost* m_previousMediaHost = nullptr;
  std::unique_ptr<IUndoHost> m_undoHost;
  IUndoHost* m_previousUndoHost = nullptr;
};

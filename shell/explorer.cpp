// The controller's lifetime, accessors, hosts and status displays.
#include "shell/explorer.h"
#include "shell/launchers.h"

#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundation/controls/host.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/playback/sound_player.h"
#include "media/audio/wave_file.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/wave_list.h"
#include "panes/info_bar.h"
#include "panes/pane_host.h"
#include "panes/position_bar.h"
#include "panes/skin_panel.h"
#include "shell/skin_dialog.h"
#include "panes/time_pos_dlg.h"
#include "panes/time_display.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "services/cd_burner.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "shell/globals.h"
#include "shell/services.h"
#include "shell/wait_cursor.h"

namespace {

// The one controller, created by the first GetInstance and cleared by DeleteInstance; a
// GetInstance after that builds a new one.
CVoiceExplorer* g_explorer = nullptr;
constexpr int kMailExportCommand = 10261, kMailImportCommand = 10262, kCdViewCommand = 10500;

// What the panes ask of the controller.
class ExplorerPaneHost : public IPaneHost {
 public:
  explicit ExplorerPaneHost(CVoiceExplorer& e) : e_(e) {}
  int GetActiveKind() override { return e_.GetActiveKind(); }
  int GetViewMode() override { return e_.GetViewMode(); }
  int IsCalendarMode() override { return e_.IsCalendarMode(); }
  int GetCalendarRowNumber(int row) override { return e_.GetCalendarRowNumber(row); }
  int IsModalRunning() override { return e_.m_bModalRunning; }
  int IsRescanRequested() override { return e_.m_bRescanRequested; }
  void RequestRescan() override { e_.m_bRescanRequested = 1; }
  int IsRowErrorShown() override { return e_.m_bRowErrorShown; }
  void SetRowErrorShown(int shown) override { e_.m_bRowErrorShown = shown; }
  int GetRecorderState() override { return e_.GetRecorderState(); }
  int IsActiveDriveRecorder() override { return e_.IsActiveDriveRecorder(); }
  CVoiceDrive* GetDrive(int kind) override { return e_.GetDrive(kind); }
  CFolderListCtrl* GetFolderList(int kind) override { return e_.GetFolderList(kind); }
  CVoiceFolder* GetCurrentFolder(int kind) override { return e_.GetCurrentFolder(kind); }
  CVoiceListCtrl* GetFileList(int kind) override { return e_.GetFileList(kind); }
  const CVoiceItem* GetCurrentPath() override { return &e_.GetCurrentPath(); }
  int GetUiLanguage() override { return g_nUiLanguage; }
  int GetTitleMode() override { return g_nTitleMode; }
  std::string GetCdWriterRoot() override { return e_.CdWriterRoot(); }
  int IsCdWritingReady() override { return g_bCdWriterReady; }
  void SetActiveList(int kind, int clear, int force) override { e_.SetActiveList(kind, clear, force); }
  void SetActiveListWnd(QWidget* window) override { e_.SetActiveListWnd(window); }
  void OnFolderSelected(int kind) override { e_.OnFolderSelected(kind); }
  void SelectFolder(int kind, int info, int keep) override { e_.SelectFolder(kind, info, keep); }
  void FillFileList(int kind, int twin) override { e_.FillFileList(kind, twin); }
  void UpdateButtons() override { e_.UpdateButtons(); }
  void UpdateInfoBar() override { e_.UpdateInfoBar(); }
  void OnSelectionChanged(int full) override { e_.OnSelectionChanged(full); }
  void Stop(int redraw, int keep) override { e_.Stop(redraw, keep); }
  void EmptyPaneLists(int kind) override { e_.EmptyPaneLists(kind); }
  void ClearRecordingDays() override { e_.ClearRecordingDays(); }
  void DiscardUndo() override { e_.DiscardUndo(); }
  void RunColumnSetup(int kind) override { e_.RunColumnSetup(kind); }
  void SetViewMode(int mode, int force) override { e_.SetViewMode(mode, force); }
  int GetSelectedCount() override { return e_.GetSelectedCount(); }
  int GetPlayState() override { return e_.GetPlayState(); }
  int IsSectionRepeat() override { return e_.IsSectionRepeat(); }
  int IsCurrentProtected() override { return e_.CurrentIsProtected(); }
  void TogglePause() override { e_.TogglePause(); }
  void SeekToSlider() override { e_.SeekToSlider(); }
  void UpdateMarkButtons() override { e_.UpdateMarkButtons(); }
  void RecordMarksUndo(const std::array<int, 16>& before) override { e_.RecordMarksUndo(before); }
  void RecordSectionUndo(int kind, int seconds) override { e_.RecordSectionUndo(kind, seconds); }
  int GetPendingUndoKind() override { return e_.GetPendingUndoKind(); }
  void Play(int bStopFirst) override { e_.Play(bStopFirst); }
  // The answer is yes only for the active pane, because the service command works on the
  // controller's current state. The flag starts false, so a command that is not recognised also
  // counts as disabled.
  int CanMailImport(int kind) override {
    bool enabled = false;
    return kind == e_.GetActiveKind() && shellsvc::IsServiceCommand(kMailImportCommand, e_, &enabled) && enabled;
  }
  void MailExport() override { shellsvc::RunServiceCommand(kMailExportCommand, e_, e_.DialogParent()); }
  void MailImport() override { shellsvc::RunServiceCommand(kMailImportCommand, e_, e_.DialogParent()); }
  ISkinPanel* GetMiniPlayerPanel() override { return e_.GetMiniPanel(); }
  int GetPlayChannels() override { return g_nPlayChannels; }
  void AutoTitle() override { e_.AutoTitle(); }
  // The state must be exactly 1; any other value of command 606 counts as not available.
  int CanChangeDate(int kind) override { return kind == e_.GetActiveKind() && e_.EditCommandState(606) == 1; }
  void RenameRecording() override { e_.RenameRecording(); }
  void DeleteRecordings() override { e_.DeleteFiles(); }
  void ChangeDate() override { e_.ChangeDate(); }
  void SetLockOnSelection(int on, int kind) override { e_.SetLockOnSelection(on, kind); }
  void RenameFolder() override { e_.RenameFolder(); }
  void CreateFolder() override { e_.CreateFolder(); }
  void DeleteCardFolder() override { e_.DeleteFolder(); }
  int HasPcFileOperations() override { return 1; }
  void DeletePcFiles() override { e_.DeleteFiles(); }
  void RenamePcFile() override { e_.RenamePcFile(); }
  // Maps the PC folder tree's menu ids to controller calls; an id not listed here is ignored.
  void PcFolderCommand(int id) override {
    if (id == 10267) e_.CreateFolder();
    else if (id == 10266) e_.DeleteFolder();
    else if (id == 3282) e_.RenamePcFolder();
  }
  // The recording clipboard and the drops.
  void Copy() override { e_.Copy(); }
  void Paste() override { e_.Paste(); }
  int DropRecordings(int kind) override { return e_.DropRecordings(kind); }
  // Pane 2 holds PC files and the others hold recordings. One clipboard test serves both kinds,
  // and the active pane decides which of these two queries may say yes.
  int CanPasteRecordings() override { return e_.CanPaste() && e_.GetActiveKind() != 2; }
  int CanPastePcFiles() override { return e_.CanPaste() && e_.GetActiveKind() == 2; }
  void BeginReorderUndo(CVoiceFolder* folder) override { e_.BeginReorderUndo(folder); }
  void EndReorderUndo(CVoiceFolder* folder, int succeeded) override { e_.EndReorderUndo(folder, succeeded); }

 private:
  CVoiceExplorer& e_;
};

// What the skinned controls ask of the main program.
class ExplorerControlsHost : public IControlsHost {
 public:
  explicit ExplorerControlsHost(CVoiceExplorer& e) : e_(e) {}
  Deliverable GetDeliverable() const override { return Deliverable::MainProgram; }
  bool IsModalOperationRunning() override { return e_.m_bModalRunning != 0; }
  void MoveUpperSplitter(int dx) override { e_.MoveUpperSplitter(dx); }
  void MoveLowerSplitter(int dx) override { e_.MoveLowerSplitter(dx); }
  void MoveHorizontalSplitter(int dy) override { e_.MoveHorizontalSplitter(dy); }
  bool GetFolderHeights(int& upper, int& lower) override {
    upper = g_nFolderHeight1;
    lower = g_nFolderHeight2;
    return true;
  }
  // Finds the pane by comparing header addresses. Kind 2 is left out of the loop because
  // GetFileList(2) falls back to the main list; a header that matches none of the three is
  // reported as 2.
  int HeaderKind(const MyHeaderCtrl& header) override {
    for (int kind : {0, 1, 3})
      if (CVoiceListCtrl* list = e_.GetFileList(kind); list && list->Header() == &header) return kind;
    return 2;
  }
  void OnHeaderReleased(int kind) override { e_.OnHeaderReleased(kind); }
  void RefreshAllRows(int kind) override {
    if (CVoiceListCtrl* list = e_.GetFileList(kind)) list->RefreshAllRows();
  }
  int UiLanguage() override { return g_nUiLanguage; }
  // Called on press, on release (pressed 0) and on auto-repeat. Fast forward and rewind react to
  // the press and release alone, volume steps on every pressed call including repeats, and the
  // time dialog's step buttons receive each call while that dialog exists.
  void DoRepeatAction(CRepeatButton& button, int pressed, int repeat) override {
    switch (button.GetDlgCtrlID()) {
      case 1020:
        if (repeat) break;
        // State 4 is the fast-forward picture and 1 the normal playing one, matching the values
        // UpdateButtonStates derives from the seek request. Rewind below uses 3.
        if (CSkinPanel* panel = e_.GetMiniPanel()) panel->SetAnimationState(pressed ? 4 : 1);
        e_.SetFastForward(pressed);
        break;
      case 1015:
        if (repeat) break;
        if (CSkinPanel* panel = e_.GetMiniPanel()) panel->SetAnimationState(pressed ? 3 : 1);
        e_.SetRewind(pressed);
        break;
      case 1040: if (pressed) e_.VolumeDown(); break;
      case 1045: if (pressed) e_.VolumeUp(); break;
      case 201: if (CTimePosDlg* dlg = CTimePosDlg::Current()) dlg->StartStepBack(pressed); break;
      case 202: if (CTimePosDlg* dlg = CTimePosDlg::Current()) dlg->StartStepForward(pressed); break;
    }
  }
  void RenameListBoxItem(MyListBox& box) override { RenameProfileListItem(box); }
  void ShowMainWindow() override { e_.ShowMainWindow(); }

 private:
  CVoiceExplorer& e_;
};

}  // namespace

// The pointer is assigned only after the constructor returns, so nothing run from the constructor
// may call GetInstance: it would start building a second controller.
CVoiceExplorer* CVoiceExplorer::GetInstance() {
  if (!g_explorer) g_explorer = new CVoiceExplorer;
  return g_explorer;
}

// The pointer stays set while the destructor runs, so code called during the teardown still
// reaches this object.
void CVoiceExplorer::DeleteInstance() {
  delete g_explorer;
  g_explorer = nullptr;
}

// Each calendar row starts at -1, meaning no recording. The constructor then installs this
// controller as the host for panes, controls and media, and keeps the earlier hosts so that the
// destructor can put them back.
CVoiceExplorer::CVoiceExplorer() : m_rowTable(kMaxCalendarRows, -1) {
  DeleteWaveEditWorkFolder();
  m_paneHost = std::make_unique<ExplorerPaneHost>(*this);
  m_controlsHost = std::make_unique<ExplorerControlsHost>(*this);
  m_previousPaneHost = SetPaneHost(m_paneHost.get());
  m_previousControlsHost = SetControlsHost(m_controlsHost.get());
  m_previousMediaHost = SetMediaHost(this);
  InstallConverterHosts();
  InstallUndoHost();
}

// The order matters: the player goes first, while the hosts are still installed. The earlier hosts
// are then restored in the reverse order of their installation, before the host objects, which
// hold references to this controller, are destroyed as members.
CVoiceExplorer::~CVoiceExplorer() {
  ReleasePlayer();
  DeleteWaveEditWorkFolder();
  CDictationLink::DeleteInstance();
  // The companion libraries go with the controller.
  CTalvexRunner::DeleteInstance();
  CRecorderLauncher::DeleteInstance();
  g_bExplorerReady = 0;
  RemoveConverterHosts();
  RemoveUndoHost();
  SetMediaHost(m_previousMediaHost);
  SetControlsHost(m_previousControlsHost);
  SetPaneHost(m_previousPaneHost);
  // Owned objects are deleted last and newest first, so one that relies on an earlier one goes
  // before it.
  for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it) delete *it;
}

// Returns the member itself so that callers can assign to it. Any kind other than 1 or 3 means the
// main pane, so a caller must not pass 2 expecting a separate slot.
CVoiceFolder*& CVoiceExplorer::FolderRef(int kind) {
  return kind == 1 ? m_pSecondFolder : kind == 3 ? m_pCdFolder : m_pMainFolder;
}

CVoiceDrive*& CVoiceExplorer::DriveRef(int kind) {
  return kind == 1 ? m_pSecondDrive : kind == 3 ? m_pCdDrive : m_pMainDrive;
}

// Unlike DriveRef, this gives null for an unknown kind, and so for pane 2, which has no card
// drive.
CVoiceDrive* CVoiceExplorer::GetDrive(int kind) const {
  return kind == 0 ? m_pMainDrive : kind == 1 ? m_pSecondDrive : kind == 3 ? m_pCdDrive : nullptr;
}

CFolderListCtrl* CVoiceExplorer::GetFolderList(int kind) const {
  return kind == 0 ? m_mainFolders : kind == 1 ? m_secondFolders : kind == 3 ? m_cdFolders : nullptr;
}

// Kind 2 falls back to the main folder here, and to the main list in GetFileList. Code that
// handles the PC pane must test for 2 first, as RowList does.
CVoiceFolder* CVoiceExplorer::GetCurrentFolder(int kind) const {
  return kind == 1 ? m_pSecondFolder : kind == 3 ? m_pCdFolder : m_pMainFolder;
}

CVoiceListCtrl* CVoiceExplorer::GetFileList(int kind) const {
  return kind == 1 ? m_secondList : kind == 3 ? m_cdList : m_mainList;
}

CDriveComboBox* CVoiceExplorer::GetCombo(int kind) const { return kind >= 0 && kind < 4 ? m_combos[kind] : nullptr; }

int CVoiceExplorer::GetSelectedCount() const {
  MyListCtrl* list = RowList(m_nActiveKind);
  return list ? list->GetSelectedCount() : 0;
}

// The list whose rows the user sees in a pane, including the WAV list of pane 2. Selection and row
// counts go through this rather than GetFileList.
MyListCtrl* CVoiceExplorer::RowList(int kind) const {
  if (kind == 2) return m_wavList;
  return GetFileList(kind);
}

int CVoiceExplorer::IsActiveDriveRecorder() const {
  if (m_nActiveKind == 2) return 0;
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  return drive ? drive->IsRecorder() : 0;
}

// Translates a calendar row to a recording number. Rows outside the table give -1, which callers
// treat as no recording.
int CVoiceExplorer::GetCalendarRowNumber(int row) const {
  return row >= 0 && row < kMaxCalendarRows ? m_rowTable[row] : -1;
}

void CVoiceExplorer::OnHeaderReleased(int kind) {
  if (kind == 2) {
    if (m_wavList) m_wavList->SyncColumnLayout();
    return;
  }
  if (CVoiceListCtrl* list = GetFileList(kind)) list->ReadColumnLayout();
}

// The language and then a mode flag choose one title field. There is no fallback to the other
// field: if the chosen one is empty, string 10100 is shown even when the other holds text.
std::string CVoiceExplorer::ShownTitle(const CVoiceInfo& info) {
  std::string text;
  if (g_nUiLanguage == kUiJapanese) text = g_bKanaMode ? info.m_strTitle : info.m_strReading;
  else text = g_nTitleMode == 1 ? info.m_strTitle2 : info.m_strTitle;
  return text.empty() ? orv::LoadStr(10100) : text;
}

// Records which panes show a drive and the number of the folder in each. Numbers are kept instead
// of pointers because they stay meaningful when the drive's folder objects are replaced;
// RepointPane then takes the new pointer. A null drive gives an empty list.
std::vector<PaneFolderRef> CVoiceExplorer::PanesShowing(const CVoiceDrive* drive) {
  std::vector<PaneFolderRef> panes;
  for (int kind : {0, 1, 3})
    if (drive && GetDrive(kind) == drive && GetCurrentFolder(kind))
      panes.push_back({kind, GetCurrentFolder(kind)->GetNumber(), kind == 3});
  return panes;
}

// Moves a pane from its old folder object to a new one, including the current item, the list rows
// and the folder rows. It does nothing if the pane has since switched to another drive. The old
// pointer is only compared here, never followed.
void CVoiceExplorer::RepointPane(const PaneFolderRef& pane, CVoiceDrive& drive, CVoiceFolder* folder) {
  int kind = pane.pane;
  if (GetDrive(kind) != &drive) return;
  CVoiceFolder* old = GetCurrentFolder(kind);
  FolderRef(kind) = folder;
  if (m_current.m_pFolder == old) m_current.m_pFolder = folder;
  CVoiceListCtrl* list = GetFileList(kind);
  if (list) {
    // With no folder left the rows would refer to nothing, so they are removed; otherwise just the
    // rows that pointed at the old folder are changed.
    if (!folder) list->DeleteAllItems();
    else
      for (int row = 0; row < list->GetItemCount(); ++row)
        if (list->GetRowFolder(row) == old) list->SetRowFolder(row, folder);
  }
  // Folder rows point at the drive's folders as they are now.
  if (CFolderListCtrl* folders = GetFolderList(kind))
    for (int row = 0; row < folders->GetItemCount() && row < drive.GetFolderCount(); ++row)
      folders->SetItemData(row, QVariant::fromValue(static_cast<void*>(drive.GetFolder(row))));
}

// --- Status ------------------------------------------------------------------

void CVoiceExplorer::UpdateButtonStates() {
  // Without a view there is nothing to enable. Otherwise the selection, row count, drive type and
  // play state are read once here, and the rules below combine them, so call this after any of
  // them changes.
  if (!m_pView) return;
  const int sel = GetSelectedCount();
  MyListCtrl* active = RowList(m_nActiveKind);
  const int rows = active ? active->GetItemCount() : 0;
  const bool rec = IsActiveDriveRecorder();
  const bool cal = m_bCalendarMode && m_nActiveKind == 0;
  const bool playing = m_nPlayState == kPlayPlaying, paused = m_nPlayState == kPlayPaused;
  // The sign gives the direction: below zero is rewind, above zero is fast forward, and zero is no
  // seek. Without a player host it counts as zero and the player is not asked.
  const int seek = m_playerHost ? Player().GetSeekRequest() : 0;
  IExplorerView& v = *m_pView;

  if (m_pPositionBar) m_pPositionBar->EnableBar(sel > 0);
  v.EnableControl(331, sel > 0);
  v.EnableControl(1005, rows > 0);
  v.EnableControl(1055, sel > 0 && !rec);
  // Section repeat cannot outlive its conditions: once the selection is empty or the drive is a
  // recorder, it is switched off and its markers are cleared. This must precede the code below
  // that draws the repeat button from the flag.
  if (!(sel > 0 && !rec) && m_bSectionRepeat) {
    m_bSectionRepeat = 0;
    if (m_pPositionBar) m_pPositionBar->SetRangeMarkers(0, 0);
  }
  // While a seek is running the two seek buttons keep their present state, so a button being held
  // down is not changed under the user's finger. The mini player follows the same rule.
  if (seek == 0) {
    v.EnableControl(1020, playing && !rec);
    v.EnableControl(1015, playing && !rec);
  }
  v.EnableControl(1010, playing);
  if (playing || paused) {
    v.SetButtonBitmaps(1005, 3043, 1009, 3043, 1007);
    v.EnableControl(1000, true);
    v.EnableControl(1010, true);
    // During playback several selected recordings are enough, but when stopped exactly one must be
    // selected. With 3 of 10 rows selected these two buttons are enabled while playing and
    // disabled once stopped.
    v.EnableControl(1025, sel >= 1 && rows >= 2);
    v.EnableControl(1030, sel >= 1 && rows >= 2);
  } else {
    v.SetButtonBitmaps(1005, 1008, 1009, 1006, 1007);
    v.EnableControl(1000, false);
    v.EnableControl(1010, false);
    v.EnableControl(1025, sel == 1 && rows >= 2);
    v.EnableControl(1030, sel == 1 && rows >= 2);
  }
  v.SetButtonBitmaps(1010, paused ? 3044 : 1013, 1014, paused ? 3044 : 1011, 1012);
  if (m_pMiniPlayer) {
    // A mini player panel may lack some of the buttons, so an id it does not have is skipped.
    auto enable = [this](int id, bool on) {
      if (CSkinButton* b = m_pMiniPlayer->Button(id)) b->setEnabled(on);
    };
    if (CSkinButton* play = m_pMiniPlayer->Button(1005)) play->SetNamedBitmaps(skin::PlayBitmaps(playing || paused));
    if (CSkinButton* pause = m_pMiniPlayer->Button(1010)) pause->SetNamedBitmaps(skin::PauseBitmaps(paused));
    enable(1005, rows > 0);
    enable(1010, playing || paused);
    enable(1000, playing || paused);
    if (seek == 0) enable(1015, playing && !rec), enable(1020, playing && !rec);
    enable(1025, sel >= 1 && rows >= 2);
    enable(1030, sel >= 1 && rows >= 2);
    // Picks the panel's picture: 0 stopped, 1 playing, 2 paused, 3 rewinding, 4 fast forwarding.
    // Paused is tested first, so a pause during a seek shows 2, not 3 or 4.
    m_pMiniPlayer->Panel()->SetAnimationState(paused ? 2 : playing ? (seek < 0 ? 3 : seek > 0 ? 4 : 1) : 0);
  }
  v.SetButtonBitmaps(1055, m_bSectionRepeat ? 3114 : 1058, 1059, m_bSectionRepeat ? 3114 : 1056, 1057);
  // With several recordings selected a section inside one of them has no meaning, so the markers
  // span the whole bar. The two buttons below likewise need exactly one selected recording.
  if (m_bSectionRepeat && sel > 1 && m_pPositionBar)
    m_pPositionBar->SetRangeMarkers(m_pPositionBar->GetMin(), m_pPositionBar->GetMax());
  v.EnableControl(1060, m_bSectionRepeat && sel == 1);
  v.EnableControl(1065, m_bSectionRepeat && sel == 1);
  v.EnableControl(1050, m_nActiveKind != 2);
  // The PC pane has no effect, so entering it clears the flag for good; returning to a card pane
  // does not switch it back on. The picture and the two controls below read the flag, so this line
  // must come first.
  if (m_nActiveKind == 2) m_bEffectOn = 0;
  v.SetButtonBitmaps(1050, m_bEffectOn ? 3041 : 1053, 1054, m_bEffectOn ? 3041 : 1051, 1052);
  v.ShowControl(3086, m_bEffectOn);
  v.ShowControl(332, m_bEffectOn);
  // Button 1150 exists for the user only in view mode 5, and even there it is enabled only when a
  // disc can be burned.
  v.ShowControl(1150, m_nViewMode == 5);
  v.EnableControl(1150, m_nViewMode == 5 && CanBurnCd());
  v.EnableControl(1100, true);  // the card-folder (alias) list
  v.EnableControl(1140, CanOpenWaveEditor());
  v.EnableControl(2535, IsTransferEnabled(1));
  v.EnableControl(2530, IsTransferEnabled(0));
  UpdateEditButtons();
  v.EnableControl(1090, CanCopy());
  v.EnableControl(1130, CanPaste());
  v.EnableControl(2690, CanSendToTalvex());
  v.EnableControl(2685, CanSendToTapewell());
  v.EnableControl(1125, CanSendToDictation());
  v.EnableControl(2680, CanLaunchDictation());
  (void)cal;
  SyncSnapshot();
  UpdateMarkButtons();
}

// Sets the buttons that depend on the play position as well as on the selection. It is separate
// from UpdateButtonStates, which ends by calling it, so that the position bar can refresh these
// few alone through the pane host.
void CVoiceExplorer::UpdateMarkButtons() {
  if (!m_pView) return;
  IExplorerView& v = *m_pView;
  const int sel = GetSelectedCount();
  const bool rec = IsActiveDriveRecorder();
  const bool voice = m_nActiveKind != 2;
  // The PC pane has no card drive, so the drive stays null there and write protection reads as
  // false. Rules that need a real drive must test the pointer too.
  CVoiceDrive* drive = voice ? GetDrive(m_nActiveKind) : nullptr;
  const bool wp = drive && drive->IsWriteProtected();
  const bool prot = CurrentIsProtected(), staged = m_current.m_info.m_bStaged != 0;
  CPositionBar* bar = m_pPositionBar;
  // Each rule on its own: nothing here ends the update early.
  // Divide follows the position, as the mark buttons do: one recording of
  // the main or second card pane, cut strictly inside its length.
  bool divide = false;
  // Both comparisons are strict because a cut at either end would leave an empty part: on a bar
  // from 0 to 60, positions 1 to 59 allow it.
  if (bar && (m_nActiveKind == 0 || m_nActiveKind == 1) && sel == 1 && !rec && drive && !wp && !prot && !staged)
    divide = bar->GetPos() > bar->GetMin() && bar->GetPos() < bar->GetMax();
  v.EnableControl(1085, divide);
  // The flag is filled in by FindMarkAtPos, whose return value is not needed. It stays false when
  // the conditions fail, which includes a position at the very end of the bar.
  bool canAdd = false;
  if (bar && sel >= 1 && !rec && voice && !prot && !staged && !wp && bar->GetPos() < bar->GetMax())
    bar->FindMarkAtPos(&canAdd);
  v.EnableControl(1070, canAdd && m_current.m_pFolder);
  bool remove = false, next = false;
  if (bar && sel > 0 && voice && !rec && !staged && !prot) {
    const bool any = posbar::MarkCount(bar->Marks()) > 0;
    // The bar counts whole seconds and marks are in milliseconds, so 999 is added to cover the
    // whole current second. At position 12 the limit is 12999: a first mark at 12400 enables
    // removal, one at 13000 does not unless a mark is selected. The 64-bit cast keeps the product
    // from overflowing.
    remove = any && (static_cast<int64_t>(bar->GetPos()) * 1000 + 999 >= bar->GetFirstMark() ||
                     bar->GetSelectedMark() >= 0);
  }
  if (bar && sel > 0 && voice && !rec && !wp) next = posbar::MarkCount(bar->Marks()) > 0;
  v.EnableControl(1075, remove);
  v.EnableControl(1080, next);
}

// Only these four are tested again, with the same checks as UpdateButtonStates. The other program
// can start or stop without any event reaching this one, so its state has to be polled.
void CVoiceExplorer::OnTick() {
  // The dictation buttons follow the dictation program's state.
  if (!m_pView) return;
  m_pView->EnableControl(2685, CanSendToTapewell());
  m_pView->EnableControl(2690, CanSendToTalvex());
  m_pView->EnableControl(1125, CanSendToDictation());
  m_pView->EnableControl(2680, CanLaunchDictation());
}

// Sums up the active pane from scratch on each call. For the PC pane that means opening every
// listed file, so the cost grows with the list.
void CVoiceExplorer::UpdateInfoBar() {
  if (!m_infoBar) return;
  if (m_nActiveKind == 2) {
    // The WAV files listed: their count, playing time and size on disk.
    if (!m_wavList) return;
    const int rows = m_wavList->GetItemCount();
    m_infoBar->SetListCount(rows);
    m_infoBar->SetFolderFileCount(rows);
    int64_t ms = 0, bytes = 0;
    for (int row = 0; row < rows; ++row) {
      const std::string path = m_wavList->GetItemPath(row);
      CWaveFile wave;
      int length = 0;
      // A file whose header cannot be read adds no playing time, but it still counts as a row and
      // its size is still added.
      if (wave.GetInfo(path, length)) ms += length;
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      // Sizes are rounded up to whole kilobytes for each file: 1500 bytes count as 2048. The
      // error-code form of file_size does not throw, and a file that has vanished is skipped.
      if (!ec) bytes += static_cast<int64_t>((size + 1023) / 1024 * 1024);
    }
    m_infoBar->SetTotalSeconds(static_cast<int>(ms / 1000));
    m_infoBar->SetSize(bytes);
    return;
  }
  CVoiceListCtrl* list = GetFileList(m_nActiveKind);
  const int rows = list->GetItemCount();
  m_infoBar->SetListCount(rows);
  const bool cal = m_bCalendarMode && m_nActiveKind == 0;
  // Outside calendar mode the count comes from the current folder, or is 0 without one. In
  // calendar mode the rows have to be added up first, so it is set after the loop.
  if (!cal) m_infoBar->SetFolderFileCount(m_current.m_pFolder ? m_current.m_pFolder->GetStoredCount() : 0);
  int64_t ms = 0, bytes = 0;
  int files = 0;
  for (int row = 0; row < rows; ++row) {
    CVoiceFolder* folder = list->GetRowFolder(row);
    // A calendar row finds its recording through the row table, while in a plain list the row's
    // position in its folder gives the number. Either way -1 means there is none.
    int number = cal ? GetCalendarRowNumber(row) : folder ? folder->NumberAt(row) : -1;
    if (!folder || number < 0) continue;  // a damaged entry adds nothing
    CVoiceInfo info;
    folder->GetInfo(number, info);
    // Milliseconds are added up before the division, so fractions are not lost per recording: 1500
    // and 1700 give 3 seconds, not 1 + 1. The 64-bit sum leaves room for long lists.
    ms += info.m_nLength;
    bytes += (info.m_nChainBytes + 1023) / 1024 * 1024;
    // A calendar row stands for a whole chain of files, so two rows with chains of 3 and 1 count
    // as 4 files.
    if (cal) files += folder->ChainLength(number);
  }
  m_infoBar->SetTotalSeconds(static_cast<int>(ms / 1000));
  m_infoBar->SetSize(bytes);
  if (cal) m_infoBar->SetFolderFileCount(files);
}


// Shows the free space of whatever the active pane writes to. The wait cursor lasts until the
// method returns by any path, since asking a disk or a recorder can take time.
void CVoiceExplorer::UpdateFreeSpace() {
  if (!m_infoBar) return;
  CWaitCursor wait;
  if (m_nActiveKind == 2) {
    // The free space of the disk that holds the PC folder.
    const std::string path = m_pcTree ? m_pcTree->GetSelectedPath() : std::string();
    // FormatFreeSpace takes kilobytes, hence the division. With no folder selected the text is
    // left empty rather than showing zero.
    m_infoBar->SetTexts(path.empty() ? QString() : panes::FormatFreeSpace(orv::DriveFreeBytes(path) / 1024), {});
    return;
  }
  // Handled before the drive is looked up, so the disc pane shows its space even when no drive
  // object is set for it.
  if (m_nActiveKind == 3) {
    // What the disc still takes, less what is staged.
    const int mb = CCdBurner::GetFreeMB();
    // Megabytes become kilobytes: 700 gives 716800. A zero or negative answer shows as 0, and the
    // cast comes before the multiplication so that the product is formed in 64 bits.
    m_infoBar->SetTexts(panes::FormatFreeSpace(mb > 0 ? static_cast<uint64_t>(mb) * 1024 : 0), {});
    return;
  }
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  // A pane without a drive clears the text, so the figure of the previously active pane does not
  // linger.
  if (!drive) {
    m_infoBar->SetTexts({}, {});
    return;
  }
  std::string root = drive->GetRootPath();
  if (drive->IsRecorder()) {
    CUsbRecorder& recorder = CUsbRecorder::GetInstance();
    // The recorder reports its own free space, since it is not read as a disk path. When
    // disconnected it counts as 0, and a negative answer is raised to 0 below because the unsigned
    // cast would turn it into a huge number.
    const int kb = recorder.IsConnected() ? recorder.GetFreeKBytes() : 0;
    m_infoBar->SetTexts("IC:" + panes::FormatFreeSpace(static_cast<uint64_t>(std::max(kb, 0))), {});
    return;
  }
  // The drive combo names the drive; the bar shows its free space alone.
  m_infoBar->SetTexts(panes::FormatFreeSpace(orv::DriveFreeBytes(root) / 1024), {});
}

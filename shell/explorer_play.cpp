// The controller's playback: the transport, the end of a row, the section
// and the index marks, speed, effect and the speakers' volume.
#include <algorithm>

#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "platform/settings/settings.h"
#include "media/card/card_files.h"
#include "media/conversion/converter_links.h"
#include "media/playback/sound_player.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"
#include "media/playback/volume_mixer.h"
#include "operations/unsupported.h"
#include "panes/position_bar.h"
#include "panes/skin_panel.h"
#include "shell/language_manager.h"
#include "shell/skin_dialog.h"
#include <QWidget>
#include "panes/time_display.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "shell/explorer.h"
#include "operations/undo_manager.h"
#include "shell/globals.h"

namespace {
// Indexed by the position of control 331, where position 1 is normal speed and position 3, for
// example, gives 2.03. GetSpeedFactor checks for 0 to 4, so the table and that check must change
// together.
constexpr double kSpeeds[5] = {0.7, 1.0, 1.4, 2.03, 2.82};
}  // namespace

// The player's reports, on the user-interface thread.
class ExplorerPlayerHost : public CPlayerHost {
 public:
  explicit ExplorerPlayerHost(CVoiceExplorer& e) : e_(e) {}
  void SetPlayState(int state) override { e_.SetPlayState(state); }
  void SetPlayPosition(int second, int left, int right) override { e_.SetPlayPosition(second, left, right); }
  // kPlayEnded is a report, not a lasting state: SetPlayState replaces it at once with playing or
  // stopped and then decides which row follows.
  void PlayerStopped() override { e_.SetPlayState(kPlayEnded); }

 private:
  CVoiceExplorer& e_;
};

// The host is created and attached on the first call. A null m_playerHost therefore means that
// this explorer has not used the player yet, and Stop, SeekToSlider and SyncSnapshot test it to
// avoid attaching one needlessly.
CDSoundPlayer& CVoiceExplorer::Player() {
  if (!m_playerHost) {
    m_playerHost = std::make_unique<ExplorerPlayerHost>(*this);
    CDSoundPlayer::GetInstance().SetHost(m_playerHost.get());
  }
  return CDSoundPlayer::GetInstance();
}

void CVoiceExplorer::ReleasePlayer() {
  if (!m_playerHost) return;
  CDSoundPlayer& player = CDSoundPlayer::GetInstance();
  player.ClearSeekRequest();
  player.Close();
  // The player must let go of the host before the host is destroyed, or it would keep a dangling
  // pointer. The next call of Player() attaches a new one.
  player.SetHost(nullptr);
  m_playerHost.reset();
}

// Gathers what the player needs from the controls into one copy and hands it to the host. Whatever
// changes speed, effect, section or skip request has to call this for the player to learn of it.
// Before the first Player() call it does nothing, which is why Play fetches the player first.
void CVoiceExplorer::SyncSnapshot() {
  if (!m_playerHost) return;
  PlayerSnapshot s;
  s.speed = GetSpeedFactor();
  s.effectLevel = GetEffectLevel();
  s.channels = g_nPlayChannels;
  s.skipRequest = m_nSkipRequest;
  s.sectionRepeat = m_bSectionRepeat != 0;
  if (m_pPositionBar) {
    s.rangeMin = m_pPositionBar->GetMin();
    s.rangeMax = m_pPositionBar->GetMax();
    s.sectionStart = m_pPositionBar->GetSectionStart();
    s.sectionEnd = m_pPositionBar->GetSectionEnd();
  }
  MyListCtrl* list = RowList(m_nActiveKind);
  // True only while the playing row is the first of the selected ones: with rows 2, 3 and 5
  // selected, row 2 gives true and row 3 false. A current row of -1 never counts.
  s.firstSelectedPlaying = list && list->GetCurrentItem() >= 0 && list->GetSelectedItems().size() > 0 &&
                           list->GetSelectedItems().front() == list->GetCurrentItem();
  m_playerHost->SetSnapshot(s);
}

// Callers give up on any result other than 0. The WAV list is not checked and gives 0.
int CVoiceExplorer::SelectionUnsupported() {
  if (m_nActiveKind == 2) return 0;
  return CheckUnsupportedFiles(SelectedRows(m_nActiveKind));
}

// Not a pure query: for the WAV list and for a recorder it also pushes the speed slider back to
// position 1. An open wave editor gives 1.0 too but leaves the slider alone.
double CVoiceExplorer::GetSpeedFactor() {
  if (!m_pView) return 1.0;
  if (m_nActiveKind == 2 || IsActiveDriveRecorder()) {
    if (m_pView->GetControlPos(331) != 1) m_pView->SetControlPos(331, 1);
    return 1.0;
  }
  if (m_bWaveEditorOpen) return 1.0;
  const int pos = m_pView->GetControlPos(331);
  return pos >= 0 && pos <= 4 ? kSpeeds[pos] : 1.0;
}

int CVoiceExplorer::GetEffectLevel() const {
  // Level 0 means off, so a switched-on effect is held to at least 1 even with its slider at 0.
  return m_bEffectOn && m_pView ? std::clamp(m_pView->GetControlPos(332), 1, 10) : 0;
}

// Does more than display: for a recording it also makes the row the current one, filling m_current
// and g_nPlayChannels. Marks still to be saved for the previous recording must be written before
// this runs, because SaveMarksIfChanged writes to whatever m_current names.
void CVoiceExplorer::ShowRowInDisplays(int row) {
  if (m_nActiveKind == 2) {
    if (!m_wavList) return;
    if (m_timeDisplay) m_timeDisplay->SetStatusText(QString::fromStdString(m_wavList->GetItemName(row)));
    if (CSkinPanel* panel = GetMiniPanel()) panel->SetRowNumbers(row + 1, m_wavList->GetItemCount());
    return;
  }
  CVoiceListCtrl* list = GetFileList(m_nActiveKind);
  if (!list) return;
  CVoiceFolder* folder = list->GetRowFolder(row);
  const bool cal = m_nActiveKind == 0 && m_bCalendarMode;
  // Calendar rows have their own table of recording numbers, filled with the list; otherwise the
  // folder translates the row into a number.
  int number = cal ? GetCalendarRowNumber(row) : folder ? folder->NumberAt(row) : -1;
  if (!folder || number < 0) {
    // A row without a folder or number loses the selection, and m_current keeps its former
    // recording.
    list->DeselectAll();
    return;
  }
  m_current.m_pFolder = folder;
  m_current.m_nNumber = number;
  folder->GetInfo(number, m_current.m_info);
  g_nPlayChannels = m_current.m_info.m_nCodecKind == 7 || m_current.m_info.m_nCodecKind == 8 ? 2 : 1;
  if (m_timeDisplay) m_timeDisplay->SetStatusText(QString::fromStdString(ShownTitle(m_current.m_info)));
  if (CSkinPanel* panel = GetMiniPanel()) panel->SetRowNumbers(row + 1, list->GetItemCount());
  // While a recording plays, the bar may hold marks that are not in the file yet; reading the
  // header again would overwrite them.
  if (m_nPlayState == kPlayStopped) LoadMarksOfCurrent();
}

// Empty when there is no current recording or its folder has no path.
std::string CVoiceExplorer::CurrentFilePath() const {
  if (!m_current.m_pFolder) return {};
  // A recording staged for the CD lies in the writer's staging area.
  const std::string folder = m_current.m_pFolder->GetPath(m_current.m_info.m_bStaged ? 1 : 0);
  if (folder.empty()) return {};
  return folder + "/" + media::VoiceFileName(m_current.m_nNumber);
}

void CVoiceExplorer::LoadMarksOfCurrent() {
  if (!m_pPositionBar) return;
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  // Recordings on a recorder show no marks: the stored ones are zeroed and the bar is given none,
  // so those of the previous recording do not linger.
  if (!m_current.m_pFolder || (drive && drive->IsRecorder())) {
    m_current.m_marks.fill(0);
    m_pPositionBar->SetIndexMarks(nullptr, false);
    return;
  }
  ReadVoiceHeaderMarks(CurrentFilePath(), m_current);
  posbar::Marks marks{};
  for (int i = 0; i < 16; ++i) marks[i] = static_cast<int>(m_current.m_marks[i]);
  m_pPositionBar->SetIndexMarks(&marks, false);
}

// Carries the marks from the bar to m_current and from there to the file's header. It has to run
// while m_current is still the recording they were set on, so SetPlayState calls it before moving
// to another row.
void CVoiceExplorer::SaveMarksIfChanged() {
  if (!m_pPositionBar || m_nActiveKind == 2) return;
  posbar::Marks marks;
  const bool modified = m_pPositionBar->GetIndexMarks(marks);
  if (!modified) return;
  for (int i = 0; i < 16; ++i) m_current.m_marks[i] = static_cast<uint32_t>(marks[i]);
  // Cleared ahead of the folder check, so that dropped marks do not count as changed again on the
  // next call.
  m_pPositionBar->ClearModified();
  // Without a folder there is no file to write: the marks are dropped.
  if (!m_current.m_pFolder) return;
  WriteVoiceHeaderMarks(CurrentFilePath(), m_current, 0);
}

// The length is in milliseconds and the bar in whole seconds: 2500 gives a range of 0 to 2, 400
// gives 0 to 1, and no recording gives 0 to 0. With section repeat on, the section is reset to the
// whole range; otherwise both markers go to 0.
void CVoiceExplorer::SetCurrentRange() {
  if (!m_pPositionBar) return;
  if (m_nActiveKind == 2) {
    SetWaveRange(m_wavList ? m_wavList->GetCurrentItem() : -1);
    return;
  }
  // A recording shorter than a second still has a bar of one second.
  const int seconds = m_current.m_pFolder ? std::max(1, m_current.m_info.m_nLength / 1000) : 0;
  m_pPositionBar->SetRange(0, seconds, true);
  m_pPositionBar->SetRangeMarkers(0, m_bSectionRepeat ? seconds : 0, true);
}

// --- Transport -------------------------------------------------------------------

void CVoiceExplorer::Play(int bStopFirst) {
  m_nSkipRequest = 0;
  // A paused recording resumes where it was; in any other state but stopped the call is ignored.
  // PlayNextRow and PlaySkip therefore see to it that the state is stopped first.
  if (m_nPlayState == kPlayPaused) {
    Player().TogglePause();
    return;
  }
  if (m_nPlayState != kPlayStopped) return;
  // Play(0) skips this when one row follows another. Stop would clear the player's seek request,
  // which is still needed below to choose the starting second.
  if (bStopFirst) Stop(1, 0);
  MyListCtrl* list = RowList(m_nActiveKind);
  if (!list || list->GetItemCount() == 0) return;
  int row = list->GetSelectedItem(0);
  if (row < 0) {
    // With nothing selected, the whole list is selected and plays from its first row.
    list->SelectAll();
    OnSelectionChanged(1);
    row = 0;
  }
  if (bStopFirst && SelectionUnsupported()) return;
  if (row != list->GetCurrentItem()) ShowRowInDisplays(row);
  list->SetCurrentItem(row);
  list->EnsureVisible(row);
  CDSoundPlayer& player = Player();
  bool opened = false;
  if (m_nActiveKind == 2) {
    // Playing through several files, the bar spans the one that plays.
    if (list->GetSelectedCount() > 1) SetWaveRange(row);
    SyncSnapshot();
    player.Close();
    opened = player.OpenWaveFile(m_wavList->GetItemPath(row), 0);
  } else {
    LoadSelection();
    if (!m_current.m_pFolder) return;
    if (list->GetSelectedCount() > 1 && m_pPositionBar)
      m_pPositionBar->SetRange(0, std::max(1, m_current.m_info.m_nLength / 1000), true);
    SyncSnapshot();
    opened = player.OpenRecording(m_current);
  }
  if (!opened) {
    // The row was marked as current before opening; on failure the mark is taken back, so that no
    // row looks as if it were playing.
    list->SetCurrentItem(-1);
    UpdateButtons();
    return;
  }
  int s = m_pPositionBar ? m_pPositionBar->GetPos() : 0;
  int lo = 0, hi = 1;
  if (m_pPositionBar) {
    lo = m_bSectionRepeat ? m_pPositionBar->GetSectionStart() : m_pPositionBar->GetMin();
    // The upper limit is exclusive. A section ends at its marker, while the plain range gets one
    // more second so that its last position is still accepted.
    hi = m_bSectionRepeat ? m_pPositionBar->GetSectionEnd() : m_pPositionBar->GetMax() + 1;
  }
  if (s < lo) s = lo;
  // A position at or past the end starts over, except when playing backwards (-1), which has to
  // begin there. With a section of 3 to 8, position 8 becomes 3 in normal play but stays 8 in
  // reverse; position 1 becomes 3 in both.
  if (player.GetSeekRequest() != -1 && s >= hi) s = lo;
  player.SeekMs(s * 1000);
  if (!player.Start()) {
    list->SetCurrentItem(-1);
    UpdateButtons();
  }
}

void CVoiceExplorer::Stop(int bClearCurrentRow, int bKeepPosition) {
  // Kept from before the wait, since the player's reports change m_nPlayState through
  // SetPlayState.
  const int was = m_nPlayState;
  MyListCtrl* list = RowList(m_nActiveKind);
  // Cleared before the player is waited for: an end report that finds no current row makes
  // SetPlayState return early instead of going on to the next selected row.
  if (bClearCurrentRow && list) list->SetCurrentItem(-1);
  if (m_playerHost) {
    CDSoundPlayer& player = Player();
    player.ClearSeekRequest();
    if (was != kPlayStopped || player.IsWorkerRunning()) player.PlayAndWait();
  }
  m_nPlayState = kPlayStopped;
  if (was != kPlayStopped) {
    if (!bKeepPosition) {
      if (m_pPositionBar) m_pPositionBar->SetPos(0);
      if (m_timeDisplay) m_timeDisplay->SetTime(0);
    }
    if (m_timeDisplay) m_timeDisplay->SetLevels(0, 0);
    UpdateButtons();
  }
  // Marks changed while playing reach the file now; without a folder they
  // are dropped, and the player is closed all the same.
  SaveMarksIfChanged();
  // An open wave editor keeps the player open.
  if (m_playerHost && !m_bWaveEditorOpen) Player().Close();
}

void CVoiceExplorer::TogglePause() {
  if (m_nPlayState == kPlayStopped) return;
  Player().TogglePause();
  if (m_timeDisplay) m_timeDisplay->SetLevels(0, 0);
}

void CVoiceExplorer::SetFastForward(int on) {
  // Switching on needs a recording in play, but switching off is passed on in every state, so a
  // released button always reaches the player. SetRewind follows the same rule.
  if (m_nPlayState == kPlayStopped && on) return;
  Player().SetFastForward(on);
  if (on) UpdateButtons();
  else UpdateButtons();
}

void CVoiceExplorer::SetRewind(int on) {
  if (m_nPlayState == kPlayStopped && on) return;
  Player().SetRewind(on);
  UpdateButtons();
}

// A negative d goes to the previous row, any other to the next. While playing, only a request is
// left here, and SetPlayState changes the row when the end report arrives; a second press before
// that is ignored. Stopped or paused, the row changes at once.
void CVoiceExplorer::PlaySkip(int d) {
  if (m_nSkipRequest != 0) return;
  if (m_nPlayState != kPlayStopped && m_nPlayState != kPlayPaused) {
    m_nSkipRequest = d;
    SyncSnapshot();
    return;
  }
  // Read before Stop, which resets the state. A paused player goes on to play the new row, a
  // stopped one only selects it.
  const bool paused = m_nPlayState == kPlayPaused;
  Stop(0, 0);
  MyListCtrl* list = RowList(m_nActiveKind);
  if (!list) return;
  d < 0 ? list->SelectPrevious(paused) : list->SelectNext(paused);
  if (!paused) {
    if (SelectionUnsupported()) return;
    if (m_pPositionBar) m_pPositionBar->SetPos(0);
    if (m_timeDisplay) m_timeDisplay->SetTime(0), m_timeDisplay->SetLevels(0, 0);
  }
  OnSelectionChanged(paused ? 0 : 1);
  if (paused) Play(0);
  m_nSkipRequest = 0;
}

// Ordinary states only refresh the buttons. An end report chooses what comes next, in this order:
// nothing if Stop cleared the current row, then a waiting skip, then the neighbouring row of a
// multiple selection, then the repeated section, and otherwise the end of play.
void CVoiceExplorer::SetPlayState(int state) {
  if (state == m_nPlayState) return;
  m_nPlayState = state;
  if (state != kPlayEnded) {
    UpdateButtons();
    return;
  }
  CDSoundPlayer& player = Player();
  m_nPlayState = player.IsPlaying() ? kPlayPlaying : kPlayStopped;
  // Must come before any change of row below, while m_current is still the recording that was
  // playing.
  SaveMarksIfChanged();
  MyListCtrl* list = RowList(m_nActiveKind);
  const int n = list ? list->GetSelectedCount() : 0;
  const int seek = player.GetSeekRequest();
  auto endOfPlay = [&] {
    if (list) list->SetCurrentItem(-1);
    player.SetPosition(0);
    SetPlayPosition(0, 0, 0);
    // Set separately because SetPlayPosition leaves the bar alone while the user holds it.
    if (m_pPositionBar) m_pPositionBar->SetPos(0);
    player.ClearSeekRequest();
    player.Close();
  };
  if (!list || list->GetCurrentItem() < 0) {
    UpdateButtons();
    return;
  }
  if (m_nSkipRequest != 0) {
    const int d = m_nSkipRequest;
    // Taken back before the new row starts, as PlaySkip refuses to act while a request is waiting.
    m_nSkipRequest = 0;
    d < 0 ? list->SelectPrevious(true) : list->SelectNext(true);
    if (m_pPositionBar) m_pPositionBar->SetPos(0);
    OnSelectionChanged(0);
    if (SelectionUnsupported()) list->SetCurrentItem(-1);
    else PlayNextRow();
    UpdateButtons();
    return;
  }
  if (n > 1) {
    const std::vector<int> selected = list->GetSelectedItems();
    const int last = selected.empty() ? -1 : *std::max_element(selected.begin(), selected.end());
    const int first = selected.empty() ? -1 : *std::min_element(selected.begin(), selected.end());
    const int current = list->GetCurrentItem();
    // A request of -1 means that playback ran backwards to the start, so the previous row follows,
    // entered near its end.
    if (seek == -1) {
      if (current != first || m_bSectionRepeat) {
        list->SelectPrevious(true);
        OnSelectionChanged(0);
        // The previous recording and its range have to be loaded first, because the starting
        // position is worked out from them.
        ShowRowInDisplays(list->GetCurrentItem());
        LoadSelection();
        SetCurrentRange();
        if (m_pPositionBar) {
          int end = m_bSectionRepeat ? m_pPositionBar->GetSectionEnd() : m_pPositionBar->GetMax();
          // One second before the end, so that there is something left to play backwards: a
          // recording of 12500 ms has a range up to 12 and is entered at 11.
          m_pPositionBar->SetPos(std::max(0, end - 1));
        }
        PlayNextRow();
      } else {
        endOfPlay();
      }
    } else if (current != last || m_bSectionRepeat) {
      // The gap between rows is kept only in normal play; with a seek request active the next row
      // follows at once.
      if (seek == 0) orv::Clock().SleepMs(m_nRowGapMs);
      list->SelectNext(true);
      if (m_pPositionBar) m_pPositionBar->SetPos(0);
      OnSelectionChanged(0);
      PlayNextRow();
    } else {
      endOfPlay();
    }
  } else if (m_bSectionRepeat) {
    orv::Clock().SleepMs(m_nRowGapMs);
    if (m_pPositionBar) {
      // With a section of 3 to 8, playing backwards starts again at 7 and normal play at 3.
      if (seek == -1) {
        if (m_pPositionBar->GetSectionEnd() > 0) m_pPositionBar->SetPos(m_pPositionBar->GetSectionEnd() - 1);
      } else {
        m_pPositionBar->SetPos(m_pPositionBar->GetSectionStart());
      }
    }
    PlayNextRow();
  } else {
    endOfPlay();
  }
  UpdateButtons();
}

// The state is forced to stopped because Play ignores a call in any state but stopped or paused,
// and the player may still have reported itself as playing.
void CVoiceExplorer::PlayNextRow() {
  // The row's own range when one row plays on; the whole selection's rows
  // each get theirs.
  m_nPlayState = kPlayStopped;
  Play(0);
}

void CVoiceExplorer::SetPlayPosition(int seconds, int left, int right) {
  // Held to the recording's whole seconds: with 9700 ms, a report of 10 is shown as 9.
  if (m_nActiveKind != 2 && m_current.m_pFolder) seconds = std::min(seconds, m_current.m_info.m_nLength / 1000);
  if (m_timeDisplay) {
    m_timeDisplay->SetTime(seconds);
    if (m_nPlayState == kPlayPaused) m_timeDisplay->SetLevels(0, 0);
    else m_timeDisplay->SetLevels(left, right);
  }
  // While the user drags the bar, the player's reports must not pull it away.
  if (m_pPositionBar && !m_pPositionBar->IsGrabbed()) m_pPositionBar->SetPos(seconds);
}

void CVoiceExplorer::SeekToSlider() {
  UpdateMarkButtons();
  if (!m_pPositionBar) return;
  const int s = m_pPositionBar->GetPos();
  if (m_timeDisplay) m_timeDisplay->SetTime(s);
  // When stopped, moving the bar is enough, since Play reads its position on starting.
  if (m_playerHost && m_nPlayState != kPlayStopped) Player().SeekMs(s * 1000);
}

void CVoiceExplorer::OnPositionScrolled(int code) {
  if (IsActiveDriveRecorder() || !m_pPositionBar) return;
  if (code == posbar::kPageLeft) m_pPositionBar->SetPosNotify(std::max(0, m_pPositionBar->GetPos()));
  // The end of a scroll brings no new position; the codes before it have already sought.
  if (code != posbar::kEndScroll) SeekToSlider();
}

void CVoiceExplorer::OnSpeedScrolled(int code) {
  // The message waits for the slider to be let go, so dragging does not raise it repeatedly. The
  // slider is put back before the box opens.
  if (code == posbar::kThumbPosition && m_pView) {
    if (m_nActiveKind == 2) {
      m_pView->SetControlPos(331, 1);
      orv::ShowMessageBoxId(10207, MB_OK | MB_ICONINFORMATION);
    } else if (IsActiveDriveRecorder()) {
      m_pView->SetControlPos(331, 1);
      orv::ShowMessageBoxId(10199, MB_OK | MB_ICONINFORMATION);
    }
  }
  SyncSnapshot();
}

void CVoiceExplorer::NextIndexMark() {
  if (m_nActiveKind == 2 || IsActiveDriveRecorder() || !m_pPositionBar) return;
  if (SelectionUnsupported()) return;
  if (GetSelectedCount() < 1) return;
  m_pPositionBar->JumpToNextMark();
  SeekToSlider();
}

// --- Section and marks -------------------------------------------------------------

void CVoiceExplorer::ToggleSectionRepeat() {
  if (SelectionUnsupported() || !m_pPositionBar) return;
  m_bSectionRepeat = !m_bSectionRepeat;
  if (m_bSectionRepeat) {
    m_pPositionBar->SetRangeMarkers(m_pPositionBar->GetMin(), m_pPositionBar->GetMax());
  } else {
    m_pPositionBar->SetRangeMarkers(0, 0);
    // Whatever undo is waiting goes, one for index marks included.
    DiscardUndo();
  }
  SyncSnapshot();
  UpdateButtons();
}

void CVoiceExplorer::SetSectionStart() {
  if (SelectionUnsupported() || !m_pPositionBar) return;
  const int p = m_pPositionBar->GetPos(), end = m_pPositionBar->GetSectionEnd();
  // The start must lie before the end, so a section is at least one second long. With section
  // repeat off both markers are 0, and nothing happens.
  if (p >= end) return;
  RecordSectionUndo(kUndoKindSectionStart, m_pPositionBar->GetSectionStart());
  m_pPositionBar->SetRangeMarkers(p, end);
  SyncSnapshot();
  UpdateButtons();
}

void CVoiceExplorer::SetSectionEnd() {
  if (SelectionUnsupported() || !m_pPositionBar) return;
  const int p = m_pPositionBar->GetPos(), start = m_pPositionBar->GetSectionStart();
  if (p <= start) return;
  RecordSectionUndo(kUndoKindSectionEnd, m_pPositionBar->GetSectionEnd());
  m_pPositionBar->SetRangeMarkers(start, p);
  SyncSnapshot();
  UpdateButtons();
}

bool CVoiceExplorer::CurrentIsProtected() const {
  return m_current.m_pFolder && m_current.m_pFolder->IsProtected(m_current.m_nNumber);
}

// Changes the marks in the bar only; SaveMarksIfChanged writes them to the file when playback
// stops or ends. Recordings that are protected, staged or on a recorder or write-protected drive
// are refused without a message.
void CVoiceExplorer::AddIndexMark() {
  if (m_nActiveKind == 2 || !m_pPositionBar) return;
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  if (SelectionUnsupported() || (drive && (drive->IsWriteProtected() || drive->IsRecorder()))) return;
  if (GetSelectedCount() < 1 || m_pPositionBar->GetPos() >= m_pPositionBar->GetMax()) return;
  if (CurrentIsProtected() || m_current.m_info.m_bStaged) return;
  // Copied first, as adding changes the marks in place. The undo is recorded only if a mark was
  // really added.
  const posbar::Marks before = m_pPositionBar->Marks();
  if (m_pPositionBar->AddMarkAtPos()) RecordMarksUndo(before);
  UpdateButtons();
}

void CVoiceExplorer::RemoveIndexMark() {
  if (m_nActiveKind == 2 || !m_pPositionBar || SelectionUnsupported()) return;
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  // Unlike adding, removing on a write-protected drive tells the user why nothing happens.
  if (drive && drive->IsWriteProtected()) {
    orv::ShowMessageBoxId(10044, MB_OK | MB_ICONERROR);
    return;
  }
  if ((drive && drive->IsRecorder()) || GetSelectedCount() < 1 || CurrentIsProtected()) return;
  const posbar::Marks before = m_pPositionBar->Marks();
  if (m_pPositionBar->DeleteMark()) RecordMarksUndo(before);
  UpdateButtons();
}

void CVoiceExplorer::RecordMarksUndo(const std::array<int, 16>& before) {
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.Discard();
  undo.SetMarks(before);
  undo.SetType(kUndoMarks);
  // The undo manager gets only the marks, so the recording they belong to is remembered here by
  // folder and number.
  m_strMarksUndoFolder = m_current.m_pFolder ? m_current.m_pFolder->GetPath(0) : std::string();
  m_nMarksUndoNumber = m_current.m_nNumber;
}

void CVoiceExplorer::RecordSectionUndo(int kind, int seconds) {
  // Other kinds return before the discard and leave a waiting undo untouched.
  if (kind != kUndoSectionStart && kind != kUndoSectionEnd) return;
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.Discard();
  if (kind == kUndoSectionStart) undo.SetRangeStart(seconds);
  else undo.SetRangeEnd(seconds);
  undo.SetType(kind);
}

// Only the field belonging to the waiting kind is filled in; the others keep their defaults.
CVoiceExplorer::UndoRecord CVoiceExplorer::PendingUndo() const {
  const CUndoManager& undo = *CUndoManager::GetInstance();
  UndoRecord record;
  record.kind = undo.GetType();
  if (record.kind == kUndoMarks) record.marks = undo.GetMarks();
  if (record.kind == kUndoSectionStart) record.seconds = undo.GetRangeStart();
  if (record.kind == kUndoSectionEnd) record.seconds = undo.GetRangeEnd();
  return record;
}

int CVoiceExplorer::GetPendingUndoKind() const { return CUndoManager::GetInstance()->GetType(); }

void CVoiceExplorer::DiscardUndo() { CUndoManager::GetInstance()->Discard(); }

void CVoiceExplorer::ToggleEffect() {
  m_bEffectOn = !m_bEffectOn;
  SyncSnapshot();
  UpdateButtons();
}

// --- Volume ----------------------------------------------------------------------------

// Without a volume control the slider stays where it is.
void CVoiceExplorer::VolumeDown() {
  CVolumeMixer::GetInstance().VolumeDown();
  // The slider follows the mixer by one step and is held within 0 and 11, here and in VolumeUp.
  if (m_pVolumeSlider && FindVolumeControl()) m_pVolumeSlider->SetPos(std::max(0, m_pVolumeSlider->GetPos() - 1));
  UpdateVolumeMarkers();
  UpdateMuteButtons();
}

void CVoiceExplorer::VolumeUp() {
  CVolumeMixer::GetInstance().VolumeUp();
  if (m_pVolumeSlider && FindVolumeControl()) m_pVolumeSlider->SetPos(std::min(11, m_pVolumeSlider->GetPos() + 1));
  UpdateVolumeMarkers();
  UpdateMuteButtons();
}

void CVoiceExplorer::ToggleMute() {
  CVolumeMixer::GetInstance().ToggleMute(0);
  UpdateMuteButtons();
}

void CVoiceExplorer::UpdateVolumeMarkers() {
  if (m_pVolumeSlider) m_pVolumeSlider->SetMarkers(0, m_pVolumeSlider->GetPos(), true);
}

void CVoiceExplorer::OnVolumeScrolled() {
  if (!m_pVolumeSlider) return;
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  // Moving the slider while muted lifts the mute before the new volume is set.
  if (mixer.GetMute()) {
    mixer.ToggleMute(0);
    UpdateMuteButtons();
  }
  const int p = m_pVolumeSlider->GetPos();
  m_pVolumeSlider->SetMarkers(0, p, true);
  SetMasterVolume(skin::VolumePercent(p));
}

void CVoiceExplorer::UpdateMuteButtons() {
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  // A temporary mute is not shown, so the buttons keep their last state until it ends.
  if (mixer.IsTemporarilyMuted() || !m_pView) return;
  const bool m = mixer.GetMute() != 0;
  m_nShownMute = m ? 1 : 0;
  m_pView->SetButtonBitmaps(1035, m ? 3042 : 1038, 1039, m ? 3042 : 1036, 1037);
  if (m_pMiniPlayer) {
    if (CSkinButton* mute = m_pMiniPlayer->Button(1035)) mute->SetNamedBitmaps(skin::MuteBitmaps(m));
    // The small player's volume display and slider are copied from the main slider, which is the
    // one the volume methods change.
    if (m_pVolumeSlider) m_pMiniPlayer->Panel()->SetVolume(m_pVolumeSlider->GetPos());
    if (CSkinSlider* slider = m_pMiniPlayer->VolumeSlider(); slider && m_pVolumeSlider) {
      slider->SetPos(m_pVolumeSlider->GetPos());
      slider->SetMarkers(0, m_pVolumeSlider->GetPos(), true);
    }
  }
}

CSkinPanel* CVoiceExplorer::GetMiniPanel() const { return m_pMiniPlayer ? m_pMiniPlayer->Panel() : nullptr; }

// Replaces the main window with a skin dialog and returns only when that closes. The result is 0
// if the skin is unknown, its module does not load or a skin dialog is already open. The choice is
// stored only after the module has loaded.
int CVoiceExplorer::ChangeSkin(int skin) {
  const std::string library = CLanguageManager::SkinLibrary(skin);
  if (library.empty() || !m_pView || m_pMiniPlayer) return 0;
  if (!GetLanguageManager()->LoadSkinModule(library)) return 0;
  orv::WriteProfileInt("Profile", "Skin", skin);
  QWidget* main = m_pView->PaneParent()->window();
  main->hide();
  CSkinDialog dialog(*this);
  // Set before the refreshes below, so that they also fill the new window through m_pMiniPlayer
  // and GetMiniPanel.
  m_pMiniPlayer = &dialog;
  if (m_pVolumeSlider) dialog.Panel()->SetVolume(m_pVolumeSlider->GetPos());
  UpdateButtons();
  OnSelectionChanged(1);
  UpdateMuteButtons();
  if (m_pPositionBar) dialog.Panel()->SetTime(m_pPositionBar->GetPos());
  dialog.exec();
  // The dialog is a local object, so the pointer is cleared before the main window's refreshes and
  // before the dialog goes out of scope.
  m_pMiniPlayer = nullptr;
  const bool exit = dialog.ExitRequested();
  // The cellular skin's closing animation brings the main window back itself.
  if (exit || !dialog.ClosingAnimation()) main->show();
  UpdateButtons();
  if (m_timeDisplay && m_pPositionBar) m_timeDisplay->SetTime(m_pPositionBar->GetPos());
  OnSelectionChanged(1);
  // Closing comes last, after the window has been shown again and brought up to date.
  if (exit) main->close();
  return 1;
}

void CVoiceExplorer::ShowMainWindow() {
  if (m_pView) m_pView->PaneParent()->window()->show();
}

// Works from the mixer to the slider, the opposite way to OnVolumeScrolled.
void CVoiceExplorer::UpdateVolumeSlider() {
  if (!m_pVolumeSlider) return;
  m_pVolumeSlider->SetPos(CVolumeMixer::GetInstance().GetVolumeStep());
  UpdateVolumeMarkers();
}

// Filling the panes, the selection, the active pane and calendar mode.
#include <QAbstractItemView>
#include <QCoreApplication>
#include <algorithm>

#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "media/audio/wave_file.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/rec_calendar.h"
#include "panes/skin_panel.h"
#include "panes/wave_list.h"
#include "panes/position_bar.h"
#include "panes/info_bar.h"
#include "panes/time_display.h"
#include "panes/voice_list.h"
#include "platform/attributes/attributes.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/wait_cursor.h"

int CVoiceExplorer::FirstSelectedRow(int kind) const {
  MyListCtrl* list = RowList(kind);
  std::vector<int> rows = list ? list->GetSelectedItems() : std::vector<int>();
  return rows.empty() ? -1 : rows.front();
}

void CVoiceExplorer::EmptyPaneLists(int kind) {
  if (kind == 2) return;
  if (CFolderListCtrl* folders = GetFolderList(kind)) folders->DeleteAllItems();
  if (CVoiceListCtrl* list = GetFileList(kind)) list->DeleteAllItems();
  if (m_current.m_pFolder && m_current.m_pFolder == GetCurrentFolder(kind)) m_current.m_pFolder = nullptr;
  FolderRef(kind) = nullptr;
}

void CVoiceExplorer::ClearRecordingDays() {
  if (m_calendar) m_calendar->ClearRecordingDays();
}

void CVoiceExplorer::SelectFolder(int kind, int bUpdateInfo, int bKeepSelection) {
  CFolderListCtrl* folders = GetFolderList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  if (!folders) return;
  if (!bKeepSelection) folders->SetLastSelection(0);
  FillFolderList(kind, bUpdateInfo);
  int row = folders->GetSelectedIndex();
  if (row >= 0 && drive) {
    FolderRef(kind) = drive->GetFolder(row);
    if (kind == 3) FolderRef(kind)->FindFirstPresent();
    if (kind == m_nActiveKind) m_current.m_pFolder = FolderRef(kind);
    FillFileList(kind, bUpdateInfo);
    if (bUpdateInfo) UpdateInfoBar();
  } else {
    if (!drive || drive->GetFolderCount() == 0) {
      // Nothing to show: no folder stays current, no row stays listed.
      FolderRef(kind) = nullptr;
      GetFileList(kind)->DeleteAllItems();
    }
    if (bUpdateInfo && kind == m_nActiveKind) m_current.m_pFolder = nullptr;
  }
  OnSelectionChanged(1);
}

void CVoiceExplorer::RefreshFolderListsOf(CVoiceDrive* drive) {
  if (!drive) return;
  for (int kind : {3, 1, 0}) {
    CFolderListCtrl* folders = GetFolderList(kind);
    if (!folders || GetDrive(kind) != drive) continue;
    // The reload gave the pane its folder again by number; the row of that
    // folder may have moved (a new folder filled a gap before it).
    CVoiceFolder* shown = GetCurrentFolder(kind);
    int row = 0;
    for (int i = 0; i < drive->GetFolderCount(); ++i)
      if (drive->GetFolder(i) == shown) row = i;
    folders->SetLastSelection(row);
    // Not as a twin refill: that would put the other pane on its first folder.
    if (kind == 0 && m_bCalendarMode) {
      FillFolderList(kind, 0);
      FillCalendarList();
    } else {
      SelectFolder(kind, 0, 1);
    }
  }
  UpdateInfoBar();
}

void CVoiceExplorer::FillFolderList(int kind, int bTwin) {
  CFolderListCtrl* folders = GetFolderList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  if (!folders) return;
  folders->DeleteAllItems();
  int count = drive ? drive->GetFolderCount() : 0;
  for (int i = 0; i < count; ++i) {
    CVoiceFolder* folder = drive->GetFolder(i);
    std::string title = folder ? folder->GetTitle(g_bKanaMode) : std::string();
    folders->AddFolder(folder, QString::fromStdString(title.empty() ? orv::LoadStr(10100) : title));
  }
  int last = folders->GetLastSelection();
  if (last >= 0 && last < count) {
    folders->SetSelected(last, true);
    folders->SetCurrentItem(last);
  }
  folders->AutoSizeColumn();
  if (folders->GetSelectedIndex() >= 0 || count == 0) {
    if (last >= 0 && last < count) folders->EnsureVisible(last);
    if (bTwin && (kind == 0 || kind == 1) && m_pMainDrive == m_pSecondDrive) {
      int other = kind == 0 ? 1 : 0;
      GetFolderList(other)->SetLastSelection(-1);
      m_nTwinRefill = kind;
      FillFolderList(other, 0);
      m_nTwinRefill = -1;
    }
    return;
  }
  // Folders but none selected: the first one.
  folders->SetSelected(0, true);
  folders->SetCurrentItem(0);
  OnFolderSelected(kind);
  // In a refill for the other pane, that pane becomes active again.
  SetActiveList(m_nTwinRefill >= 0 ? m_nTwinRefill : kind, 0, 1);
}

void CVoiceExplorer::OnFolderSelected(int kind) {
  m_bRowErrorShown = 0;
  Stop(1, 0);
  const int activeBefore = m_nActiveKind;
  m_nActiveKind = kind;
  CFolderListCtrl* folders = GetFolderList(kind);
  CVoiceDrive* drive = GetDrive(kind);
  int row = folders ? folders->GetSelectedIndex() : -1;
  if (row < 0 || !drive) {
    FolderRef(kind) = nullptr;
    m_current.m_pFolder = nullptr;
    FillFileList(kind, 1);
    OnSelectionChanged(1);
    UpdateInfoBar();
    DiscardUndo();
    UpdateButtons();
    return;
  }
  const int previous = folders->GetLastSelection();
  // The folder the pane already shows, chosen again, changes nothing: a
  // pending undo stays.
  const bool same = row == previous && kind == activeBefore;
  folders->SetLastSelection(row);
  FolderRef(kind) = drive->GetFolder(row);
  if (kind == 3 && FolderRef(kind)) FolderRef(kind)->FindFirstPresent();
  m_current.m_pFolder = FolderRef(kind);
  FillFileList(kind, 1);
  {
    KeepUndo keep(same);
    SetActiveList(kind, 0, 1);
  }
  OnSelectionChanged(1);
  if (row == previous) return;
  if (!g_bKeepUndo) DiscardUndo();
  UpdateButtons();
}

void CVoiceExplorer::FillFileList(int kind, int bTwin) {
  if (kind == 2) return;  // the WAV list is filled from the PC folder (OnPcFolderSelChanged)
  if (kind == 0 && m_bCalendarMode) {
    FillCalendarList();
    return;
  }
  CVoiceListCtrl* list = GetFileList(kind);
  list->DeleteAllItems();
  CVoiceFolder* folder = GetCurrentFolder(kind);
  if (!folder) return;
  CVoiceDrive* drive = GetDrive(kind);
  // Listing never writes to a card that cannot be written.
  const bool writable = drive && !drive->IsWriteProtected();
  // Nothing is pumped while the rows are made: input waits, and every other
  // event stays queued until the list is complete.
  CWaitCursor wait;
  const int count = folder->GetCount();
  for (int p = 0; p < count; ++p) {
    int row = list->InsertItem(p, QString());
    int number = folder->NumberAt(p);
    if (number < 0) {
      // A damaged order entry: its row stays empty and the recordings
      // after it are still listed.
      list->SetColumnText(row, 0, QString::asprintf("%03d", row + 1));
      continue;
    }
    CVoiceInfo info;
    folder->GetInfo(number, info);
    if (info.m_nCodecKind == kCodecG726 && !info.m_bProtected) {
      std::string first = folder->GetPath(0) + "/" + media::VoiceFileName(number);
      auto attributes = orv::GetFileAttributesOf(first);
      if (attributes && (*attributes & orv::kAttrReadOnly)) {
        info.m_bProtected = 1;
        if (writable) folder->SetProtect(number, 1);
      }
    }
    list->FillRowTexts(row, info);
    list->SetRowFolder(row, folder);
  }
  list->UpdateHeaderFormats();
  if (bTwin && m_pMainFolder && m_pMainFolder == m_pSecondFolder && (kind == 0 || kind == 1))
    FillFileList(kind == 1 ? 0 : 1, 0);
}

void CVoiceExplorer::LoadSelection() {
  if (m_nActiveKind == 2) return;
  CFolderListCtrl* folders = GetFolderList(m_nActiveKind);
  if (!folders || folders->GetItemCount() == 0) {
    FolderRef(m_nActiveKind) = nullptr;
    m_current.m_pFolder = nullptr;
    return;
  }
  CVoiceListCtrl* list = GetFileList(m_nActiveKind);
  if (list->GetItemCount() == 0) return;
  int row = list->GetSelectedItem(0);
  if (row < 0) return;
  CVoiceFolder* folder = (m_nActiveKind == 0 && m_bCalendarMode) ? list->GetRowFolder(row)
                         : GetDrive(m_nActiveKind) ? GetDrive(m_nActiveKind)->GetFolder(folders->GetSelectedIndex())
                                                   : nullptr;
  int number = m_nActiveKind == 0 && m_bCalendarMode ? GetCalendarRowNumber(row) : folder ? folder->NumberAt(row) : -1;
  m_current.m_pFolder = folder;
  if (!folder || number < 0) return;
  m_current.m_nNumber = number;
  folder->GetInfo(number, m_current.m_info);
}

void CVoiceExplorer::OnSelectionChanged(int bFull) {
  if (!m_timeDisplay) return;
  if (bFull) UpdateFreeSpace();
  int row = FirstSelectedRow(m_nActiveKind);
  if (row < 0) g_nPlayChannels = 1;  // no recording: one level row, no stereo sign
  m_timeDisplay->SetLevels(0, 0);
  if (row < 0 && m_nPlayState == kPlayStopped && m_pPositionBar) {
    // Nothing is shown any more: marks set on the recording shown so far
    // reach its file, and the bar keeps none of them.
    SaveMarksIfChanged();
    m_pPositionBar->SetIndexMarks(nullptr, false);
  }
  if ((row < 0 || m_nActiveKind == 2) && m_pPositionBar) {
    // A WAV file has no range until one is shown; no row has none at all.
    m_pPositionBar->SetPos(0);
    m_pPositionBar->SetRange(0, 0, true);
  }
  if (row < 0) {
    m_timeDisplay->SetTime(-1);
    m_timeDisplay->SetLengthAndStatus(-1, QString());
    if (bFull) UpdateButtons();
    return;
  }
  if (CSkinPanel* panel = GetMiniPanel()) panel->SetRowNumbers(row + 1, RowList(m_nActiveKind)->GetItemCount());
  if (m_nActiveKind == 2) {
    ShowWaveSelection(row, bFull);
    return;
  }
  m_timeDisplay->SetTime(0);
  CVoiceListCtrl* list = GetFileList(m_nActiveKind);
  const bool cal = m_nActiveKind == 0 && m_bCalendarMode;
  auto numberOf = [&](int r, CVoiceFolder* folder) {
    return cal ? GetCalendarRowNumber(r) : folder ? folder->NumberAt(r) : -1;
  };
  CVoiceFolder* folder = list->GetRowFolder(row);
  int number = numberOf(row, folder);
  if (!folder || number < 0) {
    list->DeselectAll();
    return;
  }
  // Marks set on the recording shown so far reach its file before the bar
  // shows another one.
  if (m_nPlayState == kPlayStopped) SaveMarksIfChanged();
  // Undo puts marks back into the recording shown: one taken for another
  // recording goes (the next button, a key, playing on through the rows).
  if (GetPendingUndoKind() == kUndoMarks && (number != m_nMarksUndoNumber || folder->GetPath(0) != m_strMarksUndoFolder))
    DiscardUndo();
  m_current.m_pFolder = folder;
  m_current.m_nNumber = number;
  folder->GetInfo(number, m_current.m_info);
  g_nPlayChannels = m_current.m_info.m_nCodecKind == 7 || m_current.m_info.m_nCodecKind == 8 ? 2 : 1;
  if (m_nPlayState == kPlayStopped) {
    // The bar shows the first selected recording: its length and its marks.
    SetCurrentRange();
    // The bar starts again at second 0, as the time display does: a
    // position kept from before would be where the next divide cuts.
    if (m_pPositionBar) m_pPositionBar->SetPos(0);
    LoadMarksOfCurrent();
  }
  QString text = QString::fromStdString(ShownTitle(m_current.m_info));
  std::vector<int> selected = list->GetSelectedItems();
  if (bFull) {
    int64_t ms = 0;
    for (int r : selected) {
      CVoiceFolder* f = list->GetRowFolder(r);
      int n = numberOf(r, f);
      if (!f || n < 0) continue;
      CVoiceInfo info;
      f->GetInfo(n, info);
      ms += info.m_nLength;
    }
    m_timeDisplay->SetLengthAndStatus(static_cast<int>(ms / 1000), text);
    UpdateButtons();
  } else if (selected.size() == 1) {
    m_timeDisplay->SetLengthAndStatus(m_current.m_info.m_nLength / 1000, text);
  } else {
    m_timeDisplay->SetStatusText(text);
  }
}

namespace {
// The length of a WAV file in ms; -1 when it cannot be read.
int WaveLengthMs(const std::string& path) {
  CWaveFile wave;
  int ms = 0;
  return wave.GetInfo(path, ms) ? ms : -1;
}
}  // namespace

int CVoiceExplorer::SetWaveRange(int row) {
  if (!m_wavList || row < 0) return -1;
  const std::string path = m_wavList->GetItemPath(row);
  const int ms = WaveLengthMs(path);
  if (m_pPositionBar) {
    m_pPositionBar->SetIndexMarks(nullptr, false);
    if (ms >= 0) {
      const int max = std::max(1, ms / 1000);
      m_pPositionBar->SetRange(0, max, true);
      m_pPositionBar->SetRangeMarkers(0, m_bSectionRepeat ? max : 0, true);
    }
  }
  CWaveFile wave;
  int channels = 1;
  if (ms >= 0 && wave.GetFormat(path, channels)) g_nPlayChannels = channels;
  return ms;
}

void CVoiceExplorer::ShowWaveSelection(int row, int bFull) {
  m_timeDisplay->SetTime(0);
  const int ms = SetWaveRange(row);
  const QString text = QString::fromStdString(m_wavList->GetItemName(row));
  const std::vector<int> selected = m_wavList->GetSelectedItems();
  if (bFull) {
    int64_t total = 0;
    for (int r : selected) total += std::max(0, WaveLengthMs(m_wavList->GetItemPath(r)));
    m_timeDisplay->SetLengthAndStatus(static_cast<int>(total / 1000), text);
    UpdateButtons();
  } else if (selected.size() == 1) {
    m_timeDisplay->SetLengthAndStatus(std::max(0, ms) / 1000, text);
  } else {
    m_timeDisplay->SetStatusText(text);
  }
}

void CVoiceExplorer::SetActiveList(int kind, int bClearOthers, int bForce) {
  Stop(1, 0);
  if (bForce || kind != m_nActiveKind) {
    m_nActiveKind = kind;
    if (kind == 2 && m_pView) m_pView->SetControlPos(331, 1);  // WAV files play at speed 1.0
    if (kind != 2) {
      m_current.m_pFolder = GetCurrentFolder(kind);
      if (CVoiceDrive* drive = GetDrive(kind)) m_current.m_strPath = drive->GetRootPath();
    }
    if (!g_bKeepUndo) DiscardUndo();
    UpdateInfoBar();
    OnSelectionChanged(1);
    const bool main = kind == 0;
    if (m_mainFolders) {
      m_mainFolders->SetActive(main);
      m_mainList->SetActive(main);
      for (MyListCtrl* lower : std::initializer_list<MyListCtrl*>{m_secondList, m_cdList, m_secondFolders, m_cdFolders})
        lower->SetActive(!main);
      if (m_wavList) m_wavList->SetActive(!main);
      if (m_pcTree) m_pcTree->SetActive(!main);
    }
  } else {
    OnSelectionChanged(1);
  }
  if (bClearOthers && m_mainList) {
    if (kind == 0) {
      m_secondList->DeselectAll();
      m_cdList->DeselectAll();
      if (m_wavList) m_wavList->DeselectAll();
    } else {
      m_mainList->DeselectAll();
    }
  }
  UpdateButtons();
}

void CVoiceExplorer::SetCalendarMode(int on) {
  if (on == m_bCalendarMode) return;
  Stop(1, 0);
  m_bCalendarMode = on;
  m_mainList->DeleteAllItems();
  OnSelectionChanged(1);
  if (on) {
    m_pView->ShowControl(2570, false);
    m_pView->SetButtonBitmaps(2550, 2553, 2554, 2551, 2552);
    m_pView->SetButtonBitmaps(2790, 2794, 2794, 2794, 2794);
    m_pView->ShowControl(2555, true);
    m_pView->ShowControl(2560, true);
    m_mainFolders->hide();
    m_pView->EnableControl(2555, false);
    m_pView->EnableControl(2560, false);
    if (m_calendar) {
      CWaitCursor wait;
      m_calendar->show();
      m_calendar->MarkRecordingDays();
      m_pView->EnableControl(2555, !m_calendar->AreMonthRecordingDaysSelected());
    }
    layout::Sizes s = CurrentSizes();
    layout::MoveUpperSplitter(m_geometry, s, 151 - m_geometry[2570].x, true);
    ApplyGeometry();
  } else {
    m_pView->ShowControl(2570, true);
    m_pView->SetButtonBitmaps(2550, 2554, 2554, 2554, 2554);
    m_pView->SetButtonBitmaps(2790, 2793, 2794, 2791, 2792);
    m_pView->ShowControl(2555, false);
    m_pView->ShowControl(2560, false);
    if (m_calendar) m_calendar->hide();
    m_mainFolders->show();
    // The folder list gets its own width back; that width is not changed.
    layout::Sizes s = CurrentSizes();
    layout::MoveUpperSplitter(m_geometry, s, g_nFolderWidth1 + 10 - m_geometry[2570].x, true);
    ApplyGeometry();
    RescanDrive(0, 1, 1);
  }
  m_pView->CheckMenuItem(10293, on);
  m_pView->CheckMenuItem(10294, !on);
  FillFileList(0, 0);
  UpdateButtons();
  UpdateInfoBar();
}

void CVoiceExplorer::RefreshCalendar() {
  ClearDateSelection();
  if (m_calendar) m_calendar->MarkRecordingDays();
  FillCalendarList();
  if (m_calendar) m_pView->EnableControl(2555, m_calendar->HasRecordingDayInShownMonth());
}

void CVoiceExplorer::SelectMonth() {
  if (m_calendar) m_calendar->SelectVisibleDays();
  if (m_pView) m_pView->EnableControl(2555, false);
  // The program changed the selection: the list follows it here.
  FillCalendarList();
}

void CVoiceExplorer::ClearDateSelection() {
  if (m_calendar) {
    m_calendar->ClearSelection();
    m_pView->EnableControl(2555, m_calendar->HasRecordingDayInShownMonth());
  }
  if (m_bCalendarMode) FillCalendarList();
  OnSelectionChanged(1);
}

void CVoiceExplorer::SelectAll() {
  Stop(1, 0);
  CWaitCursor wait;
  if (m_nActiveKind == 2) {
    if (!m_wavList) return;
    m_wavList->SelectAll();
    m_mainList->DeselectAll();
    OnSelectionChanged(1);
    return;
  }
  CVoiceListCtrl* list = GetFileList(m_nActiveKind);
  list->SelectAll();
  list->RefreshAllRows();
  if (m_nActiveKind != 0) m_mainList->DeselectAll();
  else if (m_nViewMode == 3) m_secondList->DeselectAll();
  else if (m_nViewMode == 4 && m_wavList) m_wavList->DeselectAll();
  OnSelectionChanged(1);
}

void CVoiceExplorer::InvertSelection() {
  Stop(1, 0);
  MyListCtrl* list = RowList(m_nActiveKind);
  if (!list) return;
  list->InvertSelection();
  if (m_nActiveKind != 2) GetFileList(m_nActiveKind)->RefreshAllRows();
  OnSelectionChanged(1);
}

void CVoiceExplorer::SortByColumn(int column) {
  if (m_nActiveKind == 2) return;
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  if (drive && drive->IsWriteProtected()) {
    orv::ShowMessageBoxId(10044);
    return;
  }
  GetFileList(m_nActiveKind)->SortByLogicalColumn(column);
}

void CVoiceExplorer::RunColumnSetup(int kind) {
  Stop(1, 0);
  if (!m_pDialogs) return;
  if (kind == 2) {
    if (m_pDialogs->RunColumnSetup(kind, *m_wavList) == IDOK) m_wavList->Refresh();
    return;
  }
  CVoiceListCtrl* list = GetFileList(kind);
  // The dialog rebuilds the columns on OK, which clears the selection:
  // remember it first.
  list->SaveSelection();
  if (m_pDialogs->RunColumnSetup(kind, *list) != IDOK) return;
  SelectFolder(kind, 0, 1);
  list->RestoreSelection();
}

namespace {
// Every voice pane that lists folders shows its titles anew. A title or
// folder rename waiting for undo goes with the display mode it was made in.
void RefreshTitles(CVoiceExplorer& e) {
  const int pending = e.GetPendingUndoKind();
  if (pending == kUndoTitle || pending == kUndoFolderTitle) e.DiscardUndo();
  for (int kind : {0, 1, 3}) {
    CFolderListCtrl* folders = e.GetFolderList(kind);
    if (!folders || folders->GetItemCount() == 0) continue;
    CVoiceListCtrl* list = e.GetFileList(kind);
    list->SaveSelection();
    e.SelectFolder(kind, 0, 1);
    list->RestoreSelection();
  }
  e.OnSelectionChanged(1);
}
}  // namespace

void CVoiceExplorer::SetKanaMode(int on) {
  Stop(1, 0);
  g_bKanaMode = on;
  m_pView->CheckMenuItem(10295, on);
  m_pView->CheckMenuItem(10296, !on);
  RefreshTitles(*this);
  UpdateButtons();
}

void CVoiceExplorer::SetTitleMode(int mode) {
  Stop(1, 0);
  g_nTitleMode = mode;
  m_pView->CheckMenuItem(13630, mode == 0);
  m_pView->CheckMenuItem(13631, mode == 1);
  RefreshTitles(*this);
}

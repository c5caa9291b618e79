// The PC pane (folder tree and WAV list), the calendar pane and calendar
// list, and the change of the interface language while the program runs.
#include <QDir>
#include <cerrno>

#include "foundation/messages.h"
#include "media/voice_drive.h"
#include "panes/calendar_days.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/rec_calendar.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/wait_cursor.h"

void CVoiceExplorer::CreatePcPaneAndCalendar() {
  QWidget* parent = m_pView->PaneParent();
  m_wavList = new CWaveListCtrl(parent);
  m_owned.push_back(m_wavList);
  const layout::Box& list = m_geometry.at(layout::kWavList);
  m_wavList->Create(parent, list.x, list.y, list.w, list.h);
  m_pcTree = new CFolderTreeCtrl(parent);
  m_owned.push_back(m_pcTree);
  ctl::SetCtrlId(m_pcTree, 604);
  m_pcTree->SetPcPane(true);
  const layout::Box& tree = m_geometry.at(layout::kPcTree);
  m_pcTree->setGeometry(tree.x, tree.y, tree.w, tree.h);
  m_pcTree->SetRoots(CFolderTreeCtrl::PcRoots());
  QObject::connect(m_pcTree, &CFolderTreeCtrl::pathSelected, m_pcTree, [this](const QString&) {
    OnPcFolderSelChanged();
  });
  {
    // The pane starts on the Sound Drive quietly: it is not the active one.
    QSignalBlocker quiet(m_pcTree);
    m_pcTree->SelectPath(m_strSoundDrive);
  }
  m_wavList->SetFolder(m_pcTree->GetSelectedPath());
  m_wavList->hide();
  m_pcTree->hide();
  if (!m_pView->HasCalendar()) return;
  m_calendar = new CRecCalendar(parent);
  m_owned.push_back(m_calendar);
  ctl::SetCtrlId(m_calendar, 512);
  const layout::Box& cal = m_geometry.at(512);
  m_calendar->setGeometry(cal.x, cal.y, cal.w, cal.h);
  m_calendar->Setup();
  m_calendar->hide();
  QObject::connect(m_calendar, &CRecCalendar::selectionChanged, m_calendar, [this] { FillCalendarList(); });
  QObject::connect(m_calendar, &CRecCalendar::selectMonthEnabled, m_calendar,
                   [this](bool enabled) { m_pView->EnableControl(2555, enabled); });
}

void CVoiceExplorer::OnPcFolderSelChanged() {
  if (!m_wavList || !m_pcTree) return;
  const std::string path = m_pcTree->GetSelectedPath();
  m_wavList->SetFolder(path);
  // A folder that cannot be read (or vanished) says so; its rows stay empty.
  if (!path.empty() && m_wavList->GetListError() != 0 && g_bExplorerReady) {
    const int error = m_wavList->GetListError();
    const int id = error == ENOENT ? 10012 : orv::MessageIdForSystemError(error);
    MessageBoxWithPath(id ? id : 10045, path);
  }
  DiscardUndo();
  SetActiveList(2, 0, 1);
  UpdateInfoBar();
  OnSelectionChanged(1);
}

void CVoiceExplorer::FillCalendarList() {
  m_mainList->DeleteAllItems();
  m_mainList->UpdateHeaderFormats();
  const std::vector<QDate> days = m_calendar ? m_calendar->GetSelectedDates() : std::vector<QDate>{};
  m_pView->EnableControl(2560, !days.empty());
  if (m_pMainDrive && !days.empty()) {
    CWaitCursor wait;
    bool truncated = false;
    const auto rows = panes::RecordingsOfDays(*m_pMainDrive, days, kMaxCalendarRows, &truncated);
    for (size_t r = 0; r < rows.size(); ++r) {
      m_mainList->InsertItem(static_cast<int>(r), QString());
      m_mainList->SetRowFolder(static_cast<int>(r), rows[r].folder);
      m_rowTable[r] = rows[r].number;
    }
    m_mainList->RefreshAllRows();
    // A fill cut off at the row limit leaves the buttons and the info bar.
    if (truncated) return;
  }
  UpdateButtons();
  UpdateInfoBar();
}

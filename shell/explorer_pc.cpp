// The PC pane (folder tree and WAV list), the calendar pane and calendar
// list, and the change of the interface language while the program runs.
#include <QDir>
#include <cerrno>
#include <filesystem>

#include "foundation/messages.h"
#include "media/playback/sound_player.h"
#include "media/card/voice_drive.h"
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

namespace {
constexpr int kMsgUnreadableWaves = 13714;
}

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
  ShowPcDriveOf(path);
  // A folder that cannot be read (or vanished) says so; its rows stay empty.
  if (!path.empty() && m_wavList->GetListError() != 0 && g_bExplorerReady) {
    const int error = m_wavList->GetListError();
    const int id = error == ENOENT ? 10012 : orv::MessageIdForSystemError(error);
    MessageBoxWithPath(id ? id : 10045, path);
  }
  // WAV files whose header cannot be read are not listed; the user hears of
  // each such file once.
  const std::vector<std::string> broken = m_wavList->TakeNewUnreadable();
  if (!broken.empty() && g_bExplorerReady) {
    std::vector<std::string> names;
    for (const std::string& path : broken) names.push_back(std::filesystem::path(path).filename().string());
    MessageBoxWithList(kMsgUnreadableWaves, names, MB_OK | MB_ICONEXCLAMATION);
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

// --- Interface language ----------------------------------------------------------

namespace {
// The menu command of each UiLanguage (1 to 6).
constexpr int kLanguageCommands[7] = {0, 3099, 3098, 3103, 3100, 3101, 3102};
}  // namespace

void CVoiceExplorer::ApplyLanguage(int leaving) {
  CLanguageManager* languages = GetLanguageManager();
  g_nUiLanguage = languages->GetLanguage();
  // The panes listed again below: the CD pane only with a writer.
  std::vector<int> panes{0, 1};
  if (g_bCdWriterReady && m_pCdDrive) panes.push_back(3);
  // The selections outlive the columns' rebuild.
  for (int kind : panes) GetFileList(kind)->SaveSelection();
  // The title display mode belongs to the language family: the one left is
  // kept in the profile, the one entered comes back from it.
  if (leaving == kUiJapanese && g_nUiLanguage != kUiJapanese)
    orv::WriteProfileInt("Profile", "Kana Mode", g_bKanaMode);
  if (leaving != kUiJapanese && g_nUiLanguage == kUiJapanese)
    orv::WriteProfileInt("Profile", "Title Mode", g_nTitleMode);
  if (g_nUiLanguage == kUiJapanese) {
    if (leaving != kUiJapanese) g_bKanaMode = orv::GetProfileInt("Profile", "Kana Mode", 0) ? 1 : 0;
    g_nTitleMode = 0;
  } else {
    g_bKanaMode = 1;
    if (leaving == kUiJapanese) g_nTitleMode = orv::GetProfileInt("Profile", "Title Mode", 0) == 1 ? 1 : 0;
  }
  // The view's buttons (their mode and calendar states again) and the menu
  // in the new language, with the items of its title display.
  m_pView->ReloadLanguage();
  SetModeButtons(layout::IsOpen(m_nViewMode) ? m_nViewMode : -1);
  UpdateMuteButtons();
  if (m_bCalendarMode) {
    m_pView->SetButtonBitmaps(2550, 2553, 2554, 2551, 2552);
    m_pView->SetButtonBitmaps(2790, 2794, 2794, 2794, 2794);
  } else {
    m_pView->SetButtonBitmaps(2550, 2554, 2554, 2554, 2554);
    m_pView->SetButtonBitmaps(2790, 2793, 2794, 2791, 2792);
  }
  m_pView->RebuildMenu();
  if (g_nUiLanguage == kUiJapanese) {
    m_pView->DeleteMenuItem(13630);
    m_pView->DeleteMenuItem(13631);
    m_pView->CheckMenuItem(g_bKanaMode ? 10295 : 10296, true);
  } else {
    m_pView->DeleteMenuItem(10295);
    m_pView->DeleteMenuItem(10296);
    m_pView->CheckMenuItem(g_nTitleMode == 1 ? 13631 : 13630, true);
  }
  for (int language = 1; language <= 6; ++language)
    m_pView->CheckMenuItem(kLanguageCommands[language], language == g_nUiLanguage);
  m_pView->CheckMenuItem(10293, m_bCalendarMode);
  m_pView->CheckMenuItem(10294, !m_bCalendarMode);
  // The new menu has the CD items again: without a writer they go.
  if (!g_bCdWriterReady) {
    m_pView->DeleteMenuItem(10501);
    m_pView->DeleteMenuItem(10500);
  }
  // Columns, status icons and the recorder's folder names of the language.
  // The columns are read back with the new titles from the profile: the
  // set-up made in this run goes there first, so it stays.
  for (CVoiceListCtrl* list : {m_mainList, m_secondList, m_cdList}) list->SaveColumns();
  m_wavList->SaveColumns();
  for (CVoiceListCtrl* list : {m_mainList, m_secondList, m_cdList}) {
    list->LoadColumns(true);
    list->LoadColumnOrder();
    list->ReloadStatusIcons();
  }
  m_wavList->LoadColumns(true);
  m_wavList->BuildColumns();
  for (CVoiceDrive* drive : {m_pMainDrive, m_pSecondDrive}) {
    if (!drive || !drive->IsRecorder()) continue;
    for (int i = 0; i < drive->GetFolderCount() && i < 5; ++i)
      drive->GetFolder(i)->SetFolderTitle(orv::LoadStr(10114 + i), g_bKanaMode);
  }
  if (m_pMainDrive) m_combos[0]->FillDrives(m_pMainDrive->GetRootPath());
  if (m_pSecondDrive) m_combos[1]->FillDrives(m_pSecondDrive->GetRootPath());
  if (g_bCdWriterReady) m_combos[3]->FillDrives(CdWriterRoot());
  // Every pane lists its folder again, its selection kept.
  for (int kind : panes) {
    SelectFolder(kind, 0, 1);
    GetFileList(kind)->RestoreSelection();
  }
  m_wavList->Refresh();
  OnSelectionChanged(1);
  if (m_calendar) {
    m_calendar->Setup();
    if (m_bCalendarMode) m_calendar->MarkRecordingDays();
    m_calendar->update();
  }
  for (CDriveComboBox* combo : m_combos) combo->SetListFont(g_nUiLanguage);
  m_pView->Redraw();
}

void CVoiceExplorer::ChangeLanguage(int language, const std::function<bool()>& confirm) {
  CWaitCursor wait;
  Stop(1, 0);
  CLanguageManager* languages = GetLanguageManager();
  const int before = languages->GetLanguage();
  if (language == before || !languages->SetLanguage(language, 0)) return;
  ApplyLanguage(before);
  if (confirm && confirm()) {
    languages->WriteLanguage(language);
    return;
  }
  // Not kept: back to the language before, without asking again.
  if (!languages->SetLanguage(before, 1)) return;
  ApplyLanguage(language);
}

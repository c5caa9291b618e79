// The controller's dictation commands: the selection to the dictation
// program, the dictation program itself, and automatic titles.
#include <QWidget>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/voice_drive.h"
#include "operations/unsupported.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "platform/tts/tts.h"
#include "services/dialogs/option_dlg.h"
#include "services/dictation/dialogs/auto_title_dlg.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "services/dictation/dictator.h"
#include "services/dictation/dictation_link.h"
#include "shell/explorer.h"
#include "shell/globals.h"
#include "shell/wait_cursor.h"

namespace {

constexpr int kMsgRecorderAttached = 10715, kMsgWriteProtected = 10044;

// The selection of one list as the unsupported-recording check reads it.
class SelectionRows : public IVoiceRowList {
 public:
  explicit SelectionRows(VoiceRows rows) : rows_(std::move(rows)) {}
  VoiceRows SelectedRows() override { return rows_; }
  VoiceRows AllRows() override { return rows_; }

 private:
  VoiceRows rows_;
};

}  // namespace

// The dictation program's state: whether it runs comes from its lock, so a
// value left behind by a program that crashed never locks the commands.
int ReadNotavoxState(const char* value) {
  if (std::string(value) == "dictating") return CDictationLink::IsPadDictating();
  return CDictationLink::IsPadRunning();
}

bool CVoiceExplorer::CanSendToDictation() const {
  // In the PC pane the WAV list's selection goes as it is.
  const int selected = m_nActiveKind == 2 ? (m_wavList ? m_wavList->GetSelectedCount() : 0) : GetSelectedCount();
  return CDictationLink::GetInstance()->HasRecognizers() && !ReadNotavoxState("dictating") &&
         m_nPlayState == kPlayStopped && selected > 0;
}

bool CVoiceExplorer::CanLaunchDictation() const {
  return CDictationLink::GetInstance()->HasRecognizers() && !ReadNotavoxState("running");
}

bool CVoiceExplorer::CanAutoTitle() const {
  CVoiceDrive* drive = GetDrive(m_nActiveKind);
  CVoiceListCtrl* list = GetFileList(m_nActiveKind);
  return m_nActiveKind != 2 && drive && !drive->IsWriteProtected() && GetSelectedCount() > 0 &&
         !IsActiveDriveRecorder() && list && list->IsNoSelectedLocked() && list->CanEditSelection() == 1;
}

DictationSource CVoiceExplorer::DictationSourceOf(int kind) const {
  DictationSource source;
  source.kind = kind;
  if (CVoiceDrive* drive = GetDrive(kind)) source.driveRoot = drive->GetRootPath();
  if (kind == 2) {
    if (m_wavList)
      for (int row : m_wavList->GetSelectedItems()) source.pcPaths.push_back(m_wavList->GetItemPath(row));
    return source;
  }
  for (const VoiceRow& row : SelectedRows(kind)) source.rows.push_back({row.folder, row.number});
  return source;
}

void CVoiceExplorer::SendToNotavox() {
  Stop(1, 0);
  if (!CanSendToDictation()) return;
  if (m_nActiveKind != 2) {
    SelectionRows rows(SelectedRows(m_nActiveKind));
    if (CheckUnsupportedSelected(rows)) return;
  }
  CDictationLink* link = CDictationLink::GetInstance();
  link->parentWindow = m_pView ? m_pView->PaneParent()->window() : nullptr;
  link->uiLanguage = g_nUiLanguage;
  if (link->SetSource(DictationSourceOf(m_nActiveKind))) link->SendToPad();
}

void CVoiceExplorer::LaunchNotavox() {
  Stop(1, 0);
  if (!CanLaunchDictation()) return;
  if (IsRecorderAttached() && orv::ShowMessageBoxId(kMsgRecorderAttached, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  QWidget* window = m_pView ? m_pView->PaneParent()->window() : nullptr;
  if (window) window->showMinimized();
  CDictationLink* link = CDictationLink::GetInstance();
  link->parentWindow = window;
  link->uiLanguage = g_nUiLanguage;
  DictationSource none;
  none.kind = m_nActiveKind;
  link->SetSource(none);
  // When the dictation program does not start the window comes back.
  if (!link->LaunchPad() && window) window->showNormal();
}

void CVoiceExplorer::AutoTitle() {
  Stop(1, 0);
  if (!CanAutoTitle()) return;
  const int kind = m_nActiveKind;
  SelectionRows rows(SelectedRows(kind));
  if (CheckUnsupportedSelected(rows)) return;
  CVoiceDrive* drive = GetDrive(kind);
  std::string root = drive->GetRootPath();
  if (IsDriveWriteProtected(root)) {
    ShowErrorMessage(kMsgWriteProtected);
    return;
  }
  AutoTitleContext context;
  context.driveRoot = root;
  if (!context.driveRoot.empty() && context.driveRoot.back() != '/') context.driveRoot += '/';
  for (const VoiceRow& row : rows.SelectedRows()) context.rows.push_back({row.folder, row.number, row.position});
  context.uiLanguage = g_nUiLanguage;
  context.kanaMode = g_bKanaMode;
  context.titleMode = g_nTitleMode;
  CVoiceListCtrl* list = GetFileList(kind);
  context.showTitle = [list](int row, const std::string& text) {
    if (list) list->SetColumnText(row, 3, QString::fromStdString(text));
  };
  context.storeTitles = [this](const AutoTitleRow& row, const CVoiceInfo& written) {
    if (row.folder != m_current.m_pFolder || row.number != m_current.m_nNumber) return;
    m_current.m_info.m_strTitle = written.m_strTitle;
    m_current.m_info.m_strTitle2 = written.m_strTitle2;
    m_current.m_info.m_strReading = written.m_strReading;
  };
  CDictationLink* link = CDictationLink::GetInstance();
  link->parentWindow = m_pView ? m_pView->PaneParent()->window() : nullptr;
  CAutoTitle* worker = CAutoTitle::GetInstance();
  CAutoTitleDlg dlg(context, m_pView ? m_pView->PaneParent()->window() : nullptr);
  dlg.SetWorker(worker);
  m_bModalRunning = 1;
  const int result = dlg.DoModal();
  m_bModalRunning = 0;
  // The keys (Ctrl+Z first of all) go to the window again, with the rows
  // focused, also where no window manager gives it back the focus.
  if (QWidget* window = m_pView ? m_pView->PaneParent()->window() : nullptr) {
    window->activateWindow();
    if (list && window->isVisible()) list->setFocus();
  }
  if (result == IDOK && list) {
    // The rows and the display show the new titles; the selection stays.
    list->SaveSelection();
    FillFileList(kind, 1);
    list->RestoreSelection();
    OnSelectionChanged(1);
  }
  UpdateButtons();
}

void InstallDictationOptionHooks() {
  OptionSpeechHooks hooks;
  hooks.hasRecognizers = [] { return CDictationLink::GetInstance()->HasRecognizers(); };
  // The default text of the speech library needs a voice to read it.
  hooks.isVoiceInstalled = [] { return orv::tts::Available() && !orv::tts::Voices().empty(); };
  // The options open the dictation properties on their own window and
  // give the recogniser back afterwards.
  hooks.runDictationProperties = [](QWidget* parent) {
    CNotavoxPropertyDlg dlg(parent);
    CDictator* dictator = CDictator::GetInstance();
    dictator->Initialize(parent);
    dlg.SetDictator(dictator);
    dlg.DoModal();
    dictator->Uninitialize();
  };
  SetOptionSpeechHooks(hooks);
}

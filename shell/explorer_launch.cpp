// The controller's launchers of the companion libraries (speech and the
// microphone recorder), the manual, and the audio the libraries hand back:
// it goes through the save sheet into the conversion engine.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "media/conversion/converter.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/save_sheet.h"
#include "panes/folder_tree.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/tts/tts.h"
#include "shell/explorer.h"
#include "shell/explorer_incoming.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/launchers.h"
#include "shell/wait_cursor.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMsgRecorderNotConnected = 10512, kMsgManualNotOpened = 10196, kMsgNoManual = 13715;
constexpr int kMsgTalvexMissing = 11451, kMsgTapewellMissing = 11452;
constexpr int kMsgStudyDictationRunning = 11453, kMsgStudyNoVoice = 11454;

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The speech library's WM_IMPORT_WAVE: sent to the view as an event, as
// the recorder library sends its own.
int SendTalvexAudio(void* context, int kind, const void* data) {
  auto* view = static_cast<QObject*>(context);
  if (!view || !data) return -1;
  LibraryAudioEvent event(kind);
  if (kind == 0) {
    event.path = static_cast<const char*>(data);
  } else if (kind == 1) {
    const auto* batch = static_cast<const TalvexWaveBatch*>(data);
    for (int i = 0; i < batch->count; ++i) {
      event.batchPaths.emplace_back(batch->paths && batch->paths[i] ? batch->paths[i] : "");
      event.firstTitles.emplace_back(batch->firstTitles && batch->firstTitles[i] ? batch->firstTitles[i] : "");
      event.secondTitles.emplace_back(batch->secondTitles && batch->secondTitles[i] ? batch->secondTitles[i] : "");
    }
  } else {
    return -1;
  }
  QCoreApplication::sendEvent(view, &event);
  return event.result;
}

// The name proposals of a voice pane's folder: "<title form><count + 1>".
std::string FolderProposal(CVoiceFolder* folder, int form) {
  if (!folder) return {};
  char number[16];
  std::snprintf(number, sizeof number, "%03d", folder->GetCount() + 1);
  return folder->GetTitle(form) + number;
}

}  // namespace

// --- Incoming audio --------------------------------------------------------------

CVoiceExplorer::IncomingAudio IncomingAudioOf(const ImportWaveEvent& event) {
  CVoiceExplorer::IncomingAudio audio;
  audio.source = event.wParam;
  if (event.wParam == 1) {
    // Only the main program makes batch events (the speech library's glue).
    const auto& batch = static_cast<const LibraryAudioEvent&>(event);
    audio.paths = batch.batchPaths;
    audio.firstTitles = batch.firstTitles;
    audio.secondTitles = batch.secondTitles;
  } else {
    audio.paths = {event.path};
  }
  return audio;
}

int CVoiceExplorer::OnImportAudio(const IncomingAudio& audio) {
  if (audio.source < 0 || audio.source > 2) return -1;
  // The library's dialog is still open: what the window shows stays as it was.
  const int kana = g_bKanaMode, titleMode = g_nTitleMode;
  const CVoiceItem current = m_current;
  SaveSheetRequest request;
  request.sourceKind = audio.source;
  if (m_nActiveKind == 2) {
    // A PC folder is offered as a medium of its own (the sheet can make it one).
    request.startRoot = m_wavList ? m_wavList->GetFolder() : std::string();
    if (!request.startRoot.empty() && request.startRoot.back() != '/') request.startRoot += '/';
  } else if (CVoiceDrive* drive = m_nActiveKind == 0 || m_nActiveKind == 1 ? GetDrive(m_nActiveKind) : nullptr) {
    request.startRoot = drive->IsRecorder() ? std::string("@") : drive->GetRootPath();
  } else {
    // The CD pane lists the staging copy of a disc, which is emptied when
    // the program ends or the disc is written: the card drive takes the
    // recording instead.
    request.startRoot = m_strSoundDrive;
  }
  request.soundDrive = m_strSoundDrive;
  request.useCodec = g_nUseCodec;
  request.titleMode = g_nTitleMode;
  // A drive the sheet reloads gets new folder objects: the current
  // recording's folder is then found again by its number.
  const int currentFolderNumber = current.m_pFolder ? current.m_pFolder->GetNumber() : 0;
  CVoiceDrive* currentDrive = nullptr;
  for (int kind : {0, 1, 3})
    if (CVoiceDrive* drive = GetDrive(kind))
      for (int i = 0; current.m_pFolder && i < drive->GetFolderCount(); ++i)
        if (drive->GetFolder(i) == current.m_pFolder) currentDrive = drive;
  bool currentReloaded = false;
  request.refreshFolderLists = [&](CVoiceDrive* drive) {
    currentReloaded = currentReloaded || drive == currentDrive;
    RefreshFolderListsOf(drive);
  };
  SaveSheetChoice choice;
  m_bModalRunning = 1;
  const int answer = RunSaveSheet(request, choice, DialogParent(), m_saveSheetRun);
  m_bModalRunning = 0;
  int result = -1;
  if (answer == IDOK && choice.folder) {
    bool failed = false;
    m_current.m_strPath = choice.root;
    m_current.m_pFolder = choice.folder;
    m_current.m_nNumber = 0;
    m_pImportDrive = choice.drive;
    if (choice.root == "@" && !CUsbRecorder::GetInstance().Open(1)) {
      ShowErrorMessage(kMsgRecorderNotConnected);
      failed = true;
    }
    const int channels = choice.codecKind == kCodecStrc ? 2 : 1;
    CConverter* engine = CConverter::GetInstance();
    if (!failed && audio.source == 1) {
      failed = !engine->ImportLibraryWaveList(audio.paths, choice.codecKind, channels, choice.recMode,
                                              audio.firstTitles, audio.secondTitles);
    } else if (!failed) {
      // The engine takes the title first in Japanese (the reading second),
      // else second (its second part first).
      const bool japanese = g_nUiLanguage == kUiJapanese;
      failed = audio.paths.empty() ||
               !engine->ImportLibraryWave(audio.paths.front(), choice.codecKind, channels, choice.recMode,
                                          japanese ? choice.title : choice.reading,
                                          japanese ? choice.reading : choice.title);
    }
    m_pImportDrive = nullptr;
    // The speech library's files go once they were taken; a failed import
    // keeps them, so the audio is not lost. The recorder keeps its own.
    if (!failed && audio.source != 2)
      for (const std::string& path : audio.paths) ::unlink(path.c_str());
    result = failed ? -1 : 0;
  }
  g_bKanaMode = kana;
  g_nTitleMode = titleMode;
  m_current = current;
  if (currentReloaded) m_current.m_pFolder = currentDrive->FolderWithNumber(currentFolderNumber);
  return result;
}

// --- Launchers -----------------------------------------------------------------

std::string CVoiceExplorer::ProposedWavName(const std::string& folder, int rows) {
  const std::string path = WithoutTrailingSlash(folder);
  std::string base = fs::path(path).filename().string();
  if (base.empty() || path == "/") {
    // A drive's root: its volume label, else "root".
    base = "root";
    for (const orv::DriveInfo& drive : orv::ListDrives())
      if (WithoutTrailingSlash(drive.root) == path && !drive.label.empty()) base = drive.label;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%03d", rows + 1);
  const std::string name = base + number;
  const std::string prefix = path == "/" ? std::string("/") : path + "/";
  if (!fs::exists(prefix + name + ".wav")) return name + ".wav";
  for (int n = 1;; ++n) {
    const std::string numbered = name + "(" + std::to_string(n) + ").wav";
    if (!fs::exists(prefix + numbered)) return numbered;
  }
}

void CVoiceExplorer::SendToTalvex(int bStudyFile) {
  std::string study;
  {
    CWaitCursor wait;
    Stop(1, 0);
  }
  // A study file kept from a second start goes with this run.
  if (!g_strStudyFile.empty()) bStudyFile = 1;
  const bool pc = m_nActiveKind == 2;
  std::string folder, waveName, nameA, nameB;
  if (pc) {
    folder = WithoutTrailingSlash(m_wavList ? m_wavList->GetFolder() : std::string());
    waveName = ProposedWavName(folder, m_wavList ? m_wavList->GetItemCount() : 0);
  } else {
    folder = GetWorkFolder() + "OrvatellV1/speech";
    CVoiceFolder* current = GetCurrentFolder(m_nActiveKind);
    nameA = FolderProposal(current, 1);
    nameB = FolderProposal(current, 0);
  }
  CTalvexRunner* runner = CTalvexRunner::GetInstance();
  if (bStudyFile) {
    runner->SetMode(TALVEX_MODE_STUDY);
    study = g_strStudyFile;
    g_strStudyFile.clear();
  }
  CLanguageManager* languages = GetLanguageManager();
  const std::string resource = languages ? languages->GetTalvexResPath() : std::string();
  QObject* view = m_pView ? m_pView->PaneParent() : nullptr;
  TalvexHost host{view, &SendTalvexAudio};
  TalvexParams params{};
  params.hostWindow = &host;
  params.pcPane = pc ? 1 : 0;
  params.targetFolder = folder.c_str();
  params.waveFileName = waveName.c_str();
  params.firstCardName = nameA.c_str();
  params.secondCardName = nameB.c_str();
  params.uiLanguage = g_nUiLanguage;
  params.codecFlags = g_nUseCodec;
  params.fileToOpen = study.c_str();
  params.loadAtStart = bStudyFile ? 1 : g_bSpeechDefaultText;
  params.resourceLibrary = resource.c_str();
  QWidget* window = view ? static_cast<QWidget*>(view)->window() : nullptr;
  if (!runner->Load()) {
    orv::ShowMessageBoxText(kMsgTalvexMissing, orv::LoadStr(kMsgTalvexMissing) + "\n" + runner->Binding().Error(),
                            MB_OK | MB_ICONHAND);
  } else {
    m_bModalRunning = 1;
    runner->Run(params, window);
    m_bModalRunning = 0;
  }
  AfterLibraryRun();
}

void CVoiceExplorer::SendToTapewell() {
  {
    CWaitCursor wait;
    Stop(1, 0);
  }
  CRecorderLauncher* launcher = CRecorderLauncher::GetInstance();
  const bool pc = m_nActiveKind == 2;
  RecorderParams params;
  params.hostView = m_pView ? m_pView->PaneParent() : nullptr;
  params.pcPane = pc ? 1 : 0;
  if (pc) {
    params.targetFolder = WithoutTrailingSlash(m_wavList ? m_wavList->GetFolder() : std::string());
    params.wavName = ProposedWavName(params.targetFolder, m_wavList ? m_wavList->GetItemCount() : 0);
  } else {
    params.targetFolder = launcher->GetRecordFolder();
    CVoiceFolder* current = GetCurrentFolder(m_nActiveKind);
    params.firstCardName = FolderProposal(current, 1);
    params.secondCardName = FolderProposal(current, 0);
  }
  params.uiLanguage = g_nUiLanguage;
  params.codecFlags = g_nUseCodec;
  if (CLanguageManager* languages = GetLanguageManager())
    params.resourceLibrary = BundlePathOf(languages->GetTapewellResPath(), orv::ProgramFileFolder());
  if (!launcher->Load()) {
    orv::ShowMessageBoxText(kMsgTapewellMissing, orv::LoadStr(kMsgTapewellMissing) + "\n" + launcher->Binding().Error(),
                            MB_OK | MB_ICONHAND);
  } else {
    QWidget* window = m_pView ? m_pView->PaneParent()->window() : nullptr;
    m_bModalRunning = 1;
    launcher->Run(params, window);
    m_bModalRunning = 0;
  }
  AfterLibraryRun();
}

void CVoiceExplorer::AfterLibraryRun() {
  // What the library handed back is listed; the pane stays on its folder.
  if (m_nActiveKind == 2) {
    if (m_wavList) m_wavList->Refresh();
  } else if (GetDrive(m_nActiveKind)) {
    m_current.m_pFolder = GetCurrentFolder(m_nActiveKind);
    FillFileList(m_nActiveKind, 1);
  }
  UpdateInfoBar();
  OnSelectionChanged(1);
  UpdateButtons();
}

void CVoiceExplorer::OpenManual() {
  CLanguageManager* languages = GetLanguageManager();
  const std::string path = languages ? languages->GetManualPath(g_nUiLanguage) : std::string();
  if (path.empty() || !QFileInfo(QString::fromStdString(path)).isFile()) {
    orv::ShowMessageBoxId(kMsgNoManual, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) ShowErrorMessage(kMsgManualNotOpened);
}

int CVoiceExplorer::StudyFileRefusal() {
  if (ReadNotavoxState("running")) return kMsgStudyDictationRunning;
  if (!orv::tts::Available() || orv::tts::Voices().empty()) return kMsgStudyNoVoice;
  return 0;
}

void CVoiceExplorer::OpenStudyFile() {
  if (g_strStudyFile.empty()) return;
  // The file asked for opens now or not at all: where the speech library
  // cannot speak, the user is told why and the file is not kept for a
  // later run.
  if (const int refusal = StudyFileRefusal()) {
    const std::string study = g_strStudyFile;
    g_strStudyFile.clear();
    MessageBoxWithPath(refusal, study);
    return;
  }
  SendToTalvex(1);
}

bool CVoiceExplorer::CanSendToTalvex() const {
  const bool cal = m_bCalendarMode && m_nActiveKind == 0;
  return !cal && !ReadNotavoxState("running") && orv::tts::Available() && !orv::tts::Voices().empty();
}

bool CVoiceExplorer::CanSendToTapewell() const {
  const bool cal = m_bCalendarMode && m_nActiveKind == 0;
  return !cal && !ReadNotavoxState("running");
}

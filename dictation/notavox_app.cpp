#include "dictation/notavox_app.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <QLocale>
#include <QMessageBox>

#include "dictation/notavox_dlg.h"
#include "foundation/file_types.h"
#include "foundation/paths.h"
#include "foundation/system.h"
#include "platform/instance/channel.h"
#include "platform/msgbox/msgbox.h"
#include "platform/qtdialogs/qt_translation.h"
#include "platform/settings/settings.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "services/dictation/file_dictation.h"

namespace {

CNotavoxApp* g_current = nullptr;
constexpr const char* kLanguages[] = {"English", "Japanese", "German", "French", "Italian", "Spanish"};

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

int GetUserLanguageCode() {
  switch (QLocale().language()) {
    case QLocale::English: return 1;
    case QLocale::Japanese: return 2;
    case QLocale::German: return 3;
    case QLocale::French: return 4;
    case QLocale::Italian: return 5;
    case QLocale::Spanish: return 6;
    default: return 7;
  }
}

std::string ResourceLanguage(const std::string& requested) {
  // Only a language folder: the name is joined to the program's path.
  for (const char* name : kLanguages)
    if (QString::fromStdString(requested).compare(name, Qt::CaseInsensitive) == 0) return name;
  const int code = GetUserLanguageCode();
  return code >= 1 && code <= 6 ? kLanguages[code - 1] : "English";
}

CNotavoxApp::CNotavoxApp() {
  g_current = this;
  listFilePath = CDictationLink::ListFilePath();
  runWindow = [](NotavoxiaDlg& dlg) { dlg.DoModal(); };
}

CNotavoxApp::~CNotavoxApp() {
  if (g_current == this) g_current = nullptr;
  if (&orv::CurrentResources() == &m_resources) orv::SetCurrentResources(nullptr);
}

CNotavoxApp* CNotavoxApp::Current() { return g_current; }

void CNotavoxApp::LoadFolders() {
  orv::SettingsKey& profile = orv::AppProfile();
  m_strHdcFolder = profile.GetString("Dir", "hdc").value_or("");
  m_strHudFolder = profile.GetString("Dir", "hud").value_or("");
  const std::string documents = GetMyDocumentsFolder();
  if (m_strHdcFolder.empty()) {
    m_strHdcFolder = documents + "/Orvatell/Dictation";
    CreateFolderTree(m_strHdcFolder);
  }
  if (m_strHudFolder.empty()) {
    m_strHudFolder = documents + "/Orvatell/Dictation/Users";
    CreateFolderTree(m_strHudFolder);
  }
}

bool CNotavoxApp::LoadResources(const std::string& language) {
  const std::string program = orv::ProgramFileFolder();
  m_resources.Clear();
  if (!m_resources.LoadLibrary(program, language, "Halvorine_NotavoxRes")) return false;
  // The window's own button art, then the profile dialogs' texts and the
  // shared art of the main program.
  m_resources.LoadLibrary(program, "Common", "Halvorine_NotavoxRes");
  m_resources.LoadLibrary(program, language, "Orv1RES");
  m_resources.LoadLibrary(program, "Common", "Orv1CMN");
  orv::SetCurrentResources(&m_resources);
  // The program's name as the window system shows it after every title and
  // as the message boxes' caption: in the interface language, and the same
  // as the window's own title, which then shows it once.
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(orv::LoadStr(NotavoxiaDlg::kTitleId)));
  // Qt's own texts (the file dialogs, the plain message boxes) in the same language.
  orv::InstallQtTranslation(language);
  return true;
}

CNotavoxApp::StartResult CNotavoxApp::InitInstance(const QStringList& args) {
  NotavoxCommandLine line = ParseNotavoxCommandLine(args);
  if (line.hasWaveList && line.waveList == kListWord) {
    std::optional<std::string> list = TakeListFile(listFilePath);
    if (!list) return StartResult::NoListFile;
    line.waveList = *list;
  }
  if (!LoadResources(ResourceLanguage(line.language))) {
    // The skinned box needs the texts that are missing: a plain one.
    QMessageBox::critical(nullptr, QString(), "Can't load resource DLL.(Halvorine_NotavoxRes.dll)");
    return StartResult::NoResources;
  }
  orv::SetApplicationKey(kKey);

  const bool mainRunning = TestSingleInstanceMutex(kMainMutex, 1);
  if (CreateSingleInstanceMutex(kPadMutex, 1) == 1) {
    if (!HandOver(line, mainRunning)) orv::ShowMessageBoxId(kMsgNotHandedOver, MB_OK | MB_ICONSTOP);
    return StartResult::HandedOver;
  }
  LoadFolders();
  // A profile import this program or the main one was cut short in is settled.
  CDictator::RecoverImports();
  // A folder given with -hdcdir or -huddir is where this run's file dialogs
  // start; the remembered folder changes only when the user picks another.
  const std::string rememberedHdc = m_strHdcFolder, rememberedHud = m_strHudFolder;
  auto given = [](const std::string& folder) { return !folder.empty() && QFileInfo(QString::fromStdString(folder)).isDir(); };
  if (given(line.hdcDir)) m_strHdcFolder = line.hdcDir;
  if (given(line.hudDir)) m_strHudFolder = line.hudDir;
  RegisterHdcFileType();
  RegisterHudFileType();
  if (!mainRunning) {
    orv::ShowMessageBoxId(kMsgMainNotRunning, MB_OK | MB_ICONSTOP);
    return StartResult::NoMainProgram;
  }
  dictdlg::PackageFolder() = m_strHudFolder;
  {
    NotavoxiaDlg dlg;
    dlg.SetWaveList(line.waveList, line.tmpWave);
    dlg.SetStartFile(line.textPath);
    dlg.SetApplication(this);
    MinimizeMainWindow();
    orv::WriteProfileInt("Profile", "running", 1);
    runWindow(dlg);
  }
  if (!dictdlg::PackageFolder().empty()) m_strHudFolder = dictdlg::PackageFolder();
  if (given(line.hdcDir) && m_strHdcFolder == line.hdcDir) m_strHdcFolder = rememberedHdc;
  if (given(line.hudDir) && m_strHudFolder == line.hudDir) m_strHudFolder = rememberedHud;
  orv::WriteProfileString("Dir", "hdc", m_strHdcFolder);
  orv::WriteProfileString("Dir", "hud", m_strHudFolder);
  orv::WriteProfileInt("Profile", "running", 0);
  RestoreMainWindow();
  return StartResult::Ran;
}

void CNotavoxApp::ExitInstance() {
  CDictator::DeleteInstance();
  CFileDictation::DeleteInstance();
}

bool CNotavoxApp::HandOver(const NotavoxCommandLine& line, bool mainRunning) {
  // Each request waits until the running window has taken the work in; a
  // window that is gone lets it go at once.
  QStringList answer;
  orv::InstanceChannel::Request(kProgramName, {"raise"}, &answer);
  bool taken = true;
  if (mainRunning)
    taken = orv::InstanceChannel::Request(kProgramName, {"text", QString::fromStdString(line.textPath)}, &answer);
  if (line.hasWaveList) {
    // A list too large for one request goes through a file.
    const std::string folder = WaveListFolder();
    QStringList request = WaveListRequest(line.waveList, line.tmpWave);
    if (request.isEmpty()) request = WaveListFileRequest(folder, line.waveList, line.tmpWave);
    const bool sent = !request.isEmpty() && orv::InstanceChannel::Request(kProgramName, request, &answer);
    if (!sent) DropWaveListFileRequest(request, folder);
    taken = sent && taken;
  }
  return taken;
}

std::string CNotavoxApp::WaveListFolder() {
  return QFileInfo(QString::fromStdString(CDictationLink::ListFilePath())).path().toStdString();
}

void CNotavoxApp::MinimizeMainWindow() { orv::InstanceChannel::Send(kMainInstance, {"minimize"}, 500); }
void CNotavoxApp::RestoreMainWindow() { orv::InstanceChannel::Send(kMainInstance, {"raise"}, 500); }

bool CNotavoxApp::RegisterHdcFileType() {
  // The desktop's counterparts of the file type's keys: opening a
  // dictation file starts this program on it.
  return orv::RegisterDesktopFileType({
      .name = "hdcfile",
      .mimeType = "application/x-hdcfile",
      .description = "Halvorine Dictation File",
      .extension = "hdc",
      .icon = "dictationfile_32",
      .launcherName = "Halvorine Dictation",
      .program = WithSlash(GetProgramFolder()) + kProgramName,
      .arguments = "-runQuillcast -text"});
}

bool CNotavoxApp::RegisterHudFileType() {
  // Profile packages are described and shown with their icon; nothing opens them.
  return orv::RegisterDesktopFileType({
      .name = "hudfile",
      .mimeType = "application/x-hudfile",
      .description = "HUD File",
      .extension = "hud",
      .icon = "userfile_32"});
}

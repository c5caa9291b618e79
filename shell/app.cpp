#include "shell/app.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QEvent>
#include <QIcon>

#include "foundation/codepage.h"
#include "foundation/controls/controls.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/system.h"
#include "platform/drives/drives.h"
#include "platform/instance/channel.h"
#include "platform/msgbox/msgbox_widgets.h"
#include "platform/settings/settings.h"
#include "services/dictation/dictation_link.h"
#include "services/old_version.h"
#include "shell/dialogs.h"
#include "shell/explorer.h"
#include "shell/explorer_view.h"
#include "shell/globals.h"
#include "shell/mainframe.h"
#include "shell/view.h"

#ifndef ORVATELL_VERSION
#define ORVATELL_VERSION "0"
#endif

CQuillcastApp::CQuillcastApp(IExplorerDialogs* dialogs) : m_pDialogs(dialogs) {
  if (!m_pDialogs) {
    m_ownDialogs = std::make_unique<IExplorerDialogs>();
    m_pDialogs = m_ownDialogs.get();
  }
}

CQuillcastApp::~CQuillcastApp() {
  if (qApp) qApp->removeEventFilter(this);
  m_monitor.reset();
  m_channel.reset();
  m_pFrame.reset();
}

std::string CQuillcastApp::StudyFileFrom(const QStringList& arguments) {
  return arguments.size() == 2 && arguments[0] == QLatin1String("-hlf") ? arguments[1].toStdString() : std::string();
}

int CQuillcastApp::IsNonIcVariant(const std::string& text) {
  return QString::fromStdString(text).compare(QLatin1String("IC"), Qt::CaseInsensitive) != 0 ? 1 : 0;
}

void CQuillcastApp::ReadVersionInfo() {
  // The program's version is built in; there is no separate version resource.
  m_strFileVersion = ORVATELL_VERSION;
  m_strProductName = "Orvatell";
}

orv::DriveInfo DemoCardDrive(const std::string& folder) {
  orv::DriveInfo card;
  card.root = folder;
  if (card.root.empty() || card.root.back() != '/') card.root += '/';
  card.label = "DEMO CARD";
  card.type = orv::DriveType::Removable;
  card.sdCard = true;
  return card;
}

bool CQuillcastApp::InitInstance(const QStringList& arguments) {
  ReadVersionInfo();
  orv::SetApplicationKey("Software\\Halvorine\\Orvatell");
  // Card texts are read in the system's code page (or the one the profile
  // names), whatever the interface language.
  LoadLegacyCodePageSetting();
  // The language and its bundles.
  CLanguageManager* languages = GetLanguageManager();
  g_nUiLanguage = languages->GetStartLanguage();
  if (g_nUiLanguage == kUiJapanese) {
    g_bKanaMode = orv::GetProfileInt("Profile", "Kana Mode", 0) ? 1 : 0;
    g_nTitleMode = 0;
  } else {
    g_bKanaMode = 1;
    g_nTitleMode = orv::GetProfileInt("Profile", "Title Mode", 0) == 1 ? 1 : 0;
  }
  // A bundle that cannot be loaded is told in a window of its own: the
  // skinned boxes need the bundles.
  orv::SetPlainMessageBoxPresenter(orv::WidgetMessageBoxPresenter());
  m_nExitCode = 1;
  if (!languages->LoadCommonModule()) return false;
  m_hCommonModule = languages->GetCommonModule();
  if (!languages->SetLanguage(g_nUiLanguage, 0)) return false;
  m_nExitCode = 0;
  m_hResourceModule = languages->GetResourceModule();
  // The compact player's skin chosen last.
  if (const std::string skin = CLanguageManager::SkinLibrary(orv::GetProfileInt("Profile", "Skin", 0)); !skin.empty())
    languages->LoadSkinModule(skin);
  RegisterSkinnedControls();
  // Every window and dialog shows the program's icon.
  if (QPixmap icon = ctl::NamedBitmap("ICON_128"); !icon.isNull()) QApplication::setWindowIcon(QIcon(icon));

  g_strStudyFile = StudyFileFrom(arguments);
  // A program already runs: it gets the study file, or is brought forward.
  if (CreateSingleInstanceMutex(kMutexName, 1) != 0) {
    QStringList request = g_strStudyFile.empty() ? QStringList{"raise"}
                                                 : QStringList{"-hlf", QString::fromStdString(g_strStudyFile)};
    orv::InstanceChannel::Send(kInstanceName, request);
    return false;
  }
  g_bNonIcVariant = IsNonIcVariant(orv::LoadStr(10347));
  // Sound output.
  CDirectXCheck& sound = CDirectXCheck::GetInstance();
  if (!sound.IsVersionOk()) {
    ShowErrorMessage(sound.IsInstallPending() ? 10422 : 10421);
    return false;
  }
  // Start-up maintenance: the program's own path for the companion programs.
  COldVersionRemover& remover = COldVersionRemover::GetInstance();
  remover.SetBaseFolder(GetProgramFolder());
  if (!remover.RunAtStart()) return false;

  // The main window; the splash only when started without arguments.
  CSplashWnd::EnableSplash(arguments.isEmpty());
  if (qApp) qApp->installEventFilter(this);
  m_pFrame = std::make_unique<CMainFrame>();
  m_pFrame->onAbout = [this] { OnAppAbout(); };
  CSplashWnd::ShowSplashScreen(m_pFrame.get());
  if (!m_pFrame->Create(m_pDialogs)) {
    CSplashWnd::HideSplashScreen();
    return false;
  }
  m_pFrame->show();
  // The dictation program's mark that it runs is reset.
  if (auto key = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, "Software\\Halvorine\\Halvorine_Notavox"))
    key->SetInt("Profile", "running", 0);
  // From now on a second start finds this one.
  m_channel = std::make_unique<orv::InstanceChannel>();
  connect(m_channel.get(), &orv::InstanceChannel::requestReceived, this, &CQuillcastApp::OnInstanceRequest);
  m_channel->Listen(kInstanceName);
  // Drives that come and go.
  m_monitor = std::make_unique<orv::DriveMonitor>();
  connect(m_monitor.get(), &orv::DriveMonitor::drivesChanged, m_pFrame.get(), &CMainFrame::OnDeviceChange);
  m_monitor->Start();
  // The dictation program's start and end, followed rather than asked.
  CDictationLink::WatchPadLock(this);
  return true;
}

void CQuillcastApp::OnInstanceRequest(const QStringList& request) {
  if (!m_pFrame) return;
  if (request.size() == 2 && request[0] == QLatin1String("-hlf")) {
    // The study file goes to the speech library, once the window is free
    // for it; while a dialog runs it is kept for the next speech run.
    g_strStudyFile = request[1].toStdString();
    QTimer::singleShot(0, m_pFrame.get(), [frame = QPointer<CMainFrame>(m_pFrame.get())] {
      CVoiceExplorer* e = frame && frame->View() ? frame->View()->Explorer() : nullptr;
      if (!e || QApplication::activeModalWidget() || g_strStudyFile.empty() || e->m_bModalRunning) return;
      e->OpenStudyFile();
    });
    return;
  }
  // The dictation program minimises the window while its own runs.
  if (request.size() == 1 && request[0] == QLatin1String("minimize")) {
    if (!m_pFrame->isMinimized()) m_pFrame->showMinimized();
    return;
  }
  if (m_pFrame->isMinimized()) m_pFrame->showNormal();
  m_pFrame->raise();
  m_pFrame->activateWindow();
}

int CQuillcastApp::ExitInstance() {
  if (m_pFrame && !g_bClosing) m_pFrame->close();
  if (m_channel) m_channel->Close();
  return 0;
}

void CQuillcastApp::OnAppAbout() {
  CAboutDlg about(m_pFrame.get());
  about.m_strVersion = QString("Orvatell Ver. %1 %2 Edition")
                           .arg(QString::fromStdString(m_strFileVersion), QStringLiteral("Professional"));
  about.DoModal();
}

bool CQuillcastApp::eventFilter(QObject* watched, QEvent* event) {
  if (CSplashWnd::PreTranslateAppMessage(event)) return true;
  return QObject::eventFilter(watched, event);
}

/*
 * Runs two companion shared libraries, each through a single launcher object made on first use.
 * Run binds the library if needed, minimises the main window while the library's entry function
 * works, and returns that function's result, or -1 when the library could not be bound. The
 * recorder launcher also owns a record folder that lives as long as the object, shows a warning
 * that can end the run with -1, and tells when disk space is short.
 */
#include "shell/launchers.h"

#include <dlfcn.h>

#include <QString>
#include <memory>

#include "foundation/controls/skinmsgbox.h"
#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "services/work_folder.h"
#include "shell/language_manager.h"

namespace {
std::string g_libraryFolder;
}

std::string CompanionLibraryFolder() { return g_libraryFolder.empty() ? orv::ProgramFileFolder() : g_libraryFolder; }

// File names are appended directly, so the folder must end in "/". A library already bound is not
// affected; an empty string brings back the program file folder.
void SetCompanionLibraryFolder(const std::string& folder) { g_libraryFolder = folder; }

// --- CLibraryBinding -----------------------------------------------------------

CLibraryBinding::~CLibraryBinding() {
  if (m_hModule) dlclose(m_hModule);
}

bool CLibraryBinding::Bind(const std::string& path, const char* entry) {
  // Once bound, later calls ignore path and entry. A failed call stores neither pointer, so the
  // next one tries again.
  if (m_pEntry) return true;
  m_strError.clear();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = dlerror();
    m_strError = error ? error : path;
    return false;
  }
  ++m_nLoads;
  void* function = dlsym(module, entry);
  if (!function) {
    // Read before dlclose, which can replace the pending error text.
    const char* error = dlerror();
    m_strError = error ? error : entry;
    dlclose(module);
    return false;
  }
  m_hModule = module;
  m_pEntry = function;
  return true;
}

namespace {

// Minimises the main window for the length of a library's modal run and
// puts its earlier state back afterwards.
class MinimizedAround {
 public:
  explicit MinimizedAround(QWidget* window) : window_(window) {
    if (!window_) return;
    state_ = window_->windowState();
    window_->setWindowState(state_ | Qt::WindowMinimized);
  }
  ~MinimizedAround() {
    // The minimised bit is always removed: a window maximised before comes back maximised, one
    // already minimised comes up open. The QPointer is null if the window was destroyed during the
    // run.
    if (window_) window_->setWindowState(state_ & ~Qt::WindowMinimized);
  }

 private:
  QPointer<QWidget> window_;
  Qt::WindowStates state_;
};

std::unique_ptr<CTalvexRunner> g_talvex;
std::unique_ptr<CRecorderLauncher> g_recorder;

int RunWarning(const std::string& text, int& reminder) {
  WarnDlg dialog;
  dialog.SetText(QString::fromStdString(text));
  dialog.SetChoice(reminder);
  const int result = dialog.DoModal();
  reminder = dialog.GetChoice();
  return result;
}

// Returned by reference so that SetWarningRunner can assign to it; while it is empty, Run shows
// the real dialog.
CRecorderLauncher::WarningRunner& WarningHook() {
  static CRecorderLauncher::WarningRunner hook;
  return hook;
}

CRecorderLauncher::FreeBytes& FreeBytesHook() {
  static CRecorderLauncher::FreeBytes hook;
  return hook;
}

}  // namespace

// --- CTalvexRunner -------------------------------------------------------------

CTalvexRunner* CTalvexRunner::GetInstance() {
  if (!g_talvex) g_talvex.reset(new CTalvexRunner);
  return g_talvex.get();
}

void CTalvexRunner::DeleteInstance() { g_talvex.reset(); }

std::string CTalvexRunner::LibraryPath() { return CompanionLibraryFolder() + "libHalvorine_Talvex.so"; }

bool CTalvexRunner::Load() { return m_library.Bind(LibraryPath(), "RunTalvex"); }

int CTalvexRunner::Run(TalvexParams& params, QWidget* mainWindow) {
  if (!Load()) return -1;
  auto run = reinterpret_cast<RunTalvexFn>(m_library.Entry());
  // Comes after Load, so a library that cannot be bound leaves the window untouched.
  MinimizedAround minimized(mainWindow);
  return run(&m_nMode, &params);
}

// --- CRecorderLauncher ---------------------------------------------------------

CRecorderLauncher* CRecorderLauncher::GetInstance() {
  // A new work folder: the next use makes its record folder there.
  static const int watcher = svc::AddWorkFolderListener(
      {nullptr, [](const std::string&, const std::string&, bool changed) {
         // This also deletes the old record folder, and pointers taken from GetInstance before are
         // no longer valid.
         if (changed) DeleteInstance();
       }});
  (void)watcher;
  if (!g_recorder) g_recorder.reset(new CRecorderLauncher);
  return g_recorder.get();
}

void CRecorderLauncher::DeleteInstance() { g_recorder.reset(); }

void CRecorderLauncher::SetWarningRunner(WarningRunner runner) { WarningHook() = std::move(runner); }

void CRecorderLauncher::SetFreeBytes(FreeBytes freeBytes) { FreeBytesHook() = std::move(freeBytes); }

CRecorderLauncher::CRecorderLauncher() {
  m_strRecordFolder = GetWorkFolder() + "OrvatellV1/recorder";
  CreateFolderTree(m_strRecordFolder);
  m_nWarningReminder = static_cast<int>(orv::GetProfileInt("Recorder", "Message Type", 1));
  // The longest recording, in seconds, is the recorder library's own text.
  orv::ResourceModule texts;
  if (CLanguageManager* languages = GetLanguageManager()) texts.Add(languages->GetTapewellResModule());
  // Without a bundle from the language manager the limit is read from the English one.
  if (texts.empty()) texts.LoadLibrary(orv::ProgramFileFolder(), "English", "Halvorine_TapewellRes");
  const std::string seconds = texts.String(kMaxSecondsString);
  char* end = nullptr;
  const long value = std::strtol(seconds.c_str(), &end, 10);
  // The whole text must be a positive number below 2^30: "3600" gives 3600, "3600 s" gives 0. With
  // 0 HasFreeSpace is true on any disk.
  m_nMaxSeconds = !seconds.empty() && end && *end == '\0' && value > 0 && value < (1L << 30) ? static_cast<int>(value) : 0;
}

CRecorderLauncher::~CRecorderLauncher() {
  // Whatever is still in the folder goes with it, so recordings must be taken out before the
  // launcher is deleted.
  if (!m_strRecordFolder.empty()) DeleteFolderTree(m_strRecordFolder);
}

std::string CRecorderLauncher::LibraryPath() { return CompanionLibraryFolder() + "libHalvorine_Tapewell.so"; }

bool CRecorderLauncher::Load() { return m_library.Bind(LibraryPath(), "RunRecorder"); }

static uint64_t FreeBytesAt(const std::string& path) {
  return FreeBytesHook() ? FreeBytesHook()(path) : GetDiskFreeBytes(path);
}

bool CRecorderLauncher::HasFreeSpace() const {
  // Widened before the multiplication, so that a long limit cannot overflow an int.
  return FreeBytesAt(m_strRecordFolder) >= static_cast<uint64_t>(m_nMaxSeconds) * kBytesPerSecond;
}

int CRecorderLauncher::Run(RecorderParams& params, QWidget* mainWindow) {
  if (!Load()) return -1;
  // The operation guide: every time (1), the first run only (2), never (3).
  params.guideMessageType = static_cast<int>(orv::GetProfileInt("Recorder", "Operation Message Type", 1));
  // With type 2 the first run gets 1; m_bGuideFirst is cleared after it, and the next run gets 0.
  params.showGuide = params.guideMessageType == 1 ? 1 : params.guideMessageType == 2 ? (m_bGuideFirst ? 1 : 0) : 0;
  // The warning before recording, with its own reminder.
  if (m_nWarningReminder == 1 || (m_nWarningReminder == 2 && m_bWarningFirst)) {
    int reminder = m_nWarningReminder;
    const std::string text = orv::LoadStr(kMsgWarning);
    const int answer = WarningHook() ? WarningHook()(text, reminder) : RunWarning(text, reminder);
    m_nWarningReminder = reminder;
    if (m_nWarningReminder == 2) m_bWarningFirst = false;
    // Stored before the answer is looked at, so the reminder choice counts even when the user
    // declines to record.
    orv::WriteProfileInt("Recorder", "Message Type", m_nWarningReminder);
    if (answer != IDYES) return -1;
  }
  // Too little room for the longest recording is told; the recorder runs anyway.
  if (!HasFreeSpace()) {
    // Both divisions round down: room for 119 seconds is told as 1 minute.
    const uint64_t minutes = FreeBytesAt(m_strRecordFolder) / kBytesPerSecond / 60;
    orv::ShowMessageBoxText(kMsgLowSpace,
                            QString::fromStdString(orv::LoadStr(kMsgLowSpace)).arg(qulonglong(minutes)).toStdString(),
                            MB_OK | MB_ICONEXCLAMATION);
  }
  int result = -1;
  {
    MinimizedAround minimized(mainWindow);
    params.recordFolder = m_strRecordFolder;
    result = reinterpret_cast<RunRecorderFn>(m_library.Entry())(&params);
  }
  // Read again rather than taken from params, so that a type stored in the profile during the run
  // counts.
  if (orv::GetProfileInt("Recorder", "Operation Message Type", 1) == 2) m_bGuideFirst = false;
  return result;
}

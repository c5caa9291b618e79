// The two companion libraries the main program runs inside its own process:
// the text-to-speech library (libHalvorine_Talvex.so, RunTalvex) and the
// microphone recorder library (libHalvorine_Tapewell.so, RunRecorder). Each
// launcher binds its library by file name from the program folder on first
// use (dlopen), minimises the main window around the modal call and brings
// it back afterwards.
#pragma once
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "recorder/recorder_api.h"
#include "speech/talvex_api.h"

// The folder the libraries are loaded from: the program folder, unless a
// test names another (empty: the program folder again).
std::string CompanionLibraryFolder();
void SetCompanionLibraryFolder(const std::string& folder);

// A shared library bound by its path; freed with the object.
class CLibraryBinding {
 public:
  CLibraryBinding() = default;
  ~CLibraryBinding();
  CLibraryBinding(const CLibraryBinding&) = delete;
  CLibraryBinding& operator=(const CLibraryBinding&) = delete;
  // Binds the library and finds the entry; false (and nothing held) when
  // either is missing. True at once when already bound.
  bool Bind(const std::string& path, const char* entry);
  bool IsBound() const { return m_pEntry != nullptr; }
  void* Entry() const { return m_pEntry; }
  // Why the last Bind failed (the loader's text).
  const std::string& Error() const { return m_strError; }
  // How many times the library was loaded (tests: a second run loads nothing).
  int LoadCount() const { return m_nLoads; }

 private:
  void* m_hModule = nullptr;
  void* m_pEntry = nullptr;
  std::string m_strError;
  int m_nLoads = 0;
};

class CTalvexRunner {
 public:
  static CTalvexRunner* GetInstance();
  static void DeleteInstance();
  virtual ~CTalvexRunner() = default;

  // The library's file: the program folder's libHalvorine_Talvex.so.
  static std::string LibraryPath();
  bool Load();
  // Binds when needed (-1 when that fails, nothing shown here), minimises
  // `mainWindow` around RunTalvex and returns the library's result.
  int Run(TalvexParams& params, QWidget* mainWindow);
  void SetMode(int mode) { m_nMode = mode; }
  int GetMode() const { return m_nMode; }
  const CLibraryBinding& Binding() const { return m_library; }

 private:
  CTalvexRunner() = default;
  CLibraryBinding m_library;
  int m_nMode = TALVEX_MODE_TEXT;  // the library writes back the mode it closed in
};

class CRecorderLauncher {
 public:
  static constexpr int kBytesPerSecond = 88200;  // 22050 Hz, 16 bits, stereo
  static constexpr int kMsgWarning = 10709, kMsgLowSpace = 13620, kMaxSecondsString = 13623;

  static CRecorderLauncher* GetInstance();
  static void DeleteInstance();
  virtual ~CRecorderLauncher();

  static std::string LibraryPath();
  bool Load();
  // The warning, the guide setting, the binding and the call; -1 when
  // binding fails or the user declines the warning.
  int Run(RecorderParams& params, QWidget* mainWindow);
  bool HasFreeSpace() const;
  std::string GetRecordFolder() const { return m_strRecordFolder; }
  int MaxSeconds() const { return m_nMaxSeconds; }
  const CLibraryBinding& Binding() const { return m_library; }

  // Runs the warning (WarnDlg) with the text and the reminder preset; the
  // dialog's result and its reminder choice come back. Tests replace it.
  using WarningRunner = std::function<int(const std::string& text, int& reminder)>;
  static void SetWarningRunner(WarningRunner runner);
  // Free bytes of the disk holding a path (tests replace it).
  using FreeBytes = std::function<uint64_t(const std::string& path)>;
  static void SetFreeBytes(FreeBytes freeBytes);

 private:
  CRecorderLauncher();
  CLibraryBinding m_library;
  std::string m_strRecordFolder;
  int m_nWarningReminder = 1;
  bool m_bWarningFirst = true;
  bool m_bGuideFirst = true;
  int m_nMaxSeconds = 0;
};

// CNotavoxApp: the dictation program's start. It reads the command line
// and the list file the main program leaves, loads the language's texts,
// and makes sure only one dictation program runs: a second start hands its
// dictation file and WAV list to the running one, waits until they are
// taken in, and ends. The first start runs the dictation window while the
// main program's window is minimised.
#pragma once
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dictation/command_line.h"
#include "platform/resources/resources.h"

class NotavoxiaDlg;

// 1 English ... 6 Spanish, 7 another language, from the user's locale.
int GetUserLanguageCode();
// The resource folder of a "-lang" name: one of the six language folders
// (any case), else the user's language ("English" for another one).
std::string ResourceLanguage(const std::string& requested);

class CNotavoxApp {
 public:
  static constexpr const char* kProgramName = "Halvorine_Notavox";
  static constexpr const char* kKey = "Software\\Halvorine\\Halvorine_Notavox";
  static constexpr const char* kMainMutex = "Orvatell is running";
  static constexpr const char* kPadMutex = "Halvorine Notavoxia is running";
  static constexpr const char* kMainInstance = "Orvatell";
  static constexpr int kMsgMainNotRunning = 11429;
  static constexpr int kMsgNotHandedOver = 11438;

  enum class StartResult { NoListFile, NoResources, HandedOver, NoMainProgram, Ran };

  CNotavoxApp();
  ~CNotavoxApp();
  static CNotavoxApp* Current();

  // The whole start; the program ends when it returns.
  StartResult InitInstance(const QStringList& args);
  // Deletes the dictation singletons.
  void ExitInstance();

  // The language's texts, the window's art and the main program's shared
  // texts and art become the current resources; false without the
  // program's own texts.
  bool LoadResources(const std::string& language);
  bool RegisterHdcFileType();
  bool RegisterHudFileType();

  std::string m_strHdcFolder, m_strHudFolder;
  orv::ResourceModule m_resources;

  // Runs the window; tests put their own in (the default runs it modally).
  std::function<void(NotavoxiaDlg&)> runWindow;
  // The list file's path (the main program's private temporary folder).
  std::string listFilePath;

  // Hands the file and the list to the running program; each waits until
  // the running window has taken it in. False when one was not taken.
  static bool HandOver(const NotavoxCommandLine& line, bool mainRunning);
  // Where a list too large for one request waits for the running window:
  // the list file's folder.
  static std::string WaveListFolder();
  // Asks the main program to minimise or restore its window.
  static void MinimizeMainWindow();
  static void RestoreMainWindow();

 private:
  void LoadFolders();
};

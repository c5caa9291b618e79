// CDictationLink: the main program's side of the hand-over to the
// dictation program. It collects the WAV files to dictate (the selected PC
// WAV files as they are, or the selected recordings converted into
// temporary WAV files), makes sure a recognition profile exists and lets
// the user pick one, writes the list file and starts the dictation program.
#pragma once
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class CVoiceFolder;
class QObject;
class QWidget;

// What the active pane offers: kind 2 is the PC WAV list (paths), the
// others a card or recorder pane (rows of folder and number).
struct DictationSource {
  struct Row {
    CVoiceFolder* folder = nullptr;
    int number = 0;
  };
  int kind = 0;
  std::vector<std::string> pcPaths;
  std::string driveRoot;
  std::vector<Row> rows;
};

// The dialogs the link shows (the profile dialogs register them).
class IDictationPrompts {
 public:
  virtual ~IDictationPrompts() = default;
  // The notice that no recognition profile exists.
  virtual void ShowNoProfile(QWidget* /*parent*/) {}
  // The profile choice with the reminder preset; the dialog's result
  // (IDOK when accepted); reminder is read back whatever closed it.
  virtual int ChooseProfile(QWidget* /*parent*/, int& /*reminder*/) { return 1; }
};
IDictationPrompts* SetDictationPrompts(IDictationPrompts* prompts);
IDictationPrompts& DictationPrompts();

// The list file's text: every path followed by ';'. A ';' inside a path is
// written twice; the paths are absolute, so an entry never starts with ';'
// and a doubled ';' never stands for an end.
std::string EncodeWaveList(const std::vector<std::string>& paths);
std::vector<std::string> DecodeWaveList(const std::string& text);

// Reminder values of the profile choice.
enum : int { kRemindEveryTime = 1, kRemindOncePerRun = 2, kRemindNever = 3 };

class CDictationLink {
 public:
  static constexpr const char* kProgramName = "Halvorine_Notavox";
  static constexpr const char* kListFileName = "dictationfiles.txt";
  static constexpr int kMsgNotInstalled = 11442, kMsgCannotStart = 11443;
  // The lock the dictation program holds while it runs.
  static constexpr const char* kRunningLock = "Halvorine Notavoxia is running";

  // Whether the dictation program runs, from its lock: a "running" value
  // left behind by a program that crashed counts for nothing.
  static bool IsPadRunning();
  // From now on, while owner lives, IsPadRunning answers from a watch of
  // the lock that follows the program's start and end, instead of asking
  // the lock on every call (the main window asks every second).
  static void WatchPadLock(QObject* owner);
  // Whether the running dictation program dictates a list now.
  static bool IsPadDictating();

  static CDictationLink* GetInstance();
  static void DeleteInstance();
  virtual ~CDictationLink();

  bool SetSource(const DictationSource& source);
  bool SendToPad();
  bool LaunchPad();
  bool ConvertSelectionToWav();
  bool ConfirmProfile();
  bool HasRecoProfiles() const;
  bool HasRecognizers() const;
  bool CanWriteSpeechKey();
  bool DeleteWorkFolder();
  void ResetPadFolders();

  const std::string& GetWorkFolder() const { return m_strWorkFolder; }
  const std::vector<std::string>& GetWaveList() const { return m_waveList; }
  bool HasTemporaryFiles() const { return m_bTemporary; }
  // The list file's path (in the private temporary folder).
  static std::string ListFilePath();
  // The dictation program's path beside this program.
  static std::string ProgramPath();
  // Starts a program detached; tests put their own in. True when it started.
  std::function<bool(const std::string& program, const QStringList& args)> startProgram;
  // The dictation program (ProgramPath() unless a test sets another).
  std::string programPath;
  // The window the dialogs and messages belong to.
  QWidget* parentWindow = nullptr;
  // The interface language (1 English ... 6 Spanish) handed on with "-lang".
  int uiLanguage = 1;

 private:
  CDictationLink();
  bool WriteListFile();
  // The work files of a hand-over cannot be written: the system's reason
  // when the program has a message for it, else that nothing started.
  static void ShowHandOverFailure(int error);
  static CDictationLink* s_instance;
  DictationSource m_source;
  std::string m_strWorkFolder;
  std::vector<std::string> m_waveList;
  bool m_bTemporary = false;
  int m_nSpeechKey = -1;
  int m_nReminder = kRemindEveryTime;
  bool m_bFirstTime = true;
};

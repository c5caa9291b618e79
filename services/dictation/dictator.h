// CDictator: the one place the program reads and changes the recognisers
// and the user's recognition profiles (platform/asr). The dictation
// properties and profile dialogs, the profile packages and the auto-titles
// go through it. It shows no messages: every operation answers whether it
// worked and the callers decide what the user sees.
#pragma once
#include <QEvent>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/asr/asr.h"

class CInputLevel;
class QDateTime;
class QObject;

// Posted to the owner given to Initialize whenever live recognition results
// wait to be taken with ProcessEvents.
constexpr QEvent::Type kDictatorEventType = static_cast<QEvent::Type>(QEvent::User + 0x0A);

// Initialises the thread's use of the speech layer once; kept for the
// callers' shape (the layer needs no per-thread set-up).
bool InitComOnce();

class CDictator {
 public:
  static CDictator* GetInstance();
  static void DeleteInstance();
  virtual ~CDictator();

  // Keeps the owner and makes the recogniser; false when none is installed.
  bool Initialize(QObject* owner);
  bool CreateRecognizer();
  bool Uninitialize() { return ReleaseRecognizer(); }
  bool ReleaseRecognizer();
  bool HasRecognizer() const { return m_bRecognizer; }
  // The level monitor listens to the dictation input (AudioInputName)
  // while it is on; false without a recogniser. The level is the loudest
  // sample heard since the last call, in percent (0 with the monitor off or
  // no input to open).
  bool SetLevelMonitor(bool on);
  int GetAudioLevel();

  std::string GetRecognizerName() const;
  std::string GetDefaultRecognizerName() const;
  // (id, description) of every recogniser and of every profile with a
  // readable description, in the store's order.
  std::vector<std::pair<std::string, std::string>> ListRecognizers() const;
  std::vector<std::pair<std::string, std::string>> ListProfiles() const;

  bool IsProfileNameFree(const std::string& name) const;
  bool FindRecoProfileToken(const std::string& name, std::string& tokenId) const;
  bool FindRecognizerToken(const std::string& name, std::string& tokenId) const;
  bool SetRecoProfileByName(const std::string& name, bool makeDefault);
  // Another recogniser and profile. When the new pair cannot be set up the
  // previous recogniser and profile are made again and false is returned.
  bool Reset(const std::string& recognizerName, const std::string& profileName);
  // A new profile "name(recogniser)". With an owner window the microphone
  // set-up and then the training run for it. A profile that could not be
  // finished is removed again.
  bool AddRecoProfile(QObject* owner, const std::string& name);
  bool RenameRecoProfile(const std::string& oldName, const std::string& newName);
  // Removes the profile's token; its data files wait for DeleteProfileFiles.
  bool RemoveRecoProfile(const std::string& name);
  // Deletes the data files of the removed profiles: only files inside the
  // profiles' file folder, whatever the list says. Always true.
  bool DeleteProfileFiles();
  // Appends the profile's existing data files as "path" entries followed
  // by a blank, paths relative to the data folder.
  bool CollectProfileFiles(const std::string& tokenId, std::string& list) const;
  const std::string& RemovedProfileFiles() const { return m_strRemovedFiles; }

  // The recogniser's panels: "UserTraining" (reading sentences to adapt the
  // current profile to the voice) and "MicTraining" (the microphone set-up).
  // The window that asks shows them, as its invokable
  // `bool DisplayUI(const QString& panel)`; false when it has none or the
  // panel could not be shown (`why`, when given, is then 0). The profile's
  // settings are the dialogs' own panel (CProfileSettingsDlg).
  bool VoiceTraining(QObject* owner, int* why = nullptr);
  bool MicSetup(QObject* owner);
  // A profile's speaker adaptation (made by voice training): whether it has
  // one and when it was made (`made`, may be null), whether dictation uses
  // it, and deleting it. False for a profile that is not there.
  bool HasAdaptation(const std::string& profileName, QDateTime* made = nullptr) const;
  bool IsAdaptationUsed(const std::string& profileName) const;
  bool SetAdaptationUsed(const std::string& profileName, bool use);
  bool ClearAdaptation(const std::string& profileName);
  // Opens the desktop's recording-level control; false when none is installed or it did not start.
  bool AudioInputSetting(QObject* owner);

  // Live dictation from the sound input (the dictation program). The mic
  // flag is the user's switch; dictation runs while SetDictation(true)
  // holds, and results reach the owner as kDictatorEventType events.
  bool IsMicOn() const { return m_bMicOn; }
  // Starts or stops listening without touching the mic flag. True when
  // the change was made, or when there is no recogniser to change.
  bool SetDictation(bool on);
  // Flips the mic flag when SetDictation with the new value works.
  bool ToggleMic();
  bool IsListening() const;
  // Takes every waiting result: the recognised phrases in order, each with
  // its trailing blank, and the last hypothesis. Always true.
  bool ProcessEvents();
  std::string GetRecognizedText() const { return m_strText; }
  std::string GetHypothesisText() const { return m_strHypothesis; }
  // The current profile's own words. The recogniser takes them up when
  // listening starts, so a change made while listening applies after a
  // SetDictation(false) and (true).
  std::vector<orv::asr::UserWord> UserWords() const;
  // Adds a word with its pronunciation (a word already there gets the new
  // one). False with the reason in `why`: no profile, a word the
  // dictionary cannot hold, phones the model lacks, or the file not written.
  bool AddUserWord(const std::string& word, const std::string& phones, int* why = nullptr);
  bool RemoveUserWord(const std::string& word);
  // The pronunciation to propose: the dictionary's own, else espeak-ng's reading.
  std::string ProposePronunciation(const std::string& word) const;

  // Profile packages (.hud).
  bool ExportUserFile(const std::string& profileName, const std::string& packagePath);
  bool ImportUserFile(const std::string& packagePath, bool& nameInUse, bool replace = false);
  // What the last import left out, as a message id to show (0: nothing):
  // kMsgAdaptationRefused when the package's adaptation does not fit the
  // recogniser here.
  int ImportWarning() const { return m_nImportWarning; }
  // Removes the unpack folders an interrupted import left in the work folder.
  static void CleanImportFolders();
  // Settles the profile swap an import cut short left: forward when the new
  // profile was complete, else back, so the old profile or the new one is
  // there whole. Each program runs it at its start.
  static void RecoverImports();

  const std::string& CurrentRecognizerId() const { return m_strRecognizer; }
  const std::string& CurrentProfileId() const { return m_strProfile; }

  // The entries of a file list ("a" "b" ), in order.
  static std::vector<std::string> SplitFileList(const std::string& list);
  // A path relative to the data folder that stays inside the profiles'
  // file folder once normalised ("" otherwise).
  static std::string SafeProfileFilePath(const std::string& relative);

 private:
  CDictator() = default;
  static CDictator* s_instance;
  bool m_bRecognizer = false;
  QObject* m_pOwner = nullptr;
  std::string m_strRecognizer, m_strProfile;
  std::string m_strText, m_strHypothesis;
  int m_nAudioLevel = 0;
  int m_nImportWarning = 0;
  bool m_bLevelMonitor = false;
  std::unique_ptr<CInputLevel> m_pLevel;
  std::string m_strRemovedFiles;
  bool m_bMicOn = false;
  class LiveInput;
  std::shared_ptr<LiveInput> m_pLive;
};

// The message ids the recogniser's panels answer with.
// The speech tools that adapt the recogniser are not installed.
constexpr int kMsgCannotTrain = 11440;
constexpr int kMsgNoProfileForWords = 11446;
constexpr int kMsgBadWord = 11447;
constexpr int kMsgBadPhones = 11448;
constexpr int kMsgWordsNotSaved = 11449;
constexpr int kMsgAdaptationRefused = 11470;

// NotavoxiaDlg: the dictation program's window, a rich text box into which
// speech is dictated live from the microphone or from WAV files, with the
// file commands that keep the text in dictation files. A hypothesis shows
// in grey where the caret was, is replaced by the next one in place, and
// finally by the recognised text in black.
#pragma once
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/controls/resizedialog.h"
#include "foundation/controls/skinbutton.h"
#include "speech/rich_edit.h"

class CDictator;
class CFileDictation;
class IControlsHost;
class CNotavoxApp;
class UserImportingDlg;
namespace orv {
class InstanceChannel;
}

class NotavoxiaDlg : public ResizeDialog {
  Q_OBJECT
 public:
  enum : int {
    IDD = 5016,
    kTitleId = IDD * 10000,  // the window's title, also the program's name in its language
    kIconId = 2,
    IDC_TEXT = 5017,
    IDC_NEW = 11000,
    IDC_OPEN = 11005,
    IDC_SAVE = 11010,
    IDC_CUT = 11015,
    IDC_COPY = 11020,
    IDC_PASTE = 11025,
    IDC_MIC = 11030,
    IDC_WORD = 11035,
    IDC_HELP = 11040,
    IDC_CLOSE = 2015,
    IDC_PROPERTIES = 1195,
    IDC_PROFILES = 11305,
    IDC_PROFILE_LABEL = 11301,
    IDC_NOTE_LABEL = 11300,
    ID_STOP_WAVE = 11302,
    ID_MIC_SETUP = 11080,
    // Accelerator commands.
    ID_FILE_NEW = 5027,
    ID_FILE_OPEN = 5028,
    ID_FILE_SAVE = 5029,
    ID_SELECT_ALL = 5030,
    ID_HELP = 5031,
    ID_MIC = 5032,
    ID_PROPERTIES = 5033,
    ID_CUT = 5034,
    ID_COPY = 5035,
    ID_PASTE = 5036,
    ID_UNDO = 5039,
  };
  static constexpr int kMinWidth = 680, kMinHeight = 478;
  static constexpr int kMaxTextLength = 0x100000;
  static const QColor kFinalColour, kHypothesisColour;
  static constexpr const char* kFileFilter = "Halvorine Dictation Files (*.hdc)|*.hdc|Text files (*.txt)|*.txt||";
  // Message ids.
  static constexpr int kMsgSaveChanges = 11400, kMsgNotText = 11428, kMsgReplace = 10017, kMsgNoInput = 11437;
  static constexpr int kStrWorking = 11424, kStrWorkingCaption = 11425, kStrHelpTarget = 13687;

  explicit NotavoxiaDlg(QWidget* parent = nullptr);
  ~NotavoxiaDlg() override;

  // Set by the application before the window runs.
  void SetWaveList(const std::string& list, bool temporary);
  void SetStartFile(const std::string& path) { m_strStartFile = path; }
  const std::string& WaveList() const { return m_strWaveList; }
  bool IsTemporaryList() const { return m_bTemporary; }
  void SetApplication(CNotavoxApp* app) { m_pApp = app; }

  // Every command of the buttons and keys.
  void OnCommand(int id);
  int QuerySaveChanges();
  bool SaveAs();
  void OnFileOpen();
  void OnFileNew();
  void OnMic();
  void OnAddRemoveWord();
  void OnMicSetup();
  void OnProperties();
  void OnStopWave();
  void OnClose();

  // The hand-over of a second start: a dictation file inserted at the
  // caret, and a WAV list dictated (one list after the other; a list that
  // arrives while one runs waits for it). `done` runs once the work is in.
  void OpenDictationText(const std::string& path);
  void DictateWaveList(const std::string& list, bool temporary, std::function<void()> done = nullptr);
  bool IsDictatingList() const { return m_bListRunning; }
  int QueuedLists() const { return static_cast<int>(m_queue.size()); }

  // Dictated text at the pending range: a hypothesis keeps the range open
  // for the next text, a final text closes it.
  void InsertDictatedText(const QString& text, bool final);
  int PendingStart() const { return m_nPendingStart; }
  int PendingEnd() const { return m_nPendingEnd; }

  void RefreshButtons();
  void ShowMicState();

  MyRichEditCtrl* TextBox() { return &m_text; }
  CSkinButton* Button(int id);
  QComboBox* ProfileBox() { return &m_profiles; }
  const QString& CurrentFile() const { return m_strCurrentFile; }
  int FilterIndex() const { return m_nFilterIndex; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override { OnClose(); }
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void customEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  // The pointer over the window gives the text box back the focus a
  // button took, so dictation goes on.
  void OnMouseMove(QMouseEvent* event) override;

 private:
  struct PendingList {
    std::string list;
    bool temporary = false;
    std::function<void()> done;
  };
  void BuildControls();
  void PlaceControls();
  void BuildShortcuts();
  void FillProfiles();
  void OnProfileChanged();
  void OnTextFocus(bool in);
  void MicFailed();
  void OnDictatorEvent();
  void OnFileDictationText(bool hypothesis);
  void RunWaveList(const std::string& list, bool temporary);
  void StartChannel();
  QString ChooseFile(bool save, const QString& proposed, int* filter);
  std::string HdcFolder() const;
  void SetHdcFolder(const std::string& folder);

  CDictator* m_pDictator = nullptr;
  CFileDictation* m_pFileDictator = nullptr;
  std::map<int, CSkinButton*> m_buttons;
  MyRichEditCtrl m_text;
  QComboBox m_profiles;
  QLabel m_profileLabel, m_noteLabel;
  int m_nPendingStart = -1, m_nPendingEnd = -1;
  std::string m_strWaveList;
  bool m_bTemporary = false;
  std::string m_strStartFile;
  CNotavoxApp* m_pApp = nullptr;
  QString m_strCurrentFile;
  int m_nFilterIndex = 1;
  bool m_bListRunning = false;
  bool m_bClosing = false;
  std::deque<PendingList> m_queue;
  orv::InstanceChannel* m_pChannel = nullptr;
  std::unique_ptr<IControlsHost> m_pControlsHost;
  IControlsHost* m_pPreviousHost = nullptr;
};

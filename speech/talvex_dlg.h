// TalvexDlg: the one window of the text-to-speech library. A resizable
// skinned dialog with three working areas (the TalvexMode: 1 text pad,
// 2 study pairs, 3 document list), a tool row at the top and the speaking
// controls at the bottom: stop, speak, pause, previous, next, the speaker's
// volume and mute, the rate, the voice language and voice, and the
// speaking face.
//
// The frame (construction, start-up, layout, painting, the close path), the
// modes and control states, speaking from the dialog and speaking into WAV
// files live here. The text pad's file and edit commands, the study files
// and the document list build on this frame.
#pragma once
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/controls/resizedialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "speech/speech_engine.h"
#include "speech/talvex_api.h"

class CTalvexApp;
class CSpeakingFaceWnd;
class QComboBox;
class QLabel;
class QTextEdit;
class QTreeWidget;
class CSpeechListCtrl;

namespace talvex {

// Control ids of template 12103.
enum : int {
  IDC_NEW = 12000, IDC_OPEN = 12005, IDC_SAVE = 12010, IDC_CUT = 12015, IDC_COPY = 12020, IDC_PASTE = 12025,
  IDC_WEB_TEXT = 12030, IDC_SPEAK_WAVE = 12035, IDC_MODE_TEXT = 12040, IDC_MODE_STUDY = 12045,
  IDC_MODE_DOCUMENTS = 12050, IDC_WEB_ADDRESS = 12055, IDC_STOP = 1000, IDC_SPEAK = 1005, IDC_PAUSE = 1010,
  IDC_PREVIOUS = 1025, IDC_NEXT = 1030, IDC_MUTE = 1035, IDC_VOLUME_DOWN = 1040, IDC_VOLUME_UP = 1045,
  IDC_VOLUME = 378, IDC_RATE = 12105, IDC_LANGUAGE = 12139, IDC_VOICE = 12106, IDC_LANGUAGE_LABEL = 12431,
  IDC_VOICE_LABEL = 12432, IDC_CLOSE = 2015, IDC_TEXT_PAD = 12107, IDC_STUDY_LEFT = 12108, IDC_STUDY_RIGHT = 12113,
  IDC_STUDY_LEFT_LABEL = 12119, IDC_STUDY_RIGHT_LABEL = 12120, IDC_ROW_NUMBER = 12121, IDC_PAGE_LABEL = 12104,
  IDC_FIRST_PAGE = 12060, IDC_PREVIOUS_PAGE = 12065, IDC_NEXT_PAGE = 12070, IDC_LAST_PAGE = 12075,
  IDC_LIST_LABEL = 12126, IDC_WORK_EDIT = 12127, IDC_GRIP = 2565
};
constexpr int kTemplate = 12103;
constexpr int kMinWidth = 680, kMinHeight = 498;
constexpr int kStudyRows = 5, kStudyPages = 20, kStudyItems = 100;
// The most characters the user may type or paste into the text pad.
constexpr int kTextPadLimit = 1048576;

// Messages and strings.
enum : int {
  kMsgQuerySave = 11400, kMsgDocumentsInList = 12426, kMsgDiscardPad = 12434, kMsgDiscardStudy = 12435,
  kMsgDiscardStudyAndPad = 12436, kMsgNoStudyVoice = 12646, kMsgWaveFailed = 12662, kStrStudyLanguages = 12417,
  kStrPadRefused = 12649, kStrListRefused = 12650, kStrPauseSeconds = 12647, kStrEnglish = 12438,
  kStrPadFont = 13701, kMsgReplaceFile = 10017, kMsgWriteFailed = 10040, kMsgStudyRefused = 12413,
  kMsgFileUnreadable = 12690, kMsgDocumentsRefused = 12414, kMsgDocumentNotConverted = 12444,
  kMsgDocumentsTooLarge = 12698, kMsgPadFileTooLarge = 12699,
  kStrDocumentColumns = 12418, kMsgClearDocuments = 12425,
  kStrVoicesAddress = 13686, kMsgNoBackslash = 13663, kMsgRemoveDocument = 10018, kMsgRemoveDocuments = 10019,
  kMsgAddingDocument = 10035, kStrAddingDocuments = 10396
};
// The most characters a study text takes when the other text of its pair
// holds `otherLength`: 200, and the two together 250.
constexpr int StudyTextLimit(int otherLength) { return otherLength > 50 ? std::max(0, 250 - otherLength) : 200; }


// What the enable states depend on.
struct ControlInputs {
  int mode = 1;
  bool padHasText = false, padSelection = false, padCanPaste = false;
  bool anyPairText = false, studyEdit = false, studySelection = false, studyCanPaste = false;
  bool engineStopped = true;
  int documentsSelected = 0;
};
// The enable state of every tool and speaking button by control id.
std::map<int, bool> EnableStates(const ControlInputs& in);

// Bitmaps (normal, pressed, focus, disabled) of the speak, pause and mute
// buttons and their texts, by state.
struct ButtonLook {
  const char* text;
  std::array<int, 4> bitmaps;
};
ButtonLook SpeakLook(bool engineStopped);
ButtonLook PauseLook(bool enginePaused);
ButtonLook MuteLook(bool muted);
// The mode buttons: the current one shows its pressed bitmap in all four states.
std::array<int, 4> ModeButtonBitmaps(int buttonId, bool current);

// The study page's layout at client width W: left x, right x, edit width.
struct StudyColumns {
  int leftX, rightX, width;
};
StudyColumns StudyLayout(int clientWidth);

// Speaking range in a text: given the selection (start, end), the caret and
// the text, where speaking starts and ends (the selection widened as the
// speak command widens it). `wordStart` is the start of the word around the caret.
struct SpeakRange {
  int start, end;
};
SpeakRange PrepareSpeakRange(int selStart, int selEnd, int textLength, int wordStart);
// Whether a text holds only spaces, commas, periods and question marks.
bool OnlyPauses(const std::u16string& text);

// The file name of item n (1, 2, ...) of a batch: "<base><n>.wav".
std::string BatchFileName(const std::string& baseName, int n);

// The sample text for a voice language's display name ("Speech_eng.rtf"),
// the sample study file for the interface's and the voice's language names.
QString SampleTextName(const QString& languageName);
QString SampleStudyName(const QString& uiLanguageName, const QString& voiceLanguageName);

// The UI language's display name string (1 English ... 6 Spanish), 0 for none.
int UiLanguageNameStringId(int uiLanguage);

}  // namespace talvex

// The process-wide pointer to the running dialog (repeat buttons, the
// edits' copy command).
class TalvexDlg;
class CTalvexDlgHolder {
 public:
  static CTalvexDlgHolder& GetInstance();
  void Set(TalvexDlg* dlg) { m_pDlg = dlg; }
  TalvexDlg* Get() const { return m_pDlg; }

 private:
  QPointer<QObject> m_guard;
  TalvexDlg* m_pDlg = nullptr;
};

class TalvexDlg : public ResizeDialog {
  Q_OBJECT
 public:
  TalvexDlg(int mode, CTalvexApp* app, const TalvexHost* host, const std::string& fileToOpen, int loadAtStart,
            QWidget* parent = nullptr);
  ~TalvexDlg() override;

  // What RunTalvex hands over and takes back.
  int GetMode() const { return m_nMode; }
  std::string m_strLanguageName;
  std::array<uint16_t, 3> m_wVoiceLanguage{};
  std::array<std::string, 3> m_strVoiceName;

  // Commands by control id (buttons, accelerators, tests).
  void OnCommand(int id);
  void OnClose();
  void OnSpeak();
  void OnStop();
  void OnPause();
  void OnPrevious();
  void OnNext();
  void OnModeText();
  void OnModeStudy();
  void OnModeDocuments();
  void OnMute();
  void OnVoiceChanged();
  void OnLanguageChanged();
  void OnRepeatButton(CRepeatButton& button, int pressed);
  void OnTimer();
  void OnVolumeScroll(int position);
  // The mouse over the dialog's face: a button keeping the focus hands it
  // to the text pad (mode 1) or the volume slider (mode 3), so that keys
  // still reach a control after a click on a button.
  void OnMouseMove(QMouseEvent* event) override;
  void OnRateScroll(int position);
  void SpeakToWave();
  void StopSpeaking();
  void UpdateControls();
  void SetupVoices(bool useSaved);
  void FillAllVoices();
  void FillLanguageList();
  void FillVoiceList(const std::string& languageName);
  // Takes the engine's events (the speech event's handler).
  void OnSpeechEvent();

  int QuerySave();
  bool IsModified();
  // Study pairs.
  void SaveStudyPage();
  void ShowStudyPage(int page);
  void SelectStudyItem(int item);
  bool NextStudyItem();
  bool PreviousStudyItem();
  bool StepStudyItem(int step);
  int GetCurrentStudyItem() const { return m_nCurrentStudyItem; }
  int GetCurrentPage() const { return m_nCurrentPage; }
  int LastUsedPage() const;
  void SetPair(int item, const QString& left, const QString& right);
  void OnPageCommand(int id);
  void UpdatePageButtons();
  int GetLastUsedPageMember() const { return m_nLastUsedPage; }
  bool AnyPairTextForTest() { return AnyPairText(); }

  // The text pad's files (RTF when the name ends in .rtf, else plain text).
  bool LoadPadFile(const QString& path);
  bool SavePadFile(const QString& path);
  bool OpenTextFile();
  bool SaveTextFile();
  void OnNew();
  void OnOpen();
  void OnSave();
  // Cut, copy, paste (as plain text), select all and undo: the buttons act
  // on the pad or the current study edit, the menu commands on the focus.
  void OnEditCommand(int id);
  // The web-text dialog (its text goes into the pad at the caret) and the
  // voices' web page in the browser.
  void OnWebImport();
  void OnOpenUrl();
  const QString& CurrentTextFile() const { return m_strTextFile; }
  // The samples in the documents folder; a missing one loads nothing.
  void LoadSampleText(const QString& languageName);
  void LoadSampleStudyFile(const QString& uiLanguageName, const QString& voiceLanguageName);
  // Study files (.hlf).
  bool ReadStudyFile(const QString& path, bool setAsCurrent);
  bool WriteStudyFile(const QString& path);
  void OpenStudyFile();
  bool SaveStudyFileAs();
  const QString& CurrentStudyFile() const { return m_strStudyFile; }
  // The document list: rows by drop, each with its work copy.
  // Documents by their paths' bytes.
  void DropDocuments(const std::vector<std::string>& files);
  int AddAndImport(const std::string& source);
  QString DocumentWorkFile(int row) const;
  // The row's work copy, made again from its source when it has gone.
  QString ReadyWorkFile(int row);
  // A document's recording title: its name without the extension, at most 200 characters.
  QString DocumentTitle(int row) const;
  std::vector<int> SelectedDocumentRows() const;
  void SpeakCurrentDocument();
  // Asks, then removes the selected rows and their work copies.
  void DeleteSelectedDocuments();
  // The selected documents into the text pad (replacing its text, above it
  // or after it, as the user chooses when the pad holds text); then mode 1.
  void SendDocumentsToPad();
  // The document list's menu commands.
  void OnDocumentCommand(int id);
  CSpeechListCtrl* DocumentList() const { return m_pDocumentList; }
  int CurrentDocument() const;
  // Widgets by role (tests and the later working areas).
  QTextEdit* TextPad() const { return m_pTextPad; }
  QTextEdit* StudyEdit(int row, bool right) const { return (right ? m_studyRight : m_studyLeft)[row]; }
  QComboBox* LanguageCombo() const { return m_pLanguageCombo; }
  QComboBox* VoiceCombo() const { return m_pVoiceCombo; }
  CSkinSlider* VolumeSlider() const { return m_pVolume; }
  CSkinSlider* RateSlider() const { return m_pRate; }
  CSpeakingFaceWnd* Face() const { return m_pFace; }
  QWidget* Control(int id) const;
  CSpeechEngine* Engine() const { return m_pEngine; }
  bool IsContinuing() const { return m_nContinueDirection != 0; }

  // The voices the lists are filled from (tests put their own in).
  static void SetVoicesForTest(std::vector<CVoiceToken> voices);

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  // Escape and the window's close button go through the close path, so
  // unsaved text is asked about as with the close button.
  void OnCancel() override { OnClose(); }
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool PreTranslateKey(QKeyEvent* event, QWidget* focus) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void PlaceControls();
  void LayoutStudyPage();
  void MoveBy(int id, int dx, int dy);
  void ApplyLook(CSkinButton* button, const talvex::ButtonLook& look);
  void RefreshMuteButton();
  bool ConfirmDiscardOtherModes();
  bool PadModified() const;
  bool AnyPairText();
  int LastFilledItemOfPage(int page);
  QTextEdit* SpeakEdit() const;
  void SpeakEditText(QTextEdit* edit, bool widenPauses);
  void SelectSpokenWord(QTextEdit* edit, int position, int length);
  void RestoreSelection(QTextEdit* edit);
  const CVoiceToken* SelectedVoice() const;
  std::string VoiceLanguageName(const CVoiceToken& voice) const;
  std::string PreferredLanguageName() const;
  int FindLanguagePrefix(const std::string& name) const;
  void SendImportWave(int kind, const void* data);
  void DeleteWorkCopies();
  void EndWithoutClosePath(int result);
  QString ChooseFile(bool save, const QString& filter, const QString& folder, const QString& proposed,
                     int* filterIndex);
  QTextEdit* EditTarget(bool button) const;
  static std::string PairRtf(QTextEdit* edit);
  void ClearPairs();
  void LoadAtStart();
  QString UiLanguageName() const;
  void MarkCurrentStudyItem();
  bool OnStudyEditUpdate(QTextEdit* edit, int row, bool right);
  void SetupDocumentList();
  bool HandleDocumentDrop(QObject* watched, QEvent* event);
  void SetCurrentDocument(int row);
  void ContinueDocuments();
  // Previous (-1) or next (1) in the document list: moves the selection, or
  // while a document is read, reads the neighbouring one at once.
  void StepDocument(int step);
  static bool IsRtfWork(const QString& path);
  static std::string RtfWorkText(const QString& work);

  int m_nMode;
  CTalvexApp* m_pApp;
  const TalvexHost* m_pHost;
  CSpeechEngine* m_pEngine = nullptr;
  std::string m_strFileToOpen;
  int m_bLoadAtStart;
  int m_nCurrentStudyItem = 0;
  int m_nSpeakBase = 0;
  int m_nSavedSelStart = 0, m_nSavedSelEnd = 0;
  int m_nContinueDirection = 0;
  int m_nListStep = 0;  // previous (-1) or next (1) pressed while a document is read
  int m_bPauseFlag = 0;
  int m_nCurrentPage = 0;
  int m_nLastUsedPage = 0;
  QTextEdit* m_pCurrentStudyEdit = nullptr;
  struct Pair {
    QString left, right;
    std::optional<std::string> leftRtf, rightRtf;  // as the edits wrote them out
  };
  QString m_strTextFile, m_strStudyFile;
  int m_nTextFilter = 1;
  bool m_bCrLfLines = false;  // the pad's text came from a file whose lines end in CR LF
  std::vector<std::string> m_documentPaths;  // source of document n; numbers are never reused
  QString m_strLastImportError;
  std::array<Pair, talvex::kStudyItems> m_pairs;
  bool m_bStudyModified = false;
  bool m_bFillingPage = false;
  int m_bSampleTextLoaded = 0, m_bSampleStudyLoaded = 0;
  int m_nPauseSeconds = 0;
  QSize m_lastSize;
  bool m_bLaidOut = false;

  std::map<int, CSkinButton*> m_buttons;
  QTextEdit* m_pTextPad = nullptr;
  std::array<QTextEdit*, talvex::kStudyRows> m_studyLeft{};
  std::array<QTextEdit*, talvex::kStudyRows> m_studyRight{};
  std::array<QLabel*, talvex::kStudyRows> m_rowNumbers{};
  QLabel* m_pStudyLeftLabel = nullptr;
  QLabel* m_pStudyRightLabel = nullptr;
  QLabel* m_pPageLabel = nullptr;
  QLabel* m_pListLabel = nullptr;
  QLabel* m_pLanguageLabel = nullptr;
  QLabel* m_pVoiceLabel = nullptr;
  QTextEdit* m_pWorkEdit = nullptr;
  CSpeechListCtrl* m_pDocumentList = nullptr;
  bool m_bConverterFound = false;  // word-processor documents can be converted
  CSkinSlider* m_pVolume = nullptr;
  CSkinSlider* m_pRate = nullptr;
  QComboBox* m_pLanguageCombo = nullptr;
  QComboBox* m_pVoiceCombo = nullptr;
  CSpeakingFaceWnd* m_pFace = nullptr;
  QTimer* m_pTimer = nullptr;
  QImage m_strip;
  std::vector<CVoiceToken> m_voices;  // item data of the voice list: indexes into this
};

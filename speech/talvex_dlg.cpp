/*
 * Runs the speech dialog, whose three areas (text pad, study pairs, documents) share one set of
 * controls and are told apart by m_nMode. Buttons and shortcuts meet in OnCommand, and the
 * handlers finish with UpdateControls, which works out what is enabled and visible. Speech runs
 * asynchronously: OnSpeechEvent takes the engine's events, marks the spoken word, moves the face
 * and goes on to the next item. Study texts live in m_pairs and the edit boxes show one page of
 * them, so SaveStudyPage must run before the page changes. The engine exists only from
 * OnInitDialog on.
 */
#include "speech/talvex_dlg.h"
#include "speech/rich_edit.h"
#include "speech/document_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "foundation/busy.h"
#include "foundation/controls/host.h"
#include "foundation/controls/skin.h"
#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/playback/volume_mixer.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "speech/rich_text.h"
#include "speech/speaking_face.h"
#include "speech/talvex_app.h"
#include "speech/voice_languages.h"

using namespace talvex;

namespace talvex {

// Works from the inputs alone and touches no control, so the rules can be checked without a
// dialog; UpdateControls gathers the inputs and applies the answer. In the documents mode editing
// and saving are off, whatever the hidden pad holds.
std::map<int, bool> EnableStates(const ControlInputs& in) {
  const int m = in.mode;
  const bool speaking = !in.engineStopped;
  std::map<int, bool> on;
  on[IDC_NEW] = true;
  on[IDC_OPEN] = m != 3;
  on[IDC_SAVE] = m == 1 ? in.padHasText : m == 2 ? in.anyPairText : false;
  on[IDC_SPEAK_WAVE] = m == 1 ? in.padHasText : m == 2 ? in.anyPairText : in.documentsSelected > 0;
  const bool selection = m == 1 ? in.padSelection : m == 2 ? (in.studyEdit && in.studySelection) : false;
  on[IDC_CUT] = on[IDC_COPY] = selection;
  on[IDC_PASTE] = m == 1 ? in.padCanPaste : m == 2 ? (in.studyEdit && in.studyCanPaste) : false;
  on[IDC_STOP] = on[IDC_PAUSE] = speaking;
  // Speak stays enabled in the study mode even when no pair has text.
  on[IDC_SPEAK] = m == 1 ? in.padHasText : m == 2 ? true : in.documentsSelected > 0;
  // Stepping through documents needs at least two selected ones.
  on[IDC_PREVIOUS] = on[IDC_NEXT] = m == 2 || (m == 3 && in.documentsSelected >= 2);
  on[IDC_MUTE] = on[IDC_VOLUME_DOWN] = on[IDC_VOLUME_UP] = true;
  on[IDC_WEB_TEXT] = m == 1;
  return on;
}

ButtonLook SpeakLook(bool engineStopped) {
  return engineStopped ? ButtonLook{"Play", {1008, 1009, 1006, 1007}} : ButtonLook{"[Play]", {3043, 1009, 3043, 1007}};
}
ButtonLook PauseLook(bool enginePaused) {
  return enginePaused ? ButtonLook{"[Pause]", {3044, 1014, 3044, 1012}} : ButtonLook{"Pause", {1013, 1014, 1011, 1012}};
}
ButtonLook MuteLook(bool muted) {
  return muted ? ButtonLook{"[Mute]", {3042, 1039, 3042, 1037}} : ButtonLook{"Mute", {1038, 1039, 1036, 1037}};
}

// The current mode's button gets one bitmap for its four states, so it looks the same whatever the
// mouse does.
std::array<int, 4> ModeButtonBitmaps(int id, bool current) {
  if (current) return {id + 4, id + 4, id + 4, id + 4};
  return {id + 3, id + 4, id + 1, id + 2};
}

// Extra width is shared evenly by the columns. At the minimum width l is 0; 100 pixels more give l
// = 50, columns of 300 and a right column at 394, so the gap stays at 30.
StudyColumns StudyLayout(int clientWidth) {
  const int l = (clientWidth - kMinWidth) / 2;
  return {64, l + 344, l + 250};
}

// A selection is spoken as it is, a caret inside the text speaks from the start of its word to the
// end, and a caret at the end speaks the whole text. For "one two", a caret at 5 with word start 4
// gives {4, 7}, and a caret at 7 gives {0, 7}.
SpeakRange PrepareSpeakRange(int selStart, int selEnd, int textLength, int wordStart) {
  if (selStart != selEnd) return {std::min(selStart, selEnd), std::max(selStart, selEnd)};
  if (selStart < textLength) return {std::clamp(wordStart, 0, selStart), textLength};
  return {0, textLength};
}

// An empty text counts as pauses too, as all_of is true for an empty range.
bool OnlyPauses(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u',' || c == u'.' || c == u'?'; });
}

// The number goes after the whole base name: SpeakToWave's base "speech.wav" with 1 gives
// "speech.wav1.wav".
std::string BatchFileName(const std::string& baseName, int n) { return baseName + std::to_string(n) + ".wav"; }

// 0 stands for a language without a name string; callers pass the result to LoadStr and skip an
// empty name.
int UiLanguageNameStringId(int uiLanguage) {
  switch (uiLanguage) {
    case 1: return 12438;
    case 2: return 12437;
    case 3: return 12440;
    case 4: return 12439;
    case 5: return 12441;
    case 6: return 12442;
    default: return 0;
  }
}

}  // namespace talvex

namespace {

// Owned here; when set, it replaces the installed voices for dialogs built afterwards.
std::vector<CVoiceToken>* g_testVoices = nullptr;

// Process-wide: what the mixer poll saw last (kept from one call to the next).
int g_lastMute = 0;
int g_lastVolumeStep = 0;

// The repeat buttons of the library reach the running dialog.
class TalvexControlsHost : public IControlsHost {
 public:
  Deliverable GetDeliverable() const override { return Deliverable::SpeechLibrary; }
  // Presses go to the dialog registered in the holder, which OnInitDialog sets and the destructor
  // clears; with none registered they are dropped.
  void DoRepeatAction(CRepeatButton& button, int pressed, int /*repeat*/) override {
    if (TalvexDlg* dlg = CTalvexDlgHolder::GetInstance().Get()) dlg->OnRepeatButton(button, pressed);
  }
  int UiLanguage() override { return CTalvexApp::GetInstance().m_nUiLanguage; }
};
TalvexControlsHost g_controlsHost;

QString Str(int id) { return QString::fromStdString(orv::LoadStr(id)); }

struct Place {
  int id, x, y, w, h;  // w, h 0: the control's own size (a skinned button's bitmap)
};
// Positions for the minimum client size. resizeEvent moves the controls on from here by
// differences, so an entry added here also needs a decision there about which edges it follows.
const Place kPlaces[] = {
    {IDC_NEW, 19, 13, 0, 0},          {IDC_OPEN, 59, 13, 0, 0},        {IDC_SAVE, 99, 13, 0, 0},
    {IDC_CUT, 139, 13, 0, 0},         {IDC_COPY, 179, 13, 0, 0},       {IDC_PASTE, 219, 13, 0, 0},
    {IDC_WEB_TEXT, 259, 13, 0, 0},    {IDC_SPEAK_WAVE, 629, 13, 0, 0}, {IDC_MODE_TEXT, 19, 53, 0, 0},
    {IDC_MODE_DOCUMENTS, 134, 53, 0, 0}, {IDC_MODE_STUDY, 249, 53, 0, 0}, {IDC_STOP, 29, 362, 0, 0},
    {IDC_SPEAK, 74, 362, 0, 0},       {IDC_PAUSE, 149, 362, 0, 0},     {IDC_PREVIOUS, 199, 362, 0, 0},
    {IDC_NEXT, 244, 362, 0, 0},       {IDC_MUTE, 303, 366, 0, 0},      {IDC_VOLUME_DOWN, 337, 370, 0, 0},
    {IDC_VOLUME, 355, 367, 60, 20},   {IDC_VOLUME_UP, 419, 370, 0, 0}, {IDC_RATE, 489, 373, 170, 20},
    {IDC_TEXT_PAD, 10, 84, 660, 264}, {IDC_LIST_LABEL, 14, 86, 567, 18}, {IDC_WEB_ADDRESS, 29, 460, 0, 0},
    {IDC_LANGUAGE_LABEL, 262, 435, 109, 20}, {IDC_VOICE_LABEL, 262, 465, 109, 20},
    {IDC_LANGUAGE, 376, 435, 200, 24}, {IDC_VOICE, 376, 465, 200, 24}, {IDC_CLOSE, 586, 462, 0, 0},
    {IDC_GRIP, 668, 486, 0, 0},       {IDC_FIRST_PAGE, 619, 126, 0, 0}, {IDC_PREVIOUS_PAGE, 619, 166, 0, 0},
    {IDC_NEXT_PAGE, 619, 256, 0, 0},  {IDC_LAST_PAGE, 619, 296, 0, 0}, {IDC_PAGE_LABEL, 615, 216, 40, 30},
};

const std::pair<int, int> kToolTips[] = {
    {IDC_VOLUME, 10134},  {IDC_STOP, 10060},      {IDC_SPEAK, 10061},     {IDC_PAUSE, 10062},
    {IDC_PREVIOUS, 10063}, {IDC_NEXT, 10064},     {IDC_MUTE, 10069},      {IDC_VOLUME_DOWN, 10070},
    {IDC_VOLUME_UP, 10071}, {IDC_NEW, 10481},     {IDC_OPEN, 10482},      {IDC_SAVE, 12403},
    {IDC_CUT, 10484},     {IDC_COPY, 10485},      {IDC_PASTE, 10486},     {IDC_WEB_TEXT, 12420},
    {IDC_SPEAK_WAVE, 12404}, {IDC_WEB_ADDRESS, 12421}, {IDC_FIRST_PAGE, 12427}, {IDC_PREVIOUS_PAGE, 12428},
    {IDC_NEXT_PAGE, 12429}, {IDC_LAST_PAGE, 12430}, {IDC_RATE, 10133}};

// Valid just for the study boxes, which CreateControls makes as this type.
SpeechStudyEditCtrl* StudyEditCtrl(QTextEdit* e) { return static_cast<SpeechStudyEditCtrl*>(e); }

// Anchors at start and puts the caret at end. A start behind the end gives a backward selection,
// which RestoreSelection needs to bring back the user's own direction.
void Select(QTextEdit* e, int start, int end) {
  QTextCursor c = e->textCursor();
  // characterCount() includes the closing paragraph separator, which is no place to select; both
  // positions are held within the rest.
  const int length = e->document()->characterCount() - 1;
  c.setPosition(std::clamp(start, 0, length));
  c.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
  e->setTextCursor(c);
}

}  // namespace

CTalvexDlgHolder& CTalvexDlgHolder::GetInstance() {
  static CTalvexDlgHolder holder;
  return holder;
}

void TalvexDlg::SetVoicesForTest(std::vector<CVoiceToken> voices) {
  delete g_testVoices;
  // An empty list brings the installed voices back.
  g_testVoices = voices.empty() ? nullptr : new std::vector<CVoiceToken>(std::move(voices));
}

// A mode outside 1 to 3 becomes 1, which keeps m_nMode - 1 a valid index into the per-mode voice
// names. m_pEngine is still null after construction, so handlers that may run before OnInitDialog
// test for it.
TalvexDlg::TalvexDlg(int mode, CTalvexApp* app, const TalvexHost* host, const std::string& fileToOpen,
                     int loadAtStart, QWidget* parent)
    : ResizeDialog(kTemplate, parent),
      m_nMode(mode >= 1 && mode <= 3 ? mode : 1),
      m_pApp(app),
      m_pHost(host),
      m_strFileToOpen(fileToOpen),
      m_bLoadAtStart(loadAtStart) {
  setObjectName("TalvexDlg");
  m_nMinWidth = m_nCurWidth = kMinWidth;
  m_nMinHeight = m_nCurHeight = kMinHeight;
  m_voices = g_testVoices ? *g_testVoices : CSpeechEngine::EnumerateVoices();
  CreateControls();
}

TalvexDlg::~TalvexDlg() {
  // The holder and the controls host are cleared only while they still point here, so a dialog
  // opened later keeps its own registration.
  if (CTalvexDlgHolder::GetInstance().Get() == this) CTalvexDlgHolder::GetInstance().Set(nullptr);
  if (ControlsHost() == &g_controlsHost) SetControlsHost(nullptr);
  if (m_pEngine) {
    // Term takes the callback away before the shared engine is deleted; a later dialog gets a
    // fresh one from GetInstance.
    m_pEngine->Term();
    CSpeechEngine::DeleteInstance();
  }
}

QWidget* TalvexDlg::Control(int id) const { return ctl::FindCtrl(this, id); }

void TalvexDlg::CreateControls() {
  auto button = [this](int id) {
    auto* b = new CSkinButton(id, this);
    ctl::SetCtrlId(b, id);
    m_buttons[id] = b;
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    return b;
  };
  for (int id : {IDC_NEW, IDC_OPEN, IDC_SAVE, IDC_CUT, IDC_COPY, IDC_PASTE, IDC_WEB_TEXT, IDC_SPEAK_WAVE,
                 IDC_MODE_TEXT, IDC_MODE_STUDY, IDC_MODE_DOCUMENTS, IDC_WEB_ADDRESS, IDC_STOP, IDC_SPEAK, IDC_PAUSE,
                 IDC_PREVIOUS, IDC_NEXT, IDC_MUTE, IDC_CLOSE, IDC_FIRST_PAGE, IDC_PREVIOUS_PAGE, IDC_NEXT_PAGE,
                 IDC_LAST_PAGE})
    button(id);
  // These two are not connected to OnCommand: their presses arrive through the controls host and
  // OnRepeatButton, again and again while held.
  for (int id : {IDC_VOLUME_DOWN, IDC_VOLUME_UP}) {
    auto* b = new CRepeatButton(id, this);
    ctl::SetCtrlId(b, id);
    m_buttons[id] = b;
  }
  auto label = [this](int id, const QString& text) {
    auto* l = new QLabel(text, this);
    ctl::SetCtrlId(l, id);
    return l;
  };
  m_pTextPad = new MyRichEditCtrl(this);
  ctl::SetCtrlId(m_pTextPad, IDC_TEXT_PAD);
  connect(m_pTextPad, &QTextEdit::textChanged, this, [this] {
    if (!m_pEngine || m_pEngine->IsStopped()) UpdateControls();
  });
  // During speech each word event changes the selection, so updating the controls here would redo
  // them for each spoken word.
  connect(m_pTextPad, &QTextEdit::selectionChanged, this, [this] {
    if (!m_pEngine || m_pEngine->IsStopped()) UpdateControls();
  });
  for (int row = 0; row < kStudyRows; ++row) {
    for (bool right : {false, true}) {
      auto* e = new SpeechStudyEditCtrl(this);
      e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      e->setLineWrapMode(QTextEdit::NoWrap);
      // The ids of a column run on by row, so a row's box can be found as base id plus row.
      ctl::SetCtrlId(e, (right ? IDC_STUDY_RIGHT : IDC_STUDY_LEFT) + row);
      e->installEventFilter(this);
      (right ? m_studyRight : m_studyLeft)[row] = e;
      connect(e, &QTextEdit::textChanged, this, [this, e, row, right] {
        if (m_bFillingPage) return;  // a page being shown, not an edit
        // False means that the text was refused and put back, so nothing counts as modified.
        if (!OnStudyEditUpdate(e, row, right)) return;
        m_bStudyModified = true;
        // Before PlaceControls has run, the states are left to OnInitDialog.
        if (m_bLaidOut && (!m_pEngine || m_pEngine->IsStopped())) UpdateControls();
      });
    }
    m_rowNumbers[row] = label(IDC_ROW_NUMBER + row, QString::number(row + 1));
  }
  m_pStudyLeftLabel = label(IDC_STUDY_LEFT_LABEL, ctl::DialogText(kTemplate, IDC_STUDY_LEFT_LABEL));
  m_pStudyRightLabel = label(IDC_STUDY_RIGHT_LABEL, ctl::DialogText(kTemplate, IDC_STUDY_RIGHT_LABEL));
  m_pPageLabel = label(IDC_PAGE_LABEL, "1/20");
  m_pPageLabel->setAlignment(Qt::AlignCenter);
  m_pListLabel = label(IDC_LIST_LABEL, ctl::DialogText(kTemplate, IDC_LIST_LABEL));
  m_pLanguageLabel = label(IDC_LANGUAGE_LABEL, ctl::DialogText(kTemplate, IDC_LANGUAGE_LABEL));
  m_pVoiceLabel = label(IDC_VOICE_LABEL, ctl::DialogText(kTemplate, IDC_VOICE_LABEL));
  m_pWorkEdit = new QTextEdit(this);
  ctl::SetCtrlId(m_pWorkEdit, IDC_WORK_EDIT);
  m_pWorkEdit->hide();
  m_pVolume = new CSkinSlider(this);
  ctl::SetCtrlId(m_pVolume, IDC_VOLUME);
  connect(m_pVolume, &CSkinSlider::scrolled, this, [this](int code, int position) {
    // While the thumb is dragged the passed position is the current one; for the other codes it is
    // read from the slider.
    if (code == CSkinSlider::SB_THUMBTRACK || code == CSkinSlider::SB_THUMBPOSITION) OnVolumeScroll(position);
    else OnVolumeScroll(m_pVolume->GetPos());
  });
  m_pRate = new CSkinSlider(this);
  ctl::SetCtrlId(m_pRate, IDC_RATE);
  connect(m_pRate, &CSkinSlider::scrolled, this, [this](int code, int position) {
    OnRateScroll(code == CSkinSlider::SB_THUMBTRACK || code == CSkinSlider::SB_THUMBPOSITION ? position
                                                                                             : m_pRate->GetPos());
  });
  m_pLanguageCombo = new QComboBox(this);
  ctl::SetCtrlId(m_pLanguageCombo, IDC_LANGUAGE);
  // activated comes from the user's choice and not from setCurrentIndex, so the lists can be
  // refilled in code without calling the handlers.
  connect(m_pLanguageCombo, QOverload<int>::of(&QComboBox::activated), this, [this] { OnLanguageChanged(); });
  m_pVoiceCombo = new QComboBox(this);
  ctl::SetCtrlId(m_pVoiceCombo, IDC_VOICE);
  connect(m_pVoiceCombo, QOverload<int>::of(&QComboBox::activated), this, [this] { OnVoiceChanged(); });
  // The document list comes with its own work; until then it stays hidden.
  m_pDocumentList = new CSpeechListCtrl(this);
  m_pDocumentList->setGeometry(10, 104, 660, 244);
  m_pDocumentList->hide();
  SetupDocumentList();
  // Made without a parent; its Create, called from OnInitDialog, sets the dialog as one.
  m_pFace = new CSpeakingFaceWnd;
  m_pTimer = new QTimer(this);
  m_pTimer->setInterval(1000);
  connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
  for (const auto& [id, text] : kToolTips)
    if (QWidget* w = Control(id)) w->setToolTip(Str(text).left(79));
  // The dialog's keys, wherever the focus is (a tool button, the voice
  // box): Ctrl+A selects the whole text pad or every document, Ctrl+V pastes
  // into the pad. A focused edit box takes Ctrl+A and Ctrl+V itself, and
  // Ctrl+X/C/Z are the focused box's alone. A key whose button is disabled
  // does nothing.
  struct Key {
    QKeyCombination key;
    int command;
    int button;
  };
  const Key keys[] = {
      {Qt::CTRL | Qt::Key_N, 5027, IDC_NEW},   {Qt::ALT | Qt::Key_N, 5027, IDC_NEW},
      {Qt::CTRL | Qt::Key_O, 5028, IDC_OPEN},  {Qt::ALT | Qt::Key_O, 5028, IDC_OPEN},
      {Qt::CTRL | Qt::Key_S, 5029, IDC_SAVE},  {Qt::ALT | Qt::Key_S, 5029, IDC_SAVE},
      {Qt::ALT | Qt::Key_H, 5031, IDC_WEB_ADDRESS}, {Qt::ALT | Qt::Key_T, 5034, IDC_CUT},
      {Qt::ALT | Qt::Key_C, 5035, IDC_COPY},   {Qt::ALT | Qt::Key_P, 5036, IDC_PASTE},
      {Qt::ALT | Qt::Key_V, 5037, IDC_SPEAK_WAVE}, {Qt::ALT | Qt::Key_W, 5038, IDC_WEB_TEXT},
      {Qt::CTRL | Qt::Key_A, 5030, 0},         {Qt::CTRL | Qt::Key_V, 5036, IDC_PASTE},
  };
  for (const Key& k : keys) {
    auto* shortcut = new QShortcut(QKeySequence(k.key), this);
    // Command and button are copied into the lambda because the table is local to this method.
    connect(shortcut, &QShortcut::activated, this, [this, command = k.command, button = k.button] {
      // An entry with button 0 has nothing to test and is carried out in each case.
      QWidget* w = button ? Control(button) : nullptr;
      if (!w || w->isEnabled()) OnCommand(command);
    });
  }
}

bool TalvexDlg::OnInitDialog() {
  ResizeDialog::OnInitDialog();
  setWindowTitle(ctl::DialogText(kTemplate, 0));
  m_strip = orv::CurrentResources().Bitmap(12156);
  // Sliders.
  m_pVolume->LoadDefaultSkin(0);
  m_pVolume->SetRange(0, 11, true);
  m_pVolume->SetBarRect({0, 0, 0, 0}, true);
  m_pVolume->SetPos(CVolumeMixer::GetInstance().GetVolumeStep());
  m_pVolume->SetMarkers(0, m_pVolume->GetPos(), true);
  m_pRate->LoadDefaultSkin(3);
  m_pRate->SetRange(-10, 10, true);
  m_pRate->SetBarRect({0, 0, 0, 0}, true);
  m_pRate->SetPos(0);
  // Voices.
  {
    // A language name already set wins over the system's. The loop below then tries it, the
    // interface language and English in turn and takes the first one with a voice; failing these,
    // the first entry of the list is used.
    const std::string preferred = !m_strLanguageName.empty() ? m_strLanguageName : PreferredLanguageName();
    FillAllVoices();
    int index = -1;
    for (const std::string& name :
         {preferred, orv::LoadStr(UiLanguageNameStringId(m_pApp ? m_pApp->m_nUiLanguage : 1)), orv::LoadStr(kStrEnglish)}) {
      if (name.empty()) continue;
      if ((index = FindLanguagePrefix(name)) >= 0) break;
    }
    if (index < 0 && m_pLanguageCombo->count() > 0) index = 0;
    if (index >= 0) {
      m_pLanguageCombo->setCurrentIndex(index);
      m_strLanguageName = m_pLanguageCombo->currentText().toStdString();
    }
    FillVoiceList(m_strLanguageName);
    if (m_pVoiceCombo->count() > 0) m_pVoiceCombo->setCurrentIndex(0);
    // SetupVoices(true) looks for the name saved for this mode, so a first choice is put there
    // before the call.
    if (m_strVoiceName[m_nMode - 1].empty()) m_strVoiceName[m_nMode - 1] = m_pVoiceCombo->currentText().toStdString();
    SetupVoices(true);
  }
  m_nCurrentStudyItem = 0;
  m_pEngine = CSpeechEngine::GetInstance();
  // m_pEngine was null during SetupVoices, so the voice found there reaches the engine only now.
  m_pEngine->Create(this, SelectedVoice());
  m_pEngine->SetRate(0);
  // Default look of the text pad.
  QFont font = m_pTextPad->font();
  const QString face = Str(kStrPadFont);
  if (!face.isEmpty()) font.setFamily(face);
  m_pTextPad->setFont(font);
  // Sets m_bLaidOut, without which resizing moves nothing and study edits do not update the
  // controls.
  PlaceControls();
  m_pFace->Create(this);
  m_pFace->setGeometry(169, 410, CSpeakingFaceWnd::kWidth, CSpeakingFaceWnd::kHeight);
  m_pFace->show();
  for (auto* e : m_studyLeft) e->setAttribute(Qt::WA_InputMethodEnabled, false);
  QFont pageFont(Str(10166));
  pageFont.setPointSize(11);
  pageFont.setStyleHint(QFont::TypeWriter);
  m_pPageLabel->setFont(pageFont);
  QPalette white = m_pPageLabel->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  m_pPageLabel->setPalette(white);
  ShowStudyPage(0);
  UpdateControls();
  // Sample texts and study files come with the text pad's and study files' work.
  setProperty("Halvorine_Talvex", 1);
  m_pTextPad->document()->setMaximumBlockCount(0);
  m_pTextPad->document()->setUndoRedoEnabled(true);  // the line above turns undo off
  static_cast<MyRichEditCtrl*>(m_pTextPad)->SetLimitText(kTextPadLimit);
  // Filling the boxes during the setup is no edit by the user.
  m_bStudyModified = false;
  // Text that is no number gives 0, and a negative number is raised to 0, so the wait between
  // pairs cannot be negative.
  m_nPauseSeconds = std::max(0, Str(kStrPauseSeconds).toInt());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  m_pTimer->start();
  // From here on the repeat buttons reach this dialog; the line after it puts their host in place.
  CTalvexDlgHolder::GetInstance().Set(this);
  SetControlsHost(&g_controlsHost);
  switch (m_nMode) {
    case 1: m_pTextPad->setFocus(); break;
    case 2: SelectStudyItem(0); break;
    default: m_pDocumentList->setFocus(); break;
  }
  // The pad starts as unmodified, so closing it untouched asks nothing.
  m_pTextPad->document()->setModified(false);
  LoadAtStart();
  if (m_nMode == 2) SelectStudyItem(0);
  UpdateControls();
  return true;
}

// Puts the controls at their places for the minimum size and makes that size the baseline for
// resizeEvent. Skinned buttons without a size take it from their bitmaps; other controls without
// one are just moved.
void TalvexDlg::PlaceControls() {
  for (const Place& p : kPlaces) {
    // The grip is a member and is not looked up by id like the rest.
    QWidget* w = p.id == IDC_GRIP ? static_cast<QWidget*>(&m_grip) : Control(p.id);
    if (!w) continue;
    if (auto* b = qobject_cast<CSkinButton*>(w); b && p.w == 0) {
      b->LoadBitmapsForId(p.x, p.y);
      continue;
    }
    if (p.w) w->setGeometry(p.x, p.y, p.w, p.h);
    else w->move(p.x, p.y);
  }
  LayoutStudyPage();
  m_lastSize = QSize(kMinWidth, kMinHeight);
  m_bLaidOut = true;
}

// Computes the places afresh from the width instead of shifting them, so repeated resizing adds no
// rounding error to the halved extra width. Rows are 46 pixels apart: row 0 stands at 122 and row
// 4 at 306.
void TalvexDlg::LayoutStudyPage() {
  const StudyColumns c = StudyLayout(width() < kMinWidth ? kMinWidth : width());
  for (int row = 0; row < kStudyRows; ++row) {
    m_studyLeft[row]->setGeometry(c.leftX, 122 + 46 * row, c.width, 24);
    m_studyRight[row]->setGeometry(c.rightX, 122 + 46 * row, c.width, 24);
    m_rowNumbers[row]->setGeometry(30, 126 + 46 * row, 20, 20);
  }
  m_pStudyLeftLabel->setGeometry(c.leftX, 93, c.width, 20);
  m_pStudyRightLabel->setGeometry(c.rightX, 93, c.width, 20);
  const int w = std::max(width(), kMinWidth);
  const int ys[] = {126, 166, 256, 296};
  const int ids[] = {IDC_FIRST_PAGE, IDC_PREVIOUS_PAGE, IDC_NEXT_PAGE, IDC_LAST_PAGE};
  for (int i = 0; i < 4; ++i) m_buttons[ids[i]]->move(w - 61, ys[i]);
  m_pPageLabel->move(w - 65, 216);
}

void TalvexDlg::MoveBy(int id, int dx, int dy) {
  QWidget* w = id == IDC_GRIP ? static_cast<QWidget*>(&m_grip) : Control(id);
  if (w) w->move(w->pos() + QPoint(dx, dy));
}

// Moves by the difference from the last size, so m_lastSize must be renewed on each pass or the
// same step would be applied twice. A dialog grown by 30 by 20 moves Close by both, the playing
// buttons down by 20, and stretches the pad and the document list by both.
void TalvexDlg::resizeEvent(QResizeEvent* event) {
  ResizeDialog::resizeEvent(event);
  if (!m_bLaidOut) return;
  const int dx = width() - m_lastSize.width();
  const int dy = height() - m_lastSize.height();
  m_lastSize = size();
  // Bound to the top right corner.
  MoveBy(IDC_SPEAK_WAVE, dx, 0);
  // Bound to the bottom right corner.
  for (int id : {IDC_GRIP, IDC_VOICE, IDC_LANGUAGE, IDC_CLOSE, IDC_LANGUAGE_LABEL, IDC_VOICE_LABEL}) MoveBy(id, dx, dy);
  // Bound to the left and bottom edges.
  for (int id : {IDC_STOP, IDC_SPEAK, IDC_PAUSE, IDC_PREVIOUS, IDC_NEXT, IDC_MUTE, IDC_VOLUME_DOWN, IDC_VOLUME_UP,
                 IDC_VOLUME, IDC_RATE, IDC_WEB_ADDRESS})
    MoveBy(id, 0, dy);
  m_pFace->move(m_pFace->pos() + QPoint(0, dy));
  m_pTextPad->resize(m_pTextPad->size() + QSize(dx, dy));
  m_pDocumentList->resize(m_pDocumentList->size() + QSize(dx, dy));
  LayoutStudyPage();
  update();
}

void TalvexDlg::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  DrawFrame(p);
  const int w = width(), h = height();
  const QColor band(103, 122, 211), line(233, 236, 249);
  // Draws one band with its shadow and the light frame inside it; frameBottom ends the frame above
  // the band's own lower edge.
  auto panel = [&](int top, int bottom, int frameBottom) {
    p.fillRect(QRect(QPoint(5, top), QPoint(w - 1, bottom - 1)), band);
    DrawShadowFrame(p, 5, top, w, bottom);
    p.setPen(line);
    p.drawRect(QRect(QPoint(5, top), QPoint(w - 6, frameBottom - 1)));
  };
  panel(7, 53, 46);
  // The lower band is measured from the bottom, so it grows along with the text pad.
  panel(79, h - 138, h - 145);
  if (!m_strip.isNull()) p.drawImage(473, h - 137, m_strip);
  Q_UNUSED(event);
}

bool TalvexDlg::event(QEvent* e) {
  if (e->type() == kSpeechEventType) {
    OnSpeechEvent();
    return true;
  }
  return ResizeDialog::event(e);
}

void TalvexDlg::closeEvent(QCloseEvent* event) {
  // The window's own close goes through the close path; the path ends the
  // dialog itself when the user agrees.
  event->ignore();
  OnClose();
}

// ---------------------------------------------------------------------------
// Commands

void TalvexDlg::OnCommand(int id) {
  switch (id) {
    case IDC_CLOSE: OnClose(); break;
    case IDC_SPEAK_WAVE:
    case 5037:
      // Speaking into a file begins from the stopped state, with the user's selection put back.
      OnStop();
      SpeakToWave();
      break;
    case IDC_MODE_TEXT: OnModeText(); break;
    case IDC_MODE_STUDY: OnModeStudy(); break;
    case IDC_MODE_DOCUMENTS: OnModeDocuments(); break;
    case IDC_STOP: OnStop(); break;
    case IDC_SPEAK: OnSpeak(); break;
    case IDC_PAUSE: OnPause(); break;
    case IDC_PREVIOUS: OnPrevious(); break;
    case IDC_NEXT: OnNext(); break;
    case IDC_MUTE: OnMute(); break;
    case IDC_NEW: case 5027: OnNew(); break;
    case IDC_WEB_TEXT: case 5038: OnWebImport(); break;
    case IDC_WEB_ADDRESS: case 5031: OnOpenUrl(); break;
    case IDC_OPEN: case 5028: OnOpen(); break;
    case IDC_SAVE: case 5029: OnSave(); break;
    case IDC_CUT: case IDC_COPY: case IDC_PASTE: case 5030: case 5034: case 5035: case 5036: case 5039:
      OnEditCommand(id);
      break;
    case IDC_FIRST_PAGE: case IDC_PREVIOUS_PAGE: case IDC_NEXT_PAGE: case IDC_LAST_PAGE: OnPageCommand(id); break;
    default: break;
  }
}

// Stops the speech and ends the dialog with no question about unsaved work.
void TalvexDlg::EndWithoutClosePath(int result) {
  StopSpeaking();
  EndDialog(result);
}

// Asks about the current mode first and then about the hidden ones. A refusal at one of these
// steps returns with the dialog still open, which is why the work copies are deleted only after
// the last question.
void TalvexDlg::OnClose() {
  if (m_nMode == 1 || m_nMode == 2) {
    if (QuerySave() == IDCANCEL) return;
  } else if (m_pDocumentList->topLevelItemCount() > 0) {
    if (orv::ShowMessageBoxId(kMsgDocumentsInList, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  if (!ConfirmDiscardOtherModes()) return;
  // In the documents mode the list was asked about above, so it is not asked about twice.
  if (m_nMode != 3 && m_pDocumentList->topLevelItemCount() > 0) {
    if (orv::ShowMessageBoxId(kMsgDocumentsInList, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  DeleteWorkCopies();
  EndWithoutClosePath(IDCANCEL);
}

// An emptied pad has nothing to lose and does not count as modified.
bool TalvexDlg::PadModified() const {
  return !m_pTextPad->document()->isEmpty() && m_pTextPad->document()->isModified();
}

// Returns true when the other modes hold nothing unsaved or the user agrees to lose it. The
// current mode is left out, as OnClose deals with it separately.
bool TalvexDlg::ConfirmDiscardOtherModes() {
  const bool padUnsaved = m_nMode != 1 && PadModified();
  if (m_nMode != 2) {
    SaveStudyPage();
    if (m_bStudyModified) {
      // One message covers both losses, so the user answers once instead of twice.
      const int id = padUnsaved ? kMsgDiscardStudyAndPad : kMsgDiscardStudy;
      return orv::ShowMessageBoxId(id, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    }
  }
  if (padUnsaved) return orv::ShowMessageBoxId(kMsgDiscardPad, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  return true;
}

// Removes just files whose names begin with "Speech" in this one folder; subfolders stay.
void TalvexDlg::DeleteWorkCopies() {
  const QDir folder(QString::fromStdString(GetWorkFolder() + "Orvatell"));
  for (const QFileInfo& f : folder.entryInfoList({"Speech*.*"}, QDir::Files | QDir::Hidden))
    QFile::remove(f.absoluteFilePath());
}

bool TalvexDlg::IsModified() {
  if (m_nMode == 1) return PadModified();
  SaveStudyPage();
  return m_bStudyModified;
}

// IDYES also means that there was nothing to save, so callers need to test for IDCANCEL alone.
int TalvexDlg::QuerySave() {
  if (!IsModified()) return IDYES;
  int answer = orv::ShowMessageBoxId(kMsgQuerySave, MB_YESNOCANCEL | MB_ICONQUESTION);
  // Yes saves; a save that is cancelled or fails cancels what asked.
  if (answer == IDYES && !(m_nMode == 1 ? SaveTextFile() : SaveStudyFileAs())) answer = IDCANCEL;
  return answer;
}

// ---------------------------------------------------------------------------
// Modes and control states

void TalvexDlg::OnModeText() {
  // Must come before the mode changes: OnStop puts back the selection in the edit box of the mode
  // being left.
  OnStop();
  m_nMode = 1;
  SetupVoices(true);
  // The sample is loaded once per dialog, and after SetupVoices, which settles the language name
  // passed to it. Clearing the modified state keeps an untouched sample from raising the save
  // question.
  if (m_bLoadAtStart && !m_bSampleTextLoaded) {
    LoadSampleText(QString::fromStdString(m_strLanguageName));
    m_pTextPad->document()->setModified(false);
    m_bSampleTextLoaded = 1;
  }
  m_pTextPad->setFocus();
  UpdateControls();
}

void TalvexDlg::OnModeStudy() {
  OnStop();
  const int old = m_nMode;
  m_nMode = 2;
  SetupVoices(true);
  // The study mode may refuse each installed voice. The message is shown, and then the mode the
  // user came from is entered again with its own voices.
  if (m_pVoiceCombo->count() == 0) {
    orv::ShowMessageBoxId(kMsgNoStudyVoice, MB_OK);
    if (old == 1) OnModeText();
    else if (old == 3) OnModeDocuments();
    return;
  }
  if (m_bLoadAtStart && !m_bSampleStudyLoaded) {
    LoadSampleStudyFile(UiLanguageName(), QString::fromStdString(m_strLanguageName));
    // Set after the first attempt, so coming back to this mode does not load the sample over the
    // user's pairs.
    m_bSampleStudyLoaded = 1;
  }
  SelectStudyItem(0);
  UpdateControls();
}

void TalvexDlg::OnModeDocuments() {
  OnStop();
  m_nMode = 3;
  SetupVoices(true);
  UpdateControls();
}

// Brings the visible page into m_pairs first, so text just typed counts. A side of spaces is text
// here, whereas LastUsedPage treats it as blank.
bool TalvexDlg::AnyPairText() {
  SaveStudyPage();
  return std::any_of(m_pairs.begin(), m_pairs.end(),
                     [](const Pair& p) { return !p.left.isEmpty() || !p.right.isEmpty(); });
}

void TalvexDlg::ApplyLook(CSkinButton* button, const ButtonLook& look) {
  button->setText(look.text);
  button->LoadBitmaps(look.bitmaps[0], look.bitmaps[1], look.bitmaps[2], look.bitmaps[3]);
  button->update();
}

// Brings the whole dialog in line with the mode, the engine's flags, the texts and the selections.
// It works from the present state instead of from what changed, so calling it once too often does
// no harm beyond the work.
void TalvexDlg::UpdateControls() {
  for (int id : {IDC_MODE_TEXT, IDC_MODE_STUDY, IDC_MODE_DOCUMENTS}) {
    const auto b = ModeButtonBitmaps(id, id == (m_nMode == 1 ? IDC_MODE_TEXT : m_nMode == 2 ? IDC_MODE_STUDY : IDC_MODE_DOCUMENTS));
    m_buttons[id]->LoadBitmaps(b[0], b[1], b[2], b[3]);
    m_buttons[id]->update();
  }
  // Before the engine exists the dialog counts as stopped.
  const bool stopped = !m_pEngine || m_pEngine->IsStopped();
  ControlInputs in;
  in.mode = m_nMode;
  in.padHasText = !m_pTextPad->document()->isEmpty();
  in.padSelection = m_pTextPad->textCursor().hasSelection();
  in.padCanPaste = m_pTextPad->canPaste();
  // Asked for in the study mode alone, since it rebuilds the RTF of the visible page and
  // EnableStates reads it in that mode only.
  if (m_nMode == 2) in.anyPairText = AnyPairText();
  in.studyEdit = m_pCurrentStudyEdit != nullptr;
  // Two tests in one: without a current study box there is no cursor to ask.
  in.studySelection = m_pCurrentStudyEdit && m_pCurrentStudyEdit->textCursor().hasSelection();
  in.studyCanPaste = m_pCurrentStudyEdit && m_pCurrentStudyEdit->canPaste();
  in.engineStopped = stopped;
  in.documentsSelected = static_cast<int>(m_pDocumentList->selectedItems().size());
  for (const auto& [id, enabled] : EnableStates(in))
    if (CSkinButton* b = m_buttons[id]) b->setEnabled(enabled);
  UpdatePageButtons();
  ApplyLook(m_buttons[IDC_SPEAK], SpeakLook(stopped));
  ApplyLook(m_buttons[IDC_PAUSE], PauseLook(m_pEngine && m_pEngine->IsPaused()));
  ApplyLook(m_buttons[IDC_MUTE], MuteLook(CVolumeMixer::GetInstance().GetMute() != 0));
  const bool text = m_nMode == 1, study = m_nMode == 2, documents = m_nMode == 3;
  m_pTextPad->setVisible(text);
  for (int row = 0; row < kStudyRows; ++row) {
    m_studyLeft[row]->setVisible(study);
    m_studyRight[row]->setVisible(study);
    m_rowNumbers[row]->setVisible(study);
  }
  for (QWidget* w : {static_cast<QWidget*>(m_pStudyLeftLabel), static_cast<QWidget*>(m_pStudyRightLabel),
                     static_cast<QWidget*>(m_pPageLabel)})
    w->setVisible(study);
  for (int id : {IDC_FIRST_PAGE, IDC_PREVIOUS_PAGE, IDC_NEXT_PAGE, IDC_LAST_PAGE}) m_buttons[id]->setVisible(study);
  m_pDocumentList->setVisible(documents);
  m_pListLabel->setVisible(documents);
}

void TalvexDlg::OnVolumeScroll(int position) {
  int muted = 0;
  // Moving the slider is taken as a wish to hear something, so the mute goes first.
  if (GetMasterMute(muted) && muted) SetMasterMute(0);
  m_pVolume->SetMarkers(0, position, true);
  // Steps 0 to 11 become a percentage: 0 gives 0, 1 gives 10 and 11 gives 100.
  SetMasterVolume(position == 0 ? 0u : static_cast<unsigned>(position * 9 + 1));
}

// A clicked button would keep the focus; the next mouse move hands it to the pad, or in the
// documents mode to the volume slider. In the study mode the focus is left where it is.
void TalvexDlg::OnMouseMove(QMouseEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == this && qobject_cast<QAbstractButton*>(focus)) {
    if (m_nMode == 1) m_pTextPad->setFocus(Qt::MouseFocusReason);
    else if (m_nMode == 3) m_pVolume->setFocus(Qt::MouseFocusReason);
  }
  ResizeDialog::OnMouseMove(event);
}

void TalvexDlg::OnRateScroll(int position) {
  if (m_pEngine) m_pEngine->SetRate(position);
}

void TalvexDlg::OnRepeatButton(CRepeatButton& button, int pressed) {
  // The call for a released button changes nothing.
  if (!pressed) return;
  if (button.GetDlgCtrlID() == IDC_VOLUME_UP) CVolumeMixer::GetInstance().VolumeUp();
  else if (button.GetDlgCtrlID() == IDC_VOLUME_DOWN) CVolumeMixer::GetInstance().VolumeDown();
  else return;
  if (!FindVolumeControl()) return;  // no volume control: the slider stays
  // The slider shows what the mixer reports after the step, not a value worked out here.
  const int step = CVolumeMixer::GetInstance().GetVolumeStep();
  m_pVolume->SetPos(step);
  m_pVolume->SetMarkers(0, step, true);
}

void TalvexDlg::OnMute() {
  CVolumeMixer::GetInstance().ToggleMute(0);
  UpdateControls();
}

void TalvexDlg::RefreshMuteButton() {
  // During a temporary mute the button keeps its look, as the user did not ask for that mute.
  if (CVolumeMixer::GetInstance().IsTemporarilyMuted()) return;
  ApplyLook(m_buttons[IDC_MUTE], MuteLook(CVolumeMixer::GetInstance().GetMute() != 0));
}

// A control that is missing changes nothing shown.
void TalvexDlg::OnTimer() {
  if (IsBusy()) return;
  // The poll picks up changes made outside the dialog. A value is remembered only when its control
  // exists, so without one the comparison is made again on the next tick.
  const int mute = CVolumeMixer::GetInstance().GetMute();
  if (mute != g_lastMute && FindMuteControl()) {
    g_lastMute = mute;
    RefreshMuteButton();
  }
  const int step = CVolumeMixer::GetInstance().GetVolumeStep();
  if (step != g_lastVolumeStep && FindVolumeControl()) {
    g_lastVolumeStep = step;
    m_pVolume->SetPos(step);
    m_pVolume->SetMarkers(0, step, true);
    // A new volume may come with a changed mute, so the button is refreshed in the same pass.
    RefreshMuteButton();
  }
}

// ---------------------------------------------------------------------------
// Voices

const CVoiceToken* TalvexDlg::SelectedVoice() const {
  const int index = m_pVoiceCombo->currentIndex();
  if (index < 0) return nullptr;
  // The list shows a filtered part of the voices, so the item's data, not its row, gives the index
  // into m_voices. The pointer returned stays good as long as m_voices is not changed.
  const int token = m_pVoiceCombo->itemData(index).toInt();
  return token >= 0 && token < static_cast<int>(m_voices.size()) ? &m_voices[token] : nullptr;
}

std::string TalvexDlg::VoiceLanguageName(const CVoiceToken& voice) const {
  const int primary = PrimaryLanguage(ParseLanguageId(CSpeechEngine::GetVoiceLanguage(&voice)));
  // A language without a name string is shown by its English name.
  const int id = LanguageNameStringId(primary);
  return id ? orv::LoadStr(id) : EnglishLanguageName(primary);
}

std::string TalvexDlg::PreferredLanguageName() const {
  // The system's interface language, named only when it is one of ours.
  const QString tag = QLocale::system().name().replace('_', '-');
  const int primary = PrimaryLanguage(LanguageIdForTag(tag.toStdString()));
  const int id = LanguageNameStringId(primary);
  return id ? orv::LoadStr(id) : std::string();
}

// -1 means no match or an empty list, and an empty name gives the first entry.
int TalvexDlg::FindLanguagePrefix(const std::string& name) const {
  if (m_pLanguageCombo->count() == 0) return -1;
  if (name.empty()) return 0;
  return m_pLanguageCombo->findText(QString::fromStdString(name), Qt::MatchStartsWith);
}

// Resets both boxes to the full set of voices, which is the starting point for the filtering in
// SetupVoices.
void TalvexDlg::FillAllVoices() {
  m_pVoiceCombo->clear();
  for (size_t i = 0; i < m_voices.size(); ++i)
    m_pVoiceCombo->addItem(QString::fromStdString(m_voices[i].name), static_cast<int>(i));
  if (m_pVoiceCombo->count()) m_pVoiceCombo->setCurrentIndex(0);
  FillLanguageList();
}

// Reads the voices that are in the voice box at this moment, so the box must be filled and
// filtered before the call. A language appears once, however many voices speak it.
void TalvexDlg::FillLanguageList() {
  m_pLanguageCombo->clear();
  std::vector<std::string> names;
  for (int i = 0; i < m_pVoiceCombo->count(); ++i) {
    const std::string name = VoiceLanguageName(m_voices[m_pVoiceCombo->itemData(i).toInt()]);
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, name); }))
      names.push_back(name);
  }
  for (const auto& name : names) m_pLanguageCombo->addItem(QString::fromStdString(name));
}

// Narrows the voice box to one language. The items again carry the index into m_voices, which
// SelectedVoice depends on.
void TalvexDlg::FillVoiceList(const std::string& languageName) {
  m_pVoiceCombo->clear();
  for (size_t i = 0; i < m_voices.size(); ++i)
    if (EqualNoCase(VoiceLanguageName(m_voices[i]), languageName))
      m_pVoiceCombo->addItem(QString::fromStdString(m_voices[i].name), static_cast<int>(i));
}

// Rebuilds both boxes for the current mode in four steps: load the full set, drop the voices the
// mode refuses, find the wanted voice among the rest, and narrow the list to that voice's
// language. The result is saved for the mode and given to the engine.
void TalvexDlg::SetupVoices(bool useSaved) {
  m_pVoiceCombo->setUpdatesEnabled(false);
  const std::string wanted =
      useSaved ? m_strVoiceName[m_nMode - 1] : m_pVoiceCombo->currentText().toStdString();
  FillAllVoices();
  const std::string study = orv::LoadStr(kStrStudyLanguages), pad = orv::LoadStr(kStrPadRefused),
                    list = orv::LoadStr(kStrListRefused);
  // Goes backwards, because removing an item moves the later ones up.
  for (int i = m_pVoiceCombo->count() - 1; i >= 0; --i)
    if (!KeepVoiceInMode(m_nMode, m_voices[m_pVoiceCombo->itemData(i).toInt()].language, study,
                         pad.empty() ? "0" : pad, list.empty() ? "0" : list))
      m_pVoiceCombo->removeItem(i);
  // The saved names stay as they were, and drawing is switched on again before leaving.
  // OnModeStudy recognises this case by the empty box.
  if (m_pVoiceCombo->count() == 0) {
    m_pVoiceCombo->setUpdatesEnabled(true);
    return;
  }
  FillLanguageList();
  // With no voice asked for, a language is chosen in the same order as in OnInitDialog, and its
  // first voice stands in.
  if (wanted.empty()) {
    int index = -1;
    for (const std::string& name : {PreferredLanguageName(),
                                    orv::LoadStr(UiLanguageNameStringId(m_pApp ? m_pApp->m_nUiLanguage : 1)),
                                    orv::LoadStr(kStrEnglish)}) {
      if (name.empty()) continue;
      if ((index = FindLanguagePrefix(name)) >= 0) break;
    }
    if (index < 0) index = 0;
    FillVoiceList(m_pLanguageCombo->itemText(index).toStdString());
    if (m_pVoiceCombo->count()) m_pVoiceCombo->setCurrentIndex(0);
  }
  // A wanted voice that is gone or refused in this mode gives way to the first in the list.
  int found = 0;
  for (int i = 0; i < m_pVoiceCombo->count(); ++i)
    if (EqualNoCase(m_pVoiceCombo->itemText(i).toStdString(), wanted)) {
      found = i;
      break;
    }
  m_pVoiceCombo->setCurrentIndex(found);
  if (const CVoiceToken* voice = SelectedVoice()) {
    const CVoiceToken chosen = *voice;
    const std::string language = VoiceLanguageName(chosen);
    FillVoiceList(language);
    // Refilling gave the voice another row, so it is found again by name.
    const int again = m_pVoiceCombo->findText(QString::fromStdString(chosen.name), Qt::MatchFixedString);
    m_pVoiceCombo->setCurrentIndex(std::max(again, 0));
    const int languageIndex = m_pLanguageCombo->findText(QString::fromStdString(language), Qt::MatchFixedString);
    if (languageIndex >= 0) m_pLanguageCombo->setCurrentIndex(languageIndex);
    m_strLanguageName = language;
    m_wVoiceLanguage[m_nMode - 1] = static_cast<uint16_t>(PrimaryLanguage(ParseLanguageId(chosen.language)));
    m_strVoiceName[m_nMode - 1] = chosen.name;
    // Null while OnInitDialog is still choosing the first voice; Create passes it on afterwards.
    if (m_pEngine) m_pEngine->SelectVoice(SelectedVoice());
  }
  m_pVoiceCombo->setUpdatesEnabled(true);
  m_pVoiceCombo->update();
}

void TalvexDlg::OnVoiceChanged() {
  // Cleared before the stop, so that an end event still to come does not move on to the next pair.
  m_nContinueDirection = 0;
  StopSpeaking();
  if (m_nMode == 3) SetCurrentDocument(-1);  // the next reading starts at the selection
  if (m_pEngine) m_pEngine->SelectVoice(SelectedVoice());
  if (const CVoiceToken* voice = SelectedVoice()) {
    m_wVoiceLanguage[m_nMode - 1] = static_cast<uint16_t>(PrimaryLanguage(ParseLanguageId(voice->language)));
    m_strVoiceName[m_nMode - 1] = voice->name;
  }
  UpdateControls();
}

void TalvexDlg::OnLanguageChanged() {
  m_nContinueDirection = 0;
  StopSpeaking();
  if (m_nMode == 3) SetCurrentDocument(-1);
  m_strLanguageName = m_pLanguageCombo->currentText().toStdString();
  FillVoiceList(m_strLanguageName);
  if (m_pVoiceCombo->count()) m_pVoiceCombo->setCurrentIndex(0);
  // setCurrentIndex does not report a user's choice, so the voice handler is called directly to
  // save the voice and hand it to the engine.
  OnVoiceChanged();
}

// ---------------------------------------------------------------------------
// Study pairs (the page of five rows the speaking commands walk through)

void TalvexDlg::SetPair(int item, const QString& left, const QString& right) {
  if (item < 0 || item >= kStudyItems) return;
  // OnStudyEditUpdate stores plain text alone; formatting in the visible rows gets into m_pairs
  // here and would be lost when the page is shown again.
  SaveStudyPage();
  // With no RTF set, ShowPairSide shows the plain text.
  m_pairs[item] = {left, right, std::nullopt, std::nullopt};
  m_bStudyModified = true;
  ShowStudyPage(m_nCurrentPage);
  UpdateControls();
}

// Copies the five visible rows, text and formatting, to their places in m_pairs: row 2 of page 3
// is item 17. It relies on m_nCurrentPage, so it must run while that still names the page on
// screen.
void TalvexDlg::SaveStudyPage() {
  for (int row = 0; row < kStudyRows; ++row) {
    Pair& pair = m_pairs[m_nCurrentPage * kStudyRows + row];
    pair.left = m_studyLeft[row]->toPlainText();
    pair.right = m_studyRight[row]->toPlainText();
    // An empty side has no RTF, so old formatting does not outlive deleted text.
    pair.leftRtf = pair.left.isEmpty() ? std::nullopt : std::optional(PairRtf(m_studyLeft[row]));
    pair.rightRtf = pair.right.isEmpty() ? std::nullopt : std::optional(PairRtf(m_studyRight[row]));
  }
}

// Replaces what the boxes hold without saving it; callers that may have edits on screen call
// SaveStudyPage first.
void TalvexDlg::ShowStudyPage(int page) {
  page = std::clamp(page, 0, kStudyPages - 1);
  m_nCurrentPage = page;
  // Filling a box sends textChanged; without the flag, showing a page would count as an edit.
  m_bFillingPage = true;
  for (int row = 0; row < kStudyRows; ++row) {
    const Pair& pair = m_pairs[page * kStudyRows + row];
    ShowPairSide(m_studyLeft[row], pair.left, pair.leftRtf);
    ShowPairSide(m_studyRight[row], pair.right, pair.rightRtf);
  }
  m_bFillingPage = false;
  // The count of pages grows here but does not shrink, so a page the user has reached stays in the
  // label after its texts are deleted.
  m_nLastUsedPage = std::max(m_nLastUsedPage, LastUsedPage());
  m_pPageLabel->setText(QString("%1/%2").arg(page + 1).arg(m_nLastUsedPage + 1));
}

int TalvexDlg::LastUsedPage() const {
  // An item of only spaces is empty: it neither makes nor keeps a page.
  const auto blank = [](const QString& text) { return text.count(' ') == text.size(); };
  // Searches from the end: when item 17 is the last with text, 17 / 5 gives page 3.
  for (int item = kStudyItems - 1; item >= 0; --item)
    if (!blank(m_pairs[item].left) || !blank(m_pairs[item].right)) return item / kStudyRows;
  return 0;
}

// Makes an item current, turning to its page when needed, and puts the caret of each left box at
// the start. OnSpeak reads a caret at the start as leave to go on to the next pair.
void TalvexDlg::SelectStudyItem(int item) {
  item = std::clamp(item, 0, kStudyItems - 1);
  if (item / kStudyRows != m_nCurrentPage) {
    SaveStudyPage();
    ShowStudyPage(item / kStudyRows);
  }
  m_nCurrentStudyItem = item;
  QTextEdit* edit = m_studyLeft[item % kStudyRows];
  m_pCurrentStudyEdit = edit;
  for (QTextEdit* left : m_studyLeft) Select(left, 0, 0);
  MarkCurrentStudyItem();
  // The focus event runs through eventFilter, which sets the same item again and renews the box's
  // text limit.
  edit->setFocus();
}

void TalvexDlg::MarkCurrentStudyItem() {
  // The left text of the current item stands out; the others are white.
  for (int row = 0; row < kStudyRows; ++row) {
    QPalette palette = m_studyLeft[row]->palette();
    const bool current = row == m_nCurrentStudyItem % kStudyRows;
    palette.setColor(QPalette::Base, current ? QColor(255, 194, 76) : QColor(255, 255, 255));
    m_studyLeft[row]->setPalette(palette);
  }
}

// Runs on each change of a study box and returns false for a refused text. The last accepted text
// is in m_pairs, so that is what a refusal puts back.
bool TalvexDlg::OnStudyEditUpdate(QTextEdit* edit, int row, bool right) {
  Pair& pair = m_pairs[m_nCurrentPage * kStudyRows + row];
  QString& stored = right ? pair.right : pair.left;
  const QString text = edit->toPlainText();
  // A backslash has no place in a study text except under the Japanese
  // interface, where it is the yen sign.
  if ((!m_pApp || m_pApp->m_nUiLanguage != 2) && text.contains('\\')) {
    // Putting the old text back changes the box again; the flag keeps that from coming in here a
    // second time. Its former value is restored afterwards.
    const bool filling = std::exchange(m_bFillingPage, true);
    edit->setPlainText(stored);
    edit->moveCursor(QTextCursor::End);
    m_bFillingPage = filling;
    orv::ShowMessageBoxId(kMsgNoBackslash, MB_OK);
    return false;
  }
  // The formatted version follows when the page is saved.
  stored = text;
  return true;
}

bool TalvexDlg::NextStudyItem() { return StepStudyItem(1); }

bool TalvexDlg::PreviousStudyItem() { return StepStudyItem(-1); }

bool TalvexDlg::StepStudyItem(int step) {
  // Round the used pages, from the current item to the next one with a left
  // text; back at the start, that item again when it has one.
  SaveStudyPage();
  // Counts whole pages, so blank rows are among the places and are passed over in the loop.
  const int places = (std::max(m_nLastUsedPage, LastUsedPage()) + 1) * kStudyRows;
  for (int i = 1; i <= places; ++i) {
    // The second modulo is for steps back, as C++ gives -1 % 10 = -1: from item 0 with 10 places,
    // (-1 + 10) % 10 is 9. With i equal to places the search is back at the current item.
    const int item = ((m_nCurrentStudyItem + step * i) % places + places) % places;
    if (m_pairs[item].left.count(' ') != m_pairs[item].left.size()) {  // more than spaces
      SelectStudyItem(item);
      return true;
    }
  }
  return false;
}

// Gives the page's first item when no left box has text. The right column does not count, because
// it is not spoken.
int TalvexDlg::LastFilledItemOfPage(int page) {
  for (int row = kStudyRows - 1; row >= 0; --row)
    if (!m_pairs[page * kStudyRows + row].left.isEmpty()) return page * kStudyRows + row;
  return page * kStudyRows;
}

// ---------------------------------------------------------------------------
// Speaking

QTextEdit* TalvexDlg::SpeakEdit() const {
  if (m_nMode == 1) return m_pTextPad;
  if (m_nMode == 2) return m_studyLeft[m_nCurrentStudyItem % kStudyRows];
  return nullptr;
}

// Also closes the mouth, which would otherwise keep the last shape. Continuing and the selection
// are left to the caller.
void TalvexDlg::StopSpeaking() {
  if (m_pEngine) m_pEngine->Stop();
  m_pFace->SetViseme(0);
}

void TalvexDlg::RestoreSelection(QTextEdit* edit) {
  if (edit) Select(edit, m_nSavedSelStart, m_nSavedSelEnd);
}

// Speaks the selected part or the rest of the text, and selects what is being spoken. The user's
// own selection is saved first, since the word events will overwrite it until RestoreSelection
// brings it back.
void TalvexDlg::SpeakEditText(QTextEdit* edit, bool widenPauses) {
  const QString text = edit->toPlainText();
  const int length = static_cast<int>(text.size());
  const QTextCursor cursor = edit->textCursor();
  // Anchor and caret are kept apart, not as lower and upper end, to preserve the direction.
  m_nSavedSelStart = cursor.anchor();
  m_nSavedSelEnd = cursor.position();
  QTextCursor word = cursor;
  word.clearSelection();
  word.movePosition(QTextCursor::StartOfWord);
  SpeakRange range = PrepareSpeakRange(cursor.selectionStart(), cursor.selectionEnd(), length, word.position());
  std::u16string words = text.mid(range.start, range.end - range.start).toStdU16String();
  // In the text pad a range of just spaces and stops would be silent, so the whole text is spoken
  // and also becomes the selection to restore. A study item is spoken as selected.
  if (widenPauses && (range.start == range.end || OnlyPauses(words))) {
    range = {0, length};
    m_nSavedSelStart = 0;
    m_nSavedSelEnd = length;
    words = text.toStdU16String();
  }
  // Word events count from the start of the spoken part, so its place in the document is kept for
  // SelectSpokenWord.
  m_nSpeakBase = range.start;
  Select(edit, range.start, range.end);
  m_pEngine->Speak(std::string(), false, &words);
}

// Starts, resumes or ends speech, depending on the engine's state.
void TalvexDlg::OnSpeak() {
  m_bPauseFlag = 0;
  m_nContinueDirection = 1;
  if (!m_pEngine) return;
  if (m_nMode == 1 || m_nMode == 2) {
    QTextEdit* edit = SpeakEdit();
    if (m_nMode == 2) {
      m_pCurrentStudyEdit = edit;
      StudyEditCtrl(edit)->ShowSelection(true);  // the spoken word shows wherever the focus is
      // A caret or selection beyond the start means that the user wants this one item, so the
      // reading does not go on afterwards.
      if (edit->textCursor().selectionEnd() > 0) m_nContinueDirection = 0;
    }
    if (m_pEngine->IsStopped()) SpeakEditText(edit, m_nMode == 1);
    else m_pEngine->Speak(std::string(), false, nullptr);
  } else {
    if (m_pEngine->IsStopped()) SpeakCurrentDocument();
    else m_pEngine->Speak(std::string(), false, nullptr);
  }
  UpdateControls();
}

void TalvexDlg::OnStop() {
  m_bPauseFlag = 0;
  m_nContinueDirection = 0;
  // Must be read before StopSpeaking, which sets the stopped flag; afterwards the selection would
  // not be restored.
  const bool speaking = m_pEngine && !m_pEngine->IsStopped();
  StopSpeaking();
  // Without speech in progress the saved selection is out of date and would overwrite the present
  // one.
  if (speaking && m_nMode != 3) RestoreSelection(SpeakEdit());
  if (m_nMode == 3) SetCurrentDocument(-1);
  UpdateControls();
}

void TalvexDlg::OnPause() {
  if (m_pEngine) {
    // Taken before the toggle, so it tells the state to come. OnSpeechEvent does not go on to the
    // next pair while it is set.
    m_bPauseFlag = m_pEngine->IsPaused() ? 0 : 1;
    m_pEngine->TogglePause();
  }
  UpdateControls();
}

void TalvexDlg::OnPrevious() {
  m_bPauseFlag = 0;
  if (m_nMode == 2) {
    // Kept so that a reading in progress goes on at the new item, while the member is cleared to
    // keep the stopped speech from continuing by itself.
    const int d = m_nContinueDirection;
    m_nContinueDirection = 0;
    StopSpeaking();
    // The step comes first in the condition, so the item changes even when nothing was being read.
    // Speaking is queued and starts after this handler has finished.
    if (PreviousStudyItem() && d != 0) QMetaObject::invokeMethod(this, [this] { OnCommand(IDC_SPEAK); }, Qt::QueuedConnection);
  } else if (m_nMode == 3) {
    StepDocument(-1);
  }
  UpdateControls();
}

void TalvexDlg::OnNext() {
  m_bPauseFlag = 0;
  if (m_nMode == 2) {
    const int d = m_nContinueDirection;
    m_nContinueDirection = 0;
    StopSpeaking();
    // OnSpeak sets the direction again, which keeps the chain going from pair to pair.
    if (NextStudyItem() && d != 0) QMetaObject::invokeMethod(this, [this] { OnCommand(IDC_SPEAK); }, Qt::QueuedConnection);
  } else if (m_nMode == 3) {
    StepDocument(1);
  }
  UpdateControls();
}

void TalvexDlg::SelectSpokenWord(QTextEdit* edit, int position, int length) {
  // Positions are UTF-16 units of the spoken text whatever the voice.
  const int s = m_nSpeakBase + position;
  Select(edit, s, s + length);
}

void TalvexDlg::OnSpeechEvent() {
  if (!m_pEngine) return;
  orv::tts::SpeechEvent e;
  // Takes events until none is left, so one notification can serve for several.
  while (m_pEngine->NextEvent(e)) {
    switch (e.kind) {
      case CSpeechEngine::kStartInputStream:
        // The stopped flag follows the stream events here, since Speak only clears it and leaves
        // the end to the dialog.
        m_pEngine->SetStopped(false);
        UpdateControls();
        break;
      case CSpeechEngine::kEndInputStream: {
        m_pEngine->SetStopped(true);
        m_pEngine->SetPaused(false);
        if (m_nMode != 3) RestoreSelection(SpeakEdit());
        UpdateControls();
        if (m_nMode == 3) ContinueDocuments();
        if (m_nMode != 2) break;
        // The end of the reading depends on the texts, so the visible page is brought into m_pairs
        // first.
        SaveStudyPage();
        m_nLastUsedPage = std::max(m_nLastUsedPage, LastUsedPage());
        // c is the item at which reading ends. With page 2 as the last used one and page 0 on
        // screen it is 14, the last row of page 2; on page 2 itself, with left texts in rows 0 and
        // 1, it is 11. Without this bound StepStudyItem would go round to the first pair.
        int c = m_nLastUsedPage * kStudyRows + 4;
        if (m_nCurrentPage == m_nLastUsedPage) c = LastFilledItemOfPage(m_nCurrentPage);
        if (m_nCurrentStudyItem < c) {
          if (m_bPauseFlag) break;
          if (m_nContinueDirection == 1) {
            // Holds up this thread for the pause between pairs, so the window does not respond
            // meanwhile.
            orv::Clock().SleepMs(static_cast<int64_t>(m_nPauseSeconds) * 1000);
            // Queued, so that OnNext, which stops the engine, does not run inside this event loop.
            QMetaObject::invokeMethod(this, [this] { OnCommand(IDC_NEXT); }, Qt::QueuedConnection);
          }
        } else {
          // After the last item the next speech starts with a clean state.
          m_nContinueDirection = 0;
          m_bPauseFlag = 0;
        }
        break;
      }
      case CSpeechEngine::kWordBoundary:
        // The engine noted the word when this event was taken, so the status belongs to it.
        if (const auto* status = m_pEngine->GetStatus(); status && m_nMode != 3)
          SelectSpokenWord(SpeakEdit(), status->inputWordPos, status->inputWordLen);
        break;
      case CSpeechEngine::kViseme:
        m_pFace->SetViseme(e.viseme & 0xFFFF);
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Speaking into WAV files

void TalvexDlg::SendImportWave(int kind, const void* data) {
  // The call returns after the receiver has finished, so the data may live on the caller's stack.
  // Without a host nothing is sent.
  if (m_pHost && m_pHost->importWave) m_pHost->importWave(m_pHost->context, kind, data);
}

// Speaks the current mode's texts into WAV files in a work folder, hands them to the main program
// and then deletes the folder. The engine writes synchronously, so a wait cursor is shown
// throughout.
void TalvexDlg::SpeakToWave() {
  const std::string folder = GetWorkFolder(1) + "OrvatellV1/speech";
  CreateFolderTree(folder);
  StopSpeaking();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string base = folder + "/speech.wav";
  bool failed = false;
  if (m_nMode == 1) {
    const std::u16string text = m_pTextPad->toPlainText().toStdU16String();
    const bool ok = m_pEngine && m_pEngine->SpeakToWaveFile(std::string(), base, 22050, 16, 1, false, &text);
    StopSpeaking();
    // The path stays valid and the file in place during the call; the folder is deleted only at
    // the end.
    if (ok) SendImportWave(0, base.c_str());
    else failed = true;
    m_pTextPad->setFocus();
  } else {
    // Modes 2 and 3 speak a batch: one file per study item or document.
    struct Entry {
      std::string path, first, second;
    };
    std::vector<Entry> entries;
    int number = 0;
    // A null text means that the engine reads textFile itself.
    const auto speak = [&](Entry entry, const std::u16string* text, const std::string& textFile) {
      // A text that could not be spoken is left out of the batch.
      const bool ok = m_pEngine && (text ? m_pEngine->SpeakToWaveFile(std::string(), entry.path, 22050, 16, 1, false, text)
                                         : m_pEngine->SpeakFileToWaveFile(textFile, entry.path, 22050, 16, 1));
      if (ok) entries.push_back(std::move(entry));
      else failed = true;
    };
    if (m_nMode == 2) {
      SaveStudyPage();
      for (int item = 0; item < kStudyItems; ++item) {
        const Pair& pair = m_pairs[item];
        if (pair.left.isEmpty()) continue;
        const std::u16string text = pair.left.toStdU16String();
        // The number rises even when speaking fails, so a failed item leaves a gap and file names
        // do not repeat.
        speak({BatchFileName(base, ++number), pair.left.toStdString(), pair.right.toStdString()}, &text, {});
      }
    } else if (m_nMode == 3) {
      const bool japanese = m_pApp && m_pApp->m_nUiLanguage == 2;
      for (int row : SelectedDocumentRows()) {
        const std::string title = DocumentTitle(row).toStdString();
        // The Japanese interface puts a document's title second, the others put it first.
        Entry entry{BatchFileName(base, ++number), japanese ? std::string() : title, japanese ? title : std::string()};
        const QString work = ReadyWorkFile(row);
        // The engine reads plain text files only, so the text is taken out of an RTF work file
        // first.
        if (IsRtfWork(work)) {
          const std::u16string text = QString::fromStdString(RtfWorkText(work)).toStdU16String();
          speak(std::move(entry), &text, {});
        } else {
          speak(std::move(entry), nullptr, work.toStdString());
        }
      }
    }
    StopSpeaking();
    if (failed) {
      // The wait cursor is taken down for the message and set again, which keeps each set matched
      // by one restore.
      QApplication::restoreOverrideCursor();
      orv::ShowMessageBoxId(kMsgWaveFailed, MB_OK | MB_ICONEXCLAMATION);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // Already reported; left set, the check at the end would show the message a second time.
      failed = false;
    }
    // When no text could be spoken there is nothing to hand over.
    if (!entries.empty()) {
      // These arrays point into the strings of entries, which must not change until SendImportWave
      // returns.
      std::vector<const char*> p, f, s;
      for (const Entry& e : entries) {
        p.push_back(e.path.c_str());
        f.push_back(e.first.c_str());
        s.push_back(e.second.c_str());
      }
      const TalvexWaveBatch batch{static_cast<int>(entries.size()), p.data(), f.data(), s.data()};
      SendImportWave(1, &batch);
    }
  }
  DeleteFolderTree(folder);
  QApplication::restoreOverrideCursor();
  if (failed) orv::ShowMessageBoxId(kMsgWaveFailed, MB_OK | MB_ICONEXCLAMATION);
}

// Watches the study boxes for focus and keeps the current item, the visible selections and the
// text limits in step with it. It does not consume the focus event.
bool TalvexDlg::eventFilter(QObject* watched, QEvent* event) {
  if (HandleDocumentDrop(watched, event)) return true;
  if (event->type() == QEvent::FocusIn) {
    for (int row = 0; row < kStudyRows; ++row) {
      // The selections of the column with the focus show; the other column's hide.
      if (watched == m_studyLeft[row]) {
        for (int r = 0; r < kStudyRows; ++r) {
          StudyEditCtrl(m_studyLeft[r])->ShowSelection(true);
          StudyEditCtrl(m_studyRight[r])->ShowSelection(false);
        }
        m_pCurrentStudyEdit = m_studyLeft[row];
        // Focus in a left box makes its row the current item; focus in a right box changes just
        // the current edit, so speaking stays with the item chosen before.
        m_nCurrentStudyItem = m_nCurrentPage * kStudyRows + row;
        MarkCurrentStudyItem();
      } else if (watched == m_studyRight[row]) {
        for (int r = 0; r < kStudyRows; ++r) {
          StudyEditCtrl(m_studyLeft[r])->ShowSelection(false);
          // Old selections in the right column are cleared before they would become visible.
          Select(m_studyRight[r], 0, 0);
          StudyEditCtrl(m_studyRight[r])->ShowSelection(true);
        }
        m_pCurrentStudyEdit = m_studyRight[row];
      }
      // Both texts of a pair together stay within 250 characters, each within 200.
      if (watched == m_studyLeft[row] || watched == m_studyRight[row]) {
        const bool right = watched == m_studyRight[row];
        const int other = static_cast<int>((right ? m_studyLeft : m_studyRight)[row]->toPlainText().size());
        // Set anew at each focus, because the length of the other side may have changed since.
        static_cast<SpeechStudyEditCtrl*>(watched)->SetLimitText(StudyTextLimit(other));
      }
    }
  }
  return ResizeDialog::eventFilter(watched, event);
}

// Handles keys before the focused widget sees them; returning true keeps a key from it.
bool TalvexDlg::PreTranslateKey(QKeyEvent* event, QWidget* focus) {
  const int key = event->key();
  // Delete in the document list's mode removes the selected documents,
  // wherever the focus is.
  if (key == Qt::Key_Delete && m_nMode == 3) {
    // The release is swallowed as well, but only the press deletes.
    if (event->type() == QEvent::KeyPress) DeleteSelectedDocuments();
    return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab)
    return ResizeDialog::PreTranslateKey(event, focus);
  int row = -1;
  bool right = false;
  for (int r = 0; r < kStudyRows; ++r) {
    if (focus == m_studyLeft[r]) row = r;
    // The comma joins both assignments under the one condition.
    if (focus == m_studyRight[r]) row = r, right = true;
  }
  if (row < 0) return ResizeDialog::PreTranslateKey(event, focus);
  // Swallows the release belonging to a press handled here.
  if (event->type() != QEvent::KeyPress) return true;
  // The current edit and item are set before the focus moves, so they agree with what eventFilter
  // sets on the focus event.
  auto focusRow = [this](int r, bool rightColumn) {
    QTextEdit* e = (rightColumn ? m_studyRight : m_studyLeft)[r];
    m_pCurrentStudyEdit = e;
    if (!rightColumn) m_nCurrentStudyItem = m_nCurrentPage * kStudyRows + r;
    e->setFocus();
  };
  auto nextPage = [&](bool rightColumn) {
    // The last page has no successor: the focus stays, and the key is still consumed.
    if (m_nCurrentPage >= kStudyPages - 1) return;
    // Saved while m_nCurrentPage still names the old page; ShowStudyPage then refills the boxes.
    SaveStudyPage();
    ShowStudyPage(m_nCurrentPage + 1);
    focusRow(0, rightColumn);
  };
  // Tab goes left, right, then to the next row's left box; Enter goes down within its column. From
  // the right box of the last row, Tab leads to the next page's first left box and Enter to its
  // first right box.
  if (key == Qt::Key_Tab) {
    if (!right) focusRow(row, true);
    else if (row < kStudyRows - 1) focusRow(row + 1, false);
    else nextPage(false);
  } else {
    if (row < kStudyRows - 1) focusRow(row + 1, right);
    else nextPage(right);
  }
  return true;
}

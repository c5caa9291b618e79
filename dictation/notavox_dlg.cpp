/*
 * Runs the dictation window: a text editor fed by the live recogniser, by lists of WAV files and
 * by requests from a second program start. Live and file dictation both end in InsertDictatedText,
 * which keeps one open range in the text for the hypothesis on screen; m_nPendingStart is -1 when
 * none is open. Buttons and shortcuts meet in OnCommand. Live dictation follows the focus of the
 * text box through eventFilter and OnTextFocus. WAV lists from the command line and from the
 * channel share the queue in DictateWaveList, so one list runs at a time.
 */
#include "dictation/notavox_dlg.h"

#include "dictation/command_line.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QToolTip>
#include <QUrl>
#include <unistd.h>

#include "dictation/notavox_app.h"
#include "foundation/controls/file_dialogs.h"
#include "foundation/controls/host.h"
#include "foundation/paths.h"
#include "platform/instance/channel.h"
#include "platform/msgbox/msgbox.h"
#include "platform/qtdialogs/qt_dialogs.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "services/dictation/dialogs/mic_setup_dlg.h"
#include "services/dictation/dialogs/profile_dialogs.h"
#include "services/dictation/dialogs/word_list_dlg.h"
#include "services/dictation/dictator.h"
#include "services/dictation/file_dictation.h"
#include "speech/document_import.h"

namespace {

// Posted to the window itself so that a list of the command line is
// dictated once the window runs.
const QEvent::Type kDictateWaveListEvent = static_cast<QEvent::Type>(QEvent::User + 0x15);

QString Str(int id) { return QString::fromStdString(orv::LoadStr(id)); }

// Tool tips by control.
const std::map<int, int> kTips = {
    {NotavoxiaDlg::IDC_PROPERTIES, 11408}, {NotavoxiaDlg::IDC_NEW, 10481},  {NotavoxiaDlg::IDC_OPEN, 10482},
    {NotavoxiaDlg::IDC_SAVE, 10483},       {NotavoxiaDlg::IDC_CUT, 10484},  {NotavoxiaDlg::IDC_COPY, 10485},
    {NotavoxiaDlg::IDC_PASTE, 10486},      {NotavoxiaDlg::IDC_MIC, 11426},  {NotavoxiaDlg::IDC_WORD, 11412},
    {NotavoxiaDlg::IDC_HELP, 11427},
};

constexpr int kToolIds[] = {NotavoxiaDlg::IDC_NEW, NotavoxiaDlg::IDC_OPEN, NotavoxiaDlg::IDC_SAVE,
                            NotavoxiaDlg::IDC_CUT, NotavoxiaDlg::IDC_COPY, NotavoxiaDlg::IDC_PASTE};

// Writes to the program's own key under the current user; when the key cannot be opened, the state
// is silently not recorded.
void WriteState(const char* value, int v) {
  if (auto key = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, CNotavoxApp::kKey))
    key->SetInt("Profile", value, v);
}

std::string Extension(const QString& path) { return QFileInfo(path).suffix().toLower().toStdString(); }

// What the controls ask of the dictation program: the profile list of its
// properties renames in place.
class NotavoxControlsHost : public IControlsHost {
 public:
  Deliverable GetDeliverable() const override { return Deliverable::Dictation; }
  void RenameListBoxItem(MyListBox& box) override { RenameProfileListItem(box); }
};

}  // namespace

// Recolouring a range with kFinalColour is also how a hypothesis is turned into ordinary text when
// dictation is cut short.
const QColor NotavoxiaDlg::kFinalColour(0, 0, 0);
const QColor NotavoxiaDlg::kHypothesisColour(128, 128, 128);

NotavoxiaDlg::NotavoxiaDlg(QWidget* parent) : ResizeDialog(IDD, parent), m_text(this), m_profiles(this) {
  m_nMinWidth = m_nCurWidth = kMinWidth;
  m_nMinHeight = m_nCurHeight = kMinHeight;
  m_profileLabel.setParent(this);
  m_noteLabel.setParent(this);
  m_pControlsHost = std::make_unique<NotavoxControlsHost>();
  // The host is global to the controls, so the one it replaces is kept for the destructor to put
  // back.
  m_pPreviousHost = SetControlsHost(m_pControlsHost.get());
  BuildControls();
}

NotavoxiaDlg::~NotavoxiaDlg() {
  // The earlier host returns only while this window's host is still the current one; a host set
  // later stays in place.
  if (ControlsHost() == m_pControlsHost.get()) SetControlsHost(m_pPreviousHost);
  // The dictators are singletons that this window uses but does not delete. CNotavoxApp destroys
  // the window before ExitInstance deletes them, so the pointers still hold here.
  if (m_pDictator) m_pDictator->ReleaseRecognizer();
  if (m_pFileDictator) m_pFileDictator->Abort();
  if (m_pChannel) m_pChannel->Close();
}

void NotavoxiaDlg::SetWaveList(const std::string& list, bool temporary) {
  m_strWaveList = list;
  m_bTemporary = temporary;
}

// Looks the button up without adding to the map; m_buttons[id] would insert a null entry for an
// unknown id.
CSkinButton* NotavoxiaDlg::Button(int id) {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

void NotavoxiaDlg::BuildControls() {
  for (int id : {IDC_NEW, IDC_OPEN, IDC_SAVE, IDC_CUT, IDC_COPY, IDC_PASTE, IDC_MIC, IDC_WORD, IDC_CLOSE,
                 IDC_PROPERTIES, IDC_HELP}) {
    auto* b = new CSkinButton(id, this);
    m_buttons[id] = b;
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    if (auto tip = kTips.find(id); tip != kTips.end()) b->setToolTip(Str(tip->second).left(79));
  }
  m_text.setObjectName("dictationText");
  m_text.installEventFilter(this);
  connect(m_text.document(), &QTextDocument::contentsChanged, this, &NotavoxiaDlg::RefreshButtons);
  connect(&m_text, &QTextEdit::selectionChanged, this, &NotavoxiaDlg::RefreshButtons);
  connect(&m_profiles, &QComboBox::activated, this, [this](int) { OnProfileChanged(); });
  BuildShortcuts();
}

// These keys call OnCommand directly and not through the buttons, so a disabled button does not
// stop its shortcut. A command that needs a condition has to test it itself, as paste and undo do
// there.
void NotavoxiaDlg::BuildShortcuts() {
  const struct {
    QKeySequence key;
    int command;
  } keys[] = {
      {QKeySequence("Ctrl+N"), ID_FILE_NEW}, {QKeySequence("Alt+N"), ID_FILE_NEW},
      {QKeySequence("Ctrl+O"), ID_FILE_OPEN}, {QKeySequence("Alt+O"), ID_FILE_OPEN},
      {QKeySequence("Ctrl+S"), ID_FILE_SAVE}, {QKeySequence("Alt+S"), ID_FILE_SAVE},
      {QKeySequence("Alt+T"), ID_CUT},        {QKeySequence("Alt+C"), ID_COPY},
      {QKeySequence("Ctrl+V"), ID_PASTE},     {QKeySequence("Alt+P"), ID_PASTE},
      {QKeySequence("Ctrl+A"), ID_SELECT_ALL}, {QKeySequence("Ctrl+Z"), ID_UNDO},
      {QKeySequence("Alt+M"), ID_MIC},        {QKeySequence("Alt+H"), ID_HELP},
      {QKeySequence("Alt+R"), ID_PROPERTIES},
  };
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    shortcut->setContext(Qt::WindowShortcut);
    // Copied by value because the handler runs long after the loop and its local table are gone.
    const int command = k.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
  }
}

bool NotavoxiaDlg::OnInitDialog() {
  ResizeDialog::OnInitDialog();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setWindowTitle(Str(kTitleId));
  // The program's icon (2), for the window's title bar and the task bar.
  if (const QImage icon = orv::CurrentResources().Bitmap(kIconId); !icon.isNull())
    setWindowIcon(QPixmap::fromImage(icon));
  if (!m_pApp) m_pApp = CNotavoxApp::Current();
  // The dictator has to be fetched before ShowMicState, FillProfiles and the focus handler can do
  // anything: each returns early while m_pDictator is null.
  m_pDictator = CDictator::GetInstance();
  // Without a recogniser the window still works as a text editor.
  if (!m_pDictator->Initialize(this)) m_pDictator->ReleaseRecognizer();
  ShowMicState();
  m_pFileDictator = CFileDictation::GetInstance();
  m_profileLabel.setText(Str(IDC_PROFILE_LABEL));
  m_noteLabel.setText(Str(IDC_NOTE_LABEL));
  PlaceControls();
  // -1 means that no hypothesis range is open; the first dictated text then opens one at the caret
  // or over the selection.
  m_nPendingStart = m_nPendingEnd = -1;
  m_text.clear();
  m_text.setFocus();
  if (!m_strStartFile.empty()) {
    m_text.LoadFile(QString::fromStdString(m_strStartFile));
    m_text.SetModified(false);
    m_strCurrentFile = QString::fromStdString(m_strStartFile);
  }
  FillProfiles();
  // Posting only queues the event, so the list starts after this method has returned and the event
  // loop runs; customEvent then passes it to DictateWaveList. It is posted even without a list,
  // since an empty one has no entries and ends at once.
  QCoreApplication::postEvent(this, new QEvent(kDictateWaveListEvent));
  StartChannel();
  // What the user types or pastes stops at the limit; dictated text takes
  // the room left (InsertDictatedText); an opened file is shown whole.
  m_text.SetLimitText(kMaxTextLength);
  RefreshButtons();
  QApplication::restoreOverrideCursor();
  return true;
}

void NotavoxiaDlg::StartChannel() {
  // A second start finds this window here and waits for its answer.
  m_pChannel = new orv::InstanceChannel(this);
  m_pChannel->SetAnswering(true);
  connect(m_pChannel, &orv::InstanceChannel::answerRequested, this, [this](quint64 id, const QStringList& r) {
    orv::InstanceChannel* channel = m_pChannel;
    // The sender waits for this answer. For a WAV list it travels with the list as its done
    // callback and is given after the list has been worked through, or discarded because the
    // window is closing. A list queued behind another is therefore answered later still.
    auto answer = [channel, id] {
      if (channel) channel->Answer(id, {"done"});
    };
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    if (r.size() == 2 && r[0] == QLatin1String("text")) {
      // The path may be empty, as a second start sends this request even without a file; nothing
      // is loaded then, but the answer still goes out.
      OpenDictationText(r[1].toStdString());
      answer();
    } else if (const std::optional<HandedWaveList> handed = ParseWaveListRequest(r)) {
      DictateWaveList(handed->list, handed->temporary, answer);
    } else if (const std::optional<HandedWaveList> fromFile = TakeWaveListFileRequest(r, CNotavoxApp::WaveListFolder())) {
      DictateWaveList(fromFile->list, fromFile->temporary, answer);
    } else {
      answer();  // "raise", or a word this version does not know
    }
  });
  // Listening starts last, when the handler is already connected, so that no request arrives
  // without one to answer it.
  m_pChannel->Listen(CNotavoxApp::kProgramName);
}

// The positions are those of the window at its minimum size. The closing call to resizeEvent
// shifts them to the real size.
void NotavoxiaDlg::PlaceControls() {
  const struct {
    int id, x, y;
  } places[] = {{IDC_NEW, 19, 13},       {IDC_OPEN, 59, 13},       {IDC_SAVE, 99, 13},  {IDC_CUT, 139, 13},
                {IDC_COPY, 179, 13},     {IDC_PASTE, 219, 13},     {IDC_MIC, 629, 13},  {IDC_PROPERTIES, 29, 440},
                {IDC_WORD, 69, 440},     {IDC_HELP, 109, 440},     {IDC_CLOSE, 586, 442}};
  for (const auto& p : places) m_buttons[p.id]->LoadBitmapsForId(p.x, p.y);
  ShowMicState();
  m_profileLabel.setGeometry(153, 444, 89, 20);
  m_profiles.setGeometry(255, 444, 320, 20);
  m_noteLabel.setGeometry(255, 466, 400, 12);
  m_noteLabel.hide();  // its place comes from the template, which has none here
  m_text.setGeometry(5, 53, 672, 377);
  // A null event skips the base class and does just the moving of the controls.
  resizeEvent(nullptr);
}

void NotavoxiaDlg::resizeEvent(QResizeEvent* event) {
  if (event) ResizeDialog::resizeEvent(event);
  // A resize can arrive before the dialog is set up; PlaceControls makes up for it later.
  if (!IsInitialized() || m_buttons.empty()) return;
  const int w = std::max(width(), kMinWidth), h = std::max(height(), kMinHeight);
  // dx and dy are the growth over the minimum size, and max() above keeps them from going
  // negative. With dx = 100 and dy = 50 the microphone button moves to x = 729, the close button
  // to 686, 492, and the text grows to 772 by 427. Controls tied to the top left corner need no
  // move and are not listed.
  const int dx = w - kMinWidth, dy = h - kMinHeight;
  m_buttons[IDC_MIC]->move(629 + dx, 13);
  m_buttons[IDC_PROPERTIES]->move(29, 440 + dy);
  m_buttons[IDC_WORD]->move(69, 440 + dy);
  m_buttons[IDC_HELP]->move(109, 440 + dy);
  m_profileLabel.move(153, 444 + dy);
  m_profiles.move(255, 444 + dy);
  m_buttons[IDC_CLOSE]->move(586 + dx, 442 + dy);
  m_text.setGeometry(5, 53, 672 + dx, 377 + dy);
  m_grip.raise();
  update();
}

void NotavoxiaDlg::paintEvent(QPaintEvent* event) {
  MyDialog::paintEvent(event);
  QPainter painter(this);
  const int right = width(), bottom = height();
  // A QRect made of two points includes both, so the fill covers rows 7 to 52 and ends just above
  // the text frame, which starts at 53.
  painter.fillRect(QRect(QPoint(5, 7), QPoint(right - 1, 52)), QColor(103, 122, 211));
  DrawShadowFrame(painter, 5, 7, right, 53);
  painter.setPen(QColor(233, 236, 249));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(QPoint(5, 7), QPoint(right - 6, 45)));
  DrawShadowFrame(painter, 5, 53, right, bottom - 41);
}

bool NotavoxiaDlg::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Only the controls with a tip text show one.
    auto* help = static_cast<QHelpEvent*>(event);
    QWidget* child = childAt(help->pos());
    auto* button = qobject_cast<CSkinButton*>(child);
    if (!button || !kTips.count(button->GetDlgCtrlID())) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
  }
  return ResizeDialog::event(event);
}

void NotavoxiaDlg::FillProfiles() {
  m_profiles.clear();
  if (!m_pDictator) return;
  const std::string current = m_pDictator->CurrentProfileId();
  // The first entry is chosen when the current profile is not in the list.
  int selected = 0;
  for (const auto& [id, name] : m_pDictator->ListProfiles()) {
    if (id == current) selected = m_profiles.count();
    m_profiles.addItem(QString::fromStdString(name), QString::fromStdString(id));
  }
  // Setting the index in code does not emit activated, which Qt keeps for the user's choice, so
  // filling the list does not run OnProfileChanged.
  if (m_profiles.count()) m_profiles.setCurrentIndex(selected);
}

void NotavoxiaDlg::OnProfileChanged() {
  if (!m_pDictator || m_profiles.currentIndex() < 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Dictation pauses while the profile is switched, and resumes only if it was on before; a silent
  // window must not start listening because of a new profile.
  const bool listening = m_pDictator->IsListening();
  if (listening) m_pDictator->SetDictation(false);
  m_pDictator->SetRecoProfileByName(m_profiles.currentText().toStdString(), true);
  if (listening) m_pDictator->SetDictation(true);
  QApplication::restoreOverrideCursor();
}

// Shows the microphone switch, not whether dictation is running at the moment. The two differ
// while the text box has no focus: OnTextFocus then changes the label but leaves the switch on.
void NotavoxiaDlg::ShowMicState() {
  CSkinButton* mic = Button(IDC_MIC);
  if (!mic || !m_pDictator) return;
  if (m_pDictator->IsMicOn()) {
    mic->setText(QString::fromUtf8("マイク [ON]/OFF"));
    mic->LoadBitmaps(11034, 11034, 11034, 11032);
  } else {
    mic->setText(QString::fromUtf8("マイク ON/[OFF]"));
    mic->LoadBitmaps(11033, 11034, 11031, 11032);
  }
  mic->update();
}

// Runs on each change of the text or the selection. Cut and Copy need a selection, New and Save
// need text, and Paste needs something on the clipboard that the text box can take.
void NotavoxiaDlg::RefreshButtons() {
  if (m_buttons.empty()) return;
  const bool selection = m_text.HasSelection();
  const bool text = !m_text.IsEmptyText();
  m_buttons[IDC_CUT]->setEnabled(selection);
  m_buttons[IDC_COPY]->setEnabled(selection);
  m_buttons[IDC_PASTE]->setEnabled(m_text.CanPasteAny());
  m_buttons[IDC_NEW]->setEnabled(text);
  m_buttons[IDC_SAVE]->setEnabled(text);
}

bool NotavoxiaDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_text) {
    if (event->type() == QEvent::FocusIn) OnTextFocus(true);
    else if (event->type() == QEvent::FocusOut) OnTextFocus(false);
  }
  // The filter only watches: the event goes on to the base class, so the text box still handles
  // its own focus change.
  return ResizeDialog::eventFilter(watched, event);
}

// A clicked button keeps the focus, and dictation is off while the text box lacks it. The next
// mouse move over the window hands the focus back, which starts dictation again through
// OnTextFocus if the microphone is on.
void NotavoxiaDlg::OnMouseMove(QMouseEvent*) {
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == this && qobject_cast<QAbstractButton*>(focus)) m_text.setFocus();
}

void NotavoxiaDlg::OnTextFocus(bool in) {
  if (!m_pDictator) return;
  if (in) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Gaining focus does not switch the microphone on: with the switch off this asks for no
    // dictation. A false result means that starting failed, and MicFailed then turns the switch
    // off and tells the user.
    if (m_pDictator->SetDictation(m_pDictator->IsMicOn())) ShowMicState();
    else MicFailed();
    QApplication::restoreOverrideCursor();
  } else if (m_pDictator->SetDictation(false)) {
    // Dictation is off while the text box has no focus; the switch stays.
    if (CSkinButton* mic = Button(IDC_MIC)) mic->setText(QString::fromUtf8("マイク ON/[OFF]"));
  }
}

// Each command has a button id, a shortcut id or both, and they share one case, so a change to a
// command reaches both ways of calling it.
void NotavoxiaDlg::OnCommand(int id) {
  switch (id) {
    case IDC_NEW: case ID_FILE_NEW: OnFileNew(); break;
    case IDC_OPEN: case ID_FILE_OPEN: OnFileOpen(); break;
    case IDC_SAVE: case ID_FILE_SAVE: SaveAs(); break;
    case IDC_CUT: case ID_CUT: m_text.cut(); break;
    case IDC_COPY: case ID_COPY: m_text.copy(); break;
    case IDC_PASTE: case ID_PASTE:
      if (m_text.CanPasteAny()) m_text.PastePlain();
      break;
    case ID_SELECT_ALL: m_text.selectAll(); break;
    case ID_UNDO:
      if (m_text.document()->isUndoAvailable()) m_text.undo();
      break;
    case IDC_MIC: case ID_MIC: OnMic(); break;
    case IDC_WORD: OnAddRemoveWord(); break;
    case IDC_HELP: case ID_HELP:
      if (!QDesktopServices::openUrl(QUrl(Str(kStrHelpTarget))))
        orv::ShowMessageBox("Can't run Web browser.", MB_OK);
      break;
    case IDC_PROPERTIES: case ID_PROPERTIES: OnProperties(); break;
    case ID_MIC_SETUP: OnMicSetup(); break;
    case ID_STOP_WAVE: OnStopWave(); break;
    case IDC_CLOSE: close(); break;
    default: break;
  }
}

void NotavoxiaDlg::OnMic() {
  if (!m_pDictator) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // On failure the wait cursor is taken off before MicFailed opens its message box, which returns
  // only when the user has answered.
  if (!m_pDictator->ToggleMic()) {
    QApplication::restoreOverrideCursor();
    return MicFailed();
  }
  ShowMicState();
  if (m_pDictator->IsMicOn() && !m_text.hasFocus()) {
    QCursor::setPos(m_text.mapToGlobal(m_text.rect().center()));
    // The focus change normally reaches OnTextFocus through eventFilter, and that is where
    // dictation starts.
    m_text.setFocus();
    // Focus comes late (or never) to a window that is not active; dictation
    // starts now either way.
    if (!m_text.hasFocus()) OnTextFocus(true);
  }
  QApplication::restoreOverrideCursor();
}

void NotavoxiaDlg::MicFailed() {
  // No sound input could be opened: the microphone goes off and the user
  // is told why, rather than left with a lit button that hears nothing.
  if (m_pDictator->IsMicOn()) m_pDictator->ToggleMic();
  ShowMicState();
  // Override cursors stack. OnTextFocus still has its wait cursor set when it calls this, so an
  // arrow goes on top for the message box and comes off afterwards.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  orv::ShowMessageBoxId(kMsgNoInput, MB_OK | MB_ICONEXCLAMATION);
  QApplication::restoreOverrideCursor();
}

void NotavoxiaDlg::OnAddRemoveWord() {
  if (!m_pDictator) return;
  const QTextCursor cursor = m_text.textCursor();
  // The word at the start of the selection, or at the caret without one, is handed to the dialog.
  const QString word = m_text.WordAt(cursor.selectionStart());
  // The recogniser takes the words up when listening starts again.
  const bool listening = m_pDictator->IsListening();
  if (listening) m_pDictator->SetDictation(false);
  CWordListDlg dlg(m_pDictator, word.toStdString(), this);
  dlg.DoModal();
  m_text.setFocus();
  // Giving the focus back may already have started dictation through OnTextFocus, hence the test
  // for listening. If the text box did not get the focus, nothing is started here; its next
  // focus-in does that.
  if (listening && m_text.hasFocus() && !m_pDictator->IsListening()) m_pDictator->SetDictation(m_pDictator->IsMicOn());
}

void NotavoxiaDlg::OnMicSetup() {
  // The panel listens to the inputs itself; dictation starts again on the
  // input chosen.
  const bool listening = m_pDictator && m_pDictator->IsListening();
  if (listening) m_pDictator->SetDictation(false);
  CMicSetupDlg dlg(this);
  dlg.DoModal();
  m_text.setFocus();
  if (listening && m_text.hasFocus() && !m_pDictator->IsListening()) m_pDictator->SetDictation(m_pDictator->IsMicOn());
}

void NotavoxiaDlg::OnProperties() {
  if (!m_pDictator) return;
  const bool listening = m_pDictator->IsListening();
  if (listening) m_pDictator->SetDictation(false);
  CNotavoxPropertyDlg dlg(this);
  dlg.SetDictator(m_pDictator);
  dlg.DoModal();
  // The properties dialog can rename profiles, so the list is read again.
  FillProfiles();
  if (listening && m_text.hasFocus()) m_pDictator->SetDictation(m_pDictator->IsMicOn());
}

void NotavoxiaDlg::OnStopWave() {
  if (m_pFileDictator) m_pFileDictator->Stop();
  // A running list turns the hypothesis left in the range into ordinary
  // text as it stops; otherwise the range closes here.
  if (!m_bListRunning) m_nPendingStart = -1;
}

// ---------------------------------------------------------------------------
// Dictated text


void NotavoxiaDlg::InsertDictatedText(const QString& dictated, bool final) {
  // Painting is held back so that the old hypothesis is not seen vanishing before its replacement
  // is in.
  m_text.setUpdatesEnabled(false);
  QTextCursor cursor = m_text.textCursor();
  // Opens the range at the caret, or over the selection, which the dictated text then replaces.
  // Say the caret is at 10: hypothesis "hel" fills 10 to 13, the next one, "hello", replaces it
  // and fills 10 to 15, and the final "hello." replaces that in black and closes the range. The
  // user may move the caret meanwhile, since the stored positions are used and not the caret.
  if (m_nPendingStart < 0) {
    m_nPendingStart = cursor.selectionStart();
    m_nPendingEnd = cursor.selectionEnd();
  }
  m_nPendingEnd = m_text.ReplaceRange(m_nPendingStart, m_nPendingEnd, dictated, final ? kFinalColour : kHypothesisColour);
  if (final) m_nPendingStart = -1;
  m_text.setUpdatesEnabled(true);
  m_text.viewport()->update();
}

void NotavoxiaDlg::OnDictatorEvent() {
  if (!m_pDictator) return;
  m_pDictator->ProcessEvents();
  const QString hypothesis = QString::fromStdString(m_pDictator->GetHypothesisText());
  const QString text = QString::fromStdString(m_pDictator->GetRecognizedText());
  // The hypothesis goes in before the final text, which then replaces it and closes the range. In
  // the other order the hypothesis would open a new range after the finished text and stay there
  // in grey.
  if (!hypothesis.isEmpty()) InsertDictatedText(hypothesis, false);
  if (!text.isEmpty()) InsertDictatedText(text, true);
}

// The counterpart of OnDictatorEvent for WAV files: RunWaveList passes it as the callback of each
// recognition, and it fills the same pending range.
void NotavoxiaDlg::OnFileDictationText(bool hypothesis) {
  if (!m_pFileDictator) return;
  if (hypothesis) {
    const QString h = QString::fromStdString(m_pFileDictator->GetLastHypothesis());
    if (!h.isEmpty()) InsertDictatedText(h, false);
  } else {
    const QString t = QString::fromStdString(m_pFileDictator->GetLastPhrase());
    if (!t.isEmpty()) InsertDictatedText(t, true);
  }
}

void NotavoxiaDlg::customEvent(QEvent* event) {
  if (event->type() == kDictatorEventType) {
    OnDictatorEvent();
  } else if (event->type() == kDictateWaveListEvent) {
    DictateWaveList(m_strWaveList, m_bTemporary);
  }
}

// ---------------------------------------------------------------------------
// WAV lists

void NotavoxiaDlg::DictateWaveList(const std::string& list, bool temporary, std::function<void()> done) {
  if (!m_pFileDictator) {
    // The callback runs even when nothing can be dictated, because a second program start may be
    // waiting for it.
    if (done) done();
    return;
  }
  m_queue.push_back({list, temporary, std::move(done)});
  // A list that arrives while one is dictated waits for it: the running
  // loop below takes it next.
  if (m_bListRunning) return;
  m_bListRunning = true;
  WriteState("dictating", 1);
  while (!m_queue.empty()) {
    // The entry is moved out and removed before it runs, since a list arriving during the run is
    // added to this same queue.
    PendingList next = std::move(m_queue.front());
    m_queue.pop_front();
    // Once the window is closing, waiting lists are not dictated, but their temporary files are
    // still deleted and their senders still answered.
    if (!m_bClosing) RunWaveList(next.list, next.temporary);
    else if (next.temporary)
      for (const std::string& path : SplitWaveList(next.list)) ::unlink(path.c_str());
    if (next.done) next.done();
  }
  m_bListRunning = false;
  WriteState("dictating", 0);
}

void NotavoxiaDlg::RunWaveList(const std::string& list, bool temporary) {
  const std::vector<std::string> entries = SplitWaveList(list);
  if (entries.empty()) return;
  // The close button stays off until the list ends, as this method goes on using the window and
  // its text.
  m_buttons[IDC_CLOSE]->setEnabled(false);
  UserImportingDlg working(this);
  working.Create(kStrWorking, true, true);
  working.setWindowTitle(Str(kStrWorkingCaption));
  working.move(geometry().center() - working.rect().center());
  // Declared outside the loop because the clean-up needs it: it is the index of the first file not
  // finished. If the second of three temporary files fails, the first is already deleted and at =
  // 1, so the last two are deleted below.
  size_t at = 0;
  for (; at < entries.size(); ++at) {
    if (working.IsCancelled()) {
      OnStopWave();
      break;
    }
    const bool ran = m_pFileDictator->RunRecognition(
        [this](bool hypothesis) { OnFileDictationText(hypothesis); }, entries[at], false);
    // A file that cannot be run ends the whole list; the files after it are not tried.
    if (!ran) break;
    if (m_pFileDictator->PumpMessages() || working.IsCancelled()) {
      // What was heard so far stays, the last hypothesis as ordinary text.
      if (m_nPendingStart >= 0) {
        m_text.ColourRange(m_nPendingStart, m_nPendingEnd, kFinalColour);
        QTextCursor caret = m_text.textCursor();
        // The caret goes behind the kept words, so that what is dictated next follows them.
        caret.setPosition(m_nPendingEnd);
        m_text.setTextCursor(caret);
      }
      m_nPendingStart = -1;
      break;
    }
    // Each finished file ends its line. Being final text, the line break also closes a range still
    // open and takes the place of what was in it, so the next file opens its own.
    InsertDictatedText("\n", true);
    if (temporary) ::unlink(entries[at].c_str());
  }
  // Temporary files never outlive the list: those not dictated go too.
  if (temporary)
    for (size_t i = at; i < entries.size(); ++i) ::unlink(entries[i].c_str());
  RefreshButtons();
  for (int id : {IDC_OPEN, IDC_MIC, IDC_WORD, IDC_PROPERTIES, IDC_CLOSE, IDC_HELP}) m_buttons[id]->setEnabled(true);
  m_profiles.setEnabled(true);
}

// ---------------------------------------------------------------------------
// Files

std::string NotavoxiaDlg::HdcFolder() const { return m_pApp ? m_pApp->m_strHdcFolder : std::string(); }

// The folder lives in the application object, which writes it to the settings after the window has
// ended; a change here is thus remembered for the next run.
void NotavoxiaDlg::SetHdcFolder(const std::string& folder) {
  if (m_pApp) m_pApp->m_strHdcFolder = folder;
}

QString NotavoxiaDlg::ChooseFile(bool save, const QString& proposed, int* filter) {
  const QString folder = QString::fromStdString(HdcFolder());
  const QStringList filters = {"Halvorine Dictation Files (*.hdc)", "Text files (*.txt)"};
  // The file always ends in its filter's extension ("a.txt" kept as
  // dictation is "a.txt.hdc"); the window asks about replacing itself.
  const QString start = proposed.isEmpty() ? folder : proposed;
  if (save) return ctl::GetSaveFileName(this, QString(), start, filters, filter, false, ctl::SaveSuffix::Filter);
  // The filter index counts from 1, the list from 0: filter 2 picks entry 1, the text files, and a
  // choice of that entry comes back as 2. A number outside the list falls back to the dictation
  // files, and an unknown answer leaves *filter as it was.
  QString selected = filters.value(*filter - 1, filters[0]);
  const QString path = orv::ChooseFileName(this, start, filters.join(";;"), &selected);
  const int index = static_cast<int>(filters.indexOf(selected));
  if (index >= 0) *filter = index + 1;
  return path;
}

// Tells the caller whether the text may be given up; the callers stop only on IDCANCEL. Empty or
// unchanged text gives IDYES without asking, and IDNO means that the user drops the changes.
int NotavoxiaDlg::QuerySaveChanges() {
  if (m_text.IsEmptyText() || !m_text.IsModified()) return IDYES;
  const int answer = orv::ShowMessageBoxId(kMsgSaveChanges, MB_YESNOCANCEL | MB_ICONQUESTION);
  // A save that was called off or failed counts as a cancel; otherwise the caller would go on and
  // discard text that is not on disk.
  if (answer == IDYES && !SaveAs()) return IDCANCEL;
  return answer;
}

void NotavoxiaDlg::OnFileNew() {
  const int answer = QuerySaveChanges();
  m_text.setFocus();
  if (answer == IDCANCEL) return;
  m_text.clear();
  m_text.SetModified(false);
  // The range holds positions in the old text, which mean nothing once it is cleared.
  m_nPendingStart = -1;
}

void NotavoxiaDlg::OnFileOpen() {
  const int answer = QuerySaveChanges();
  m_text.setFocus();
  if (answer == IDCANCEL) return;
  CreateFolderTree(HdcFolder());
  int filter = m_nFilterIndex;
  const QString path = ChooseFile(false, QString(), &filter);
  if (path.isEmpty()) return;
  SetHdcFolder(QFileInfo(path).absolutePath().toStdString());
  // Tested before the text is cleared, so a refused file leaves the current document as it was.
  if (talvex::IsBinaryFile(path.toStdString())) {
    orv::ShowMessageBoxId(kMsgNotText, MB_OK);
    return;
  }
  // The file is a document of its own: it replaces the text, whether the
  // old text was saved or given up, so two documents never merge under
  // the new file's name.
  m_text.clear();
  m_nPendingStart = -1;
  if (!m_text.LoadFile(path)) return;
  QTextCursor start = m_text.textCursor();
  start.movePosition(QTextCursor::Start);
  m_text.setTextCursor(start);
  // Loading changes the document, so the flag is reset afterwards; else an untouched file would
  // bring up the question about saving.
  m_text.SetModified(false);
  m_strCurrentFile = path;
  const std::string ext = Extension(path);
  // The extension of the opened file, not the filter picked in the dialog, decides which filter
  // comes up next time; other extensions leave it alone.
  if (ext == "hdc") m_nFilterIndex = 1;
  else if (ext == "txt") m_nFilterIndex = 2;
}

bool NotavoxiaDlg::SaveAs() {
  int filter = m_nFilterIndex;
  const QString path = ChooseFile(true, m_strCurrentFile, &filter);
  if (path.isEmpty()) return false;
  const std::string chosen = Extension(path);
  SetHdcFolder(QFileInfo(path).absolutePath().toStdString());
  if (QFileInfo::exists(path)) {
    const QString text = Str(kMsgReplace).arg(QFileInfo(path).fileName());
    // Refusing to replace the file ends the save with false, which QuerySaveChanges treats as a
    // cancel.
    if (orv::ShowMessageBoxText(kMsgReplace, text.toStdString(), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  }
  if (!m_text.SaveFile(path)) return false;
  // Reached only after a successful write, so a failed save leaves the text marked as changed and
  // the user is asked again.
  m_text.SetModified(false);
  if (chosen == "hdc") m_nFilterIndex = 1;
  else if (chosen == "txt") m_nFilterIndex = 2;
  return true;
}

// Takes a file from a second start into the text already there. Unlike OnFileOpen it does not
// clear the text, ask about saving, reset the modified flag or change the current file name.
void NotavoxiaDlg::OpenDictationText(const std::string& path) {
  if (path.empty()) return;
  // A hypothesis on screen becomes ordinary text: the file goes after it.
  if (m_nPendingStart >= 0) {
    m_text.ColourRange(m_nPendingStart, m_nPendingEnd, kFinalColour);
    m_nPendingStart = -1;
  }
  m_text.LoadFile(QString::fromStdString(path));
}

void NotavoxiaDlg::OnClose() {
  if (QuerySaveChanges() == IDCANCEL) return;
  // Set before Stop(), so that a list loop which ends because of it finds the flag and discards
  // the lists still waiting.
  m_bClosing = true;
  if (m_pFileDictator) m_pFileDictator->Stop();
  done(2);
}

void NotavoxiaDlg::closeEvent(QCloseEvent* event) {
  // The event is refused so that Qt does not close the window by itself; OnClose may keep it open
  // when the user cancels, and otherwise ends the dialog through done().
  event->ignore();
  OnClose();
}

/*
 * Runs the windows in which speech profiles are chosen, made, renamed, deleted, exported and
 * imported. CNotavoxPropertyDlg is the centre: it passes the user's choices to CDictator as they
 * are made, and keeps a starting recogniser and profile beside the current ones so that Cancel can
 * go back. The level monitor is switched off before the recogniser or profile is changed.
 * RegisterDictationDialogs hands the prompt windows to the dictation code, which can then ask for
 * a profile without knowing these classes.
 */
#include "services/dictation/dialogs/profile_dialogs.h"

#include "services/dictation/dialogs/mic_setup_dlg.h"
#include "services/dictation/dialogs/voice_training_dlg.h"
#include "services/dictation/dialogs/profile_settings_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "foundation/controls/file_dialogs.h"
#include "foundation/controls/skin.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "foundation/system.h"
#include "platform/asr/asr.h"
#include "platform/msgbox/msgbox.h"
#include "platform/qtdialogs/qt_dialogs.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "services/dictation/file_dictation.h"

namespace {

constexpr int kMsgNameInUse = 11401, kMsgDeleteProfile = 11413, kMsgReplaceProfile = 11414;
constexpr int kMsgExportTitle = 11416, kMsgImportTitle = 11417, kMsgBlankName = 11420;
constexpr int kMsgImporting = 11421, kMsgExporting = 11422, kMsgImportFailed = 11430;
constexpr int kMsgAskImport = 11431, kMsgAskExport = 11432, kMsgAddFailed = 11433;
constexpr int kMsgResetFailed = 11444;
constexpr int kMsgWriteProtected = 10044, kMsgWriteFailed = 10040;

// Holds the latest failure text alone; a later success does not clear it.
std::string g_lastDiagnostic;

// Failures of the wrapper go here; the user sees nothing of them.
bool Diagnostic(const char* text) {
  g_lastDiagnostic = text;
  return true;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

dictdlg::FileChooser DefaultChooser() {
  return [](QWidget* parent, bool save, const QString& title, const std::string& proposed) {
    const QString filter = "HUD Files (*.hud)";
    int index = 1;
    // Saving starts from the proposed file, while opening ignores it and starts in the package
    // folder. An empty result means no file was chosen.
    const QString path = save ? ctl::GetSaveFileName(parent, title, Q(proposed), {filter}, &index, true,
                                                          ctl::SaveSuffix::Filter)
                              : orv::ChooseFileName(parent, Q(dictdlg::PackageFolder()), filter, nullptr, {}, title);
    return path.toStdString();
  };
}

dictdlg::FileChooser& Chooser() {
  // Built on first use and kept for the whole run, so a chooser set through SetFileChooser serves
  // both export and import.
  static dictdlg::FileChooser chooser = DefaultChooser();
  return chooser;
}

// The package dialogs: start in the package folder, remember the chosen one.
std::string ChoosePackage(QWidget* parent, bool save, int titleId, const std::string& proposed) {
  CreateFolderTree(dictdlg::PackageFolder());
  std::string path = Chooser()(parent, save, ctl::String(titleId), proposed);
  // Cuts the file name off the path: "/data/Users/Eva.hud" leaves "/data/Users". Export and import
  // share this folder, so each starts where the other last went.
  if (!path.empty()) dictdlg::PackageFolder() = Q(path).section('/', 0, -2).toStdString();
  return path;
}

// A label over a control, the dialog's text for the control.
void Label(QLabel& label, QWidget* parent, int templateId, int controlId, int x, int y, int w) {
  label.setParent(parent);
  label.setText(ctl::DialogText(templateId, controlId));
  label.setGeometry(x, y, w, 20);
}

// The working window while a package is made or read: the dialog is
// disabled meanwhile and comes back to the front.
template <typename Work>
bool WithWorkingWindow(QWidget* dialog, int textId, Work work) {
  // The dialog is disabled because processEvents below also delivers waiting clicks and keys,
  // which could otherwise start a second action.
  dialog->setEnabled(false);
  UserImportingDlg working(dialog);
  working.Create(textId, false, false);
  // The work runs on this same thread and holds up the event loop, so the window gets its chance
  // to paint here, before the work begins.
  QApplication::processEvents();
  bool ok = work();
  working.close();
  dialog->setEnabled(true);
  dialog->raise();
  dialog->activateWindow();
  return ok;
}

// Adapts the dialogs to the interface through which dictation code asks the user something.
struct DialogPrompts : IDictationPrompts {
  void ShowNoProfile(QWidget* parent) override { NoUserDlg(parent).DoModal(); }
  int ChooseProfile(QWidget* parent, int& reminder) override {
    OpenUserDlg dlg(parent);
    dlg.m_nReminder = reminder;
    int result = dlg.DoModal();
    // Copied back whatever the result, so a reminder setting clicked before Cancel still reaches
    // the caller.
    reminder = dlg.m_nReminder;
    return result;
  }
};

}  // namespace

namespace dictdlg {
std::string& PackageFolder() {
  static std::string folder;
  return folder;
}
FileChooser SetFileChooser(FileChooser chooser) {
  // The old chooser is copied before it is replaced, so the caller can put it back later. Passing
  // an empty function brings the default file dialogs back.
  FileChooser old = Chooser();
  Chooser() = chooser ? std::move(chooser) : DefaultChooser();
  return old;
}
const std::string& LastDiagnostic() { return g_lastDiagnostic; }
}  // namespace dictdlg

void RegisterDictationDialogs() {
  // Static because its address is handed over and must stay valid after this function returns.
  static DialogPrompts prompts;
  SetDictationPrompts(&prompts);
}

// --- CNewProfileDlg ---------------------------------------------------------------

CNewProfileDlg::CNewProfileDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  Label(m_label, this, kTemplate, kNameEdit, 24, 22, 300);
  m_edit.setParent(this);
  ctl::SetCtrlId(&m_edit, kNameEdit);
  m_edit.setGeometry(24, 46, 300, 24);
  // The same limit as the in-place rename editor, so a name made here can also be edited there in
  // full.
  m_edit.setMaxLength(CInplaceListEdit::kMaxLength);
  connect(&m_edit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  setFixedSize(348, 140);
}

bool CNewProfileDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  m_edit.setFocus();
  UpdateButtons();
  return true;
}

void CNewProfileDlg::UpdateButtons() {
  const std::string text = m_edit.text().toStdString();
  m_ok.setEnabled(!text.empty() && !IsAllSpaces(text));
}

// Takes Return and Enter away from the base class while the name is being typed. The key acts on
// press and only with OK enabled; on a blank name it is swallowed and nothing happens.
bool CNewProfileDlg::PreTranslateKey(QKeyEvent* event, QWidget* focus) {
  if (focus == &m_edit && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    if (event->type() == QEvent::KeyPress && m_ok.isEnabled()) OnOK();
    return true;
  }
  return MyDialog::PreTranslateKey(event, focus);
}

// The name is taken as typed, without trimming. m_strName is set only once the name is known to be
// free; a name in use leaves the dialog open with the focus back in the edit box.
void CNewProfileDlg::OnOK() {
  std::string text = m_edit.text().toStdString();
  if (text.empty() || IsAllSpaces(text)) return;
  if (CDictator::GetInstance()->IsProfileNameFree(text)) {
    m_strName = text;
    EndDialog(IDOK);
    return;
  }
  orv::ShowMessageBoxId(kMsgNameInUse, MB_OK);
  m_edit.setFocus();
}

// --- NoUserDlg ------------------------------------------------------------------------

NoUserDlg::NoUserDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_open(kOpenProperties, this), m_close(kClose, this) {
  m_picture.setParent(this);
  ctl::SetCtrlId(&m_picture, kPicture);
  m_picture.setGeometry(24, 24, 32, 32);
  m_text.setParent(this);
  m_text.setText(ctl::DialogText(kTemplate, kText));
  m_text.setWordWrap(true);
  m_text.setGeometry(72, 20, 300, 70);
  connect(&m_open, &QAbstractButton::clicked, this, [this] { OnOpenProperties(); });
  connect(&m_close, &QAbstractButton::clicked, this, [this] { close(); });
  setFixedSize(396, 150);
}

bool NoUserDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_close.PlaceFromRight(1);
  m_open.PlaceFromRight(2);
  m_picture.setPixmap(ctl::Bitmap(2154));
  return true;
}

void NoUserDlg::OnOpenProperties() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CNotavoxPropertyDlg dlg(this);
  CDictator* dictator = CDictator::GetInstance();
  // The dictator is initialised before the property dialog gets it, since that dialog lists
  // recognisers and profiles as soon as it opens. The wait cursor covers this stretch and is taken
  // off before DoModal.
  dictator->Initialize(this);
  dlg.SetDictator(dictator);
  QApplication::restoreOverrideCursor();
  dlg.DoModal();
  // A profile was made there: the notice has nothing more to say.
  if (!dictator->ListProfiles().empty()) EndDialog(IDOK);
}

// --- OpenUserDlg -----------------------------------------------------------------------

OpenUserDlg::OpenUserDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_ok(kOk, this), m_cancel(IDC_SKIN_CANCEL, this) {
  Label(m_label, this, kTemplate, kList, 24, 18, 300);
  m_list.setParent(this);
  ctl::SetCtrlId(&m_list, kList);
  ctl::UseListLook(&m_list);
  m_list.setGeometry(24, 42, 320, 110);
  for (int i = 0; i < 3; ++i) {
    m_radios[i].setParent(this);
    m_radios[i].setText(ctl::DialogText(kTemplate, kRadios[i]));
    ctl::SetCtrlId(&m_radios[i], kRadios[i]);
    m_radios[i].setGeometry(24, 162 + 24 * i, 320, 22);
    // Buttons 0 to 2 stand for reminder values 1 to 3. Qt sends clicked for the user's clicks and
    // not for setChecked, so preselecting a button in OnInitDialog leaves m_nReminder alone.
    connect(&m_radios[i], &QRadioButton::clicked, this, [this, i] { m_nReminder = i + 1; });
  }
  connect(&m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  setFixedSize(368, 290);
}

// Selects the default profile, or the first one when the default is not in the list. An empty list
// leaves no current item, and m_strProfile is then not touched.
bool OpenUserDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_list.clear();
  const std::string def = orv::asr::ProfileStore::DefaultId();
  for (const auto& [id, name] : CDictator::GetInstance()->ListProfiles()) {
    auto* item = new QListWidgetItem(Q(name), &m_list);
    item->setData(Qt::UserRole, Q(id));
    if (id == def) m_list.setCurrentItem(item);
  }
  if (!m_list.currentItem() && m_list.count() > 0) m_list.setCurrentRow(0);
  if (m_list.currentItem()) m_strProfile = m_list.currentItem()->text().toStdString();
  for (auto& radio : m_radios) {
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
    // lifted for the moment it takes to clear it.
    radio.setAutoExclusive(false);
    radio.setChecked(false);
    radio.setAutoExclusive(true);
  }
  // Values other than 2 and 3 fall to the first choice: a reminder of 0 checks button 1.
  Radio(m_nReminder == 2 ? 2 : m_nReminder == 3 ? 3 : 1).setChecked(true);
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  return true;
}

void OpenUserDlg::OnOK() {
  if (m_list.currentItem()) m_strProfile = m_list.currentItem()->text().toStdString();
  std::string id;
  // The profiles may have changed while the dialog was open.
  if (!CDictator::GetInstance()->FindRecoProfileToken(m_strProfile, id)) return;
  // Closes only after the default was stored; on failure the dialog stays open for another try.
  if (orv::asr::ProfileStore::SetDefaultId(id)) EndDialog(IDOK);
}

// --- UserImportingDlg ---------------------------------------------------------------

UserImportingDlg::UserImportingDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_pause(kPause, this), m_cancel(IDC_SKIN_CANCEL, this) {
  m_text.setParent(this);
  ctl::SetCtrlId(&m_text, kText);
  m_text.setWordWrap(true);
  m_text.setGeometry(24, 22, 300, 44);
  // Both buttons start hidden and disabled; Create brings out the ones its caller asks for.
  m_pause.hide();
  m_pause.setEnabled(false);
  m_cancel.hide();
  m_cancel.setEnabled(false);
  connect(&m_pause, &QAbstractButton::clicked, this, [this] { OnPause(); });
  setFixedSize(348, 124);
  setModal(false);
}

// Opens the window without blocking, so the caller carries on with its work. The caller decides
// whether that work can be cancelled or paused.
bool UserImportingDlg::Create(int textId, bool allowCancel, bool withPause) {
  m_bAllowCancel = allowCancel;
  m_text.setText(ctl::String(textId));
  if (allowCancel) {
    m_cancel.PlaceFromRight(1);
    m_cancel.show();
    m_cancel.setEnabled(true);
  } else {
    // No Close command without Cancel.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
  }
  if (withPause) {
    m_pause.LoadBitmaps(11093, 11094, 11091, 11092);
    m_pause.SizeToContent();
    // Pause stands to the left of Cancel at place 2, or takes place 1 itself when there is no
    // Cancel.
    m_pause.PlaceFromRight(allowCancel ? 2 : 1);
    m_pause.LoadBitmaps(11093, 11094, 11091, 11092);
    m_pause.setText("Pause");
    m_pause.show();
    m_pause.setEnabled(true);
  }
  // The window is not run through DoModal, so its initialisation is started by hand.
  InitDialog();
  // Has to follow the flag change above, because Qt hides a window whose flags are set.
  show();
  return true;
}

// Stops the engine and records the wish; the window itself is not closed here.
void UserImportingDlg::OnCancel() {
  CFileDictation::GetInstance()->Stop();
  m_bCancelled = true;
}

void UserImportingDlg::closeEvent(QCloseEvent* event) {
  // A close request is not carried out directly: with Cancel allowed it does what Cancel does,
  // otherwise it has no effect.
  event->ignore();
  if (m_bAllowCancel) OnCancel();
}

// The button shows what the next click will do, so its pictures and text change together with
// m_bPaused.
void UserImportingDlg::OnPause() {
  CFileDictation* engine = CFileDictation::GetInstance();
  if (m_bPaused) {
    engine->Resume();
    m_pause.LoadBitmaps(11093, 11094, 11091, 11092);
    m_pause.setText("Pause");
  } else {
    engine->Pause();
    m_pause.LoadBitmaps(11098, 11099, 11096, 11097);
    m_pause.setText("Resume");
  }
  m_bPaused = !m_bPaused;
}

// --- CInplaceListEdit ---------------------------------------------------------------

bool CInplaceListEdit::BeginEdit(MyListBox* box) {
  // Fails before anything is created, so the caller has just this object to delete.
  if (!box || !box->currentItem()) return false;
  m_box = box;
  // Kept because the profile to rename is looked up by its old name in EndEdit.
  m_strOld = box->currentItem()->text().toStdString();
  // A child of the viewport because visualItemRect gives viewport coordinates; the editor then
  // lies exactly over the item's text.
  m_edit = new QLineEdit(box->viewport());
  m_edit->setFont(box->font());
  m_edit->setGeometry(box->visualItemRect(box->currentItem()));
  m_edit->setMaxLength(kMaxLength);
  m_edit->setText(Q(m_strOld));
  m_edit->setCursorPosition(0);
  m_edit->installEventFilter(this);
  // Clicks anywhere are seen before they land, to tell a click outside the
  // editor from the focus going elsewhere.
  qApp->installEventFilter(this);
  m_edit->show();
  m_edit->setFocus();
  return true;
}

bool CInplaceListEdit::eventFilter(QObject* watched, QEvent* event) {
  // The editor's events arrive twice, through the application's filter and through its own. Once
  // the first has ended the edit, this check keeps the second from ending it again.
  if (m_bDone || !m_edit) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == m_edit) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The comma drops EndEdit's result: a refused name ends the edit as well. Returning true
        // eats the key, so it does not go on to the editor.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return EndEdit(true), true;
        if (key == Qt::Key_Escape) return EndEdit(false), true;
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A click outside the editor takes the name; the click itself goes on
      // to what it was aimed at. Clicks in the editor's own menu are its own.
      if (QApplication::activePopupWidget()) break;
      const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      // The click is mapped into the editor's own coordinates first. In an editor 200 wide and 20
      // high, a click that maps to (50, 30) lies below it and ends the edit.
      if (!m_edit->rect().contains(m_edit->mapFromGlobal(at))) EndEdit(true);
      break;
    }
    case QEvent::FocusOut:
      if (watched == m_edit) {
        // The editor's own menu leaves the focus where it is. A click moves
        // it and takes the name; any other way out (Tab, another window)
        // drops the edit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason) EndEdit(reason == Qt::MouseFocusReason);
      }
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

// Ends the edit once, whichever key, click or focus change asks first. It returns false when the
// name was refused as blank or in use; the list then still shows the old name.
bool CInplaceListEdit::EndEdit(bool accept) {
  if (m_bDone || !m_edit) return true;
  // Set before the focus moves and the editor is hidden, because both can send a FocusOut that
  // comes back through eventFilter.
  m_bDone = true;
  qApp->removeEventFilter(this);
  const std::string name = m_edit->text().toStdString();
  // Enter and Escape leave the focus in the list, where the edit began.
  if (m_edit->hasFocus()) m_box->setFocus(Qt::OtherFocusReason);
  m_edit->hide();
  // Deleted later, since this call may come from inside the editor's own event handling.
  m_edit->deleteLater();
  if (!accept) return true;
  CDictator* dictator = CDictator::GetInstance();
  if (name.empty() || IsAllSpaces(name)) {
    orv::ShowMessageBoxId(kMsgBlankName, MB_OK);
    return false;
  }
  if (!dictator->IsProfileNameFree(name)) {
    orv::ShowMessageBoxId(kMsgNameInUse, MB_OK);
    return false;
  }
  // A failed rename leaves only a diagnostic and still returns true, as the name itself was
  // acceptable.
  if (!dictator->RenameRecoProfile(m_strOld, name)) return Diagnostic("change recoProfile failed."), true;
  // In the property dialog the list is read again from the dictator; in any other window just the
  // edited item gets its new text.
  if (auto* dlg = qobject_cast<CNotavoxPropertyDlg*>(m_box->window())) dlg->FillProfileList();
  else if (m_box->currentItem()) m_box->currentItem()->setText(Q(name));
  return true;
}

void RenameProfileListItem(MyListBox& box) {
  auto* editor = new CInplaceListEdit;
  // The list box owns the editor object, so it cannot outlive the box it points to.
  editor->setParent(&box);
  if (!editor->BeginEdit(&box)) return delete editor;
  // The editor goes with its edit box.
  QObject::connect(editor->Editor(), &QObject::destroyed, editor, &QObject::deleteLater);
}

// --- CNotavoxPropertyDlg ---------------------------------------------------------------

CNotavoxPropertyDlg::CNotavoxPropertyDlg(QWidget* parent) : MyDialog(kTemplate, parent) {
  Label(m_engineLabel, this, kTemplate, kEngine, 24, 18, 360);
  m_engines.setParent(this);
  ctl::SetCtrlId(&m_engines, kEngine);
  m_engines.setGeometry(24, 40, 400, 26);
  Label(m_profileLabel, this, kTemplate, kProfiles, 24, 78, 300);
  m_profiles.setParent(this);
  ctl::SetCtrlId(&m_profiles, kProfiles);
  m_profiles.setGeometry(24, 100, 300, 172);
  const int side[] = {kNew, kDelete, kProperties, kImport, kExport};
  for (int i = 0; i < 5; ++i) {
    m_buttons.push_back(std::make_unique<CSkinButton>(side[i], this));
    // A column beside the list in steps of 36: New at y 100, down to Export at 100 + 36 * 4 = 244.
    m_buttons.back()->LoadBitmapsForId(342, 100 + 36 * i);
  }
  Label(m_levelLabel, this, kTemplate, kMeter, 24, 284, 300);
  m_meter.Create(this);
  ctl::SetCtrlId(&m_meter, kMeter);
  m_meter.setGeometry(24, 306, 300, 30);
  m_meter.show();
  const int panels[] = {kTraining, kMicrophone, kAudioInput};
  for (int i = 0; i < 3; ++i) {
    m_buttons.push_back(std::make_unique<CSkinButton>(panels[i], this));
    m_buttons.back()->LoadBitmapsForId(24 + 94 * i, 350);
  }
  for (int id : {IDC_SKIN_OK, IDC_SKIN_CANCEL, kApply}) m_buttons.push_back(std::make_unique<CSkinButton>(id, this));
  for (auto& b : m_buttons) {
    const int id = b->GetDlgCtrlID();
    // OK and Cancel get no handler here; their work is in the OnOK and OnCancel overrides.
    if (id == IDC_SKIN_OK || id == IDC_SKIN_CANCEL) continue;
    // The id is captured by value, because the lambda runs long after this loop. Ids without a
    // case of their own are the panel buttons.
    connect(b.get(), &QAbstractButton::clicked, this, [this, id] {
      switch (id) {
        case kNew: OnNewProfile(); break;
        case kDelete: OnDeleteProfile(); break;
        case kImport: OnImport(); break;
        case kExport: OnExport(); break;
        case kApply: OnApply(); break;
        default: OnPanel(id); break;
      }
    });
  }
  // Sent for the user's choices only, so OnEngineChanged can set the box back after a failure
  // without being called again.
  connect(&m_engines, qOverload<int>(&QComboBox::activated), this, [this] { OnEngineChanged(); });
  // A profile chosen in the list counts at once, by the mouse or by the
  // keys; the list's own refills and removals choose nothing.
  connect(&m_profiles, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) OnProfileChanged();
  });
  m_timer.setInterval(200);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  setFixedSize(448, 440);
}

CNotavoxPropertyDlg::~CNotavoxPropertyDlg() {
  // The dictator outlives this dialog, so the monitor must not be left running for a meter that is
  // gone. The pointer is still null if the dialog was never given a dictator or opened.
  if (m_dictator) m_dictator->SetLevelMonitor(false);
}

// Gives null for an unknown id. The calls here do not check for that, as they pass ids whose
// buttons the constructor made.
CSkinButton* CNotavoxPropertyDlg::Button(int id) {
  for (auto& b : m_buttons)
    if (b->GetDlgCtrlID() == id) return b.get();
  return nullptr;
}

bool CNotavoxPropertyDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  Button(IDC_SKIN_OK)->PlaceFromRight(3);
  Button(IDC_SKIN_CANCEL)->PlaceFromRight(2);
  Button(kApply)->PlaceFromRight(1);
  // A dictator given through SetDictator beforehand takes precedence.
  if (!m_dictator) m_dictator = CDictator::GetInstance();
  m_engines.clear();
  const std::string current = orv::asr::DefaultRecognizerId();
  for (const auto& [id, name] : m_dictator->ListRecognizers()) {
    m_engines.addItem(Q(name), Q(id));
    if (id == current) m_engines.setCurrentIndex(m_engines.count() - 1);
  }
  // Start and current values are equal from here on, so IsChanged is false and Apply begins
  // disabled.
  m_strStartEngine = m_strEngine = m_engines.currentText().toStdString();
  // Must come before the profile is read below, since it decides which item is current.
  FillProfileList();
  m_strStartProfile = m_strProfile =
      m_profiles.currentItem() ? m_profiles.currentItem()->text().toStdString() : std::string();
  m_dictator->SetLevelMonitor(true);
  m_timer.start();
  UpdateButtons();
  return true;
}

void CNotavoxPropertyDlg::FillProfileList() {
  // Without the blocker, clearing and refilling would run OnProfileChanged and switch the
  // recogniser's profile. The stored default ends up selected, so callers that want to keep the
  // dialog's own profile call SelectProfileText afterwards.
  const QSignalBlocker quiet(m_profiles);
  m_profiles.clear();
  const std::string def = orv::asr::ProfileStore::DefaultId();
  for (const auto& [id, name] : m_dictator->ListProfiles()) {
    auto* item = new QListWidgetItem(Q(name), &m_profiles);
    item->setData(Qt::UserRole, Q(id));
    if (id == def) m_profiles.setCurrentItem(item);
  }
  if (!m_profiles.currentItem() && m_profiles.count() > 0) m_profiles.setCurrentRow(0);
}

// Moves the selection without switching the profile. The match is exact; a name that is not listed
// leaves the selection as it was.
void CNotavoxPropertyDlg::SelectProfileText(const std::string& name) {
  const QSignalBlocker quiet(m_profiles);
  for (int i = 0; i < m_profiles.count(); ++i)
    if (m_profiles.item(i)->text().toStdString() == name) m_profiles.setCurrentRow(i);
}

// Case does not count: going from "Eva" to "EVA" is no change, so Apply stays disabled and Cancel
// restores nothing.
bool CNotavoxPropertyDlg::IsChanged() const {
  return Q(m_strEngine).compare(Q(m_strStartEngine), Qt::CaseInsensitive) != 0 ||
         Q(m_strProfile).compare(Q(m_strStartProfile), Qt::CaseInsensitive) != 0;
}

void CNotavoxPropertyDlg::UpdateButtons() {
  const bool engine = !m_strEngine.empty();
  for (int id : {kNew, kImport, kExport, kTraining}) Button(id)->setEnabled(engine);
  Button(kProperties)->setEnabled(engine && m_profiles.currentItem());
  // The last profile cannot be deleted, because OnDeleteProfile needs another one to switch to.
  Button(kDelete)->setEnabled(engine && m_profiles.count() > 1);
  Button(kApply)->setEnabled(IsChanged());
  Button(kMicrophone)->setEnabled(true);
  // Without a mixer program there is no recording-level control to open.
  Button(kAudioInput)->setEnabled(HasRecordingLevelControl());
}

void CNotavoxPropertyDlg::OnEngineChanged() {
  const std::string previous = m_strEngine;
  m_strEngine = m_engines.currentText().toStdString();
  m_strProfile = m_profiles.currentItem() ? m_profiles.currentItem()->text().toStdString() : std::string();
  // The monitor is off while the recogniser is replaced and comes back on afterwards, whether
  // Reset worked or not.
  m_dictator->SetLevelMonitor(false);
  if (!m_dictator->Reset(m_strEngine, m_strProfile)) {
    // The wrapper is back on the previous recogniser: so is the dialog.
    Diagnostic("m_dictator->Reset() failed.");
    orv::ShowMessageBoxId(kMsgResetFailed, MB_OK | MB_ICONHAND);
    m_strEngine = previous;
    m_engines.setCurrentText(Q(previous));
  }
  m_dictator->SetLevelMonitor(true);
  UpdateButtons();
}

// Switches the dictator to the chosen profile straight away and does not wait for Apply. Start
// values stay as they are, which is how OnCancel knows there is something to undo.
void CNotavoxPropertyDlg::OnProfileChanged() {
  if (!m_profiles.currentItem()) return;
  m_strProfile = m_profiles.currentItem()->text().toStdString();
  m_dictator->SetLevelMonitor(false);
  if (!m_dictator->SetRecoProfileByName(m_strProfile, true)) {
    Diagnostic("m_dictator->SetRecoProfileByName() failed.");
    return;
  }
  m_dictator->SetLevelMonitor(true);
  UpdateButtons();
}

void CNotavoxPropertyDlg::OnNewProfile() {
  CNewProfileDlg dlg(this);
  // The dialog closes with IDOK only for a name that is not blank and was free.
  if (dlg.DoModal() != IDOK) return;
  m_dictator->SetLevelMonitor(false);
  if (!m_dictator->AddRecoProfile(this, dlg.GetName())) {
    Diagnostic("m_dictator->AddRecoProfile() failed.");
    orv::ShowMessageBoxId(kMsgAddFailed, MB_OK);
    return;
  }
  m_dictator->SetLevelMonitor(true);
  FillProfileList();
  // The new profile is SAPI's default now; the dialog's current one stays
  // until the user picks another.
  SelectProfileText(m_strProfile);
  UpdateButtons();
}

void CNotavoxPropertyDlg::OnDeleteProfile() {
  QListWidgetItem* item = m_profiles.currentItem();
  if (!item) return;
  if (orv::ShowMessageBoxId(kMsgDeleteProfile, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    // Copied now, because the item is deleted a few lines below and the name is still needed to
    // remove the profile.
    const std::string deleted = item->text().toStdString();
    {
      // Taking the current row out makes Qt select a neighbour, which would run OnProfileChanged
      // in the middle of the deletion.
      const QSignalBlocker quiet(m_profiles);
      // takeItem hands the item over to the caller, so it has to be deleted here.
      delete m_profiles.takeItem(m_profiles.row(item));
      if (m_profiles.count() == 0) return;
      m_profiles.setCurrentRow(0);
    }
    m_strProfile = m_profiles.item(0)->text().toStdString();
    m_dictator->SetLevelMonitor(false);
    // The switch comes before the removal, so the profile in use is never the one being removed.
    // With Eva, Jan and Leo listed, deleting Jan first makes Eva current and then removes Jan.
    if (!m_dictator->SetRecoProfileByName(m_strProfile, true)) {
      Diagnostic("m_dictator->SetRecoProfileByName() failed.");
      return;
    }
    if (!m_dictator->RemoveRecoProfile(deleted)) {
      Diagnostic("m_dictator->RemoveRecoProfile() failed.");
      return;
    }
    m_dictator->SetLevelMonitor(true);
  }
  FillProfileList();
  SelectProfileText(m_strProfile);
  m_dictator->DeleteProfileFiles();
  UpdateButtons();
}

void CNotavoxPropertyDlg::OnPanel(int id) {
  // Only voice training fills this in. A recording-level control that fails to open leaves it at
  // 0, and no message follows.
  int why = 0;
  bool ok = true;
  switch (id) {
    case kProperties: {
      if (!m_profiles.currentItem()) return;
      CProfileSettingsDlg dlg(m_dictator, m_profiles.currentItem()->text().toStdString(), this);
      dlg.DoModal();
      break;
    }
    case kTraining: ok = m_dictator->VoiceTraining(this, &why); break;
    case kMicrophone: {
      // The set-up listens itself; the meter here takes the input chosen there afterwards.
      m_dictator->SetLevelMonitor(false);
      CMicSetupDlg dlg(this);
      dlg.DoModal();
      m_dictator->SetLevelMonitor(true);
      break;
    }
    case kAudioInput: ok = m_dictator->AudioInputSetting(this); break;
    default: return;
  }
  // The recogniser cannot be trained: the user is told so, not left guessing.
  if (!ok && why) orv::ShowMessageBoxId(why, MB_OK | MB_ICONINFORMATION);
}

bool CNotavoxPropertyDlg::DisplayUI(const QString& panel) { return ShowRecognizerPanel(this, m_dictator, panel); }

// Only a changed recogniser needs work here, as a changed profile is already in force. On success
// the current pair becomes the starting pair, so a later Cancel goes back to this point and not to
// the opening state. On failure the starting pair stays.
void CNotavoxPropertyDlg::OnApply() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = true;
  if (IsChanged() && Q(m_strEngine).compare(Q(m_strStartEngine), Qt::CaseInsensitive) != 0) {
    m_dictator->SetLevelMonitor(false);
    ok = m_dictator->Reset(m_strEngine, m_strProfile);
    if (!ok) {
      Diagnostic("m_dictator->Reset() failed.");
      orv::ShowMessageBoxId(kMsgResetFailed, MB_OK | MB_ICONHAND);
    } else {
      m_dictator->SetLevelMonitor(true);
    }
  }
  if (ok && IsChanged()) {
    m_strStartEngine = m_strEngine;
    m_strStartProfile = m_strProfile;
  }
  if (ok) UpdateButtons();
  QApplication::restoreOverrideCursor();
}

void CNotavoxPropertyDlg::OnOK() {
  OnApply();
  EndDialog(IDOK);
}

// Puts back what was in force at opening or at the last Apply. With the recogniser unchanged and
// the profile gone from Eva to Jan, Reset is skipped and Eva is selected again. If going back
// fails, the dialog stays open.
void CNotavoxPropertyDlg::OnCancel() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_dictator->SetLevelMonitor(false);
  bool ok = true;
  if (IsChanged()) {
    if (Q(m_strEngine).compare(Q(m_strStartEngine), Qt::CaseInsensitive) != 0) {
      // Reset gets both starting values, as the profile may have changed along with the
      // recogniser.
      ok = m_dictator->Reset(m_strStartEngine, m_strStartProfile);
      if (!ok) Diagnostic("m_dictator->Reset() failed.");
    }
    if (ok && Q(m_strProfile).compare(Q(m_strStartProfile), Qt::CaseInsensitive) != 0) {
      std::string id;
      // A starting profile deleted meanwhile cannot come back: nothing to restore.
      if (m_dictator->FindRecoProfileToken(m_strStartProfile, id)) {
        ok = m_dictator->SetRecoProfileByName(m_strStartProfile, true);
        if (!ok) Diagnostic("m_dictator->SetRecoProfileByName() failed.");
      }
    }
  }
  QApplication::restoreOverrideCursor();
  if (ok) EndDialog(IDCANCEL);
}

// Shows 0 as long as there is no dictator.
void CNotavoxPropertyDlg::OnTimer() { m_meter.SetLevel(m_dictator ? m_dictator->GetAudioLevel() : 0); }

void CNotavoxPropertyDlg::OnExport() {
  if (orv::ShowMessageBoxId(kMsgAskExport, MB_OKCANCEL) != IDOK) return;
  QListWidgetItem* item = m_profiles.currentItem();
  if (!item) return;
  const std::string name = item->text().toStdString();
  // Used when no package folder has been chosen yet in this run; it is stored, so the next file
  // dialog starts there too.
  if (dictdlg::PackageFolder().empty()) dictdlg::PackageFolder() = GetMyDocumentsFolder() + "/Orvatell/Dictation/Users";
  std::string file = name;
  // A slash would be read as a folder: the profile "Eva/Office" is proposed as "Eva_Office.hud".
  // The export itself still gets the unchanged name.
  for (char& c : file)
    if (c == '/') c = '_';
  const std::string path = ChoosePackage(this, true, kMsgExportTitle, dictdlg::PackageFolder() + "/" + file + ".hud");
  if (path.empty()) return;
  // Checked before the work starts, so a write-protected drive gets its own message and not the
  // general write failure.
  if (IsDriveWriteProtected(Q(path).section('/', 0, -2).toStdString())) {
    ShowErrorMessage(kMsgWriteProtected);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = WithWorkingWindow(this, kMsgExporting, [&] { return m_dictator->ExportUserFile(name, path); });
  QApplication::restoreOverrideCursor();
  if (!ok) orv::ShowMessageBoxId(kMsgWriteFailed, MB_OK);
}

void CNotavoxPropertyDlg::OnImport() {
  if (orv::ShowMessageBoxId(kMsgAskImport, MB_OKCANCEL) != IDOK) return;
  const std::string path = ChoosePackage(this, false, kMsgImportTitle, {});
  if (path.empty()) return;
  // ImportUserFile sets this when the package's profile name is already taken, which separates the
  // replace question from a real failure.
  bool inUse = false;
  bool ok = WithWorkingWindow(this, kMsgImporting, [&] { return m_dictator->ImportUserFile(path, inUse); });
  if (!ok && !inUse) {
    orv::ShowMessageBoxId(kMsgImportFailed, MB_OK | MB_ICONHAND);
    return;
  }
  // A profile of that name is here: replaced only when the user says so. A
  // package that cannot be taken leaves the old profile as it was.
  if (!ok &&
      orv::ShowMessageBoxId(kMsgReplaceProfile, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
    // The added argument permits replacing the existing profile; the first attempt went without
    // it.
    ok = WithWorkingWindow(this, kMsgImporting, [&] { return m_dictator->ImportUserFile(path, inUse, true); });
    if (!ok) orv::ShowMessageBoxId(kMsgImportFailed, MB_OK | MB_ICONHAND);
  }
  // The profile came in, but without what did not fit here.
  if (ok && m_dictator->ImportWarning()) orv::ShowMessageBoxId(m_dictator->ImportWarning(), MB_OK | MB_ICONEXCLAMATION);
  FillProfileList();
  // The dialog's own profile stays selected; the imported one is listed but not switched to.
  SelectProfileText(m_strProfile);
  UpdateButtons();
}

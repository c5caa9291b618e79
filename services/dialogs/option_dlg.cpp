/*
 * Edits the work folder and the speech default text flag, and stores both on OK. The edit's text
 * is the working copy: the default button and Browse only rewrite it, and OnOK hands it to
 * ApplyWorkFolder, whose result decides whether the dialog closes. A timer keeps the buttons in
 * step with the speech hooks, whose answers can change while the dialog is open. The hooks and the
 * folder picker are process-wide and may be empty.
 */
#include "services/dialogs/option_dlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/private_work_folder.h"
#include "platform/msgbox/msgbox.h"
#include "services/drive_paths.h"
#include "services/work_folder.h"

namespace {
OptionSpeechHooks& Hooks() {
  static OptionSpeechHooks hooks;
  return hooks;
}
FolderPicker& Picker() {
  static FolderPicker picker;
  return picker;
}
// "/work//" becomes "/work"; "/" and an empty path stay as they are.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

// The whole set is replaced, so a hook left out becomes empty. An open dialog follows at its next
// UpdateControls.
void SetOptionSpeechHooks(OptionSpeechHooks hooks) { Hooks() = std::move(hooks); }
void SetFolderPicker(FolderPicker picker) { Picker() = std::move(picker); }

COptionDlg::COptionDlg(QWidget* parent)
    : MyDialog(3296, parent),
      m_strDefault(WithoutSlash(GetWorkFolder(1))),
      m_edit(new QLineEdit(this)),
      m_check(new QCheckBox(this)),
      m_browse(new CSkinButton(1170, this)),
      m_default(new CSkinButton(2025, this)),
      m_dictation(new CSkinButton(1175, this)),
      m_ok(new CSkinButton(IDC_SKIN_OK, this)),
      m_cancel(new CSkinButton(IDC_SKIN_CANCEL, this)),
      m_timer(new QTimer(this)) {
  ctl::SetCtrlId(m_edit, 611);
  ctl::SetCtrlId(m_check, 5001);
  resize(480, 230);
  auto* label = new QLabel(ctl::DialogText(3296, 1), this);
  label->setGeometry(16, 16, 440, 20);
  m_edit->setGeometry(16, 40, 350, 24);
  m_check->setGeometry(16, 110, 440, 22);
  m_check->setText(ctl::DialogText(3296, 5001));
  connect(m_edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  connect(m_default, &QAbstractButton::clicked, this, &COptionDlg::OnDefaultFolder);
  connect(m_browse, &QAbstractButton::clicked, this, &COptionDlg::OnBrowse);
  connect(m_dictation, &QAbstractButton::clicked, this, &COptionDlg::OnDictationProperties);
  // One tick a second; the timer starts in OnInitDialog.
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, &COptionDlg::UpdateControls);
}

COptionDlg::~COptionDlg() = default;

bool COptionDlg::OnInitDialog() {
  setWindowTitle(ctl::DialogText(3296, 0));
  m_browse->LoadBitmapsForId(370, 39);
  m_default->LoadBitmapsForId(370, 70);
  m_dictation->LoadBitmapsForId(16, 140);
  m_cancel->PlaceFromRight(1);
  m_ok->PlaceFromRight(2);
  std::string folder = GetChosenWorkFolder();
  // The folder is shown without its final slash, the form m_strDefault has, so that UpdateControls
  // can compare the two as text.
  if (folder.size() > 1) folder = WithoutSlash(folder);
  m_edit->setText(QString::fromStdString(folder));
  m_check->setChecked(m_bSpeechDefaultText != 0);
  // Called directly because setText sends no textChanged when the text stays the same, as with an
  // empty folder.
  UpdateControls();
  m_timer->start();
  return true;
}

void COptionDlg::UpdateControls() {
  // The comparison is exact: with "/work" as default, a typed "/work/" leaves the button enabled.
  m_default->setEnabled(m_edit->text().toStdString() != m_strDefault);
  const OptionSpeechHooks& hooks = Hooks();
  // Each hook is tested before its call, since calling an empty std::function throws. The button
  // also needs runDictationProperties, or a click would do nothing.
  m_dictation->setEnabled(hooks.hasRecognizers && hooks.runDictationProperties && hooks.hasRecognizers());
  m_check->setEnabled(hooks.isVoiceInstalled && hooks.isVoiceInstalled());
}

void COptionDlg::OnDefaultFolder() {
  m_edit->setText(QString::fromStdString(m_strDefault));
  UpdateControls();
}

void COptionDlg::OnBrowse() {
  std::string folder;
  bool chosen;
  if (Picker()) {
    chosen = Picker()(this, folder);
  } else {
    const QString picked = QFileDialog::getExistingDirectory(this, ctl::String(10008), QString(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Qt returns an empty string when the user cancels.
    chosen = !picked.isEmpty();
    folder = picked.toStdString();
  }
  if (!chosen) return;
  // The folder itself is probed: its volume's protection counts there, and
  // a user may write to a folder on a volume whose root is the system's.
  if (folder.empty() || folder.front() != '/' || IsDriveWriteProtected(folder)) {
    // An empty or relative choice ends here too; emptiness is tested before front(), which is
    // undefined on an empty string. The edit keeps its text.
    orv::ShowMessageBoxId(10104, MB_OK);
    return;
  }
  m_edit->setText(QString::fromStdString(folder));
  UpdateControls();
}

void COptionDlg::OnDictationProperties() {
  const OptionSpeechHooks& hooks = Hooks();
  // Tested again because the hooks may have been replaced since the button was last updated.
  if (hooks.runDictationProperties) hooks.runDictationProperties(this);
}

// The dialog stays open with the whole text selected, so typing replaces the refused folder.
void COptionDlg::Refuse(int messageId) {
  ShowErrorMessage(messageId);
  m_edit->setFocus();
  m_edit->selectAll();
}

void COptionDlg::OnOK() {
  const int speech = m_check->isChecked() ? 1 : 0;
  int message = 0;
  // Zero means refused, with the reason in message; a negative result keeps the dialog open
  // without a further message; a positive one means stored. The flag goes along with the folder,
  // and the member changes only after success.
  const int stored = svc::ApplyWorkFolder(m_edit->text().toStdString(), speech, cleanOldWorkFolder, &message);
  if (stored == 0) {
    Refuse(message);
    return;
  }
  if (stored < 0) return;  // a listener kept the old folder (the user said so)
  m_bSpeechDefaultText = speech;
  // Stopped before the dialog ends, so no later tick asks the hooks for a closed dialog.
  m_timer->stop();
  EndDialog(IDOK);
}

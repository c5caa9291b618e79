/*
 * Asks for the names of new folders in three modal dialogs and closes each one only when the names
 * pass its checks. The constructors lay out labels and edits, OnInitDialog fills in proposed
 * names, and OnOK either returns early with the dialog still open or copies the texts to the
 * members behind the getters and ends with IDOK. The folder number or parent folder has to be set
 * before OnInitDialog runs, because the proposals are built from it. The PC folder dialog also
 * creates its directory, while the two card dialogs only hand back names.
 */
#include "operations/dialogs/folder_dialogs.h"

#include <sys/stat.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "operations/folder_names.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

using namespace folder_names;

namespace {

constexpr int kNewCardTemplate = 123, kNewPcTemplate = 124, kNamesTemplate = 125;
constexpr int kTitleEdit = 395, kReadingEdit = 396;
constexpr int kStrTitle = 10101, kStrReading = 10102, kStrNewPcFolder = 10103;

std::string Text(const QLineEdit& edit) { return edit.text().toStdString(); }

// A maxChars of 0 or less keeps the default length limit of the edit.
void PlaceEdit(MyDialog* dlg, MyEdit& edit, int id, int x, int y, int width, int maxChars) {
  edit.setParent(dlg);
  ctl::SetCtrlId(&edit, id);
  edit.setGeometry(x, y, width, 24);
  if (maxChars > 0) edit.setMaxLength(maxChars);
}

void PlaceLabel(MyDialog* dlg, QLabel& label, const QString& text, int x, int y, int width) {
  label.setParent(dlg);
  label.setText(text);
  // The label sits 3 pixels lower than its row so that its text lines up with the taller edit: for
  // y 20 it covers 23 to 43, beside an edit from 20 to 44.
  label.setGeometry(x, y + 3, width, 20);
}

// Refuses a card folder name: the message, and the focus back in its edit.
bool Refuse(int id, QLineEdit& edit) {
  ShowErrorMessage(id);
  edit.setFocus();
  return false;
}

// The checks of a card folder's name; false after the message.
bool AcceptCardName(QLineEdit& edit, bool first, int doubleByteMessage) {
  std::string text = Text(edit);
  if (text.empty()) return Refuse(kMsgNameEmpty, edit);
  // Runs before the general check so that a title with double-byte characters gets the caller's
  // own message. Readings pass first as false and skip it.
  if (first && g_nUiLanguage == 2 && HasDoubleByteChars(text)) return Refuse(doubleByteMessage, edit);
  // The check answers 0 for an acceptable name, otherwise the id of the message to show.
  if (int id = CheckCardFolderName(text)) return Refuse(id, edit);
  return true;
}

// The number follows the loaded text directly, so a text "Folder" with 5 becomes "Folder5".
std::string Numbered(int id, int n) { return orv::LoadStr(id) + std::to_string(n); }

}  // namespace

// New card folder.

CNewCardFolderDlg::CNewCardFolderDlg(QWidget* parent)
    : MyDialog(kNewCardTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  PlaceLabel(this, m_titleLabel, ctl::DialogText(kNewCardTemplate, kTitleEdit), 20, 20, 110);
  PlaceEdit(this, m_title, kTitleEdit, 140, 20, 220, kCardNameChars);
  PlaceLabel(this, m_readingLabel, ctl::DialogText(kNewCardTemplate, kReadingEdit), 20, 54, 110);
  PlaceEdit(this, m_reading, kReadingEdit, 140, 54, 220, kCardNameChars);
  m_titleLabel.setBuddy(&m_title);
  m_readingLabel.setBuddy(&m_reading);
  setFixedSize(390, 150);
}

bool CNewCardFolderDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  m_title.setText(QString::fromStdString(Numbered(kStrTitle, m_nNumber)));
  m_reading.setText(QString::fromStdString(Numbered(kStrReading, m_nNumber)));
  m_title.setFocus();
  m_title.selectAll();
  return true;
}

void CNewCardFolderDlg::OnOK() {
  if (!AcceptCardName(m_title, true, kMsgTitleNotSingleByte)) return;
  // Outside the Japanese interface the reading may stay empty.
  if (g_nUiLanguage == 2) {
    // With first false the double-byte message is never used, hence the 0.
    if (!AcceptCardName(m_reading, false, 0)) return;
  } else if (int id = CheckCardFolderName(Text(m_reading))) {
    Refuse(id, m_reading);
    return;
  }
  // Stored only after both names have passed, so a refused OK leaves the members as they were.
  m_strTitle = Text(m_title);
  m_strReading = Text(m_reading);
  EndDialog(IDOK);
}

// New PC folder.

CNewPcFolderDlg::CNewPcFolderDlg(QWidget* parent)
    : MyDialog(kNewPcTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  PlaceLabel(this, m_label, ctl::DialogText(kNewPcTemplate, kTitleEdit), 20, 20, 110);
  PlaceEdit(this, m_name, kTitleEdit, 140, 20, 260, 255);
  setFixedSize(430, 116);
}

bool CNewPcFolderDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  m_name.setText(QString::fromStdString(ProposePcFolderName(m_strParent, orv::LoadStr(kStrNewPcFolder))));
  m_name.setFocus();
  m_name.selectAll();
  return true;
}

void CNewPcFolderDlg::OnOK() {
  std::string name = Text(m_name);
  // An empty name brings no message; the focus just goes back to the edit.
  if (name.empty()) {
    m_name.setFocus();
    return;
  }
  if (int id = CheckPcFolderName(name)) {
    Refuse(id, m_name);
    return;
  }
  std::string path = JoinPath(m_strParent, name);
  // Tested before mkdir so that an existing folder gets its own message instead of the general
  // failure.
  if (FileExists(path)) {
    Refuse(kMsgFolderExists, m_name);
    return;
  }
  // mkdir makes the last level only, so the parent must exist; the process umask narrows the 0777.
  if (::mkdir(path.c_str(), 0777) != 0) {
    // errno is saved first, since showing the message may overwrite it.
    orv::SaveErrno();
    MessageBoxWithPath(kMsgCannotCreate, name);
    m_name.setFocus();
    return;
  }
  m_strPath = path;
  EndDialog(IDOK);
}

// On any answer other than IDOK, created keeps its old value.
int RunNewPcFolder(QWidget* parent, const std::string& parentFolder, std::string& created) {
  CNewPcFolderDlg dlg(parent);
  dlg.SetParentFolder(parentFolder);
  int result = dlg.DoModal();
  if (result == IDOK) created = dlg.GetPath();
  return result;
}

// Names of a new medium's four folders.

CFolderNamesDlg::CFolderNamesDlg(QWidget* parent)
    : MyDialog(kNamesTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  // Column heads, then one row per folder: its name, title and reading.
  PlaceLabel(this, m_labels[0], ctl::DialogText(kNamesTemplate, kTitleEdit), 110, 14, 200);
  PlaceLabel(this, m_labels[1], ctl::DialogText(kNamesTemplate, kReadingEdit), 330, 14, 200);
  // Even entries of m_edits are titles and odd ones readings; labels 0 and 1 are the heads, 2 to 5
  // the rows. The last row, i = 3, lies at y 146 with edits 401 and 402.
  for (int i = 0; i < 4; ++i) {
    int y = 44 + 34 * i;
    PlaceLabel(this, m_labels[static_cast<size_t>(2 + i)], QString("SD_VC%1").arg(i + 1, 3, 10, QChar('0')), 20, y, 80);
    PlaceEdit(this, m_edits[static_cast<size_t>(2 * i)], kTitleEdit + 2 * i, 110, y, 210, kCardNameChars);
    PlaceEdit(this, m_edits[static_cast<size_t>(2 * i + 1)], kReadingEdit + 2 * i, 330, y, 210, kCardNameChars);
  }
  setFixedSize(570, 44 + 34 * 4 + 60);
}

MyEdit* CFolderNamesDlg::Edit(int id) {
  // Ids 395 to 402 map to 0 to 7; an id outside that range gives null.
  int index = id - kTitleEdit;
  return index >= 0 && index < 8 ? &m_edits[static_cast<size_t>(index)] : nullptr;
}

bool CFolderNamesDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  for (int i = 0; i < 4; ++i) {
    m_edits[static_cast<size_t>(2 * i)].setText(QString::fromStdString(Numbered(kStrTitle, i + 1)));
    m_edits[static_cast<size_t>(2 * i + 1)].setText(
        g_nUiLanguage == 2 ? QString::fromStdString(Numbered(kStrReading, i + 1)) : QString());
  }
  return true;
}

void CFolderNamesDlg::OnOK() {
  for (int i = 0; i < 4; ++i)
    if (!AcceptCardName(m_edits[static_cast<size_t>(2 * i)], true, kMsgDoubleByteTitle)) return;
  // All titles are checked before any reading, so a bad title in the last row is reported ahead of
  // a bad reading in the first.
  for (int i = 0; i < 4; ++i) {
    MyEdit& reading = m_edits[static_cast<size_t>(2 * i + 1)];
    if (g_nUiLanguage == 2) {
      if (!AcceptCardName(reading, false, 0)) return;
    } else if (int id = CheckCardFolderName(Text(reading))) {
      Refuse(id, reading);
      return;
    }
  }
  for (int i = 0; i < 4; ++i) {
    m_titles[static_cast<size_t>(i)] = Text(m_edits[static_cast<size_t>(2 * i)]);
    m_readings[static_cast<size_t>(i)] = Text(m_edits[static_cast<size_t>(2 * i + 1)]);
  }
  EndDialog(IDOK);
}

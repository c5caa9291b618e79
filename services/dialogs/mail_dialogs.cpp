/*
 * Asks the user for a mail package's place and gives the answers to the engine. AskSave and
 * AskPackage copy the caller's values into a dialog's public fields, run it modally and copy them
 * back on IDOK alone, so a cancelled dialog changes nothing for the caller. Within a dialog,
 * OnInitDialog puts the fields into the edits, and the accepting handler checks the edits' text
 * before it writes the fields and ends the dialog. Opening a folder goes through one process-wide
 * function that can be replaced.
 */
#include "services/dialogs/mail_dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <cctype>
#include <cstdio>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "platform/msgbox/msgbox.h"
#include "services/dialogs/folder_dialogs.h"
#include "services/drive_paths.h"

namespace {
constexpr int IDC_BROWSE = 1170;
constexpr int IDC_SAVE = 2800;

// Built on first use and empty until SetFolderOpener fills it; the reference lets the setter and
// the caller share one object.
FolderOpener& Opener() {
  static FolderOpener opener;
  return opener;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// The cast to unsigned char is needed: toupper is undefined for negative values, which bytes above
// 0x7F have where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The label belongs to parent, so callers may drop the returned pointer.
QLabel* Label(QWidget* parent, int templateId, int id, int x, int y, int w) {
  auto* label = new QLabel(ctl::DialogText(templateId, id), parent);
  label->setGeometry(x, y, w, 20);
  return label;
}
}  // namespace

// An empty function brings back the desktop's own opening.
void SetFolderOpener(FolderOpener opener) { Opener() = std::move(opener); }

bool OpenFolderInDesktop(const std::string& folder) {
  if (Opener()) return Opener()(folder);
  // fromLocalFile takes the text as a plain path, so a '#' or '?' in a folder name is not read as
  // part of URL syntax.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

// ---- Save dialog ----

CHvcSaveDlg::CHvcSaveDlg(QWidget* parent)
    : MyDialog(115, parent),
      m_cancel(new CSkinButton(IDC_SKIN_CANCEL, this)),
      m_browse(new CSkinButton(IDC_BROWSE, this)),
      m_save(new CSkinButton(IDC_SAVE, this)),
      m_folder(new QLineEdit(this)),
      m_name(new QLineEdit(this)),
      m_attach(new QCheckBox(this)) {
  ctl::SetCtrlId(m_folder, 261);
  ctl::SetCtrlId(m_name, 258);
  ctl::SetCtrlId(m_attach, 235);
  resize(460, 200);
  Label(this, 115, 1, 16, 16, 420);
  m_folder->setGeometry(16, 38, 330, 24);
  Label(this, 115, 2, 16, 72, 420);
  m_name->setGeometry(16, 94, 330, 24);
  m_attach->setGeometry(16, 126, 420, 22);
  m_attach->setText(ctl::DialogText(115, 235));
  connect(m_browse, &QAbstractButton::clicked, this, &CHvcSaveDlg::OnBrowse);
  connect(m_save, &QAbstractButton::clicked, this, &CHvcSaveDlg::OnSave);
}

bool CHvcSaveDlg::OnInitDialog() {
  setWindowTitle(ctl::DialogText(115, 0));
  m_cancel->PlaceFromRight(1);
  m_save->PlaceFromRight(2);
  m_browse->LoadBitmapsForId();
  // With the width of 460 set in the constructor, x is 460 - 92 - 10 = 358, 12 pixels past the
  // edit's right end at 346.
  m_browse->move(width() - 92 - 10, m_folder->y() - 1);
  m_folder->setText(QString::fromStdString(m_strFolder));
  m_name->setText(QString::fromStdString(m_strName));
  // The choice as it was left; a player program that is missing is told
  // when the package is made, and the choice stays for the next time.
  m_attach->setChecked(m_bAttach != 0);
  return true;
}

void CHvcSaveDlg::OnBrowse() {
  CFolderSelectDlg2 dialog(this);
  dialog.m_nMode = 0;
  // Browsing starts from what is typed now, not from m_strFolder, which may be older.
  dialog.m_strSecond = Text(m_folder);
  dialog.m_strFallback = m_strFallback;
  if (dialog.DoModal() == IDCANCEL) return;
  m_strFolder = dialog.m_strSecond;
  m_folder->setText(QString::fromStdString(m_strFolder));
}

// The first check that fails shows its message and returns with the dialog still open, so the user
// can correct the text. The fields are written only after these checks.
void CHvcSaveDlg::OnSave() {
  std::string folder = Text(m_folder);
  const std::string name = Text(m_name);
  if (folder.empty()) {
    orv::ShowMessageBoxId(10180, MB_OK);
    return;
  }
  if (name.empty() || IsAllSpaces(name)) {
    orv::ShowMessageBoxId(10209, MB_OK);
    return;
  }
  if (!svc::IsDriveRootPath(folder) && !svc::IsFolder(folder)) {
    MessageBoxWithPath(10012, folder);
    return;
  }
  if (IsDriveWriteProtected(folder)) {
    ShowErrorMessage(10044);
    return;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  m_strFolder = folder;
  m_strName = name;
  // Only the root can still end in a slash here, so it gets no second one: "/" and "Week" are
  // joined without "//". PackageFileName may alter the name: "Week:1" becomes "Week_1.hvc", while
  // m_strName keeps what was typed.
  m_strArchive = (folder == "/" ? folder : folder + "/") + mail::PackageFileName(name);
  m_bAttach = m_attach->isChecked() ? 1 : 0;
  // The test uses the final file name, so typing "Week:1" asks about an existing "Week_1.hvc".
  if (FileExists(m_strArchive)) {
    std::string question;
    FormatMessageWithPath(question, 10017, m_strArchive);
    // Any answer but Yes keeps the dialog open; the fields are already set then, but AskSave reads
    // them only after IDOK.
    if (orv::ShowMessageBoxText(10017, question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // The new package takes its place only once written whole: an export
    // that fails or is cancelled leaves the old one.
  }
  EndDialog(IDOK);
}

// ---- Package-file dialog ----

CHvcNameDlg::CHvcNameDlg(QWidget* parent)
    : MyDialog(110, parent),
      m_ok(new CSkinButton(IDC_SKIN_OK, this)),
      m_cancel(new CSkinButton(IDC_SKIN_CANCEL, this)),
      m_browse(new CSkinButton(IDC_BROWSE, this)),
      m_edit(new QLineEdit(this)) {
  ctl::SetCtrlId(m_edit, 258);
  resize(460, 140);
  Label(this, 110, 1, 16, 16, 420);
  m_edit->setGeometry(16, 38, 330, 24);
  connect(m_browse, &QAbstractButton::clicked, this, &CHvcNameDlg::OnBrowse);
}

bool CHvcNameDlg::OnInitDialog() {
  setWindowTitle(ctl::DialogText(110, 0));
  m_cancel->PlaceFromRight(1);
  m_ok->PlaceFromRight(2);
  m_browse->LoadBitmapsForId();
  m_browse->move(width() - 92 - 10, m_edit->y() - 1);
  m_edit->setText(QString::fromStdString(m_strPath));
  return true;
}

void CHvcNameDlg::OnBrowse() {
  CFolderBrowseDlg dialog(this);
  dialog.m_nMode = 1;
  dialog.m_strPath = Text(m_edit);
  dialog.m_strFallback = m_strFallback;
  if (dialog.DoModal() == IDCANCEL) return;
  // The choice is not checked here; a folder can come back too, and OnOK judges whatever the edit
  // holds.
  m_strPath = dialog.m_strPath;
  m_edit->setText(QString::fromStdString(m_strPath));
}

void CHvcNameDlg::OnOK() {
  const std::string path = Text(m_edit);
  // The length is tested first because size() - 4 would wrap round for a shorter text and make
  // substr throw. Upper-casing the last four characters lets "Week.hvc" and "Week.HVC" both pass.
  if (path.size() < 4 || Upper(path.substr(path.size() - 4)) != ".HVC") {
    orv::ShowMessageBoxId(10220, MB_OK);
    return;
  }
  if (IsAllSpaces(path)) {
    orv::ShowMessageBoxId(10221, MB_OK);
    return;
  }
  // A folder named like a package, such as "old.hvc", passes the ending test and is refused here.
  if (!FileExists(path) || svc::IsFolder(path)) {
    MessageBoxWithPath(10012, path);
    return;
  }
  m_strPath = path;
  EndDialog(IDOK);
}

// ---- The engine's questions ----

bool MailExportDialogs::AskSave(MailSaveChoice& choice) {
  CHvcSaveDlg dialog(m_parent);
  dialog.m_strFolder = choice.outputFolder;
  dialog.m_strName = choice.packageName;
  dialog.m_bAttach = choice.attachPlayer;
  dialog.m_strFallback = m_soundDrive;
  if (dialog.DoModal() != IDOK) return false;
  choice.outputFolder = dialog.m_strFolder;
  choice.packageName = dialog.m_strName;
  // archivePath is output only: OnSave builds it from the folder and the name.
  choice.archivePath = dialog.m_strArchive;
  choice.attachPlayer = dialog.m_bAttach;
  return true;
}

bool MailExportDialogs::OpenFolder(const std::string& folder) { return OpenFolderInDesktop(folder); }

// path is both the text first shown and the result; it stays as it was unless the dialog ends with
// IDOK.
bool MailImportDialogs::AskPackage(std::string& path) {
  CHvcNameDlg dialog(m_parent);
  dialog.m_strPath = path;
  dialog.m_strFallback = m_soundDrive;
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.m_strPath;
  return true;
}

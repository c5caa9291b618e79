/*
 * Lets the user pick a folder or file through a drive combo, a folder tree and a path box.
 * ShowStart fills all three; after that a combo choice re-roots the tree, and a tree selection
 * updates the path box and, through OnTreeSelChanged, the dialog's own path member. At OK the text
 * of the box is read back, matched to the tree's own path bytes and checked before the dialog
 * ends. The import and export dialogs check with TakePath, the alias dialog with CheckAliasChoice.
 */
#include "services/dialogs/folder_dialogs.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <cctype>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/file_names.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/alias_list.h"
#include "panes/drive_combo.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "panes/folder_tree.h"
#include "services/drive_paths.h"
#include "foundation/strings.h"

namespace {
constexpr int IDC_NEW_FOLDER = 2030;
constexpr int IDC_TREE = 246;
constexpr int IDC_COMBO = 242;
const QColor kTreeBack(237, 239, 250);

NewPcFolderRunner& Runner() {
  static NewPcFolderRunner runner;
  return runner;
}

std::string Upper(std::string s) {
  // The cast matters: std::toupper is undefined for negative char values, which the bytes of a
  // UTF-8 name can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

void SetNewPcFolderRunner(NewPcFolderRunner runner) { Runner() = std::move(runner); }
bool HasNewPcFolderRunner() { return static_cast<bool>(Runner()); }

// ---- Shared part ----

CFolderChoiceBase::CFolderChoiceBase(int templateId, int okId, QWidget* parent)
    : MyDialog(templateId, parent),
      m_ok(new CSkinButton(okId, this)),
      m_cancel(new CSkinButton(IDC_SKIN_CANCEL, this)),
      m_newFolder(new CSkinButton(IDC_NEW_FOLDER, this)),
      m_path(new QLineEdit(this)),
      m_tree(new CFolderTreeCtrl(this)),
      m_combo(new CDriveComboBox(this)) {
  ctl::SetCtrlId(m_tree, IDC_TREE);
  ctl::SetCtrlId(m_combo, IDC_COMBO);
  resize(420, 430);
  m_combo->setGeometry(16, 16, 388, 24);
  m_tree->setGeometry(16, 48, 388, 270);
  QPalette palette = m_tree->palette();
  palette.setColor(QPalette::Base, kTreeBack);
  m_tree->setPalette(palette);
  // The path box shows the tree's selection and takes a typed path.
  connect(m_tree, &CFolderTreeCtrl::pathSelected, this, [this](const QString& path) {
    m_path->setText(path);
    OnTreeSelChanged(m_tree->GetSelectedPath());
  });
  connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int) { OnDriveChanged(); });
  connect(m_newFolder, &QAbstractButton::clicked, this, &CFolderChoiceBase::OnNewFolder);
  // CFolderSelectDlg passes 1190 as its OK id and is wired here; for IDC_SKIN_OK this class makes
  // no connection.
  if (okId != IDC_SKIN_OK) connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
}

CFolderChoiceBase::~CFolderChoiceBase() = default;

void CFolderChoiceBase::PlaceButtons() {
  m_cancel->PlaceFromRight(1);
  m_ok->PlaceFromRight(2);
  m_newFolder->LoadBitmapsForId();
  m_newFolder->setEnabled(HasNewPcFolderRunner());
}

// Works on a copy, because start can be the very member that OnTreeSelChanged overwrites while the
// tree selects. The tree needs its root before SelectPath, and the box is set last so that it
// shows the whole path even if the tree stopped at an ancestor.
void CFolderChoiceBase::ShowStart(const std::string& start) {
  // The tree shows real paths: a start reached through a link is shown where it lies.
  std::string path = start;
  if (std::string real; GetLongPathByFind(start, real)) path = real;
  const std::string root = svc::DriveRootOf(path);
  m_tree->SetRoot(root);
  m_tree->SelectPath(path);
  m_combo->Init(kComboPcDrives, root);
  m_combo->SetListFont(g_nUiLanguage);
  m_path->setText(orv::ShownName(path));
}

// A refusal leaves out as it was. Trailing slashes are dropped but a lone root stays: "/home/a//"
// becomes "/home/a", while "/" is kept.
bool CFolderChoiceBase::TakePath(bool filesToo, std::string& out) {
  std::string path = orv::NameBytes(m_path->text().trimmed());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string selected = m_tree->GetSelectedPath();
  // The box showing the tree's selection stands for its bytes.
  if (path.empty()) path = selected;
  else path = orv::KeptOrTyped(selected, path);
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder.
  const bool found = !path.empty() && ::stat(path.c_str(), &st) == 0;
  if (!found || !(S_ISDIR(st.st_mode) || (filesToo && S_ISREG(st.st_mode)))) {
    MessageBoxWithPath(10012, path);
    m_path->setFocus();
    return false;
  }
  out = path;
  return true;
}

void CFolderChoiceBase::OnDriveChanged() {
  const int index = m_combo->currentIndex();
  if (index < 0 || !m_combo->SelectItem(index)) return;
  const std::string root = m_combo->GetItemRoot(index);
  m_tree->SetRoot(root);
  m_tree->SelectPath(root);
}

void CFolderChoiceBase::OnNewFolder() {
  const std::string parent = m_tree->GetSelectedPath();
  if (parent.empty() || !HasNewPcFolderRunner()) return;
  if (RefusesNewFolderOnProtected() && IsDriveWriteProtected(parent)) {
    ShowErrorMessage(10044);
    return;
  }
  std::string created;
  if (Runner()(this, parent, created) != IDOK) return;
  // The parent was listed before the folder existed, so it is read again; only then can SelectPath
  // find the new folder.
  m_tree->RefreshSelected();
  m_tree->SelectPath(created);
}

// ---- Mail import: a package file ----

CFolderBrowseDlg::CFolderBrowseDlg(QWidget* parent) : CFolderChoiceBase(111, IDC_SKIN_OK, parent) {
  m_path->setGeometry(16, 326, 388, 24);
  m_tree->SetFileExtensions({"hvc"});
}

bool CFolderBrowseDlg::OnInitDialog() {
  setWindowTitle(ctl::DialogText(111, 0));
  PlaceButtons();
  m_newFolder->setVisible(m_nMode == 0);
  ShowStart(FileExists(m_strPath) ? m_strPath : m_strFallback);
  return true;
}

// m_strPath follows the selection even before OK, so a caller can take it as the choice only after
// IDOK.
void CFolderBrowseDlg::OnTreeSelChanged(const std::string& path) { m_strPath = path; }

void CFolderBrowseDlg::OnOK() {
  if (TakePath(true, m_strPath)) EndDialog(IDOK);
}

// ---- Mail export: the output folder ----

CFolderSelectDlg2::CFolderSelectDlg2(QWidget* parent) : CFolderChoiceBase(120, IDC_SKIN_OK, parent) {
  m_path->setGeometry(16, 326, 388, 24);
}

bool CFolderSelectDlg2::OnInitDialog() {
  setWindowTitle(ctl::DialogText(120, 0));
  PlaceButtons();
  m_newFolder->setVisible(m_nMode == 0);
  m_newFolder->move(16, m_cancel->y());
  // Mode 0 starts from and returns m_strSecond, other modes m_strPath; OnTreeSelChanged and OnOK
  // make the same choice and must stay in step.
  const std::string& start = m_nMode == 0 ? m_strSecond : m_strPath;
  ShowStart(FileExists(start) ? start : m_strFallback);
  return true;
}

void CFolderSelectDlg2::OnTreeSelChanged(const std::string& path) {
  if (m_nMode == 0) m_strSecond = path;
  else m_strPath = path;
}

void CFolderSelectDlg2::OnOK() {
  if (TakePath(false, m_nMode == 0 ? m_strSecond : m_strPath)) EndDialog(IDOK);
}

// ---- Card-folder list: an alias's name and folder ----

int CheckAliasChoice(const std::string& name, const std::string& path, bool adding, const std::string& prevName,
                     const std::string& prevPath) {
  // The first failing test decides the message, so the order matters: the name comes before the
  // path, and the folder's existence is tested last.
  const CAliasList& aliases = CAliasList::GetInstance();
  if (name.empty()) return 10178;
  // An edit that keeps its name skips the test, since the alias itself is in the list: editing
  // "Work" as "Work" passes, adding a second "Work" gives 10174.
  if ((adding || name != prevName) && aliases.HasName(name)) return 10174;
  if (path.empty()) return 10179;
  if ((adding || path != prevPath) && aliases.HasPath(path)) return 10175;
  if (svc::IsDriveRootPath(path)) return 10173;
  // Case is ignored. "/pc/sd_voice/x" matches the inner test and "/pc/SD_Voice" the ending one,
  // while "/pc/SD_VOICE2" matches neither. The length test keeps size() - 9 from wrapping on a
  // short path.
  const std::string upper = Upper(path);
  if (upper.find("/SD_VOICE/") != std::string::npos ||
      (upper.size() >= 9 && upper.compare(upper.size() - 9, 9, "/SD_VOICE") == 0))
    return 10172;
  if (!svc::IsFolder(path)) return 10012;
  return 0;
}

CFolderSelectDlg::CFolderSelectDlg(QWidget* parent) : CFolderChoiceBase(119, 1190, parent), m_name(new QLineEdit(this)) {
  ctl::SetCtrlId(m_name, 260);
  ctl::SetCtrlId(m_path, 259);
  auto* nameLabel = new QLabel(ctl::DialogText(119, 1), this);
  nameLabel->setGeometry(16, 328, 120, 20);
  m_name->setGeometry(140, 326, 264, 24);
  auto* pathLabel = new QLabel(ctl::DialogText(119, 2), this);
  pathLabel->setGeometry(16, 358, 120, 20);
  m_path->setGeometry(140, 356, 264, 24);
  resize(420, 460);
}

bool CFolderSelectDlg::OnInitDialog() {
  setWindowTitle(ctl::DialogText(119, 0));
  PlaceButtons();
  m_newFolder->move(16, m_cancel->y());
  ShowStart(m_strPrevPath.empty() ? std::string("/") : m_strPrevPath);
  // Set after ShowStart, whose tree selection can already have written m_strSelected through
  // OnTreeSelChanged.
  m_strSelected = m_strPrevPath;
  // With two aliases the suggested name ends in 3. If that name is still in use after an earlier
  // deletion, CheckAliasChoice refuses it at OK.
  if (m_bAdding)
    m_name->setText(ctl::String(10177) + QString::number(CAliasList::GetInstance().GetCount() + 1));
  else
    m_name->setText(QString::fromStdString(m_strPrevName));
  return true;
}

void CFolderSelectDlg::OnTreeSelChanged(const std::string& path) { m_strSelected = path; }

void CFolderSelectDlg::OnOK() {
  // A name of blanks only becomes empty here and is refused with 10178.
  const std::string name = m_name->text().trimmed().toStdString();
  std::string path = orv::NameBytes(m_path->text());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The box showing the tree's selection stands for its bytes.
  path = orv::KeptOrTyped(m_strSelected, path);
  const int refusal = CheckAliasChoice(name, path, m_bAdding != 0, m_strPrevName, m_strPrevPath);
  if (refusal == 10012) {
    MessageBoxWithPath(10012, path);
    return;
  }
  if (refusal) {
    orv::ShowMessageBoxId(refusal, MB_OK);
    return;
  }
  // Written only after the checks passed. A new alias starts as shown, an edited one keeps its
  // tick.
  if (m_pOwner) *m_pOwner = PendingAlias{name, path, m_bAdding ? 1 : m_nPrevShown};
  EndDialog(IDOK);
}

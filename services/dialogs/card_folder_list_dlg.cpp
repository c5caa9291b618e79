/*
 * Shows the folder aliases as a ticked, ordered list and lets the user change it. m_rows owns the
 * entries, and each list row carries a bare pointer to one of them. The button handlers call
 * CollectEntries before they touch m_rows: it reads ticks and order back from the rows and passes
 * them to CAliasList. They then change m_rows and rebuild the rows with Refill. Changes stay in
 * memory until a delete or OK calls SaveAliases.
 */
#include "services/dialogs/card_folder_list_dlg.h"

#include <QCloseEvent>
#include <QDir>
#include <algorithm>
#include <cstdlib>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "services/drive_paths.h"

namespace {
constexpr int IDC_LIST = 210;
constexpr int IDC_UP = 1185;
constexpr int IDC_DOWN = 1180;
constexpr int IDC_ADD = 1155;
constexpr int IDC_DELETE = 1160;
constexpr int IDC_EDIT = 1165;
constexpr int IDC_CARD_OK = 2015;

// Folders shorter than a drive root's text are never tested for existence;
// here that is a drive's own root.
bool FolderIsGone(const std::string& path) { return !svc::IsDriveRootPath(path) && !svc::IsFolder(path); }
}  // namespace

void SaveAliases() {
  if (CAliasList::GetInstance().Save()) return;
  const int id = orv::MessageIdForSystemError(orv::LastError());
  ShowErrorMessage(id == 10040 ? id : 10045);
}

bool HasCardTree(const std::string& folder) {
  const std::string root = media::CardEntryPath(folder, media::kSdVoiceName);
  if (svc::IsFolder(root + "/SD_VC001")) return true;
  QDir dir(QString::fromStdString(root));
  // The last three characters must form a non-zero number: SD_VC012 gives 12 and counts, SD_VC000
  // and SD_VCabc do not.
  for (const QString& name : dir.entryList({"SD_VC*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (name.size() < 3) continue;
    bool ok = false;
    const int number = name.right(3).toInt(&ok);
    if (ok && number != 0) return true;
  }
  return false;
}

CCardFolderListDlg::CCardFolderListDlg(QWidget* parent)
    : MyDialog(102, parent),
      m_list(new CCheckListBoxEx(this)),
      m_ok(new CSkinButton(IDC_CARD_OK, this)),
      m_up(new CSkinButton(IDC_UP, this)),
      m_add(new CSkinButton(IDC_ADD, this)),
      m_down(new CSkinButton(IDC_DOWN, this)),
      m_delete(new CSkinButton(IDC_DELETE, this)),
      m_edit(new CSkinButton(IDC_EDIT, this)) {
  ctl::SetCtrlId(m_list, IDC_LIST);
  resize(440, 330);
  m_list->setGeometry(16, 16, 350, 250);
  connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
  connect(m_list, &CCheckListBoxEx::checkChanged, this, [this] { OnSelChange(); });
  connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_up, &QAbstractButton::clicked, this, &CCardFolderListDlg::OnUp);
  connect(m_down, &QAbstractButton::clicked, this, &CCardFolderListDlg::OnDown);
  connect(m_add, &QAbstractButton::clicked, this, &CCardFolderListDlg::OnAdd);
  connect(m_edit, &QAbstractButton::clicked, this, &CCardFolderListDlg::OnEdit);
  connect(m_delete, &QAbstractButton::clicked, this, &CCardFolderListDlg::OnDelete);
}

CCardFolderListDlg::~CCardFolderListDlg() = default;

bool CCardFolderListDlg::OnInitDialog() {
  setWindowTitle(ctl::DialogText(102, 0));
  m_ok->PlaceFromRight(1);
  m_delete->PlaceFromRight(2);
  m_edit->PlaceFromRight(3);
  m_add->PlaceFromRight(4);
  m_up->LoadBitmapsForId(380, 60);
  m_down->LoadBitmapsForId(380, 60 + 48);
  m_up->setEnabled(false);
  m_down->setEnabled(false);
  CAliasList::GetInstance().GetEntries(m_rows);
  // An alias whose folder no longer exists starts unticked, and CollectEntries later carries that
  // into the saved list.
  for (const auto& entry : m_rows)
    if (FolderIsGone(entry->path)) entry->shown = 0;
  Refill(-1);
  return true;
}

// Rebuilds the rows from m_rows. Signals are blocked because ticking and selecting would otherwise
// run OnSelChange on a half-built list, so the arrows are updated by hand at the end. A value
// outside the list, such as -1, selects nothing.
void CCardFolderListDlg::Refill(int selected) {
  QSignalBlocker block(m_list);
  m_list->clear();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const int row = m_list->AddString(QString::fromStdString(m_rows[i]->name));
    // The row only borrows the pointer: the entry must stay in m_rows for as long as the row
    // refers to it.
    m_list->SetItemDataPtr(row, m_rows[i].get());
    m_list->SetCheck(row, m_rows[i]->shown ? 1 : 0);
  }
  if (selected >= 0 && selected < m_list->count()) m_list->setCurrentRow(selected);
  UpdateArrows();
}

void CCardFolderListDlg::UpdateArrows() {
  const int row = m_list->currentRow(), count = m_list->count();
  m_up->setEnabled(count > 1 && row > 0);
  m_down->setEnabled(count > 1 && row >= 0 && row + 1 < count);
}

// Compares addresses without following the row's pointer, so a row whose entry has left m_rows
// yields null.
std::shared_ptr<AliasEntry> CCardFolderListDlg::EntryAt(int row) const {
  const void* entry = m_list->GetItemDataPtr(row);
  for (const auto& e : m_rows)
    if (e.get() == entry) return e;
  return nullptr;
}

void CCardFolderListDlg::CollectEntries() {
  // The rows in their order, each with the entry its item data points at.
  AliasEntries entries;
  for (int row = 0; row < m_list->count(); ++row) {
    std::shared_ptr<AliasEntry> entry = EntryAt(row);
    if (!entry) continue;
    entry->shown = m_list->GetCheck(row) ? 1 : 0;
    entries.push_back(std::move(entry));
  }
  // The same entry objects move into the new order, so the pointers held by the rows stay valid
  // and no Refill is needed.
  m_rows = std::move(entries);
  CAliasList::GetInstance().SetEntries(m_rows);
}

void CCardFolderListDlg::OnSelChange() {
  const int row = m_list->currentRow();
  if (row < 0) return;
  UpdateArrows();
  const std::shared_ptr<AliasEntry> entry = EntryAt(row);
  // Only a fresh tick on a missing folder is refused; merely selecting such a row, or unticking
  // it, shows nothing.
  if (entry && FolderIsGone(entry->path) && m_list->LastChangeWasCheck() && m_list->GetCheck(row)) {
    std::string text;
    FormatMessageWithPath(text, 10205, entry->name);
    orv::ShowMessageBoxText(10205, text, MB_OK);
    // Taking the tick back must not signal, or this handler would run again.
    QSignalBlocker block(m_list);
    m_list->SetCheck(row, 0);
  }
}

void CCardFolderListDlg::OnUp() {
  const int row = m_list->currentRow();
  if (row <= 0) return;
  // Ticks are read back first, since Refill redraws them from the entries. Moving row 2 up swaps
  // entries 2 and 1 and leaves row 1 selected.
  CollectEntries();
  std::swap(m_rows[row], m_rows[row - 1]);
  Refill(row - 1);
}

void CCardFolderListDlg::OnDown() {
  const int row = m_list->currentRow();
  if (row < 0 || row + 1 >= m_list->count()) return;
  CollectEntries();
  std::swap(m_rows[row], m_rows[row + 1]);
  Refill(row + 1);
}

// The dialog writes into alias through m_pOwner only when its OK accepts the input, so a cancel
// leaves alias unchanged. The previous name and path let an edit keep its own values without
// counting as duplicates.
int CCardFolderListDlg::RunFolderSelect(bool adding, PendingAlias& alias) {
  if (runFolderSelect) return runFolderSelect(adding, alias);
  CFolderSelectDlg dialog(this);
  dialog.m_bAdding = adding ? 1 : 0;
  dialog.m_pOwner = &alias;
  dialog.m_strPrevName = alias.name;
  dialog.m_strPrevPath = alias.path;
  dialog.m_nPrevShown = alias.shown;
  return dialog.DoModal();
}

void CCardFolderListDlg::OnAdd() {
  // CAliasList must be current before the dialog runs, because the dialog checks duplicates and
  // numbers its suggested name from it.
  CollectEntries();
  PendingAlias alias{"", m_strSoundDrive, 1};
  if (RunFolderSelect(true, alias) != IDOK) return;
  if (!HasCardTree(alias.path)) {
    if (IsDriveWriteProtected(alias.path)) {
      ShowErrorMessage(10044);
      return;
    }
    CreateDefaultCardFolder(alias.path);
  }
  m_rows.insert(m_rows.begin(), std::make_shared<AliasEntry>(AliasEntry{alias.name, alias.path, 1}));
  Refill(0);
  CollectEntries();
}

void CCardFolderListDlg::OnEdit() {
  const int row = m_list->currentRow();
  if (row < 0) {
    orv::ShowMessageBoxId(10176, MB_OK);
    return;
  }
  CollectEntries();
  const std::shared_ptr<AliasEntry> entry = EntryAt(row);
  if (!entry) return;
  PendingAlias alias{entry->name, entry->path, entry->shown};
  if (RunFolderSelect(false, alias) != IDOK) return;
  *std::find(m_rows.begin(), m_rows.end(), entry) = std::make_shared<AliasEntry>(AliasEntry{alias.name, alias.path, alias.shown});
  // The entry was replaced by a new object while the row still points at the old one; without the
  // refill the next CollectEntries would find no entry for the row and drop the alias.
  Refill(row);
  CollectEntries();
}

void CCardFolderListDlg::OnDelete() {
  const int row = m_list->currentRow();
  if (row < 0) {
    orv::ShowMessageBoxId(10176, MB_OK);
    return;
  }
  CollectEntries();
  const std::shared_ptr<AliasEntry> entry = EntryAt(row);
  if (!entry || orv::ShowMessageBoxId(10171, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  const std::string path = entry->path;
  const std::string cardRoot = media::CardEntryPath(path, media::kSdVoiceName);
  // Recordings are asked about whether the index lists them or only their
  // files are there (a damaged index).
  const bool recordings = CAliasList::GetInstance().HasVoiceFolders(path) || CountVoiceFilesInTree(cardRoot) > 0;
  if (recordings && orv::ShowMessageBoxId(10109, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  // Only the tree at cardRoot is deleted, not the rest of the alias's folder. It goes before the
  // alias does, so a failure leaves the row in place.
  if (!DeleteFolderTree(cardRoot)) {
    MessageBoxWithPath(10045, cardRoot);
    return;
  }
  m_rows.erase(std::find(m_rows.begin(), m_rows.end(), entry));
  Refill(-1);
  if (forgetDrive) forgetDrive(path + "/");
  // The shortened list is handed over before SaveAliases, which writes what CAliasList holds;
  // earlier unsaved adds, edits and ticks are written with it.
  CollectEntries();
  // The alias is gone with its card tree: the file must not keep it.
  SaveAliases();
  m_up->setEnabled(false);
  m_down->setEnabled(false);
}

void CCardFolderListDlg::OnOK() {
  CollectEntries();
  SaveAliases();
  // Set before EndDialog, so that a close event it leads to passes through instead of saving a
  // second time.
  m_bSaved = true;
  if (aliasesSaved) aliasesSaved();
  EndDialog(IDOK);
}

void CCardFolderListDlg::closeEvent(QCloseEvent* event) {
  // Closing by the frame saves like OK.
  if (!m_bSaved && result() == 0) {
    event->ignore();
    OnOK();
    return;
  }
  MyDialog::closeEvent(event);
}

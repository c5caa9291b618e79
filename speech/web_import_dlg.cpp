/*
 * Lets the user pick a web address and hands the text of its page to a callback. HpDlg reads the
 * address history from the settings when it is built and writes it back in its destructor; UrlDlg
 * edits that same list by reference, and FavoritesDlg reads link files and sends the chosen
 * address back to HpDlg. A page is either opened in the browser or fetched on a worker thread. Two
 * replaceable functions let a test stand in for the browser and the modal loop.
 */
#include "speech/web_import_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFileIconProvider>
#include <QListWidget>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <charconv>
#include <map>
#include <memory>
#include <thread>

#include "foundation/controls/skin.h"
#include "foundation/filetree.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "speech/popups.h"
#include "speech/web_text.h"

namespace talvex {

namespace {
UrlOpener& Opener() {
  static UrlOpener opener;
  return opener;
}
constexpr char kSection[] = "URL";
}  // namespace

void SetUrlOpenerForTest(UrlOpener opener) { Opener() = std::move(opener); }

namespace {
std::function<void(HpDlg&)>& Runner() {
  static std::function<void(HpDlg&)> runner;
  return runner;
}
}  // namespace

void SetWebDialogRunnerForTest(std::function<void(HpDlg&)> runner) { Runner() = std::move(runner); }

void RunWebDialog(HpDlg& dlg) {
  if (Runner()) Runner()(dlg);
  else dlg.exec();
}

bool OpenInBrowser(const QUrl& url) {
  if (Opener()) return Opener()(url);
  return QDesktopServices::openUrl(url);
}

QString FavoritesFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Orvatell/Favorites";
}

// Returns the first URL entry of the [InternetShortcut] section, or an empty string when the file
// cannot be opened, is over 65536 bytes or has no such entry.
QString ReadLinkFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return {};
  bool section = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    // A line that starts with a bracket decides anew, so a URL entry in another section is
    // ignored.
    if (line.startsWith('[')) section = line.compare("[InternetShortcut]", Qt::CaseInsensitive) == 0;
    else if (section && line.startsWith("URL=", Qt::CaseInsensitive)) return line.mid(4).trimmed();
  }
  return {};
}

HpDlg::HpDlg(std::function<void(const QString&)> receiver, QWidget* parent)
    : QDialog(parent), m_receiver(std::move(receiver)) {
  setWindowTitle(ctl::String(12420));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(ctl::String(12692), this));
  m_pAddress = new QComboBox(this);
  m_pAddress->setEditable(true);
  m_pAddress->setMinimumWidth(420);
  // Without this, Enter in the edit field would add an item that m_history does not have.
  m_pAddress->setInsertPolicy(QComboBox::NoInsert);
  // The addresses "1" to "count" that are there, in number order; a damaged
  // count does not make the dialog walk through numbers that hold nothing.
  const int count = std::max(0, orv::GetProfileInt(kSection, "count", 0));
  std::map<int, QString> stored;
  for (const orv::SettingsKey::Value& value : orv::AppProfile().Values(kSection)) {
    int n = 0;
    const char* end = value.name.data() + value.name.size();
    const auto [last, error] = std::from_chars(value.name.data(), end, n);
    // from_chars must use up the whole name, and the name must be the plain form of its number:
    // "1x" fails the first test and "01" the last, so two names cannot claim one number.
    if (error != std::errc() || last != end || n < 1 || n > count || value.binary || value.name != std::to_string(n))
      continue;
    stored[n] = QString::fromUtf8(reinterpret_cast<const char*>(value.data.data()), static_cast<qsizetype>(value.data.size()));
  }
  // The highest number found, not how many there are. With 1 and 3 filled and 2 empty, the history
  // has two entries and this is 3, so the destructor writes 1 and 2 and deletes 3.
  m_nStoredCount = stored.empty() ? 0 : stored.rbegin()->first;
  for (const auto& [n, address] : stored)
    if (!address.isEmpty()) m_history << address;
  FillAddresses();
  m_pAddress->setCurrentText(m_history.isEmpty() ? QString("https://") : m_history.front());
  row->addWidget(m_pAddress, 1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  auto* go = new QPushButton(ctl::String(12693), this);
  auto* history = new QPushButton(ctl::String(12696), this);
  auto* favorites = new QPushButton(ctl::String(12697), this);
  auto* take = new QPushButton(ctl::String(12694), this);
  auto* cancel = new QPushButton(ctl::String(12695), this);
  buttons->addWidget(history);
  buttons->addWidget(favorites);
  buttons->addStretch();
  buttons->addWidget(go);
  buttons->addWidget(take);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(go, &QPushButton::clicked, this, [this] { OnGo(); });
  connect(history, &QPushButton::clicked, this, [this] { OnEditList(); });
  connect(favorites, &QPushButton::clicked, this, [this] { OnFavorites(); });
  connect(take, &QPushButton::clicked, this, [this] { OnTakeText(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs however the dialog was closed, so addresses added or edited are kept after Cancel too.
HpDlg::~HpDlg() {
  // The history as it is now; values beyond its end are removed.
  orv::WriteProfileInt(kSection, "count", static_cast<int>(m_history.size()));
  for (int i = 0; i < m_history.size(); ++i)
    orv::WriteProfileString(kSection, std::to_string(i + 1), m_history[i].toStdString());
  for (int i = static_cast<int>(m_history.size()) + 1; i <= m_nStoredCount; ++i)
    orv::AppProfile().DeleteValue(kSection, std::to_string(i));
}

void HpDlg::FillAddresses() {
  m_pAddress->clear();
  m_pAddress->addItems(m_history);
}

QString HpDlg::CheckedAddress() {
  const QString address = m_pAddress->currentText().trimmed();
  if (!IsWebAddress(address)) {
    orv::ShowMessageBoxId(kMsgBadAddress, MB_OK | MB_ICONEXCLAMATION);
    return {};
  }
  return address;
}

// Serves typed addresses and FavoritesDlg. The check comes first in the condition, so a refused
// address does not reach the browser, and one the browser does not open is not added to the
// history.
bool HpDlg::OpenAddress(const QString& address) {
  // A favourite's address is checked as a typed one.
  if (!IsWebAddress(address) || !OpenInBrowser(QUrl(address))) {
    orv::ShowMessageBoxId(kMsgBadAddress, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (!m_history.contains(address, Qt::CaseInsensitive)) {
    m_history << address;
    m_pAddress->addItem(address);
  }
  m_pAddress->setCurrentText(address);
  return true;
}

bool HpDlg::OnGo() {
  const QString address = CheckedAddress();
  return !address.isEmpty() && OpenAddress(address);
}

void HpDlg::OnEditList() {
  const QString before = m_pAddress->currentText();
  // The index can still point at an item after its text has been typed over, so the text is
  // compared as well.
  const bool picked = m_pAddress->currentIndex() >= 0 && m_pAddress->itemText(m_pAddress->currentIndex()) == before;
  UrlDlg edit(m_history, this);
  if (RunModal(edit) != QDialog::Accepted) return;
  FillAddresses();
  // A plain indexOf would be case-sensitive. The anchors demand the whole text, and the escape
  // keeps characters such as "." and "?" literal.
  const int again = static_cast<int>(m_history.indexOf(QRegularExpression(
      "^" + QRegularExpression::escape(before) + "$", QRegularExpression::CaseInsensitiveOption)));
  // An address still in the history is selected again; one picked from the list but deleted since
  // gives way to the first entry; typed text is put back as it was.
  if (again >= 0) m_pAddress->setCurrentIndex(again);
  else if (picked && !m_history.isEmpty()) m_pAddress->setCurrentIndex(0);
  else m_pAddress->setCurrentText(before);
}

void HpDlg::OnFavorites() {
  FavoritesDlg favorites(*this, this);
  RunModal(favorites);
}

bool HpDlg::OnTakeText() {
  if (m_bFetching) return false;  // Take Text again while a page is on its way
  const QString address = CheckedAddress();
  if (address.isEmpty()) return false;
  // The page is fetched and converted on a worker thread; this one keeps
  // the windows alive and offers Cancel in a progress window.
  std::atomic<bool> cancel{false}, done{false};
  // Written by the worker and read here after join. The worker holds references to these locals,
  // so it must be joined before the function is left.
  WebText page;
  std::thread worker([&] {
    page = FetchWebText(address, 20000, 8u << 20, &cancel);
    // Set after page is filled in, since it ends the waiting loop.
    done = true;
  });
  m_bFetching = true;
  {
    std::unique_ptr<IProgress> progress = CreateProgress(this, false);
    progress->SetMessage(address.toStdString());
    // Cancel does not leave the loop: it sets the flag handed to FetchWebText, and the loop goes
    // on until the worker has its result.
    while (!done.load()) {
      if (progress->CheckCancel()) cancel = true;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // processEvents returns at once when nothing is pending; the pause keeps the loop from using
      // a full core.
      if (!done.load()) QThread::msleep(10);
    }
    progress->Close();
  }
  worker.join();
  m_bFetching = false;
  if (page.cancelled) return false;
  // A fetched page with nothing but blanks counts as unreadable too, with an empty reason in the
  // message.
  if (!page.ok || page.text.trimmed().isEmpty()) {
    orv::ShowMessageBoxText(kMsgPageUnreadable,
                            ctl::String(kMsgPageUnreadable).arg(page.ok ? QString() : page.error).toStdString(), MB_OK);
    return false;
  }
  m_receiver(page.text);
  accept();
  return true;
}

// ---------------------------------------------------------------------------
// UrlDlg

UrlDlg::UrlDlg(QStringList& history, QWidget* parent) : QDialog(parent), m_history(history) {
  setWindowTitle(ctl::DialogText(kTemplate, 0));
  auto* layout = new QHBoxLayout(this);
  m_pList = new QListWidget(this);
  ctl::SetCtrlId(m_pList, IDC_LIST);
  m_pList->addItems(history);
  m_pList->setMinimumWidth(380);
  layout->addWidget(m_pList, 1);
  auto* column = new QVBoxLayout;
  for (int id : std::initializer_list<int>{IDC_UP, IDC_DOWN, IDC_DELETE, 0, IDC_OK, IDC_CANCEL}) {
    if (!id) {
      column->addStretch();
      continue;
    }
    auto* button = new QPushButton(ctl::DialogText(kTemplate, id), this);
    ctl::SetCtrlId(button, id);
    m_buttons[id] = button;
    column->addWidget(button);
  }
  layout->addLayout(column);
  connect(m_buttons[IDC_UP], &QPushButton::clicked, this, [this] { OnUp(); });
  connect(m_buttons[IDC_DOWN], &QPushButton::clicked, this, [this] { OnDown(); });
  connect(m_buttons[IDC_DELETE], &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_buttons[IDC_OK], &QPushButton::clicked, this, [this] { OnOk(); });
  connect(m_buttons[IDC_CANCEL], &QPushButton::clicked, this, &QDialog::reject);
  connect(m_pList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

QPushButton* UrlDlg::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

// The row must be current and selected. With three rows, row 0 cannot go up and row 2 cannot go
// down.
void UrlDlg::UpdateButtons() {
  const int row = m_pList->currentRow();
  const bool any = row >= 0 && m_pList->currentItem() && m_pList->currentItem()->isSelected();
  m_buttons[IDC_DELETE]->setEnabled(any);
  m_buttons[IDC_UP]->setEnabled(any && row > 0);
  m_buttons[IDC_DOWN]->setEnabled(any && row < m_pList->count() - 1);
}

void UrlDlg::OnUp() {
  const int row = m_pList->currentRow();
  if (row <= 0) return;
  m_pList->insertItem(row - 1, m_pList->takeItem(row));
  m_pList->setCurrentRow(row - 1);
  UpdateButtons();
}

void UrlDlg::OnDown() {
  const int row = m_pList->currentRow();
  if (row < 0 || row >= m_pList->count() - 1) return;
  // Taking the item moves the later rows up by one, so row + 1 lies behind the old neighbour:
  // taking A from A, B, C leaves B, C, and inserting at 1 gives B, A, C.
  m_pList->insertItem(row + 1, m_pList->takeItem(row));
  m_pList->setCurrentRow(row + 1);
  UpdateButtons();
}

void UrlDlg::OnDelete() {
  const int row = m_pList->currentRow();
  if (row < 0) return;
  if (orv::ShowMessageBoxId(kMsgDeleteAddress, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // An item taken out no longer belongs to the list, so it is deleted here.
  delete m_pList->takeItem(row);
  m_pList->setCurrentRow(-1);
  UpdateButtons();
}

void UrlDlg::OnOk() {
  m_history.clear();
  for (int row = 0; row < m_pList->count(); ++row) m_history << m_pList->item(row)->text();
  accept();
}

// ---------------------------------------------------------------------------
// FavoritesDlg

FavoritesDlg::FavoritesDlg(HpDlg& owner, QWidget* parent) : QDialog(parent), m_owner(owner) {
  setWindowTitle(ctl::DialogText(kTemplate, 0));
  auto* layout = new QVBoxLayout(this);
  m_pTree = new QTreeWidget(this);
  ctl::SetCtrlId(m_pTree, 246);
  m_pTree->setHeaderHidden(true);
  m_pTree->setMinimumSize(320, 300);
  layout->addWidget(m_pTree);
  auto* open = new QPushButton(ctl::DialogText(kTemplate, 12085), this);
  ctl::SetCtrlId(open, 12085);
  layout->addWidget(open, 0, Qt::AlignHCenter);
  connect(open, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnOk(); });
  const QString folder = FavoritesFolder();
  QDir().mkpath(folder);
  Fill(folder, nullptr);
  // Sorting does not disturb the links, because the items carry their index into m_links with
  // them.
  m_pTree->sortItems(0, Qt::AscendingOrder);
}

// Walks the folder tree depth first; a null parentItem means the top level of the tree widget.
void FavoritesDlg::Fill(const QString& folder, void* parentItem) {
  auto* parent = static_cast<QTreeWidgetItem*>(parentItem);
  QFileIconProvider icons;
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // A link back to a parent folder would also make the recursion endless.
    if (entry.isSymLink()) continue;  // nothing outside the folder
    const bool isFolder = entry.isDir();
    // Links are the files whose names end in "url" in small letters.
    if (!isFolder && !entry.fileName().endsWith("url", Qt::CaseSensitive)) continue;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
    item->setText(0, isFolder ? entry.fileName() : entry.completeBaseName());
    item->setIcon(0, icons.icon(entry));
    if (isFolder) {
      item->setData(0, Qt::UserRole, -1);
      Fill(entry.filePath(), item);
    } else {
      // The size before the append is the index the path is about to get; folders hold -1 instead,
      // which OnOk tests.
      item->setData(0, Qt::UserRole, static_cast<int>(m_links.size()));
      m_links << entry.filePath();
    }
  }
}

void FavoritesDlg::OnOk() {
  QTreeWidgetItem* item = m_pTree->currentItem();
  if (!item) return;
  const int link = item->data(0, Qt::UserRole).toInt();
  if (link < 0 || link >= m_links.size()) return;  // a folder
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Empty when no address can be read; OpenAddress then shows its message, and this dialog closes
  // either way.
  const QString address = ReadLinkFile(m_links[link]);
  QApplication::restoreOverrideCursor();
  m_owner.OpenAddress(address);
  accept();
}

}  // namespace talvex

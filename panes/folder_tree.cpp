#include "panes/folder_tree.h"

#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/paths.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder's identity on its disk, through links.
bool Identity(const QString& path, dev_t& dev, ino_t& ino) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}
}  // namespace

CFolderTreeCtrl::CFolderTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
  // A closed branch is read again when it opens next.
  connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    qDeleteAll(item->takeChildren());
    item->setData(0, kFilledRole, false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    emit pathSelected(item ? item->data(0, kPathRole).toString() : QString());
  });
}

std::vector<std::string> CFolderTreeCtrl::PcRoots() {
  std::vector<std::string> roots;
  auto add = [&roots](std::string root) {
    root = WithoutSlash(root);
    if (!root.empty() && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  };
  add(QDir::homePath().toStdString());
  for (const orv::DriveInfo& drive : orv::ListDrives()) add(drive.root);
  return roots;
}

QTreeWidgetItem* CFolderTreeCtrl::AddChild(QTreeWidgetItem* parent, const QString& name, const QString& path,
                                           bool folder) {
  auto* item = new QTreeWidgetItem(QStringList{name});
  item->setData(0, kPathRole, path);
  item->setData(0, kFolderRole, folder);
  item->setIcon(0, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
  // Only a folder with something to list below it shows the arrow.
  if (folder)
    item->setChildIndicatorPolicy(HasSubfolders(path) ? QTreeWidgetItem::ShowIndicator
                                                      : QTreeWidgetItem::DontShowIndicator);
  if (parent) parent->addChild(item);
  else addTopLevelItem(item);
  return item;
}

QStringList CFolderTreeCtrl::FilePatterns() const {
  QStringList patterns;
  for (const QString& e : m_extensions) patterns << "*." + e;
  return patterns;
}

bool CFolderTreeCtrl::HasSubfolders(const QString& path) const {
  // What Fill would list: a visible folder, or a file of the listed kinds.
  if (QDirIterator(path, QDir::Dirs | QDir::NoDotAndDotDot).hasNext()) return true;
  return !m_extensions.isEmpty() && QDirIterator(path, FilePatterns(), QDir::Files).hasNext();
}

void CFolderTreeCtrl::Reread(QTreeWidgetItem* item) {
  qDeleteAll(item->takeChildren());
  item->setData(0, kFilledRole, false);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  Fill(item);
}

void CFolderTreeCtrl::SetRoot(const std::string& root) {
  clear();
  m_root = WithoutSlash(root.empty() ? std::string("/") : root);
  QTreeWidgetItem* top = AddChild(nullptr, QString::fromStdString(m_root), QString::fromStdString(m_root), true);
  top->setExpanded(true);
  Fill(top);
}

void CFolderTreeCtrl::SetRoots(const std::vector<std::string>& roots) {
  clear();
  m_root.clear();
  for (const std::string& r : roots) {
    const std::string root = WithoutSlash(r);
    if (m_root.empty()) m_root = root;
    const QString path = QString::fromStdString(root);
    QString name = path == QDir::homePath() ? QDir::home().dirName() : path;
    AddChild(nullptr, name, path, true);
  }
}

bool CFolderTreeCtrl::LeadsAbove(QTreeWidgetItem* item) const {
  dev_t dev;
  ino_t ino;
  if (!Identity(item->data(0, kPathRole).toString(), dev, ino)) return false;
  for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
    dev_t d;
    ino_t i;
    if (Identity(up->data(0, kPathRole).toString(), d, i) && d == dev && i == ino) return true;
  }
  return false;
}

void CFolderTreeCtrl::Fill(QTreeWidgetItem* item) {
  if (!item || item->data(0, kFilledRole).toBool() || !item->data(0, kFolderRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  const QString path = item->data(0, kPathRole).toString();
  if (!LeadsAbove(item)) {
    QDir dir(path);
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : folders) AddChild(item, f.fileName(), f.absoluteFilePath(), true);
    if (!m_extensions.isEmpty()) {
      dir.setNameFilters(FilePatterns());
      for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        AddChild(item, f.fileName(), f.absoluteFilePath(), false);
    }
  }
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

bool CFolderTreeCtrl::SelectPath(const std::string& path) {
  const QString want = QDir::cleanPath(QString::fromStdString(path));
  // The root holding the path (the longest one, as the home lies on a volume).
  QTreeWidgetItem* item = nullptr;
  QString root;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QString r = topLevelItem(i)->data(0, kPathRole).toString();
    bool holds = want == r || want.startsWith(r == "/" ? r : r + "/");
    if (holds && r.size() > root.size()) {
      item = topLevelItem(i);
      root = r;
    }
  }
  if (!item) {
    if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
    return false;
  }
  // Each branch on the way is read from the disk again, so a folder made
  // outside the program since it was last opened is found. The selection
  // is reported once, where the walk ends.
  const QString before = QString::fromStdString(GetSelectedPath());
  const QStringList parts = want.mid(root.size()).split('/', Qt::SkipEmptyParts);
  {
    QSignalBlocker block(this);
    for (const QString& part : parts) {
      Reread(item);
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < item->childCount() && !next; ++i)
        if (item->child(i)->text(0) == part) next = item->child(i);
      if (!next) break;
      item->setExpanded(true);
      item = next;
    }
    if (item->data(0, kPathRole).toString() == want) {
      Reread(item);
      if (item->childCount() > 0) item->setExpanded(true);
    }
    setCurrentItem(item);
  }
  scrollToItem(item);
  const QString reached = item->data(0, kPathRole).toString();
  if (reached != before) emit pathSelected(reached);
  return reached == want;
}

std::string CFolderTreeCtrl::GetSelectedPath() const {
  QTreeWidgetItem* item = currentItem();
  return item ? item->data(0, kPathRole).toString().toStdString() : std::string();
}

bool CFolderTreeCtrl::IsRootSelected() const {
  QTreeWidgetItem* item = currentItem();
  return item && !item->parent();
}

void CFolderTreeCtrl::RefreshSelected() {
  if (QTreeWidgetItem* item = currentItem()) Reread(item);
}

void CFolderTreeCtrl::Refresh() {
  const std::string selected = GetSelectedPath();
  std::vector<std::string> roots;
  for (int i = 0; i < topLevelItemCount(); ++i) roots.push_back(topLevelItem(i)->data(0, kPathRole).toString().toStdString());
  if (roots.size() == 1 && topLevelItem(0)->isExpanded()) SetRoot(roots[0]);
  else SetRoots(roots);
  if (!selected.empty()) SelectPath(selected);
}

void CFolderTreeCtrl::SetActive(bool active) {
  m_active = active;
  viewport()->update();
}

void CFolderTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  QPalette& pal = o.palette;
  const QColor selection = m_active ? QColor(255, 194, 76) : QColor(178, 179, 187);
  pal.setColor(QPalette::Highlight, selection);
  pal.setColor(QPalette::HighlightedText, Qt::black);
  pal.setColor(QPalette::Base, QColor(237, 239, 250));
  QTreeWidget::drawRow(painter, o, index);
}

void CFolderTreeCtrl::mousePressEvent(QMouseEvent* event) {
  if (m_pcPane && !m_active) PaneHost().SetActiveList(kListPc, 1, 1);
  QTreeWidget::mousePressEvent(event);
}

void CFolderTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_pcPane) return QTreeWidget::contextMenuEvent(event);
  // The menu's commands act on the active pane: asked for by the keyboard
  // while another pane was the active one, the tree becomes it first, as
  // with a click.
  if (!m_active) PaneHost().SetActiveList(kListPc, 1, 1);
  const std::string path = GetSelectedPath();
  panes::PcFolderMenuState s = panes::PcFolderMenuStateFor(
      currentItem() != nullptr, IsRootSelected(), !path.empty() && IsDriveWriteProtected(path));
  if (!PaneHost().HasPcFileOperations()) s = {};
  QMenu menu(this);
  auto add = [&](int id, bool enabled) {
    QAction* action = menu.addAction(panes::MenuText(3281, id));
    action->setData(id);
    action->setEnabled(enabled);
  };
  add(ID_PCFOLDER_NEW, s.newFolder);
  add(ID_PCFOLDER_RENAME, s.rename);
  add(ID_PCFOLDER_DELETE, s.del);
  if (QAction* chosen = menu.exec(event->globalPos())) PaneHost().PcFolderCommand(chosen->data().toInt());
  event->accept();
}

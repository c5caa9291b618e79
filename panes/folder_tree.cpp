#include "panes/folder_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/file_names.h"
#include "foundation/paths.h"
#include "panes/pane_host.h"
#include "panes/pane_util.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"

namespace {
// An item's path is the bytes of the file system (a QByteArray); its text
// is made from them only for the eye.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string PathOf(const QTreeWidgetItem* item) { return item->data(0, kPathRole).toByteArray().toStdString(); }

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The path with "." and empty components dropped and ".." taken back, byte
// for byte.
std::string CleanPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  const bool absolute = !path.empty() && path[0] == '/';
  std::string clean = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) clean += (i ? "/" : "") + parts[i];
  return clean.empty() ? std::string(".") : clean;
}

// The folder's identity on its disk, through links.
bool Identity(const std::string& path, dev_t& dev, ino_t& ino) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

bool HasExtension(const std::string& name, const QStringList& extensions) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const QString extension = orv::ShownName(name.substr(dot + 1));
  for (const QString& e : extensions)
    if (extension.compare(e, Qt::CaseInsensitive) == 0) return true;
  return false;
}

struct Entry {
  std::string name;
  bool folder;
};

// The entries of a folder the tree shows, in the folder's order: folders
// (and links to folders) and, with extensions, regular files of those
// kinds; hidden names left out. `first` stops at the first one.
std::vector<Entry> ListEntries(const std::string& path, const QStringList& extensions, bool first = false) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return entries;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st {};
    if (::stat(Join(path, name).c_str(), &st) != 0) continue;
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !(S_ISREG(st.st_mode) && !extensions.isEmpty() && HasExtension(name, extensions))) continue;
    entries.push_back({name, folder});
    if (first) break;
  }
  ::closedir(dir);
  return entries;
}

// By the shown name without regard to case, then by the bytes.
void SortByName(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int c = orv::ShownName(a.name).compare(orv::ShownName(b.name), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.name < b.name;
  });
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
    emit pathSelected(item ? orv::ShownName(PathOf(item)) : QString());
  });
}

std::vector<std::string> CFolderTreeCtrl::PcRoots() {
  std::vector<std::string> roots;
  auto add = [&roots](std::string root) {
    root = WithoutSlash(root);
    if (!root.empty() && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  };
  const char* home = std::getenv("HOME");
  add(home && *home ? std::string(home) : QDir::homePath().toStdString());
  for (const orv::DriveInfo& drive : orv::ListDrives()) add(drive.root);
  return roots;
}

QTreeWidgetItem* CFolderTreeCtrl::AddChild(QTreeWidgetItem* parent, const QString& name, const std::string& path,
                                           bool folder) {
  auto* item = new QTreeWidgetItem(QStringList{name});
  item->setData(0, kPathRole, QByteArray::fromStdString(path));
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

bool CFolderTreeCtrl::HasSubfolders(const std::string& path) const {
  // What Fill would list: a visible folder, or a file of the listed kinds.
  return !ListEntries(path, m_extensions, true).empty();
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
  QTreeWidgetItem* top = AddChild(nullptr, orv::ShownName(m_root), m_root, true);
  top->setExpanded(true);
  Fill(top);
}

void CFolderTreeCtrl::SetRoots(const std::vector<std::string>& roots) {
  clear();
  m_root.clear();
  for (const std::string& r : roots) {
    const std::string root = WithoutSlash(r);
    if (m_root.empty()) m_root = root;
    const QString shown = orv::ShownName(root);
    const QString name = shown == QDir::homePath() ? QDir::home().dirName() : shown;
    AddChild(nullptr, name, root, true);
  }
}

bool CFolderTreeCtrl::LeadsAbove(QTreeWidgetItem* item) const {
  dev_t dev;
  ino_t ino;
  if (!Identity(PathOf(item), dev, ino)) return false;
  for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
    dev_t d;
    ino_t i;
    if (Identity(PathOf(up), d, i) && d == dev && i == ino) return true;
  }
  return false;
}

void CFolderTreeCtrl::Fill(QTreeWidgetItem* item) {
  if (!item || item->data(0, kFilledRole).toBool() || !item->data(0, kFolderRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  const std::string path = PathOf(item);
  if (!LeadsAbove(item)) {
    // Folders first, then the files, each by name.
    std::vector<Entry> entries = ListEntries(path, m_extensions);
    SortByName(entries);
    std::stable_partition(entries.begin(), entries.end(), [](const Entry& e) { return e.folder; });
    for (const Entry& e : entries) AddChild(item, orv::ShownName(e.name), Join(path, e.name), e.folder);
  }
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

bool CFolderTreeCtrl::SelectPath(const std::string& path) {
  const std::string want = CleanPath(path);
  // The root holding the path (the longest one, as the home lies on a volume).
  QTreeWidgetItem* item = nullptr;
  std::string root;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const std::string r = PathOf(topLevelItem(i));
    bool holds = want == r || want.starts_with(r == "/" ? r : r + "/");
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
  // is reported once, where the walk ends. Names are matched by their bytes.
  const std::string before = GetSelectedPath();
  std::vector<std::string> parts;
  for (size_t start = root.size(); start < want.size();) {
    size_t end = want.find('/', start);
    if (end == std::string::npos) end = want.size();
    if (end > start) parts.push_back(want.substr(start, end - start));
    start = end + 1;
  }
  {
    QSignalBlocker block(this);
    for (const std::string& part : parts) {
      Reread(item);
      const std::string childPath = Join(PathOf(item), part);
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < item->childCount() && !next; ++i)
        if (PathOf(item->child(i)) == childPath) next = item->child(i);
      if (!next) break;
      item->setExpanded(true);
      item = next;
    }
    if (PathOf(item) == want) {
      Reread(item);
      if (item->childCount() > 0) item->setExpanded(true);
    }
    setCurrentItem(item);
  }
  scrollToItem(item);
  const std::string reached = PathOf(item);
  if (reached != before) emit pathSelected(orv::ShownName(reached));
  return reached == want;
}

std::string CFolderTreeCtrl::GetSelectedPath() const {
  QTreeWidgetItem* item = currentItem();
  return item ? PathOf(item) : std::string();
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
  for (int i = 0; i < topLevelItemCount(); ++i) roots.push_back(PathOf(topLevelItem(i)));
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

/*
 * Shows the folders below one root as a tree that is read from disk piece by piece. SetRoot
 * creates the top item, and Fill lists a folder when it is first expanded or walked through by
 * SelectPath. Each item stores its full path, whether it was filled and whether it is a folder.
 * When another item becomes current, pathSelected passes on its path.
 */
#include "services/dialogs/folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

CFolderTreeCtrl::CFolderTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
  // The item is null when the tree loses its current item, as on clear(), and that change is not
  // reported.
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    if (item) emit pathSelected(item->data(0, kPathRole).toString());
  });
}

QTreeWidgetItem* CFolderTreeCtrl::AddChild(QTreeWidgetItem* parent, const QString& name, const QString& path,
                                           bool folder) {
  auto* item = new QTreeWidgetItem(QStringList{name});
  item->setData(0, kPathRole, path);
  item->setData(0, kFolderRole, folder);
  item->setIcon(0, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
  // The expand mark is shown before the children are known; without it the user could not open the
  // folder and so trigger Fill.
  if (folder) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (parent) parent->addChild(item);
  else addTopLevelItem(item);
  return item;
}

void CFolderTreeCtrl::SetRoot(const std::string& root) {
  clear();
  m_root = WithoutSlash(root.empty() ? std::string("/") : root);
  QTreeWidgetItem* top = AddChild(nullptr, QString::fromStdString(m_root), QString::fromStdString(m_root), true);
  top->setExpanded(true);
  Fill(top);
}

void CFolderTreeCtrl::Fill(QTreeWidgetItem* item) {
  if (!item || item->data(0, kFilledRole).toBool() || !item->data(0, kFolderRole).toBool()) return;
  // Set before reading, so the folder is listed once; later changes on disk appear only after
  // RefreshSelected.
  item->setData(0, kFilledRole, true);
  const QString path = item->data(0, kPathRole).toString();
  QFileInfo self(path);
  if (self.isSymLink()) return;  // never walked into
  QDir dir(path);
  const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& f : folders) AddChild(item, f.fileName(), f.absoluteFilePath(), true);
  if (!m_extensions.isEmpty()) {
    QStringList patterns;
    for (const QString& e : m_extensions) patterns << "*." + e;
    // The filters are set after the folders were listed, as QDir would apply them to the folder
    // names as well.
    dir.setNameFilters(patterns);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
      AddChild(item, f.fileName(), f.absoluteFilePath(), false);
  }
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

bool CFolderTreeCtrl::SelectPath(const std::string& path) {
  QTreeWidgetItem* item = topLevelItem(0);
  if (!item) return false;
  const QString want = QDir::cleanPath(QString::fromStdString(path));
  const QString root = QString::fromStdString(m_root);
  bool exact = want == root;
  // The added slash keeps root "/media/cd" from matching "/media/cd2"; root "/" already ends in
  // one.
  if (!exact && !want.startsWith(root == "/" ? root : root + "/")) {
    setCurrentItem(item);
    return false;
  }
  // Below root "/home", the path "/home/a/b" splits into a and b; the root itself gives no parts
  // and is selected directly.
  const QStringList parts = want.mid(root.size()).split('/', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    Fill(item);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i)
      if (item->child(i)->text(0) == part) next = item->child(i);
    // A missing part ends the walk: the deepest folder found is selected and the result is false.
    if (!next) break;
    item->setExpanded(true);
    item = next;
  }
  setCurrentItem(item);
  scrollToItem(item);
  return item->data(0, kPathRole).toString() == want;
}

std::string CFolderTreeCtrl::GetSelectedPath() const {
  QTreeWidgetItem* item = currentItem();
  return item ? item->data(0, kPathRole).toString().toStdString() : std::string();
}

void CFolderTreeCtrl::RefreshSelected() {
  QTreeWidgetItem* item = currentItem();
  if (!item) return;
  // takeChildren hands over ownership, so the items are deleted here. Resetting the flag lets Fill
  // read again, and the expand mark is restored because an earlier empty read may have removed it.
  qDeleteAll(item->takeChildren());
  item->setData(0, kFilledRole, false);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  Fill(item);
}

// CFolderTreeCtrl: the PC folder tree of the folder choice dialogs. It shows
// the folders below one root (a drive's mount point), filled as branches
// open; optionally files with given extensions too. Links are shown but
// never opened, and hidden (dot) entries are left out.
#pragma once
#include <QStringList>
#include <QTreeWidget>
#include <string>

class CFolderTreeCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CFolderTreeCtrl(QWidget* parent = nullptr);

  // Shows the tree below root (one top item, expanded).
  void SetRoot(const std::string& root);
  const std::string& Root() const { return m_root; }
  // Opens the branches down to path and selects it; false when it lies
  // outside the root or does not exist (the nearest existing folder is selected).
  bool SelectPath(const std::string& path);
  // The path of the selected item; empty when none.
  std::string GetSelectedPath() const;
  // Lists files with these extensions ("hvc", compared without case) too.
  void SetFileExtensions(const QStringList& extensions) { m_extensions = extensions; }
  // Lists again the children of the selected item (after a new folder).
  void RefreshSelected();

 signals:
  void pathSelected(const QString& path);

 private:
  void Fill(QTreeWidgetItem* item);
  QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& name, const QString& path, bool folder);

  std::string m_root;
  QStringList m_extensions;
};

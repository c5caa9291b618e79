// CFolderTreeCtrl: the PC folder tree, in the PC pane of the main window
// (the user's home and the mounted volumes as roots) and in the folder
// choice dialogs (one root). Branches are read from the disk when they
// open, and read again at each opening. Hidden entries (names starting with
// a dot) are left out. A link to a folder opens like the folder, except
// when it leads back to a folder above it: such a branch stays closed, so
// a loop of links is never followed. Paths are the file system's bytes,
// whatever their encoding; the items' texts are made from them only to be
// shown (a byte that is no UTF-8 shows as a replacement character).
#pragma once
#include <QStringList>
#include <QTreeWidget>
#include <string>
#include <vector>

class CFolderTreeCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CFolderTreeCtrl(QWidget* parent = nullptr);

  // Shows the tree below root (one top item, expanded).
  void SetRoot(const std::string& root);
  // Several roots, in the order given (each one a top item, closed).
  void SetRoots(const std::vector<std::string>& roots);
  const std::string& Root() const { return m_root; }
  // Opens the branches down to path, each read again from the disk, and
  // selects it; false when it lies outside every root or does not exist
  // (the nearest existing folder is selected).
  bool SelectPath(const std::string& path);
  // The path of the selected item, as its bytes; empty when none.
  std::string GetSelectedPath() const;
  // The selected item is a top item.
  bool IsRootSelected() const;
  // Lists files with these extensions ("hvc", compared without case) too.
  void SetFileExtensions(const QStringList& extensions) { m_extensions = extensions; }
  // Lists again the children of the selected item (after a new folder).
  void RefreshSelected();
  // Reads every root again and selects the former selection as far as it still exists.
  void Refresh();
  // The tree belongs to the active pane (the selection's colour).
  void SetActive(bool active);
  bool IsActive() const { return m_active; }
  // The main window's tree offers its context menu and tells the PC pane's host.
  void SetPcPane(bool pcPane) { m_pcPane = pcPane; }

  // The roots of the PC pane: the home folder, then the mounted volumes.
  static std::vector<std::string> PcRoots();

 signals:
  // The selected path as shown; its bytes are GetSelectedPath's.
  void pathSelected(const QString& path);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void Fill(QTreeWidgetItem* item);
  QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& name, const std::string& path, bool folder);
  bool LeadsAbove(QTreeWidgetItem* item) const;
  // Whether the folder holds a folder (or, when files are listed, a file)
  // to show below it: its arrow.
  bool HasSubfolders(const std::string& path) const;
  // Lists the branch again from the disk.
  void Reread(QTreeWidgetItem* item);

  std::string m_root;
  QStringList m_extensions;
  bool m_active = false;
  bool m_pcPane = false;
};

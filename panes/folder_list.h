// CFolderListCtrl: the one-column owner-drawn list of the folders of the
// drive a voice pane shows (card folders SD_VCnnn, or the attached
// recorder's folders). The controller inserts the rows (a CVoiceFolder as
// each row's data); the list draws title and icon, tells the controller
// when a folder is chosen, offers the folder menu and takes recordings
// dragged from the same pane's recordings list.
#pragma once
#include <QPixmap>
#include <array>

#include "foundation/controls/listctrl.h"

class CVoiceFolder;

// Command ids of the folder list's context menu.
enum FolderListCommand : int {
  ID_FOLDER_RENAME = 10268, ID_FOLDER_NEW = 10267, ID_FOLDER_DELETE = 10266,
  ID_VIEW_TWIN = 57634, ID_VIEW_PC = 10259, ID_VIEW_CD = 10500,
};

namespace panes {

// CD state of a folder of the CD pane.
enum class CdFolderState { None, UnstagedOnDisc, MissingFromDisc };
// The icon image of a folder row: 0 recorder (model flag), 1 recorder,
// 2 missing from the disc, 3 not yet staged on the disc, -1 the folder's own icon.
int FolderIconImage(int deviceMode, int folderNumber, int recorderModelFlag, CdFolderState cd);

struct FolderMenuInput {
  bool readOnly = false, recorder = false;
  int selected = 0;
  bool onDisc = false;   // CD pane: the current folder is on the disc
  bool canCreate = true; // CD pane: a writable disc, or the folder exists
};
struct FolderMenuState {
  bool del = false, rename = false, create = false;
  bool operator==(const FolderMenuState&) const = default;
};
FolderMenuState FolderMenuStateFor(const FolderMenuInput& in);

}  // namespace panes

class CFolderListCtrl : public MyListCtrl {
  Q_OBJECT
 public:
  explicit CFolderListCtrl(QWidget* parent = nullptr);
  ~CFolderListCtrl() override;

  void Create(QWidget* parent, int x, int y, int cx, int cy, int listKind);
  int GetListKind() const { return m_nListKind; }
  // 0 card or PC folders, 1 a recorder's folders, 2 the attached recorder.
  void SetDeviceMode(int mode) { m_nDeviceMode = mode; }
  int GetDeviceMode() const { return m_nDeviceMode; }
  // Rows (the controller fills them): text empty until drawn.
  int AddFolder(CVoiceFolder* folder, const QString& title = {});
  CVoiceFolder* GetFolder(int row) const;
  int GetSelectedIndex() const;
  void AutoSizeColumn();
  void SetLastSelection(int index) { m_nLastSelection = index; }
  int GetLastSelection() const { return m_nLastSelection; }
  QRect GetTitleEditRect(int item) const override;
  void OnCommand(int id);
  // The CD state of a row's folder (CD pane only).
  panes::CdFolderState CdStateOf(CVoiceFolder* folder) const;
  // The icon image a row shows (-1: the folder's own), for tests.
  int IconImageOf(int row) const;

 signals:
  // In the save sheet (kind 4): its folder changed.
  void folderChanged();

 protected:
  void DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FolderChosen();
  void ShowContextMenu(QPoint globalPos);
  QPixmap FolderIcon(CVoiceFolder* folder) const;

  int m_nListKind = 0;
  int m_nDeviceMode = 0;
  int m_nLastSelection = 0;
  std::array<QPixmap, 4> m_images;
  int m_nFramedRow = -1;  // folder row framed during a drag
};

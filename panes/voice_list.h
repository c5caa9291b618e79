// CVoiceListCtrl: the owner-drawn report list of the recordings of one
// folder (one row per recording). The controller owns three (main, second
// and CD pane); the save sheet has a fourth that only displays. Rows are
// filled lazily from their folder; the list draws its cells, offers its
// context menu, sorts by a column as an undoable reorder of the folder and
// drags its selection (reorder in the same list, move into a folder of the
// same pane's folder list).
#pragma once
#include <QString>
#include <array>
#include <vector>

#include "foundation/controls/listctrl.h"
#include "panes/list_columns.h"

class CVoiceFolder;
class CVoiceInfo;
class QMimeData;

// The data format of a drag of recordings between the program's lists.
extern const char* const kRecordingsMimeType;  // carries the clipboard format name "Quillcast"

// Command ids of the recordings list's context menu.
enum VoiceListCommand : int {
  ID_VOICE_RENAME = 10278, ID_VOICE_DELETE = 10277, ID_VOICE_COPY = 57634, ID_VOICE_PASTE = 57637,
  ID_VOICE_AUTOTITLE = 3073, ID_VOICE_DATE = 606, ID_VOICE_LOCK = 10270, ID_VOICE_UNLOCK = 10276,
  ID_VOICE_MAILEXPORT = 10261, ID_VOICE_MAILIMPORT = 10262, ID_VOICE_COLUMNS = 10282,
};

namespace panes {

// What the context menu's items depend on, and which are enabled.
struct VoiceMenuInput {
  int selected = 0;          // selected rows
  bool readOnly = false;     // the pane's drive is write-protected
  bool recorder = false;     // the active pane shows the attached recorder
  bool allLocked = false, noneLocked = true, allProtected = false, canEdit = true;
  bool calendarMainPane = false;  // the main pane in calendar mode
  bool activeIsCalendarMain = false;  // the active pane is the main pane in calendar mode
  bool renameBlocked = false;  // kana mode, Japanese, current recording G.726 with reading-only name
  bool canChangeDate = false;
  bool clipboardHasRecordings = false;
  int selectedFolders = 0;   // in the active pane's folder list
  bool pasteBlockedByRecorder = false;
  bool hasCurrentFolder = false;
  bool isWavPane = false;
  bool canMailImport = false;
  bool driveWritable = false;  // the active pane's drive exists and is writable
};
struct VoiceMenuState {
  bool lock = false, unlock = false, autoTitle = false, del = false, rename = false, mailExport = false,
       date = false, copy = false, paste = false, mailImport = false;
  bool operator==(const VoiceMenuState&) const = default;
};
VoiceMenuState VoiceMenuStateFor(const VoiceMenuInput& in);

// The drag block of n rows: a 20-byte file-drop header, "dummy\0" per row,
// zero-filled to 512 bytes per row.
QByteArray RecordingDragBlock(int rows);
// Rows a drag block stands for (0 when it is not one).
int RecordingDragRows(const QByteArray& block);

}  // namespace panes

// The column layout a column-setup dialog edits.
class IColumnOwner {
 public:
  virtual ~IColumnOwner() = default;
  virtual std::vector<ListColumn>& Columns() = 0;
  virtual void RebuildColumns() = 0;
};

class CVoiceListCtrl : public MyListCtrl, public IColumnOwner {
  Q_OBJECT
 public:
  explicit CVoiceListCtrl(QWidget* parent = nullptr);
  ~CVoiceListCtrl() override;

  // Creates the list in parent at (x, y) with size (cx, cy) for a pane.
  void Create(QWidget* parent, int x, int y, int cx, int cy, int listKind);
  int GetListKind() const { return m_nListKind; }

  // Rows: item data is the CVoiceFolder the recording belongs to.
  void SetRowFolder(int row, CVoiceFolder* folder);
  CVoiceFolder* GetRowFolder(int row) const;
  // The file number of a row (calendar rows from the controller's table).
  int GetRowNumber(int row) const;
  // The text of a logical column of a row ("" when hidden).
  QString GetColumnText(int row, int column) const;

  // Lazy fill of one row (nothing when it has no folder or is filled).
  void FillRow(int row);
  void RefreshAllRows();
  void FillRowTexts(int row, const CVoiceInfo& info);
  // The Title Mode the title column is drawn with: the window's (-1), or
  // one of the list's own (the save sheet's name display choice).
  void SetTitleMode(int mode) { m_nTitleMode = mode; }
  int TitleMode() const;
  void SetColumnText(int row, int column, const QString& text);
  void RenumberRows();
  void UpdateHeaderFormats();
  void SaveSelection();
  void RestoreSelection();
  int AreAllSelectedLocked();
  int IsNoSelectedLocked();
  int AreAllSelectedProtected();
  int CanEditSelection();
  // Sorts by the n-th shown column (a click on the header).
  void SortByColumn(int n);
  // Sorts by a logical column, shown or hidden (the View menu's sort commands).
  void SortByLogicalColumn(int column);
  QRect GetTitleEditRect(int item) const override;
  void ReloadStatusIcons();
  // Reads back the header after the user dragged a column or divider.
  void ReadColumnLayout();
  // Runs a command of the context menu.
  void OnCommand(int id);

  // Column layout (profile values COL_SIZEn, COL_POSITIONn).
  // Widths from the profile (or the defaults, widened to show their titles);
  // fitTitles widens the profile's too, after a language switch.
  void LoadColumns(bool fitTitles = false);
  void LoadColumnOrder();
  void RebuildColumns() override;
  void SaveColumns();
  std::vector<ListColumn>& Columns() override { return m_columns; }
  const std::vector<ListColumn>& Columns() const { return m_columns; }
  int GetShownCount() const { return m_nShownCount; }

  // The sort direction shared by every recordings list (0 ascending).
  static int SortDirection();
  static void SetSortDirection(int direction);
  int LastSortedPosition() const { return m_nLastSortPos; }
  // The first row a sort or a drop may move (the CD pane's cursor).
  int FirstMovableRow() const;

  // Drag of the selection: the data offered, or null when refused.
  QMimeData* CreateDragData();

 signals:
  // The row-error message was shown (tests).
  void rowErrorShown();

 protected:
  void DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void MakeActive(bool force);
  void ShowContextMenu(QPoint globalPos);
  void ShowPendingRowError();
  // The list control's column holding a logical column's texts (-1 hidden),
  // and back.
  int ModelColumnOf(int column) const;
  int LogicalOfModelColumn(int modelColumn) const;
  // A cell's text for sorting (also of a hidden column).
  QString SortText(int row, int column) const;
  // Puts the rows into a new order (element i: the old row now at row i)
  // and the folder's order (or the calendar's row table) with them.
  bool ApplyRowOrder(const std::vector<int>& order, CVoiceFolder* folder, bool calendar);
  void MarkSortedColumn(int modelColumn, int direction);
  void LoadImages();
  // The drop of a drag of recordings (reorder); the insertion row or -1.
  int DropInsertionRow(QPoint pos, int* lineY) const;
  bool CanTakeDrag(const QMimeData* data) const;
  void ReorderSelectionTo(int insertion);

  int m_nListKind = 0;
  std::vector<ListColumn> m_columns = std::vector<ListColumn>(kVoiceColumnCount);
  int m_nShownCount = 0;
  int m_nLastSortPos = 0;  // display position sorted last; -1 - column for a hidden column
  std::vector<QPixmap> m_codecIcons;  // seven codec letters
  QPixmap m_stereoIcon, m_lockIcon;
  std::array<QPixmap, 3> m_headerIcons;  // none, ascending, descending
  std::vector<char> m_savedSelection;
  int m_nSavedFirst = -1;
  bool m_bRowErrorPending = false;
  int m_nDropLineY = -1;  // insertion line of a drag over the list
  bool m_bInPaint = false;
  int m_nTitleMode = -1;
};

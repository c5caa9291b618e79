// CSpeechListCtrl: the speech dialog's document list. One row per document
// (name, size, type, date) drawn in alternating blue rows with the selected
// rows orange and the document being spoken in white; the name column shows
// the document's icon. A click on a column header sorts by it (a second
// click on the same column reverses the order); the column widths, hidden
// columns and their order are kept in the profile ("COL_WIDTH_SPEECH",
// "COL_POS_SPEECH"); its context menu offers the document commands.
#pragma once
#include <QTreeWidget>
#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace talvex {

enum : int {
  ID_DOC_SPEAK_WAVE = 3298, ID_DOC_DELETE = 12100, ID_DOC_TO_PAD = 3297, ID_DOC_SELECT_ALL = 12101,
  ID_DOC_INVERT = 12102
};
constexpr int kDocumentListId = 12118;
enum DocumentColumn : int { kColName = 0, kColSize = 1, kColType = 2, kColDate = 3 };

// The column layout in logical order (name, size, type, date): widths, a
// negative one hiding its column, and header positions (the hidden columns
// after the visible ones).
struct DocumentColumns {
  std::array<int, 4> widths{};
  std::array<int, 4> positions{0, 1, 2, 3};
};
// From the profile's texts: widths separated by "," (fewer than four: the
// last one serves for the rest); positions as the single digits at
// characters 0, 2, 4 and 6 (anything but an order of 0..3 gives 0,1,2,3).
DocumentColumns ParseDocumentColumns(const QString& widths, const QString& positions);
// The two profile texts of a layout.
std::pair<QString, QString> FormatDocumentColumns(const DocumentColumns& layout);
// How the sort orders two texts of a column: sizes by their number of KB,
// dates "dd/mm/YYYY HH:MM" by date when the interface is not Japanese (whose
// "YYYY/mm/dd HH:MM" sorts as it stands), anything else by its bytes.
int CompareDocumentTexts(int column, const QString& a, const QString& b, bool japanese);

}  // namespace talvex

class CSpeechListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CSpeechListCtrl(QWidget* parent = nullptr);
  // Keeps the column layout in the profile.
  ~CSpeechListCtrl() override;

  void LoadLayout();
  void SaveLayout() const;
  talvex::DocumentColumns Layout() const;

  // Sorts by a logical column. A click on the place among the visible
  // columns that was sorted last, in this list or an earlier one of the
  // process, reverses the order.
  void SortByColumn(int column);
  int SortColumn() const { return m_nSortColumn; }
  bool SortDescending() const { return m_bDescending; }
  void SetJapaneseDates(bool japanese) { m_bJapaneseDates = japanese; }
  static void ForgetLastSortForTest() { s_nLastSortPlace = -1; }

  // The row being spoken (white text), -1 for none.
  void SetCurrentItem(int row);
  int CurrentItemRow() const { return m_nCurrentItem; }
  // One row back (step -1) or on (+1), wrapping: with several selected rows
  // the row being spoken moves to the neighbouring selected row; otherwise
  // the selection moves to the neighbouring row and that row becomes the
  // current one. The new current row (-1 in an empty list).
  int SelectStep(int step);

  // The context menu's commands and their states, in menu order.
  std::vector<std::pair<int, bool>> MenuStates() const;
  void InvertSelection();
  // Where the menu's commands and a left click go (the dialog).
  std::function<void(int)> onCommand;
  std::function<void()> onLeftClick;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // A key released in the list forgets the row being spoken (it is drawn
  // again with the next paint).
  void keyReleaseEvent(QKeyEvent* event) override;
  // What a double click on a divider fits the column to: the widest text of
  // every row with its margins (and the name's icon), so none is cut short.
  int sizeHintForColumn(int column) const override;
  // A row is drawn by its cells; the row with the keys' focus gets a
  // dotted frame while the list has the focus.
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  static int s_nLastSortPlace;  // the place last sorted in this process
  int m_nSortColumn = -1;
  bool m_bDescending = false;
  bool m_bJapaneseDates = false;
  int m_nCurrentItem = -1;
  std::array<int, 4> m_hiddenWidths{};  // the widths hidden columns had in the profile
};

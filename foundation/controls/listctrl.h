// MyListCtrl: the base of every file and recording list: an owner-drawn
// report list whose derived lists paint their rows (DrawItem), with an
// "active" state for the selection colour, a current item that stays
// meaningful among several selected ones, selection steps with wrap-around,
// and a text-fitting helper for cells. MyHeaderCtrl is its header: it tells
// the host when a column drag ends and sizes a column to its contents on a
// double-click of the column's divider.
#pragma once
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <vector>

namespace ctl {

// GetSelectedItem's rule: n = 0 gives the current item when there is one;
// otherwise -1 when nothing is selected (and the current item is then
// cleared), n itself when n is negative, else the n-th selected item.
int SelectedItem(int n, int current, const std::vector<int>& selected, bool* clearCurrent = nullptr);

// One step of SelectNext (forward) or SelectPrevious over count items.
struct SelectStep {
  int result = -1;        // the item returned; -1 for none
  bool reselect = false;  // the selection becomes `result` alone (and it gets the focus)
  int current = -1;       // the current item afterwards
  bool scroll = false;    // `result` is scrolled into view
  bool operator==(const SelectStep&) const = default;
};
SelectStep StepSelection(int count, const std::vector<int>& selected, int current, bool forward, bool setCurrent);

// The text, or the longest head of it that fits with "..." appended
// (at least one character stays); never ends in half a character.
QString FitText(const QString& text, int width, int extra, const std::function<int(const QString&)>& measure);

// The display position whose right divider lies within 6 pixels of x, or -1.
int DividerHit(const std::vector<int>& widthsInDisplayOrder, int x);

}  // namespace ctl

class MyHeaderCtrl : public QHeaderView {
  Q_OBJECT
 public:
  explicit MyHeaderCtrl(QWidget* parent = nullptr);
  // Sizes the column whose divider lies at x (header coordinates); false when no divider is there.
  bool AutoSizeColumnAt(int x);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The sort mark points up for an ascending sort and down for a
  // descending one (Qt's own mark points the other way on Linux).
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

class MyListCtrl : public QTreeView {
  Q_OBJECT
 public:
  explicit MyListCtrl(QWidget* parent = nullptr, bool showHeader = false);
  ~MyListCtrl() override;

  // The list's rows, in the manner of a report list.
  int InsertColumn(int column, const QString& title, int width);
  int GetColumnCount() const;
  int InsertItem(int index, const QString& text);
  bool SetItemText(int item, int subItem, const QString& text);
  QString GetItemText(int item, int subItem) const;
  void SetItemData(int item, const QVariant& data);
  QVariant GetItemData(int item) const;
  int GetItemCount() const;
  bool DeleteItem(int item);
  void DeleteAllItems();
  bool IsSelected(int item) const;
  void SetSelected(int item, bool selected);
  std::vector<int> GetSelectedItems() const;
  int GetSelectedCount() const;
  void EnsureVisible(int item);
  MyHeaderCtrl* Header() const { return m_header; }
  void SetShowHeader(bool show);

  // 1 when the point lies on any item.
  int HitTestItems(QPoint point) const;
  void DeselectAll();
  void SelectAll();
  void InvertSelection();
  void SetActive(int active);
  int IsActive() const { return m_bActive; }
  void SetCurrentItem(int item);
  int GetCurrentItem() const { return m_nCurrentItem; }
  int GetSelectedItem(int n);
  // Move the selection (one or none selected) or the current item among
  // several selected ones; the item reached, -1 when there is none (an
  // empty list, or a current item that is not among the selected ones).
  int SelectPrevious(bool setCurrent);
  int SelectNext(bool setCurrent);
  // The place of the in-place title editor (none in the base).
  virtual QRect GetTitleEditRect(int item) const;
  // The client x up to which the strip right of the rows is repainted.
  void SetRepaintEdge(int x) { m_nRepaintEdge = x; }

  // The text cut until it plus "..." fits width (extra: what else the cell needs).
  static QString FitTextToWidth(const QFontMetrics& metrics, const QString& text, int width, int extra);

 protected:
  // Paints one row; the base paints the list's common look.
  virtual void DrawItem(QPainter& painter, const QRect& rowRect, int item, bool selected) const;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A row's selection is drawn across the whole width of the list, past
  // the last column, so a change of selection repaints whole rows.
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  int Step(bool forward, bool setCurrent);
  int m_bActive = 1;
  int m_nRepaintEdge = 0;
  int m_nCurrentItem = -1;
  bool m_bShowHeader;
  QStandardItemModel m_model;
  MyHeaderCtrl* m_header;
};

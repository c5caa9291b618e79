/*
 * Carries a list's column layout between its stored texts, the ListColumn vector and the order
 * shown by the header. On the way in, ColumnsFromTexts builds the columns, and ApplyColumnOrder
 * places them by the orders ParseColumnOrder has checked. On the way back, ReadBackLayout takes
 * over the display and the two Format functions write the texts. A column's index in the vector is
 * its logical number throughout, and the sign of its width tells whether it is shown, so positions
 * must be renumbered when orders or signs change. Nothing is kept between calls.
 */
#include "panes/list_columns.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "panes/pane_host.h"

namespace panes {

int ColumnProfileNumber(int listKind) {
  switch (listKind) {
    case kListMain: return 1;
    case kListSecond: return 2;
    case kListPc: return 3;
    case kListCd: return 4;
    default: return 5;
  }
}

std::string ColumnSizeEntry(int listKind) { return "COL_SIZE" + std::to_string(ColumnProfileNumber(listKind)); }

std::string ColumnPositionEntry(int listKind) {
  return "COL_POSITION" + std::to_string(ColumnProfileNumber(listKind));
}

// Pieces beyond count are dropped: "a,b,c" with a count of 2 gives a and b. Once no comma is left,
// the rest is emptied, which leaves the later pieces empty.
std::vector<QString> SplitCommaList(const QString& text, int count) {
  std::vector<QString> out(count);
  QString rest = text;
  for (int i = 0; i < count; ++i) {
    int comma = rest.indexOf(u',');
    if (comma < 0) {
      out[i] = rest;
      rest.clear();
    } else {
      out[i] = rest.left(comma);
      rest = rest.mid(comma + 1);
    }
  }
  return out;
}

std::vector<ListColumn> ColumnsFromTexts(const QString& titles, const QString& widths, int count, bool limitWidths) {
  std::vector<QString> t = SplitCommaList(titles, count);
  std::vector<QString> w = SplitCommaList(widths, count);
  std::vector<ListColumn> columns(count);
  int shown = 0;
  for (int i = 0; i < count; ++i) {
    ListColumn& c = columns[i];
    c.title = t[i];
    // As atoi: leading blanks and a sign, digits up to the first other character.
    c.width = std::atoi(w[i].toLatin1().constData());
    // The limit also drops the sign: a hidden column stored as -1500 comes back shown, 40 wide. An
    // empty piece reads as 0, which counts as shown.
    if (limitWidths && (c.width > 1000 || c.width < -1000)) c.width = 40;
    c.order = i;
    // Widths 30, -50, 60 give the positions 0, -1, 1.
    c.position = c.width >= 0 ? shown++ : -1;
  }
  return columns;
}

// A title 60 pixels wide in a column of 50 widens it to 73. A width of 0 is left alone too, though
// such a column counts as shown elsewhere.
void FitColumnTitles(std::vector<ListColumn>& columns, const QFontMetrics& metrics) {
  constexpr int kHeaderPadding = 13;
  for (ListColumn& column : columns)
    if (column.width > 0) column.width = std::max(column.width, metrics.horizontalAdvance(column.title) + kHeaderPadding);
}

bool ParseColumnOrder(const std::string& text, int count, bool numberColumnFirst, std::vector<int>& orders) {
  orders.assign(count, 0);
  // The default order is written first, so each early return below leaves a usable result.
  for (int i = 0; i < count; ++i) orders[i] = i;
  // One digit per column at the even places, separated by commas.
  if (count > 10 || static_cast<int>(text.size()) != 2 * count - 1) return false;
  std::vector<int> parsed(count);
  std::vector<bool> seen(count, false);
  for (int i = 0; i < count; ++i) {
    char c = text[2 * i];
    if (c < '0' || c >= '0' + count) return false;
    if (i + 1 < count && text[2 * i + 1] != ',') return false;
    int v = c - '0';
    // With count values, all below count and none twice, every column is present without a further
    // check.
    if (seen[v]) return false;
    seen[v] = true;
    parsed[i] = v;
  }
  if (numberColumnFirst && parsed[0] != 0) return false;
  orders = parsed;
  return true;
}

// orders[i] is the place of column i, not the column at place i. Widths 30, -50, 60, 40 with
// orders 0, 1, 3, 2 give the positions 0, -1, 2, 1: the hidden column keeps its order but uses up
// no position.
void ApplyColumnOrder(std::vector<ListColumn>& columns, const std::vector<int>& orders) {
  const int count = static_cast<int>(columns.size());
  for (int i = 0; i < count && i < static_cast<int>(orders.size()); ++i) columns[i].order = orders[i];
  int shown = 0;
  for (int order = 0; order < count; ++order)
    for (ListColumn& c : columns)
      if (c.order == order) c.position = c.width >= 0 ? shown++ : -1;
}

namespace {
template <typename Get>
std::string Join(const std::vector<ListColumn>& columns, Get get) {
  std::string out;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(get(columns[i]));
  }
  return out;
}
}  // namespace

// Hidden columns are written with their negative widths, which is how ColumnsFromTexts knows them
// as hidden again.
std::string FormatColumnSizes(const std::vector<ListColumn>& columns) {
  return Join(columns, [](const ListColumn& c) { return c.width; });
}

std::string FormatColumnOrder(const std::vector<ListColumn>& columns) {
  return Join(columns, [](const ListColumn& c) { return c.order; });
}

int LogicalAtPosition(const std::vector<ListColumn>& columns, int position) {
  if (position < 0) return -1;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].position == position) return static_cast<int>(i);
  return -1;
}

// With widths 30, -50, 60 and n = 1 the result is 2, as column 1 is skipped. This counts by
// logical number; LogicalAtPosition goes by the place on screen.
int NthShownColumn(const std::vector<ListColumn>& columns, int n) {
  int k = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].width < 0) continue;
    if (k++ == n) return static_cast<int>(i);
  }
  return n;
}

int ShownCount(const std::vector<ListColumn>& columns) {
  return static_cast<int>(std::count_if(columns.begin(), columns.end(), [](const ListColumn& c) { return c.width >= 0; }));
}

void ReadBackLayout(std::vector<ListColumn>& columns, const std::vector<int>& logicalAtDisplay,
                    const std::vector<int>& widthsAtDisplay) {
  const int count = static_cast<int>(columns.size());
  std::vector<bool> placed(count, false);
  int next = 0;
  for (size_t j = 0; j < logicalAtDisplay.size(); ++j) {
    int c = logicalAtDisplay[j];
    // Numbers out of range and repeated ones are skipped without using up an order, so orders stay
    // without gaps. The width is still looked up by the display index j.
    if (c < 0 || c >= count || placed[c]) continue;
    placed[c] = true;
    columns[c].order = next;
    columns[c].position = next;
    if (j < widthsAtDisplay.size()) columns[c].width = widthsAtDisplay[j];
    ++next;
  }
  for (int c = 0; c < count; ++c) {
    if (placed[c]) continue;
    columns[c].order = next++;
    columns[c].position = -1;
    // A newly hidden column keeps its width as a negative number, 80 becoming -80. A width of 0
    // becomes -1, since 0 has no sign and would count as shown; one already negative stays.
    if (columns[c].width >= 0) columns[c].width = columns[c].width ? -columns[c].width : -1;
  }
}

// numberIndex is the column's value in the list, not its place: 2, 0, 1 with 0 gives 0, 2, 1.
std::vector<int> NumberColumnFirst(const std::vector<int>& visualOrder, int numberIndex) {
  std::vector<int> out;
  out.reserve(visualOrder.size());
  out.push_back(numberIndex);
  for (int v : visualOrder)
    if (v != numberIndex) out.push_back(v);
  // When the number column is not in the list, the one put in front is taken out again and the
  // order comes back unchanged.
  if (std::find(visualOrder.begin(), visualOrder.end(), numberIndex) == visualOrder.end()) out.erase(out.begin());
  return out;
}

}  // namespace panes

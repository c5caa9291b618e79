// The column layout of the recordings lists and the PC WAV list:
// one ListColumn per logical column, how the layout is stored in the
// profile (COL_SIZEn, COL_POSITIONn) and checked when it is read back.
#pragma once
#include <QString>
#include <string>
#include <vector>

class QFontMetrics;

struct ListColumn {
  int order = 0;      // place among all columns, hidden ones included
  int position = 0;   // place among the shown columns; -1 when hidden
  int width = 0;      // pixels; negative when hidden (its absolute value is kept)
  QString title;
  bool operator==(const ListColumn&) const = default;
};

// Logical columns of a recordings list.
enum VoiceColumn : int {
  kColNumber = 0, kColStereo = 1, kColCodec = 2, kColTitle = 3, kColLength = 4,
  kColDate = 5, kColLock = 6, kColSize = 7, kColMode = 8, kColFolderTitle = 9,
  kVoiceColumnCount = 10
};

namespace panes {

// The profile value suffix of a list kind: COL_SIZE1/2/4/5 for the
// recordings lists of kinds 0, 1, 3 and 4, 3 for the WAV list (kind 2).
int ColumnProfileNumber(int listKind);
std::string ColumnSizeEntry(int listKind);
std::string ColumnPositionEntry(int listKind);

// The pieces of a comma list: "a,b,c" gives a, b, c; missing pieces are
// empty.
std::vector<QString> SplitCommaList(const QString& text, int count);

// Titles and widths into `count` descriptors: order = logical column,
// positions in logical order for the shown (non-negative width) columns.
// A recordings list's width beyond +-1000 becomes 40 (limitWidths).
std::vector<ListColumn> ColumnsFromTexts(const QString& titles, const QString& widths, int count, bool limitWidths);

// Widens every shown column whose title would not fit between the header's
// paddings (widths saved under another language, or defaults made for
// shorter titles); hidden and wide enough columns stay as they are.
void FitColumnTitles(std::vector<ListColumn>& columns, const QFontMetrics& metrics);

// The order values of a COL_POSITIONn text. A recordings list's text must
// hold each column exactly once, and column 0 first; anything else (also
// an empty text) gives the default order 0, 1, 2, ... Returns false when it
// fell back to the default.
bool ParseColumnOrder(const std::string& text, int count, bool numberColumnFirst, std::vector<int>& orders);

// Applies order values and renumbers the shown positions by order.
void ApplyColumnOrder(std::vector<ListColumn>& columns, const std::vector<int>& orders);

// "w0,w1,...": the widths; "o0,o1,...": the order values (logical order).
std::string FormatColumnSizes(const std::vector<ListColumn>& columns);
std::string FormatColumnOrder(const std::vector<ListColumn>& columns);

// The logical column at a display position, -1 when none.
int LogicalAtPosition(const std::vector<ListColumn>& columns, int position);
// The n-th shown column in logical order (counted from 0); n itself when
// there is none.
int NthShownColumn(const std::vector<ListColumn>& columns, int n);
int ShownCount(const std::vector<ListColumn>& columns);

// Reads back a header layout: the logical column shown at each display
// position (after the number column was put back first) with its width.
// Orders and positions follow the display; hidden columns get the orders
// after the shown ones.
void ReadBackLayout(std::vector<ListColumn>& columns, const std::vector<int>& logicalAtDisplay,
                    const std::vector<int>& widthsAtDisplay);

// The number column's display index moved back to 0 (others keep their order).
std::vector<int> NumberColumnFirst(const std::vector<int>& visualOrder, int numberIndex);

}  // namespace panes

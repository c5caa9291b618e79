// The texts of a recordings list's cells and the rules by which a column
// sorts. Pure functions, shared by the list, its sort and the controller's
// list fill.
#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "panes/list_columns.h"

class CVoiceInfo;

namespace panes {

// "%02d:%02d:%02d" of a length in ms, "<00:00:01" under one second.
QString FormatLength(int ms);
// Japanese (UiLanguage 2) "yyyy/mm/dd hh:mm", else "dd/mm/yyyy hh:mm"; "-"
// for a record without a year.
QString FormatDate(int year, int month, int day, int hour, int minute, int uiLanguage);
// Kilobytes (rounded up) grouped by thousands with " KB": "  0 KB",
// "  1,024 KB", "1,000,001 KB".
QString FormatSizeKB(int64_t bytes);
// "HQ", "SP", "FQ", any other "LP".
QString FormatMode(int mode);
// Codec name of a row; lower case in the CD pane for card kinds that are
// not staged.
QString CodecDisplayName(int codecKind, int listKind, int staged);
// Image of the codec letters for a codec name (by its first character).
int CodecIconIndex(const QString& name);
// The title shown in the title column: the reading with Kana Mode off,
// else the title (title mode 0) or title part 2 (1); `empty` when blank.
QString TitleCellText(const CVoiceInfo& info, int kanaMode, int titleMode, const QString& empty);

// The texts of logical columns 1 to 9 of one record (index = logical
// column; column 0 is left empty).
std::array<QString, kVoiceColumnCount> RowTexts(const CVoiceInfo& info, int listKind, int uiLanguage, int kanaMode,
                                                int titleMode, const QString& emptyTitle);

// Whether two cell texts of a column are out of order for the direction
// (0 ascending, 1 descending): a is out of order before b.
bool IsOutOfOrder(int logicalColumn, const QString& a, const QString& b, int direction, int uiLanguage);

// The rows' new order after a sort by a column: a stable sort of the rows
// from `first` on (rows before it stay), by the column's texts. Element i
// is the old row now at row i.
std::vector<int> SortedRowOrder(const std::vector<QString>& texts, int first, int logicalColumn, int direction,
                                int uiLanguage);

// The exchanges of neighbours (the index j of the lower row of each pair)
// that turn the old order into `order`, in the order to run them: applying
// them to the folder's order keeps it the same as the rows.
std::vector<int> NeighbourSwaps(const std::vector<int>& order);

}  // namespace panes

#include "panes/list_columns.h"
namespace panes {
int ColumnProfileNumber(int) { return 1; }
std::string ColumnSizeEntry(int) { return {}; }
std::string ColumnPositionEntry(int) { return {}; }
std::vector<QString> SplitCommaList(const QString&, int count) { return std::vector<QString>(count); }
std::vector<ListColumn> ColumnsFromTexts(const QString&, const QString&, int count, bool) { return std::vector<ListColumn>(count); }
bool ParseColumnOrder(const std::string&, int, bool, std::vector<int>&) { return false; }
void ApplyColumnOrder(std::vector<ListColumn>&, const std::vector<int>&) {}
std::string FormatColumnSizes(const std::vector<ListColumn>&) { return {}; }
std::string FormatColumnOrder(const std::vector<ListColumn>&) { return {}; }
int LogicalAtPosition(const std::vector<ListColumn>&, int) { return -1; }
int NthShownColumn(const std::vector<ListColumn>&, int n) { return n; }
int ShownCount(const std::vector<ListColumn>&) { return 0; }
void ReadBackLayout(std::vector<ListColumn>&, const std::vector<int>&, const std::vector<int>&) {}
std::vector<int> NumberColumnFirst(const std::vector<int>& v, int) { return v; }
}  // namespace panes

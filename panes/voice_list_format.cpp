#include "panes/voice_list_format.h"
#include "media/voice_info.h"
namespace panes {
QString FormatLength(int) { return {}; }
QString FormatDate(int, int, int, int, int, int) { return {}; }
QString FormatSizeKB(int64_t) { return {}; }
QString FormatMode(int) { return {}; }
QString CodecDisplayName(int, int, int) { return {}; }
int CodecIconIndex(const QString&) { return 3; }
QString TitleCellText(const CVoiceInfo&, int, int, const QString&) { return {}; }
std::array<QString, kVoiceColumnCount> RowTexts(const CVoiceInfo&, int, int, int, int, const QString&) { return {}; }
bool IsOutOfOrder(int, const QString&, const QString&, int, int) { return false; }
std::vector<int> SortedRowOrder(const std::vector<QString>& t, int, int, int, int) { std::vector<int> v(t.size()); for (size_t i = 0; i < v.size(); ++i) v[i] = int(i); return v; }
std::vector<int> NeighbourSwaps(const std::vector<int>&) { return {}; }
}  // namespace panes

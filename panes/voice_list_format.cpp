/*
 * Turns a recording's fields into the texts of its list row and sorts rows by those same texts,
 * not by the record's numbers. RowTexts fills the cells through the Format helpers, and
 * IsOutOfOrder has CompareCells parse them back where plain text order would be wrong. A change to
 * the layout of a size, date or mode text must therefore be matched in that parsing.
 * SortedRowOrder builds a new row order from these comparisons, and NeighbourSwaps turns such an
 * order into single exchanges. No state is kept between calls.
 */
#include "panes/voice_list_format.h"

#include <cstdlib>
#include <numeric>

#include "media/card/codec_modes.h"
#include "media/card/voice_info.h"
#include "panes/pane_host.h"

namespace panes {

QString FormatLength(int ms) {
  // Zero and negative lengths take this text too. From one second on the rest is cut off:
  // 3,661,999 ms gives 3661 seconds, which is 1 hour, 61 % 60 = 1 minute and 1 second, so
  // "01:01:01".
  if (ms < 1000) return QStringLiteral("<00:00:01");
  const int seconds = ms / 1000;
  return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString FormatDate(int year, int month, int day, int hour, int minute, int uiLanguage) {
  if (year == 0) return QStringLiteral("-");
  if (uiLanguage == 2) return QString::asprintf("%04d/%02d/%02d %02d:%02d", year, month, day, hour, minute);
  return QString::asprintf("%02d/%02d/%04d %02d:%02d", day, month, year, hour, minute);
}

QString FormatSizeKB(int64_t bytes) {
  // Adding 1023 before the division rounds up: 1 byte gives 1 KB, 1024 still 1 and 1025 gives 2. A
  // negative count is taken as 0.
  const int64_t kb = (std::max<int64_t>(bytes, 0) + 1023) / 1024;
  QString text;
  if (kb <= 999)
    text = QString::asprintf("%3d", static_cast<int>(kb));
  else if (kb <= 999999)
    text = QString::asprintf("%3d,%03d", static_cast<int>(kb / 1000), static_cast<int>(kb % 1000));
  else
    text = QString::asprintf("%lld,%03d,%03d", static_cast<long long>(kb / 1000000), static_cast<int>(kb / 1000 % 1000),
                             static_cast<int>(kb % 1000));
  return text + QStringLiteral(" KB");
}

QString FormatMode(int mode) {
  switch (mode) {
    case kModeHQ: return QStringLiteral("HQ");
    case kModeSP: return QStringLiteral("SP");
    case kModeFQ: return QStringLiteral("FQ");
    default: return QStringLiteral("LP");
  }
}

QString CodecDisplayName(int codecKind, int listKind, int staged) {
  QString name = QString::fromLatin1(CodecKindName(codecKind));
  // In the CD pane the card recordings not yet on the disc are shown in lower case.
  if (listKind == kListCd && staged != 1 &&
      (codecKind == kCodecAdpcm2 || codecKind == kCodecG726 || codecKind == kCodecTrc || codecKind == kCodecStrc))
    name = name.toLower();
  return name;
}

// Tells upper from lower case, so a name that CodecDisplayName lowered gets image 4 to 6 in place
// of 0 to 2. An empty name or another letter gets 3.
int CodecIconIndex(const QString& name) {
  if (name.isEmpty()) return 3;
  switch (name.at(0).unicode()) {
    case 'A': return 0;
    case 'G': return 1;
    case 'S':
    case 'T': return 2;
    case 'a': return 4;
    case 'g': return 5;
    case 't':
    case 's': return 6;
    default: return 3;
  }
}

QString TitleCellText(const CVoiceInfo& info, int kanaMode, int titleMode, const QString& empty) {
  const std::string& field = !kanaMode ? info.m_strReading : titleMode == 1 ? info.m_strTitle2 : info.m_strTitle;
  return field.empty() ? empty : QString::fromStdString(field);
}

std::array<QString, kVoiceColumnCount> RowTexts(const CVoiceInfo& info, int listKind, int uiLanguage, int kanaMode,
                                                int titleMode, const QString& emptyTitle) {
  std::array<QString, kVoiceColumnCount> t;
  const bool stereo = info.m_nCodecKind == kCodecStrc || info.m_nCodecKind == kCodecStrcRecorder;
  t[kColStereo] = stereo ? QStringLiteral("S") : QString();
  t[kColCodec] = CodecDisplayName(info.m_nCodecKind, listKind, info.m_bStaged);
  t[kColTitle] = TitleCellText(info, kanaMode, titleMode, emptyTitle);
  t[kColLength] = FormatLength(info.m_nLength);
  t[kColDate] = FormatDate(info.m_nYear, info.m_nMonth, info.m_nDay, info.m_nHour, info.m_nMinute, uiLanguage);
  t[kColLock] = info.m_bProtected == 1 ? QStringLiteral("LOCK") : QString();
  t[kColSize] = FormatSizeKB(info.m_nChainBytes);
  t[kColMode] = FormatMode(info.m_nMode);
  t[kColFolderTitle] = info.m_strFolderTitle.empty() ? emptyTitle : QString::fromStdString(info.m_strFolderTitle);
  return t;
}

namespace {

// Rank of a mode text; -1 for any other text (never out of order).
int ModeRank(const QString& text) {
  // The index is the rank, so ascending runs HQ, FQ, SP, LP; alphabetical order would put FQ
  // first.
  static const char* const kOrder[] = {"HQ", "FQ", "SP", "LP"};
  for (int i = 0; i < 4; ++i)
    if (text == QLatin1String(kOrder[i])) return i;
  return -1;
}

long SizeValue(const QString& text) {
  QString digits = text;
  digits.remove(u',');
  // atol skips the padding in front and stops at the space before "KB", so "  1,024 KB" gives 1024
  // once the comma is gone.
  return std::atol(digits.toLatin1().constData());
}

// "dd/mm/yyyy hh:mm" as "yyyymmdd hh:mm", so that it compares by time.
QString DateKey(const QString& text) { return text.mid(6, 4) + text.mid(3, 2) + text.mid(0, 2) + text.mid(10); }

// The comparison of a column's texts: < 0 when a comes before b ascending.
// `comparable` is false for pairs that are never out of order.
int CompareCells(int column, const QString& a, const QString& b, int uiLanguage, bool& comparable) {
  comparable = true;
  switch (column) {
    case kColSize: {
      long x = SizeValue(a), y = SizeValue(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    // The sign is turned so that "LOCK" comes before the empty text when ascending.
    case kColLock: return -QString::compare(a, b, Qt::CaseInsensitive);
    case kColMode: {
      int x = ModeRank(a), y = ModeRank(b);
      if (x < 0 || y < 0) {
        comparable = false;
        return 0;
      }
      return x - y;
    }
    case kColDate:
      // Only two full dates are rearranged. A "-" meets the other text as it stands and, being
      // below the digits, comes first when ascending. Japanese dates already run from year to
      // minute.
      if (uiLanguage != 2 && a.size() > 1 && b.size() > 1)
        return QString::compare(DateKey(a), DateKey(b), Qt::CaseInsensitive);
      [[fallthrough]];
    default: return QString::compare(a, b, Qt::CaseInsensitive);
  }
}

}  // namespace

bool IsOutOfOrder(int logicalColumn, const QString& a, const QString& b, int direction, int uiLanguage) {
  bool comparable = true;
  int c = CompareCells(logicalColumn, a, b, uiLanguage, comparable);
  if (!comparable) return false;
  // Equal texts are out of order in neither direction, which keeps the sort stable and lets its
  // passes end.
  return direction == 0 ? c > 0 : c < 0;
}

std::vector<int> SortedRowOrder(const std::vector<QString>& texts, int first, int logicalColumn, int direction,
                                int uiLanguage) {
  std::vector<int> order(texts.size());
  std::iota(order.begin(), order.end(), 0);
  const int count = static_cast<int>(order.size());
  first = std::max(first, 0);
  // Passes of neighbour exchanges until one changes nothing: stable, and
  // right also for the mode column, whose texts are only partly ordered.
  for (bool swapped = true; swapped;) {
    swapped = false;
    // Starting at first + 1 makes row first the lowest index an exchange can touch.
    for (int j = first + 1; j < count; ++j) {
      if (IsOutOfOrder(logicalColumn, texts[order[j - 1]], texts[order[j]], direction, uiLanguage)) {
        std::swap(order[j - 1], order[j]);
        swapped = true;
      }
    }
  }
  return order;
}

std::vector<int> NeighbourSwaps(const std::vector<int>& order) {
  // Sort the old row numbers into the new arrangement by neighbour exchanges.
  std::vector<int> target(order.size());
  // Inverts order: target[old row] is its new row, so order must hold each row number once. For
  // {2, 0, 1} target is {1, 2, 0}; old row 2 moves up past 1 and then past 0, and the swaps are
  // {2, 1}.
  for (size_t i = 0; i < order.size(); ++i) target[order[i]] = static_cast<int>(i);
  std::vector<int> current(order.size());
  std::iota(current.begin(), current.end(), 0);
  std::vector<int> swaps;
  for (size_t i = 1; i < current.size(); ++i) {
    for (size_t j = i; j > 0 && target[current[j - 1]] > target[current[j]]; --j) {
      std::swap(current[j - 1], current[j]);
      swaps.push_back(static_cast<int>(j));
    }
  }
  return swaps;
}

}  // namespace panes

/*
 * Turns the figures given to the bar into texts and paints them as a row of labels and values. The
 * setters only store and then ask for a repaint; painting fetches the pieces from InfoBarLayout,
 * lets FitLastPair pull in the last two, and gets each value's text from ValueText. Language and
 * title mode come from the pane host at each painting, while the size text is fixed when SetSize
 * is called. The functions in the panes namespace work from their arguments alone.
 */
#include "panes/info_bar.h"

#include <QPainter>

#include "foundation/controls/skin.h"
#include "media/card/voice_info.h"
#include "panes/pane_host.h"

namespace panes {

// Kilobytes are rounded down and a negative size counts as 0. The comma starts at 1000, not 1024:
// 1,048,575 bytes are 1023 KB and give "1,023 KB".
QString FormatInfoSize(int64_t bytes, bool cdPane) {
  const int64_t kb = std::max<int64_t>(bytes, 0) / 1024;
  // The megabytes are taken from the whole kilobytes: 1,572,864 bytes are 1536 KB, thus 1.50,
  // padded on the left to ten characters.
  if (cdPane) return QString::asprintf("%10.2f MB", static_cast<double>(kb) / 1024.0);
  if (kb < 1000) return QString::asprintf("%lld KB", static_cast<long long>(kb));
  if (kb <= 999999) return QString::asprintf("%lld,%03lld KB", static_cast<long long>(kb / 1000), static_cast<long long>(kb % 1000));
  return QString::asprintf("%lld,%03lld,%03lld KB", static_cast<long long>(kb / 1000000),
                           static_cast<long long>(kb / 1000 % 1000), static_cast<long long>(kb % 1000));
}

// The texts keep a leading space. 1023 gives " 1,023 KB", and 2,000,000 gives 1953 whole
// megabytes, " 1,953 MB".
QString FormatFreeSpace(uint64_t kb) {
  const auto grouped = [](uint64_t n) {
    if (n <= 999) return QString::asprintf(" %d", static_cast<int>(n));
    if (n <= 999999) return QString::asprintf(" %d,%03d", static_cast<int>(n / 1000), static_cast<int>(n % 1000));
    return QString::asprintf(" %d,%03d,%03d", static_cast<int>(n / 1000000), static_cast<int>(n / 1000 % 1000),
                             static_cast<int>(n % 1000));
  };
  const uint64_t mb = kb / 1024;
  return mb < 1 ? grouped(kb) + " KB" : grouped(mb) + " MB";
}

// Labels and values alternate, and the mode pair has to stay last, since FitLastPair takes the
// last two items whatever they are.
std::vector<InfoBarItem> InfoBarLayout(int uiLanguage, int width) {
  const bool japanese = uiLanguage == 2, german = uiLanguage == 3, italian = uiLanguage == 5;
  std::vector<InfoBarItem> items;
  items.push_back({10161, 0, 0, 55});
  items.push_back({0, 1, 57, 150});
  items.push_back({10162, 0, 152, japanese ? 226 : 276});
  items.push_back({0, 2, japanese ? 228 : 278, japanese ? 311 : 361});
  items.push_back({10163, 0, 312, japanese ? 353 : 403});
  items.push_back({0, 3, japanese ? 355 : 405, japanese ? 413 : 463});
  if (japanese) {
    items.push_back({10164, 0, 472, 513});
    items.push_back({0, 4, 523, 608});
  } else if (german) {
    items.push_back({10164, 0, 450, 551});
    items.push_back({0, 4, 553, 688});
  } else {
    items.push_back({10164, 0, 472, 533});
    items.push_back({0, 4, 543, 678});
  }
  // Only this pair hangs on the bar's width. At 780 in English the label runs from 687 to 745 and
  // the value from 742 to 800, which is why FitLastPair has to follow.
  const int left = italian ? width - 123 : width - 93, right = italian ? width - 20 : width - 35;
  const int shift = japanese ? 45 : italian ? 85 : 55;
  items.push_back({10203, 0, left, right, true});
  items.push_back({0, 5, left + shift, right + shift, true});
  return items;
}

// With the value at 742 to 800, a text 60 wide and a bar of 780, the overflow is 22: the label
// moves to 665 and the value to 720 to 778.
void FitLastPair(std::vector<InfoBarItem>& items, int width, int valueWidth) {
  if (items.size() < 2) return;
  InfoBarItem &label = items[items.size() - 2], &value = items.back();
  const int overflow = value.left + valueWidth - width;
  if (overflow > 0) {
    // The move ends when the label reaches x = 0, so in a narrow bar the end of the value is cut
    // instead of the label's start.
    const int by = std::min(overflow, label.left);
    label.left -= by, label.right -= by, value.left -= by, value.right -= by;
  }
  value.right = std::min(value.right, width);
}

int InfoBarModeStringId(int uiLanguage, int kanaMode, int titleMode) {
  if (uiLanguage == 2) return kanaMode ? 10197 : 10198;
  return titleMode == 1 ? 13633 : 13632;
}

}  // namespace panes

CInfoBar::CInfoBar(QWidget* parent) : QWidget(parent) {
  setGeometry(10, 10, 10, 10);
  hide();
}

CInfoBar::~CInfoBar() = default;

// Paints at once instead of queueing an update. A hidden bar needs nothing, as it is painted from
// the stored values when it is shown.
void CInfoBar::RepaintNow() {
  if (isVisible()) repaint();
}

void CInfoBar::SetListCount(int n) {
  m_rowCount = n;
  RepaintNow();
}

void CInfoBar::SetFolderFileCount(int n) {
  m_fileCount = n;
  RepaintNow();
}

void CInfoBar::SetTotalSeconds(int seconds) {
  m_totalSeconds = seconds;
  RepaintNow();
}

// An empty text means "keep the old one", so neither text can be cleared this way.
void CInfoBar::SetTexts(const QString& first, const QString& second) {
  if (!first.isEmpty()) m_freeSpaceText = first;
  if (!second.isEmpty()) m_sizeText = second;
  RepaintNow();
}

// The format is chosen by the pane active now; after a change of pane the text stays as it is
// until the next call.
void CInfoBar::SetSize(int64_t bytes) {
  m_sizeText = panes::FormatInfoSize(bytes, PaneHost().GetActiveKind() == kListCd);
  RepaintNow();
}

QString CInfoBar::ValueText(int value) const {
  IPaneHost& host = PaneHost();
  switch (value) {
    case 1: return m_freeSpaceText;
    case 2: return QString::asprintf("%d ( %d )", m_rowCount, m_fileCount);
    case 3: {
      // Hours are not wrapped at 24: 360000 seconds give "100:00:00".
      int s = std::max(m_totalSeconds, 0);
      return QString::asprintf("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    }
    case 4: return m_sizeText;
    // This text is not stored, so a change of mode shows only once the bar is painted again.
    case 5: return ctl::String(panes::InfoBarModeStringId(host.GetUiLanguage(), g_bKanaMode, host.GetTitleMode()));
    default: return {};
  }
}

void CInfoBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ctl::DialogBackground());
  const int language = PaneHost().GetUiLanguage();
  QString face = ctl::String(10426);
  if (face.isEmpty()) face = ctl::String(10166);
  // toInt gives 0 for a missing or unreadable text, which leads to the built-in height.
  int valueHeight = ctl::String(10213).toInt();
  if (valueHeight <= 0) valueHeight = 12;
  int labelHeight = ctl::String(10212).toInt();
  if (labelHeight < 1) labelHeight = language == 2 ? 11 : 12;
  QFont valueFont(face), labelFont(face);
  for (QFont* font : {&valueFont, &labelFont}) {
    font->setFixedPitch(true);
    font->setStyleHint(QFont::Monospace);
    font->setWeight(QFont::Normal);
  }
  valueFont.setPixelSize(valueHeight);
  labelFont.setPixelSize(labelHeight);
  const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
  std::vector<panes::InfoBarItem> items = panes::InfoBarLayout(language, width());
  // Measured with the finished value font, so this has to stay after the pixel size is set.
  panes::FitLastPair(items, width(), QFontMetrics(valueFont).horizontalAdvance(ValueText(5)));
  for (const panes::InfoBarItem& item : items) {
    // A QRect made from two points includes both corners; the - 1 keeps the item's right edge
    // exclusive.
    QRect r(QPoint(item.left, -1), QPoint(item.right - 1, 11));
    if (item.stringId) {
      // A label longer than its place (a translation) gets a smaller font
      // rather than losing its end.
      QFont fitted = labelFont;
      const QString label = ctl::String(item.stringId);
      // Each label starts again from the full size, so a long one does not shrink its neighbours;
      // below 7 pixels no label goes.
      while (fitted.pixelSize() > 7 && QFontMetrics(fitted).horizontalAdvance(label) > r.width())
        fitted.setPixelSize(fitted.pixelSize() - 1);
      painter.setFont(fitted);
      const int align = flags | (item.leftAligned ? Qt::AlignLeft : Qt::AlignRight);
      // White labels with a dark shadow.
      painter.setPen(Qt::black);
      painter.drawText(r.translated(1, 1), align, label);
      painter.setPen(Qt::white);
      painter.drawText(r, align, label);
    } else {
      painter.setFont(valueFont);
      painter.setPen(QColor(0, 22, 128));
      painter.drawText(r, flags | Qt::AlignLeft, ValueText(item.value));
    }
  }
}

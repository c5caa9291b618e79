/*
 * Paints the play position, the length, a scrolling status and the level meters from texts and
 * counts kept as members. Each setter first asks the host for the compact player's panel; when
 * there is one, the value goes there and the members here stay as they were. Otherwise the setter
 * stores the formatted text or segment count and repaints at once. Times come in whole seconds in
 * mode 1 and in tenths in mode 0, while m_nLength holds seconds in both. Create has to run first,
 * since it sets the mode, loads the images and starts the scroll timer.
 */
#include "panes/time_display.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "foundation/controls/skin.h"
#include "panes/pane_host.h"

namespace panes {

// In tenths an hour is 36000 and a minute 600, so 37254 gives 01:02:05.4; in mode 1 the same time
// is 3725 and gives 01:02:05. The setters keep negative values out and show NoTimeText for them.
QString FormatClock(int value, int mode) {
  if (mode == 1) return QString::asprintf("%02d:%02d:%02d", value / 3600, value / 60 % 60, value % 60);
  return QString::asprintf("%02d:%02d:%02d.%01d", value / 36000, value / 600 % 60, value / 10 % 60, value % 10);
}

QString NoTimeText(int mode) { return mode == 1 ? QStringLiteral("--:--:--") : QStringLiteral("--:--:--.-"); }

// With step 936 a peak of 936 lights nothing and 937 lights one, while 1024 lights two, one of
// them for reaching 1024. A peak of 32767 gives 35 steps, cut to 34, plus one.
int LevelSegments(int peak, int step, int steps) {
  if (peak <= 0 || step <= 0) return 0;
  return (peak >= 1024 ? 1 : 0) + std::min(steps, (peak - 1) / step);
}

// The loop is doubled so that a window starting near its end runs on into the beginning. With 25
// characters and a width of 20 the loop is 27 long, and index 26 shows one blank and the first 19
// characters.
QString ScrolledStatus(const QString& text, int index, int width) {
  if (text.size() <= width) return text;
  const QString loop = text + QStringLiteral("  ");
  index = std::clamp(index, 0, static_cast<int>(loop.size()) - 1);
  return (loop + loop).mid(index, width);
}

// The 2 stands for the blanks ScrolledStatus adds: for 25 characters the index runs from 0 to 26
// and starts again.
int NextScrollIndex(int index, int textLength, bool newStatus) {
  if (newStatus) return 0;
  ++index;
  return index >= textLength + 2 ? 0 : index;
}

}  // namespace panes

namespace {

// Peaks per lit segment: 36 segments in the main display.
constexpr int kMainStep = 936;
// With the extra segment for 1024 at most 35 are lit, as many as the cells paintEvent draws from x
// 441.
constexpr int kMainSteps = 34;

struct PanelSteps {
  int step, steps;
};
PanelSteps StepsOfSkin(int mode) {
  switch (mode) {
    case 2: return {1724, 18};
    case 3: return {2978, 10};
    default: return {728, 44};
  }
}

enum Image : int {
  kLeftCap = 3019, kMiddle = 3020, kRightCap = 3021, kMeterBack = 3022, kUnused = 3023, kSegOff = 3024, kSegOn = 3025,
  kDigit0 = 3007, kColon = 3018, kPoint = 3124, kSeparator = 3006, kStereo = 3005,
};

}  // namespace

CTimeDisplay::CTimeDisplay(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, &CTimeDisplay::OnTimer);
  // Qt then does not clear the widget before paintEvent, which has to cover the whole area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CTimeDisplay::~CTimeDisplay() = default;

void CTimeDisplay::Create(QWidget* parent, int mode) {
  m_nMode = mode == 0 ? 0 : 1;
  if (parent && parentWidget() != parent) setParent(parent);
  m_strPosition = m_strLength = panes::FormatClock(0, m_nMode);
  LoadImages();
  m_timer->start();
}

void CTimeDisplay::LoadImages() {
  m_images.clear();
  for (int id : {kLeftCap, kMiddle, kRightCap, kMeterBack, kUnused, kSegOff, kSegOn, kColon, kPoint, kSeparator, kStereo})
    m_images[id] = ctl::Bitmap(id);
  for (int d = 0; d < 10; ++d) m_images[kDigit0 + d] = ctl::Bitmap(kDigit0 + d);
}

void CTimeDisplay::SetTime(int value) {
  if (ISkinPanel* panel = PaneHost().GetMiniPlayerPanel()) {
    panel->SetTime(value);
    return;
  }
  if (value < 0 || m_strLength.startsWith(u'-')) {
    m_strPosition = panes::NoTimeText(m_nMode);
  } else if (m_nMode == 1) {
    m_strPosition = panes::FormatClock(std::min(value, m_nLength), 1);
  } else {
    // m_nLength is in seconds, so the tenths are taken off for the comparison and put back. With a
    // length of 1005 tenths it is 100, and a value of 1005 still shows as 00:01:40.5.
    int seconds = std::min(value / 10, m_nLength);
    m_strPosition = panes::FormatClock(seconds * 10 + value % 10, 0);
  }
  repaint();
}

void CTimeDisplay::SetLengthAndStatus(int length, const QString& status) {
  if (ISkinPanel* panel = PaneHost().GetMiniPlayerPanel()) {
    panel->SetLengthAndTitle(length, status);
    return;
  }
  if (length < 0) {
    m_strLength = m_strPosition = panes::NoTimeText(m_nMode);
  } else {
    m_nLength = m_nMode == 1 ? length : length / 10;
    m_strLength = panes::FormatClock(length, m_nMode);
    m_strPosition = panes::FormatClock(0, m_nMode);
  }
  m_strStatus = status;
  m_nScroll = 0;
  // The timer runs on through a change of text, so the next tick may come very soon. The flag
  // makes that tick leave the index at 0, and the beginning stays readable for a full second more.
  m_bNewStatus = true;
  repaint();
}

void CTimeDisplay::SetStatusText(const QString& text) {
  if (ISkinPanel* panel = PaneHost().GetMiniPlayerPanel()) {
    panel->SetTitle(text);
    return;
  }
  m_strStatus = text;
  m_nScroll = 0;
  m_bNewStatus = true;
  repaint();
}

void CTimeDisplay::SetLevels(int leftPeak, int rightPeak) {
  IPaneHost& host = PaneHost();
  if (ISkinPanel* panel = host.GetMiniPlayerPanel()) {
    PanelSteps s = StepsOfSkin(panel->GetSkinMode());
    panel->SetLeftSegments(panes::LevelSegments(leftPeak, s.step, s.steps));
    if (host.GetPlayChannels() == 2) panel->SetRightSegments(panes::LevelSegments(rightPeak, s.step, s.steps));
    panel->SetStereo(host.GetPlayChannels() == 2);
    panel->RepaintNow();
    return;
  }
  m_nLeft = panes::LevelSegments(leftPeak, kMainStep, kMainSteps);
  m_nRight = panes::LevelSegments(rightPeak, kMainStep, kMainSteps);
  repaint();
}

void CTimeDisplay::OnTimer() {
  // Only a status that moved is drawn again: a short status stands still.
  const QString shown = GetShownStatus();
  m_nScroll = panes::NextScrollIndex(m_nScroll, static_cast<int>(m_strStatus.size()), m_bNewStatus);
  m_bNewStatus = false;
  if (GetShownStatus() != shown) update();
}

QString CTimeDisplay::GetShownStatus() const {
  return panes::ScrolledStatus(m_strStatus, m_nScroll, m_nMode == 1 ? 20 : 30);
}

QFont CTimeDisplay::StatusFont() const {
  QFont font(ctl::String(10166));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(11);
  return font;
}

QRect CTimeDisplay::StatusRect() const {
  const int digitsLeft = m_nMode == 1 ? 191 : width() - 294;
  // QRect counts both corners, so mode 1 gives a width of 169. In mode 0 a narrow widget gives a
  // negative width, which GetDrawnStatus raises to 0.
  return QRect(QPoint(12, 8), QPoint(m_nMode == 1 ? 180 : std::min(360, digitsLeft - 8), 26));
}

QString CTimeDisplay::GetDrawnStatus() const {
  // A part wider than its room (a long file name) ends in an ellipsis
  // rather than in half a letter.
  return QFontMetrics(StatusFont()).elidedText(GetShownStatus(), Qt::ElideRight, std::max(0, StatusRect().width()));
}

// Each cell is followed by one free pixel, so 00:00:00 takes 6 times 12 plus 2 times 10, or 92
// pixels: from 191 it ends at 283, before the separator at 291.
int CTimeDisplay::DrawDigits(QPainter& painter, int x, const QString& text) {
  for (QChar c : text) {
    int id = 0, w = 11;
    if (c.isDigit()) id = kDigit0 + c.digitValue();
    else if (c == u':') id = kColon, w = 9;
    else if (c == u'.') id = kPoint, w = 7;
    // A dash (no time) is the blank digit cell.
    const QPixmap& image = id ? m_images[id] : QPixmap();
    if (!image.isNull()) painter.drawPixmap(QRect(x, 5, w, 17), image);
    else if (c == u'-') painter.fillRect(QRect(x + 2, 13, w - 4, 2), QColor(255, 223, 64));
    x += w + 1;
  }
  return x;
}

void CTimeDisplay::paintEvent(QPaintEvent*) {
  QPixmap buffer(size());
  buffer.fill(ctl::DialogBackground());
  QPainter painter(&buffer);
  const int w = width();
  painter.drawPixmap(0, 0, m_images[kLeftCap]);
  // The last tile is cut to end at the right cap: at a width of 200 the tiles start at 16 and 144,
  // and the second is 40 wide.
  for (int x = 16; x < w - 16; x += 128) painter.drawPixmap(QRect(x, 0, std::min(128, w - 16 - x), 30), m_images[kMiddle],
                                                            QRect(0, 0, std::min(128, w - 16 - x), 30));
  painter.drawPixmap(w - 16, 0, m_images[kRightCap]);
  const bool seconds = m_nMode == 1;
  painter.drawPixmap(seconds ? 203 : w - 282, 22, m_images[kMeterBack]);
  painter.drawPixmap(seconds ? 322 : w - 143, 22, m_images[kMeterBack]);

  painter.setFont(StatusFont());
  painter.setPen(QColor(255, 223, 64));
  // The text ends before the position's digits begin.
  const int digitsLeft = seconds ? 191 : w - 294;
  painter.setClipRect(QRect(12, 0, std::max(0, digitsLeft - 8 - 12), height()));
  painter.drawText(StatusRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, GetDrawnStatus());
  painter.setClipping(false);

  DrawDigits(painter, digitsLeft, m_strPosition);
  painter.drawPixmap(seconds ? 291 : w - 174, 5, m_images[kSeparator]);
  DrawDigits(painter, seconds ? 310 : w - 155, m_strLength);

  if (seconds) {
    const bool stereo = PaneHost().GetPlayChannels() == 2;
    if (stereo) painter.drawPixmap(430, 7, m_images[kStereo]);
    int n = 0;
    for (int x = 441; x < 581; x += 4, ++n) {
      if (stereo) {
        painter.drawPixmap(QRect(x, 7, 4, 6), m_images[n < m_nLeft ? kSegOn : kSegOff]);
        painter.drawPixmap(QRect(x, 17, 4, 6), m_images[n < m_nRight ? kSegOn : kSegOff]);
      } else {
        painter.drawPixmap(QRect(x, 11, 4, 9), m_images[n < m_nLeft ? kSegOn : kSegOff]);
      }
    }
  }
  // The painter has to let go of the buffer before the buffer is drawn from.
  painter.end();
  QPainter(this).drawPixmap(0, 0, buffer);
}

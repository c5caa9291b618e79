#include "panes/skin_panel.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "foundation/controls/skin.h"

namespace {
constexpr int kTitleChars = 22;
}  // namespace

CSkinPanel::CSkinPanel(QWidget* parent) : QWidget(parent) {
  ctl::SetCtrlId(this, 4001);
  m_timer = new QTimer(this);
  m_timer->setInterval(100);
  connect(m_timer, &QTimer::timeout, this, &CSkinPanel::OnTimer);
  m_timer->start();
}

void CSkinPanel::Create(int skinMode, int x, int y) {
  m_nSkinMode = std::clamp(skinMode, 1, 3);
  m_back = ctl::NamedBitmap("IDB_S_PANEL");
  if (!m_back.isNull()) setGeometry(x, y, m_back.width(), m_back.height());
  else setGeometry(x, y, 392, 22);
  show();
}

void CSkinPanel::SetTime(int seconds) {
  m_nPosSeconds = seconds;
  m_strPos = seconds < 0 || m_strLen.startsWith('-') ? QString("--:--:--")
                                                      : panes::FormatClock(std::min(seconds, m_nLenSeconds), 1);
  update();
}

void CSkinPanel::SetLengthAndTitle(int seconds, const QString& title) {
  if (seconds < 0) {
    m_strPos = m_strLen = "--:--:--";
  } else {
    m_nLenSeconds = seconds;
    m_strLen = panes::FormatClock(seconds, 1);
    m_strPos = "00:00:00";
  }
  SetTitle(title);
}

void CSkinPanel::SetTitle(const QString& title) {
  m_strTitle = title;
  m_nTick = 0;
  m_nScroll = 0;
  update();
}

void CSkinPanel::SetRowNumbers(int row, int count) {
  m_nRow = row, m_nRowCount = count;
  update();
}

void CSkinPanel::SetVolume(int step) {
  m_nVolume = std::clamp(step, 0, 11);
  update();
}

void CSkinPanel::SetAnimationState(int state) {
  m_nTick = 0;
  m_nAnimState = state;
}

QString CSkinPanel::ShownTitle() const {
  if (m_strTitle.size() <= kTitleChars) return m_strTitle;
  // Whole characters scroll, so a double-byte character is never cut.
  const QString doubled = m_strTitle + "   " + m_strTitle;
  return doubled.mid(m_nScroll % (m_strTitle.size() + 3), kTitleChars);
}

void CSkinPanel::OnTimer() {
  m_nTick = (m_nTick + 1) % 10;
  if (m_nTick == 0) {
    ++m_nScroll;
    update();
  }
}

void CSkinPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_back.isNull()) p.drawPixmap(0, 0, m_back);
  else p.fillRect(rect(), QColor(20, 26, 60));
  QFont font("DejaVu Sans Mono");
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(QColor(255, 223, 64));
  QString head = m_nRowCount > 0 ? QString::asprintf("%03d/%03d:", m_nRow, m_nRowCount) : QString();
  p.drawText(QRect(6, 3, 70, 16), Qt::AlignLeft | Qt::AlignVCenter, head);
  p.drawText(QRect(72, 3, 150, 16), Qt::AlignLeft | Qt::AlignVCenter, ShownTitle());
  p.drawText(QRect(218, 3, 124, 16), Qt::AlignLeft | Qt::AlignVCenter, m_strPos + "/" + m_strLen);
  // Level bars (44 steps each) and the volume gauge (11 steps).
  const QPixmap lit = ctl::NamedBitmap("IDB_S_LEVEL_P"), unlit = ctl::NamedBitmap("IDB_S_LEVEL_N");
  for (int side = 0; side < 2; ++side) {
    const int count = side == 0 ? m_nLevelLeft : m_nLevelRight;
    for (int i = 0; i < 11; ++i) {
      const QRect r(346 + i * 4, 4 + side * 8, 3, 6);
      const bool on = count > i * 4;
      if (!(on ? lit : unlit).isNull()) p.drawPixmap(r.topLeft(), on ? lit : unlit);
      else p.fillRect(r, on ? QColor(255, 194, 76) : QColor(60, 70, 110));
    }
  }
}

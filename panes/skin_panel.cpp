/*
 * Draws the playback display from the skin's bitmaps, in one of three layouts, and scrolls a title
 * too long for its field. Create picks the layout and empties the bitmap cache, so it belongs
 * before the first use. The setters store values and ask for a repaint, while a 100 ms timer steps
 * the title once a second and the winding pictures at each tick. paintEvent reads that stored
 * state and draws it with helpers for digits, bars and title.
 */
#include "panes/skin_panel.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QTimer>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "foundation/codepage.h"
#include "foundation/controls/skin.h"
#include "platform/resources/resources.h"

namespace {
// East Asian wide characters, for those the Japanese code page lacks.
bool IsWide(char32_t u) {
  return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
         (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
         (u >= 0xFFE0 && u <= 0xFFE6) || u > 0xFFFF;
}

// The columns one character takes on the display. The display counts bytes
// of the Japanese code page, drawing a two-byte character two columns wide:
// symbols such as the star, the circled numbers, arrows, Greek and Cyrillic
// take two, half-width katakana one.
int CharColumns(char32_t c) {
  if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) return 1;
  // The panel asks once a second for every character of its title.
  static std::unordered_map<char32_t, int> known;
  if (auto it = known.find(c); it != known.end()) return it->second;
  const std::string utf8 = QString::fromUcs4(&c, 1).toStdString();
  // The character's range is a first guess, and the byte count wins where the code page has the
  // character. Greek alpha lies outside the wide ranges but is stored in two bytes, so it takes
  // two columns.
  int columns = IsWide(c) ? 2 : 1;
  if (CanStoreInLegacy(utf8, LegacyCodePage::Cp932)) columns = LegacyLength(utf8, LegacyCodePage::Cp932) >= 2 ? 2 : 1;
  known.emplace(c, columns);
  return columns;
}

// The characters of `text` from `from` that fill at most `columns`.
std::u32string Window(const std::u32string& text, size_t from, int columns) {
  int used = 0;
  size_t end = from;
  while (end < text.size()) {
    const int w = CharColumns(text[end]);
    // A wide character that does not fit ends the window: with 21 of 22 columns used, the last one
    // stays empty.
    if (used + w > columns) break;
    used += w;
    ++end;
  }
  return text.substr(from, end - from);
}

// ShownTitle and the timer must use the same width, or a title could be cut off without scrolling.
int TitleColumnsOfMode(int mode) { return mode == 3 ? 16 : 22; }
}  // namespace

namespace panes {

int TitleColumns(const QString& text) {
  int n = 0;
  for (char32_t c : text.toUcs4()) n += CharColumns(c);
  return n;
}

QString ScrolledTitle(const QString& title, int scroll, int columns) {
  if (TitleColumns(title) <= columns) return title;
  const std::u32string chars = title.toStdU32String();
  // The repeated title lets a window starting anywhere in the first round be filled without
  // wrapping. Thirty letters make a round of 33 steps: step 32 shows the last space and the first
  // 21 letters, step 33 starts over. Steps count code points, so no surrogate pair is split.
  const std::u32string doubled = chars + U"   " + chars;
  const std::u32string shown = Window(doubled, static_cast<size_t>(std::max(scroll, 0)) % (chars.size() + 3), columns);
  return QString::fromStdU32String(shown);
}

QString TitleTip(const QString& title) {
  QString tip = title.left(79);
  // The cut at 79 UTF-16 units may fall inside a surrogate pair, whose lone first half is then
  // dropped. A tip shorter than its title is 79 units long, so back() has a character to read.
  if (tip.size() < title.size() && tip.back().isHighSurrogate()) tip.chop(1);
  return tip;
}

std::string AnimationBitmap(int state, int posSeconds, int frame) {
  char name[32];
  switch (state) {
    // Twenty pictures follow the play position: second 1 gives 01, second 20 gives 20 and second
    // 21 gives 01 again. Second 0 and negative positions give 19 % 20 + 1 = 20.
    case 1: std::snprintf(name, sizeof name, "IDB_S_C_PLAY_%02d", (std::max(posSeconds, 0) + 19) % 20 + 1); break;
    case 2: return "IDB_S_C_PAUSE";
    case 3: std::snprintf(name, sizeof name, "IDB_S_C_REW_%02d", frame % 10 + 1); break;
    case 4: std::snprintf(name, sizeof name, "IDB_S_C_FF_%02d", frame % 10 + 1); break;
    case 5: return "IDB_S_C_PREV";
    case 6: return "IDB_S_C_NEXT";
    default: return "IDB_S_C_STOP";
  }
  return name;
}

}  // namespace panes

CSkinPanel::CSkinPanel(QWidget* parent) : QWidget(parent) {
  ctl::SetCtrlId(this, 4001);
  m_timer = new QTimer(this);
  m_timer->setInterval(100);
  connect(m_timer, &QTimer::timeout, this, &CSkinPanel::OnTimer);
  m_timer->start();
}

void CSkinPanel::Create(int skinMode, int x, int y) {
  m_nSkinMode = std::clamp(skinMode, 1, 3);
  // Emptied before the first lookup, otherwise bitmaps of the previous skin would set the size and
  // be drawn.
  m_bitmaps.clear();
  const QPixmap& back = Bitmap("IDB_S_PANEL");
  if (!back.isNull()) setGeometry(x, y, back.width(), back.height());
  else setGeometry(x, y, 372, 26);
  show();
}

const QPixmap& CSkinPanel::Bitmap(const std::string& name) {
  // Loaded once from the skin in force when the panel was made; a missing
  // bitmap stays empty and draws nothing.
  auto it = m_bitmaps.find(name);
  if (it == m_bitmaps.end()) it = m_bitmaps.emplace(name, ctl::NamedBitmap(name)).first;
  return it->second;
}

void CSkinPanel::SetTime(int seconds) {
  m_nPosSeconds = seconds;
  // A dashed length keeps the position dashed too. Otherwise the clock stops at the length: with a
  // length of 90, position 95 is shown as 90. The length therefore has to be set before the time.
  m_strPos = seconds < 0 || m_strLen.startsWith('-') ? QString("--:--:--")
                                                      : panes::FormatClock(std::min(seconds, m_nLenSeconds), 1);
  update();
}

void CSkinPanel::SetLengthAndTitle(int seconds, const QString& title) {
  // A negative length leaves m_nLenSeconds at its old value; the dashes in m_strLen keep SetTime
  // from using it.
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
  // The tick restarts and the flag uses up the first full second, so a new title stands still for
  // about two seconds before its first step.
  m_nTick = 0;
  m_nScroll = 0;
  m_bRestartScroll = true;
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
  // A repeated state must stop here: resetting the tick more than once a second would keep the
  // title from scrolling.
  if (state == m_nAnimState) return;
  m_nTick = 0;
  m_nFrame = 0;
  m_nAnimState = state;
  update();
}

QString CSkinPanel::ShownTitle() const {
  return panes::ScrolledTitle(m_strTitle, m_nScroll, TitleColumnsOfMode(m_nSkinMode));
}

std::string CSkinPanel::AnimationBitmapShown() const {
  return m_nSkinMode == 3 ? panes::AnimationBitmap(m_nAnimState, m_nPosSeconds, m_nFrame) : std::string();
}

void CSkinPanel::OnTimer() {
  m_nTick = (m_nTick + 1) % 10;
  const bool winding = m_nAnimState == 3 || m_nAnimState == 4;
  if (winding) m_nFrame = (m_nFrame + 1) % 10;
  // Playing (state 1) is left out because its picture follows the position, and SetTime repaints.
  const bool animating = m_nSkinMode == 3 && m_nAnimState >= 3 && m_nAnimState <= 6;
  if (m_nTick == 0) {
    // A title that fits stands still and is not drawn again.
    const int scroll = m_nScroll;
    if (m_bRestartScroll) m_nScroll = 0, m_bRestartScroll = false;
    else if (panes::TitleColumns(m_strTitle) > TitleColumnsOfMode(m_nSkinMode))
      m_nScroll = (m_nScroll + 1) % static_cast<int>(m_strTitle.toStdU32String().size() + 3);
    else m_nScroll = 0;
    if (m_nScroll != scroll || animating) update();
  } else if (animating) {
    update();
  }
}

bool CSkinPanel::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  if (m_strTitle.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(help->globalPos(), panes::TitleTip(m_strTitle), this);
  return true;
}

void CSkinPanel::DrawDigits(QPainter& p, const QString& text, QPoint origin, QSize digit, int colonGap,
                            const char* prefix, const char* hyphen) {
  // x moves on even when a bitmap is missing, so the other digits keep their places. In layout 1
  // six digits of 9 and two gaps of 8 take 70 pixels, from 206 to 276, clear of the length at 297.
  int x = origin.x();
  for (QChar c : text.left(8)) {
    if (c == ':') {
      x += colonGap;
      continue;
    }
    const std::string name = c.isDigit() ? prefix + std::string(1, c.toLatin1()) : std::string(hyphen);
    const QPixmap& bitmap = Bitmap(name);
    if (!bitmap.isNull()) p.drawPixmap(QRect(QPoint(x, origin.y()), digit), bitmap);
    x += digit.width();
  }
}

void CSkinPanel::DrawRowNumber(QPainter& p, QPoint origin, QSize digit, const char* prefix, const char* hyphen) {
  // Three places hold the last three digits, so row 1234 appears as 234. A row of zero or less
  // gives dashes.
  const QString text = m_nRow > 0 ? QString::asprintf("%03d", m_nRow % 1000) : QString("---");
  DrawDigits(p, text, origin, digit, 0, prefix, hyphen);
}

void CSkinPanel::DrawSegments(QPainter& p, int lit, int total, QRect first, QPoint step, const char* on,
                              const char* off) {
  // This reference is still used after the second lookup, which may insert, so the cache must be a
  // container whose entries stay put on insertion.
  const QPixmap& litBitmap = Bitmap(on);
  const QPixmap& unlitBitmap = Bitmap(off);
  // A lit count below 0 lights none and one above the total lights all, so callers need not clamp
  // levels.
  for (int i = 0; i < total; ++i) {
    const QPixmap& bitmap = i < lit ? litBitmap : unlitBitmap;
    if (!bitmap.isNull()) p.drawPixmap(first.translated(step * i), bitmap);
  }
}

void CSkinPanel::DrawLevels(QPainter& p, int total, QRect mono, QRect left, QRect right, QPoint step) {
  // In stereo the right channel's bar runs beside the left one.
  if (!m_bStereo) return DrawSegments(p, m_nLevelLeft, total, mono, step, "IDB_S_LEVEL_P", "IDB_S_LEVEL_N");
  DrawSegments(p, m_nLevelLeft, total, left, step, "IDB_S_LEVEL_P", "IDB_S_LEVEL_N");
  DrawSegments(p, m_nLevelRight, total, right, step, "IDB_S_LEVEL_P", "IDB_S_LEVEL_N");
}

void CSkinPanel::DrawTitle(QPainter& p, const QRect& box, Qt::Alignment vertical) {
  // The title never runs over the times beside it, whatever its glyphs'
  // widths: it is clipped to its box.
  p.save();
  p.setClipRect(box);
  p.drawText(box, Qt::AlignLeft | vertical | Qt::TextSingleLine, ShownTitle());
  p.restore();
}

void CSkinPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap& back = Bitmap("IDB_S_PANEL");
  if (!back.isNull()) p.drawPixmap(0, 0, back);
  else p.fillRect(rect(), QColor(20, 26, 60));

  // Title and the row count in text (standard and cellular skins).
  if (m_nSkinMode == 1 || m_nSkinMode == 3) {
    bool ok = false;
    // The height comes from a text resource. Anything but a positive number falls back to 10, as
    // setPixelSize needs a value above 0.
    int height = QString::fromStdString(orv::LoadStr(10467)).toInt(&ok);
    if (!ok || height <= 0) height = 10;
    QFont font(QString::fromStdString(orv::LoadStr(10166)));
    font.setPixelSize(height);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    p.setFont(font);
    if (m_nSkinMode == 1) {
      p.setPen(QColor(255, 223, 64));
      if (m_nRowCount > 0)
        p.drawText(QRect(8, 4, 192, 14), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::asprintf("%03d/%03d:", m_nRow, m_nRowCount));
      // The title keeps its place at 56 even when the row count is left out.
      DrawTitle(p, QRect(56, 4, 144, 14), Qt::AlignVCenter);
    } else {
      // Sixteen columns of the font from (15, 20), within the panel.
      p.setPen(QColor(39, 59, 82));
      const int columns = QFontMetrics(font).horizontalAdvance(QString(TitleColumnsOfMode(3), '0'));
      DrawTitle(p, QRect(15, 20, std::min(columns, width() - 15), height + 4), Qt::AlignTop);
    }
  }

  switch (m_nSkinMode) {
    case 1:
      DrawDigits(p, m_strPos, {206, 4}, {9, 14}, 8, "IDB_S_NO_", "IDB_S_HYPHEN");
      DrawDigits(p, m_strLen, {297, 4}, {9, 14}, 8, "IDB_S_NO_", "IDB_S_HYPHEN");
      DrawLevels(p, 45, {8, 20, 4, 3}, {8, 18, 4, 2}, {8, 21, 4, 2}, {4, 0});
      break;
    case 2:
      DrawRowNumber(p, {3, 25}, {5, 9}, "IDB_S_NO_", "IDB_S_HYPHEN");
      DrawDigits(p, m_strPos, {3, 49}, {5, 9}, 4, "IDB_S_NO_", "IDB_S_HYPHEN");
      DrawDigits(p, m_strLen, {3, 73}, {5, 9}, 4, "IDB_S_NO_", "IDB_S_HYPHEN");
      DrawLevels(p, 19, {4, 9, 2, 7}, {4, 9, 2, 3}, {4, 13, 2, 3}, {2, 0});
      DrawSegments(p, panes::SlimVolumeColumns(m_nVolume), 37, {4, 90, 1, 5}, {1, 0}, "IDB_S_VOLUME_P",
                   "IDB_S_VOLUME_N");
      break;
    case 3: {
      DrawRowNumber(p, {53, 7}, {12, 9}, "IDB_S_TITLE_NO_", "IDB_S_TITLE_HYPHEN");
      DrawDigits(p, m_strPos, {16, 102}, {12, 9}, 3, "IDB_S_NO_", "IDB_S_HYPHEN");
      DrawDigits(p, m_strLen, {16, 124}, {12, 9}, 3, "IDB_S_NO_", "IDB_S_HYPHEN");
      // The step is 4 pixels upwards, so the bars grow from y 76 to y 36 at the eleventh segment
      // (76 - 10 x 4).
      DrawLevels(p, 11, {83, 76, 9, 4}, {81, 76, 5, 4}, {88, 76, 5, 4}, {0, -4});
      DrawSegments(p, m_nVolume, 11, {12, 76, 9, 4}, {0, -4}, "IDB_S_VOLUME_P", "IDB_S_VOLUME_N");
      const QPixmap& picture = Bitmap(AnimationBitmapShown());
      if (!picture.isNull()) p.drawPixmap(QRect(27, 38, 50, 50), picture);
      break;
    }
  }
}

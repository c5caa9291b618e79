#include "operations/waveedit/wave_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "operations/waveedit/wave_edit.h"
#include "foundation/controls/skin.h"
#include "platform/clock/clock.h"
#include "platform/resources/resources.h"

namespace waveedit {

namespace {
constexpr int kRuler = 20, kGap = 3;
const QColor kFrameColour(141, 155, 222), kBand(0, 13, 77), kSelection(255, 242, 178), kWave(0, 255, 213),
    kWaveSelected(0, 43, 255), kWaveOff(103, 103, 103), kGrid(77, 86, 131), kGridSelected(178, 169, 124),
    kFullScale(0, 43, 255), kFullScaleSelected(255, 212, 0), kTimeGrid(0, 28, 166), kTick(226, 230, 247),
    kCursorLine(255, 0, 0);
// The cursor handle's pictures.
enum { kHandleHover = 3247, kHandleNormal = 3248, kHandleDragged = 3249, kHandleMask = 3251 };
constexpr int kHandleWidth = 7, kHandleHeight = 10;

// Texts on the ruler and the scale: a black shadow one pixel right and
// down, then white.
void ShadowedText(QPainter& g, const QRect& box, int flags, const QString& text) {
  g.setPen(Qt::black);
  g.drawText(box.translated(1, 1), flags, text);
  g.setPen(Qt::white);
  g.drawText(box, flags, text);
}

// Full scale of the band: the largest value above the middle and the one below.
int FullScaleUp(bool eightBit) { return eightBit ? 127 : 32768; }
int FullScaleDown(bool eightBit) { return eightBit ? 128 : 32768; }

// Offset from the band's top of a value `steps` x step below the middle
// (in fifths of a step, so that the minor ticks land on the same grid).
int ScaleOffset(bool eightBit, int vzoom, int band, int64_t fifths) {
  int64_t a = ScaleStep(eightBit, vzoom);
  return static_cast<int>(band / 2 + fifths * a * (band / 2) * vzoom / 16 / FullScaleUp(eightBit) / 5);
}

// Seconds between ruler ticks for a visible span in hundredths of a second.
double TickSeconds(int64_t d) {
  struct Step {
    int64_t from;
    double seconds;
  } steps[] = {{1000000, 1800}, {500000, 1200}, {200000, 600}, {100000, 300}, {50000, 120}, {20000, 60},
               {10000, 30},     {5000, 10},     {1000, 5},     {500, 1},      {200, 0.5},  {100, 0.2},
               {50, 0.1},       {20, 0.05},     {10, 0.02}};
  for (const Step& s : steps)
    if (d >= s.from) return s.seconds;
  return 0.01;
}

QString TickLabel(double t, int64_t visibleSeconds, int64_t totalSeconds) {
  int whole = static_cast<int>(t);
  int h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  if (visibleSeconds > 9) {
    if (totalSeconds > 3599) return QString::asprintf("%02d:%02d:%02d", h, m, s);
    if (totalSeconds > 59) return QString::asprintf("%02d:%02d", m, s);
    return QString::number(whole);
  }
  int c = static_cast<int>((t - whole + 0.005) * 100);
  if (totalSeconds > 3599) return QString::asprintf("%02d:%02d:%02d.%02d", h, m, s, c);
  if (totalSeconds > 59) return QString::asprintf("%02d:%02d.%02d", m, s, c);
  return QString::asprintf("%.2f", t);
}
}  // namespace

double RulerTickSeconds(int64_t visibleFrames, int byteRate, int blockAlign) {
  // The visible span in whole hundredths of a second, as the bytes count it.
  return TickSeconds(byteRate > 0 ? blockAlign * visibleFrames * 100 / byteRate : 0);
}

QString RulerLabel(double t, int64_t visibleFrames, int64_t totalFrames, int byteRate, int blockAlign) {
  // Whole seconds shown and in the file decide the form.
  int64_t visible = byteRate > 0 ? blockAlign * visibleFrames / byteRate : 0;
  int64_t total = byteRate > 0 ? blockAlign * totalFrames / byteRate : 0;
  return TickLabel(t, visible, total);
}

int ScaleStep(bool eightBit, int vzoom) {
  struct Step {
    int upTo, step;
  };
  static const Step k8[] = {{1, 512}, {2, 256}, {4, 128}, {8, 64}, {16, 32}, {32, 16}};
  static const Step k16[] = {{1, 120000}, {2, 60000}, {4, 30000}, {8, 15000},   {16, 10000},  {32, 5000},
                             {64, 2000},  {128, 1000}, {256, 500}, {512, 200},   {1024, 100},  {2048, 50}};
  if (eightBit) {
    for (const Step& s : k8)
      if (vzoom <= s.upTo) return s.step;
    return 8;
  }
  for (const Step& s : k16)
    if (vzoom <= s.upTo) return s.step;
  return 10;
}

std::vector<ScaleLine> ScaleLines(bool eightBit, int vzoom, int band) {
  std::vector<ScaleLine> lines;
  int64_t a = ScaleStep(eightBit, vzoom);
  for (int k = -10; k <= 10; ++k) {
    // Values beyond sixteen times full scale never reach the band.
    if (k * a <= -16LL * FullScaleDown(eightBit) || k * a >= 16LL * FullScaleUp(eightBit)) continue;
    int y = ScaleOffset(eightBit, vzoom, band, int64_t{k} * 5);
    if (y < 0 || y >= band) continue;
    int value = static_cast<int>(-k * a) + (eightBit ? 128 : 0);
    lines.push_back({k, value, y});
  }
  return lines;
}

std::vector<int> ScaleMinorTicks(bool eightBit, int vzoom, int band, int k, bool down) {
  std::vector<int> ticks;
  int dir = down || k >= 1 ? 1 : -1;
  for (int i = 1; i <= 4; ++i) {
    int y = ScaleOffset(eightBit, vzoom, band, int64_t{k} * 5 + dir * i);
    if (y >= 0 && y < band) ticks.push_back(y);
  }
  return ticks;
}

CWaveView::CWaveView(CWaveEditor& engine, QWidget* parent) : QWidget(parent), m_engine(engine) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setMinimumSize(200, 120);
  m_timer.setInterval(100);
  connect(&m_timer, &QTimer::timeout, this, &CWaveView::OnTimer);
}

void CWaveView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_timer.isActive()) m_timer.start();
}

void CWaveView::SetPlayState(int state) {
  const MappedWave& w = m_engine.Wave();
  if (w.ByteRate() <= 0) return;
  if (m_nPlayState == kPlaying && state == kStopped) m_engine.GoToStart();
  m_nPlayState = state;
  if (state == kPlaying) {
    m_nClockStart = orv::Clock().NowMs() - m_engine.FramesToMs(m_engine.Cursor());
    m_bFollowPending = false;
  }
  update();
}

void CWaveView::SyncPlayClock(int ms) {
  m_nClockStart = orv::Clock().NowMs() - ms;
  repaint();
}

void CWaveView::OnTimer() {
  const MappedWave& w = m_engine.Wave();
  if (!w.IsOpen() || m_engine.VisibleFrames() <= 0) return;
  // Follow check: a scroll during playback holds the view; between 0.6 and
  // 1.2 s after the last one it returns to the play cursor.
  ++m_nTimerTicks;
  if (m_pScrolled && *m_pScrolled) m_bFollowPending = true;
  if (m_nTimerTicks > 5) {
    m_nTimerTicks = 0;
    if (m_bFollowPending && !(m_pScrolled && *m_pScrolled)) {
      m_engine.CenterOnCursor();
      m_bFollowPending = false;
    }
    if (m_pScrolled) *m_pScrolled = false;
  }
  // A drag held past an edge keeps scrolling.
  if (m_drag != kNone && m_nAutoScroll != 0) {
    if (m_nAutoScroll > 0) {
      m_engine.ScrollRightStep();
      MoveDragged(m_engine.FirstFrame() + m_engine.VisibleFrames());
    } else {
      m_engine.ScrollLeftStep();
      MoveDragged(m_engine.FirstFrame());
    }
    emit SelectionChanged();
  }
  // The play cursor runs on the clock; playback ends by itself at the end
  // of the selection or of the file.
  if (m_nPlayState == kPlaying) {
    int64_t elapsed = orv::Clock().NowMs() - m_nClockStart;
    int64_t limit = m_engine.SelStop() > m_engine.SelStart() ? m_engine.SelStop() : m_engine.TotalFrames();
    if (m_engine.FramesToMs(limit) > elapsed) {
      m_engine.SetCursor(m_engine.MsToFrames(elapsed));
    } else {
      m_engine.SetCursor(limit);
      if (m_playEnd) m_playEnd();
    }
    emit SelectionChanged();
  }
  update();
}

void CWaveView::FollowPlayCursor() {
  if (m_nPlayState != kPlaying || (m_pScrolled && *m_pScrolled) || m_bFollowPending) return;
  int64_t cursor = m_engine.Cursor(), first = m_engine.FirstFrame(), visible = m_engine.VisibleFrames();
  if (cursor < first)
    m_engine.ShowFrom(cursor - visible);
  else if (cursor >= first + visible && !m_bRewinding)
    m_engine.ShowFrom(cursor);
}

void CWaveView::MoveDragged(int64_t frame) {
  if (m_drag == kCursor)
    m_engine.SetCursor(frame);
  else if (m_drag == kAnchor)
    m_engine.SetSelection(frame, m_engine.SelectionEnd());
  else if (m_drag == kEnd || m_drag == kNew)
    m_engine.SetSelection(m_engine.Anchor(), frame);
}

int CWaveView::HitTest(int x, int y) const {
  if (m_engine.VisibleFrames() <= 0) return 0;
  int64_t cursor = m_engine.Cursor();
  int cx = ColumnOf(cursor);
  if (cursor >= m_engine.FirstFrame() && cursor - m_engine.FirstFrame() < m_engine.VisibleFrames() && x - cx >= -2 &&
      x - cx <= 3 && y > 9 && y < kRuler)
    return 1;
  if (y < kRuler || x < 0) return -1;
  int a = ColumnOf(m_engine.Anchor()), e = ColumnOf(m_engine.SelectionEnd());
  if (x - a >= -2 && x - a <= 3) return 2;
  if (x - e >= -2 && x - e <= 3) return 3;
  return 0;
}

int64_t CWaveView::FrameAt(int x) const {
  int64_t visible = std::max<int64_t>(1, m_engine.VisibleFrames());
  return m_engine.FirstFrame() + int64_t{x} * visible / WaveWidth();
}

int CWaveView::ColumnOf(int64_t frame) const {
  int64_t visible = std::max<int64_t>(1, m_engine.VisibleFrames());
  int64_t x = (frame - m_engine.FirstFrame()) * WaveWidth() / visible;
  return static_cast<int>(std::clamp<int64_t>(x, -1000000, 1000000));
}

bool CWaveView::IsChannelOff(int channel) const {
  int mode = m_engine.ChannelModeNow();
  return (mode == kLeftOnly && channel == 1) || (mode == kRightOnly && channel == 0);
}

bool CWaveView::IsOverChannelOff(int y) const {
  if (m_engine.Wave().Channels() != 2 || y < kRuler) return false;
  int band = (height() - kRuler - kGap) / 2;
  return IsChannelOff(y < kRuler + band ? 0 : 1);
}

void CWaveView::EnsurePeaks(int band) {
  const MappedWave& w = m_engine.Wave();
  int width = WaveWidth();
  int64_t first = m_engine.FirstFrame();
  int64_t visible = std::max<int64_t>(1, m_engine.VisibleFrames());
  int vzoom = m_engine.VZoom();
  if (w.Samples() == m_pKeySamples && first == m_nKeyFirst && visible == m_nKeyVisible && width == m_nKeyWidth &&
      band == m_nKeyBand && vzoom == m_nKeyVZoom)
    return;
  m_pKeySamples = w.Samples();
  m_nKeyFirst = first;
  m_nKeyVisible = visible;
  m_nKeyWidth = width;
  m_nKeyBand = band;
  m_nKeyVZoom = vzoom;
  ++m_nBuilds;
  int channels = w.Channels();
  m_peaks.assign(static_cast<size_t>(width) * channels, Peak{0, 0});
  if (!w.IsOpen()) return;
  bool eight = w.BlockAlign() / channels == 1;
  int64_t total = w.Frames();
  double scale = eight ? 256.0 : 65536.0;
  int offset = eight ? 128 : 0;
  int half = band / 2;
  for (int c = 0; c < width; ++c) {
    int64_t a = first + int64_t{c} * visible / width;
    int64_t b = std::max(a + 1, first + int64_t{c + 1} * visible / width);
    if (a >= total) break;
    b = std::min(b, total);
    for (int ch = 0; ch < channels; ++ch) {
      int lo, hi;
      m_engine.PeakRange(ch, a, b, lo, hi);
      hi -= offset;
      lo -= offset;
      int top = static_cast<int>(std::min<double>(half, hi * band * vzoom / 16.0 / scale));
      int bottom = static_cast<int>(std::max<double>(-half, lo * band * vzoom / 16.0 / scale));
      m_peaks[static_cast<size_t>(c) * channels + ch] = Peak{static_cast<int16_t>(top), static_cast<int16_t>(bottom)};
    }
  }
}

void CWaveView::paintEvent(QPaintEvent*) {
  QPainter g(this);
  const MappedWave& w = m_engine.Wave();
  int left = WaveLeft(), width = WaveWidth();
  int channels = std::max(1, w.Channels());
  int bandsHeight = height() - kRuler;
  int band = channels == 2 ? (bandsHeight - kGap) / 2 : bandsHeight;
  g.fillRect(rect(), kFrameColour);
  for (int ch = 0; ch < channels; ++ch) g.fillRect(left, kRuler + ch * (band + kGap), width, band, kBand);
  if (!w.IsOpen()) return;

  FollowPlayCursor();
  EnsurePeaks(band);
  int s = std::clamp(ColumnOf(m_engine.SelStart()), 0, width);
  int e = std::clamp(ColumnOf(m_engine.SelStop()), 0, width);
  // From the start column to the end column, one column when empty; the
  // strip of the scale right of the waveform is never covered.
  int selWidth = std::min(e, width - 1) - s + 1;
  for (int ch = 0; ch < channels; ++ch)
    if (!IsChannelOff(ch) && selWidth > 0) g.fillRect(left + s, kRuler + ch * (band + kGap), selWidth, band, kSelection);

  // Time ruler: a labelled tick per step, nine minor ticks between, and a
  // grid line through the bands at every fifth tick.
  // Arial at 7 points (9 pixels on a 96 dpi screen), or the system's nearest face.
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(9);
  g.setFont(font);
  double rate = static_cast<double>(w.ByteRate()) / w.BlockAlign();
  int64_t visible = std::max<int64_t>(1, m_engine.VisibleFrames());
  double totalSeconds = w.Frames() / rate;
  double tick = RulerTickSeconds(visible, w.ByteRate(), w.BlockAlign());
  double firstSeconds = m_engine.FirstFrame() / rate;
  auto columnAt = [&](double t) { return ColumnOf(static_cast<int64_t>(t * rate + 0.5)); };
  for (int64_t k = static_cast<int64_t>(firstSeconds / tick);; ++k) {
    double t = k * tick;
    if (t > totalSeconds) break;
    int x = columnAt(t);
    if (x > width) break;
    if (x >= 0) {
      if (k % 5 == 0 && k != 0) {
        g.setPen(kTimeGrid);
        for (int ch = 0; ch < channels; ++ch) {
          int top = kRuler + ch * (band + kGap);
          g.drawLine(left + x, top, left + x, top + band - 1);
        }
      }
      g.setPen(kTick);
      g.drawLine(left + x, 12, left + x, 19);
      QString label = RulerLabel(t, visible, w.Frames(), w.ByteRate(), w.BlockAlign());
      if (width - 5 * label.size() >= x)
        ShadowedText(g, QRect(left + x - 5, 0, 80, 11), Qt::AlignLeft | Qt::AlignBottom, label);
    }
    g.setPen(kTick);
    for (int i = 1; i <= 9; ++i) {
      int mx = columnAt(t + tick * i / 10);
      if (mx >= 0 && mx <= width) g.drawLine(left + mx, 16, left + mx, 19);
    }
  }
  for (int ch = 0; ch < channels; ++ch) DrawAmplitudeScale(g, kRuler + ch * (band + kGap), band, IsChannelOff(ch), s, e);
  // What the two axes count: time and sample values.
  ShadowedText(g, QRect(width + 4, 0, 40, 11), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("hms"));
  ShadowedText(g, QRect(width + 48, 0, 40, 11), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("smpl"));

  // The waveform is one line: from each column's top it runs down to its
  // bottom and back, then on to the next column's top, so a column joins the
  // one before it however far apart their samples lie.
  for (int ch = 0; ch < channels; ++ch) {
    int mid = kRuler + ch * (band + kGap) + band / 2;
    bool off = IsChannelOff(ch);
    QPoint from(left, mid);
    for (int c = 0; c < width; ++c) {
      const Peak& pk = m_peaks[static_cast<size_t>(c) * channels + ch];
      g.setPen(off ? kWaveOff : (c >= s && c <= e) ? kWaveSelected : kWave);
      QPoint top(left + c, mid - pk.top);
      g.drawLine(from, top);
      g.drawLine(top, QPoint(left + c, mid - pk.bottom));
      from = top;
    }
  }

  // Cursor: a red line through the bands and its handle in the ruler.
  int cx = ColumnOf(m_engine.Cursor());
  if (cx >= 0 && cx <= width) {
    g.setPen(kCursorLine);
    g.drawLine(left + cx, kRuler, left + cx, height() - 1);
    DrawCursorHandle(g, left + cx);
  }
}

void CWaveView::DrawAmplitudeScale(QPainter& g, int top, int band, bool off, int selStart, int selEnd) {
  const MappedWave& w = m_engine.Wave();
  bool eight = w.BlockAlign() / std::max(1, w.Channels()) == 1;
  int vzoom = m_engine.VZoom();
  int left = WaveLeft(), width = WaveWidth(), right = left + width;
  std::vector<ScaleLine> lines = ScaleLines(eight, vzoom, band);
  for (const ScaleLine& line : lines) {
    int y = top + line.y;
    // The lines at full scale stand out.
    int raw = line.value - (eight ? 128 : 0);
    bool full = std::abs(raw) == (eight ? 128 : 30000);
    g.setPen(full ? kFullScale : kGrid);
    g.drawLine(left, y, right - 1, y);
    if (!off && selStart < width) {
      g.setPen(full ? kFullScaleSelected : kGridSelected);
      g.drawLine(left + selStart, y, left + std::min(selEnd, width - 1), y);
    }
    g.setPen(kTick);
    g.drawLine(right, y, right + 7, y);
    for (int m : ScaleMinorTicks(eight, vzoom, band, line.k, false)) g.drawLine(right, top + m, right + 3, top + m);
    if (line.y > 2 && line.y <= band - 3)
      ShadowedText(g, QRect(right + 14, y - 7, 50, 14), Qt::AlignLeft | Qt::AlignVCenter, QString::number(line.value));
  }
  // The step just below the middle gets white minor ticks.
  g.setPen(Qt::white);
  for (int m : ScaleMinorTicks(eight, vzoom, band, 0, true)) g.drawLine(right, top + m, right + 3, top + m);
}

void CWaveView::DrawCursorHandle(QPainter& g, int x) {
  if (m_handleMask.isNull()) {
    m_handleMask = ctl::Bitmap(kHandleMask);
    m_handleHover = ctl::Bitmap(kHandleHover);
    m_handleNormal = ctl::Bitmap(kHandleNormal);
    m_handleDragged = ctl::Bitmap(kHandleDragged);
  }
  const QPixmap& face = m_drag == kCursor ? m_handleDragged : m_bHoverCursor ? m_handleHover : m_handleNormal;
  QRect box(x - 3, kRuler - 9, kHandleWidth, kHandleHeight);
  // The mask lights the handle's shape (OR), the face then colours it
  // (AND); around the shape both leave the ruler as it is.
  g.save();
  g.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  g.drawPixmap(box, m_handleMask);
  g.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  g.drawPixmap(box, face);
  g.restore();
}

void CWaveView::mousePressEvent(QMouseEvent* event) {
  if (!m_engine.IsOpen() || event->button() != Qt::LeftButton || m_nPlayState == kPlaying) return;
  int x = event->position().toPoint().x() - WaveLeft(), y = event->position().toPoint().y();
  if (x > WaveWidth() || IsOverChannelOff(y)) return;
  int hit = HitTest(x, y);
  if (hit < 0) return;
  if (hit > 0) {
    m_drag = static_cast<Drag>(hit);
  } else {
    // A new selection starts here; the play cursor stays where it is.
    int64_t f = FrameAt(x);
    m_engine.SetSelection(f, f);
    m_drag = kNew;
  }
  m_nAutoScroll = 0;
  update();
}

void CWaveView::mouseMoveEvent(QMouseEvent* event) {
  // Over the waveform the gain and channel buttons give up the focus they
  // took on hover.
  if (QWidget* focus = window()->focusWidget(); focus && focus != this && focus->parentWidget() == parentWidget()) {
    int id = focus->objectName().toInt();
    if (id == 2650 || id == 2655 || id == 2660 || id == 2665) setFocus(Qt::MouseFocusReason);
  }
  int x = event->position().toPoint().x() - WaveLeft(), y = event->position().toPoint().y();
  if (m_drag == kNone) {
    int hit = m_nPlayState == kPlaying ? 0 : HitTest(x, y);
    // The edges in the band of a switched-off channel cannot be dragged.
    if (hit > 1 && IsOverChannelOff(y)) hit = 0;
    setCursor(hit > 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
    if ((hit == 1) != m_bHoverCursor) {
      m_bHoverCursor = hit == 1;
      update();
    }
    return;
  }
  // Past an edge the timer keeps scrolling while the mouse stays there.
  int64_t f;
  if (x > WaveWidth()) {
    m_nAutoScroll = 1;
    f = m_engine.FirstFrame() + m_engine.VisibleFrames();
  } else if (x < 0) {
    m_nAutoScroll = -1;
    f = m_engine.FirstFrame();
  } else {
    m_nAutoScroll = 0;
    f = FrameAt(x);
  }
  MoveDragged(f);
  emit SelectionChanged();
  update();
}

void CWaveView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (m_bHoverCursor) {
    m_bHoverCursor = false;
    update();
  }
}

void CWaveView::mouseReleaseEvent(QMouseEvent*) {
  if (m_drag == kNone) return;
  m_drag = kNone;
  m_nAutoScroll = 0;
  emit SelectionChanged();
  update();
}

void CWaveView::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_engine.IsOpen()) return;
  WaveButtons b = m_engine.Buttons();
  QMenu menu(this);
  auto add = [&](const QString& text, bool enabled, auto action) {
    QAction* a = menu.addAction(text);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [this, action] { m_runEdit ? m_runEdit(action) : action(); });
  };
  auto text = [](int command) { return QString::fromStdString(orv::LoadStr(200200000 + command)); };
  add(text(57643), b.undo, [this] { m_engine.Undo(); });
  menu.addSeparator();
  // The cut entry says what the cut button does: with one channel chosen
  // it silences that channel.
  add(text(m_engine.ChannelModeNow() ? 13700 : 57635), b.cut, [this] { m_engine.Cut(); });
  add(text(57634), b.copy, [this] { m_engine.CopySelection(); });
  add(text(57637), b.paste, [this] { m_engine.Paste(); });
  add(text(3291), b.trim, [this] { m_engine.Trim(); });
  menu.addSeparator();
  add(text(5025), !(m_engine.SelStart() == 0 && m_engine.SelStop() == m_engine.TotalFrames()),
      [this] { m_engine.SelectAll(); });
  add(text(3292), m_engine.Anchor() != 0 || m_engine.SelectionEnd() != 0, [this] { m_engine.ClearSelection(); });
  menu.exec(event->globalPos());
}

}  // namespace waveedit

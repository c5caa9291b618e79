#include "shell/skin_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cstdio>

#include "foundation/controls/region.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "foundation/controls/smallctrls.h"
#include "panes/position_bar.h"
#include "panes/skin_panel.h"
#include "panes/time_display.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "services/cd_burner.h"
#include "shell/explorer.h"
#include "shell/globals.h"

namespace {
constexpr int kTemplate = 4000;
constexpr int kPanelId = 4001;

// The player's controls: id, whether it acts while held, its tool tip.
struct Control {
  int id;
  bool repeat;
  int tip;
};
const Control kControls[] = {
    {1000, false, 10060}, {1005, false, 10061}, {1010, false, 10062}, {1015, true, 10065}, {1020, true, 10066},
    {1025, false, 10063}, {1030, false, 10064}, {1035, false, 10069}, {1040, true, 10070}, {1045, true, 10071},
    {2015, false, 10459}, {4002, false, 10457}, {4003, false, 10458},
};
}  // namespace

namespace skin {

std::optional<QRegion> SkinWindowRegion(const QImage& back) {
  if (back.isNull()) return std::nullopt;
  return CreateRegionFromBitmap(back, static_cast<int>(back.pixel(0, 0) & 0xFFFFFF));
}

std::array<std::string, 4> PlayBitmaps(bool lit) {
  return {lit ? "IDB_S_PLAY_R" : "IDB_S_PLAY_N", "IDB_S_PLAY_P", lit ? "IDB_S_PLAY_R" : "IDB_S_PLAY_F", "IDB_S_PLAY_G"};
}

std::array<std::string, 4> PauseBitmaps(bool lit) {
  return {lit ? "IDB_S_PAUSE_R" : "IDB_S_PAUSE_N", "IDB_S_PAUSE_P", lit ? "IDB_S_PAUSE_R" : "IDB_S_PAUSE_F",
          "IDB_S_PAUSE_G"};
}

std::array<std::string, 4> MuteBitmaps(bool muted) {
  return {muted ? "IDB_S_MUTE_S" : "IDB_S_MUTE_N", "IDB_S_MUTE_P", muted ? "IDB_S_MUTE_S" : "IDB_S_MUTE_F",
          "IDB_S_MUTE_G"};
}

}  // namespace skin

CSkinDialog::CSkinDialog(CVoiceExplorer& explorer, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_explorer(explorer) {
  setWindowTitle(QString::fromStdString(orv::LoadStr(10165)));
  // The player stands in for the hidden main window: its closing is no
  // reason to end the program (the exit button closes the main window).
  setAttribute(Qt::WA_QuitOnClose, false);
  m_back = ctl::NamedBitmap("IDB_S_BACK");
  setFixedSize(m_back.isNull() ? QSize(520, 92) : m_back.size());
  for (const Control& c : kControls) {
    CSkinButton* button = c.repeat ? new CRepeatButton(c.id, this) : new CSkinButton(c.id, this);
    button->setText(ctl::DialogText(kTemplate, c.id));
    button->setVisible(button->LoadNamedBitmaps());
    button->setToolTip(QString::fromStdString(orv::LoadStr(c.tip)).left(79));
    if (!c.repeat) connect(button, &QAbstractButton::clicked, this, [this, id = c.id] { OnCommand(id); });
    m_buttons[c.id] = button;
  }
  const skin::PanelPlace place =
      skin::ParsePanelPlace(ctl::DialogText(kTemplate, kPanelId).toStdString()).value_or(skin::PanelPlace{1, 14, 10});
  m_nSkinMode = place.mode;
  if (m_nSkinMode == 1) {
    m_volume = new CSkinSlider(this);
    ctl::SetCtrlId(m_volume, 378);
    m_volume->LoadDefaultSkin(2);
    m_volume->setGeometry(328, 58, 40, 20);
    m_volume->SetRange(0, 11, true);
    m_volume->SetBarRect({0, 0, 0, 0}, true);
    m_volume->setToolTip(QString::fromStdString(orv::LoadStr(10134)));
    connect(m_volume, &CSkinSlider::scrolled, this, [this](int code, int) { OnVolumeScrolled(code); });
  }
  m_panel = new CSkinPanel(this);
  m_panel->Create(m_nSkinMode, place.x, place.y);
  if (m_nSkinMode != 1)
    if (auto region = skin::SkinWindowRegion(m_back.toImage())) setMask(*region);
}

CSkinDialog::~CSkinDialog() = default;

CSkinButton* CSkinDialog::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

void CSkinDialog::OnVolumeScrolled(int code) {
  if (code == 8) return;  // the end of a drag: the position was taken already
  // The main window's slider follows, and the speakers with it (unmuted).
  if (CSkinSlider* main = m_explorer.GetVolumeSlider()) main->SetPos(m_volume->GetPos());
  m_explorer.OnVolumeScrolled();
  m_volume->SetMarkers(0, m_volume->GetPos(), true);
}

void CSkinDialog::OnCommand(int id) {
  switch (id) {
    case 1000:
      m_panel->SetAnimationState(0);
      m_explorer.Stop(1, 0);
      break;
    case 1005: m_explorer.Play(1); break;
    case 1010: m_explorer.TogglePause(); break;
    case 1025:
      m_panel->SetAnimationState(5);
      m_explorer.PlayPrevious();
      break;
    case 1030:
      m_panel->SetAnimationState(6);
      m_explorer.PlayNext();
      break;
    case 1035: m_explorer.ToggleMute(); break;
    case 4002: showMinimized(); break;
    case 4003: BackToMainWindow(); break;
    case 2015:
      m_explorer.Stop(1, 0);
      // Recordings waiting for the CD are not left behind without asking;
      // a Yes is not asked again by the main window.
      if (g_bCdWriterReady && CCdBurner::HasStagedRecordings()) {
        if (orv::ShowMessageBoxId(10610, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        g_bCdWriterReady = 0;
      }
      m_bExit = true;
      QDialog::reject();
      break;
  }
}

void CSkinDialog::reject() {
  // Escape behaves as the button back to the main window.
  if (!isEnabled()) return;
  BackToMainWindow();
}

void CSkinDialog::BackToMainWindow() {
  if (m_nSkinMode == 3 && !m_back.isNull()) {
    // The phone folds away and the main window comes back after it.
    m_closing = new CAnimeWnd();
    m_closing->setGeometry(QRect(pos(), m_back.size()));
    m_closing->Start(this, pos(), true);
  }
  QDialog::reject();
}

void CSkinDialog::closeEvent(QCloseEvent* event) {
  // The window system's close command ends the program, as the exit button
  // does; the dialog's own ending closes it too and passes.
  if (!event->spontaneous() || m_bExit) return QDialog::closeEvent(event);
  event->ignore();
  OnCommand(2015);
}

void CSkinDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_bOpened) return;
  m_bOpened = true;
  if (m_nSkinMode != 3) return;
  // The phone unfolds first; the player shows and takes input after it.
  QImage frame = ctl::NamedBitmapImage("IDB_S_ANIME5");
  if (frame.isNull()) return;
  const QPoint place = pos();
  m_opening = new CAnimeWnd();
  m_opening->setGeometry(QRect(place, m_back.isNull() ? frame.size() : m_back.size()));
  // Out of sight (where the window system cannot make it transparent)
  // until the animation puts it in its place.
  setEnabled(false);
  setWindowOpacity(0.0);
  move(-32000, -32000);
  m_opening->Start(this, place, false);
}

void CSkinDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && isEnabled()) setWindowOpacity(1.0);
  QDialog::changeEvent(event);
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The whole skin drags the window: the window system moves it where it
  // can, else the player follows the mouse itself.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  m_dragOffset = event->globalPosition().toPoint() - pos();
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragOffset && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - *m_dragOffset);
  if (m_panel) m_panel->setFocus();
  QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_dragOffset.reset();
  QDialog::mouseReleaseEvent(event);
}

void CSkinDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_back.isNull()) p.drawPixmap(0, 0, m_back);
  else p.fillRect(rect(), QColor(168, 179, 230));
}

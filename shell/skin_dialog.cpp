#include "shell/skin_dialog.h"

#include <QPainter>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "panes/position_bar.h"
#include "panes/skin_panel.h"
#include "platform/resources/resources.h"
#include "shell/explorer.h"

namespace {
// The standard skin's buttons: control id, bitmap name, place, repeats.
struct ButtonPlace {
  int id;
  const char* name;
  int x, y;
  bool repeat;
  int tip;
};
const ButtonPlace kButtons[] = {
    {1000, "STOP", 14, 48, false, 10060},  {1005, "PLAY", 48, 48, false, 10061},  {1010, "PAUSE", 82, 48, false, 10062},
    {1015, "REW", 116, 48, true, 10065},   {1020, "FF", 150, 48, true, 10066},    {1025, "PREV", 184, 48, false, 10063},
    {1030, "NEXT", 218, 48, false, 10064}, {1035, "MUTE", 262, 48, false, 10069}, {1040, "VOLDOWN", 296, 48, true, 10070},
    {1045, "VOLUP", 372, 48, true, 10071}, {4002, "MIN", 410, 48, false, 10457},  {4003, "MAIN", 444, 48, false, 10458},
    {2015, "EXIT", 478, 48, false, 10459},
};
}  // namespace

CSkinDialog::CSkinDialog(CVoiceExplorer& explorer, int skinMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_explorer(explorer), m_nSkinMode(skinMode) {
  setWindowTitle(QString::fromStdString(orv::LoadStr(10165)));
  m_back = ctl::NamedBitmap("IDB_S_BACK");
  setFixedSize(m_back.isNull() ? QSize(520, 92) : m_back.size());
  for (const ButtonPlace& b : kButtons) {
    CSkinButton* button = b.repeat ? new CRepeatButton(b.id, this) : new CSkinButton(b.id, this);
    button->setText(QString("%1 %2 %3").arg(b.name).arg(b.x).arg(b.y));
    button->LoadNamedBitmaps();
    button->setToolTip(QString::fromStdString(orv::LoadStr(b.tip)));
    if (!b.repeat) connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnCommand(id); });
    m_buttons[b.id] = button;
  }
  if (m_nSkinMode == 1) {
    m_volume = new CSkinSlider(this);
    ctl::SetCtrlId(m_volume, 378);
    m_volume->LoadDefaultSkin(2);
    m_volume->setGeometry(328, 58, 40, 20);
    m_volume->SetRange(0, 11, true);
    m_volume->SetBarRect({0, 0, 0, 0}, true);
    m_volume->setToolTip(QString::fromStdString(orv::LoadStr(10134)));
    connect(m_volume, &CSkinSlider::scrolled, this, [this](int code, int) {
      if (code == 8) return;
      // The main window's slider follows, and the speakers with it.
      if (CSkinSlider* main = m_explorer.GetVolumeSlider()) main->SetPos(m_volume->GetPos());
      m_explorer.OnVolumeScrolled();
      m_volume->SetMarkers(0, m_volume->GetPos(), true);
    });
  }
  m_panel = new CSkinPanel(this);
  m_panel->Create(m_nSkinMode, 14, 10);
}

CSkinDialog::~CSkinDialog() = default;

CSkinButton* CSkinDialog::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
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
    case 4003: reject(); break;
    case 2015:
      m_explorer.Stop(1, 0);
      m_bExit = true;
      QDialog::reject();
      break;
  }
}

void CSkinDialog::reject() {
  // Escape and button 4003: back to the main window.
  QDialog::reject();
}

void CSkinDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_back.isNull()) p.drawPixmap(0, 0, m_back);
  else p.fillRect(rect(), QColor(168, 179, 230));
}

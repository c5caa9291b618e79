/*
 * Typing in the picker, a held step button and the apply button all end in ApplyValue, which hands
 * the second to the target, keeps it in m_nValue and refreshes the buttons. OnApply and OnTick
 * also write the picker, under m_bSettingPicker, so that the change does not come back as a typed
 * one. m_nStep and m_nTicks carry a held step from the press over the ticks to the release.
 */
#include "panes/time_pos_dlg.h"

#include <QTimeEdit>
#include <QTimer>
#include <algorithm>

#include "foundation/controls/skinbutton.h"
#include "foundation/messages.h"
#include "platform/resources/resources.h"

namespace {
CTimePosDlg* g_current = nullptr;
constexpr int kWidth = 220, kHeight = 112;
}  // namespace

CTimePosDlg* CTimePosDlg::Current() { return g_current; }

CTimePosDlg::CTimePosDlg(int mode, ITimePosTarget& target, QWidget* parent)
    : QDialog(parent), m_nMode(mode), m_target(target) {
  g_current = this;
  setFixedSize(kWidth, kHeight);
  // The skin's face colour, which the round buttons are drawn on.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(168, 179, 230));
  setPalette(palette);
  setAutoFillBackground(true);
  setWindowTitle(QString::fromStdString(orv::LoadStr(10136 + std::clamp(mode, 1, 4))));
  target.TimeLimits(mode, m_nInitial, m_nLower, m_nUpper);
  m_nValue = m_nInitial;

  m_picker = new QTimeEdit(this);
  m_picker->setDisplayFormat("HH:mm:ss");
  // addSecs wraps at midnight, so an upper limit of 86400 would turn into 00:00:00; it is held to
  // 23:59:59.
  m_picker->setTimeRange(QTime(0, 0).addSecs(m_nLower), QTime(0, 0).addSecs(std::min(m_nUpper, 86399)));
  m_picker->setTime(QTime(0, 0).addSecs(m_nValue));
  m_picker->setGeometry(kWidth / 2 - 50, 10, 100, 24);
  // The seconds take the keys, as the user steps seconds most.
  QTimer::singleShot(0, m_picker, [picker = m_picker] {
    picker->setFocus();
    picker->setCurrentSection(QDateTimeEdit::SecondSection);
  });
  // Connected after the first setTime, so that opening the dialog applies nothing to the target.
  connect(m_picker, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
    if (!m_bSettingPicker) OnTimeChanged(QTime(0, 0).secsTo(t));
  });

  auto place = [this](CSkinButton* b, int normal, int pressed, int focus, int disabled, int x, int y) {
    b->LoadBitmaps(normal, pressed, focus, disabled);
    b->move(x, y);
    b->setToolTip({});
  };
  m_back = new CRepeatButton(201, this);
  m_apply = new CSkinButton(208, this);
  m_forward = new CRepeatButton(202, this);
  m_close = new CSkinButton(1135, this);
  place(m_back, 3091, 3092, 3089, 3090, kWidth / 2 - 70, 42);
  place(m_apply, 3095, 3096, 3093, 3094, kWidth / 2 - 20, 42);
  place(m_forward, 3087, 3088, 3085, 3086, kWidth / 2 + 30, 42);
  place(m_close, 2018, 2019, 2016, 2017, kWidth / 2 - 40, kHeight - 31);
  if (m_close->size().isEmpty() || m_close->width() < 10) m_close->LoadBitmapsForId();
  connect(m_apply, &QAbstractButton::clicked, this, &CTimePosDlg::OnApply);
  connect(m_close, &QAbstractButton::clicked, this, &CTimePosDlg::accept);
  UpdateButtons();
}

CTimePosDlg::~CTimePosDlg() {
  // A dialog opened later may have taken this entry, which then stays.
  if (g_current == this) g_current = nullptr;
}

bool CTimePosDlg::IsMarkSecond(int second) const {
  return m_target.SecondHoldsMark(m_nMode, second);
}

void CTimePosDlg::ApplyValue(int s) {
  m_target.SetTime(m_nMode, s);
  m_nValue = s;
  UpdateButtons();
}

void CTimePosDlg::OnTimeChanged(int seconds) { ApplyValue(std::clamp(seconds, m_nLower, m_nUpper)); }

void CTimePosDlg::OnApply() {
  ApplyValue(m_nInitial);
  m_bSettingPicker = true;
  m_picker->setTime(QTime(0, 0).addSecs(m_nInitial));
  m_bSettingPicker = false;
}

void CTimePosDlg::StartStep(int direction, int pressed) {
  if (!pressed) {
    m_nStep = 0;
    return;
  }
  // Further calls during one press keep the direction and the tick count.
  if (m_nStep == 0) m_nStep = direction, m_nTicks = 0;
  OnTick();
}

void CTimePosDlg::OnTick() {
  ++m_nTicks;
  // Ticks 1 to 9 move by one second and later ones by five, so ten ticks make 14 seconds.
  if (m_nTicks == 10) m_nStep *= 5;
  if (m_nStep == 0) return;
  int s = QTime(0, 0).secsTo(m_picker->time()) + m_nStep;
  // A mark moves on past taken seconds in the step's direction: from 10, with other marks on 11
  // and 12, it lands on 13. The search stops at the limit even if that is taken, and accept then
  // refuses the value.
  if (m_nMode == 4) {
    if (m_nStep > 0)
      while (s < m_nUpper && IsMarkSecond(s)) ++s;
    else
      while (s > m_nLower && IsMarkSecond(s)) --s;
  }
  s = std::clamp(s, m_nLower, m_nUpper);
  ApplyValue(s);
  m_bSettingPicker = true;
  m_picker->setTime(QTime(0, 0).addSecs(s));
  m_bSettingPicker = false;
  UpdateButtons();
}

void CTimePosDlg::UpdateButtons() {
  m_bChanged = m_nValue != m_nInitial;
  m_apply->setEnabled(m_bChanged);
  // At its limit a step button goes grey and so lets go: a held button
  // would otherwise go on ticking and force the value back to the limit
  // after the user chose another one.
  auto limit = [this](CRepeatButton* b, bool enabled) {
    b->setEnabled(enabled);
    if (!enabled) m_nStep = 0, m_nTicks = 0;
  };
  limit(m_forward, m_nValue < m_nUpper);
  limit(m_back, m_nLower < m_nValue);
}

void CTimePosDlg::accept() {
  if (IsMarkSecond(m_nValue)) {
    ShowErrorMessage(10136);
    return;
  }
  QDialog::accept();
}

void CTimePosDlg::reject() {
  // The target already has the value, so closing this way keeps it unless it falls on another
  // mark.
  if (IsMarkSecond(m_nValue)) ApplyValue(m_nInitial);
  QDialog::reject();
}

/*
 * Runs the auto-stop settings dialog and the operation guide. The settings dialog reads the stored
 * stop time and switch on opening, limits the time to what AutoStopRange allows and writes both
 * back on OK. The guide is modeless: it puts a non-zero value in the settings when it opens, and
 * Store writes the chosen type and resets that value to 0. The two meet through the owner dialog,
 * which is asked to open the guide, and through UpdateGuideButton, which the guide calls when it
 * closes.
 */
#include "recorder/recorder_dialogs.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "foundation/controls/skin.h"
#include "platform/msgbox/msgbox.h"
#include "platform/settings/settings.h"
#include "recorder/recorder_app.h"
#include "recorder/recorder_dlg.h"

namespace rec {

StopRange AutoStopRange(int shortest, int upperBound, int longest, int startSecond, int storedSeconds) {
  // The start second uses up part of the longest recording. With limits of 3600 and 7200 and a
  // start at 600 the upper end is 3000, and a stored 4000 becomes 3000. If less than the shortest
  // time is left, the range is disabled and the stored value is passed on unclamped.
  const int upper = std::min(longest, upperBound) - startSecond;
  if (upper < shortest) return {false, shortest, shortest, storedSeconds};
  return {true, shortest, upper, std::clamp(storedSeconds, shortest, upper)};
}

}  // namespace rec

namespace {

QTime TimeOf(int seconds) {
  seconds = std::clamp(seconds, 0, 86399);
  return QTime(seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

}  // namespace

// ---------------------------------------------------------------------------
// Properties

RecorderPropertyDlg::RecorderPropertyDlg(QWidget* parent)
    : MyDialog(kTemplate, parent),
      m_ok(IDC_SKIN_OK, this),
      m_cancel(IDC_SKIN_CANCEL, this),
      m_guide(kGuide, this) {
  setObjectName("RecorderPropertyDlg");
  m_switch.setParent(this);
  m_switch.setText(ctl::DialogText(kTemplate, kSwitch));
  ctl::SetCtrlId(&m_switch, kSwitch);
  m_switch.setGeometry(24, 24, 300, 22);
  m_picker.setParent(this);
  ctl::SetCtrlId(&m_picker, kPicker);
  m_picker.setGeometry(44, 54, 110, 24);
  m_label.setParent(this);
  m_label.setText(ctl::DialogText(kTemplate, 13309));
  m_label.setGeometry(164, 54, 180, 24);
  setFixedSize(360, 150);
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  connect(&m_guide, &QAbstractButton::clicked, this, [this] { OnGuide(); });
}

bool RecorderPropertyDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  if (!m_pApp) m_pApp = &CRecorderApp::GetInstance();
  m_picker.setDisplayFormat("HH:mm:ss");
  const int shortest = StringNumber(rec::kStrShortestStop);
  const int seconds = m_pApp->GetProfileInt("Stop", "Sec", shortest);
  const rec::StopRange range = rec::AutoStopRange(shortest, StringNumber(rec::kStrUpperBound),
                                                  StringNumber(rec::kStrLongestRecording), m_nStartSecond, seconds);
  if (!range.enabled) {
    // No time range is set here, so the stored time is shown even where it lies outside the
    // recording limits, and OK does not replace it with a limit.
    m_picker.setTime(TimeOf(range.seconds));
    m_picker.setEnabled(false);
    m_switch.setEnabled(false);
  } else {
    m_picker.setTimeRange(TimeOf(range.lower), TimeOf(range.upper));
    m_picker.setTime(TimeOf(range.seconds));
  }
  // The switch shows the stored state in either case, so that OK writes it back unchanged.
  m_switch.setChecked(m_pApp->GetProfileInt("Stop", "Check", 0) != 0);
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  m_guide.LoadBitmapsForId(12, height() - 36);
  UpdateGuideButton();
  m_timer.start();
  return true;
}

void RecorderPropertyDlg::UpdateGuideButton() { m_guide.setEnabled(!(m_pOwner && m_pOwner->IsGuideOpen())); }

void RecorderPropertyDlg::OnGuide() {
  if (!m_pOwner || m_pOwner->IsGuideOpen()) return;
  m_pOwner->OpenGuide(this);
  UpdateGuideButton();
}

void RecorderPropertyDlg::OnOK() {
  const QTime t = m_picker.time();
  m_pApp->WriteProfileInt("Stop", "Sec", t.hour() * 3600 + t.minute() * 60 + t.second());
  m_pApp->WriteProfileInt("Stop", "Check", m_switch.isChecked() ? 1 : 0);
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// Operation guide

RecorderOperationDlg::RecorderOperationDlg(QWidget* parent) : MyDialog(kTemplate, parent), m_close(kClose, this) {
  setObjectName("RecorderOperationDlg");
  setModal(false);
  m_text.setParent(this);
  m_text.setText(ctl::DialogText(kTemplate, kText));
  m_text.setWordWrap(true);
  m_text.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_text.setGeometry(20, 16, 400, 150);
  int y = 172;
  for (int i = 0; i < 3; ++i) {
    QRadioButton& radio = m_radios[static_cast<size_t>(i)];
    radio.setParent(this);
    radio.setText(ctl::DialogText(kTemplate, kRadioEvery + i));
    ctl::SetCtrlId(&radio, kRadioEvery + i);
    radio.setGeometry(24, y, 380, 22);
    y += 24;
    // The clicked signal comes from the user, not from setChecked, so preselecting a button in
    // OnInitDialog leaves m_nType alone. Capturing i by value gives each button its own type, 1 to
    // 3.
    connect(&radio, &QRadioButton::clicked, this, [this, i] { m_nType = i + 1; });
  }
  setFixedSize(440, y + 52);
  connect(&m_close, &QAbstractButton::clicked, this, [this] { CloseGuide(); });
}

RecorderOperationDlg::~RecorderOperationDlg() { Store(); }

bool RecorderOperationDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  for (QRadioButton& radio : m_radios) {
    // An exclusive group does not let its checked button be switched off, so exclusiveness is
    // lifted while the button is cleared.
    radio.setAutoExclusive(false);
    radio.setChecked(false);
    radio.setAutoExclusive(true);
  }
  Radio(m_nType == 2 || m_nType == 3 ? m_nType : 1).setChecked(true);
  m_close.PlaceCentered();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // A window's move before it is shown places its frame: the window
    // manager's title bar stays on the screen and the guide can be dragged.
    const QPoint at = m_bInCorner ? area.topLeft() : area.center() - rect().center();
    // A window the system already has is placed by its frame directly.
    if (QWindow* native = windowHandle(); native && testAttribute(Qt::WA_WState_Created)) native->setFramePosition(at);
    else move(at);
  }
  // The main program looks at this value to know whether a guide is open.
  orv::WriteProfileInt(rec::kSectionRecorder, rec::kEntryGuideWindow,
                       static_cast<int>((reinterpret_cast<quintptr>(this) >> 4) & 0x7FFFFFFF) | 1);
  m_bStored = false;
  return true;
}

void RecorderOperationDlg::Create() {
  // No modal loop is run, so the call returns with the guide on screen. The object must come from
  // new, since CloseGuide ends it with deleteLater.
  InitDialog();
  show();
}

void RecorderOperationDlg::Store() {
  // Writes once per opening, from CloseGuide or else from the destructor. Without this test the
  // delayed destructor of a closed guide could reset the window value of a guide opened in the
  // meantime.
  if (m_bStored || !IsInitialized()) return;
  m_bStored = true;
  orv::WriteProfileInt(rec::kSectionRecorder, rec::kEntryGuideType, m_nType);
  orv::WriteProfileInt(rec::kSectionRecorder, rec::kEntryGuideWindow, 0);
}

void RecorderOperationDlg::CloseGuide() {
  if (m_pOwner) m_pOwner->activateWindow();
  Store();
  hide();
  if (m_pNotify) m_pNotify->UpdateGuideButton();
  // Deletion waits for the event loop because this runs inside a signal of the guide's own button
  // or inside its close event.
  deleteLater();
}

void RecorderOperationDlg::closeEvent(QCloseEvent* event) {
  // The event is refused so that Qt does not close the window itself; CloseGuide hides and deletes
  // it.
  event->ignore();
  CloseGuide();
}

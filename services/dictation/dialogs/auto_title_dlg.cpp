/*
 * Lets the user choose how a selection of recordings is titled and starts the matching run in
 * CAutoTitle. On opening, the worker's Prepare supplies the date list and decides whether the date
 * and intro choices are offered. A radio click goes through EnableModeControls, which stores the
 * mode and unlocks that mode's fields. OnOK acts on the stored mode: it checks the input, calls
 * the worker and closes the dialog, or leaves it open when something is refused.
 */
#include "services/dictation/dialogs/auto_title_dlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <algorithm>

#include "foundation/controls/skin.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

// The position matters: entry i belongs to m_radios[i], and i is also the mode that radio's click
// passes on. The rows table in the constructor has to keep the same order, and the mode constants
// have to agree with it.
constexpr int kRadioIds[3] = {CAutoTitleDlg::kRadioIntro, CAutoTitleDlg::kRadioNumber, CAutoTitleDlg::kRadioDate};

// Reads a number kept as a string resource: " 30 " gives 30, while an empty or non-numeric text
// gives the fallback.
int NumberOfString(int id, int fallback) {
  bool ok = false;
  int n = QString::fromStdString(orv::LoadStr(id)).trimmed().toInt(&ok);
  return ok ? n : fallback;
}

}  // namespace

CAutoTitleDlg::CAutoTitleDlg(const AutoTitleContext& context, QWidget* parent)
    : MyDialog(kTemplate, parent), m_context(context), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  // Three groups, one under the other: number, date, intro speech.
  struct Row {
    int radio, y;
  };
  const Row rows[3] = {{kRadioIntro, 214}, {kRadioNumber, 20}, {kRadioDate, 118}};
  for (int i = 0; i < 3; ++i) {
    m_radios[i].setParent(this);
    m_radios[i].setText(ctl::DialogText(kTemplate, rows[i].radio));
    ctl::SetCtrlId(&m_radios[i], rows[i].radio);
    m_radios[i].setGeometry(20, rows[i].y, 400, 22);
    const int mode = i;
    connect(&m_radios[i], &QRadioButton::clicked, this, [this, mode] { EnableModeControls(mode); });
  }
  // The label takes 120 pixels from x and the control starts at x + 124, so x 44 with width 150
  // gives a box from 168 to 318.
  auto place = [this](int index, int id, QWidget* control, int x, int y, int w) {
    m_labels[index].setParent(this);
    m_labels[index].setText(ctl::DialogText(kTemplate, id));
    m_labels[index].setGeometry(x, y + 3, 120, 20);
    control->setParent(this);
    ctl::SetCtrlId(control, id);
    control->setGeometry(x + 124, y, w, 24);
  };
  // Text boxes are indexed by their id minus kNumberSecond, here and in Edit(), so the four ids
  // have to be consecutive with kNumberSecond the lowest.
  place(0, kNumberFirst, &m_edits[kNumberFirst - kNumberSecond], 44, 46, 150);
  place(1, kNumberSecond, &m_edits[0], 44, 76, 150);
  // Right of the first number box (which ends at x 318), as the date list is.
  place(2, kStartEdit, &m_start, 330, 46, 60);
  place(3, kDateFirst, &m_edits[kDateFirst - kNumberSecond], 44, 144, 150);
  place(4, kDateSecond, &m_edits[kDateSecond - kNumberSecond], 44, 174, 150);
  place(5, kSecondsEdit, &m_seconds, 44, 240, 70);
  m_dates.setParent(this);
  ctl::SetCtrlId(&m_dates, kDateCombo);
  m_dates.setGeometry(330, 144, 160, 24);
  connect(&m_dates, qOverload<int>(&QComboBox::activated), this, [this] { OnDateListClosed(); });
  for (MyEdit& edit : m_edits) edit.setMaxLength(50);
  // A one-pixel widget whose use is to take the focus away from the buttons in OnMouseMove.
  m_focusSink.setParent(this);
  ctl::SetCtrlId(&m_focusSink, kFocusSink);
  m_focusSink.setFocusPolicy(Qt::ClickFocus);
  m_focusSink.setGeometry(0, 0, 1, 1);
  setFixedSize(520, 330);
}

QRadioButton& CAutoTitleDlg::Radio(int id) {
  for (int i = 0; i < 3; ++i)
    if (kRadioIds[i] == id) return m_radios[i];
  return m_radios[0];
}

// The clamp keeps an unexpected id inside the array; it then gets the first or last box.
MyEdit& CAutoTitleDlg::Edit(int id) { return m_edits[std::clamp(id - kNumberSecond, 0, 3)]; }

bool CAutoTitleDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  if (!m_pWorker) m_pWorker = CAutoTitle::GetInstance();
  m_dates.clear();
  // Prepare has to run before AllDated and IsRecognizerUsable are asked, because it works out both
  // answers.
  for (const std::string& date : m_pWorker->Prepare(m_context)) m_dates.addItem(QString::fromStdString(date));
  m_dates.setCurrentIndex(0);
  Radio(kRadioDate).setEnabled(m_pWorker->AllDated());
  Radio(kRadioIntro).setEnabled(m_pWorker->IsRecognizerUsable());
  Radio(kRadioNumber).setEnabled(true);
  m_start.setRange(1, 9999);
  m_start.setValue(1);
  const int low = NumberOfString(kMinSeconds, 1), high = NumberOfString(kMaxSeconds, 30);
  // The spin keeps to the bounds; a typed value beyond them is still
  // refused on OK with a message.
  m_seconds.setRange(std::min(low, high), std::max(low, high));
  m_seconds.setValue(std::min(low, high));
  EnableModeControls(kModeNone);
  // Has to follow EnableModeControls, which ends by enabling OK; in the other order OK would be
  // available before a mode is chosen.
  m_ok.setEnabled(false);
  return true;
}

void CAutoTitleDlg::EnableModeControls(int mode) {
  m_nMode = mode;
  for (QWidget* w : {static_cast<QWidget*>(&m_start), static_cast<QWidget*>(&Edit(kNumberFirst)),
                     static_cast<QWidget*>(&Edit(kNumberSecond))})
    w->setEnabled(mode == kModeNumber);
  for (QWidget* w : {static_cast<QWidget*>(&Edit(kDateFirst)), static_cast<QWidget*>(&Edit(kDateSecond)),
                     static_cast<QWidget*>(&m_dates)})
    w->setEnabled(mode == kModeDate);
  m_seconds.setEnabled(mode == kModeIntro);
  m_ok.setEnabled(true);
}

// Shows the message itself, so a caller only has to return on 0 and the dialog stays open for a
// correction. Outside the Japanese interface any text passes.
int CAutoTitleDlg::ValidateText(const QString& text) {
  // The card keeps this text in single bytes: half-width katakana fit.
  if (m_context.uiLanguage == 2 && HasDoubleByteChars(text.toStdString())) {
    ShowErrorMessage(kMsgDoubleByte);
    return 0;
  }
  return 1;
}

void CAutoTitleDlg::OnMouseMove(QMouseEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == &m_ok || focus == &m_cancel) m_focusSink.setFocus();
  MyDialog::OnMouseMove(event);
}

void CAutoTitleDlg::OnOK() {
  switch (m_nMode) {
    case kModeNumber:
      if (!ValidateText(Edit(kNumberFirst).text())) return;
      m_pWorker->ApplyNumberTitles(m_start.value(), Edit(kNumberFirst).text().toStdString(),
                                   Edit(kNumberSecond).text().toStdString());
      EndDialog(IDOK);
      return;
    case kModeDate:
      if (!ValidateText(Edit(kDateFirst).text())) return;
      m_pWorker->ApplyDateTitles(Edit(kDateFirst).text().toStdString(), Edit(kDateSecond).text().toStdString());
      EndDialog(IDOK);
      return;
    case kModeIntro: {
      const int low = NumberOfString(kMinSeconds, 1), high = NumberOfString(kMaxSeconds, 30);
      const int seconds = m_seconds.value();
      if (seconds < low || seconds > high) {
        const QString text = ctl::String(kMsgSecondsRange).arg(low).arg(high);
        orv::ShowMessageBoxText(kMsgSecondsRange, text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
        return;
      }
      // Qt stacks override cursors, so each set needs its own restore; no return may come between
      // the two.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      const int ran = m_pWorker->ApplyIntroTitles(seconds);
      QApplication::restoreOverrideCursor();
      // When the profile checks refuse the run, the dialog stays open and another mode can be
      // chosen.
      if (ran) OnOkBaseButton();
      return;
    }
    // With no mode chosen the dialog closes without titling anything.
    default: EndDialog(IDOK); return;
  }
}

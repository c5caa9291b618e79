/*
 * Shows the progress of work that occupies the user-interface thread. Create marks the program
 * busy, disables the owner and shows the window; Close undoes these steps, and the destructor
 * calls it if the window is still open. The work reports through the position and step calls,
 * which first let waiting events through and then update bar and text. Cancel only sets a flag,
 * which CheckCancel hands out and clears, so the work itself must ask and stop.
 */
#include "foundation/controls/progressdlg.h"

#include <QApplication>
#include <QWindow>
#include <algorithm>

namespace ctl {

QString PercentText(int pos, int minimum, int maximum) {
  int p = maximum > minimum ? (pos - minimum) * 100 / (maximum - minimum) : 0;
  // Past the end the number wraps: 250 in the range 0 to 200 is 125, shown as 25%.
  return QString::number(p == 100 ? p : p % 100) + QLatin1Char('%');
}

QString CountText(int pos, int maximum) { return QString::number(pos) + QLatin1Char('/') + QString::number(maximum); }

int OverallPos(int pos, int itemMin, int itemMax, int fileIndex, int countMin, int countMax) {
  if (countMax <= countMin) return 0;
  // With items 0 to 100 and counts 0 to 4, position 50 in file 2 gives (50 + 200) / 4 = 62.
  return (pos + (itemMax - itemMin) * fileIndex) / (countMax - countMin);
}

}  // namespace ctl

namespace {

constexpr int kProgressTemplate = 109;
constexpr int kWidth = 420, kHeight = 150;

// Holds back the device changes that arrive while the window lets events through.
class DeviceChangeHold : public QObject {
 public:
  DeviceChangeHold() { qApp->installEventFilter(this); }
  ~DeviceChangeHold() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == DeviceChangeEventType()) {
      SetRescanPending(1);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

CProgressDlg::CProgressDlg() : MyDialog(kProgressTemplate, nullptr), m_cancel(IDC_SKIN_CANCEL, this) {
  for (auto [bar, id] : {std::pair{&m_itemBar, 313}, std::pair{&m_countBar, 312}}) {
    // These widgets are members as well as children; they are destroyed before the QWidget base
    // deletes its children, so they are not deleted twice.
    bar->setParent(this);
    ctl::SetCtrlId(bar, id);
    bar->setTextVisible(false);
    bar->setStyleSheet(
        "QProgressBar { background-color: rgb(219,223,245); border: 1px solid rgb(84,100,184); border-radius: 2px; }"
        "QProgressBar::chunk { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 rgb(255,214,128), stop:1 rgb(236,164,44)); border-radius: 1px; }");
  }
  for (auto [label, id] : {std::pair{&m_message, 338}, std::pair{&m_percent, 340}, std::pair{&m_count, 339}}) {
    label->setParent(this);
    ctl::SetCtrlId(label, id);
  }
  m_percent.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_count.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setFixedSize(kWidth, kHeight);
  setModal(false);
}

CProgressDlg::~CProgressDlg() {
  if (m_bCreated) Close();
}

bool CProgressDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_message.setGeometry(24, 18, kWidth - 48, 20);
  m_itemBar.setGeometry(24, 48, kWidth - 48 - 56, 14);
  m_percent.setGeometry(kWidth - 76, 45, 52, 20);
  m_countBar.setGeometry(24, 74, kWidth - 48 - 56, 14);
  m_count.setGeometry(kWidth - 76, 71, 52, 20);
  m_nItemPos = 0;
  m_itemBar.setRange(0, 100);
  ShowBar(m_itemBar, 0);
  m_cancel.PlaceCentered();
  return true;
}

bool CProgressDlg::CreateProgressWindow(QWidget* owner) {
  InitDialog();
  if (owner) move(owner->geometry().center() - rect().center());
  // Showing creates the native window; before that windowHandle() can be null, and the transient
  // parent below would not be set.
  show();
  // Kept above its owner without being its child: the owner is disabled
  // meanwhile, and a child would be disabled with it.
  if (owner && owner->windowHandle() && windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
  return true;
}

int CProgressDlg::Create(bool twoBars, QWidget* parent) {
  if (m_bCreated) Close();
  m_busy.emplace();
  QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
  if (owner == this) owner = nullptr;
  m_owner = owner;
  // An owner that is already disabled is left alone, so that Close does not enable a window
  // someone else disabled.
  if (owner && owner->isEnabled()) {
    owner->setEnabled(false);
    m_bOwnerDisabled = 1;
  }
  if (!CreateProgressWindow(owner)) {
    if (m_bOwnerDisabled && m_owner) m_owner->setEnabled(true);
    m_bOwnerDisabled = 0;
    m_busy.reset();
    return 0;
  }
  if (!twoBars) {
    m_countBar.hide();
    m_count.hide();
    m_nFileIndex = 0;
    // A count range of 1 with file index 0 makes OverallPos return the position unchanged, so a
    // single bar serves one job without further setup.
    SetCountRange(0, 1);
  } else {
    m_countBar.show();
    m_count.show();
  }
  m_bTwoBars = twoBars;
  m_bCreated = true;
  return 1;
}

void CProgressDlg::Close() {
  m_busy.reset();
  // The owner is enabled before the window hides, so that it can take the activation back. m_owner
  // is null if the owner was destroyed meanwhile.
  if (m_bOwnerDisabled && m_owner) m_owner->setEnabled(true);
  m_bOwnerDisabled = 0;
  hide();
  m_bCreated = false;
}

void CProgressDlg::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void CProgressDlg::SetMessage(const std::string& text) { m_message.setText(QString::fromStdString(text)); }

// QProgressBar ignores a value outside its range, so without the clamp the bar would stay at its
// old place.
void CProgressDlg::ShowBar(QProgressBar& bar, int pos) {
  // A bar shows a position outside its range at the nearer end.
  bar.setValue(std::clamp(pos, bar.minimum(), bar.maximum()));
}

void CProgressDlg::ShowPercent(int pos) {
  QString text = ctl::PercentText(pos, m_nItemMin, m_nItemMax);
  if (text != m_percent.text()) m_percent.setText(text);
}

void CProgressDlg::ShowCount(int pos) {
  QString text = ctl::CountText(pos, m_nCountMax);
  if (text != m_count.text()) m_count.setText(text);
}

void CProgressDlg::SetRange(int minimum, int maximum) {
  m_nItemMin = minimum;
  m_nItemMax = maximum;
  m_itemBar.setRange(minimum, maximum);
  ShowBar(m_itemBar, m_nItemPos);
  // The text restarts at the minimum, while the stored position is kept until the next position or
  // step call.
  ShowPercent(minimum);
}

void CProgressDlg::SetCountRange(int minimum, int maximum) {
  m_nCountMin = minimum;
  m_nCountMax = maximum;
  m_countBar.setRange(minimum, maximum);
  ShowBar(m_countBar, m_nCountPos);
  ShowCount(minimum);
}

void CProgressDlg::SetPos(int pos) {
  PumpMessages();
  if (!m_bTwoBars) return SetOverallPos(pos);
  m_nItemPos = pos;
  ShowBar(m_itemBar, pos);
  ShowPercent(pos);
}

void CProgressDlg::SetOverallPos(int pos) {
  PumpMessages();
  int p = ctl::OverallPos(pos, m_nItemMin, m_nItemMax, m_nFileIndex, m_nCountMin, m_nCountMax);
  // The combined value is stored, so ItemPos and a following StepIt go on from it, not from pos.
  m_nItemPos = p;
  ShowBar(m_itemBar, p);
  ShowPercent(p);
}

void CProgressDlg::SetCountPos(int pos) {
  PumpMessages();
  m_nCountPos = pos;
  ShowBar(m_countBar, pos);
  ShowCount(pos);
}

void CProgressDlg::StepIt() {
  PumpMessages();
  m_nItemPos += m_nItemStep;
  ShowBar(m_itemBar, m_nItemPos);
  ShowPercent(m_nItemPos);
}

int CProgressDlg::StepCount() {
  PumpMessages();
  // Read after pumping, since an event handled there could move the count.
  int previous = m_nCountPos;
  m_nCountPos += m_nCountStep;
  ShowBar(m_countBar, m_nCountPos);
  ShowCount(m_nCountPos);
  return previous;
}

void CProgressDlg::SetStep(int step) { m_nCountStep = step; }

void ctl::PumpEventsHoldingDeviceChanges() {
  DeviceChangeHold hold;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::PumpMessages() { ctl::PumpEventsHoldingDeviceChanges(); }

bool CProgressDlg::CheckCancel() {
  // Pumped first, so that a click still waiting in the queue counts.
  PumpMessages();
  int cancel = m_bCancel;
  m_bCancel = 0;
  return cancel != 0;
}

void RegisterProgressDialog() {
  SetProgressFactory([](QWidget* parent, bool twoBars) -> std::unique_ptr<IProgress> {
    auto dialog = std::make_unique<CProgressDlg>();
    // Create has already restored the owner and the busy state when it fails, so the dialog is
    // simply dropped.
    if (!dialog->Create(twoBars, parent)) return nullptr;
    return dialog;
  });
}

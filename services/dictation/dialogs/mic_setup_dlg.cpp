/*
 * Lets the user pick a sound input and hear-check it on a level meter before keeping it. Filling
 * the list ends by opening the selected input, and from then on a timer carries peaks from m_level
 * to m_meter. OK stops listening and then stores the name. DrainCapture stands apart from the
 * dialog and turns raw captured bytes into a peak percentage.
 */
#include "services/dictation/dialogs/mic_setup_dlg.h"

#include <algorithm>

#include "foundation/controls/skin.h"
#include "platform/asr/asr.h"
#include "platform/msgbox/msgbox.h"
#include "platform/sound/capture/capture.h"

int DrainCapture(orv::CaptureBuffer& buffer, std::vector<int16_t>* keep) {
  // Rounds down to whole 16-bit samples: with 4411 bytes waiting, 4410 are read and released.
  const uint32_t available = buffer.Available() & ~1u;
  if (available == 0) return 0;
  const uint8_t* part[2] = {nullptr, nullptr};
  uint32_t size[2] = {0, 0};
  int peak = 0;
  if (buffer.Lock(buffer.ReadCursor(), available, &part[0], &size[0], &part[1], &size[1])) {
    for (int p = 0; p < 2; ++p)
      for (uint32_t i = 0; part[p] && i + 1 < size[p]; i += 2) {
        int16_t sample;
        std::memcpy(&sample, part[p] + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
        if (keep) keep->push_back(sample);
      }
    buffer.Release(available);
  }
  // A peak of 16384 gives 1638400 / 32767 = 50, and one below 328 gives 0. A failed Lock also ends
  // here with 0, and nothing is released.
  return std::min(100, peak * 100 / 32767);
}

CMicSetupDlg::CMicSetupDlg(QWidget* parent)
    : MyDialog(kTemplate, parent), m_ok(IDC_SKIN_OK, this), m_cancel(IDC_SKIN_CANCEL, this) {
  m_inputLabel.setParent(this);
  m_inputLabel.setText(ctl::DialogText(kTemplate, kInput));
  m_inputLabel.setGeometry(24, 18, 400, 20);
  m_inputs.setParent(this);
  ctl::SetCtrlId(&m_inputs, kInput);
  m_inputs.setGeometry(24, 40, 400, 26);
  m_meterLabel.setParent(this);
  m_meterLabel.setText(ctl::DialogText(kTemplate, kMeter));
  m_meterLabel.setGeometry(24, 80, 400, 20);
  m_meter.Create(this);
  ctl::SetCtrlId(&m_meter, kMeter);
  m_meter.setGeometry(24, 102, 300, 30);
  m_meter.show();
  m_hint.setParent(this);
  ctl::SetCtrlId(&m_hint, kHint);
  m_hint.setText(ctl::DialogText(kTemplate, kHint));
  m_hint.setWordWrap(true);
  m_hint.setGeometry(24, 142, 400, 54);
  // QComboBox sends activated for the user's choices and not for setCurrentIndex, so OnInitDialog
  // has to call OnInputChanged itself.
  connect(&m_inputs, qOverload<int>(&QComboBox::activated), this, [this] { OnInputChanged(); });
  m_timer.setInterval(100);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  setFixedSize(448, 260);
}

// Covers the ways out that do not pass through OnOK.
CMicSetupDlg::~CMicSetupDlg() { StopListening(); }

bool CMicSetupDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_cancel.PlaceFromRight(1);
  m_ok.PlaceFromRight(2);
  m_inputs.clear();
  m_inputs.addItem(ctl::DialogText(kTemplate, kDefaultInput), QString());
  const std::string chosen = orv::asr::AudioInputName();
  for (const std::string& name : orv::ListCaptureDevices()) m_inputs.addItem(QString::fromStdString(name), QString::fromStdString(name));
  // A remembered input that is not there now stays listed, so OK keeps it.
  if (!chosen.empty() && m_inputs.findData(QString::fromStdString(chosen)) < 0)
    m_inputs.addItem(QString::fromStdString(chosen), QString::fromStdString(chosen));
  // findData gives -1 for a name that is not listed, which max turns into entry 0, the default
  // input.
  m_inputs.setCurrentIndex(std::max(0, m_inputs.findData(QString::fromStdString(chosen))));
  OnInputChanged();
  m_timer.start();
  return true;
}

std::string CMicSetupDlg::ChosenInput() const { return m_inputs.currentData().toString().toStdString(); }

void CMicSetupDlg::StopListening() { m_level.Stop(); }

void CMicSetupDlg::OnInputChanged() {
  m_meter.SetLevel(0);
  const bool listening = m_level.Start(ChosenInput());
  m_hint.setText(listening ? ctl::DialogText(kTemplate, kHint) : ctl::String(kMsgNoInput));
}

void CMicSetupDlg::OnTimer() {
  if (m_level.IsListening()) m_meter.SetLevel(m_level.TakePeakPercent());
}

void CMicSetupDlg::OnOK() {
  StopListening();
  // A name that could not be stored keeps the dialog open, so the choice is not lost silently.
  if (!orv::asr::SetAudioInputName(ChosenInput())) {
    orv::ShowMessageBoxId(kMsgInputNotSaved, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  MyDialog::OnOK();
}

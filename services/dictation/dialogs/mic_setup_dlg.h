// The microphone set-up: which sound input dictation listens to, with a
// level meter of the chosen input so the user sees it hears them. OK keeps
// the choice for every later start of dictation; Cancel leaves it.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "services/dictation/input_level.h"


// Takes everything the input captured since the last call: its loudest
// sample in percent of full scale, the samples appended to `keep` when given.
int DrainCapture(orv::CaptureBuffer& buffer, std::vector<int16_t>* keep = nullptr);

class CMicSetupDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11365, kInput = 100, kMeter = 101, kHint = 102, kDefaultInput = 103;
  static constexpr int kMsgInputNotSaved = 11450, kMsgNoInput = 11483;
  explicit CMicSetupDlg(QWidget* parent = nullptr);
  ~CMicSetupDlg() override;

  // Listens to the input chosen in the box. One that cannot be opened
  // leaves the meter at 0 and says so in place of the hint.
  void OnInputChanged();
  // Shows the loudest sample heard since the last call, in percent.
  void OnTimer();
  QComboBox& Inputs() { return m_inputs; }
  CLevelMeter& Meter() { return m_meter; }
  QLabel& Hint() { return m_hint; }
  // The name the box stands for ("" the default input).
  std::string ChosenInput() const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void StopListening();
  QLabel m_inputLabel, m_meterLabel, m_hint;
  QComboBox m_inputs;
  CLevelMeter m_meter;
  CSkinButton m_ok, m_cancel;
  QTimer m_timer;
  CInputLevel m_level;
};

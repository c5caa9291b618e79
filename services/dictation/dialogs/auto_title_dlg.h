// CAutoTitleDlg: the choice of how the selected recordings get new titles:
// a text and a running number, a text and the recording's date, or the
// words spoken in its first seconds.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "services/dictation/auto_title.h"

class CAutoTitleDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 3074;
  static constexpr int kModeIntro = 0, kModeNumber = 1, kModeDate = 2, kModeNone = 3;
  static constexpr int kRadioDate = 3075, kRadioIntro = 3076, kRadioNumber = 3077;
  static constexpr int kNumberSecond = 3078, kNumberFirst = 3079, kDateSecond = 3080, kDateFirst = 3081;
  static constexpr int kStartSpin = 3082, kStartEdit = 3083, kDateCombo = 3084;
  static constexpr int kSecondsEdit = 3252, kSecondsSpin = 3253, kFocusSink = 356;
  static constexpr int kMsgDoubleByte = 10038, kMsgSecondsRange = 10135, kMinSeconds = 10378, kMaxSeconds = 10379;

  CAutoTitleDlg(const AutoTitleContext& context, QWidget* parent = nullptr);
  void SetWorker(CAutoTitle* worker) { m_pWorker = worker; }
  void EnableModeControls(int mode);
  int GetMode() const { return m_nMode; }
  // 1 when the text may be used, 0 after message 10038.
  int ValidateText(const QString& text);
  void OnDateListClosed() { m_dates.setCurrentIndex(0); }

  QRadioButton& Radio(int id);
  MyEdit& Edit(int id);
  QSpinBox& StartNumber() { return m_start; }
  QSpinBox& Seconds() { return m_seconds; }
  QComboBox& Dates() { return m_dates; }
  CSkinButton& OkButton() { return m_ok; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnMouseMove(QMouseEvent* event) override;

 private:
  AutoTitleContext m_context;
  CAutoTitle* m_pWorker = nullptr;
  int m_nMode = kModeNone;
  QRadioButton m_radios[3];  // intro, number, date
  MyEdit m_edits[4];         // 3078 .. 3081
  QLabel m_labels[6];
  QSpinBox m_start, m_seconds;
  QComboBox m_dates;
  CSkinButton m_ok, m_cancel;
  QWidget m_focusSink;
};

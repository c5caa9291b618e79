// CTimePosDlg: types or steps a time, to the second, for one thing on a
// position bar or slider: the play position (mode 1), the section start (2)
// or end (3), or the selected index mark (4). Every change is applied to the
// target at once; the dialog keeps the value inside its limits and, for a
// mark, off seconds that hold another mark.
#pragma once
#include <QDialog>

// What the dialog edits, in seconds.
class ITimePosTarget {
 public:
  virtual ~ITimePosTarget() = default;
  // The value the dialog opens on and the limits it keeps it in.
  virtual void TimeLimits(int mode, int& initial, int& lower, int& upper) const = 0;
  // Applies a value the user chose (already inside the limits).
  virtual void SetTime(int mode, int seconds) = 0;
  // Whether the second holds another mark (a mark keeps off those).
  virtual bool SecondHoldsMark(int /*mode*/, int /*second*/) const { return false; }
};

class CRepeatButton;
class CSkinButton;
class QTimeEdit;

class CTimePosDlg : public QDialog {
  Q_OBJECT
 public:
  CTimePosDlg(int mode, ITimePosTarget& target, QWidget* parent = nullptr);
  ~CTimePosDlg() override;
  // The dialog open now (the held step buttons reach it through this).
  static CTimePosDlg* Current();

  int Mode() const { return m_nMode; }
  int Value() const { return m_nValue; }
  int Initial() const { return m_nInitial; }
  int Lower() const { return m_nLower; }
  int Upper() const { return m_nUpper; }
  bool IsChanged() const { return m_bChanged; }
  CRepeatButton* BackButton() const { return m_back; }
  CRepeatButton* ForwardButton() const { return m_forward; }
  CSkinButton* ApplyButton() const { return m_apply; }

  // The held step buttons: on the press, every tick and the release.
  void StartStepBack(int pressed) { StartStep(-1, pressed); }
  void StartStepForward(int pressed) { StartStep(+1, pressed); }
  // One tick of a held step button.
  void OnTick();
  // Back to the initial value (button 208).
  void OnApply();
  // The picker's time changed (seconds).
  void OnTimeChanged(int seconds);
  void accept() override;
  void reject() override;

 private:
  void StartStep(int direction, int pressed);
  void ApplyValue(int seconds);
  void UpdateButtons();
  bool IsMarkSecond(int second) const;

  int m_nMode;
  ITimePosTarget& m_target;
  int m_nStep = 0, m_nTicks = 0;
  bool m_bChanged = false;
  int m_nInitial = 0, m_nValue = 0, m_nLower = 0, m_nUpper = 0;
  bool m_bSettingPicker = false;
  QTimeEdit* m_picker = nullptr;
  CRepeatButton* m_back = nullptr;
  CRepeatButton* m_forward = nullptr;
  CSkinButton* m_apply = nullptr;
  CSkinButton* m_close = nullptr;
};

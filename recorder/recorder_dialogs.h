// The recorder window's two small dialogs: the properties (the automatic
// stop) and the operation guide, a modeless window that explains the
// recorder and keeps the user's choice of when it is shown.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <array>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"

class CRecorderApp;
class RecorderDlg;

namespace rec {

// String ids of the limits (numbers) and the guide's profile values.
constexpr int kStrShortestStop = 13621;
constexpr int kStrUpperBound = 13622;
constexpr int kStrLongestRecording = 13623;
constexpr const char* kSectionRecorder = "Recorder";
constexpr const char* kEntryGuideType = "Operation Message Type";
constexpr const char* kEntryGuideWindow = "Operation Dialog";

// What the property dialog offers for a start second.
struct StopRange {
  bool enabled;  // the switch and the picker can be used
  int lower, upper;
  int seconds;  // shown
};
StopRange AutoStopRange(int shortest, int upperBound, int longest, int startSecond, int storedSeconds);

}  // namespace rec

class RecorderPropertyDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 13306;
  static constexpr int kSwitch = 13307, kPicker = 13308, kGuide = 2805, kTimerId = 2000;

  explicit RecorderPropertyDlg(QWidget* parent = nullptr);

  void SetApplication(CRecorderApp* app) { m_pApp = app; }
  void SetOwner(RecorderDlg* owner) { m_pOwner = owner; }
  void SetStartSecond(int second) { m_nStartSecond = second; }

  // Guide button: enabled exactly while no guide is open.
  void UpdateGuideButton();
  void OnGuide();
  void OnTimer() { UpdateGuideButton(); }

  QCheckBox& Switch() { return m_switch; }
  QTimeEdit& Picker() { return m_picker; }
  CSkinButton& GuideButton() { return m_guide; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QCheckBox m_switch;
  QTimeEdit m_picker;
  QLabel m_label;
  CSkinButton m_ok;
  CSkinButton m_cancel;
  CSkinButton m_guide;
  CRecorderApp* m_pApp = nullptr;
  RecorderDlg* m_pOwner = nullptr;
  int m_nStartSecond = 0;
  QTimer m_timer;
};

class RecorderOperationDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 13326;
  static constexpr int kText = 13327, kClose = 2015;
  static constexpr int kRadioEvery = 3264, kRadioFirst = 3265, kRadioNever = 3266;

  explicit RecorderOperationDlg(QWidget* parent = nullptr);
  ~RecorderOperationDlg() override;

  void SetMessageType(int type) { m_nType = type; }
  int GetMessageType() const { return m_nType; }
  void SetOwner(QWidget* owner) { m_pOwner = owner; }
  // A property dialog to tell when the guide closes.
  void SetNotify(RecorderPropertyDlg* dialog) { m_pNotify = dialog; }
  // Where the guide opens: the screen's top-left corner (its frame, title
  // bar and all, there) or the middle of the screen.
  void SetPlaceInCorner(bool corner) { m_bInCorner = corner; }
  // Creates and shows the guide (modeless).
  void Create();
  // Closes it: the owner becomes active, the choice is stored.
  void CloseGuide();
  QRadioButton& Radio(int type) { return m_radios[static_cast<size_t>(std::clamp(type, 1, 3) - 1)]; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override { CloseGuide(); }
  void OnCancel() override { CloseGuide(); }
  void closeEvent(QCloseEvent* event) override;

 private:
  // Stores the choice and marks the guide closed.
  void Store();

  int m_nType = 1;
  std::array<QRadioButton, 3> m_radios;
  QLabel m_text;
  CSkinButton m_close;
  QPointer<QWidget> m_pOwner;
  QPointer<RecorderPropertyDlg> m_pNotify;
  bool m_bStored = false;
  bool m_bInCorner = false;
};

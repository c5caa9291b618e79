// RecorderDlg: the microphone recorder's window. The user records from the
// sound input into one WAV file, listens to it, records more onto its end
// or over it from a chosen second, and hands it to the main program.
#pragma once
#include <QComboBox>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/skinslider.h"
#include "recorder/recorder_counter.h"
#include "recorder/recorder_window.h"

class CRecorderApp;
class CRecorderControl;
class CTimePosDlg;
class RecorderOperationDlg;
class RecorderPropertyDlg;

namespace rec {

constexpr int kBytesPerSecond = 88200;
// Button ids.
constexpr int kDiscard = 13000, kTransfer = 13005, kStop = 1000, kPlay = 1005, kPause = 1010, kRewind = 1015,
              kForward = 1020, kRecord = 13010, kMute = 1035, kVolumeDown = 1040, kVolumeUp = 1045,
              kProperties = 1195, kRecordingControl = 13020, kRunProgram = 13305, kClose = 2015;
constexpr int kPositionSlider = 13301, kVolumeSlider = 13303, kProgramList = 13304;
// Messages.
constexpr int kMsgOverwrite = 13601, kMsgSaveFirst = 13602, kMsgLimitReached = 13604, kMsgInputLost = 13630;

// The recording file: "<folder>/record.wav"; with no folder the private
// work folder's "OrvatellV1/recorder/record.wav".
std::string RecordFilePath(const std::string& recordFolder);
// Auto-stop bytes from the profile values ("Stop"/"Sec" with its default
// already applied, "Stop"/"Check"); 0 means no automatic stop.
uint32_t AutoStopBytes(int seconds, int check);

}  // namespace rec

class RecorderDlg : public MyDialog, public CRecorderWindow {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 13300;
  static constexpr int kTimerId = 3;

  explicit RecorderDlg(QWidget* parent = nullptr);
  ~RecorderDlg() override;

  // Setters RunRecorder uses.
  void SetApplication(CRecorderApp* app) { m_pApp = app; }
  void SetRecordFolder(const std::string& folder) { m_strRecordFolder = folder; }
  void SetHostView(QObject* view) { m_pHostView = view; }
  void SetShowGuide(int show) { m_nShowGuide = show; }
  void SetGuideMessageType(int type) { m_nGuideType = type; }

  // Commands.
  void OnDiscard();
  void OnTransfer();
  void OnStop();
  void OnPlay();
  void OnPause();
  void OnRecord();
  void OnMute();
  void OnProperties();
  void OnRecordingControl();
  void OnRunProgram();
  // The position slider's context command: the time-position dialog,
  // modal, on the slider's position.
  void OnEditTime();
  // The time-position dialog while it is open (its held step buttons reach
  // it through the press routine).
  CTimePosDlg* TimePosDlg() const { return m_pTimePosDlg; }
  // The held buttons' press routine.
  void OnRepeatButton(int id, int pressed, int repeat);
  // The slider messages.
  void OnPositionScroll();
  void OnVolumeScroll();
  void OnTimer();

  // The close question: IDYES, IDNO or IDCANCEL.
  int QuerySaveRecording();
  // Hands the recording to the main program; true when it was taken.
  bool HandOver();

  // The operation guide (modeless), opened by the window or from the
  // property dialog (`from`, told when the guide closes).
  void OpenGuide(QWidget* from = nullptr);
  bool IsGuideOpen() const;
  RecorderOperationDlg* Guide() const;
  // Makes the guide stand over the window (the recorder window, or the
  // property dialog while it runs modally, so that the guide stays usable).
  void KeepGuideOver(QWidget* window);

  // CRecorderWindow.
  void UpdateControls() override;
  void OnCapturedData(uint32_t bytes) override;
  void OnCaptureOverflow(uint64_t lostBytes) override;
  void SetMeter(int left, int right) override;
  void StopCommand() override { OnStop(); }
  int GetSliderPos() const override;
  int GetSliderMin() const override;
  int GetSliderMax() const override;
  void SetSliderPos(int second) override;
  void SetCounterPosition(int second) override;

  // State, for tests and the gallery.
  const std::string& RecordFile() const { return m_strRecordFile; }
  uint32_t RecordedBytes() const { return m_nRecordedBytes; }
  uint32_t BytesSinceStart() const { return m_nBytesSinceStart; }
  uint32_t AutoStopBytesValue() const { return m_nAutoStopBytes; }
  uint32_t MaximumBytes() const { return m_nMaxBytes; }
  bool IsUnsent() const { return m_bUnsent; }
  RecorderCounter& Counter() { return m_counter; }
  CSkinSlider& PositionSlider() { return m_position; }
  CSkinSlider& VolumeSlider() { return m_volume; }
  QComboBox& ProgramList() { return m_programs; }
  CSkinButton* Button(int id) const;
  // Reads the program list and the automatic stop from the profile.
  void ReadProgramList();
  void ReadAutoStop();
  // Length of the recording as the window shows it (seconds).
  void SetLength(int seconds);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void OnMouseMove(QMouseEvent* event) override;

 private:
  CSkinButton* AddButton(int id, bool repeat);
  void SetButtonBitmaps(int id, int normal, int pressed, int focus, int disabled);
  void UpdateMuteButton();

  std::vector<CSkinButton*> m_buttons;
  CSkinSlider m_position;
  CSkinSlider m_volume;
  QComboBox m_programs;
  RecorderCounter m_counter;
  CRecorderControl* m_pControl = nullptr;
  CTimePosDlg* m_pTimePosDlg = nullptr;
  CRecorderApp* m_pApp = nullptr;
  int m_nLeft = 0, m_nRight = 0;
  std::string m_strRecordFolder;
  std::string m_strRecordFile;
  uint32_t m_nRecordedBytes = 0;
  int m_nMaxSeconds = 0;
  uint32_t m_nMaxBytes = 0;
  QObject* m_pHostView = nullptr;
  int m_nAutoStopSeconds = 0;
  uint32_t m_nAutoStopBytes = 0;
  uint32_t m_nBytesSinceStart = 0;
  QPointer<RecorderOperationDlg> m_guide;
  QPointer<RecorderPropertyDlg> m_pProperties;  // while the properties run
  bool m_bUnsent = false;
  int m_nShowGuide = 0, m_nGuideType = 1;
  int m_nLastMute = -1, m_nLastStep = -1;
  bool m_bStopping = false;
  bool m_bLostShown = false;
  QTimer m_timer;
};

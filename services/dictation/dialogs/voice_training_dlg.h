// Voice training: the user reads prompted sentences into the microphone
// (with a level meter; each sentence can be read again or skipped), then the
// profile is adapted to the voice in the background, with progress and
// Cancel. The profile's adaptation changes only when the new one loads.
#pragma once
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "foundation/controls/mydialog.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/smallctrls.h"
#include "platform/asr/adaptation.h"

namespace orv {
class CaptureBuffer;
class CaptureDevice;
}  // namespace orv
class CDictator;

// Shows one of the recogniser's panels for a window ("UserTraining",
// "MicTraining"): the dialogs' answer to CDictator's panel requests. False
// for a panel there is none of.
bool ShowRecognizerPanel(QWidget* owner, CDictator* dictator, const QString& panel);

class CVoiceTrainingDlg : public MyDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 11370, kIntro = 100, kCounter = 101, kSentence = 102, kMeter = 103, kRecord = 104,
                       kStop = 105, kRerecord = 106, kNext = 107, kSkip = 108, kTrain = 109, kStatus = 110,
                       kProgress = 111;
  static constexpr int kMsgRecording = 11471, kMsgRecorded = 11472, kMsgAllRead = 11473, kMsgAdapting = 11474,
                       kMsgAdapted = 11475, kMsgCancelled = 11476, kMsgFailed = 11477, kMsgNoProfile = 11478,
                       kMsgNoSound = 11479, kMsgNotLoaded = 11480, kMsgNoInput = 11484;
  // Sentences needed before the adaptation can run.
  static constexpr int kMinTakes = 3;
  // The longest a take may be, in seconds.
  static constexpr int kMaxTakeSeconds = 30;

  CVoiceTrainingDlg(std::string recognizerId, std::string profileId, QWidget* parent = nullptr);
  ~CVoiceTrainingDlg() override;

  void OnRecord();
  void OnStop();
  void OnRerecord();
  void OnNext();
  void OnSkip();
  void OnTrain();
  // Takes what the microphone captured: the meter, and the take while recording.
  void OnTimer();

  int CurrentSentence() const { return m_current; }
  int TakeCount() const;
  bool IsRecording() const { return m_recording; }
  QPushButton* Button(int id);
  CLevelMeter& Meter() { return m_meter; }
  QProgressBar& Progress() { return m_progress; }
  QLabel& Status() { return m_status; }
  QLabel& Sentence() { return m_sentence; }
  orv::asr::AdaptationJob* Job() { return m_job.get(); }

 protected:
  bool OnInitDialog() override;
  // Cancel stops a running adaptation (the dialog stays), else closes.
  void OnCancel() override;

 private:
  void ShowSentence();
  void UpdateButtons();
  void OnJobFinished(int result);
  std::string m_recognizer, m_profile;
  std::vector<std::string> m_sentences;
  std::vector<std::vector<int16_t>> m_takes;  // empty: not read (or skipped)
  std::vector<int16_t> m_recordingTake;
  int m_current = 0;
  bool m_recording = false, m_adapted = false;
  QLabel m_intro, m_counter, m_sentence, m_meterLabel, m_status;
  CLevelMeter m_meter;
  QProgressBar m_progress;
  std::vector<std::unique_ptr<QPushButton>> m_buttons;
  CSkinButton m_close;
  QTimer m_timer;
  std::shared_ptr<orv::CaptureDevice> m_device;
  std::unique_ptr<orv::CaptureBuffer> m_buffer;
  std::unique_ptr<orv::asr::AdaptationJob> m_job;
};

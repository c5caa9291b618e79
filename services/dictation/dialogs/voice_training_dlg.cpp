/*
 * Lets the user read training sentences aloud, keeps at most one take for each and hands the takes
 * to a job that adapts the voice profile. A 100 ms timer drains the capture buffer into the meter
 * and, during a recording, into the take in progress; Stop judges that take and files it under the
 * current sentence. An empty entry in m_takes means no take. UpdateButtons derives what may be
 * clicked from the position, the recording flag, the takes and the job, so it has to run after a
 * change to one of them.
 */
#include "services/dictation/dialogs/voice_training_dlg.h"

#include <algorithm>

#include "foundation/controls/skin.h"
#include "foundation/filetree.h"
#include "platform/asr/asr.h"
#include "platform/msgbox/msgbox.h"
#include "platform/sound/capture/capture.h"
#include "services/dictation/dialogs/mic_setup_dlg.h"
#include "services/dictation/dictator.h"

namespace {

using AdaptJob = orv::asr::AdaptationJob;

// Two seconds of the recogniser's own format: the timer takes it ten times a second.
constexpr uint32_t kRingBytes = orv::asr::Recognizer::kSampleRate * 2 * 2;
// A take whose loudest sample stays below this (in percent) heard nothing.
constexpr int kSilentPercent = 3;

void Place(QWidget& w, QWidget* parent, int id, int x, int y, int width, int height) {
  w.setParent(parent);
  ctl::SetCtrlId(&w, id);
  w.setGeometry(x, y, width, height);
}

}  // namespace

// True means the request was dealt with, even if only by a message; false is for an unknown panel
// name or, for the user training, a missing dictator.
bool ShowRecognizerPanel(QWidget* owner, CDictator* dictator, const QString& panel) {
  if (panel == "MicTraining") {
    CMicSetupDlg(owner).DoModal();
    return true;
  }
  if (panel != "UserTraining" || !dictator) return false;
  if (!orv::asr::FindTrainingTools().Complete()) {
    orv::ShowMessageBoxId(kMsgCannotTrain, MB_OK | MB_ICONINFORMATION);
    return true;
  }
  std::string recognizer = dictator->CurrentRecognizerId(), profile = dictator->CurrentProfileId();
  // Empty ids fall back to the defaults. The default profile can be empty too, so the result is
  // checked before the dialog opens.
  if (recognizer.empty()) recognizer = orv::asr::DefaultRecognizerId();
  if (profile.empty()) profile = orv::asr::ProfileStore::DefaultId();
  if (profile.empty() || !orv::asr::ProfileStore::Exists(profile)) {
    orv::ShowMessageBoxId(CVoiceTrainingDlg::kMsgNoProfile, MB_OK | MB_ICONINFORMATION);
    return true;
  }
  CVoiceTrainingDlg(recognizer, profile, owner).DoModal();
  return true;
}

// m_takes gets its size from m_sentences, so m_sentences must be declared before it in the class:
// members are initialised in the order of declaration.
CVoiceTrainingDlg::CVoiceTrainingDlg(std::string recognizerId, std::string profileId, QWidget* parent)
    : MyDialog(kTemplate, parent),
      m_recognizer(std::move(recognizerId)),
      m_profile(std::move(profileId)),
      m_sentences(orv::asr::TrainingSentences()),
      m_takes(m_sentences.size()),
      m_close(IDC_SKIN_CANCEL, this) {
  Place(m_intro, this, kIntro, 24, 14, 552, 40);
  m_intro.setText(ctl::DialogText(kTemplate, kIntro));
  m_intro.setWordWrap(true);
  Place(m_counter, this, kCounter, 24, 60, 552, 20);
  Place(m_sentence, this, kSentence, 24, 84, 552, 60);
  m_sentence.setWordWrap(true);
  QFont big = m_sentence.font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  m_sentence.setFont(big);
  Place(m_meterLabel, this, 0, 24, 152, 300, 20);
  m_meterLabel.setText(ctl::DialogText(kTemplate, kMeter));
  m_meter.Create(this);
  ctl::SetCtrlId(&m_meter, kMeter);
  m_meter.setGeometry(24, 174, 300, 30);
  m_meter.show();
  int x = 24;
  for (int id : {kRecord, kStop, kRerecord, kNext, kSkip}) {
    // Owned by m_buttons and also a Qt child of the dialog. Members are destroyed before the
    // QWidget base, and a dying child leaves its parent, so it is deleted once.
    auto button = std::make_unique<QPushButton>(ctl::DialogText(kTemplate, id), this);
    ctl::SetCtrlId(button.get(), id);
    button->setGeometry(x, 216, 104, 28);
    // 104 wide and 8 apart: the five start at 24, 136, 248, 360 and 472, and the last ends at 576,
    // level with the texts above.
    x += 112;
    m_buttons.push_back(std::move(button));
  }
  auto train = std::make_unique<QPushButton>(ctl::DialogText(kTemplate, kTrain), this);
  ctl::SetCtrlId(train.get(), kTrain);
  train->setGeometry(24, 256, 160, 28);
  m_buttons.push_back(std::move(train));
  Place(m_progress, this, kProgress, 196, 258, 380, 24);
  m_progress.setRange(0, 100);
  m_progress.setValue(0);
  Place(m_status, this, kStatus, 24, 292, 552, 44);
  m_status.setWordWrap(true);
  for (auto& b : m_buttons) {
    const int id = ctl::CtrlId(b.get());
    connect(b.get(), &QPushButton::clicked, this, [this, id] {
      switch (id) {
        case kRecord: OnRecord(); break;
        case kStop: OnStop(); break;
        case kRerecord: OnRerecord(); break;
        case kNext: OnNext(); break;
        case kSkip: OnSkip(); break;
        case kTrain: OnTrain(); break;
        default: break;
      }
    });
  }
  m_timer.setInterval(100);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  setFixedSize(600, 390);
}

CVoiceTrainingDlg::~CVoiceTrainingDlg() {
  if (m_buffer) m_buffer->Stop();
}

bool CVoiceTrainingDlg::OnInitDialog() {
  MyDialog::OnInitDialog();
  m_close.PlaceFromRight(1);
  // The meter shows the input from the start, so the user sees it hears them.
  m_device = orv::OpenCaptureDevice(orv::asr::AudioInputName());
  if (m_device) m_buffer = m_device->CreateBuffer(orv::PcmFormat{orv::asr::Recognizer::kSampleRate, 1, 16}, kRingBytes);
  // A buffer that won't start is dropped, so a null m_buffer is the one sign of no input that the
  // other methods test.
  if (m_buffer && !m_buffer->Start()) m_buffer.reset();
  m_timer.start();
  ShowSentence();
  return true;
}

QPushButton* CVoiceTrainingDlg::Button(int id) {
  for (auto& b : m_buttons)
    if (ctl::CtrlId(b.get()) == id) return b.get();
  return nullptr;
}

int CVoiceTrainingDlg::TakeCount() const {
  return static_cast<int>(std::count_if(m_takes.begin(), m_takes.end(), [](const auto& t) { return !t.empty(); }));
}

void CVoiceTrainingDlg::ShowSentence() {
  const int total = static_cast<int>(m_sentences.size());
  if (m_current < total) {
    m_counter.setText(ctl::DialogText(kTemplate, kCounter).arg(m_current + 1).arg(total));
    m_sentence.setText(QString::fromStdString(m_sentences[m_current]));
    m_status.setText(m_takes[m_current].empty() ? QString() : ctl::String(kMsgRecorded));
  } else {
    m_counter.clear();
    m_sentence.clear();
    m_status.setText(ctl::String(kMsgAllRead));
  }
  // Without a sound input nothing can be recorded: the line says why.
  if (!m_buffer) m_status.setText(ctl::String(kMsgNoInput));
  UpdateButtons();
}

void CVoiceTrainingDlg::UpdateButtons() {
  const bool adapting = m_job && m_job->IsRunning();
  const bool onSentence = m_current < static_cast<int>(m_sentences.size()) && !adapting;
  // m_current may equal the number of sentences once all are passed; onSentence is tested first to
  // keep it from being used as an index then.
  const bool hasTake = onSentence && !m_takes[m_current].empty();
  // Record needs a sentence without a take, Re-record one with a take, so the two are never
  // enabled together.
  Button(kRecord)->setEnabled(onSentence && !m_recording && !hasTake && m_buffer);
  Button(kStop)->setEnabled(m_recording);
  Button(kRerecord)->setEnabled(hasTake && !m_recording && m_buffer);
  Button(kNext)->setEnabled(hasTake && !m_recording);
  Button(kSkip)->setEnabled(onSentence && !m_recording);
  Button(kTrain)->setEnabled(!adapting && !m_recording && TakeCount() >= kMinTakes);
}

void CVoiceTrainingDlg::OnTimer() {
  if (!m_buffer) return;
  // Drained on each tick, recording or not: the meter stays live and the ring, which holds twenty
  // ticks of sound, is kept from filling. Samples are kept only while recording.
  const int level = DrainCapture(*m_buffer, m_recording ? &m_recordingTake : nullptr);
  m_meter.SetLevel(level);
  if (m_recording && m_recordingTake.size() >= static_cast<size_t>(kMaxTakeSeconds) * orv::asr::Recognizer::kSampleRate)
    OnStop();
}

void CVoiceTrainingDlg::OnRecord() {
  if (!m_buffer || m_recording || m_current >= static_cast<int>(m_sentences.size())) return;
  DrainCapture(*m_buffer);  // what came before the click is not part of the take
  m_recordingTake.clear();
  m_recording = true;
  m_status.setText(ctl::String(kMsgRecording));
  UpdateButtons();
}

void CVoiceTrainingDlg::OnStop() {
  if (!m_recording) return;
  OnTimer();  // the last of it
  m_recording = false;
  int peak = 0;
  // Widened to int first, because -32768 has no positive counterpart in 16 bits.
  for (int16_t s : m_recordingTake) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // Integer division sets the exact bound: a peak of 983 gives 98300 / 32767 = 2 and is refused,
  // 984 gives 3 and is kept. An empty take has peak 0 and is refused too. After a silent
  // re-recording the sentence has no take at all, since OnRerecord has already cleared the old
  // one.
  if (peak * 100 / 32767 < kSilentPercent) {
    m_recordingTake.clear();
    m_status.clear();
    orv::ShowMessageBoxId(kMsgNoSound, MB_OK | MB_ICONEXCLAMATION);
    return UpdateButtons();
  }
  m_takes[m_current] = std::move(m_recordingTake);
  m_recordingTake.clear();
  m_status.setText(ctl::String(kMsgRecorded));
  UpdateButtons();
}

void CVoiceTrainingDlg::OnRerecord() {
  if (m_current >= static_cast<int>(m_sentences.size())) return;
  m_takes[m_current].clear();
  OnRecord();
}

void CVoiceTrainingDlg::OnNext() {
  if (m_recording || m_current >= static_cast<int>(m_sentences.size())) return;
  ++m_current;
  ShowSentence();
}

void CVoiceTrainingDlg::OnSkip() {
  if (m_recording || m_current >= static_cast<int>(m_sentences.size())) return;
  // Skipping drops a take already made, so this sentence is left out of the training.
  m_takes[m_current].clear();
  ++m_current;
  ShowSentence();
}

void CVoiceTrainingDlg::OnTrain() {
  if (m_recording || (m_job && m_job->IsRunning()) || TakeCount() < kMinTakes) return;
  // Takes are copied out with their sentences and m_takes stays filled, so the user can train
  // again without reading anew.
  std::vector<orv::asr::TrainingTake> takes;
  for (size_t i = 0; i < m_takes.size(); ++i)
    if (!m_takes[i].empty()) takes.push_back({m_sentences[i], m_takes[i]});
  // Replacing m_job destroys the former one, which the check at the top has found not to be
  // running.
  m_job = std::make_unique<AdaptJob>(m_recognizer, m_profile, std::move(takes), GetWorkFolder(1) + "Orvatell/Training");
  connect(m_job.get(), &AdaptJob::progress, this, [this](int percent) { m_progress.setValue(percent); });
  connect(m_job.get(), &AdaptJob::finished, this, [this](int result) { OnJobFinished(result); });
  // Set before Start, as the signals are connected before it, so nothing the job reports early is
  // missed or overwritten.
  m_progress.setValue(0);
  m_status.setText(ctl::String(kMsgAdapting));
  m_job->Start();
  UpdateButtons();
}

void CVoiceTrainingDlg::OnJobFinished(int result) {
  switch (static_cast<AdaptJob::Result>(result)) {
    case AdaptJob::Result::Adapted:
      // Stays set when a later run fails or is cancelled, so OnCancel still ends the dialog with
      // IDOK for the adaptation already made.
      m_adapted = true;
      m_status.setText(ctl::String(kMsgAdapted));
      break;
    case AdaptJob::Result::Cancelled: m_status.setText(ctl::String(kMsgCancelled)); break;
    case AdaptJob::Result::ToolsMissing:
      m_status.clear();
      orv::ShowMessageBoxId(kMsgCannotTrain, MB_OK | MB_ICONINFORMATION);
      break;
    case AdaptJob::Result::NotLoaded:
      m_status.setText(ctl::String(kMsgNotLoaded));
      orv::ShowMessageBoxId(kMsgNotLoaded, MB_OK | MB_ICONEXCLAMATION);
      break;
    default:
      m_status.setText(ctl::String(kMsgFailed) + " (" + QString::fromStdString(m_job->Detail()) + ")");
      orv::ShowMessageBoxId(kMsgFailed, MB_OK | MB_ICONEXCLAMATION);
      break;
  }
  UpdateButtons();
}

void CVoiceTrainingDlg::OnCancel() {
  // A running adaptation stops first; the dialog stays to say so.
  if (m_job && m_job->IsRunning()) return m_job->Cancel();
  m_timer.stop();
  if (m_buffer) m_buffer->Stop();
  EndDialog(m_adapted ? IDOK : IDCANCEL);
}

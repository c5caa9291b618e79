/*
 * Plays sound by refilling one half of a looping buffer while the other half is heard. Opening
 * joins any old worker, then builds device and buffer; Start launches ThreadProc, which places the
 * source, fills the first half and then waits for buffer events, calling FillHalf for each half
 * that falls free. The control calls steer it through atomic flags and the signalled stop event,
 * and m_stateLock with m_stateChanged tells waiters when it has stopped. Position is counted in
 * bytes of output, one half lasting about 250 ms, so it has meaning only together with
 * m_dPositionSpeed, the speed it was counted at.
 */
#include "media/playback/sound_player.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "foundation/busy.h"
#include "media/playback/play_stream.h"
#include "media/playback/player_host.h"
#include "media/playback/volume_mixer.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

// The wait for the worker to stop: about 1.2 s, looked at every 100 ms.
constexpr int64_t kStopWaitMs = 1200;
constexpr auto kStopWaitStep = std::chrono::milliseconds(100);
// A position 750 ms on lets the time-scale processors start their grains
// before the place asked for.
constexpr int kSeekLeadMs = 750;

// Drops clicks and key presses while the player winds down, so that no new
// command starts meanwhile.
class InputDropper : public QObject {
 public:
  // Installed on the application object, so it filters events for every window until it goes out
  // of scope.
  InputDropper() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputDropper() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonDblClick: return true;
      default: return false;
    }
  }
};

CPlayerHost& SilentHost() {
  static CPlayerHost host;
  return host;
}

// Both widths give a peak on the 16-bit scale: an 8-bit sample is centred on 128, so 192 becomes
// 64 << 8 = 16384. Widening to int before abs lets -32768 give 32768.
int PeakOf(const uint8_t* p, int bits) {
  if (bits == 8) return std::abs((int(p[0]) - 128) << 8);
  return std::abs(int(static_cast<int16_t>(p[0] | (p[1] << 8))));
}

}  // namespace

CDSoundPlayer& CDSoundPlayer::GetInstance() {
  static CDSoundPlayer player;
  return player;
}

CDSoundPlayer::CDSoundPlayer(Variant variant) : m_variant(variant) {}

CDSoundPlayer::~CDSoundPlayer() { Close(); }

void CDSoundPlayer::SetHost(CPlayerHost* host) { m_pHost = host; }

CPlayerHost& CDSoundPlayer::Host() const { return m_pHost ? *m_pHost : SilentHost(); }

// At 22050 bytes a second, 16-bit mono, half is 11025; the odd byte goes, leaving 11024, or two
// halves of 5512 bytes with 2756 whole frames each.
uint32_t CDSoundPlayer::BufferSizeFor(const orv::PcmFormat& format) {
  uint32_t b = static_cast<uint32_t>(format.AvgBytesPerSec()) / 2;
  if (format.channels == 1) {
    if (b & 1)
      b -= 1;
    else if (b & 2)
      b -= 2;
  } else {
    if (b & 2)
      b -= 2;
    else if (b & 4)
      b -= 4;
  }
  // Each half holds whole frames (8-bit stereo at an odd rate would not).
  uint32_t twoFrames = 2u * static_cast<uint32_t>(std::max(format.BlockAlign(), 1));
  return b - b % twoFrames;
}

// Callers divide by the result, so a zero or negative speed in the snapshot counts as 1.0.
double CDSoundPlayer::Speed() const {
  if (m_variant == Variant::kRecorderLibrary) return 1.0;
  double speed = Host().Snapshot().speed;
  return speed > 0 ? speed : 1.0;
}

void CDSoundPlayer::ReportError(int id) {
  orv::MessageBoxRequest request{id, orv::LoadStr(id), MB_ICONERROR, -1, {}};
  if (OnWorker())
    Host().QueueMessage(request);
  else
    Host().ShowPlayerMessage(request);
}

void CDSoundPlayer::ReportSyncClock(int ms) {
  if (OnWorker())
    Host().QueueSyncPlayClock(ms);
  else
    Host().SyncPlayClock(ms);
}

void CDSoundPlayer::ReportViewState(int state) {
  if (OnWorker())
    Host().QueueViewPlayState(state);
  else
    Host().SetViewPlayState(state);
}

// ---------------------------------------------------------------------------
// Opening and closing

int CDSoundPlayer::OpenRecording(const CVoiceItem& item) {
  // Joined before the stream is touched: the old worker may still be filling from it, and its Stop
  // closes the stream, which must not hit the newly opened recording.
  JoinWorker();
  m_nMode = kModeRecording;
  CPlayStream& stream = CPlayStream::GetInstance();
  stream.SetHost(&Host());
  if (!stream.Open(item)) return 0;
  return Reopen();
}

int CDSoundPlayer::OpenWaveFile(const std::string& path, int editor) {
  JoinWorker();
  m_nMode = editor ? kModeEditor : kModeWave;
  m_strPath = path;
  HRESULT result;
  {
    // Held for the open alone: Reopen leads to CreateBuffer, which takes this same non-recursive
    // mutex and would deadlock if it were still held.
    std::lock_guard lock(m_readerLock);
    result = m_reader.Open(path);
  }
  if (result != S_OK) {
    orv::ShowMessageBoxCaption("Can't open file", "Error", MB_OK);
    return 0;
  }
  return Reopen();
}

int CDSoundPlayer::Reopen() {
  JoinWorker();
  // A new device and buffer; what is open to be played stays open.
  ReleaseBuffer();
  m_pDevice.reset();
  if (!CreateDevice()) return 0;
  return CreateBuffer();
}

int CDSoundPlayer::CreateDevice() {
  m_pDevice = orv::OpenSoundDevice();
  if (!m_pDevice) {
    ReportError(kMsgSoundFailed);
    return 0;
  }
  return 1;
}

int CDSoundPlayer::CreateBuffer() {
  orv::PcmFormat format;
  if (m_nMode == kModeRecording) {
    format.sampleRate = CPlayStream::GetInstance().GetSampleRate();
    format.channels = m_variant == Variant::kRecorderLibrary ? 2 : (Host().Snapshot().channels == 2 ? 2 : 1);
    format.bitsPerSample = 16;
  } else {
    std::lock_guard lock(m_readerLock);
    if (const WaveFormat* wave = m_reader.GetFormat()) {
      format.sampleRate = static_cast<int>(wave->nSamplesPerSec);
      format.channels = wave->nChannels;
      format.bitsPerSample = wave->wBitsPerSample;
    }
  }
  // An invalid format gives size 0; after Reopen has released the old buffer this leaves none, and
  // the failure branch below reports it.
  m_nBufferSize = format.IsValid() ? BufferSizeFor(format) : 0;
  if (m_pDevice && m_nBufferSize > 0) m_pBuffer = m_pDevice->CreateBuffer(format, m_nBufferSize);
  if (!m_pBuffer || !m_pBuffer->SetNotifications({{0, kEventStart},
                                                   {m_nBufferSize / 2, kEventHalf},
                                                   {orv::kNotifyAtStop, kEventStop}})) {
    m_pBuffer.reset();
    ReportError(kMsgSoundFailed);
    return 0;
  }
  return 1;
}

void CDSoundPlayer::ReleaseBuffer() {
  if (m_pBuffer) m_pBuffer->Stop();
  m_pBuffer.reset();
}

// Must not run on the worker itself, since a thread cannot join itself.
void CDSoundPlayer::JoinWorker() {
  if (!m_worker.joinable()) return;
  if (m_bWorkerRunning) {
    // Set before the signal, so that the worker finds the request when the event wakes it.
    m_bStopRequest = true;
    if (m_pBuffer) m_pBuffer->SignalEvent(kEventStop);
  }
  m_worker.join();
  // A cleared id matches no running thread, so OnWorker is false until the next Start.
  m_workerId = {};
}

bool CDSoundPlayer::WaitForWorker(int boundMs) {
  std::unique_lock lock(m_stateLock);
  // Gives the predicate's value, so a timeout returns false unless the worker ended at the last
  // moment.
  return m_stateChanged.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return !m_bWorkerRunning; });
}

void CDSoundPlayer::Close() {
  JoinWorker();
  ReleaseBuffer();
  if (m_nMode != kModeRecording) {
    std::lock_guard lock(m_readerLock);
    m_reader.Close();
  } else if (m_variant == Variant::kMainProgram) {
    // The host may go before the next recording is opened.
    CPlayStream::GetInstance().SetHost(nullptr);
  }
  m_pDevice.reset();
}

// ---------------------------------------------------------------------------
// Control from the user-interface thread

int CDSoundPlayer::Start() {
  if (!m_pBuffer || m_bPlaying) return 0;
  // A worker still winding down (its stop wait gave up) ends first.
  JoinWorker();
  m_bStopRequest = false;
  m_bPlaying = true;
  Host().SetPlayState(1);
  m_dPositionSpeed = Speed();
  // Set before the thread exists: set later, it could overwrite the false that a quickly ending
  // worker leaves behind.
  m_bWorkerRunning = true;
  CPlayerHost* host = &Host();
  m_worker = std::thread([this, host] { ThreadProc(host); });
  m_workerId = m_worker.get_id();
  return 1;
}

// Runs on either thread. The m_bPlaying test keeps a second call from stopping the buffer and
// closing the stream again. m_bWorkerRunning stays true here, because the worker still has to
// leave ThreadProc.
void CDSoundPlayer::Stop() {
  m_bPaused = false;
  if (m_pBuffer && m_bPlaying) {
    m_pBuffer->Stop();
    if (m_variant == Variant::kMainProgram) {
      if (m_nMode == kModeRecording) CPlayStream::GetInstance().Close();
      if (m_nMode == kModeEditor) ReportViewState(0);
    }
  }
  {
    // The flags change under the lock PlayAndWait waits with; otherwise a change between its check
    // and its sleep would go unnoticed until the step ran out.
    std::lock_guard lock(m_stateLock);
    m_bPlaying = false;
    m_bStopRequest = false;
    m_nEndCounter = 0;
  }
  m_stateChanged.notify_all();
}

void CDSoundPlayer::TogglePause() {
  if (!m_pBuffer) return;
  if (m_bPaused) {
    m_pBuffer->Play();
    m_bPaused = false;
    Host().SetPlayState(1);
  } else {
    // m_bPlaying stays true and the worker stays alive; it gets no start or half events while the
    // buffer stands still, so nothing is filled.
    m_pBuffer->Stop();
    m_bPaused = true;
    Host().SetPlayState(4);
  }
}

void CDSoundPlayer::PlayAndWait() {
  // A fast forward or rewind still held should not move the position in the round the worker
  // completes before it sees the stop request.
  m_nSeekRequest = 0;
  if (!m_pBuffer) {
    m_bPlaying = false;
    m_bStopRequest = false;
    return;
  }
  CVolumeMixer& mixer = CVolumeMixer::GetInstance();
  bool muted = false;
  if (m_bPlaying) {
    if (m_bPaused) {
      // The worker wakes only while the buffer plays: run it out unheard.
      if (!mixer.GetMute()) {
        mixer.ToggleMute(1);
        muted = true;
      }
      m_pBuffer->Play();
      m_bPaused = false;
    }
    m_bStopRequest = true;
    // Wake the worker now rather than at the next notification.
    m_pBuffer->SignalEvent(kEventStop);
  }
  InputDropper dropper;
  const int64_t start = orv::Clock().NowMs();
  const auto realStart = std::chrono::steady_clock::now();
  for (;;) {
    // Also delivers the reports the worker has queued for the host.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    if (!m_bPlaying) {
      m_bStopRequest = false;
      m_bPaused = false;
      if (m_variant == Variant::kMainProgram) Host().SetPlayState(0);
      if (muted) mixer.ToggleMute(0);
      return;
    }
    if (!m_bStopRequest) break;
    // Whichever clock reaches the limit first ends the wait, so it stays bounded even if the
    // program's clock does not advance.
    if (orv::Clock().NowMs() - start >= kStopWaitMs ||
        std::chrono::steady_clock::now() - realStart >= std::chrono::milliseconds(kStopWaitMs))
      break;
    std::unique_lock lock(m_stateLock);
    m_stateChanged.wait_for(lock, kStopWaitStep, [this] { return !m_bPlaying || !m_bStopRequest; });
  }
  // Reached when the wait gave up. After a timeout m_bStopRequest stays set, so the worker still
  // stops the next time it wakes.
  Host().SetPlayState(0);
  if (muted) mixer.ToggleMute(0);
}

int CDSoundPlayer::SeekMs(int ms) {
  ms = std::max(ms, 0);
  const double s = Speed();
  // A half lasts 250 ms, hence the factor 0.004. With halves of 4000 bytes, 10000 ms at speed 1.0
  // is 160000 bytes, or 40 halves; at 1.4 the lead makes it 10750 ms and the result 122857 bytes.
  // Time 0 gets no lead and stays at byte 0.
  const uint64_t half = m_nBufferSize / 2;
  uint64_t position = 0;
  if (s == 1.0)
    position = static_cast<uint64_t>(double(half * uint64_t(ms)) / s * 0.004);
  else if (ms != 0)
    position = static_cast<uint64_t>(double(half * uint64_t(ms + kSeekLeadMs)) / s * 0.004);
  m_nPosition = position;
  // Stored with the position, so that the worker's loop does not convert the new value once more.
  m_dPositionSpeed = s;
  if (m_nMode == kModeRecording) return CPlayStream::GetInstance().Seek(ms) ? 1 : 0;
  {
    // One lock spans the reset and the seek, so that no read of the worker falls between them. It
    // is released before the host is told.
    std::lock_guard lock(m_readerLock);
    const WaveFormat* format = m_reader.GetFormat();
    uint64_t align = format && format->nBlockAlign ? format->nBlockAlign : 1;
    m_reader.ResetToData();
    // The file is read from a whole frame.
    m_reader.SeekData(static_cast<uint32_t>(std::min<uint64_t>(position - position % align, UINT32_MAX)));
  }
  if (m_nMode == kModeEditor && m_variant == Variant::kMainProgram) ReportSyncClock(ms);
  return 1;
}

// ---------------------------------------------------------------------------
// The worker

void CDSoundPlayer::FillHalf(int half) {
  const uint32_t bytes = m_nBufferSize / 2;
  uint8_t* part = nullptr;
  uint32_t size = 0;
  if (!m_pBuffer->Lock(half * bytes, bytes, &part, &size, nullptr, nullptr)) {
    ReportError(kMsgSoundFailed);
    return;
  }
  const orv::PcmFormat& format = m_pBuffer->Format();
  const int bits = format.bitsPerSample;
  const int align = format.BlockAlign();
  // Silence goes in first, so whatever the source leaves unfilled is quiet; unsigned 8-bit sound
  // rests at 0x80, not 0.
  std::fill_n(part, size, uint8_t(bits == 8 ? 0x80 : 0));
  // The half filled last time is about to be heard, so its peaks move to the row the worker
  // reports from.
  std::copy(m_peaks[0], m_peaks[0] + 2, m_peaks[1]);
  m_peaks[0][0] = m_peaks[0][1] = 0;
  const int channelMode = m_nMode == kModeEditor ? Host().Snapshot().channelMode : 0;

  uint32_t filled = 0;
  while (filled < size) {
    uint32_t got = 0;
    if (m_nMode == kModeRecording) {
      // Once the end has been met the stream is not asked again; later calls only add silence and
      // raise the counter.
      if (m_nEndCounter == 0)
        got = static_cast<uint32_t>(std::max(CPlayStream::GetInstance().Fill(part + filled, int(size - filled)), 0));
    } else {
      std::lock_guard lock(m_readerLock);
      if (m_reader.Read(size - filled, part + filled, &got) != S_OK) got = 0;
    }
    if (got == 0) {
      // Counts once per half, as the loop ends here. The half where the data runs out makes it 1;
      // two more refills make it 3, by which time that half has been played, and ThreadProc ends
      // playback.
      ++m_nEndCounter;
      break;
    }
    uint8_t* p = part + filled;
    const int sample = bits / 8;
    for (uint32_t at = 0; at + align <= got; at += align) {
      // The wave editor plays the one channel it is set to.
      if (format.channels == 2 && (channelMode == 1 || channelMode == 2))
        std::fill_n(p + at + (channelMode == 1 ? sample : 0), sample, uint8_t(bits == 8 ? 0x80 : 0));
      m_peaks[0][0] = std::max(m_peaks[0][0], PeakOf(p + at, bits));
      if (format.channels == 2) m_peaks[0][1] = std::max(m_peaks[0][1], PeakOf(p + at + sample, bits));
    }
    filled += got;
  }
  // A whole half counts even when part of it is silence, which keeps the position in step with the
  // buffer.
  m_nPosition += bytes;
  m_pBuffer->Unlock();
}

void CDSoundPlayer::EndPlayback() {
  m_nEndCounter = 0;
  // Cleared before Stop, because Stop lets a waiting PlayAndWait return, and a position its caller
  // then sets must not be wiped out.
  m_nPosition = 0;
  Stop();
  Host().QueueStopped();
}

void CDSoundPlayer::ThreadProc(CPlayerHost* host) {
  // Boxes the stream or the codecs ask for are shown by the host, on the
  // user-interface thread.
  orv::SetThreadMessageBoxRedirect([host](const orv::MessageBoxRequest& request) {
    host->QueueMessage(request);
    return orv::DefaultAnswer(request.type);
  });
  // Above normal where the system allows it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5);
  // Its destructor runs on every return below, so no exit can leave m_bWorkerRunning set and a
  // waiter hanging.
  struct Ending {
    CDSoundPlayer* player;
    ~Ending() {
      orv::SetThreadMessageBoxRedirect(nullptr);
      {
        std::lock_guard lock(player->m_stateLock);
        player->m_bWorkerRunning = false;
      }
      player->m_stateChanged.notify_all();
    }
  } ending{this};

  const uint64_t half = m_nBufferSize / 2;
  if (m_nMode == kModeRecording) {
    double s = Speed();
    // Bytes back to milliseconds of output, then times the speed for recording time: 160000 bytes
    // with halves of 4000 is 10000 ms, which at 1.4 is 14000 ms into the recording.
    uint64_t m = half ? m_nPosition * 250 / half : 0;
    if (!CPlayStream::GetInstance().Reset(static_cast<int>(s * double(m)))) {
      {
        std::lock_guard lock(m_stateLock);
        m_bPlaying = false;
        m_bStopRequest = false;
        m_nEndCounter = 0;
      }
      m_stateChanged.notify_all();
      host->QueueStopped();
      return;
    }
  } else {
    std::lock_guard lock(m_readerLock);
    const WaveFormat* format = m_reader.GetFormat();
    uint64_t align = format && format->nBlockAlign ? format->nBlockAlign : 1;
    uint64_t position = m_nPosition;
    m_reader.ResetToData();
    m_reader.SeekData(static_cast<uint32_t>(std::min<uint64_t>(position - position % align, UINT32_MAX)));
  }
  if (!m_pBuffer) {
    Stop();
    return;
  }
  m_pBuffer->SetCurrentPosition(0);
  // The first half must hold sound before Play; the second is filled on the start event.
  FillHalf(0);
  m_pBuffer->Play();
  CBusyGuard busy;

  const bool recorder = m_variant == Variant::kRecorderLibrary;
  for (;;) {
    if (m_bStopRequest) {
      Stop();
      return;
    }
    PlayerSnapshot snapshot = host->Snapshot();
    if (!recorder && snapshot.skipRequest != 0) {
      EndPlayback();
      return;
    }
    const double s = recorder ? 1.0 : (snapshot.speed > 0 ? snapshot.speed : 1.0);
    const double p = m_dPositionSpeed;
    if (s != p) {
      // Keeps the same place in the recording: 160000 bytes at 1.0 become 114285 at 1.4, where
      // each byte covers more of it.
      m_nPosition = static_cast<uint64_t>(double(m_nPosition) * p / s);
      m_dPositionSpeed = s;
    }
    // The half filled last is not heard yet, so it is left out: 41 halves handed over count as 40,
    // which is second 10 at speed 1.0. Once the end counter runs, nothing is taken off.
    uint64_t q = m_nPosition / half;
    if (m_nEndCounter == 0 && q > 0) --q;
    const int second = static_cast<int>(double(q) * s * 0.25);
    host->QueuePosition(second, m_peaks[1][0], m_peaks[1][1]);

    const int event = m_pBuffer->WaitForEvent();

    const int seek = m_nSeekRequest;
    if (seek == 1) {
      // One second of the recording ahead, rounded down to a whole half: at speed 1.0 with halves
      // of 4000, 160000 + 16000 gives 44 halves, or 11000 ms.
      uint64_t m = (m_nPosition + static_cast<uint64_t>(4.0 * double(half) / s)) / half * 250;
      SeekMs(static_cast<int>(double(m) * s));
    } else if (seek == -1) {
      uint64_t position = m_nPosition;
      // Eight halves back, two seconds of output; the comparison keeps the unsigned subtraction
      // from wrapping near the start.
      uint64_t r = position >= 8 * half ? position - 8 * half : 0;
      int ms = static_cast<int>(double(r / half * 250) * s);
      if (m_nMode == kModeEditor) ms = std::max(ms, snapshot.selectionStartMs);
      SeekMs(ms);
    }

    if (m_nMode != kModeEditor) {
      const bool rewinding = seek == -1;
      if (recorder) {
        // `second` was worked out before the wait and the seek, so limits act on the place
        // reported in this round.
        if (!rewinding && second >= m_nEndSecond + 1) {
          EndPlayback();
          return;
        }
      } else if (!(rewinding && !snapshot.sectionRepeat && snapshot.firstSelectedPlaying)) {
        // Past the end of the bar there is slack, so the source can run out first and end playback
        // through m_nEndCounter. With a bar of 0 to 120 the limit is 181; a repeated section of 10
        // to 30 ends at 30, but one ending at 120 gets until 180.
        int lower = snapshot.sectionRepeat ? snapshot.sectionStart : snapshot.rangeMin;
        int upper = snapshot.sectionRepeat
                        ? snapshot.sectionEnd + (snapshot.sectionEnd == snapshot.rangeMax ? 60 : 0)
                        : snapshot.rangeMax + 61;
        if (rewinding ? second <= lower : second >= upper) {
          EndPlayback();
          return;
        }
        // One second of tolerance: straight after a seek to 10000 ms the count above can still
        // read 39 halves, second 9, and without it the seek would repeat.
        if (second < lower - 1) SeekMs(lower * 1000);
      }
    }

    if (event == kEventStart || event == kEventHalf) {
      // The start event means the first half is now being heard, so the second is free, and the
      // reverse for the half event. A stop event fills nothing.
      FillHalf(event == kEventStart ? 1 : 0);
      if (m_nEndCounter >= 3) {
        EndPlayback();
        return;
      }
    }
  }
}

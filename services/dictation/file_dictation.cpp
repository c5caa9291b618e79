/*
 * Runs recognition of a sound file in the caller's thread, as a loop that reads a piece, converts
 * it, feeds the recogniser and handles the events that come back. Stop, Pause and Resume only set
 * flags which that loop looks at. They can be called during a run from the listener, from onPiece
 * or from Qt events let through by PumpMessages, so code called there must expect a run in
 * progress.
 */
#include "services/dictation/file_dictation.h"

#include <QCoreApplication>
#include <unistd.h>

#include <memory>
#include <vector>

#include "media/audio/wave_riff.h"
#include "platform/asr/asr.h"
#include "platform/clock/clock.h"

namespace {

// Closes the file on every way out.
struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

CFileDictation* CFileDictation::s_instance = nullptr;

CFileDictation* CFileDictation::GetInstance() {
  if (!s_instance) s_instance = new CFileDictation;
  return s_instance;
}

void CFileDictation::DeleteInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CFileDictation::~CFileDictation() {
  Abort();
  if (s_instance == this) s_instance = nullptr;
}

// Clears the pause too, so that a paused run wakes up and ends.
bool CFileDictation::Stop() {
  m_bStop = true;
  m_bPause = false;
  return true;
}

bool CFileDictation::Resume() {
  m_bPause = false;
  return true;
}

bool CFileDictation::Abort() {
  Stop();
  return Release();
}

bool CFileDictation::Release() {
  // The recogniser of a run lives only inside RunRecognition.
  return true;
}

// Spends at most about 50 ms on events and reads the flag afterwards, so a stop made by one of
// them counts at once. Without an application object it only reports the flag.
bool CFileDictation::PumpMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return m_bStop;
}

bool CFileDictation::RunRecognition(const Listener& listener, const std::string& path, bool finalOnly) {
  // Events let through during a run could ask for another one on this same instance, which would
  // overwrite its texts and flags.
  if (m_bRunning) return false;  // one run at a time
  FileCloser file;
  wave::Layout layout;
  if (wave::OpenWaveFile(path, false, true, file.fd, layout) != wave::Status::Ok) return false;
  std::unique_ptr<orv::asr::Recognizer> recognizer = orv::asr::Recognizer::Open(
      orv::asr::DefaultRecognizerId(), orv::asr::ProfileStore::DefaultId(), !finalOnly);
  if (!recognizer) return false;

  m_bRunning = true;
  m_bEndOfStream = m_bStop = false;
  m_strText.clear();
  m_strLastPhrase.clear();
  m_strLastHypothesis.clear();

  const int channels = layout.format.nChannels, bytesPerSample = layout.format.wBitsPerSample / 8;
  const int rate = static_cast<int>(layout.format.nSamplesPerSec);
  const int frameBytes = channels * bytesPerSample;
  // Half a second of the file at a time.
  const size_t frames = std::max<size_t>(1, static_cast<size_t>(rate) / 2);
  std::vector<uint8_t> raw(frames * static_cast<size_t>(frameBytes));
  std::vector<int16_t> pcm;
  std::vector<orv::asr::Event> events;
  wave::DataCursor cursor;
  wave::StartDataRead(layout.data, 0, cursor);
  bool ok = true;

  auto handle = [&](const orv::asr::Event& e) {
    // Both are cleared for every event, so a listener finds at most one of them filled.
    m_strLastPhrase.clear();
    m_strLastHypothesis.clear();
    switch (e.kind) {
      case orv::asr::EventKind::EndOfStream: m_bEndOfStream = true; break;
      case orv::asr::EventKind::Recognition:
        m_strLastPhrase = e.phrase.text + " ";
        m_strText += m_strLastPhrase;
        if (listener) listener(false);
        break;
      case orv::asr::EventKind::Hypothesis:
        m_strLastHypothesis = e.phrase.text;
        if (listener) listener(true);
        break;
      default: break;
    }
  };
  // Waits while paused, letting events through; false when the run is to end.
  auto waitWhilePaused = [&] {
    // The limit counts from the start of this wait, so each pause gets its full length.
    const int64_t start = orv::Clock().NowMs();
    while (m_bPause && !m_bStop) {
      PumpMessages();
      if (orv::Clock().NowMs() - start > kMaxPauseMs) Stop();
      else if (m_bPause) orv::Clock().SleepMs(20);
    }
    return !m_bStop;
  };

  while (!m_bStop && !m_bEndOfStream) {
    long got = wave::ReadWaveData(file.fd, cursor, raw.data(), raw.size());
    if (got < 0) {
      ok = false;
      break;
    }
    events.clear();
    // The end of the data makes the recogniser give its remaining results; the loop ends once an
    // EndOfStream event has been handled.
    if (got == 0) {
      ok = recognizer->Finish(events);
    } else {
      const size_t n = static_cast<size_t>(got) / static_cast<size_t>(frameBytes);
      pcm.resize(n * static_cast<size_t>(channels));
      // 8-bit samples are unsigned around 128, so 200 becomes 72 * 256 = 18432. 16-bit samples are
      // low byte first: 0x34, 0x12 gives 0x1234.
      for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = bytesPerSample == 1 ? static_cast<int16_t>((raw[i] - 128) << 8)
                                     : static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
      std::vector<int16_t> mono = orv::asr::ToRecognizerFormat(pcm.data(), n, rate, channels);
      ok = recognizer->Feed(mono.data(), mono.size(), events);
    }
    if (!ok) break;
    for (const orv::asr::Event& e : events) {
      // Leaves only the inner loop; PumpMessages below then returns the stop flag and ends the
      // run.
      if (m_bPause && !waitWhilePaused()) break;  // a stop during the pause drops the event
      handle(e);
    }
    if (PumpMessages()) break;
    if (onPiece) onPiece();
    if (m_bPause) waitWhilePaused();
  }
  recognizer.reset();
  m_bRunning = false;
  return ok;
}

// A stopped run counts as successful, so the text recognised up to the stop is returned.
std::string CFileDictation::RecognizeFile(const std::string& path) {
  return RunRecognition(nullptr, path, true) ? m_strText : std::string();
}

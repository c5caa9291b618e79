/*
 * Records sound from a capture device into a WAV file while the Qt event loop keeps running.
 * Begin() sets up device, ring buffer and file, starts the capture and then stays in RunLoop()
 * until g_bStop is set. The device's thread only signals an eventfd; its notifier calls
 * OnDeviceEvent(), which moves finished blocks from the ring to the file and reports levels,
 * progress and losses to the window. Stopping halts the device first, then drains the rest. The
 * first write error is kept in m_nWriteError and ends the recording.
 */
#include "recorder/capture_engine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/messages.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "recorder/recorder_window.h"

namespace {

bool g_bStop = false;
CCaptureEngine* g_pEngine = nullptr;

// Widened to int before the negation, since a least value of -32768 gives 32768, which int16_t
// cannot hold.
int PeakOf(int16_t most, int16_t least) { return std::max<int>(most, -int(least)); }

}  // namespace

CCaptureEngine& CCaptureEngine::GetInstance() {
  if (!g_pEngine) g_pEngine = new CCaptureEngine;
  return *g_pEngine;
}

void CCaptureEngine::DeleteInstance() {
  delete g_pEngine;
  g_pEngine = nullptr;
}

bool CCaptureEngine::StopFlag() { return g_bStop; }

CCaptureEngine::CCaptureEngine() {
  // Nonblocking, so the read in OnDeviceEvent() returns at once when the counter is already zero.
  m_nEventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m_nEventFd >= 0) {
    m_pNotifier = new QSocketNotifier(m_nEventFd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnDeviceEvent(); });
  }
}

// The order matters: the buffer's sink writes to m_nEventFd and sets m_bOverflowPending, so the
// buffer goes before the descriptor is closed, and so does the notifier that watches it.
CCaptureEngine::~CCaptureEngine() {
  m_pBuffer.reset();  // the device's thread ends here
  m_pFile.reset();
  delete m_pNotifier;
  if (m_nEventFd >= 0) ::close(m_nEventFd);
}

// An eighth of a second, at least 1024 bytes, cut down to whole frames. 16-bit stereo at 44100 Hz:
// 176400 / 8 = 22050, less 22050 % 4 = 2, gives 22048.
uint32_t CCaptureEngine::NotifySizeFor(uint32_t bytesPerSecond, uint32_t blockAlign) {
  uint32_t size = std::max<uint32_t>(bytesPerSecond / 8, 1024);
  if (blockAlign) size -= size % blockAlign;
  return size;
}

// ORV_CAPTURE_WAV names a WAV file whose PCM the null source plays in real
// time in place of the sound input (the library's test host, benchmarks).
std::shared_ptr<orv::CaptureDevice> CaptureDeviceFromEnvironment() {
  // Built on the first call and shared by later recordings; a null result is kept as well, so the
  // variable is read only once.
  static std::shared_ptr<orv::CaptureDevice> device = []() -> std::shared_ptr<orv::CaptureDevice> {
    const char* path = std::getenv("ORV_CAPTURE_WAV");
    if (!path || !*path) return nullptr;
    CWaveReader reader;
    if (reader.Open(path) != S_OK) return nullptr;
    std::vector<uint8_t> pcm(reader.GetDataSize());
    uint32_t read = 0;
    reader.Read(static_cast<uint32_t>(pcm.size()), pcm.data(), &read);
    pcm.resize(read);
    return std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kPaced, std::move(pcm));
  }();
  return device;
}

bool CCaptureEngine::Init() {
  m_nBufferSize = m_nNotifySize = 0;
  m_pFile.reset();
  m_pDevice = CaptureDeviceFromEnvironment();
  if (!m_pDevice) m_pDevice = orv::OpenCaptureDevice();
  if (!m_pDevice) {
    orv::ShowMessageBox(kDeviceFailed, MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

// Makes a ring of kNotifyCount blocks and starts reading at its beginning. Anything still in the
// previous buffer is dropped, so drain it first.
bool CCaptureEngine::CreateBuffer(const WaveFormat& format) {
  m_pBuffer.reset();
  m_nNotifySize = NotifySizeFor(format.nAvgBytesPerSec, format.nBlockAlign);
  m_nBufferSize = kNotifyCount * m_nNotifySize;
  m_nReadOffset = 0;
  if (!m_pDevice) return false;
  orv::PcmFormat pcm{static_cast<int>(format.nSamplesPerSec), format.nChannels, format.wBitsPerSample};
  m_pBuffer = m_pDevice->CreateBuffer(pcm, m_nBufferSize);
  if (!m_pBuffer) return false;
  std::vector<uint32_t> offsets;
  // Each offset is the last byte of a block: with blocks of 22048 bytes, 22047, 44095 and so on.
  for (int i = 0; i < kNotifyCount; ++i) offsets.push_back(m_nNotifySize * (i + 1) - 1);
  m_pBuffer->SetNotifications(offsets);
  // The device's thread only counts an event; the blocks are taken in here.
  const int fd = m_nEventFd;
  std::atomic<bool>* overflow = &m_bOverflowPending;
  m_pBuffer->SetEventSink([fd, overflow](orv::CaptureEvent e) {
    // The flag is set before the eventfd is written, so the handler this write wakes finds it.
    if (e == orv::CaptureEvent::kOverflow) overflow->store(true);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  });
  return true;
}

int CCaptureEngine::Start(const std::string& path, int rate, int bits, int channels) {
  return Begin(path, rate, bits, channels, 0, 0, true);
}

int CCaptureEngine::Continue(const std::string& path, int rate, int bits, int channels, int second, int append) {
  return Begin(path, rate, bits, channels, second, append, false);
}

// Returns only when the recording is over: 0 once it has run, even if a write error ended it, -1
// without a device, -2 when the buffer cannot be made or started, -3 when the file cannot be
// opened or positioned.
int CCaptureEngine::Begin(const std::string& path, int rate, int bits, int channels, int second, int append,
                          bool create) {
  if (!Init()) {
    orv::ShowMessageBox(kInitFailed, MB_OK | MB_ICONERROR);
    return -1;
  }
  m_format = WaveFormat{};
  m_format.wFormatTag = 1;
  m_format.nChannels = static_cast<uint16_t>(channels);
  m_format.nSamplesPerSec = static_cast<uint32_t>(rate);
  m_format.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
  m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
  m_format.wBitsPerSample = static_cast<uint16_t>(bits);
  // Tried before the file is touched, so a format the device refuses creates no file. StartStop()
  // then builds the buffer anew.
  if (!CreateBuffer(m_format)) {
    orv::ShowMessageBox(kBufferFailed, MB_OK | MB_ICONERROR);
    m_pDevice.reset();
    return -2;
  }
  auto file = std::make_unique<CWaveRecordFile>();
  bool opened = false;
  if (create) {
    opened = file->Open(path, &m_format, CWaveRecordFile::kCreate) == S_OK;
  } else {
    opened = file->Open(path, nullptr, CWaveRecordFile::kUpdate) == S_OK &&
             file->SetWritePosition(second, append) == S_OK;
  }
  if (!opened) {
    // Nothing was recorded: say why instead of seeming to record.
    const int id = file->GetFailureMessage();
    file.reset();
    m_pBuffer.reset();
    m_pDevice.reset();
    ShowErrorMessage(id);
    return -3;
  }
  m_pFile = std::move(file);
  m_nWriteError = 0;
  m_bWriteFailureTold = false;
  m_nLost = m_nLostReported = m_nLostTold = 0;
  m_nLongestCallbackNs = m_nLongestCallbackCpuNs = 0;
  // Shutdown() leaves the flag set, and RunLoop() would return at once if it stayed so.
  g_bStop = false;
  if (StartStop(true, false) != S_OK) {
    Shutdown();
    orv::ShowMessageBox(kBufferFailed, MB_OK | MB_ICONERROR);
    return -2;
  }
  RunLoop();
  return 0;
}

// Start makes a fresh buffer, so the loss already reported restarts at 0 while m_nLost runs on
// over pauses. Stop with keepFile leaves the file open for the next start.
HRESULT CCaptureEngine::StartStop(bool start, bool keepFile) {
  if (start) {
    m_nLostReported = 0;
    if (!CreateBuffer(m_format)) return E_FAIL;
    return m_pBuffer->Start() ? S_OK : E_FAIL;
  }
  if (!m_pBuffer) return S_OK;
  m_pBuffer->Stop();
  m_nLongestCallbackNs = std::max(m_nLongestCallbackNs, m_pBuffer->LongestWriteNs());
  m_nLongestCallbackCpuNs = std::max(m_nLongestCallbackCpuNs, m_pBuffer->LongestWriteCpuNs());
  CountLost();
  // With the device stopped, this takes the last partial block too. A result of 1, nothing to
  // take, counts as success.
  const int result = ProcessCapturedData(true);
  // A loss the window has not heard of yet is told now, never dropped.
  if (m_nLost > m_nLostTold && m_pWindow) {
    m_nLostTold = m_nLost;
    m_pWindow->OnCaptureOverflow(m_nLost);
  }
  // A write that failed ends the recording: the file is closed, on a pause too.
  if (!keepFile || m_nWriteError) CloseFile();
  return result < 0 || m_nWriteError ? E_FAIL : S_OK;
}

// Keeps the first error only; EIO stands in when the system names none, so that m_nWriteError is
// nonzero after any failure.
void CCaptureEngine::NoteWriteFailure() {
  if (!m_nWriteError) m_nWriteError = orv::LastError() ? orv::LastError() : EIO;
}

// Does nothing without an open file, so it may be called twice. A failed close counts as a write
// failure, and the user is told once per recording.
void CCaptureEngine::CloseFile() {
  if (!m_pFile) return;
  const bool closed = m_pFile->Close() == S_OK;  // writes the sizes of what went out
  if (!closed) NoteWriteFailure();
  m_pFile.reset();
  if (!m_nWriteError || m_bWriteFailureTold) return;
  m_bWriteFailureTold = true;
  const int reason = orv::MessageIdForSystemError(m_nWriteError);
  const int id = closed ? kMsgWriteStopped : kMsgNotSaved;
  std::string text = orv::LoadStr(id);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, orv::LoadStr(reason ? reason : orv::kMsgAccessDenied));
  orv::ShowMessageBoxText(id, text, MB_OK | MB_ICONERROR);
}

// Returns 0 when data was taken, 1 when there was nothing to do, -1 on failure. Normally only
// whole blocks go: of 50000 bytes available with blocks of 22048, 44096 are taken and 5904 wait.
// With `all`, every whole frame goes.
int CCaptureEngine::ProcessCapturedData(bool all) {
  if (!m_pBuffer || !m_pFile) return 1;
  if (m_nWriteError) return -1;  // nothing more goes after a failed write
  const uint32_t available = m_pBuffer->Available();
  uint32_t take = available - available % m_nNotifySize;
  if (all) take = available - available % std::max<uint32_t>(m_format.nBlockAlign, 1);
  if (take == 0) return 1;
  const uint8_t *part1 = nullptr, *part2 = nullptr;
  uint32_t size1 = 0, size2 = 0;
  if (!m_pBuffer->Lock(m_nReadOffset, take, &part1, &size1, &part2, &size2)) return -1;

  // Levels of the first part, read as 16-bit stereo frames.
  if (m_pWindow && m_format.wBitsPerSample == 16 && m_format.nChannels == 2) {
    int16_t maxL = 0, minL = 0, maxR = 0, minR = 0;
    for (uint32_t i = 0; i + 4 <= size1; i += 4) {
      const int16_t l = static_cast<int16_t>(part1[i] | (part1[i + 1] << 8));
      const int16_t r = static_cast<int16_t>(part1[i + 2] | (part1[i + 3] << 8));
      maxL = std::max(maxL, l);
      minL = std::min(minL, l);
      maxR = std::max(maxR, r);
      minR = std::min(minR, r);
    }
    m_pWindow->SetMeter(PeakOf(maxL, minL), PeakOf(maxR, minR));
  }

  // Block by block, so that a write that fails loses none written before it.
  uint32_t total = 0;
  HRESULT hr = S_OK;
  // Writes one part in pieces of at most a block, stopping at the first failure. The read offset
  // moves past the whole part and wraps at the ring's end.
  auto write = [&](const uint8_t* part, uint32_t size) {
    for (uint32_t done = 0; hr == S_OK && done < size;) {
      uint32_t written = 0;
      hr = m_pFile->Write(std::min(size - done, m_nNotifySize), part + done, &written);
      total += written;
      done += written;
    }
    m_nReadOffset = (m_nReadOffset + size) % m_nBufferSize;
  };
  write(part1, size1);
  if (hr == S_OK && part2 && size2) write(part2, size2);
  // Released only after the writes, which read straight from the locked parts.
  m_pBuffer->Release(size1 + size2);
  if (m_pWindow && (hr == S_OK || total)) m_pWindow->OnCapturedData(total);  // what is in the file
  if (hr != S_OK) {
    NoteWriteFailure();
    return -1;
  }
  return 0;
}

void CCaptureEngine::OnDeviceEvent() {
  uint64_t count = 0;
  // Reading resets the counter, so several signals become one call; left unread, it would keep the
  // notifier firing.
  if (m_nEventFd >= 0) [[maybe_unused]] ssize_t n = ::read(m_nEventFd, &count, sizeof count);
  if (m_bOverflowPending.exchange(false)) {
    CountLost();
    m_nLostTold = m_nLost;
    if (m_pWindow) m_pWindow->OnCaptureOverflow(m_nLost);
  }
  if (ProcessCapturedData() < 0) {
    // What was written stays; the recording ends as if stopped.
    if (m_pWindow) m_pWindow->StopCommand();
    // Set here as well, so the loop ends even with no window attached.
    g_bStop = true;
  }
}

// Adds only what is new since the last call: readings of 300 and then 500 add 300 and 200. The min
// keeps the unsigned difference from wrapping if the reading is lower than before.
void CCaptureEngine::CountLost() {
  if (!m_pBuffer) return;
  const uint64_t lost = m_pBuffer->LostBytes();
  m_nLost += lost - std::min(lost, m_nLostReported);
  m_nLostReported = lost;
}

// The flag is checked only after events were handled, so setting it ends the loop once the current
// round returns.
void CCaptureEngine::RunLoop() {
  while (!g_bStop) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (QCoreApplication::closingDown()) g_bStop = true;
  }
}

// StartStop() returns early when there is no buffer, so CloseFile() is called again to cover that
// case.
void CCaptureEngine::Shutdown() {
  StartStop(false, false);
  CloseFile();
  m_pBuffer.reset();
  m_pDevice.reset();
  g_bStop = true;
}

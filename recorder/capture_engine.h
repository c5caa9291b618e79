// CCaptureEngine: records the sound input into a WAV file. The device's
// thread only fills the capture ring and wakes the user-interface thread
// through an event counter it writes (no lock, no allocation, nothing of
// Qt's); everything else runs on the user-interface thread. Start and Continue stay in a loop that
// waits for those events or for the window's own events, writes each
// completed block to the file and reports levels and byte counts to the
// window; the window's commands (Stop, Pause) run inside that loop.
#pragma once
#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/audio/wave_reader.h"
#include "platform/sound/capture/capture.h"

class CRecorderWindow;

class CCaptureEngine : public QObject {
 public:
  // The literal failure texts.
  static constexpr const char* kInitFailed = "Error: InitDirectSound";
  static constexpr const char* kDeviceFailed = "Error: DirectSoundCaptureCreate";
  static constexpr const char* kBufferFailed = "Error: CreateCaptureBuffer";
  static constexpr int kNotifyCount = 16;
  // Told once when a write of the recording file fails: what was written
  // up to then is kept (13631), or the file could not be closed (13632).
  static constexpr int kMsgWriteStopped = 13631;
  static constexpr int kMsgNotSaved = 13632;

  static CCaptureEngine& GetInstance();
  static void DeleteInstance();

  CCaptureEngine();
  ~CCaptureEngine() override;

  void SetWindow(CRecorderWindow* window) { m_pWindow = window; }

  // A new file, recorded until Shutdown. 0 when the recording ran; a
  // negative value when it could not start (the user was told why).
  int Start(const std::string& path, int rate, int bits, int channels);
  // Records on into an existing file from `second` (the rest is cut off),
  // or with `append` at its end. Results as Start.
  int Continue(const std::string& path, int rate, int bits, int channels, int second, int append);
  // Starts a new ring and capturing into it; or stops capturing, takes in
  // what was captured and, unless `keepFile` (pause), closes the file. A
  // failed write closes the file even on a pause (and gives E_FAIL).
  HRESULT StartStop(bool start, bool keepFile);
  // Waits for captured blocks and the window's events until stopped.
  void RunLoop();
  // Stops and closes everything; the loops end.
  void Shutdown();

  // Takes in the captured blocks (with `all` also a last part block):
  // 1 nothing to do, 0 done, negative a failure.
  int ProcessCapturedData(bool all = false);

  bool IsCapturing() const { return m_pBuffer && m_pBuffer->IsCapturing(); }
  bool HasFile() const { return m_pFile != nullptr; }
  uint32_t NotifySize() const { return m_nNotifySize; }
  uint32_t BufferSize() const { return m_nBufferSize; }
  // Input dropped during this recording.
  uint64_t LostBytes() const { return m_nLost; }
  // The longest single call of the device's side (the capture callback)
  // over every ring of this recording, in nanoseconds.
  int64_t LongestCallbackNs() const { return m_nLongestCallbackNs; }
  int64_t LongestCallbackCpuNs() const { return m_nLongestCallbackCpuNs; }
  static bool StopFlag();
  // Takes in what the device's thread signalled (the loop calls it when
  // the event counter is set; tests call it to act as a prompt window).
  void OnDeviceEvent();

  // Block of an eighth of a second (at least 1024 bytes), in whole frames.
  static uint32_t NotifySizeFor(uint32_t bytesPerSecond, uint32_t blockAlign);

 private:
  bool Init();
  // Adds what the ring dropped since the last count.
  void CountLost();
  bool CreateBuffer(const WaveFormat& format);
  int Begin(const std::string& path, int rate, int bits, int channels, int second, int append, bool create);
  // Notes the first failed write of the recording (the thread's last error).
  void NoteWriteFailure();
  // Closes the recording file with its sizes; a failed write of this
  // recording is told now, once.
  void CloseFile();

  std::shared_ptr<orv::CaptureDevice> m_pDevice;
  std::unique_ptr<orv::CaptureBuffer> m_pBuffer;
  WaveFormat m_format{};
  uint32_t m_nBufferSize = 0;
  uint32_t m_nReadOffset = 0;
  uint32_t m_nNotifySize = 0;
  std::unique_ptr<CWaveRecordFile> m_pFile;
  int m_nEventFd = -1;
  class QSocketNotifier* m_pNotifier = nullptr;
  std::atomic<bool> m_bOverflowPending{false};
  CRecorderWindow* m_pWindow = nullptr;
  uint64_t m_nLost = 0;
  uint64_t m_nLostReported = 0;  // of the current ring
  uint64_t m_nLostTold = 0;      // to the window
  int64_t m_nLongestCallbackNs = 0;
  int64_t m_nLongestCallbackCpuNs = 0;
  int m_nWriteError = 0;  // of the first failed write of this recording; 0: none
  bool m_bWriteFailureTold = false;
};

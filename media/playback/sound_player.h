// The player: plays a recording (through the play stream) or a WAV file
// on a looping buffer of about half a second. A worker thread keeps the
// buffer fed half by half, follows the speed, fast forward, rewind and the
// section limits, and reports to the player's host (see player_host.h),
// which it reaches only through the host's snapshot and queued events.
//
// Modes: 0 a WAV file, 1 a recording, 2 the wave editor's work file. The
// microphone recorder library runs its own player of the recorder-library
// variant: WAV files only, always at speed 1.0, no skip request, and one
// limit, its end second.
//
// Every public operation belongs to the user-interface thread. Opening,
// reopening and closing first wait for the worker to end, so nothing it
// uses is replaced under it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/card/voice_info.h"
#include "media/audio/wave_reader.h"
#include "platform/sound/sound.h"

class CPlayerHost;

class CDSoundPlayer {
 public:
  enum class Variant { kMainProgram, kRecorderLibrary };
  enum Mode : int { kModeWave = 0, kModeRecording = 1, kModeEditor = 2 };
  // The buffer's events.
  enum Event : int { kEventStart = 0, kEventHalf = 1, kEventStop = 2 };
  // Shown when the sound output cannot be set up.
  static constexpr int kMsgSoundFailed = 10416;

  // The main program's player.
  static CDSoundPlayer& GetInstance();

  explicit CDSoundPlayer(Variant variant = Variant::kMainProgram);
  virtual ~CDSoundPlayer();
  CDSoundPlayer(const CDSoundPlayer&) = delete;
  CDSoundPlayer& operator=(const CDSoundPlayer&) = delete;

  // The host the player reads and reports to (not owned; null: a host
  // that ignores everything). Changed only while nothing plays.
  void SetHost(CPlayerHost* host);
  CPlayerHost& Host() const;

  // Mode 1: opens the play stream for the item, then Reopen. 0 when the
  // stream refused the recording or the output could not be set up.
  int OpenRecording(const CVoiceItem& item);
  // Mode 2 with `editor`, else 0: opens the WAV file ("Can't open file"
  // when it cannot), then Reopen.
  int OpenWaveFile(const std::string& path, int editor);
  // A new device and buffer for what is open; 0 when either failed
  // (10416 shown).
  int Reopen();
  int CreateDevice();
  int CreateBuffer();
  void ReleaseBuffer();

  // Starts the worker and reports play state 1; 0 without a buffer or
  // while playing.
  int Start();
  // Stops the buffer (and in mode 1 the play stream) and clears the flags.
  void Stop();
  // Stops playback and waits up to about 1.2 s for the worker, letting
  // events through but dropping clicks and key presses; a paused buffer is
  // run out with the speakers muted. Reports play state 0.
  void PlayAndWait();
  void TogglePause();
  void SetFastForward(int on) { m_nSeekRequest = on ? 1 : 0; }
  void SetRewind(int on) { m_nSeekRequest = on ? -1 : 0; }
  // To a time of the recording or file; 0 when the play stream refused.
  int SeekMs(int ms);
  // Ends the wait for the worker and everything it uses; releases the
  // buffer, the WAV file and the device.
  void Close();

  int GetMode() const { return m_nMode; }
  // +1 fast forward, -1 rewind, 0 none.
  int GetSeekRequest() const { return m_nSeekRequest; }
  void ClearSeekRequest() { m_nSeekRequest = 0; }
  int IsPlaying() const { return m_bPlaying ? 1 : 0; }
  int IsPaused() const { return m_bPaused ? 1 : 0; }
  // The play position: bytes handed to the buffer at the current speed.
  void SetPosition(uint64_t bytes) { m_nPosition = bytes; }
  uint64_t GetPosition() const { return m_nPosition; }
  // Recorder library: playback ends at this second + 1.
  void SetEndSecond(int second) { m_nEndSecond = second; }
  uint32_t GetBufferSize() const { return m_nBufferSize; }
  int GetEndCounter() const { return m_nEndCounter; }
  // The worker has not ended yet.
  bool IsWorkerRunning() const { return m_bWorkerRunning; }
  // Waits up to `boundMs` for the worker to end; whether it has.
  bool WaitForWorker(int boundMs);

  // Bytes of a buffer of about half a second: half the byte rate, brought
  // down to a whole number of frames in each half.
  static uint32_t BufferSizeFor(const orv::PcmFormat& format);

 private:
  void ThreadProc(CPlayerHost* host);
  void FillHalf(int half);
  // Ends playback from the worker: position 0, Stop, the host hears.
  void EndPlayback();
  // Asks a worker still running to end and waits for it.
  void JoinWorker();
  double Speed() const;
  bool OnWorker() const { return std::this_thread::get_id() == m_workerId; }
  // Reports that come from either thread: directly on the user-interface
  // thread, queued from the worker.
  void ReportError(int id);
  void ReportSyncClock(int ms);
  void ReportViewState(int state);

  const Variant m_variant;
  CPlayerHost* m_pHost = nullptr;
  std::atomic<int> m_nSeekRequest{0};
  std::atomic<int> m_nEndSecond{0};
  std::atomic<bool> m_bPlaying{false};
  std::atomic<bool> m_bPaused{false};
  std::atomic<bool> m_bStopRequest{false};
  std::atomic<bool> m_bWorkerRunning{false};
  std::atomic<uint64_t> m_nPosition{0};
  std::atomic<int> m_nEndCounter{0};
  std::atomic<double> m_dPositionSpeed{1.0};
  int m_nMode = kModeRecording;
  std::shared_ptr<orv::SoundDevice> m_pDevice;
  std::unique_ptr<orv::SoundBuffer> m_pBuffer;
  uint32_t m_nBufferSize = 0;
  std::string m_strPath;
  CWaveReader m_reader;
  std::mutex m_readerLock;  // the reader, between the worker's reads and seeks
  int m_peaks[2][2] = {};   // left and right peaks: the last filled half, the one before
  std::thread m_worker;
  std::thread::id m_workerId;
  std::mutex m_stateLock;
  std::condition_variable m_stateChanged;  // the worker stopped or ended
};

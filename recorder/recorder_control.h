// CRecorderControl: the recorder library's controller. It owns the
// recording and play states and the recording file's path and format, and
// turns the window's commands into calls to the capture engine and to the
// library's player (the recorder-library variant of CDSoundPlayer), whose
// reports come back here through the player's host.
#pragma once
#include <memory>
#include <string>

#include "media/playback/player_host.h"

class CCaptureEngine;
class CDSoundPlayer;
class CRecorderWindow;

// RecorderPlayState.
enum RecorderPlayState : int { kRecIdle = 0, kRecPlaying = 1, kRecPaused = 4, kRecEnded = 5 };

class CRecorderControl {
 public:
  static CRecorderControl& GetInstance();
  static void DeleteInstance();
  // The library's player.
  static CDSoundPlayer& Player();

  CRecorderControl();
  virtual ~CRecorderControl();

  void SetRecordFolder(const std::string& folder) { m_strRecordFolder = folder; }
  const std::string& GetRecordFolder() const { return m_strRecordFolder; }
  void SetWindow(CRecorderWindow* window);
  bool IsRecording() const { return m_bRecording; }
  bool IsRecordPaused() const { return m_bRecordPaused; }
  int GetPlayState() const { return m_nPlayState; }
  const std::string& GetRecordFile() const { return m_strRecordFile; }

  // A new recording into `path`; returns when it has been stopped. 0 when
  // it ran, negative when it could not start (the state is back to idle).
  int StartRecording(const std::string& path, int rate, int bits, int channels);
  // Records on into the recording file from `second`, or at its end.
  int ContinueRecording(int second, int append);
  void Stop();
  void TogglePause();
  void Play();
  void SetPlayState(int state);
  void ReportPosition(int second, int left, int right);
  void SeekToSlider();
  void SetRewind(int pressed);
  void SetFastForward(int pressed);
  void DeleteRecordFile();

  int SampleRate() const { return m_nSampleRate; }
  int Bits() const { return m_nBits; }
  int Channels() const { return m_nChannels; }
  int BytesPerSecond() const { return m_nBytesPerSec; }

 private:
  class PlayerHost;
  int m_nPlayState = kRecIdle;
  bool m_bRecording = false;
  CDSoundPlayer* m_pPlayer;
  CCaptureEngine* m_pCapture;
  std::string m_strRecordFolder;
  std::string m_strRecordFile;
  bool m_bRecordPaused = false;
  int m_nSampleRate = 22050, m_nBits = 16, m_nChannels = 2, m_nBytesPerSec = 88200;
  CRecorderWindow* m_pWindow = nullptr;
  std::unique_ptr<PlayerHost> m_pHost;
};

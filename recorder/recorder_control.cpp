/*
 * Keeps recording and playback of one file apart: m_bRecording decides whether Stop and
 * TogglePause act on the capture engine or on the player. StartRecording and ContinueRecording
 * block inside the engine's loop, and the window's commands reach Stop and TogglePause from within
 * that loop, so the state flags are set before the engine is called. Playback reports go the
 * opposite way, from the player through PlayerHost to SetPlayState and ReportPosition, which
 * update the window. The window may be null.
 */
#include "recorder/recorder_control.h"

#include <unistd.h>

#include <algorithm>

#include "media/playback/sound_player.h"
#include "recorder/capture_engine.h"
#include "recorder/recorder_window.h"

namespace {
CRecorderControl* g_pControl = nullptr;
}

// The player's reports, on the user-interface thread.
class CRecorderControl::PlayerHost : public CPlayerHost {
 public:
  explicit PlayerHost(CRecorderControl& control) : m_control(control) {}
  void SetPlayState(int state) override { m_control.SetPlayState(state); }
  void SetPlayPosition(int second, int left, int right) override { m_control.ReportPosition(second, left, right); }
  void PlayerStopped() override { m_control.SetPlayState(kRecEnded); }

 private:
  CRecorderControl& m_control;
};

CRecorderControl& CRecorderControl::GetInstance() {
  if (!g_pControl) g_pControl = new CRecorderControl;
  return *g_pControl;
}

void CRecorderControl::DeleteInstance() {
  delete g_pControl;
  g_pControl = nullptr;
}

CDSoundPlayer& CRecorderControl::Player() {
  static CDSoundPlayer player(CDSoundPlayer::Variant::kRecorderLibrary);
  return player;
}

CRecorderControl::CRecorderControl()
    : m_pPlayer(&Player()), m_pCapture(&CCaptureEngine::GetInstance()), m_pHost(std::make_unique<PlayerHost>(*this)) {
  m_pPlayer->SetHost(m_pHost.get());
}

CRecorderControl::~CRecorderControl() {
  // The player is a static object that outlives this controller, while m_pHost is destroyed right
  // after this body, so the player must let go of the host here.
  m_pPlayer->Close();
  m_pPlayer->SetHost(nullptr);
  CCaptureEngine::DeleteInstance();
}

void CRecorderControl::SetWindow(CRecorderWindow* window) {
  m_pWindow = window;
  m_pCapture->SetWindow(window);
}

int CRecorderControl::StartRecording(const std::string& path, int rate, int bits, int channels) {
  if (m_bRecording) return 0;
  m_bRecording = true;
  m_strRecordFile = path;
  m_nSampleRate = rate;
  m_nBits = bits;
  m_nChannels = channels;
  if (m_pWindow) m_pWindow->UpdateControls();
  const int result = m_pCapture->Start(path, rate, bits, channels);
  if (result < 0) {
    // It never started: back to idle (the engine said why).
    m_bRecording = false;
    m_bRecordPaused = false;
    if (m_pWindow) m_pWindow->UpdateControls();
  }
  return result;
}

int CRecorderControl::ContinueRecording(int second, int append) {
  if (!m_bRecording && m_nPlayState == kRecPaused) {
    m_pPlayer->ClearSeekRequest();
    m_pPlayer->PlayAndWait();
    // The player is closed before the engine opens the same file to record into it, and the state
    // goes to idle so that later commands see no paused playback.
    m_pPlayer->Close();
    SetPlayState(kRecIdle);
  }
  m_bRecording = true;
  m_bRecordPaused = false;
  if (m_pWindow) m_pWindow->UpdateControls();
  const int result = m_pCapture->Continue(m_strRecordFile, m_nSampleRate, m_nBits, m_nChannels, second, append);
  if (result < 0) {
    m_bRecording = false;
    if (m_pWindow) m_pWindow->UpdateControls();
  }
  return result;
}

void CRecorderControl::Stop() {
  if (m_bRecording) {
    m_pCapture->Shutdown();
    m_bRecordPaused = false;
    if (m_pWindow) m_pWindow->SetSliderPos(0);
  } else {
    // Saved first because SetPlayState overwrites it; the slider goes back to 0 only if the state
    // was not idle already.
    const int state = m_nPlayState;
    m_pPlayer->ClearSeekRequest();
    m_pPlayer->PlayAndWait();
    SetPlayState(kRecIdle);
    if (state != kRecIdle && m_pWindow) m_pWindow->SetSliderPos(0);
    m_pPlayer->Close();
  }
  m_bRecording = false;
}

void CRecorderControl::TogglePause() {
  if (!m_bRecording) {
    m_pPlayer->TogglePause();
    return;
  }
  m_bRecordPaused = !m_bRecordPaused;
  if (m_pWindow) m_pWindow->UpdateControls();
  if (m_bRecordPaused) {
    // A write that failed while pausing ends the recording (the engine closed the file).
    if (m_pCapture->StartStop(false, true) != S_OK && !m_pCapture->HasFile()) Stop();
  } else if (m_pCapture->StartStop(true, false) == S_OK) {
    // Resuming waits here, so this call returns only after that loop ends; when it comes from a
    // window command during a recording, it runs nested in the loop of Start or Continue.
    m_pCapture->RunLoop();
  }
}

void CRecorderControl::Play() {
  if (m_nPlayState == kRecPaused) {
    m_pPlayer->TogglePause();
    return;
  }
  if (m_nPlayState != kRecIdle) return;
  m_pPlayer->Close();
  if (!m_pPlayer->OpenWaveFile(m_strRecordFile, 0)) return;
  int start = 0, maximum = 0;
  if (m_pWindow) {
    const int minimum = m_pWindow->GetSliderMin();
    maximum = m_pWindow->GetSliderMax();
    start = std::max(m_pWindow->GetSliderPos(), minimum);
    // With no seek request pending, a slider beyond the maximum starts again at the minimum:
    // position 12 with a range of 0 to 10 plays from 0.
    if (m_pPlayer->GetSeekRequest() == 0 && start > maximum) start = minimum;
  }
  m_pPlayer->SeekMs(start * 1000);
  m_pPlayer->SetEndSecond(maximum + 1);
  m_pPlayer->Start();
}

void CRecorderControl::SetPlayState(int state) {
  if (state == m_nPlayState) return;
  m_nPlayState = state;
  if (state == kRecEnded) {
    // kRecEnded lasts no longer than this line: the state is already idle when the position is
    // reported and the player is closed, so a report of idle during those calls returns at the
    // top.
    m_nPlayState = kRecIdle;
    m_pPlayer->SetPosition(0);
    m_pPlayer->ClearSeekRequest();
    ReportPosition(0, 0, 0);
    m_pPlayer->PlayAndWait();
    m_pPlayer->Close();
  }
  if (m_pWindow) m_pWindow->UpdateControls();
}

void CRecorderControl::ReportPosition(int second, int left, int right) {
  if (!m_pWindow) return;
  m_pWindow->SetCounterPosition(second);
  if (m_nPlayState == kRecPaused)
    m_pWindow->SetMeter(0, 0);
  else
    m_pWindow->SetMeter(left, right);
  m_pWindow->SetSliderPos(second);
}

void CRecorderControl::SeekToSlider() {
  if (m_pWindow) m_pPlayer->SeekMs(m_pWindow->GetSliderPos() * 1000);
}

void CRecorderControl::SetRewind(int pressed) { m_pPlayer->SetRewind(pressed); }

void CRecorderControl::SetFastForward(int pressed) { m_pPlayer->SetFastForward(pressed); }

void CRecorderControl::DeleteRecordFile() {
  if (!m_strRecordFile.empty()) ::unlink(m_strRecordFile.c_str());
}

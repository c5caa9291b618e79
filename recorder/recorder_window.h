// What the capture engine and the controller ask of the recorder window.
// RecorderDlg is the real one; the engine tests bring their own.
#pragma once
#include <cstdint>

class CRecorderWindow {
 public:
  virtual ~CRecorderWindow() = default;
  // Refreshes the buttons from the recording and play states.
  virtual void UpdateControls() = 0;
  // The capture engine wrote `bytes` more into the recording file.
  virtual void OnCapturedData(uint32_t bytes) = 0;
  // Input was dropped because the window was too busy to take it in.
  virtual void OnCaptureOverflow(uint64_t lostBytes) = 0;
  // The level meter's peaks (0 to 32768).
  virtual void SetMeter(int left, int right) = 0;
  // The Stop command, as the Stop button runs it.
  virtual void StopCommand() = 0;
  // The position slider (seconds) and the counter's position.
  virtual int GetSliderPos() const = 0;
  virtual int GetSliderMin() const = 0;
  virtual int GetSliderMax() const = 0;
  virtual void SetSliderPos(int second) = 0;
  virtual void SetCounterPosition(int second) = 0;
};

// A simulated recorder attached for one test: the driver, a manual clock
// (no poll really waits), the message-box script, and the recorder object
// connected to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/attached_recorder/usb_recorder.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/usb/simulated_recorder.h"

namespace rectest {

// A recording of `bytes` bytes of counting data in a mode.
orv::SimRecording Recording(const std::string& title, int modeCode, size_t bytes, int startOffset = 0);
// `files` recordings in folder `folder` (others empty), titles "F<f>-<n>".
orv::SimRecorderContent Content(int generation, int folder, int files, int modeCode = 1, size_t bytes = 600);

class AttachedRecorder {
 public:
  // Attaches the simulator; connects the recorder unless told not to.
  explicit AttachedRecorder(const orv::SimRecorderContent& content, bool connect = true);
  ~AttachedRecorder();
  AttachedRecorder(const AttachedRecorder&) = delete;
  AttachedRecorder& operator=(const AttachedRecorder&) = delete;

  // The message ids shown so far.
  std::vector<int> Shown() const { return boxes.ids(); }
  // Whether an abort was sent since the log was last cleared.
  bool Aborted() const;

  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  orv::SimulatedRecorder sim;
  orv::ScopedUsbDriver driver{&sim};
  orv::MessageBoxScript boxes;
  CUsbRecorder& recorder;
};

}  // namespace rectest

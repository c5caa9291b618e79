/*
 * Builds recorder contents with repeatable bytes and attaches them, as a simulator, to the single
 * shared recorder object. That object outlives each fixture, so it is reset before connecting and
 * again at the end.
 */
#include "media/attached_recorder/tests/recorder_fixture.h"

namespace rectest {

orv::SimRecording Recording(const std::string& title, int modeCode, size_t bytes, int startOffset) {
  orv::SimRecording recording;
  recording.title = title;
  recording.modeCode = static_cast<uint8_t>(modeCode);
  recording.startOffset = startOffset;
  recording.year = 2024;
  recording.month = 5;
  recording.day = 17;
  recording.hour = 9;
  recording.minute = 30;
  recording.seconds = 12;
  recording.data.resize(bytes);
  // The i / 251 term breaks the 256-byte repeat of i * 7: byte 0 is 0 but byte 256 is 1, so
  // misplaced data shows.
  for (size_t i = 0; i < bytes; ++i) recording.data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return recording;
}

orv::SimRecorderContent Content(int generation, int folder, int files, int modeCode, size_t bytes) {
  orv::SimRecorderContent content;
  content.generation = generation;
  content.folders.resize(static_cast<size_t>(folder) + 1);
  for (int n = 0; n < files; ++n)
    content.folders[static_cast<size_t>(folder)].push_back(
        Recording("F" + std::to_string(folder) + "-" + std::to_string(n), modeCode, bytes));
  return content;
}

AttachedRecorder::AttachedRecorder(const orv::SimRecorderContent& content, bool connect)
    : sim(content), recorder(CUsbRecorder::GetInstance()) {
  CUsbRecorder::ResetForTest();
  if (connect) recorder.Connect();
  // The traffic of connecting is dropped here, so Aborted sees what the test itself causes.
  sim.ClearLog();
}

// The body runs before the members are destroyed, so the reset still finds the driver and clock in
// place.
AttachedRecorder::~AttachedRecorder() { CUsbRecorder::ResetForTest(); }

bool AttachedRecorder::Aborted() const {
  for (const auto& request : sim.Requests())
    if (request.bytes.size() > 9 && request.bytes[9] == 0x84) return true;
  return false;
}

}  // namespace rectest

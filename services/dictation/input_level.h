// The level of a sound input, for the meters of the microphone set-up and
// the dictation properties: the input runs into a half-second ring at the
// recogniser's format, and each look takes the loudest sample heard since
// the one before.
#pragma once
#include <memory>
#include <string>

namespace orv {
class CaptureBuffer;
class CaptureDevice;
}  // namespace orv

class CInputLevel {
 public:
  CInputLevel();
  ~CInputLevel();
  CInputLevel(const CInputLevel&) = delete;
  CInputLevel& operator=(const CInputLevel&) = delete;

  // Listens to the input of that name ("" the default one); false when it
  // cannot be opened.
  bool Start(const std::string& inputName);
  void Stop();
  bool IsListening() const { return m_buffer != nullptr; }
  // The loudest sample since the last call, in percent of full scale; 0
  // when nothing new was heard or nothing is listened to.
  int TakePeakPercent();

 private:
  std::shared_ptr<orv::CaptureDevice> m_device;
  std::unique_ptr<orv::CaptureBuffer> m_buffer;
};

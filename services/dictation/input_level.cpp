/*
 * Measures how loud an input is by capturing into a half-second ring that nobody is notified
 * about. The caller polls TakePeakPercent, which releases what it has read, so each call covers
 * only newer sound. A failed Start leaves neither buffer nor device, and the level then reads 0.
 */
#include "services/dictation/input_level.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/asr/asr.h"
#include "platform/sound/capture/capture.h"

namespace {
// Half a second of the recogniser's own format.
constexpr uint32_t kRingBytes = orv::asr::Recognizer::kSampleRate;
}  // namespace

CInputLevel::CInputLevel() = default;

CInputLevel::~CInputLevel() { Stop(); }

bool CInputLevel::Start(const std::string& inputName) {
  Stop();
  m_device = orv::OpenCaptureDevice(inputName);
  if (!m_device) return false;
  m_buffer = m_device->CreateBuffer(orv::PcmFormat{orv::asr::Recognizer::kSampleRate, 1, 16}, kRingBytes);
  if (m_buffer && !m_buffer->Start()) m_buffer.reset();
  if (!m_buffer) m_device.reset();
  return m_buffer != nullptr;
}

void CInputLevel::Stop() {
  if (m_buffer) m_buffer->Stop();
  m_buffer.reset();
  m_device.reset();
}

int CInputLevel::TakePeakPercent() {
  if (!m_buffer) return 0;
  const uint32_t available = m_buffer->Available() & ~1u;
  if (available == 0) return 0;
  const uint8_t* part[2] = {nullptr, nullptr};
  uint32_t size[2] = {0, 0};
  int peak = 0;
  if (m_buffer->Lock(m_buffer->ReadCursor(), available, &part[0], &size[0], &part[1], &size[1])) {
    for (int p = 0; p < 2; ++p)
      for (uint32_t i = 0; part[p] && i + 1 < size[p]; i += 2) {
        int16_t sample;
        std::memcpy(&sample, part[p] + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
      }
    m_buffer->Release(available);
  }
  // Whole-number division: a peak of 16384 gives 50, and anything below 328 gives 0. The lowest
  // sample, -32768, has the magnitude 32768 as an int and still gives 100.
  return std::min(100, peak * 100 / 32767);
}

/*
 * Stands in for capture hardware by feeding a given byte source, then zeros, into its buffers at
 * the clock's pace. A buffer's Pump turns the time since Start into frames due, fetches them with
 * NextInput and pushes them into the ring with Write. In paced mode a thread for each buffer calls
 * Pump; otherwise the owner drives it through the device. The source position belongs to the
 * device, so buffers capturing together share out one input instead of each receiving a copy.
 */
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/sound/capture/capture.h"

namespace orv {

class NullCaptureDevice::Buffer : public CaptureBuffer {
 public:
  Buffer(NullCaptureDevice& device, const PcmFormat& format, uint32_t bytes)
      : CaptureBuffer(format, bytes), device_(device) {}

  ~Buffer() override {
    // The pacing thread uses this object and the device, so it is joined before anything is taken
    // apart.
    Stop();
    std::lock_guard lock(device_.mutex_);
    auto& list = device_.buffers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }

  bool Start() override {
    {
      std::lock_guard lock(mutex_);
      // A second Start must leave here: assigning to a thread that is still joinable would end the
      // process.
      if (IsCapturing()) return true;
      startMs_ = Clock().NowMs();
      frames_ = 0;
      SetCapturing(true);
      quit_ = false;
    }
    if (device_.pacing_ == Pacing::kPaced) thread_ = std::thread([this] { Pace(); });
    return true;
  }

  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      SetCapturing(false);
      quit_ = true;
    }
    // Joined outside the lock, because the thread needs the same mutex to see quit_. The wait can
    // last for a sleep period.
    if (thread_.joinable()) thread_.join();
  }

  // Delivers the input due by the clock's time.
  void Pump() {
    std::lock_guard lock(mutex_);
    if (!IsCapturing()) return;
    const int64_t elapsed = std::max<int64_t>(Clock().NowMs() - startMs_, 0);
    // Counted from Start rather than from the last pump, so rounding does not add up. At 22050 Hz,
    // 150 ms makes 3307 frames due and 300 ms makes 6615, so the second pump delivers 3308.
    const uint64_t due = static_cast<uint64_t>(elapsed) * Format().sampleRate / 1000;
    if (due <= frames_) return;
    const uint32_t align = static_cast<uint32_t>(Format().BlockAlign());
    // In pieces of at most a quarter of the ring, as a device's callback would.
    const uint64_t pieceFrames = std::max<uint64_t>(Size() / 4 / align, 1);
    // A piece is at least one frame, or a ring of under four frames would keep this loop from
    // ending.
    while (frames_ < due) {
      const uint64_t n = std::min(due - frames_, pieceFrames);
      scratch_.resize(n * align);
      device_.NextInput(scratch_.data(), static_cast<uint32_t>(scratch_.size()));
      Write(scratch_.data(), static_cast<uint32_t>(scratch_.size()));
      frames_ += n;
    }
  }

 private:
  void Pace() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (quit_) return;
      }
      Clock().SleepMs(device_.periodMs_.load());
      Pump();
    }
  }

  NullCaptureDevice& device_;
  std::mutex mutex_;
  bool quit_ = false;
  int64_t startMs_ = 0;
  uint64_t frames_ = 0;
  std::vector<uint8_t> scratch_;
  std::thread thread_;
};

NullCaptureDevice::NullCaptureDevice(Pacing pacing, std::vector<uint8_t> source)
    : pacing_(pacing), source_(std::move(source)) {}

NullCaptureDevice::~NullCaptureDevice() = default;

std::unique_ptr<CaptureBuffer> NullCaptureDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
  if (!format.IsValid() || bytes == 0 || bytes % format.BlockAlign() != 0) return nullptr;
  auto buffer = std::make_unique<Buffer>(*this, format, bytes);
  std::lock_guard lock(mutex_);
  // The device keeps a bare pointer that the buffer's destructor removes, so the device must
  // outlive its buffers.
  buffers_.push_back(buffer.get());
  return buffer;
}

std::vector<NullCaptureDevice::Buffer*> NullCaptureDevice::Buffers() const {
  std::lock_guard lock(mutex_);
  return buffers_;
}

void NullCaptureDevice::Pump() {
  // Goes through a copy of the list: the device's mutex has to be free when a buffer, holding its
  // own, calls NextInput.
  for (Buffer* buffer : Buffers()) buffer->Pump();
}

uint64_t NullCaptureDevice::Delivered() const {
  std::lock_guard lock(mutex_);
  return position_;
}

void NullCaptureDevice::NextInput(uint8_t* out, uint32_t count) {
  std::lock_guard lock(mutex_);
  uint32_t from = 0;
  // With 10 source bytes, position 8 and count 6, two bytes are copied and four are zeroed. Past
  // the end everything is zero, and the position still counts on.
  if (position_ < source_.size()) {
    from = static_cast<uint32_t>(std::min<uint64_t>(count, source_.size() - position_));
    std::memcpy(out, source_.data() + position_, from);
  }
  std::memset(out + from, 0, count - from);
  position_ += count;
}

}  // namespace orv

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/sound/sound.h"

namespace orv {

namespace {
// The longest real time a pump waits for the player's thread to take an
// event: only a thread that stopped answering makes it run out.
constexpr auto kAnswerBound = std::chrono::seconds(5);
constexpr int64_t kPaceStepMs = 5;
}  // namespace

class NullSoundDevice::Buffer : public SoundBuffer {
 public:
  Buffer(NullSoundDevice& device, const PcmFormat& format, uint32_t bytes) : SoundBuffer(format, bytes), device_(device) {
    {
      std::lock_guard lock(device_.mutex_);
      device_.buffers_.push_back(this);
      device_.lastFormat_ = format;
      ++device_.made_;
    }
    if (device_.pacing_ == Pacing::kPaced) pacer_ = std::thread([this] { Pace(); });
  }

  ~Buffer() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      changed_.notify_all();
    }
    if (pacer_.joinable()) pacer_.join();
    std::lock_guard lock(device_.mutex_);
    std::erase(device_.buffers_, this);
  }

  // Moves the cursor to the clock's time, one notification at a time.
  void Pump() {
    std::unique_lock lock(mutex_);
    if (!playing_ || quit_) return;
    const uint32_t align = static_cast<uint32_t>(format_.BlockAlign());
    int64_t target = (Clock().NowMs() - anchorMs_) * format_.sampleRate / 1000;
    uint64_t remaining = static_cast<uint64_t>(std::max<int64_t>(target - movedFrames_, 0)) * align;
    movedFrames_ = std::max(target, movedFrames_);
    while (remaining > 0) {
      // What fired before is answered before the cursor moves on.
      if (!AwaitSettled(lock) || !playing_) return;
      uint32_t step = static_cast<uint32_t>(
          std::min<uint64_t>({remaining, BytesToNextOffsetLocked(), Size() - cursor_}));
      device_.Record(memory_.data() + cursor_, step);
      AdvanceLocked(step);
      remaining -= step;
    }
    AwaitSettled(lock);
  }

  bool WaitPlaying(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return quit_ || (playing_ && SettledLocked()); }) && !quit_;
  }

 private:
  void OnPlayLocked() override {
    anchorMs_ = Clock().NowMs();
    movedFrames_ = 0;
  }

  // Waits until the thread that waits for events has taken them all; false
  // when the buffer goes away.
  bool AwaitSettled(std::unique_lock<std::mutex>& lock) {
    changed_.wait_for(lock, kAnswerBound, [this] { return quit_ || SettledLocked(); });
    return !quit_;
  }

  void Pace() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (quit_) return;
      }
      Pump();
      Clock().SleepMs(kPaceStepMs);
    }
  }

  NullSoundDevice& device_;
  int64_t anchorMs_ = 0;
  int64_t movedFrames_ = 0;
  bool quit_ = false;
  std::thread pacer_;
};

NullSoundDevice::NullSoundDevice(Pacing pacing, bool keepPlayed) : pacing_(pacing), keepPlayed_(keepPlayed) {}

NullSoundDevice::~NullSoundDevice() = default;

std::unique_ptr<SoundBuffer> NullSoundDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
  if (!format.IsValid() || bytes == 0 || bytes % format.BlockAlign() != 0) return nullptr;
  return std::make_unique<Buffer>(*this, format, bytes);
}

// The buffers are looked at outside the device's lock: a buffer's pump
// takes its own lock first and the device's to record.
void NullSoundDevice::Pump() {
  for (Buffer* buffer : Buffers()) buffer->Pump();
}

bool NullSoundDevice::WaitPlaying(int boundMs) {
  for (Buffer* buffer : Buffers())
    if (buffer->WaitPlaying(std::chrono::milliseconds(boundMs))) return true;
  return false;
}

std::vector<NullSoundDevice::Buffer*> NullSoundDevice::Buffers() const {
  std::lock_guard lock(mutex_);
  return buffers_;
}

bool NullSoundDevice::IsPlaying() const {
  auto buffers = Buffers();
  return std::any_of(buffers.begin(), buffers.end(), [](const Buffer* b) { return b->IsPlaying(); });
}

void NullSoundDevice::Record(const uint8_t* bytes, uint32_t count) {
  if (!keepPlayed_) return;
  std::lock_guard lock(mutex_);
  played_.insert(played_.end(), bytes, bytes + count);
}

std::vector<uint8_t> NullSoundDevice::Played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

PcmFormat NullSoundDevice::LastFormat() const {
  std::lock_guard lock(mutex_);
  return lastFormat_;
}

void NullSoundDevice::ClearPlayed() {
  std::lock_guard lock(mutex_);
  played_.clear();
}

int NullSoundDevice::BufferCount() const {
  std::lock_guard lock(mutex_);
  return made_;
}

}  // namespace orv

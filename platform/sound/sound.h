// Sound output: a looping buffer that a player keeps fed half by half. The
// buffer has a play cursor, is written through Lock/Unlock, and signals
// events when the cursor leaves given offsets and when it stops, so that the
// player's thread sleeps until a half has been played.
//
// Output goes to the default device through PortAudio; where none opens
// there is no device (or no buffer), and the player tells the user. The
// null device is chosen only on purpose: installed by a test, or with
// ORV_SOUND=null (tests and benchmarks). It plays nothing, moves its cursor
// by the program's clock (orv::Clock()) and can keep every byte it played.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orv {

// Interleaved PCM: 8-bit unsigned or 16-bit signed little-endian samples.
struct PcmFormat {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;

  int BlockAlign() const { return channels * bitsPerSample / 8; }
  int AvgBytesPerSec() const { return sampleRate * BlockAlign(); }
  // 1 or 2 channels of 8 or 16 bits at a rate from 1000 to 192000 Hz.
  bool IsValid() const;
  bool operator==(const PcmFormat&) const = default;
};

// The offset of a notification that fires when the buffer stops.
constexpr uint32_t kNotifyAtStop = 0xFFFFFFFFu;

// Event `event` fires when the play cursor leaves `offset` (or, with
// kNotifyAtStop, when the buffer stops while playing).
struct SoundNotification {
  uint32_t offset = 0;
  int event = 0;
};

// The looping buffer. Every operation may be called from any thread.
class SoundBuffer {
 public:
  SoundBuffer(const PcmFormat& format, uint32_t bytes);
  virtual ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  const PcmFormat& Format() const { return format_; }
  uint32_t Size() const { return static_cast<uint32_t>(memory_.size()); }

  // The bytes [offset, offset + bytes) for writing, in two parts when the
  // range wraps past the end (the second part is then the buffer's start).
  // false for a range outside the buffer.
  bool Lock(uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* size1, uint8_t** part2,
            uint32_t* size2);
  void Unlock() {}

  // Replaces the notifications; events are numbered from 0 (at most 32).
  bool SetNotifications(const std::vector<SoundNotification>& notifications);
  // Plays from the cursor, looping, until Stop.
  bool Play();
  // Stops at the cursor; fires the stop notification when it was playing.
  void Stop();
  bool IsPlaying() const;
  uint32_t GetCurrentPosition() const;
  void SetCurrentPosition(uint32_t offset);

  // Waits for any event: the lowest one set, which is cleared (events reset
  // themselves when a wait returns them). timeoutMs < 0 waits without end;
  // -1 when the time ran out.
  int WaitForEvent(int timeoutMs = -1);
  // Sets an event as a notification would (a player wakes its own thread).
  void SignalEvent(int event);

 protected:
  // Moves the cursor by `bytes` (less than the buffer size) and sets the
  // events of the offsets it left on the way. Call with mutex_ held.
  void AdvanceLocked(uint32_t bytes);
  // Bytes from the cursor to the next notification offset after it (the
  // buffer size when there is none). Call with mutex_ held.
  uint32_t BytesToNextOffsetLocked() const;
  // Nobody needs to be waited for: not playing, or a thread waits for an
  // event and none is pending. Call with mutex_ held.
  bool SettledLocked() const { return !playing_ || (waiters_ > 0 && pending_ == 0); }
  virtual void OnPlayLocked() {}

  const PcmFormat format_;
  std::vector<uint8_t> memory_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool playing_ = false;
  uint32_t cursor_ = 0;
  uint32_t pending_ = 0;  // events set, one bit each
  int waiters_ = 0;
  std::vector<SoundNotification> notifications_;
};

// An output device that makes buffers.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // A buffer of that format and size; null for a format the layer cannot
  // play or a size that is not a whole number of frames.
  virtual std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes) = 0;
};

// Plays into nothing. Driven (tests): the cursors move only in Pump, to the
// clock's time, and every notification waits until the thread that waits
// for the buffer's events has taken it and waits again, so that a test
// hears exactly what a real device would. Paced: each buffer has a thread
// that pumps it as the clock goes (ORV_SOUND=null, benchmarks).
class NullSoundDevice : public SoundDevice {
 public:
  enum class Pacing { kDriven, kPaced };
  explicit NullSoundDevice(Pacing pacing = Pacing::kDriven, bool keepPlayed = true);
  ~NullSoundDevice() override;

  std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes) override;

  // Moves every playing buffer of this device to the clock's time.
  void Pump();
  // Waits until a buffer plays and its waiter has taken every event (at
  // most `boundMs` of real time); false when that did not happen.
  bool WaitPlaying(int boundMs = 5000);

  // Whether a buffer of this device plays.
  bool IsPlaying() const;

  // Everything the buffers played, in order, and the format of the last one.
  std::vector<uint8_t> Played() const;
  PcmFormat LastFormat() const;
  void ClearPlayed();
  // Buffers made so far.
  int BufferCount() const;

 private:
  class Buffer;
  friend class Buffer;
  void Record(const uint8_t* bytes, uint32_t count);
  std::vector<Buffer*> Buffers() const;

  const Pacing pacing_;
  const bool keepPlayed_;
  mutable std::mutex mutex_;
  std::vector<Buffer*> buffers_;
  std::vector<uint8_t> played_;
  PcmFormat lastFormat_;
  int made_ = 0;
};

// The device in use: one installed with SetSoundDevice, else what an
// installed output opener gives, else a paced null device when
// ORV_SOUND=null, else the machine's default output (PortAudio), else null:
// no output opens.
std::shared_ptr<SoundDevice> OpenSoundDevice();
// Installs a device for every later OpenSoundDevice (null: the default);
// returns the one before.
std::shared_ptr<SoundDevice> SetSoundDevice(std::shared_ptr<SoundDevice> device);

// How the machine's default output is opened (PortAudio when empty; an
// installed opener also takes the place of ORV_SOUND). Tests put in one
// that fails, as on a machine without a sound card. Returns the one before.
using SoundOutputOpener = std::function<std::shared_ptr<SoundDevice>()>;
SoundOutputOpener SetSoundOutputOpener(SoundOutputOpener opener);

class ScopedSoundOutputOpener {
 public:
  explicit ScopedSoundOutputOpener(SoundOutputOpener opener) : previous_(SetSoundOutputOpener(std::move(opener))) {}
  ~ScopedSoundOutputOpener() { SetSoundOutputOpener(std::move(previous_)); }
  ScopedSoundOutputOpener(const ScopedSoundOutputOpener&) = delete;
  ScopedSoundOutputOpener& operator=(const ScopedSoundOutputOpener&) = delete;

 private:
  SoundOutputOpener previous_;
};

// Installs a device for the lifetime of a scope.
class ScopedSoundDevice {
 public:
  explicit ScopedSoundDevice(std::shared_ptr<SoundDevice> device) : previous_(SetSoundDevice(std::move(device))) {}
  ~ScopedSoundDevice() { SetSoundDevice(std::move(previous_)); }
  ScopedSoundDevice(const ScopedSoundDevice&) = delete;
  ScopedSoundDevice& operator=(const ScopedSoundDevice&) = delete;

 private:
  std::shared_ptr<SoundDevice> previous_;
};

}  // namespace orv

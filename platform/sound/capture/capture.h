// Sound input: a looping capture buffer that a device fills and a reader
// empties block by block. The device side (PortAudio's callback, or the
// null source's pump) only copies into the ring and tells a sink that a
// notification position was passed; the reader takes whole blocks on its
// own thread and releases them, so the device never writes over bytes that
// were not read. When the ring is full the device drops what it cannot
// place, counts it and tells the sink once per overrun: nothing is lost
// silently.
//
// Input comes from the default device through PortAudio. Tests, benchmarks
// and a machine without input use the null source: silence or given PCM,
// delivered as the program's clock (orv::Clock()) moves, either when the
// test pumps it (driven) or by a thread of its own (paced).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace orv {

enum class CaptureEvent {
  kBlock,     // one or more notification positions were passed
  kOverflow,  // the ring was full: input was dropped (once per overrun)
};

class CaptureBuffer {
 public:
  CaptureBuffer(const PcmFormat& format, uint32_t bytes);
  virtual ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  const PcmFormat& Format() const { return format_; }
  uint32_t Size() const { return static_cast<uint32_t>(memory_.size()); }

  // Ring offsets whose passing the sink hears (set before Start).
  bool SetNotifications(const std::vector<uint32_t>& offsets);
  // Called on the device's thread; must return at once (post an event).
  void SetEventSink(std::function<void(CaptureEvent)> sink);

  // Capturing starts at the ring's start; Stop keeps what was captured.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  bool IsCapturing() const { return capturing_.load(); }

  // Where the device writes next, where the reader stands, and the bytes
  // captured but not yet released (the ring's size when it is full).
  uint32_t CaptureCursor() const;
  uint32_t ReadCursor() const;
  uint32_t Available() const;

  // The captured bytes [offset, offset + bytes), in two parts when the range
  // wraps; false for a range that is not wholly captured and unread.
  bool Lock(uint32_t offset, uint32_t bytes, const uint8_t** part1, uint32_t* size1, const uint8_t** part2,
            uint32_t* size2) const;
  // Gives `bytes` from the read cursor back to the device.
  void Release(uint32_t bytes);

  // Bytes the device dropped because the ring was full, and overruns.
  uint64_t LostBytes() const { return lost_.load(); }
  int Overruns() const { return overruns_.load(); }
  // The longest single call of the device side, in nanoseconds: as the
  // clock on the wall saw it (preemption included), and in the thread's
  // own processor time.
  int64_t LongestWriteNs() const { return longestWriteNs_.load(); }
  int64_t LongestWriteCpuNs() const { return longestWriteCpuNs_.load(); }

 protected:
  // The device side: copies what fits, counts the rest as lost and tells
  // the sink. Any one thread at a time.
  void Write(const uint8_t* bytes, uint32_t count);
  void SetCapturing(bool on) { capturing_ = on; }

 private:
  const PcmFormat format_;
  std::vector<uint8_t> memory_;
  std::vector<uint32_t> offsets_;
  std::function<void(CaptureEvent)> sink_;
  std::atomic<uint64_t> written_{0};  // bytes placed in the ring since the start
  std::atomic<uint64_t> read_{0};     // bytes released
  std::atomic<uint64_t> lost_{0};
  std::atomic<int> overruns_{0};
  std::atomic<bool> overrunning_{false};
  std::atomic<bool> capturing_{false};
  std::atomic<int64_t> longestWriteNs_{0};
  std::atomic<int64_t> longestWriteCpuNs_{0};
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  // A buffer of that format and size; null for a format the device cannot
  // take or a size that is not a whole number of frames.
  virtual std::unique_ptr<CaptureBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes) = 0;
};

// The null source. Its input is silence, or the given PCM in the buffer's
// format and then silence. The input goes on where it stopped when a new
// buffer starts (a paused recording continues the source).
class NullCaptureDevice : public CaptureDevice {
 public:
  enum class Pacing { kDriven, kPaced };
  explicit NullCaptureDevice(Pacing pacing = Pacing::kDriven, std::vector<uint8_t> source = {});
  ~NullCaptureDevice() override;

  std::unique_ptr<CaptureBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes) override;

  // Driven: delivers to every capturing buffer what the clock's time says
  // is due since it started.
  void Pump();
  // Bytes of input delivered so far (taken or dropped).
  uint64_t Delivered() const;
  // Paced: how often the thread delivers (ms of the clock).
  void SetPeriodMs(int ms) { periodMs_ = ms; }

 private:
  class Buffer;
  friend class Buffer;
  // Fills `out` with the next `count` bytes of input.
  void NextInput(uint8_t* out, uint32_t count);
  std::vector<Buffer*> Buffers() const;

  const Pacing pacing_;
  std::vector<uint8_t> source_;
  mutable std::mutex mutex_;
  std::vector<Buffer*> buffers_;
  uint64_t position_ = 0;  // input bytes delivered
  std::atomic<int> periodMs_{46};  // a sound card's input period of 1024 frames at 22050 Hz
};

// The device in use: one installed with SetCaptureDevice, else a paced null
// source when ORV_SOUND=null, else the default input through PortAudio;
// null when no input can be opened.
std::shared_ptr<CaptureDevice> OpenCaptureDevice();
// The sound inputs the machine offers, by name (none with ORV_SOUND=null).
std::vector<std::string> ListCaptureDevices();
// The input of that name; the default one for "" or a name that is gone.
// An installed device stands for every name.
std::shared_ptr<CaptureDevice> OpenCaptureDevice(const std::string& name);
// Installs a device for every later OpenCaptureDevice (null: the default);
// returns the one before.
std::shared_ptr<CaptureDevice> SetCaptureDevice(std::shared_ptr<CaptureDevice> device);

class ScopedCaptureDevice {
 public:
  explicit ScopedCaptureDevice(std::shared_ptr<CaptureDevice> device)
      : previous_(SetCaptureDevice(std::move(device))) {}
  ~ScopedCaptureDevice() { SetCaptureDevice(std::move(previous_)); }
  ScopedCaptureDevice(const ScopedCaptureDevice&) = delete;
  ScopedCaptureDevice& operator=(const ScopedCaptureDevice&) = delete;

 private:
  std::shared_ptr<CaptureDevice> previous_;
};

}  // namespace orv

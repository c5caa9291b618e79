/*
 * Checks the buffer's range arithmetic, the null device's timing and events, the choice of device
 * and the renderer's sample conversion, all without a sound card. Playback tests install a
 * ManualClock and let an EventLog thread take the buffer's events as a player would. In the driven
 * test the main thread then advances the clock and pumps by hand, which makes cursor positions,
 * played bytes and event order exact.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sound/loop_renderer.h"
#include "platform/sound/sound.h"

namespace orv {
namespace {

constexpr PcmFormat kMono8k{8000, 1, 16};  // 16000 bytes a second

// A thread that waits for a buffer's events as a player does, and keeps
// them, until the event `last` comes.
class EventLog {
 public:
  // The thread keeps a reference to the buffer, so the log must be declared after the buffer and
  // end before it. A wait that runs out is logged as -1 and also ends the thread.
  EventLog(SoundBuffer& buffer, int last) {
    thread_ = std::thread([this, &buffer, last] {
      for (;;) {
        int event = buffer.WaitForEvent(5000);
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        if (event == last || event < 0) return;
      }
    });
  }
  ~EventLog() {
    // A failed ASSERT can leave a test before Join, and destroying a std::thread that is still
    // joinable ends the program.
    if (thread_.joinable()) thread_.join();
  }
  // The events, once the last one came (or a wait ran out: -1).
  std::vector<int> Join() {
    thread_.join();
    // Needs no lock, as the thread that wrote the events has ended.
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> events_;
  std::thread thread_;
};

std::vector<SoundNotification> HalfNotifications(uint32_t size) {
  // For 8000 bytes: event 0 at offset 0, event 1 at 4000, event 2 at the stop.
  return {{0, 0}, {size / 2, 1}, {kNotifyAtStop, 2}};
}

TEST(SoundBuffer, LockGivesTheRangeInOneOrTwoParts) {
  NullSoundDevice device;
  auto buffer = device.CreateBuffer(kMono8k, 8000);
  ASSERT_TRUE(buffer);
  uint8_t *a = nullptr, *b = nullptr;
  uint32_t na = 0, nb = 0;
  // The range ends exactly at the buffer's end, so there is no second part.
  ASSERT_TRUE(buffer->Lock(4000, 4000, &a, &na, &b, &nb));
  EXPECT_EQ(na, 4000u);
  EXPECT_EQ(b, nullptr);
  ASSERT_TRUE(buffer->Lock(6000, 4000, &a, &na, &b, &nb));
  EXPECT_EQ(na, 2000u);
  EXPECT_EQ(nb, 2000u);
  // The same wrapping range is refused when the caller gives no place for the second part.
  EXPECT_FALSE(buffer->Lock(6000, 4000, &a, &na, nullptr, nullptr));
  EXPECT_FALSE(buffer->Lock(8000, 1, &a, &na, &b, &nb));
  EXPECT_FALSE(buffer->Lock(0, 8001, &a, &na, &b, &nb));
}

TEST(SoundBuffer, DevicesRefuseFormatsAndSizesTheyCannotPlay) {
  NullSoundDevice device;
  // Each refused row breaks one rule: three channels, 12 bits, a rate of 0, 8002 bytes where a
  // frame takes 4, and a size of 0.
  struct Case {
    PcmFormat format;
    uint32_t bytes;
    bool made;
  } cases[] = {
      {{8000, 1, 16}, 8000, true},   {{22050, 2, 16}, 44096, true}, {{11025, 2, 8}, 11024, true},
      {{8000, 3, 16}, 8000, false},  {{8000, 1, 12}, 8000, false},  {{0, 1, 16}, 8000, false},
      {{8000, 2, 16}, 8002, false},  {{8000, 1, 16}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.sampleRate * 100 + c.format.channels * 10 + c.bytes);
    EXPECT_EQ(device.CreateBuffer(c.format, c.bytes) != nullptr, c.made);
  }
  // A new 8-bit buffer holds 8-bit silence.
  auto buffer = device.CreateBuffer({8000, 1, 8}, 4000);
  uint8_t* a = nullptr;
  uint32_t n = 0;
  ASSERT_TRUE(buffer->Lock(0, 4000, &a, &n, nullptr, nullptr));
  EXPECT_EQ(std::count(a, a + n, 0x80), 4000);
}

// The null device plays what the buffer holds at the clock's pace, fires
// the half events as the cursor leaves 0 and the middle, and the stop event.
TEST(NullSoundDevice, PlaysTheLoopByTheClockAndFiresItsEvents) {
  ManualClock clock(1000);
  ScopedClock scoped(&clock);
  NullSoundDevice device;
  auto buffer = device.CreateBuffer(kMono8k, 8000);
  ASSERT_TRUE(buffer->SetNotifications(HalfNotifications(8000)));
  uint8_t* a = nullptr;
  uint32_t n = 0;
  ASSERT_TRUE(buffer->Lock(0, 8000, &a, &n, nullptr, nullptr));
  // The count restarts after 255. As 8000 is not a multiple of 256, the last byte is 63, and the
  // wrap to 0 shows as a break in the pattern.
  std::iota(a, a + n, uint8_t(0));
  std::vector<uint8_t> loop(a, a + n);

  // The log runs before Play, because WaitPlaying succeeds only once a thread waits for the
  // buffer's events.
  EventLog log(*buffer, 2);
  ASSERT_TRUE(buffer->Play());
  ASSERT_TRUE(device.WaitPlaying());
  clock.Advance(125);  // a quarter of the loop: leaves 0
  device.Pump();
  // 125 ms at 16000 bytes a second is 2000 bytes.
  EXPECT_EQ(buffer->GetCurrentPosition(), 2000u);
  clock.Advance(500);  // on past the middle and the end, to a quarter
  device.Pump();
  // 500 ms is 8000 bytes, one whole loop, so the cursor is back where it was after leaving 4000
  // and then 0.
  EXPECT_EQ(buffer->GetCurrentPosition(), 2000u);
  buffer->Stop();
  clock.Advance(250);
  device.Pump();  // stopped: nothing moves

  // 2000 and 8000 bytes were played: the loop once, then its first quarter again.
  std::vector<uint8_t> expected(loop);
  expected.insert(expected.end(), loop.begin(), loop.begin() + 2000);
  EXPECT_EQ(device.Played(), expected);
  // Event 0 comes from the first pump, 1 and 0 from the second, and 2 from Stop.
  EXPECT_EQ(log.Join(), (std::vector<int>{0, 1, 0, 2}));
  EXPECT_EQ(device.LastFormat(), kMono8k);
}

// Paced, a buffer moves on by itself as the clock goes.
TEST(NullSoundDevice, PacedBuffersMoveOnTheirOwn) {
  ManualClock clock;
  ScopedClock scoped(&clock);
  NullSoundDevice device(NullSoundDevice::Pacing::kPaced);
  auto buffer = device.CreateBuffer(kMono8k, 8000);
  buffer->SetNotifications(HalfNotifications(8000));
  EventLog log(*buffer, 1);
  buffer->Play();
  EXPECT_EQ(log.Join(), (std::vector<int>{0, 1}));
  buffer->Stop();
  // Event 1 means the cursor has left offset 4000. The buffer may play on until Stop, so only a
  // lower bound holds.
  EXPECT_GE(device.Played().size(), 4000u);
}

TEST(SoundDevice, TestsAndTheEnvironmentChooseTheNullDevice) {
  setenv("ORV_SOUND", "null", 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<NullSoundDevice>(OpenSoundDevice()));
  auto mine = std::make_shared<NullSoundDevice>();
  {
    ScopedSoundDevice scoped(mine);
    EXPECT_EQ(OpenSoundDevice(), mine);
  }
  // The scope put back the device installed before, so the environment decides again.
  EXPECT_NE(OpenSoundDevice(), mine);
}

// Where the machine's output does not open there is no device: nothing
// plays into nothing in its place.
TEST(SoundDevice, AMachineWithoutOutputHasNoDevice) {
  auto machine = std::make_shared<NullSoundDevice>();
  std::shared_ptr<SoundDevice> opened;
  {
    // The opener captures opened by reference, so one opener can first fail and later give a
    // device.
    ScopedSoundOutputOpener opener([&] { return opened; });
    // A null from the opener is the final answer, even though the test run sets ORV_SOUND=null.
    EXPECT_EQ(OpenSoundDevice(), nullptr);
    opened = machine;
    EXPECT_EQ(OpenSoundDevice(), machine);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<NullSoundDevice>(OpenSoundDevice()));
  EXPECT_NE(OpenSoundDevice(), machine);
}

std::vector<uint8_t> Pcm16(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  // The low byte goes first: -16384 is 0xC000 and becomes 0x00, 0xC0.
  for (int v : values) bytes.push_back(uint8_t(v & 0xFF)), bytes.push_back(uint8_t((v >> 8) & 0xFF));
  return bytes;
}

TEST(LoopRenderer, ConvertsRateChannelsAndWidth) {
  // Full scale is 1.0, so the 16-bit value 16384 gives 0.5 and the 8-bit value 0xC0, 64 above
  // silence, also gives 0.5. Mixing averages the channels: 0.5 and 0 give 0.25. At twice the rate
  // each output frame moves half a source frame, so 0 and 0.5 have 0.25 between them.
  struct Case {
    const char* what;
    PcmFormat source;
    std::vector<uint8_t> loop;
    int deviceRate, deviceChannels;
    size_t frames;
    std::vector<float> out;
    // Source bytes used, not reduced to the loop's size: the first row takes 4 frames of 2 bytes
    // from a 6-byte loop and expects 8. At a sixth of the rate, 2 output frames use 12 source
    // frames, or 24 bytes.
    uint32_t moved;
  } cases[] = {
      {"same rate copies, wrapping", {8000, 1, 16}, Pcm16({16384, -16384, 8192}), 8000, 1, 4,
       {0.5f, -0.5f, 0.25f, 0.5f}, 8},
      {"mono doubled for a stereo device", {8000, 1, 16}, Pcm16({16384, 0}), 8000, 2, 2, {0.5f, 0.5f, 0, 0}, 4},
      {"stereo mixed for one channel", {8000, 2, 16}, Pcm16({16384, 0, -16384, -16384}), 8000, 1, 2,
       {0.25f, -0.5f}, 8},
      {"8-bit silence is zero", {8000, 1, 8}, {0x80, 0xC0}, 8000, 1, 2, {0.0f, 0.5f}, 2},
      {"twice the rate interpolates", {8000, 1, 16}, Pcm16({0, 16384, 0, 0}), 16000, 1, 4, {0, 0.25f, 0.5f, 0.25f},
       4},
      {"a sixth of the rate steps six frames", {48000, 1, 16}, Pcm16({0, 0, 0, 0, 0, 0, 16384}), 8000, 1, 2,
       {0, 0.5f}, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopRenderer renderer(c.source, c.deviceRate, c.deviceChannels);
    std::vector<float> out(c.frames * c.deviceChannels);
    uint32_t moved = renderer.Render(c.loop.data(), uint32_t(c.loop.size()), 0, out.data(), c.frames);
    EXPECT_EQ(moved, c.moved);
    // Must hold before the loop below, which indexes both vectors by the size of one.
    ASSERT_EQ(out.size(), c.out.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6) << i;
  }
}

}  // namespace
}  // namespace orv

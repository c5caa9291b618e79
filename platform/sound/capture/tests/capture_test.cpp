#include <gtest/gtest.h>

#include <numeric>

#include "platform/clock/clock.h"
#include "platform/sound/capture/capture.h"

namespace orv {
namespace {

const PcmFormat kFormat{22050, 2, 16};  // 88200 bytes a second
constexpr uint32_t kBlock = 11024;
constexpr uint32_t kRing = 16 * kBlock;

std::vector<uint8_t> Ramp(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

struct Events {
  int blocks = 0;
  int overflows = 0;
};

std::unique_ptr<CaptureBuffer> MakeRing(NullCaptureDevice& device, Events& events) {
  auto buffer = device.CreateBuffer(kFormat, kRing);
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < 16; ++i) offsets.push_back(kBlock * (i + 1) - 1);
  EXPECT_TRUE(buffer->SetNotifications(offsets));
  buffer->SetEventSink([&events](CaptureEvent e) { (e == CaptureEvent::kBlock ? events.blocks : events.overflows)++; });
  return buffer;
}

// Takes every whole block the ring holds, as the capture engine does.
void TakeBlocks(CaptureBuffer& buffer, std::vector<uint8_t>& out) {
  uint32_t n = buffer.Available() - buffer.Available() % kBlock;
  if (!n) return;
  const uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t s1 = 0, s2 = 0;
  ASSERT_TRUE(buffer.Lock(buffer.ReadCursor(), n, &p1, &s1, &p2, &s2));
  out.insert(out.end(), p1, p1 + s1);
  if (p2) out.insert(out.end(), p2, p2 + s2);
  buffer.Release(n);
}

TEST(CaptureTest, DrivenSourceDeliversItsInputInOrderRoundTheRing) {
  ManualClock clock;
  ScopedClock scoped(&clock);
  const std::vector<uint8_t> source = Ramp(88200 * 5);
  NullCaptureDevice device(NullCaptureDevice::Pacing::kDriven, source);
  Events events;
  auto buffer = MakeRing(device, events);
  ASSERT_TRUE(buffer->Start());
  std::vector<uint8_t> got;
  for (int step = 0; step < 40; ++step) {  // 40 x 150 ms: past the ring's end twice
    clock.Advance(150);
    device.Pump();
    TakeBlocks(*buffer, got);
  }
  buffer->Stop();
  EXPECT_EQ(device.Delivered(), 6000u * 88200 / 1000);
  ASSERT_EQ(got.size() % kBlock, 0u);
  ASSERT_GE(got.size(), 5 * 88200u - kBlock);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5 * 88200 - kBlock, source.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 88200 * 5, got.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(events.overflows, 0);
  EXPECT_EQ(buffer->LostBytes(), 0u);
  EXPECT_EQ(events.blocks, 40);  // every pump passed a block end
}

TEST(CaptureTest, AFullRingDropsTheRestAndSaysSoOncePerOverrun) {
  ManualClock clock;
  ScopedClock scoped(&clock);
  NullCaptureDevice device(NullCaptureDevice::Pacing::kDriven, Ramp(88200 * 10));
  Events events;
  auto buffer = MakeRing(device, events);
  ASSERT_TRUE(buffer->Start());
  // 15 blocks unread: all kept, nothing reported.
  clock.Advance(15 * kBlock * 1000 / 88200 + 1);
  device.Pump();
  EXPECT_EQ(buffer->LostBytes(), 0u);
  EXPECT_EQ(events.overflows, 0);
  // Three seconds unread: the ring fills, the rest is counted as lost.
  clock.Advance(3000);
  device.Pump();
  EXPECT_EQ(buffer->Available(), kRing);
  EXPECT_EQ(buffer->LostBytes(), device.Delivered() - kRing);
  EXPECT_EQ(events.overflows, 1);
  EXPECT_EQ(buffer->Overruns(), 1);
  // The bytes kept are the oldest ones, unharmed.
  std::vector<uint8_t> got;
  TakeBlocks(*buffer, got);
  std::vector<uint8_t> source = Ramp(kRing);
  EXPECT_EQ(got, source);
  // Room again: capturing goes on; a second overrun is a second report.
  clock.Advance(500);
  device.Pump();
  EXPECT_EQ(events.overflows, 1);
  clock.Advance(3000);
  device.Pump();
  EXPECT_EQ(events.overflows, 2);
  buffer->Stop();
}

TEST(CaptureTest, LockRefusesWhatIsNotCapturedOrNotAtTheReadCursor) {
  ManualClock clock;
  ScopedClock scoped(&clock);
  NullCaptureDevice device;
  Events events;
  auto buffer = MakeRing(device, events);
  EXPECT_EQ(device.CreateBuffer(kFormat, kRing + 1), nullptr);  // not whole frames
  EXPECT_EQ(device.CreateBuffer(PcmFormat{22050, 3, 16}, kRing), nullptr);
  ASSERT_TRUE(buffer->Start());
  clock.Advance(250);
  device.Pump();
  // Silence from a device without input.
  const uint8_t *p1 = nullptr, *p2 = nullptr;
  uint32_t s1 = 0, s2 = 0;
  EXPECT_FALSE(buffer->Lock(0, buffer->Available() + 4, &p1, &s1, &p2, &s2));
  EXPECT_FALSE(buffer->Lock(4, 4, &p1, &s1, &p2, &s2));
  EXPECT_TRUE(buffer->Lock(0, kBlock, &p1, &s1, &p2, &s2));
  EXPECT_EQ(s1, kBlock);
  EXPECT_EQ(p2, nullptr);
  EXPECT_TRUE(std::all_of(p1, p1 + s1, [](uint8_t b) { return b == 0; }));
  // A range over the ring's end comes in two parts.
  for (int i = 0; i < 2; ++i) {
    buffer->Release(buffer->Available());
    clock.Advance(1000);
    device.Pump();
  }
  ASSERT_EQ(buffer->ReadCursor(), 110248u);
  ASSERT_TRUE(buffer->Lock(buffer->ReadCursor(), 88200, &p1, &s1, &p2, &s2));
  EXPECT_EQ(s1, kRing - 110248u);
  EXPECT_EQ(s2, 88200u - s1);
  EXPECT_EQ(p2 + 110248, p1);
  buffer->Stop();
  // Stopped: the clock moves, nothing more arrives.
  const uint32_t before = buffer->Available();
  clock.Advance(1000);
  device.Pump();
  EXPECT_EQ(buffer->Available(), before);
}

}  // namespace
}  // namespace orv

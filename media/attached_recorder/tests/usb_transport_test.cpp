// The transport as the recorder sees it: the bytes of every request, the
// packets bulk writing makes, and status polls that always end.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "media/attached_recorder/tests/recorder_fixture.h"
#include "media/attached_recorder/usb_transport.h"
#include "platform/errors/errors.h"

namespace {

using rectest::AttachedRecorder;

// Each byte becomes two lowercase digits with nothing between them, so a 16-byte request is a
// 32-character string that can be compared with a literal.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Two digits and the terminating zero that snprintf writes.
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// The requests sent with the request control code, as hex.
std::vector<std::string> SentRequests(const orv::SimulatedRecorder& sim, uint32_t code = orv::kUsbSendRequest) {
  std::vector<std::string> out;
  for (const auto& request : sim.Requests())
    if (request.code == code) out.push_back(Hex(request.bytes));
  return out;
}

// Runs an operation, keeping the message id it throws (0 when none).
int ThrownId(const std::function<void()>& operation) {
  try {
    operation();
    return 0;
  } catch (const orv::MessageIdError& error) {
    // Only MessageIdError is turned into a number; another exception passes through and fails the
    // test.
    return error.id();
  }
}

struct RequestCase {
  const char* name;
  int generation;
  std::function<void(CUsbTransport&)> operation;
  // Picks the log entries to compare: the status case looks at kUsbReadStatus, the other cases at
  // kUsbSendRequest.
  uint32_t code;
  std::vector<std::string> expected;  // the first requests, in order
};

// Numbers go out low byte first: in the old file read 0x0401 appears as 0104 and 0x00030002 as
// 02000300. Files count from 0 in the calls but from 1 in the requests, so SetProtect(2, 5, 1)
// carries 06 for file 5 and 02 for folder 2.
TEST(UsbTransport, RequestBytesPerCommand) {
  // Sized for ReadTriple, which makes three requests for the parts of one sector; the single reads
  // share the same buffer.
  uint8_t buffer[1536];
  uint8_t block[64] = {};
  //                 0x0020    2     cmd value param       tail
  const std::vector<RequestCase> cases = {
      {"status", 50, [](CUsbTransport& t) { t.ReadStatus(); }, orv::kUsbReadStatus,
       {"20000000020000000083000000000000"}},
      {"header", 50, [&](CUsbTransport& t) { t.ReadSector(1, 0, buffer); }, orv::kUsbSendRequest,
       {"20000000020000000081000100000000"}},
      {"table sector, old generation: two halves", 10, [&](CUsbTransport& t) { t.ReadSector(2, 8, buffer); },
       orv::kUsbSendRequest,
       {"2000000002000000008100000800000000000002", "2000000002000000008100000800000000020002"}},
      {"table sector, new generation: one request", 50, [&](CUsbTransport& t) { t.ReadSector(2, 16, buffer); },
       orv::kUsbSendRequest, {"2000000002000000008100001000000000000002"}},
      {"parts of a sector", 50, [&](CUsbTransport& t) { t.ReadTriple(16, buffer); }, orv::kUsbSendRequest,
       {"200000000200000000810000100000000001", "200000000200000000810000100000000101",
        "200000000200000000810000100000000201"}},
      {"old file read", 10, [](CUsbTransport& t) { t.StartRead(0x0401, 0x00030002, 0); }, orv::kUsbSendRequest,
       {"2000000002000000008100020104000002000300"}},
      {"new file read", 70, [](CUsbTransport& t) { t.StartFileRead(0x0102, 5, 2, 8); }, orv::kUsbSendRequest,
       {"200000000200000000810802020100000500000002"}},
      {"write and parameter block", 50,
       [&](CUsbTransport& t) {
         t.StartWrite(3, 2);
         // Lengths -1 and 0 carry no data, so the pointer may be null. The order is the one a real
         // upload follows: start, data, flush, parameter block.
         t.WriteBulk(nullptr, -1);
         t.WriteBulk(nullptr, 0);
         t.WriteParameters(block);
       },
       orv::kUsbSendRequest,
       {"20000000020000000082030102000000", "20000000020000000082000200000000",
        "20000000020000000082000300000000"}},
      {"abort", 50, [](CUsbTransport& t) { t.Abort(); }, orv::kUsbSendRequest, {"20000000020000000084000000000000"}},
      {"delete file 0 of folder 1", 50, [](CUsbTransport& t) { t.DeleteFile(1, 0); }, orv::kUsbSendRequest,
       {"20000000020000000085000101010000"}},
      {"delete all", 50, [](CUsbTransport& t) { t.DeleteFile(-1, 0); }, orv::kUsbSendRequest,
       {"20000000020000000085020101000000"}},
      {"protect", 50, [](CUsbTransport& t) { t.SetProtect(2, 5, 1); }, orv::kUsbSendRequest,
       {"20000000020000000086000106020000"}},
      {"unprotect", 50, [](CUsbTransport& t) { t.SetProtect(0, 0, 0); }, orv::kUsbSendRequest,
       {"20000000020000000086000001000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case attaches its own recorder, so the first request in the log belongs to this
    // operation and not to the case before.
    AttachedRecorder attached(rectest::Content(c.generation, 2, 6));
    // The id is dropped on purpose: an operation that throws has still sent its requests, and
    // those are what is compared.
    ThrownId([&] { c.operation(CUsbTransport::GetInstance()); });
    auto sent = SentRequests(attached.sim, c.code);
    // Stops here when requests are missing, as the loop below would index past the end. Requests
    // beyond the expected ones are allowed.
    ASSERT_GE(sent.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(sent[i], c.expected[i]) << "request " << i;
  }
}

struct BulkCase {
  const char* name;
  int generation;  // 20: type 1, 50: type 4, 70: type 8
  int mode;
  std::vector<int> writes;  // 0 flushes
  // Packet sizes in the order sent; a 0 stands for a zero-length packet.
  std::vector<size_t> packets;
};

// In these cases a flush adds a zero-length packet when 0 or 64 bytes are pending, and none for
// 44, 88 or 472. With small packets a 600-byte write gives 256 + 256, a zero-length packet after
// the 512, then the remaining 88 on the flush.
TEST(UsbTransport, WriteBulkPackets) {
  const std::vector<BulkCase> cases = {
      {"300 bytes: one packet, 44 pending, no zero-length packet", 20, 0, {300, 0}, {256, 44}},
      {"64 pending: zero-length packet after them", 20, 0, {64, 0}, {64, 0}},
      {"nothing pending: a zero-length packet", 20, 0, {0}, {0}},
      {"type 1 never splits sectors", 20, 0, {512, 0}, {256, 256, 0}},
      {"type 4, small packets: zero-length packet after every 512 bytes", 50, 1, {600, 0},
       {256, 256, 0, 88}},
      {"type 4, 528-byte packets", 50, 0, {1000, 0}, {528, 472}},
      {"528-byte packets and 64 pending", 50, 0, {528 + 64, 0}, {528, 64, 0}},
      {"pieces gathered into one packet", 70, 10, {100, 428, 0}, {528, 0}},
      {"type 8, FQ: small packets", 70, 9, {100, 100, 100, 100, 100, 100, 0}, {256, 256, 0, 88}},
  };
  // Only packet sizes are checked, so one buffer serves all writes; it must be at least as long as
  // the largest of them, 1000 bytes.
  std::vector<uint8_t> data(2048, 0x5A);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttachedRecorder attached(rectest::Content(c.generation, 0, 0));
    CUsbTransport& t = CUsbTransport::GetInstance();
    t.StartWrite(0, c.mode);
    // Clearing after StartWrite leaves only the traffic of the bulk calls in the log.
    attached.sim.ClearLog();
    // This call must add no packet of its own: the case with a lone flush expects exactly one
    // packet.
    t.WriteBulk(nullptr, -1);
    for (int w : c.writes) t.WriteBulk(data.data(), w);
    EXPECT_EQ(attached.sim.WritePackets(), c.packets);
  }
}

TEST(UsbTransport, FirstStatusPollDoesNotWait) {
  AttachedRecorder attached(rectest::Content(50, 0, 1));
  uint8_t header[512];
  // Counted from here, so sleeps made while attaching do not matter.
  const int before = attached.clock.SleepCount();
  CUsbTransport::GetInstance().ReadSector(1, 0, header);
  EXPECT_EQ(attached.clock.SleepCount(), before);
  // Three busy answers cost three sleeps, one after each; the fourth poll finds the recorder ready
  // and returns at once.
  attached.sim.SetBusyPolls(3);
  CUsbTransport::GetInstance().ReadSector(1, 0, header);
  EXPECT_EQ(attached.clock.SleepCount(), before + 3);
}

struct StatusCase {
  const char* name;
  // Applied after attaching, so the fault hits the operation and not the connection.
  std::function<void(orv::SimulatedRecorder&)> fault;
  std::function<int(CUsbTransport&)> operation;  // the id it throws or answers
  int expected;
  bool aborts;
  int64_t waitedMs;  // on the manual clock
};

// Every status poll ends: busy for ever, short replies, failed calls and
// error states all come back as a message id, never as a hang.
TEST(UsbTransport, StatusPollsEndInAMessage) {
  auto status = [](CUsbTransport& t) { return ThrownId([&] { t.ReadStatus(); }); };
  // Folds the three outcomes of WaitReady into one number: the id it throws, 0 when the recorder
  // is ready, or the state it hands back when it answers 0.
  auto wait = [](CUsbTransport& t) {
    int state = 0;
    int result = 1;
    int id = ThrownId([&] { result = t.WaitReady(state); });
    return id ? id : result ? 0 : state;
  };
  auto stall = [](orv::SimulatedRecorder& sim) { sim.SetStalled(true); };
  // The first poll does not wait, so kMaxPolls polls sleep one time fewer; likewise the ten polls
  // of the parameter block take 9 intervals. A stalled delete takes twice the limit, because the
  // abort that follows polls the same stalled recorder to its own end.
  const int64_t limit = int64_t{usb::kMaxPolls - 1} * usb::kPollIntervalMs;
  const std::vector<StatusCase> cases = {
      {"stalled", stall, status, 10079, false, limit},
      {"short reply", [](orv::SimulatedRecorder& sim) { sim.ShortStatus(); }, status, 10079, false, 0},
      {"failed call", [](orv::SimulatedRecorder& sim) { sim.FailControl(0x83); }, status, 10079, false, 0},
      {"error state", [](orv::SimulatedRecorder& sim) { sim.QueueStatus({0xE0}); }, status, 10080, true, 0},
      {"wait: stalled", stall, wait, 10079, false, limit},
      {"wait: short reply", [](orv::SimulatedRecorder& sim) { sim.ShortStatus(); }, wait, 10079, false, 0},
      {"wait: error state answers 0 with it", [](orv::SimulatedRecorder& sim) { sim.QueueStatus({0xE0}); }, wait,
       0xE0, true, 0},
      {"parameter block: ten polls", stall,
       [](CUsbTransport& t) {
         uint8_t block[64] = {};
         return ThrownId([&] { t.WriteParameters(block); });
       },
       10079, false, 9 * usb::kPollIntervalMs},
      {"delete: stalled", stall, [](CUsbTransport& t) { return t.DeleteFile(0, 0) ? 0 : -1; }, -1, true, 2 * limit},
      {"protect: error", [](orv::SimulatedRecorder& sim) { sim.ReportError(0x86); },
       [](CUsbTransport& t) { return t.SetProtect(0, 0, 1) ? 0 : -1; }, -1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttachedRecorder attached(rectest::Content(50, 0, 1));
    c.fault(attached.sim);
    const int64_t start = attached.clock.NowMs();
    EXPECT_EQ(c.operation(CUsbTransport::GetInstance()), c.expected);
    EXPECT_EQ(attached.Aborted(), c.aborts);
    // A wait of 0 shows that the fault was reported by the first poll, without a retry.
    EXPECT_EQ(attached.clock.NowMs() - start, c.waitedMs);
  }
}

// An abort against a recorder that stays busy must give up after the usual number of polls,
// without throwing and without changing the transport's state.
TEST(UsbTransport, AbortEndsWhenTheRecorderNeverGoesIdle) {
  AttachedRecorder attached(rectest::Content(50, 0, 1));
  attached.sim.SetStalled(true);
  CUsbTransport& t = CUsbTransport::GetInstance();
  const int kept = t.GetState();
  const int before = attached.clock.SleepCount();
  t.Abort();
  EXPECT_EQ(t.GetState(), kept);
  EXPECT_EQ(attached.clock.SleepCount() - before, usb::kMaxPolls - 1);
}

// The pairs 47/48 and 63/64 pin the borders between types 1, 4 and 8. Type alone does not tell old
// from new: generations 10 and 20 are both type 1, but only 20 is a new generation.
TEST(UsbTransport, GenerationGivesTheRecorderType) {
  const std::pair<int, int> cases[] = {{10, 1}, {20, 1}, {47, 1}, {48, 4}, {63, 4}, {64, 8}, {90, 8}};
  for (auto [generation, type] : cases) {
    AttachedRecorder attached(rectest::Content(generation, 0, 0));
    EXPECT_EQ(CUsbTransport::GetInstance().GetRecorderType(), type) << generation;
    EXPECT_EQ(CUsbTransport::GetInstance().IsNewGeneration(), generation > 15) << generation;
  }
}

}  // namespace

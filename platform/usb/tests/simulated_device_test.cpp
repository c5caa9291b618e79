// The simulated recorder as a device: requests, status sequences, file
// reads and writes, delete and protect, and every fault it can inject.
#include <gtest/gtest.h>

#include "platform/usb/simulated_recorder.h"
#include "platform/usb/tests/usb_test_host.h"

namespace orv {
namespace {

using namespace usbtest;

constexpr int kBusy = 16, kReady = 223, kError = 224, kIdle = 255;

SimRecording Rec(const std::string& title, size_t size, uint8_t mode, uint8_t seed) {
  SimRecording r;
  r.title = title;
  r.modeCode = mode;
  r.data = Pattern(size, seed);
  r.seconds = 5;
  return r;
}

// A recorder of a generation with `count` files in folder 0.
SimRecorderContent Content(int generation, int count, uint8_t mode = 1) {
  SimRecorderContent content;
  content.generation = generation;
  content.folders.resize(1);
  for (int i = 0; i < count; ++i) content.folders[0].push_back(Rec("F" + std::to_string(i), 300, mode, uint8_t(i)));
  return content;
}

std::vector<std::string> Titles(const SimulatedRecorder& sim, int folder) {
  std::vector<std::string> titles;
  for (const auto& f : sim.Files(folder)) titles.push_back(f.title);
  return titles;
}

TEST(SimulatedDevice, InterfaceAndPipes) {
  SimulatedRecorder sim(Content(50, 0));
  EXPECT_TRUE(sim.EnumerateInterfaces("{00000000-0000-0000-0000-000000000000}").empty());
  auto paths = sim.EnumerateInterfaces(kRecorderInterfaceClass);
  ASSERT_EQ(paths.size(), 1u);
  UsbHandle iface = sim.Open(paths[0]);
  EXPECT_NE(iface, kInvalidUsbHandle);
  sim.Close(iface);
  EXPECT_EQ(sim.Open(paths[0] + "/if000pipe007"), kInvalidUsbHandle);

  Host host(sim);
  uint8_t out[4] = {};
  size_t n = 0;
  EXPECT_TRUE(sim.Control(host.ReadPipe(), kUsbPing, nullptr, 0, out, 4, &n));
  EXPECT_EQ(n, 4u);
  // Control codes and reads go through the read pipe, writes through the write pipe.
  EXPECT_FALSE(sim.Control(host.WritePipe(), kUsbPing, nullptr, 0, out, 4, &n));
  EXPECT_FALSE(sim.Control(host.ReadPipe(), 0x220014, nullptr, 0, out, 4, &n));
  EXPECT_FALSE(sim.Write(host.ReadPipe(), out, 4, &n));
  EXPECT_FALSE(sim.Read(host.WritePipe(), out, 4, &n));
  // Nothing was asked for: nothing to read, and no write is expected.
  EXPECT_FALSE(sim.Read(host.ReadPipe(), out, 4, &n));
  EXPECT_FALSE(host.Write({1, 2, 3}));
}

// Requests per command: the driver refuses what is not shaped as its
// requests; the device answers arguments it cannot take with its error state.
TEST(SimulatedDevice, RequestsPerCommand) {
  auto bad = [](Bytes r, size_t at, uint8_t v) {
    r[at] = v;
    return r;
  };
  struct Case {
    const char* name;
    Bytes request;
    bool accepted;
    int state;  // after it, -1 unchecked
  };
  const Case cases[] = {
      {"header", Req(0x81, 0x100, 0), true, kReady},
      {"table sector first half", Req(0x81, 0, 16, {0, 0, 0, 2}), true, kReady},
      {"table sector at 512", Req(0x81, 0, 16, {0, 2, 0, 2}), true, kReady},
      {"table sector at 100", Req(0x81, 0, 16, {100, 0, 0, 2}), true, kError},
      {"table sector of 256 bytes", Req(0x81, 0, 16, {0, 0, 0, 1}), true, kError},
      {"part 2", Req(0x81, 0, 16, {2, 1}), true, kReady},
      {"part 3", Req(0x81, 0, 16, {3, 1}), true, kError},
      {"two parts at once", Req(0x81, 0, 16, {0, 2}), true, kError},
      {"new file read", Req(0x81, 0x202, 300, {1, 0, 0, 0, 1}), true, kReady},
      {"new file read from part 3", Req(0x81, 0x202, 300, {1, 0, 0, 0, 3}), true, kError},
      {"old file read on the new generation", Req(0x81, 0x200, 300, {1, 0, 0, 0}), true, kError},
      {"read with a 3-byte tail", Req(0x81, 0, 16, {0, 0, 0}), false, -1},
      {"start writing folder 4", Req(0x82, 0x104, 0), true, kReady},
      {"start writing folder 5", Req(0x82, 0x105, 0), true, kError},
      {"parameter block unannounced", Req(0x82, 0x300, 0), true, kError},
      {"status as a request", Req(0x83, 0, 0), true, -1},
      {"abort", Req(0x84, 0, 0), true, kIdle},
      {"abort with a tail", Req(0x84, 0, 0, {0, 0}), false, -1},
      {"delete file 1 of folder 0", Req(0x85, 0x100, 0x0001), true, kReady},
      {"delete file 0 (no such number)", Req(0x85, 0x100, 0x0000), true, kError},
      {"delete file 9 of folder 0", Req(0x85, 0x100, 0x0009), true, kError},
      {"delete in folder 5", Req(0x85, 0x100, 0x0501), true, kError},
      {"delete all", Req(0x85, 0x102, 1), true, kReady},
      {"delete all, bad parameter", Req(0x85, 0x102, 0), true, kError},
      {"protect", Req(0x86, 0x100, 0x0001), true, kReady},
      {"unprotect", Req(0x86, 0, 0x0001), true, kReady},
      {"protect with value 0x101", Req(0x86, 0x101, 0x0001), true, kError},
      {"unknown command", Req(0x87, 0, 0), true, kError},
      {"header word", bad(Req(0x81, 0x100, 0), 0, 0x21), false, -1},
      {"request type", bad(Req(0x81, 0x100, 0), 4, 3), false, -1},
      {"byte 8", bad(Req(0x81, 0x100, 0), 8, 1), false, -1},
      {"reserved words are not significant", bad(bad(Req(0x81, 0x100, 0), 2, 0x77), 15, 0x55), true, kReady},
      {"short", Bytes(12, 0), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedRecorder sim(Content(50, 3));
    Host host(sim);
    EXPECT_EQ(host.Send(c.request), c.accepted);
    if (c.state >= 0) {
      EXPECT_EQ(host.Status(), c.state);
    }
    const auto log = sim.Requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().code, kUsbSendRequest);
    EXPECT_EQ(log.front().bytes, c.request);
  }
}

// Busy replies, queued replies, the error state until an abort, idle after
// an abort, and the generation byte in every reply.
TEST(SimulatedDevice, StatusSequences) {
  SimulatedRecorder sim(Content(70, 1));
  Host host(sim);
  int generation = 0;
  EXPECT_EQ(host.Status(nullptr, &generation), kReady);
  EXPECT_EQ(generation, 70);

  sim.SetBusyPolls(2);
  ASSERT_TRUE(host.Send(Req(0x86, 0x100, 0x0001)));
  EXPECT_EQ(host.Status(), kBusy);
  EXPECT_EQ(host.Status(), kBusy);
  EXPECT_EQ(host.Status(), kReady);
  EXPECT_EQ(host.Status(), kReady);

  sim.QueueStatus({221, 222});
  EXPECT_EQ(host.Status(), 221);
  EXPECT_EQ(host.Status(), 222);
  EXPECT_EQ(host.Status(), kReady);

  sim.SetBusyPolls(0);
  sim.ReportError(0x81);
  ASSERT_TRUE(host.Send(Req(0x86, 0, 0x0001)));  // not the command the error waits for
  EXPECT_EQ(host.Status(), kReady);
  ASSERT_TRUE(host.Send(Req(0x81, 0x100, 0)));
  EXPECT_EQ(host.Status(), kError);
  EXPECT_TRUE(host.Read(256).empty());  // nothing was made ready
  ASSERT_TRUE(host.Send(Req(0x81, 0x100, 0)));
  EXPECT_EQ(host.Status(), kError);  // ignored until an abort
  EXPECT_TRUE(host.Read(256).empty());
  ASSERT_TRUE(host.Send(Req(0x84, 0, 0)));
  EXPECT_EQ(host.Status(), kIdle);
  ASSERT_TRUE(host.Send(Req(0x81, 0x100, 0)));
  EXPECT_EQ(host.Status(), kReady);  // the error came once

  ASSERT_TRUE(host.Send(Req(0x87, 0, 0)));
  EXPECT_EQ(host.Status(), kError);
  EXPECT_EQ(host.Status(), kError);  // until an abort
  ASSERT_TRUE(host.Send(Req(0x84, 0, 0)));
  EXPECT_EQ(host.Status(), kIdle);
  EXPECT_EQ(host.Status(), kIdle);
  ASSERT_TRUE(host.Send(Req(0x81, 0x100, 0)));
  EXPECT_EQ(host.Status(), kReady);

  // A stalled recorder stays busy, even after an abort.
  sim.SetStalled(true);
  ASSERT_TRUE(host.Send(Req(0x84, 0, 0)));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(host.Status(), kBusy);
  sim.SetStalled(false);
  EXPECT_EQ(host.Status(), kIdle);
  EXPECT_EQ(sim.StatusReads(), 24);
}

// Old generation: the block count streams clusters from the start sector;
// the file's bytes begin at its start unit. New generation: units from
// (sector, part), 528 bytes in transfer modes 0, 8 and 10 of types 4 and 8.
TEST(SimulatedDevice, FileReads) {
  struct Case {
    int generation;
    uint8_t mode;
    size_t size;
    int startOffset;
  };
  const Case cases[] = {
      {1, 1, 3000, 0},    // clusters of 2 blocks
      {1, 2, 3000, 20},   // starting in the second block
      {3, 0, 9000, 0},    // clusters of 4 blocks
      {3, 1, 9000, 40},   // starting in the third block
      {3, 1, 64, 63},     // a file in the last unit of one cluster and the next
      {20, 1, 2000, 5},
      {50, 0, 528 * 4, 0},
      {50, 2, 5000, 0},
      {70, 10, 6000, 0},
      {70, 9, 6000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "generation " << c.generation << " mode " << int(c.mode) << " start "
                                    << c.startOffset);
    SimRecorderContent content = Content(c.generation, 1, c.mode);
    SimRecording rec = Rec("x", c.size, c.mode, 77);
    rec.startOffset = c.startOffset;
    content.folders[0].push_back(rec);
    SimulatedRecorder sim(content);
    Host host(sim);
    const Bytes truth = sim.Files(0)[1].data;
    Bytes r = host.Record(0, 1);
    Bytes stream;
    size_t lead;
    if (!sim.IsNewGeneration()) {
      const uint32_t k = c.generation <= 1 ? 2 : 4;
      const uint32_t last = Triple(r, 15, 1) - 1;
      const uint32_t blocks = k * (Triple(r, 48, 2) - 1) + last / 16 + 1;
      ASSERT_TRUE(host.Send(Req(0x81, 0x200, uint16_t(Triple(r, 0, 2)), Le(blocks, 4))));
      EXPECT_EQ(host.Status(), kReady);
      stream = host.Read(blocks * 512);
      EXPECT_EQ(stream.size(), blocks * 512);
      lead = static_cast<size_t>(c.startOffset) * 32;
    } else {
      const uint32_t units = Triple(r, 54, 4);
      const uint32_t unit = sim.RecorderType() != 1 && (c.mode == 0 || c.mode == 8 || c.mode == 10) ? 528 : 512;
      const uint8_t transfer = sim.RecorderType() == 1 ? 0 : c.mode;
      Bytes tail = Le(units, 4);
      tail.push_back(uint8_t(Triple(r, 6, 1)));
      ASSERT_TRUE(host.Send(Req(0x81, uint16_t(0x200 + transfer), uint16_t(Triple(r, 0, 2)), tail)));
      EXPECT_EQ(host.Status(), kReady);
      stream = host.Read(units * unit, unit == 528 ? 528 : 256);
      EXPECT_EQ(stream.size(), units * unit);
      lead = static_cast<size_t>(c.startOffset) * 16;
    }
    ASSERT_GE(stream.size(), lead + truth.size());
    EXPECT_EQ(Bytes(stream.begin() + lead, stream.begin() + lead + truth.size()), truth);
    EXPECT_TRUE(std::all_of(stream.begin(), stream.begin() + lead, [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(host.Read(1).empty());  // nothing past the count
  }
}

// A read of 512 bytes comes as two of 256; a 528-byte unit in one read.
TEST(SimulatedDevice, ReadsStopAtSectorParts) {
  SimulatedRecorder sim(Content(50, 0));
  Host host(sim);
  ASSERT_TRUE(host.Send(Req(0x81, 0, 16, {0, 0, 0, 2})));  // new generation: 1024 bytes
  host.Status();
  uint8_t buffer[2048];
  size_t got = 0;
  ASSERT_TRUE(sim.Read(host.ReadPipe(), buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 512u);
  ASSERT_TRUE(sim.Read(host.ReadPipe(), buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 512u);
  EXPECT_FALSE(sim.Read(host.ReadPipe(), buffer, sizeof buffer, &got));
}

// The write sequence: open a file, its data, the parameter block
// announced, sent and closed by a zero-length packet; then it is the last
// file of its folder, as the block describes it.
TEST(SimulatedDevice, WriteSequence) {
  struct Case {
    int generation;
    uint8_t transfer, mode;
    size_t packet;
    size_t protectAt, modeAt;
  };
  const Case cases[] = {
      {3, 0, 1, 256, 44, 45},
      {20, 0, 0, 256, 40, 41},
      {50, 0, 0, 528, 40, 41},
      {70, 9, 9, 256, 40, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    SimulatedRecorder sim(Content(c.generation, 2, c.mode));
    Host host(sim);
    const Bytes data = Pattern(c.packet * 5 + 40, 3);
    ASSERT_TRUE(host.Send(Req(0x82, 0x101, c.transfer)));
    EXPECT_EQ(host.Status(), kReady);
    for (size_t at = 0; at < data.size(); at += c.packet)
      ASSERT_TRUE(host.Write(Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + c.packet))));
    ASSERT_TRUE(host.Write({}));
    EXPECT_EQ(host.Status(), kReady);
    ASSERT_TRUE(host.Send(Req(0x82, 0x200, 0)));
    EXPECT_EQ(host.Status(), kReady);
    ASSERT_TRUE(host.Send(Req(0x82, 0x300, 0)));
    Bytes block(64, 0);
    block[0] = 0xE8, block[1] = 0x07, block[2] = 12, block[3] = 24, block[4] = 18, block[5] = 5;  // 2024-12-24 18:05
    const std::string title = "Dictation\\Part";
    std::copy(title.begin(), title.end(), block.begin() + 6);
    block[38] = 1;
    block[c.protectAt] = 1;
    block[c.modeAt] = c.mode;
    ASSERT_TRUE(host.Write(block));
    EXPECT_EQ(host.Status(), kBusy);  // waiting for the end of the transfer
    EXPECT_EQ(sim.Files(1).size(), 0u);
    ASSERT_TRUE(host.Write({}));
    EXPECT_EQ(host.Status(), kReady);

    auto files = sim.Files(1);
    ASSERT_EQ(files.size(), 1u);
    const SimRecording& f = files[0];
    EXPECT_EQ(f.title, title);
    EXPECT_EQ(f.titleKind0, 1);
    EXPECT_EQ(f.titleKind1, 0);
    EXPECT_EQ(f.year, 2024);
    EXPECT_EQ(f.month, 12);
    EXPECT_EQ(f.day, 24);
    EXPECT_EQ(f.hour, 18);
    EXPECT_EQ(f.minute, 5);
    EXPECT_TRUE(f.isProtected);
    EXPECT_EQ(f.modeCode, c.mode);
    ASSERT_GE(f.data.size(), data.size());
    EXPECT_EQ(Bytes(f.data.begin(), f.data.begin() + data.size()), data);
    // In the catalogue, protected.
    Bytes header = host.Header();
    EXPECT_EQ(Triple(header, host.DescriptorAt(1), 1), 1u);
    EXPECT_EQ(Triple(header, host.DescriptorAt(1) + 3, 1), 1u);
    const std::vector<size_t> packets = sim.WritePackets();
    EXPECT_EQ(packets.front(), c.packet);
    EXPECT_EQ(std::count(packets.begin(), packets.end(), 0u), 2);
  }
}

// A write broken off never becomes a recording: aborted before the end of
// the parameter block, a parameter block of the wrong size, another
// command in between, a write pipe gone.
TEST(SimulatedDevice, BrokenWritesStoreNothing) {
  enum Break { AbortBeforeEnd, ShortBlock, OtherCommand, DeviceGone };
  for (Break b : {AbortBeforeEnd, ShortBlock, OtherCommand, DeviceGone}) {
    SCOPED_TRACE(b);
    SimulatedRecorder sim(Content(50, 1));
    Host host(sim);
    ASSERT_TRUE(host.Send(Req(0x82, 0x100, 2)));
    ASSERT_TRUE(host.Write(Pattern(256, 1)));
    if (b == OtherCommand) {
      ASSERT_TRUE(host.Send(Req(0x81, 0x100, 0)));
    }
    if (b == DeviceGone) sim.Detach();
    host.Send(Req(0x82, 0x200, 0));
    host.Send(Req(0x82, 0x300, 0));
    host.Write(Bytes(b == ShortBlock ? 60 : 64, 0));
    if (b == AbortBeforeEnd) {
      ASSERT_TRUE(host.Send(Req(0x84, 0, 0)));
    }
    host.Write({});
    if (b == DeviceGone) {
      sim.Attach();
      host.Open();
    }
    EXPECT_EQ(sim.Files(0).size(), 1u);
  }
}

// Delete renumbers the later files; delete-all empties every folder and
// frees the space; protection follows its file.
TEST(SimulatedDevice, DeleteRenumbersAndProtectFollows) {
  SimRecorderContent content = Content(3, 10);
  content.folders.push_back({Rec("other", 100, 1, 0)});
  content.folders[0][5].isProtected = true;
  SimulatedRecorder sim(content);
  Host host(sim);
  const uint32_t freeBefore = sim.FreeKBytes();
  ASSERT_TRUE(host.Send(Req(0x85, 0x100, 0x0004)));  // file 3 of folder 0
  EXPECT_EQ(host.Status(), kReady);
  EXPECT_EQ(Titles(sim, 0), (std::vector<std::string>{"F0", "F1", "F2", "F4", "F5", "F6", "F7", "F8", "F9"}));
  EXPECT_GT(sim.FreeKBytes(), freeBefore);
  Bytes header = host.Header();
  EXPECT_EQ(Triple(header, 135, 1), 9u);
  EXPECT_EQ(Triple(header, 138, 1), 1u << 4);  // the protected file is now file 4
  for (int i : {3, 8}) {
    Bytes r = host.Record(0, i);
    EXPECT_EQ(r[54 + 1], '0' + (i + 1));
  }
  EXPECT_TRUE(host.Send(Req(0x85, 0x100, 0x0005)));  // the protected file: the device does not refuse it
  EXPECT_EQ(host.Status(), kReady);
  EXPECT_EQ(sim.Files(0).size(), 8u);

  ASSERT_TRUE(host.Send(Req(0x86, 0x100, 0x0101)));  // protect file 0 of folder 1
  EXPECT_EQ(host.Status(), kReady);
  EXPECT_TRUE(sim.Files(1)[0].isProtected);
  EXPECT_EQ(Triple(host.Header(), 135 + 48 + 3, 1), 1u);

  ASSERT_TRUE(host.Send(Req(0x85, 0x102, 1)));
  EXPECT_EQ(host.Status(), kReady);
  header = host.Header();
  for (int f = 0; f < 5; ++f) EXPECT_EQ(Triple(header, 135 + f * 48, 1), 0u);
  SimRecorderContent empty;
  empty.generation = 3;
  EXPECT_EQ(sim.FreeKBytes(), SimulatedRecorder(empty).FreeKBytes());
  // New files reuse the freed space and record slots.
  EXPECT_TRUE(sim.AddFile(2, Rec("again", 100, 1, 0)));
  EXPECT_EQ(host.Record(2, 0)[54], 'a');
}

// Faults: a failed control call, failed read, failed write, short status
// reply, the device gone now or part-way, each once where it is one-shot.
TEST(SimulatedDevice, InjectedFaults) {
  SimulatedRecorder sim(Content(50, 1));
  Host host(sim);
  size_t size = 0;

  sim.FailControl(0x83, 1);  // the second status read
  EXPECT_EQ(host.Status(), kReady);
  EXPECT_EQ(host.Status(), -1);
  EXPECT_EQ(host.Status(), kReady);
  sim.FailControl();
  uint8_t out[4];
  EXPECT_FALSE(sim.Control(host.ReadPipe(), kUsbPing, nullptr, 0, out, 4, &size));
  EXPECT_TRUE(sim.Control(host.ReadPipe(), kUsbPing, nullptr, 0, out, 4, &size));
  sim.FailControl(0x81);
  EXPECT_TRUE(host.Send(Req(0x86, 0, 1)));
  EXPECT_FALSE(host.Send(Req(0x81, 0x100, 0)));

  // Short replies leave the rest of the buffer as it was (0x12, 0x34).
  int generation = 0;
  sim.ShortStatus(0);
  EXPECT_EQ(host.Status(&size, &generation), 0x12);
  EXPECT_EQ(size, 0u);
  sim.ShortStatus(1);
  EXPECT_EQ(host.Status(&size, &generation), kReady);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(generation, 0x34);
  EXPECT_EQ(host.Status(&size, &generation), kReady);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(generation, 50);

  sim.FailRead(1);
  ASSERT_TRUE(host.Send(Req(0x81, 0x100, 0)));
  EXPECT_EQ(host.Read(512).size(), 256u);
  EXPECT_EQ(host.Read(256).size(), 256u);  // the failed read took nothing

  sim.FailWrite();
  ASSERT_TRUE(host.Send(Req(0x82, 0x100, 0)));
  EXPECT_FALSE(host.Write(Bytes(256, 1)));
  EXPECT_TRUE(host.Write(Bytes(256, 1)));
  ASSERT_TRUE(host.Send(Req(0x84, 0, 0)));

  // Gone part-way through a read: three more calls work.
  ASSERT_TRUE(host.Send(Req(0x81, 0x100, 0)));
  sim.DetachAfter(3);
  EXPECT_EQ(host.Status(), kReady);
  EXPECT_EQ(host.Read(512, 256).size(), 512u);
  EXPECT_EQ(host.Status(), -1);
  EXPECT_FALSE(sim.IsAttached());
  EXPECT_TRUE(sim.EnumerateInterfaces(kRecorderInterfaceClass).empty());
  EXPECT_EQ(sim.Open(std::string(SimulatedRecorder::kInterfacePath) + kReadPipeName), kInvalidUsbHandle);
  EXPECT_FALSE(sim.Control(host.ReadPipe(), kUsbPing, nullptr, 0, out, 4, &size));
  sim.Attach();
  EXPECT_EQ(host.Status(), -1);  // handles of before stay dead
  host.Open();
  EXPECT_EQ(host.Status(), kReady);
  EXPECT_EQ(sim.Files(0).size(), 1u);
}

// Copies of a stored field: one copy wrong still leaves two that agree;
// two wrong leave three that all differ; a value set in all three reads
// as stored (garbage the program has to check).
TEST(SimulatedDevice, CorruptedCopies) {
  struct Case {
    const char* name;
    SimTriple field;
    size_t at;  // where the field is found in the bytes the test reads
  };
  for (int generation : {3, 50}) {
    SimulatedRecorder sim(Content(generation, 3));
    Host host(sim);
    const bool isNew = sim.IsNewGeneration();
    const Case cases[] = {
        {"folder count", {SimArea::Header, 0, 0, int(host.DescriptorAt(0)), 1}, 0},
        {"free part A", {SimArea::Header, 0, 0, isNew ? 24 : 27, 2}, 1},
        {"record sector of file 2", {SimArea::FolderTable, 0, 0, isNew ? 2 * 9 : 3 + 2 * 6, isNew ? 1 : 2}, 2},
        {"year of file 1", {SimArea::Record, 0, 1, isNew ? 33 : 27, 2}, 3},
        {"title block of file 1", {SimArea::Record, 0, 1, isNew ? 66 : 54, isNew ? 34 : 38}, 4},
    };
    auto read = [&](const Case& c) {
      Bytes header = host.Header();
      if (c.at <= 1) return header;
      if (c.at == 2) {
        int sector = int(Triple(header, host.DescriptorAt(0) + 42, 2));
        return isNew ? host.NewSector(sector) : host.OldSector(sector);
      }
      return host.Record(0, 1);
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << generation << " " << c.name);
      const Bytes clean = read(c);
      auto copy = [&](const Bytes& s, int k) {
        return Bytes(s.begin() + c.field.offset + k * c.field.size, s.begin() + c.field.offset + (k + 1) * c.field.size);
      };
      for (unsigned mask : {1u, 2u, 4u}) {
        sim.CorruptTriple(c.field, mask);
        Bytes s = read(c);
        sim.ClearPatches();
        int agree = (copy(s, 0) == copy(s, 1)) + (copy(s, 1) == copy(s, 2)) + (copy(s, 0) == copy(s, 2));
        EXPECT_EQ(agree, 1) << mask;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(copy(s, k) == copy(clean, k), !(mask & (1u << k)));
      }
      for (unsigned mask : {3u, 5u, 6u}) {
        sim.CorruptTriple(c.field, mask);
        Bytes s = read(c);
        sim.ClearPatches();
        EXPECT_NE(copy(s, 0), copy(s, 1));
        EXPECT_NE(copy(s, 1), copy(s, 2));
        EXPECT_NE(copy(s, 0), copy(s, 2));
      }
    }
    // A count of 120 in all three copies, and a record slot past 2.
    sim.SetTriple({SimArea::Header, 0, 0, int(host.DescriptorAt(0)), 1}, 120);
    sim.SetTriple({SimArea::FolderTable, 0, 0, isNew ? 6 : 597, 1}, 7);
    Bytes header = host.Header();
    EXPECT_EQ(Triple(header, host.DescriptorAt(0), 1), 120u);
    int sector = int(Triple(header, host.DescriptorAt(0) + 42, 2));
    Bytes table = isNew ? host.NewSector(sector) : host.OldSector(sector);
    EXPECT_EQ(Triple(table, isNew ? 6 : 597, 1), 7u);
    EXPECT_EQ(sim.Files(0).size(), 3u);  // the content itself is unchanged
  }
}

}  // namespace
}  // namespace orv

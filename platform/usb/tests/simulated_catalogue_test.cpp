// The simulated recorder's catalogue sectors against the stored layouts of
// both generations, its free capacity, its description files and its audio.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/codecs/trc.h"
#include "platform/settings/settings.h"
#include "platform/usb/simulated_recorder.h"
#include "platform/usb/tests/usb_test_host.h"

namespace orv {
namespace {

using namespace usbtest;

SimRecording Rec(const std::string& title, size_t size, uint8_t mode, uint8_t seed) {
  SimRecording r;
  r.title = title;
  r.modeCode = mode;
  r.seconds = 75;
  r.year = 2024, r.month = 5, r.day = 17, r.hour = 9, r.minute = 41;
  r.data = Pattern(size, seed);
  return r;
}

// Old generation (cluster of 4 blocks): header, folder table and records,
// every field three times at the offsets the program reads.
TEST(SimulatedCatalogue, OldGenerationSectors) {
  SimRecorderContent content;
  content.generation = 3;
  content.capacityKB = 4096;
  SimRecording a = Rec("Meeting\\Room 2", 5000, 1, 1);
  a.startOffset = 37;  // third block of the first cluster
  SimRecording b = Rec("Memo", 100, 0, 2);
  b.isProtected = true;
  b.titleKind0 = 0, b.titleKind1 = 1;
  content.folders = {{a, b}, {}, {Rec("Call", 2048, 2, 3)}};
  SimulatedRecorder sim(content);
  Host host(sim);

  Bytes header = host.Header();
  EXPECT_EQ(Triple(header, 0, 1), 0x0Au);
  // Free capacity: parts A and B, doubled from generation byte 2 on.
  EXPECT_EQ((Triple(header, 27, 2) + Triple(header, 33, 2)) * 2, sim.FreeKBytes());
  EXPECT_EQ(Triple(header, 135, 1), 2u);                 // folder 0: two files
  EXPECT_EQ(Triple(header, 135 + 3, 1), 0b10u);          // file 1 protected
  EXPECT_EQ(Triple(header, 135 + 2 * 48, 1), 1u);        // folder 2
  EXPECT_EQ(Triple(header, 135 + 48, 1), 0u);

  Bytes table = host.OldSector(static_cast<int>(Triple(header, 135 + 42, 2)));
  EXPECT_EQ(Triple(table, 0, 1), 0x0Bu);
  int sector = static_cast<int>(Triple(table, 3, 2));
  EXPECT_LE(Triple(table, 597, 1), 2u);
  EXPECT_EQ(Triple(host.OldSector(sector), 0, 1), 0x0Cu);

  const std::vector<SimRecording> files = sim.Files(0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Bytes r = host.Record(0, i);
    const SimRecording& f = files[i];
    uint32_t start = Triple(r, 0, 2), s = Triple(r, 6, 1), end = Triple(r, 9, 2), e = Triple(r, 15, 1);
    uint32_t clusters = Triple(r, 48, 2);
    EXPECT_EQ(s, static_cast<uint32_t>(f.startOffset));
    EXPECT_EQ(start % 4, 0u);
    EXPECT_EQ(end, start + 4 * (clusters - 1) + (e - 1) / 16);  // the block of the last unit
    EXPECT_EQ((int64_t(e) - s) * 32 + 2048 * (int64_t(clusters) - 1), int64_t(f.data.size()));
    EXPECT_EQ(Triple(r, 18, 2) * 60 + Triple(r, 24, 1), 75u);
    EXPECT_EQ(Triple(r, 27, 2), 2024u);
    EXPECT_EQ(Triple(r, 33, 1), 5u);
    EXPECT_EQ(Triple(r, 36, 1), 17u);
    EXPECT_EQ(Triple(r, 39, 1), 9u);
    EXPECT_EQ(Triple(r, 42, 1), 41u);
    EXPECT_EQ(Triple(r, 45, 1) & 15, f.modeCode);
    for (int c = 1; c < 3; ++c) EXPECT_TRUE(std::equal(r.begin() + 54, r.begin() + 92, r.begin() + 54 + c * 38));
    EXPECT_EQ(std::string(r.begin() + 54, r.begin() + 54 + f.title.size()), f.title);
    EXPECT_EQ(r[54 + 32], f.titleKind0);
    EXPECT_EQ(r[54 + 33], f.titleKind1);
  }
  Bytes padded = Pattern(5000, 1);
  padded.resize(5024, 0);  // whole units of 32
  EXPECT_EQ(files[0].data, padded);
}

// New generation: five descriptors for types 4 and 8 (four for type 1),
// the sector table behind them, folder tables in three parts, records
// found by code, part and slot.
TEST(SimulatedCatalogue, NewGenerationSectors) {
  struct Case {
    int generation;
    uint8_t mode;
    size_t size;
    int startOffset;
    uint32_t units, endOffset, stored;  // expected
    uint32_t whole, piece;
  };
  const Case cases[] = {
      {20, 1, 1088, 4, 3, 7, 1088, 512, 16},  // type 1: 16 x 4 + 512 x 2
      {32, 2, 40, 0, 1, 2, 48, 512, 16},
      {50, 0, 528 * 3, 0, 3, 23, 528 * 3, 528, 22},
      {50, 1, 512 * 2 + 18 * 5, 0, 3, 4, 512 * 2 + 18 * 5, 512, 18},
      {50, 2, 512, 0, 2, 0, 536, 512, 24},  // a full block does not fit 24-byte pieces
      {70, 9, 100, 0, 1, 2, 108, 512, 36},
      {70, 10, 528 + 1, 0, 2, 0, 528 + 48, 528, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "generation " << c.generation << " mode " << int(c.mode));
    SimRecording rec = Rec("Note", c.size, c.mode, 9);
    rec.startOffset = c.startOffset;
    SimRecording other = Rec("Other", 700, c.mode, 4);
    SimRecorderContent content;
    content.generation = c.generation;
    content.folders = {{other}, {}, {}, {other, rec}};
    SimulatedRecorder sim(content);
    Host host(sim);
    const int folders = c.generation >= 48 ? 5 : 4;
    ASSERT_EQ(sim.FolderCount(), folders);

    Bytes header = host.Header();
    const uint32_t factor = c.generation == 32 ? 8 : 16;
    EXPECT_EQ((Triple(header, 24, 2) + Triple(header, 30, 2)) * factor, sim.FreeKBytes());
    EXPECT_EQ(Triple(header, 54 + 3 * 48, 1), 2u);
    // The sector table starts right after the last descriptor.
    for (int j = 0; (54 + folders * 48) + j * 6 + 6 <= 512; ++j) Triple(header, 54 + folders * 48 + j * 6, 2);

    Bytes r = host.Record(3, 1);
    uint32_t start = Triple(r, 0, 2), startPart = Triple(r, 6, 1), end = Triple(r, 12, 2), endPart = Triple(r, 18, 1);
    uint32_t units = Triple(r, 54, 4);
    EXPECT_EQ(Triple(r, 9, 1), static_cast<uint32_t>(c.startOffset));
    EXPECT_EQ(Triple(r, 21, 1), c.endOffset);
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(end * 3 + endPart, start * 3 + startPart + units - 1);
    EXPECT_EQ(c.piece * (c.endOffset - c.startOffset + 1) + c.whole * (units - 1), c.stored);
    EXPECT_EQ(Triple(r, 24, 2) * 60 + Triple(r, 30, 1), 75u);
    EXPECT_EQ(Triple(r, 33, 2), 2024u);
    EXPECT_EQ(Triple(r, 48, 1), 41u);
    EXPECT_EQ(Triple(r, 51, 1), c.mode);
    for (int k = 1; k < 3; ++k) EXPECT_TRUE(std::equal(r.begin() + 66, r.begin() + 100, r.begin() + 66 + k * 34));
    EXPECT_EQ(std::string(r.begin() + 66, r.begin() + 70), "Note");
    EXPECT_EQ(r[66 + 32], 1);
    ASSERT_EQ(sim.Files(3)[1].data.size(), c.stored);
  }
}

// A full folder spreads over the three parts of the new folder table.
TEST(SimulatedCatalogue, NinetyNineFilesInThreeParts) {
  SimRecorderContent content;
  content.generation = 64;
  content.folders.resize(5);
  for (int i = 0; i < 99; ++i) content.folders[4].push_back(Rec("F" + std::to_string(i), 60, 1, 0));
  SimulatedRecorder sim(content);
  Host host(sim);
  for (int i : {0, 32, 33, 65, 66, 98}) {
    Bytes r = host.Record(4, i);
    EXPECT_EQ(std::string(r.begin() + 66, r.begin() + 66 + 1 + std::to_string(i).size()), "F" + std::to_string(i));
  }
  EXPECT_FALSE(sim.AddFile(4, Rec("one more", 60, 1, 0)));
}

// Free capacity: generation byte 3 doubles the parts; 2048 KB are 1024 in
// the parts; a full recorder reads 0; recordings take their clusters.
TEST(SimulatedCatalogue, FreeCapacity) {
  SimRecorderContent content;
  content.generation = 3;
  content.capacityKB = 2048;
  {
    SimulatedRecorder sim(content);
    Bytes header = Host(sim).Header();
    EXPECT_EQ(Triple(header, 27, 2) + Triple(header, 33, 2), 1024u);
    EXPECT_EQ(sim.FreeKBytes(), 2048u);
    EXPECT_TRUE(sim.AddFile(0, Rec("a", 2049, 1, 0)));  // two clusters of 2 KB
    EXPECT_EQ(sim.FreeKBytes(), 2044u);
    EXPECT_FALSE(sim.AddFile(1, Rec("too big", 2048 * 1024, 1, 0)));
  }
  content.generation = 1;  // clusters of 1 KB, parts not doubled
  {
    SimulatedRecorder sim(content);
    EXPECT_TRUE(sim.AddFile(0, Rec("a", 1025, 1, 0)));
    Bytes header = Host(sim).Header();
    EXPECT_EQ(Triple(header, 27, 2) + Triple(header, 33, 2), 2046u);
  }
  content.generation = 32;  // parts count 8 KB
  content.capacityKB = 8192;
  {
    SimulatedRecorder sim(content);
    Bytes header = Host(sim).Header();
    EXPECT_EQ(Triple(header, 24, 2) + Triple(header, 30, 2), 1024u);
    EXPECT_NE(Triple(header, 30, 2), 0u);  // both parts count
  }
}

// What the recorder cannot hold is refused when it is described.
TEST(SimulatedCatalogue, RefusedContent) {
  auto make = [](int generation, std::vector<std::vector<SimRecording>> folders) {
    SimRecorderContent content;
    content.generation = generation;
    content.folders = std::move(folders);
    SimulatedRecorder sim(content);
  };
  SimRecording trc = Rec("x", 10, 5, 0);  // no TRC mode 5
  EXPECT_THROW(make(50, {{trc}}), std::invalid_argument);
  trc.modeCode = 8;  // stereo on a mono recorder
  EXPECT_THROW(make(50, {{trc}}), std::invalid_argument);
  SimRecording offset = Rec("x", 10, 1, 0);
  offset.startOffset = 64;
  EXPECT_THROW(make(3, {{offset}}), std::invalid_argument);
  EXPECT_THROW(make(20, {{}, {}, {}, {}, {Rec("x", 10, 1, 0)}}), std::invalid_argument);  // a fifth folder on type 1
  EXPECT_THROW(make(300, {}), std::invalid_argument);
  EXPECT_NO_THROW(make(70, {{}, {}, {}, {}, {Rec("x", 10, 10, 0)}}));
}

// Recorder audio: sizes by mode, TRC frames laid out in the recorder's
// blocks with padding and the tails that hold no audio, and frames that
// decode to sound.
TEST(SimulatedAudio, BlockLayouts) {
  struct Case {
    int type, mode;
    int seconds;            // enough for 33 blocks
    size_t bytesPerSecond;  // ADPCM1; TRC is checked by blocks
    size_t block, tail;     // TRC block size; bytes of audio in blocks 0 and 31
    int frame;
  };
  const Case cases[] = {
      {1, 0, 2, 1250, 0, 0, 0}, {1, 1, 2, 4000, 0, 0, 0}, {1, 2, 2, 8000, 0, 0, 0},
      {4, 0, 32, 0, 528, 506, 11}, {4, 1, 19, 0, 512, 504, 18}, {4, 2, 10, 0, 512, 504, 24},
      {8, 8, 16, 0, 528, 506, 22}, {8, 9, 10, 0, 512, 504, 36}, {8, 10, 5, 0, 528, 480, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
    Bytes audio = MakeRecorderAudio(c.type, c.mode, c.seconds);
    if (c.type == 1) {
      EXPECT_EQ(audio.size(), c.seconds * c.bytesPerSecond);
      continue;
    }
    ASSERT_GT(audio.size(), 33 * c.block);
    for (size_t block : {0u, 1u, 31u, 32u}) {
      const uint8_t* b = &audio[block * c.block];
      const bool shortened = block % 32 == 0 || block % 32 == 31;
      const size_t audible = shortened && c.tail % c.frame == 0 ? c.tail : c.block / c.frame * c.frame;
      for (size_t at = 0; at < audible; at += c.frame) EXPECT_NE(b[at] & 0xC0, 0xC0) << block << "@" << at;
      for (size_t at = audible; at < c.block; ++at)
        EXPECT_EQ(b[at], audible < c.block / c.frame * c.frame ? 0x00 : 0xFF) << block << "@" << at;
    }
  }
  // Frames of the tone decode to sound.
  Bytes hq = MakeRecorderAudio(4, 2, 1);
  TrcHandle decoder = trcOpen("trcL.dll");
  vInitDecoder(decoder.get());
  int16_t pcm[kTrcFrameSamples];
  int peak = 0;
  for (size_t at = 0; at + 24 <= 504 * 2; at += 24) {
    vDecode(decoder.get(), pcm, &hq[at + at / 504 * 8], 24);
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
  }
  EXPECT_GT(peak, 1000);
}

void WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(SimulatorDescription, LoadsContent) {
  QTemporaryDir dir;
  WriteText(dir.filePath("raw.bin"), QByteArray(1000, 'x'));
  WriteText(dir.filePath("rec.json"), R"({
    "generation": 64, "capacityKB": 8192,
    "folders": [
      [ { "title": "Meeting", "date": "2024-05-01 10:30", "mode": 10, "seconds": 3, "protected": true },
        { "title": "Caf\u00e9", "titleKind": [0, 1], "mode": 1, "dataFile": "raw.bin" } ],
      [], [], [],
      [ { } ]
    ] })");
  std::string error;
  auto sim = LoadSimulatedRecorder(dir.filePath("rec.json").toStdString(), &error);
  ASSERT_TRUE(sim) << error;
  EXPECT_EQ(sim->RecorderType(), 8);
  auto first = sim->Files(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].title, "Meeting");
  EXPECT_EQ(first[0].year, 2024);
  EXPECT_EQ(first[0].minute, 30);
  EXPECT_TRUE(first[0].isProtected);
  EXPECT_EQ(first[0].seconds, 3);
  EXPECT_NEAR(first[0].data.size(), 3 * 78975.0 / 22, 1056);
  EXPECT_EQ(first[1].title, "Caf\xe9");
  EXPECT_EQ(first[1].titleKind0, 0);
  EXPECT_EQ(first[1].seconds, 1);  // reckoned at 6400/7 bytes a second
  EXPECT_EQ(first[1].data.size(), 1016u);  // two units, the last of 28 pieces of 18
  auto last = sim->Files(4);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].seconds, 10);
  EXPECT_EQ(last[0].modeCode, 0);
}

// The description shipped for trying the program stays loadable.
TEST(SimulatorDescription, SampleLoads) {
  std::string error;
  auto sim = LoadSimulatedRecorder(ORV_USB_SAMPLE_DESCRIPTION, &error);
  ASSERT_TRUE(sim) << error;
  EXPECT_EQ(sim->Files(0).size(), 3u);
}

TEST(SimulatorDescription, RefusesBadFiles) {
  QTemporaryDir dir;
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"{ \"folders\": [ [ { \"mode\": 3 ", "not JSON"},
      {"[1, 2]", "JSON object"},
      {R"({ "generation": 256 })", "\"generation\" must be"},
      {R"({ "folders": [ 5 ] })", "folder 1 must be"},
      {R"({ "folders": [ [ { "date": "yesterday" } ] ] })", "folder 1, recording 1: \"date\""},
      {R"({ "folders": [ [ { "seconds": 1 }, { "dataFile": "missing.bin" } ] ] })", "recording 2: cannot read"},
      {R"({ "generation": 50, "folders": [ [ { "mode": 9, "seconds": 1 } ] ] })", "does not fit"},
      {R"({ "folders": [ [ { "tone": -3 } ] ] })", "\"tone\""},
  };
  for (const Case& c : cases) {
    WriteText(dir.filePath("bad.json"), c.text);
    std::string error;
    EXPECT_FALSE(LoadSimulatedRecorder(dir.filePath("bad.json").toStdString(), &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(LoadSimulatedRecorder(dir.filePath("none.json").toStdString(), &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// The profile names the description: the program's driver is then that
// recorder (chosen once per process).
TEST(SimulatorDescription, SettingPointsTheProgramAtIt) {
  QTemporaryDir dir;
  WriteText(dir.filePath("rec.json"), R"({ "generation": 10, "folders": [ [ { "title": "One", "seconds": 1 } ] ] })");
  ASSERT_TRUE(WriteProfileString("Recorder", "Simulator", dir.filePath("rec.json").toStdString()));
  IUsbDriver& driver = UsbDriver();
  auto paths = driver.EnumerateInterfaces(kRecorderInterfaceClass);
  ASSERT_EQ(paths.size(), 1u);
  UsbHandle pipe = driver.Open(paths[0] + kReadPipeName);
  EXPECT_NE(pipe, kInvalidUsbHandle);
  driver.Close(pipe);
  // A test's own driver comes first while it is installed.
  SimulatedRecorder mine(SimRecorderContent{});
  {
    ScopedUsbDriver scoped(&mine);
    EXPECT_EQ(&UsbDriver(), &mine);
  }
  EXPECT_EQ(&UsbDriver(), &driver);
}

}  // namespace
}  // namespace orv

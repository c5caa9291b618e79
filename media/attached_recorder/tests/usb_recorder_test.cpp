// The recorder end to end through the simulated recorder: connecting,
// listing both generations, reading files against what the recorder holds,
// writing, deleting and protecting, and every fault it can be given.
#include <gtest/gtest.h>

#include <functional>

#include "media/audio/device_streams.h"
#include "media/card/tests/card_fixture.h"
#include "media/attached_recorder/tests/recorder_fixture.h"
#include "media/attached_recorder/usb_transport.h"
#include "media/card/voice_drive.h"
#include "platform/errors/errors.h"

namespace {

using rectest::AttachedRecorder;
using rectest::Content;
using rectest::Recording;

// The drive "@" as the controller sees it while the recorder is attached.
struct RecorderDrive {
  RecorderDrive() {
    host.recorderAttached = true;
    drive.Load("@");
  }
  CVoiceFolder& Folder(int index) { return *drive.GetFolder(index); }
  cardtest::FakeHost host;
  CVoiceDrive drive;
};

// Reads a whole file through the recorder, `blocks` at a time.
std::vector<uint8_t> ReadAll(CUsbRecorder& recorder, int folder, int file, int blocks = 3) {
  // An empty result means that the start was refused. A read that fails midway gives a short
  // result without a sign of its own, so callers compare with the full expected bytes.
  std::vector<uint8_t> out;
  const int size = recorder.StartRead(folder, file);
  if (size <= 0) return out;
  // 528 bytes is the larger of the two block sizes, so the buffer also holds the 512-byte blocks
  // of other modes.
  std::vector<uint8_t> buffer(static_cast<size_t>(blocks) * 528);
  for (;;) {
    const int n = recorder.Read(buffer.data(), blocks);
    // Zero is the end of the file and a negative count a failure; both end the loop.
    if (n <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

TEST(UsbRecorder, ConnectPicksTheCatalogueByGeneration) {
  struct Case {
    int generation;
    bool newCatalogue;
    int type, model, folders;
  };
  // Type 1 has four folders, types 4 and 8 have five. Generations 10 and 20 share a type but not a
  // catalogue, and 70 and 90 share a type but not a model flag, so neither value can be derived
  // from the type alone.
  const Case cases[] = {{50, true, 4, 1, 5}, {10, false, 1, 0, 4}, {20, true, 1, 0, 4}, {70, true, 8, 1, 5},
                        {90, true, 8, 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.generation);
    AttachedRecorder attached(Content(c.generation, 0, 1));
    ASSERT_TRUE(attached.recorder.IsConnected());
    // The cast gives null for a catalogue of another class, which is what generation 10 must have.
    EXPECT_EQ(dynamic_cast<CUsbCatalogueV2*>(attached.recorder.Catalogue()) != nullptr, c.newCatalogue);
    EXPECT_EQ(attached.recorder.GetRecorderType(), c.type);
    EXPECT_EQ(attached.recorder.GetModelFlag(), c.model);
    RecorderDrive drive;
    EXPECT_EQ(drive.drive.GetKind(), kDriveRecorder);
    ASSERT_EQ(drive.drive.GetFolderCount(), c.folders);
    // Folder numbers start at zero and match the index, so the last of five folders is number 4.
    EXPECT_EQ(drive.Folder(c.folders - 1).GetNumber(), c.folders - 1);
    EXPECT_TRUE(drive.Folder(0).IsDevice());
    EXPECT_EQ(drive.Folder(0).GetCapacity(), 99);
    EXPECT_EQ(attached.recorder.Open(1), 1);  // presence test
  }
}

TEST(UsbRecorder, ListsBothGenerations) {
  for (int generation : {1, 5, 20, 32, 50, 70}) {
    SCOPED_TRACE(generation);
    const int type = orv::RecorderTypeOfGeneration(generation);
    orv::SimRecorderContent content;
    content.generation = generation;
    content.folders.resize(type == 1 ? 4 : 5);
    // The last folder is filled and those before it stay empty, so a listing that takes the wrong
    // folder finds nothing.
    auto& folder = content.folders[type == 1 ? 3 : 4];
    folder.push_back(Recording("Plain title", type == 1 ? 0 : 1, 700));
    // The backslash divides the stored text into title and second title: "First" and "Second" are
    // expected below.
    folder.push_back(Recording("First\\Second", type == 1 ? 2 : 2, 1500));
    folder.back().isProtected = true;
    folder.push_back(Recording("Yomi", type == 8 ? 10 : 1, 100));
    // With these two flags the same text field is a reading instead of a title, so "Yomi" must
    // arrive in m_strReading, with form 4 and an empty title.
    folder.back().titleKind0 = 0;
    folder.back().titleKind1 = 1;
    // A recording without a date: the zeros must come through as they are.
    folder.back().year = 0;
    folder.back().month = folder.back().day = folder.back().hour = folder.back().minute = 0;
    folder.push_back(Recording("Other form", 1, 64));
    // Just the second flag is changed here. The text stays a title, but the form becomes 5 instead
    // of 3.
    folder.back().titleKind1 = 1;
    AttachedRecorder attached(content);
    RecorderDrive drive;
    CVoiceFolder& f = drive.Folder(type == 1 ? 3 : 4);
    ASSERT_EQ(f.GetCount(), 4);
    // Sizes, dates and modes are compared with what the simulator holds, while the split of the
    // names is checked against the fixed table below.
    const auto truth = attached.sim.Files(f.GetNumber());
    struct Expected {
      const char *title, *title2, *reading;
      int form;
    };
    const Expected expected[] = {{"Plain title", "", "", 3},
                                 {"First", "Second", "", 3},
                                 {"", "", "Yomi", 4},
                                 {"Other form", "", "", 5}};
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      CVoiceInfo info;
      f.GetInfo(n, info);
      EXPECT_EQ(info.m_strTitle, expected[n].title);
      EXPECT_EQ(info.m_strTitle2, expected[n].title2);
      EXPECT_EQ(info.m_strReading, expected[n].reading);
      EXPECT_EQ(info.m_nNameForm, expected[n].form);
      EXPECT_EQ(f.GetNameKind(n), expected[n].form);
      EXPECT_EQ(info.m_strFolderTitle, f.GetTitle(0));
      EXPECT_EQ(info.m_nDataSize, static_cast<int>(truth[n].data.size()));
      EXPECT_EQ(info.m_nChainBytes, static_cast<int64_t>(truth[n].data.size()));
      // The recorder counts whole seconds and the program milliseconds: 12 seconds become 12000.
      EXPECT_EQ(info.m_nLength, truth[n].seconds * 1000);
      EXPECT_EQ(info.m_nYear, truth[n].year);
      EXPECT_EQ(info.m_nMinute, truth[n].minute);
      EXPECT_EQ(info.m_bProtected, truth[n].isProtected ? 1 : 0);
      EXPECT_EQ(f.IsProtected(n), truth[n].isProtected ? 1 : 0);
      // The mode starts as the listed one because KindAndModeOf leaves it alone for a code that
      // the type does not know. In that case the mode comparison passes by itself and only the
      // kind is really checked.
      int kind = 0, mode = info.m_nMode;
      usb::KindAndModeOf(type, truth[n].modeCode, kind, mode);
      EXPECT_EQ(info.m_nCodecKind, kind);
      EXPECT_EQ(info.m_nMode, mode);
    }
    EXPECT_EQ(attached.recorder.GetFreeKBytes(), static_cast<int>(attached.sim.FreeKBytes()));
    EXPECT_TRUE(attached.Shown().empty());
  }
}

TEST(UsbRecorder, ReadsExactlyTheFilesBytes) {
  struct Case {
    const char* name;
    int generation, modeCode;
    size_t bytes;
    int startOffset;
  };
  // The start offset counts 32-byte units in the old generations. Offset 40 is byte 1280 of a
  // 2048-byte cluster, thus in its third 512-byte block, and 63 is the cluster's last unit. In
  // generation 20 it counts 16-byte steps: 1088 bytes from offset 4 are 68 steps, ending at step 7
  // of the third 512-byte unit. The TRC and STRC sizes add a few groups to whole units, such as
  // three of 18 bytes, so that the last unit is partly used.
  const Case cases[] = {
      {"two blocks a cluster, from its start", 1, 1, 3000, 0},
      {"two blocks a cluster, from the second block", 1, 1, 1500, 20},
      {"four blocks a cluster, start in the first block", 5, 1, 5000, 5},
      {"four blocks a cluster, start in the third block", 5, 1, 3000, 40},
      {"four blocks a cluster, start in the last unit", 5, 2, 4200, 63},
      {"four blocks a cluster, within one block", 5, 0, 64, 49},
      {"new generation ADPCM, start inside the first unit", 20, 1, 1088, 4},
      {"new generation ADPCM, one unit", 20, 0, 48, 9},
      {"TRC SP: 528-byte units", 50, 0, 528 * 5, 0},
      {"TRC FQ", 50, 1, 512 * 4 + 18 * 3, 0},
      {"STRC HQ", 70, 10, 528 * 3 + 48, 0},
      {"STRC FQ", 70, 9, 512 * 2 + 36, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orv::SimRecorderContent content;
    content.generation = c.generation;
    content.folders.resize(2);
    // The neighbours on both sides make a wrong start or a wrong end visible: such a read would
    // take in bytes of another recording or miss some of its own.
    content.folders[1].push_back(Recording("before", c.modeCode, 700));
    content.folders[1].push_back(Recording("file", c.modeCode, c.bytes, c.startOffset));
    content.folders[1].push_back(Recording("after", c.modeCode, 900));
    AttachedRecorder attached(content);
    RecorderDrive drive;
    ASSERT_EQ(drive.Folder(1).GetCount(), 3);
    const std::vector<uint8_t> truth = attached.sim.Files(1)[1].data;
    // One block a call is the smallest step. Three do not divide a cluster of four blocks, so
    // those calls also run across cluster ends.
    for (int blocks : {1, 3}) {
      const std::vector<uint8_t> got = ReadAll(attached.recorder, 1, 1, blocks);
      // The sizes must agree before the loop below indexes into both vectors.
      ASSERT_EQ(got.size(), truth.size()) << blocks << " a call";
      // A few single positions come first, since they name the place of a mismatch; 31 and 32 lie
      // on either side of a 32-byte unit's end. The whole comparison follows.
      for (size_t at : {size_t{0}, size_t{31}, size_t{32}, truth.size() / 2, truth.size() - 1})
        EXPECT_EQ(got[at], truth[at]) << "at " << at;
      EXPECT_EQ(got, truth);
    }
    EXPECT_TRUE(attached.Shown().empty());
  }
}

TEST(UsbRecorder, ReadingALongFileWaitsForTheRecorderOnTheWay) {
  orv::SimRecorderContent content = Content(50, 0, 0);
  // In this mode a block is 512 bytes, so four blocks a call make 500 calls. Waits within the
  // transfer pass on the manual clock and cost the test no real time.
  content.folders[0].push_back(Recording("long", 1, 512 * 2000));
  AttachedRecorder attached(content);
  RecorderDrive drive;
  ASSERT_EQ(drive.Folder(0).GetCount(), 1);
  EXPECT_EQ(ReadAll(attached.recorder, 0, 0, 4), attached.sim.Files(0)[0].data);
  EXPECT_TRUE(attached.Shown().empty());
}

TEST(UsbRecorder, AdpcmStreamDeliversTheFileFromItsStart) {
  orv::SimRecorderContent content = Content(5, 0, 0);
  // Both recordings begin inside a cluster, at offsets 40 and 3, so the stream must leave out the
  // bytes that lie before them.
  content.folders[0].push_back(Recording("sp", 1, 5000, 40));
  content.folders[0].push_back(Recording("lp", 0, 1300, 3));
  AttachedRecorder attached(content);
  RecorderDrive drive;
  CVoiceFolder& folder = drive.Folder(0);
  ASSERT_EQ(folder.GetCount(), 2);
  for (int n : {0, 1}) {
    CVoiceItem item;
    item.m_strPath = "@";
    item.m_pFolder = &folder;
    item.m_nNumber = n;
    folder.GetInfo(n, item.m_info);
    CDeviceAdpcmStream stream;
    // The result of Init depends on the mode: 8000 for SP, the first recording, and 5000 for LP,
    // the second.
    EXPECT_EQ(stream.Init(item), n == 0 ? 8000 : 5000);
    // The nonzero start value must not skip anything: the bytes gathered below are compared with
    // the file from its first byte.
    ASSERT_EQ(stream.StartRead(30000), 1);
    std::vector<uint8_t> got;
    uint8_t buffer[2048];
    for (int count; (count = stream.Read(buffer, 0)) > 0;) {
      // One call never gives more than 2048 bytes for SP or 512 for LP. The buffer above has no
      // room beyond the larger of these.
      EXPECT_LE(count, n == 0 ? 2048 : 512);
      got.insert(got.end(), buffer, buffer + count);
    }
    stream.Close();
    EXPECT_EQ(got, attached.sim.Files(0)[static_cast<size_t>(n)].data);
  }
  // Setting the mode is enough for the size calculation; no folder or recording is needed.
  CVoiceItem sp;
  sp.m_info.m_nMode = kModeSP;
  CDeviceAdpcmStream stream;
  stream.Init(sp);
  // The answer is a whole number of blocks: 4096 is eight times 512.
  EXPECT_EQ(stream.SizeForMs(1000), 4096);
}

TEST(UsbRecorder, TrcStreamMarksThePaddingOfGroupEnds) {
  struct Case {
    int generation, modeCode, kind, mode, blockBytes, audioEnd;
  };
  // The audio of an edge block ends one group early: 528 - 22 = 506 for SP and 528 - 48 = 480 for
  // stereo HQ.
  const Case cases[] = {{50, 0, kCodecTrcRecorder, kModeSP, 528, 506},
                        {70, 10, kCodecStrcRecorder, kModeHQ, 528, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modeCode);
    orv::SimRecorderContent content = Content(c.generation, 0, 0);
    // 64 blocks make two groups of 32, so the end of one group and the start of the next are both
    // met within the file.
    content.folders[0].push_back(Recording("trc", c.modeCode, static_cast<size_t>(c.blockBytes) * 64));
    AttachedRecorder attached(content);
    RecorderDrive drive;
    CVoiceFolder& folder = drive.Folder(0);
    ASSERT_EQ(folder.GetCount(), 1);
    const auto truth = attached.sim.Files(0)[0].data;
    // A nonzero second argument of Read asks for whole blocks with the padding overwritten. With
    // zero the padding is left out and the count is shorter.
    for (int fill : {1, 0}) {
      CVoiceItem item;
      item.m_pFolder = &folder;
      folder.GetInfo(0, item.m_info);
      ASSERT_EQ(item.m_info.m_nCodecKind, c.kind);
      ASSERT_EQ(item.m_info.m_nMode, c.mode);
      std::unique_ptr<CVoiceStream> stream;
      if (c.kind == kCodecTrcRecorder)
        stream = std::make_unique<CTrcDeviceStream>();
      else
        stream = std::make_unique<CTrcStereoDeviceStream>();
      stream->Init(item);
      ASSERT_EQ(stream->StartRead(0), 1);
      uint8_t buffer[1056];
      for (int block = 0; block < 64; ++block) {
        SCOPED_TRACE(block);
        const int count = stream->Read(buffer, fill);
        // The first and last block of each group of 32 carry padding, here blocks 0, 31, 32 and
        // 63.
        const bool edge = block % 32 == 0 || block % 32 == 31;
        const uint8_t* source = truth.data() + block * c.blockBytes;
        if (!edge) {
          ASSERT_EQ(count, c.blockBytes);
          EXPECT_TRUE(std::equal(buffer, buffer + count, source));
        } else if (fill) {
          // The count stays at the full block. For SP, bytes 0 to 505 are the recorder's own and
          // bytes 506 to 527 must read 0xFF, whatever the recorder held there.
          ASSERT_EQ(count, c.blockBytes);
          EXPECT_TRUE(std::equal(buffer, buffer + c.audioEnd, source));
          EXPECT_TRUE(std::all_of(buffer + c.audioEnd, buffer + 528, [](uint8_t b) { return b == 0xFF; }));
        } else {
          // Here the count itself tells where the audio ends, such as 506 for block 31 in SP.
          ASSERT_EQ(count, c.audioEnd);
          EXPECT_TRUE(std::equal(buffer, buffer + count, source));
        }
      }
      // After the last block the stream answers zero, which is an end and not the -1 of a failed
      // transfer.
      EXPECT_EQ(stream->Read(buffer, fill), 0);
      stream->Close();
    }
  }
}

struct WriteCase {
  int generation, folder, kind, mode;
  size_t bytes;
};

// Writes `data` as a new recording through the stream and the folder.
int WriteRecording(CVoiceFolder& folder, const WriteCase& c, const std::vector<uint8_t>& data) {
  // The steps have a fixed order: Init, StartWrite, the data, the folder's entry, then Finish. A
  // failure after the start deletes the begun recording and returns 0; otherwise the result of
  // Finish is returned.
  CVoiceItem item;
  item.m_strPath = "@";
  item.m_pFolder = &folder;
  item.m_info.m_nCodecKind = c.kind;
  item.m_info.m_nMode = c.mode;
  item.m_info.m_strTitle = "Written";
  item.m_info.m_nYear = 2025;
  item.m_info.m_nMonth = 3;
  item.m_info.m_nDay = 4;
  std::unique_ptr<CVoiceStream> stream;
  // The kind must be one of the three recorder kinds, since the stream is used right after without
  // a test for null.
  if (c.kind == kCodecAdpcm1) stream = std::make_unique<CDeviceAdpcmStream>();
  if (c.kind == kCodecTrcRecorder) stream = std::make_unique<CTrcDeviceStream>();
  if (c.kind == kCodecStrcRecorder) stream = std::make_unique<CTrcStereoDeviceStream>();
  stream->Init(item);
  // A refused start returns at once, without the Delete that the later failures need.
  if (!stream->StartWrite()) return 0;
  try {
    // Pieces of 700 bytes fit neither 512 nor 528, so the stream has to carry partial blocks from
    // one call to the next. 3000 bytes go as four pieces of 700 and one of 200.
    for (size_t at = 0; at < data.size(); at += 700)
      stream->Write(data.data() + at, static_cast<int>(std::min<size_t>(700, data.size() - at)));
  } catch (const orv::MessageIdError&) {
    // A failed write arrives as an exception. The partial recording is removed here so that the
    // caller sees a plain 0.
    stream->Delete();
    return 0;
  }
  // The entry is added after the audio because it completes the recording with its title, date and
  // mode; if it is refused, the audio must go too.
  if (!folder.AddEntry(0, item.m_info, 0)) {
    stream->Delete();
    return 0;
  }
  return stream->Finish();
}

TEST(UsbRecorder, WrittenFileIsInTheCatalogue) {
  const WriteCase cases[] = {{10, 2, kCodecAdpcm1, kModeSP, 3000},
                             {20, 0, kCodecAdpcm1, kModeLP, 1024},
                             {50, 4, kCodecTrcRecorder, kModeFQ, 512 * 3},
                             {70, 1, kCodecStrcRecorder, kModeSP, 528 * 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.generation);
    // Two recordings are there already, so the written one must appear as entry 2.
    AttachedRecorder attached(Content(c.generation, c.folder, 2));
    RecorderDrive drive;
    CVoiceFolder& folder = drive.Folder(c.folder);
    ASSERT_EQ(folder.GetCount(), 2);
    std::vector<uint8_t> data(c.bytes);
    // The step of 13 differs from the fixture's 7, so data from an existing recording cannot pass
    // for the written data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(WriteRecording(folder, c, data), 1);
    // The same folder object must count the new entry; the test does not load the drive again.
    ASSERT_EQ(folder.GetCount(), 3);
    CVoiceInfo info;
    folder.GetInfo(2, info);
    EXPECT_EQ(info.m_strTitle, "Written");
    EXPECT_EQ(info.m_nYear, 2025);
    EXPECT_EQ(info.m_nCodecKind, c.kind);
    EXPECT_EQ(info.m_nMode, c.mode);
    const auto truth = attached.sim.Files(c.folder);
    ASSERT_EQ(truth.size(), 3u);
    // The recorder may hold more bytes than were written, so only the written length is compared
    // here. Reading back must then give everything the recorder holds, including such a tail.
    ASSERT_GE(truth[2].data.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), truth[2].data.begin()));
    EXPECT_EQ(ReadAll(attached.recorder, c.folder, 2), truth[2].data);
    EXPECT_TRUE(attached.Shown().empty());
  }
}

TEST(UsbRecorder, DeleteAndProtect) {
  AttachedRecorder attached(Content(50, 0, 10));
  RecorderDrive drive;
  CVoiceFolder& folder = drive.Folder(0);
  ASSERT_EQ(folder.GetCount(), 10);
  // Later entries move down by one: after entry 3 is deleted, index 3 holds "F0-4" and index 8
  // holds "F0-9".
  folder.DeleteEntry(3, 1);
  ASSERT_EQ(folder.GetCount(), 9);
  for (int n = 3; n < 9; ++n) {
    CVoiceInfo info;
    folder.GetInfo(n, info);
    EXPECT_EQ(info.m_strTitle, "F0-" + std::to_string(n + 1));
  }
  folder.SetProtect(2, 1);
  EXPECT_EQ(folder.IsProtected(2), 1);
  // The flag is also looked up in the simulator, to prove that it reached the recorder and not
  // just the program's own list.
  EXPECT_TRUE(attached.sim.Files(0)[2].isProtected);
  folder.DeleteEntry(2, 1);  // protection honoured: stays
  EXPECT_EQ(folder.GetCount(), 9);
  EXPECT_EQ(folder.IsProtected(2), 1);
  folder.SetProtect(2, 0);
  EXPECT_FALSE(attached.sim.Files(0)[2].isProtected);
  // The same call as the refused one above. It now succeeds because the protection has been taken
  // off in between.
  folder.DeleteEntry(2, 1);
  EXPECT_EQ(folder.GetCount(), 8);
  EXPECT_TRUE(attached.Shown().empty());
}

TEST(UsbRecorder, HasProtectedLooksIntoEveryFolder) {
  for (bool isProtected : {true, false}) {
    orv::SimRecorderContent content = Content(70, 4, 3);
    // The flag sits on the last file of the last folder, so a search that stops early misses it.
    content.folders[4][2].isProtected = isProtected;
    AttachedRecorder attached(content);
    // No folder has been listed yet.
    EXPECT_EQ(attached.recorder.HasProtected(), isProtected ? 1 : 0);
  }
  AttachedRecorder attached(Content(70, 4, 3));
  // This too runs before any folder is listed, so DeleteAll cannot depend on entries that a drive
  // has loaded.
  EXPECT_EQ(attached.recorder.DeleteAll(), 1);
  RecorderDrive drive;
  EXPECT_EQ(drive.Folder(4).GetCount(), 0);
  EXPECT_TRUE(attached.sim.Files(4).empty());
}

TEST(UsbRecorder, FullFolderAllocatesNoNumber) {
  // A folder takes 99 recordings. With 98 the answer is 1 and not 99, so the result says that
  // there is room and does not give the position of the new entry.
  for (int files : {99, 98}) {
    AttachedRecorder attached(Content(50, 0, files, 1, 64));
    RecorderDrive drive;
    EXPECT_EQ(drive.Folder(0).AllocateNumber(), files < 99 ? 1 : 0);
  }
}

TEST(UsbRecorder, WithoutConnectionEverythingAnswersZero) {
  // The simulator is attached and holds three files, but Connect is not called. A zero below
  // therefore comes from the missing connection and not from an empty recorder.
  AttachedRecorder attached(Content(50, 0, 3), false);
  CUsbRecorder& recorder = attached.recorder;
  EXPECT_EQ(recorder.Refresh(), 0);
  EXPECT_EQ(recorder.GetEntryCount(0), 0);
  EXPECT_EQ(recorder.StartRead(0, 0), 0);
  EXPECT_EQ(recorder.HasProtected(), 0);
  EXPECT_EQ(recorder.DeleteAll(), 0);
  EXPECT_EQ(recorder.GetFreeKBytes(), 0);
  EXPECT_EQ(recorder.Open(1), 0);
  EXPECT_TRUE(attached.Shown().empty());
  // The refused DeleteAll must not have touched the recorder's files.
  EXPECT_TRUE(attached.sim.Files(0).size() == 3);
}

// ---- Faults ----

struct FaultCase {
  const char* name;
  int generation;
  std::function<void(orv::SimulatedRecorder&)> fault;
  int count;                 // what the folder then lists
  // Empty when the fault must go unnoticed. Otherwise the first message shown is compared with the
  // first one here.
  std::vector<int> messages;
};

// Describes one value that the recorder stores in three copies, in folder 0. The size is that of
// the value itself: 38 bytes for a title record, one byte unless told otherwise.
orv::SimTriple Field(orv::SimArea area, int offset, int size = 1, int file = 0) {
  orv::SimTriple field;
  field.area = area;
  field.folder = 0;
  field.file = file;
  field.offset = offset;
  field.size = size;
  return field;
}

TEST(UsbRecorder, ListingFaults) {
  using orv::SimArea;
  // CorruptTriple takes the damaged copies as bits: 2 is the middle copy alone, which the other
  // two outvote, so all five files are listed. 3 and 5 damage two copies, no pair agrees and the
  // listing fails with 10080. In this table a failed, short or stalled transfer gives 10079, while
  // a reported error state or values that contradict each other give 10080.
  const std::vector<FaultCase> cases = {
      {"control call fails", 50, [](orv::SimulatedRecorder& s) { s.FailControl(0x81, 2); }, 0, {10079}},
      {"pipe read fails", 10, [](orv::SimulatedRecorder& s) { s.FailRead(5); }, 0, {10079}},
      {"short status", 50, [](orv::SimulatedRecorder& s) { s.ShortStatus(3); }, 0, {10079}},
      {"recorder gone", 50, [](orv::SimulatedRecorder& s) { s.DetachAfter(6); }, 0, {10079}},
      {"stalled", 50, [](orv::SimulatedRecorder& s) { s.SetStalled(true); }, 0, {10079}},
      {"error state", 10, [](orv::SimulatedRecorder& s) { s.ReportError(0x81); }, 0, {10080}},
      {"one copy corrupted", 10,
       [](orv::SimulatedRecorder& s) { s.CorruptTriple(Field(SimArea::Record, 54, 38, 1), 2); }, 5, {}},
      {"two copies corrupted", 10,
       [](orv::SimulatedRecorder& s) { s.CorruptTriple(Field(SimArea::Record, 54, 38, 1), 3); }, 0, {10080}},
      {"two copies of a count corrupted", 50,
       [](orv::SimulatedRecorder& s) { s.CorruptTriple(Field(SimArea::Header, 54), 5); }, 0, {10080}},
      {"old table tag", 10, [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::FolderTable, 0), 7); }, 0,
       {10080}},
      {"old record slot", 10,
       [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::FolderTable, 597 + 3 * 3), 3); }, 0, {10080}},
      {"new sector code below the table", 50,
       [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::FolderTable, 9 * 2), 10); }, 0, {10080}},
      {"new sector code past the table", 50,
       [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::FolderTable, 9 * 2), 192 + 36); }, 0, {10080}},
      {"new part", 50, [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::FolderTable, 9 * 4 + 3), 3); }, 0,
       {10080}},
      {"new record", 20, [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::FolderTable, 6), 200); }, 0,
       {10080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttachedRecorder attached(Content(c.generation, 0, 5));
    RecorderDrive drive;
    // The fault is set after connecting and loading the drive, so it strikes the listing that
    // GetCount starts on the next line.
    c.fault(attached.sim);
    EXPECT_EQ(drive.Folder(0).GetCount(), c.count);
    if (!c.messages.empty()) {
      ASSERT_FALSE(attached.Shown().empty());
      EXPECT_EQ(attached.Shown().front(), c.messages.front());
      // A listing that fails must also end the exchange with the recorder by an abort.
      EXPECT_TRUE(attached.Aborted());
    } else {
      EXPECT_TRUE(attached.Shown().empty());
    }
    CVoiceInfo info;
    drive.Folder(0).GetInfo(7, info);  // never read past the entries
    // Index 7 lies past the five entries of the good case as well as the empty list of the failed
    // ones; both must give an unknown kind.
    EXPECT_EQ(info.m_nCodecKind, kCodecUnknown);
  }
}

TEST(UsbRecorder, FolderCountAbove99LoadsAt99Entries) {
  // The recorder really holds 99 files; only the stored count is raised to 120 below. Loading must
  // stop at the folder's limit and not look for records that do not exist.
  AttachedRecorder attached(Content(10, 0, 99, 1, 32));
  orv::SimTriple count = Field(orv::SimArea::Header, 135);
  // The count is changed without making its copies disagree, so the vote accepts 120 and the limit
  // alone is put to the test.
  attached.sim.SetTriple(count, 120);
  RecorderDrive drive;
  EXPECT_EQ(drive.Folder(0).GetCount(), 99);
  CVoiceInfo info;
  drive.Folder(0).GetInfo(98, info);
  EXPECT_EQ(info.m_strTitle, "F0-98");
  EXPECT_TRUE(attached.Shown().empty());
}

TEST(UsbRecorder, ReadingFaults) {
  using orv::SimArea;
  struct Case {
    const char* name;
    int generation;
    std::function<void(orv::SimulatedRecorder&)> fault;
    bool beforeListing;  // a damaged record; else a fault of the transfer
    int started;         // 1 when StartRead gives the data size
    int message;         // shown by the catalogue; 0: none (a failed read is told by its caller)
  };
  // The offsets lie just outside their range: a 512-byte unit has 28 groups of 18 bytes, so 40 is
  // too high; a cluster has units 0 to 63, so 70 is; and a generation 20 unit has steps 0 to 31,
  // so 32 is. A count of zero leaves no data to read at all.
  const std::vector<Case> cases = {
      {"end offset past the unit", 50, [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::Record, 21), 40); },
       true, 0, 10079},
      {"last offset past the cluster", 5,
       [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::Record, 15), 70); }, true, 0, 10079},
      {"start offset past the unit", 20, [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::Record, 9), 32); },
       true, 0, 10080},
      {"no units", 50, [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::Record, 54, 4), 0); }, true, 0,
       10080},
      {"no clusters", 5, [](orv::SimulatedRecorder& s) { s.SetTriple(Field(SimArea::Record, 48, 2), 0); }, true, 0,
       10080},
      {"recorder gone on the way", 50, [](orv::SimulatedRecorder& s) { s.DetachAfter(8); }, false, 1, 0},
      {"pipe read fails on the way", 5, [](orv::SimulatedRecorder& s) { s.FailRead(3); }, false, 1, 0},
      {"error when starting", 20, [](orv::SimulatedRecorder& s) { s.ReportError(0x81); }, false, 0, 10080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orv::SimRecorderContent content = Content(c.generation, 0, 0);
    content.folders[0].push_back(Recording("file", 1, 6000, 0));
    AttachedRecorder attached(content);
    RecorderDrive drive;
    // The listing is what takes the record's values from the recorder, so a damaged record has to
    // be in place before it.
    if (c.beforeListing) c.fault(attached.sim);
    // Damaged offsets and counts do not stop the listing: the file still appears, and the refusal
    // comes when reading starts.
    ASSERT_EQ(drive.Folder(0).GetCount(), 1);
    ASSERT_EQ(attached.recorder.IsFolderLoaded(0), 1);
    // Set any earlier, a transfer fault would be used up by the listing and never reach the read.
    if (!c.beforeListing) c.fault(attached.sim);
    const int size = attached.recorder.StartRead(0, 0);
    EXPECT_EQ(size > 0, c.started == 1);
    int last = 0;
    if (size > 0) {
      uint8_t buffer[4 * 528];
      // 6000 bytes need about three calls of 2048. The limit of 100 turns a transfer that never
      // ends into a failed test and not an endless one.
      for (int reads = 0; reads < 100 && (last = attached.recorder.Read(buffer, 4)) > 0; ++reads) {
      }
      // -1 tells a broken transfer from a normal end, which would be 0. After it the transfer is
      // over, so one more Read answers 0.
      EXPECT_EQ(last, -1);
      EXPECT_EQ(attached.recorder.Read(buffer, 4), 0);
    }
    // The whole list is compared, so a second box for the same fault would fail the test too.
    EXPECT_EQ(attached.Shown(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
    EXPECT_TRUE(attached.Aborted());
    if (!c.beforeListing) continue;
    // The stream passes the refusal of a damaged record on.
    CVoiceItem item;
    item.m_pFolder = &drive.Folder(0);
    drive.Folder(0).GetInfo(0, item.m_info);
    CTrcDeviceStream stream;
    stream.Init(item);
    EXPECT_EQ(stream.StartRead(0), 0);
  }
}

// A transfer that fails while a recording's stream is read: the stream
// answers -1 and shows nothing, so the conversion reading it is the one
// that tells the user.
TEST(UsbRecorder, AFailedReadThroughTheStreamShowsNoBoxOfItsOwn) {
  orv::SimRecorderContent content = Content(50, 0, 0);
  content.folders[0].push_back(Recording("file", 1, 6000, 0));
  AttachedRecorder attached(content);
  RecorderDrive drive;
  ASSERT_EQ(drive.Folder(0).GetCount(), 1);
  CVoiceItem item;
  item.m_pFolder = &drive.Folder(0);
  drive.Folder(0).GetInfo(0, item.m_info);
  CTrcDeviceStream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartRead(0), 1);
  // The recorder goes away after StartRead has succeeded, so the fault can only be met by the
  // reads below.
  attached.sim.DetachAfter(4);
  uint8_t block[4 * 528];
  int got = 0;
  // Stops at the first answer that is not data; the limit keeps a stream that never reports the
  // fault from looping forever.
  for (int reads = 0; reads < 100 && (got = stream.Read(block, 0)) > 0; ++reads) {
  }
  EXPECT_EQ(got, -1);
  EXPECT_TRUE(attached.Shown().empty());
  EXPECT_TRUE(attached.Aborted());
}

TEST(UsbRecorder, StalledTransferEndsAtTheWait) {
  orv::SimRecorderContent content = Content(50, 0, 0);
  // 512000 bytes take 250 calls of four blocks, so plenty of data is still outstanding when the
  // recorder stalls.
  content.folders[0].push_back(Recording("long", 1, 512 * 1000));
  AttachedRecorder attached(content);
  RecorderDrive drive;
  ASSERT_EQ(drive.Folder(0).GetCount(), 1);
  ASSERT_GT(attached.recorder.StartRead(0, 0), 0);
  // The recorder stays attached but makes no more progress. Only the waiting limit can end the
  // read, and the manual clock reaches it without real delay.
  attached.sim.SetStalled(true);
  uint8_t buffer[4 * 528];
  int last = 0;
  for (int reads = 0; reads < 1000 && (last = attached.recorder.Read(buffer, 4)) > 0; ++reads) {
  }
  EXPECT_EQ(last, -1);
  EXPECT_TRUE(attached.Shown().empty());
  EXPECT_TRUE(attached.Aborted());
}

TEST(UsbRecorder, ConnectFailsWhenTheStatusCannotBeRead) {
  AttachedRecorder attached(Content(50, 0, 1), false);
  attached.sim.FailControl(0x83);
  EXPECT_EQ(attached.recorder.Connect(), 0);
  EXPECT_FALSE(attached.recorder.IsConnected());
  // The failed attempt must not leave the transport open, or the next one would start from a
  // half-made connection.
  EXPECT_FALSE(CUsbTransport::GetInstance().IsOpen());
  EXPECT_EQ(attached.Shown(), std::vector<int>{10079});
  // Connects once the recorder answers again.
  EXPECT_EQ(attached.recorder.Connect(), 1);
}

// Closing pauses a second for a recorder whose pipes were open, and not at
// all when no recorder was found: a start or a device change without one
// does not wait.
TEST(UsbRecorder, ClosingPausesOnlyAfterOpenPipes) {
  struct Case {
    const char* name;
    std::function<void(orv::SimulatedRecorder&)> setUp;
    bool connect;
    int64_t pausedMs;  // the presence test's 100 ms and the close's 1000 ms
  };
  // Once the pipes were open, the total is 100 + 1000 = 1100 ms, whether the status could be read
  // or not.
  const Case cases[] = {
      {"no recorder", [](orv::SimulatedRecorder& sim) { sim.Detach(); }, true, 0},
      {"never connected", [](orv::SimulatedRecorder&) {}, false, 0},
      {"pipes open, status failed", [](orv::SimulatedRecorder& sim) { sim.FailControl(0x83); }, true, 1100},
      {"connected", [](orv::SimulatedRecorder&) {}, true, 1100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttachedRecorder attached(Content(50, 0, 1), false);
    c.setUp(attached.sim);
    // The start is taken after the fixture is built, and the manual clock moves only by the
    // program's own pauses, so the difference can be compared exactly.
    const int64_t start = attached.clock.NowMs();
    if (c.connect) attached.recorder.Connect();
    // When the status fails, Connect has already closed the transport. This second Close must add
    // no further second, or the total would be 2100.
    attached.recorder.Close();
    EXPECT_FALSE(CUsbTransport::GetInstance().IsOpen());
    EXPECT_EQ(attached.clock.NowMs() - start, c.pausedMs);
  }
}

TEST(UsbRecorder, FailedWritesLeaveNoRecording) {
  // Six whole 512-byte blocks, sent in five pieces of at most 700 bytes.
  const WriteCase write{50, 0, kCodecTrcRecorder, kModeFQ, 512 * 6};
  struct Case {
    const char* name;
    std::function<void(orv::SimulatedRecorder&)> fault;
    int message;  // shown by the recorder's side; 0 when the caller reports it
  };
  const std::vector<Case> cases = {
      {"write pipe fails", [](orv::SimulatedRecorder& s) { s.FailWrite(3); }, 0},
      {"recorder gone", [](orv::SimulatedRecorder& s) { s.DetachAfter(6); }, 0},
      {"start refused", [](orv::SimulatedRecorder& s) { s.ReportError(0x82); }, 10080},
      {"parameter block refused", [](orv::SimulatedRecorder& s) { s.FailControl(0x82, 1); }, 10079},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttachedRecorder attached(Content(50, 0, 2));
    RecorderDrive drive;
    CVoiceFolder& folder = drive.Folder(0);
    ASSERT_EQ(folder.GetCount(), 2);
    // The folder is listed before the fault is set, so the fault falls on the writing.
    c.fault(attached.sim);
    std::vector<uint8_t> data(write.bytes, 0x33);
    EXPECT_EQ(WriteRecording(folder, write, data), 0);
    // With 0 the messages are not checked at all, as reporting is then left to the caller.
    if (c.message) {
      EXPECT_EQ(attached.Shown(), std::vector<int>{c.message});
    }
    // One of the faults detached the recorder, so it is attached again before reconnecting; the
    // other cases go the same way.
    attached.sim.Attach();
    ASSERT_EQ(attached.recorder.Connect(), 1);
    // Both sides are checked: neither the recorder nor the program's list may keep a trace of the
    // broken recording.
    EXPECT_EQ(attached.sim.Files(0).size(), 2u);
    EXPECT_EQ(folder.GetCount(), 2);
  }
}

TEST(UsbRecorder, DeleteRefusedKeepsTheEntry) {
  AttachedRecorder attached(Content(10, 1, 4));
  RecorderDrive drive;
  CVoiceFolder& folder = drive.Folder(1);
  ASSERT_EQ(folder.GetCount(), 4);
  attached.sim.ReportError(0x85);
  // The recorder is called directly, not through the folder, because its return value is what
  // shows the refusal.
  EXPECT_EQ(attached.recorder.DeleteFile(1, 0, 0), 0);
  EXPECT_EQ(attached.Shown(), std::vector<int>{10080});
  // The list may drop an entry only once the recorder has deleted the file; otherwise it would no
  // longer match what the recorder holds.
  EXPECT_EQ(folder.GetCount(), 4);
}

}  // namespace

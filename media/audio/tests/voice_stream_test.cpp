// The voice-file header and its index marks, and the card file streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "foundation/paths.h"
#include "media/audio/card_streams.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;
namespace fs = std::filesystem;

namespace {

// Not zero, so header bytes that a call should leave alone can be told from bytes it cleared or
// wrote.
constexpr uint8_t kFill = 0x5A;

// A card folder with one recording file whose audio is `blocks` blocks of
// `block` bytes, each block's bytes its index (plus `tail` bytes more).
struct StreamTest : MadeFolderTest {
  // Writes MOBnnn.VM1: a header of `header` bytes (kFill) and the audio.
  std::vector<uint8_t> WriteFile(int n, int header, int blocks, int block, int tail = 0) {
    // A header of 0 gives a file that starts with its audio. The whole content is returned so that
    // a test can compare the file with it later.
    std::vector<uint8_t> bytes(static_cast<size_t>(header), kFill);
    for (int b = 0; b < blocks; ++b) bytes.insert(bytes.end(), static_cast<size_t>(block), uint8_t(b));
    bytes.insert(bytes.end(), static_cast<size_t>(tail), 0xEE);
    card.dir().File("SD_VOICE/SD_VC001/" + media::VoiceFileName(n), bytes);
    return bytes;
  }
  // The item only points at the fixture's folder and does not own it. `dataSize` is the size the
  // record states, which includes the header for ADPCM2 but not for TRC, while `chainBytes` stands
  // for the whole file. The length in ms is left for the tests that need it.
  CVoiceItem Item(int kind, int mode, int n, int dataSize, int64_t chainBytes, int header = 512) {
    CVoiceItem item;
    item.m_pFolder = &folder;
    item.m_nNumber = n;
    item.m_info.m_nCodecKind = kind;
    item.m_info.m_nMode = mode;
    item.m_info.m_nHeaderSize = header;
    item.m_info.m_nDataSize = dataSize;
    item.m_info.m_nChainBytes = chainBytes;
    return item;
  }
};

// A kind other than the two named ones gets the stereo stream, so only kCodecStrc should be passed
// beyond them.
std::unique_ptr<CCardFileStream> MakeStream(int kind) {
  if (kind == kCodecAdpcm2) return std::make_unique<CVm1Stream>();
  if (kind == kCodecTrc) return std::make_unique<CTrcFileStream>();
  return std::make_unique<CTrcStereoFileStream>();
}

}  // namespace

// Fixed places hold the maker text (from byte 2), the codec name (from 26) and the mode code (36).
// Stereo shares the name TRC and is told apart by a code 8 higher: SP is 0 in mono and 8 in
// stereo. ADPCM2 gives HQ and FQ the same code, so the mode cannot be read back from the header
// alone.
TEST(VoiceHeader, BuildsTheHeaderByteForByte) {
  struct Case {
    int kind, mode;
    const char* codec;
    int code;
  } cases[] = {
      {kCodecAdpcm2, kModeLP, "ADPCM2", 0}, {kCodecAdpcm2, kModeSP, "ADPCM2", 1}, {kCodecAdpcm2, kModeHQ, "ADPCM2", 2},
      {kCodecAdpcm2, kModeFQ, "ADPCM2", 2}, {kCodecTrc, kModeSP, "TRC", 0},        {kCodecTrc, kModeFQ, "TRC", 1},
      {kCodecTrc, kModeHQ, "TRC", 2},       {kCodecStrc, kModeSP, "TRC", 8},       {kCodecStrc, kModeFQ, "TRC", 9},
      {kCodecStrc, kModeHQ, "TRC", 10},     {kCodecG726, kModeSP, "ADPCM2", 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> expected(512, 0);
    expected[0] = 2;
    std::string maker = "Halvorine SD Voice";
    std::copy(maker.begin(), maker.end(), expected.begin() + 2);
    std::string codec = c.codec;
    std::copy(codec.begin(), codec.end(), expected.begin() + 26);
    expected[34] = 1;
    expected[36] = static_cast<uint8_t>(c.code);
    // Filled with a value that the header does not use, so the comparison also proves that the
    // gaps between the fields are set to zero.
    std::vector<uint8_t> header(512, 0xCC);
    BuildVoiceHeader(c.kind, c.mode, header.data());
    EXPECT_EQ(header, expected) << "kind " << c.kind << " mode " << c.mode;
  }
}

// The header holds sixteen 32-bit marks from byte 48 and the recording's length behind them at 48
// + 64 = 112. Marks count only if that length is less than 1000 ms away from the record's: against
// 30000, 30999 passes and 31000 does not.
TEST_F(StreamTest, MarksAreTakenOnlyWhenTheStoredLengthFits) {
  std::vector<uint8_t> file = WriteFile(1, 512, 2, 512);
  // Marks 1500 and 20000 ms, length 30 000 ms.
  Record header;
  header.bytes.assign(file.begin(), file.begin() + 512);
  // Clears all sixteen places first, as the fill bytes would otherwise read as marks; 0 means an
  // unused place.
  for (int i = 0; i < 16; ++i) header.U32(48 + 4 * i, 0);
  header.U32(48, 1500).U32(52, 20000).U32(112, 30000);
  std::copy(header.bytes.begin(), header.bytes.end(), file.begin());
  card.dir().File("SD_VOICE/SD_VC001/MOB001.VM1", file);
  struct Case {
    int expectedMs;
    bool taken;
  } cases[] = {{30000, true}, {30999, true}, {29001, true}, {31000, false}, {29000, false}};
  for (const Case& c : cases) {
    CVoiceItem item = Item(kCodecAdpcm2, kModeSP, 1, 1536, 1536);
    item.m_info.m_nLength = c.expectedMs;
    // Stale values, to show that reading replaces all marks even when those in the file are
    // refused.
    item.m_marks.fill(7);
    // Marks that do not fit are no error: the call still returns 1 and leaves zeros.
    ASSERT_EQ(ReadVoiceHeaderMarks(VoicePath(1), item), 1);
    EXPECT_EQ(item.m_marks[0], c.taken ? 1500u : 0u) << c.expectedMs;
    EXPECT_EQ(item.m_marks[1], c.taken ? 20000u : 0u);
    EXPECT_EQ(item.m_marks[2], 0u);
    EXPECT_EQ(item.m_loadedMarks, item.m_marks);
  }
}

TEST_F(StreamTest, MarksOfMissingShortOrHeaderlessFiles) {
  CVoiceItem item = Item(kCodecAdpcm2, kModeSP, 2, 1536, 1536);
  item.m_marks.fill(9);
  // Only a file that cannot be opened makes the call fail. It reports one message, and the marks
  // are cleared all the same.
  EXPECT_EQ(ReadVoiceHeaderMarks(VoicePath(2), item), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10002});
  EXPECT_EQ(item.m_marks[0], 0u);
  // A file cut inside its header holds no marks; nothing is read past it.
  card.dir().File("SD_VOICE/SD_VC001/MOB002.VM1", std::vector<uint8_t>(60, 0xFF));
  // 60 bytes end inside the table of marks, which starts at 48. The 0xFF bytes that are there must
  // not turn into marks.
  EXPECT_EQ(ReadVoiceHeaderMarks(VoicePath(2), item), 1);
  EXPECT_EQ(item.m_marks[0], 0u);
  // A G.726 file without a header: its first bytes are audio, not marks.
  WriteFile(3, 0, 3, 404);
  CVoiceItem g726 = Item(kCodecG726, kModeSP, 3, 1212, 1212, 0);
  EXPECT_EQ(ReadVoiceHeaderMarks(VoicePath(3), g726), 1);
  EXPECT_EQ(g726.m_marks[0], 0u);
}

TEST_F(StreamTest, UnchangedMarksWriteNothingAndChangedOnesAreWritten) {
  std::vector<uint8_t> file = WriteFile(1, 512, 2, 512);
  CVoiceItem item = Item(kCodecAdpcm2, kModeSP, 1, 1536, 1536);
  item.m_info.m_nLength = 4000;
  // The fill bytes at 112 read as a length nowhere near 4000 ms, so the marks load as zeros
  // although the file holds other bytes there.
  ASSERT_EQ(ReadVoiceHeaderMarks(VoicePath(1), item), 1);
  // An unrelated recording's marks read meanwhile change nothing.
  WriteFile(2, 512, 1, 512);
  CVoiceItem other = Item(kCodecAdpcm2, kModeSP, 2, 1024, 1024);
  // The marks to compare with are kept in each item (m_loadedMarks), so reading a second recording
  // cannot make the first one look changed.
  ASSERT_EQ(ReadVoiceHeaderMarks(VoicePath(2), other), 1);
  EXPECT_EQ(WriteVoiceHeaderMarks(VoicePath(1), item, 0), 1);
  // The table in the file still holds fill bytes and not zeros, which shows that nothing was
  // written, not even the same marks in a cleaner form.
  EXPECT_EQ(Read(VoicePath(1)), file);

  item.m_marks[0] = 1;
  item.m_marks[1] = 2500;
  // One changed mark is enough to write the whole table: both marks, zeros in the other fourteen
  // places, and the length at 112.
  ASSERT_EQ(WriteVoiceHeaderMarks(VoicePath(1), item, 0), 1);
  Record expected;
  expected.bytes = file;
  expected.U32(48, 1).U32(52, 2500);
  for (int i = 2; i < 16; ++i) expected.U32(48 + 4 * i, 0);
  expected.U32(112, 4000);
  EXPECT_EQ(Read(VoicePath(1)), expected.bytes);
  EXPECT_EQ(orv::GetFileAttributesOf(VoicePath(1)), orv::kAttrArchive | orv::kAttrHidden | orv::kAttrReadOnly);
  // After a write the loaded copy follows the new marks, so the next write compares with what the
  // file now holds.
  EXPECT_EQ(item.m_loadedMarks, item.m_marks);
}

TEST_F(StreamTest, MarksInAShortHeaderGrowItIntoANewFile) {
  // A recording whose file has a 256-byte header.
  CVoiceInfo info;
  info.m_nCodecKind = kCodecG726;
  info.m_nMode = kModeSP;
  info.m_nDataSize = 808;
  info.m_nLength = 200;
  // The recording needs an entry in the folder, because growing the header also changes the header
  // size stored there.
  ASSERT_EQ(folder.AddEntry(1, info, 0), 1);
  std::vector<uint8_t> file = WriteFile(1, 256, 2, 404);
  CVoiceItem item = Item(kCodecG726, kModeSP, 1, 808, 256 + 808, 256);
  item.m_info.m_nLength = 200;
  item.m_marks[0] = 100;
  ASSERT_EQ(WriteVoiceHeaderMarks(VoicePath(1), item, 0), 1);
  std::vector<uint8_t> written = Read(VoicePath(1));
  // The header grows from 256 to 512 bytes, and the 808 bytes of audio move back by 256.
  ASSERT_EQ(written.size(), 512u + 808u);
  // The bytes in front of the marks are carried over from the old header; the table from 48 on is
  // new.
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 48, written.begin()));
  EXPECT_EQ(media::GetBE32(written.data() + 48), 100u);
  EXPECT_EQ(media::GetBE32(written.data() + 112), 200u);
  EXPECT_TRUE(std::all_of(written.begin() + 256, written.begin() + 512, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(file.begin() + 256, file.end(), written.begin() + 512));
  CVoiceInfo format;
  folder.GetFormat(1, format);
  // The folder's record and the item must both learn the new size, or the next read would start
  // 256 bytes too early, inside the header.
  EXPECT_EQ(format.m_nHeaderSize, 512);
  EXPECT_EQ(item.m_info.m_nHeaderSize, 512);
  // An unprotected G.726 file stays writable.
  EXPECT_EQ(orv::GetFileAttributesOf(VoicePath(1)), orv::kAttrArchive | orv::kAttrHidden);
  // The grown file is built under a temporary name, which must be gone once it has taken the old
  // one's place.
  for (const auto& entry : fs::directory_iterator(folderPath))
    EXPECT_EQ(entry.path().string().find(".orvnew"), std::string::npos);
}

TEST_F(StreamTest, InitTakesTheFormatOfKindAndMode) {
  struct Case {
    int kind, mode, rate, block;
    // Given as fractions because the rates are not whole: 204800 / 51 is about 4015.7 bytes a
    // second, or 127.5 ms for each block of 512. A rounded rate would shift seeks in long
    // recordings.
    double byteRate;
  } cases[] = {
      {kCodecAdpcm2, kModeLP, 6400, 512, 81920.0 / 51},   {kCodecAdpcm2, kModeSP, 8000, 512, 204800.0 / 51},
      {kCodecAdpcm2, kModeHQ, 16000, 512, 409600.0 / 51}, {kCodecAdpcm2, kModeFQ, 16000, 512, 409600.0 / 51},
      {kCodecTrc, kModeSP, 8000, 528, 211200.0 / 383},    {kCodecTrc, kModeFQ, 8000, 512, 6400.0 / 7},
      {kCodecTrc, kModeHQ, 12000, 512, 12800.0 / 7},      {kCodecTrc, kModeLP, 12000, 512, 12800.0 / 7},
      {kCodecStrc, kModeSP, 8000, 528, 422400.0 / 383},   {kCodecStrc, kModeFQ, 8000, 512, 12800.0 / 7},
      {kCodecStrc, kModeHQ, 12000, 528, 25344.0 / 7},
  };
  for (const Case& c : cases) {
    auto stream = MakeStream(c.kind);
    CVoiceItem item = Item(c.kind, c.mode, 7, 5000, 6000);
    // Returns the sample rate. Init works from the record alone; no file 7 is written for this
    // test.
    EXPECT_EQ(stream->Init(item), c.rate) << c.kind << "/" << c.mode;
    EXPECT_EQ(stream->GetBlockSize(), c.block);
    EXPECT_DOUBLE_EQ(stream->GetByteRate(), c.byteRate);
    EXPECT_EQ(stream->GetPath(), VoicePath(7));
  }
}

// A rate between two modes goes to the higher one: for ADPCM2, 6401 is already SP and 8001 HQ. For
// TRC, SP and FQ both run at 8000 Hz, so going from mode to rate and back turns SP into FQ.
TEST(CardStreamModes, RatesAndModes) {
  CVm1Stream adpcm;
  CTrcFileStream trc;
  CTrcStereoFileStream strc;
  struct Case {
    int rate, adpcmMode, trcMode;
  } cases[] = {{5000, kModeLP, kModeSP}, {6400, kModeLP, kModeSP}, {6401, kModeSP, kModeSP},
               {8000, kModeSP, kModeFQ}, {8001, kModeHQ, kModeHQ}, {44100, kModeHQ, kModeHQ}};
  for (const Case& c : cases) {
    EXPECT_EQ(adpcm.RateToMode(c.rate), c.adpcmMode) << c.rate;
    EXPECT_EQ(trc.RateToMode(c.rate), c.trcMode) << c.rate;
    EXPECT_EQ(strc.RateToMode(c.rate), c.trcMode) << c.rate;
  }
  EXPECT_EQ(adpcm.ModeToRate(kModeLP), 6400);
  EXPECT_EQ(adpcm.ModeToRate(kModeSP), 8000);
  EXPECT_EQ(adpcm.ModeToRate(kModeHQ), 16000);
  EXPECT_EQ(trc.ModeToRate(kModeSP), 8000);
  EXPECT_EQ(trc.ModeToRate(kModeFQ), 8000);
  EXPECT_EQ(strc.ModeToRate(kModeHQ), 12000);
}

TEST_F(StreamTest, SeekLandsOnBlocksAndTheLastReadIsShort) {
  // ADPCM2 SP: 12 blocks and 100 bytes; the data size counts the header.
  WriteFile(1, 512, 12, 512, 100);
  // 6756 bytes, of which 6244 are audio. The stream has to take the header off to know where the
  // audio ends.
  const int data = 512 + 12 * 512 + 100;
  CVoiceItem item = Item(kCodecAdpcm2, kModeSP, 1, data, data);
  CVm1Stream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartRead(1500), 1);  // 6023 bytes -> block 11 (5632)
  std::vector<uint8_t> buffer(512);
  ASSERT_EQ(stream.Read(buffer.data(), 0), 512);
  EXPECT_EQ(buffer[0], 11);
  EXPECT_EQ(stream.Read(buffer.data(), 0), 100);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(stream.Read(buffer.data(), 0), 0);
  // Reaching the end does not close the stream; a seek takes it back to the first block.
  EXPECT_EQ(stream.Seek(0), 1);
  EXPECT_EQ(stream.Read(buffer.data(), 0), 512);
  EXPECT_EQ(buffer[0], 0);
  // 60000 ms would be about 240,900 bytes, far behind the 6244 of audio.
  EXPECT_EQ(stream.Seek(60000), 0);  // beyond the end
  stream.Close();
  EXPECT_EQ(stream.Seek(0), 0);      // not open
}

TEST_F(StreamTest, TrcBlocksComeRawWithTheirPadding) {
  // A TRC SP file of 64 blocks of 528 bytes: blocks 0, 31, 32 and 63 end in
  // 22 bytes 0xFF, as the encoder pads them.
  std::vector<uint8_t> bytes(512, kFill);
  for (int b = 0; b < 64; ++b) {
    std::vector<uint8_t> block(528, uint8_t(b));
    // 506 + 22 = 528, so the padding fills the block to its full size. It stands in the first and
    // the last block of each group of 32.
    if (b % 32 == 0 || b % 32 == 31) std::fill(block.begin() + 506, block.end(), 0xFF);
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  card.dir().File("SD_VOICE/SD_VC001/MOB001.VM1", bytes);
  // For TRC the record's data size is the audio alone, 64 x 528, without the header.
  CVoiceItem item = Item(kCodecTrc, kModeSP, 1, 64 * 528, static_cast<int64_t>(bytes.size()));
  CTrcFileStream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartRead(0), 1);
  std::vector<uint8_t> buffer(528);
  for (int b = 0; b < 64; ++b) {
    ASSERT_EQ(stream.Read(buffer.data(), 1), 528) << b;
    const bool padded = b % 32 == 0 || b % 32 == 31;
    // Byte 506 is the first of the padding and 505 the last of the audio, so a block shifted by a
    // single byte would fail here.
    EXPECT_EQ(buffer[506], padded ? 0xFF : b) << b;
    EXPECT_EQ(buffer[505], b);
  }
  EXPECT_EQ(stream.Read(buffer.data(), 1), 0);
}

TEST_F(StreamTest, ATruncatedFileEndsEarly) {
  WriteFile(1, 512, 2, 512, 30);
  // The record promises ten blocks but the file holds two and 30 bytes. What the file really has
  // decides where reading ends.
  CVoiceItem item = Item(kCodecAdpcm2, kModeHQ, 1, 512 + 10 * 512, 512 + 10 * 512);
  CVm1Stream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartRead(0), 1);
  std::vector<uint8_t> buffer(512);
  EXPECT_EQ(stream.Read(buffer.data(), 0), 512);
  EXPECT_EQ(stream.Read(buffer.data(), 0), 512);
  EXPECT_EQ(stream.Read(buffer.data(), 0), 30);
  EXPECT_EQ(stream.Read(buffer.data(), 0), 0);
  // A record whose header size is garbage reads nothing and writes nothing.
  CVoiceItem garbage = Item(kCodecAdpcm2, kModeHQ, 1, 5632, 5632, -7);
  CVm1Stream damaged;
  damaged.Init(garbage);
  EXPECT_EQ(damaged.StartRead(0), 0);
  // A changed mark, so that the call has something to write and must refuse because of the header
  // size.
  garbage.m_marks[0] = 5;
  EXPECT_EQ(WriteVoiceHeaderMarks(VoicePath(1), garbage, 1), 0);
  // A file that is not there.
  CVoiceItem missing = Item(kCodecAdpcm2, kModeHQ, 9, 1024, 1024);
  CVm1Stream none;
  none.Init(missing);
  EXPECT_EQ(none.StartRead(0), 0);
  // The three refusals above leave a single message between them.
  EXPECT_EQ(boxes.ids(), std::vector<int>{10058});
}

// The time is turned into bytes, rounded up to whole blocks, and 1024 is added, even for 0 ms. TRC
// SP needs 551.4 bytes for a second, so two blocks of 528 make 1056; STRC HQ needs 3620.6, which
// is seven blocks.
TEST_F(StreamTest, SizeForMs) {
  struct Case {
    int kind, mode, ms;
    int64_t bytes;
  } cases[] = {
      {kCodecTrc, kModeHQ, 1000, 2048 + 1024},  {kCodecTrc, kModeSP, 1000, 1056 + 1024},
      {kCodecAdpcm2, kModeSP, 1000, 4096 + 1024}, {kCodecAdpcm2, kModeLP, 0, 1024},
      {kCodecStrc, kModeHQ, 1000, 3696 + 1024},
  };
  for (const Case& c : cases) {
    auto stream = MakeStream(c.kind);
    CVoiceItem item = Item(c.kind, c.mode, 1, 0, 0);
    stream->Init(item);
    EXPECT_EQ(stream->SizeForMs(c.ms), c.bytes) << c.kind << "/" << c.mode;
  }
}

TEST_F(StreamTest, GetRangeCountsTheSplitFromTheAudio) {
  // ADPCM2 SP, 20 blocks: data size 512 + 10240 (the header counts).
  CVoiceItem adpcm = Item(kCodecAdpcm2, kModeSP, 1, 512 + 20 * 512, 512 + 20 * 512);
  CVm1Stream vm1;
  vm1.Init(adpcm);
  SplitPoint split;
  // The split lies on a block edge: 8 x 512 = 4096. The times are worked out from that edge and
  // not from the 1000 ms asked for, so 4096 / 4015.7 gives 1020 ms in front and the other 6144
  // bytes give 1530.
  ASSERT_EQ(vm1.GetRange(1000, split), 1);  // 4015 bytes -> 4096
  EXPECT_EQ(split.fileNumber, 1);
  EXPECT_EQ(split.headerSize, 512);
  EXPECT_EQ(split.splitOffset, 4096);  // the tail starts at 512 + 4096
  EXPECT_EQ(split.bytesAfter, 20 * 512 - 4096);
  EXPECT_EQ(split.msBefore, 1020);
  EXPECT_EQ(split.msAfter, 1530);
  EXPECT_EQ(split.newNumber, 1);
  EXPECT_EQ(split.cutFile, 1);
  // At or past the end of the audio there is nothing to divide.
  EXPECT_EQ(vm1.GetRange(2550, split), 0);  // 10240 bytes: the very end
  EXPECT_EQ(vm1.GetRange(2422, split), 1);  // 9725 bytes -> 9728
  // 9728 is the last block edge with audio behind it, so one block is the smallest tail.
  EXPECT_EQ(split.bytesAfter, 512);
  EXPECT_EQ(vm1.GetRange(99999, split), 0);

  // TRC FQ, 10 blocks; the data size is the audio, the chain bytes the file.
  CVoiceItem trc = Item(kCodecTrc, kModeFQ, 1, 10 * 512, 512 + 10 * 512);
  CTrcFileStream stream;
  stream.Init(trc);
  ASSERT_EQ(stream.GetRange(1000, split), 1);  // 914 bytes -> 1024
  EXPECT_EQ(split.splitOffset, 1024);
  EXPECT_EQ(split.bytesAfter, 10 * 512 - 1024);
  EXPECT_EQ(stream.GetRange(5600, split), 0);  // 5120: the end of the audio, not of the file
}

TEST_F(StreamTest, AHugeStoredSizeGivesAClampedLength) {
  // A damaged record claims 2 GiB of TRC audio at 914 bytes a second: the
  // length behind the split is far more milliseconds than an int holds.
  CVoiceItem trc = Item(kCodecTrc, kModeFQ, 1, std::numeric_limits<int32_t>::max(), 0);
  // 2,147,483,647 bytes at 914.3 a second last about 2.35 billion ms, more than the 2.147 billion
  // an int can hold.
  CTrcFileStream stream;
  stream.Init(trc);
  SplitPoint split;
  ASSERT_EQ(stream.GetRange(1000, split), 1);
  // 1024 x 7 / 6400 is 1.12 s, but in floating point the value falls just short of 1120 and the
  // cast cuts it to 1119.
  EXPECT_EQ(split.msBefore, 1119);  // 1024 bytes, truncated
  EXPECT_EQ(split.msAfter, std::numeric_limits<int>::max());
}

TEST_F(StreamTest, WritingPutsAFileInPlaceOnlyWhenFinished) {
  std::vector<uint8_t> old = WriteFile(1, 512, 3, 512);
  // Sets the archive attribute alone, because StartWrite refuses a read-only file.
  orv::SetFileAttributesOf(VoicePath(1), orv::kAttrArchive);
  CVoiceItem item = Item(kCodecStrc, kModeFQ, 1, 0, 0);
  CTrcStereoFileStream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartWrite(), 1);
  std::vector<uint8_t> block(512, 0x33);
  ASSERT_EQ(stream.Write(block.data(), 512), 1);
  EXPECT_EQ(Read(VoicePath(1)), old);  // nothing written over the old file yet
  // A failed conversion removes what it wrote and leaves the old file.
  EXPECT_EQ(stream.Delete(), 1);
  EXPECT_EQ(Read(VoicePath(1)), old);

  // The same stream can start again after Delete without another Init.
  ASSERT_EQ(stream.StartWrite(), 1);
  ASSERT_EQ(stream.Write(block.data(), 512), 1);
  ASSERT_EQ(stream.Finish(), 1);
  std::vector<uint8_t> expected(512);
  // The caller writes only audio blocks; the stream itself puts the header for its kind and mode
  // in front.
  BuildVoiceHeader(kCodecStrc, kModeFQ, expected.data());
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(Read(VoicePath(1)), expected);
  EXPECT_EQ(orv::GetFileAttributesOf(VoicePath(1)), orv::kAttrArchive | orv::kAttrHidden | orv::kAttrReadOnly);
  // Delete after Finish removes the finished file.
  EXPECT_EQ(stream.Delete(), 1);
  // What Delete removes depends on the state: before Finish the unfinished file, after it the one
  // in place, although that is read-only by then.
  EXPECT_FALSE(fs::exists(VoicePath(1)));
  for (const auto& entry : fs::directory_iterator(folderPath))
    EXPECT_EQ(entry.path().string().find(".orvnew"), std::string::npos);
}

TEST_F(StreamTest, StartWriteRefusesReadOnlyFilesAndMissingFolders) {
  std::vector<uint8_t> old = WriteFile(1, 512, 1, 512);
  orv::SetFileAttributesOf(VoicePath(1), orv::kAttrReadOnly);
  CVoiceItem item = Item(kCodecAdpcm2, kModeSP, 1, 0, 0);
  CVm1Stream stream;
  stream.Init(item);
  EXPECT_EQ(stream.StartWrite(), 0);
  EXPECT_EQ(Read(VoicePath(1)), old);

  CSdVoiceFolder gone;
  // The folder object is opened on a path that does not exist; neither this nor the refused write
  // may create it.
  gone.Open(2, card.dir().Path("SD_VOICE/SD_VC002"), 999);
  CVoiceItem elsewhere = Item(kCodecAdpcm2, kModeSP, 1, 0, 0);
  elsewhere.m_pFolder = &gone;
  CVm1Stream other;
  other.Init(elsewhere);
  EXPECT_EQ(other.StartWrite(), 0);
  // One message for each refused start.
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10058, 10058}));
  EXPECT_FALSE(fs::exists(card.dir().Path("SD_VOICE/SD_VC002")));
}

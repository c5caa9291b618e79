// The G.726 chain: writing across the 504-second file limit, reading and
// seeking through the chain, splits, broken chains and the rollback.
#include "media/audio/g726_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"

using namespace cardtest;
namespace fs = std::filesystem;

namespace {

// With the 4-byte sync word an SP block is 404 bytes in the file and lasts 100 ms, so 5040 blocks
// make 2036160 bytes, or 504 seconds.
constexpr int kSpData = 400;  // coded bytes behind the sync word

struct G726Test : MadeFolderTest {
  // Opens the same folder object again, so items made before and after share it. The capacity
  // bounds the file numbers: with 1, a chain finds none for its second file.
  void Open(int capacity) { folder.Open(1, folderPath, capacity); }
  // Takes a file number from the folder at once, but only fills the item in memory; the streams
  // under test do the writing.
  CVoiceItem NewItem(int mode, int lengthMs) {
    CVoiceItem item;
    item.m_pFolder = &folder;
    item.m_nNumber = folder.AllocateNumber();
    item.m_info.m_nCodecKind = kCodecG726;
    item.m_info.m_nMode = mode;
    item.m_info.m_nLength = lengthMs;
    item.m_info.m_strTitle = "Dictation";
    return item;
  }
  // Writes `blocks` SP blocks, block b's bytes all b & 0xFF.
  int WriteBlocks(CG726Stream& stream, int blocks) {
    // Holds the coded bytes without the sync word: the stream puts that in front itself, as the
    // file sizes checked below show.
    std::vector<uint8_t> data(kSpData);
    for (int b = 0; b < blocks; ++b) {
      std::fill(data.begin(), data.end(), uint8_t(b));
      // Gives the number of blocks written before the failure, so a caller can tell at which block
      // the stream stopped.
      if (!stream.Write(data.data(), kSpData)) return b;
    }
    return blocks;
  }
  // Builds the item afresh from what the folder holds under this number, so checks on it see the
  // recorded entry and not the item the writer used.
  CVoiceItem Stored(int n) {
    CVoiceItem item;
    item.m_pFolder = &folder;
    item.m_nNumber = n;
    folder.GetInfo(n, item.m_info);
    return item;
  }
  // Keeps the low three bits of the state, which are compared with the kEntry values.
  int Type(int n) { return folder.Index().GetState(n) & 7; }
};

}  // namespace

TEST_F(G726Test, WritingPast5040BlocksStartsTheNextFileOfTheChain) {
  CVoiceItem item = NewItem(kModeSP, 504100);
  CG726Stream stream;
  ASSERT_EQ(stream.Init(item), 8000);
  // Counts from here, so that the sync counts checked after Finish cover this recording alone.
  media::ResetCardWriteCounts();
  ASSERT_EQ(stream.StartWrite(), 1);
  // The chain's entries reach the index files in one batch: nothing is saved first.
  EXPECT_FALSE(fs::exists(stream.GetBackupFolder()));
  // Blocks 0 to 5039 fill the first file; block 5040 is the only one in the second.
  ASSERT_EQ(WriteBlocks(stream, 5041), 5041);
  ASSERT_EQ(stream.Finish(), 1);

  EXPECT_EQ(fs::file_size(VoicePath(1)), 2036160u);
  EXPECT_EQ(fs::file_size(VoicePath(2)), 404u);
  auto first = Read(VoicePath(1));
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 5), (std::vector<uint8_t>{0xFF, 0xF0, 0xCA, 0x00, 0}));
  EXPECT_EQ(Type(1), kEntryChainFirst);
  EXPECT_EQ(Type(2), kEntryChainLast);
  CVoiceItem stored = Stored(1);
  EXPECT_EQ(stored.m_info.m_nCodecKind, kCodecG726);
  EXPECT_EQ(stored.m_info.m_nNextFile, 2);
  EXPECT_EQ(stored.m_info.m_nLength, 504100);
  EXPECT_EQ(stored.m_info.m_nHeaderSize, 0);
  // The first entry carries the bytes and the length of the whole chain, sync words included,
  // while the second has only its own 100 ms.
  EXPECT_EQ(stored.m_info.m_nChainBytes, 2036160 + 404);
  EXPECT_EQ(stored.m_info.m_strTitle, "Dictation");
  EXPECT_EQ(folder.GetCount(), 1);  // the chain is one recording
  EXPECT_EQ(Stored(2).m_info.m_nLength, 100);
  EXPECT_FALSE(fs::exists(stream.GetBackupFolder()));
  // Two entries were recorded, yet each index file is synced once.
  EXPECT_EQ(media::CardWritesTo("SD_VOICE.TKM").syncs, 1u);
  EXPECT_EQ(media::CardWritesTo("SD_VOICE.PLM").syncs, 1u);
  EXPECT_EQ(orv::GetFileAttributesOf(VoicePath(1)), orv::kAttrArchive | orv::kAttrHidden);
  EXPECT_TRUE(boxes.ids().empty());

  // Read back whole, and from 504 s on: the second file from its start.
  CG726Stream reader;
  reader.Init(stored);
  ASSERT_EQ(reader.StartRead(0), 1);
  std::vector<uint8_t> block(404);
  int blocks = 0;
  bool inOrder = true;
  while (int got = reader.Read(block.data(), 0)) {
    // Read hands out the sync word too, so the data starts at block[4]. The value repeats every
    // 256 blocks, which is why the number of blocks is checked as well.
    inOrder = inOrder && got == 404 && block[4] == uint8_t(blocks) && block[0] == 0xFF;
    ++blocks;
  }
  EXPECT_EQ(blocks, 5041);
  EXPECT_TRUE(inOrder);
  // 504000 ms is 5040 blocks, exactly the size of the first file, so the place is offset 0 of the
  // second. Its block holds 5040 & 0xFF = 176.
  ASSERT_EQ(reader.Seek(504000), 1);
  ASSERT_EQ(reader.Read(block.data(), 0), 404);
  EXPECT_EQ(block[4], uint8_t(5040));
  EXPECT_EQ(reader.Read(block.data(), 0), 0);
  EXPECT_EQ(reader.Seek(504200), 0);  // past the end

  // Splits: inside the first file, on the boundary, and at the very end.
  SplitPoint split;
  // 100 ms is one block, so the cut falls at byte 404. bytesAfter counts the rest of the cut file
  // only, msAfter the rest of the chain; 3 is the first number the chain leaves free.
  ASSERT_EQ(reader.GetRange(100, split), 1);
  EXPECT_EQ(split.fileNumber, 1);
  EXPECT_EQ(split.splitOffset, 404);
  EXPECT_EQ(split.cutFile, 1);
  EXPECT_EQ(split.bytesAfter, 2036160 - 404);
  EXPECT_EQ(split.newNumber, 3);
  EXPECT_EQ(split.msBefore, 100);
  EXPECT_EQ(split.msAfter, 504000);
  // On the boundary no file needs cutting: the second part starts with the existing file 2, so no
  // new number is taken.
  ASSERT_EQ(reader.GetRange(504000, split), 1);
  EXPECT_EQ(split.fileNumber, 1);
  EXPECT_EQ(split.splitOffset, 2036160);
  EXPECT_EQ(split.cutFile, 0);
  EXPECT_EQ(split.newNumber, 2);
  // The split place equals the whole length, which would leave nothing behind it.
  EXPECT_EQ(reader.GetRange(504100, split), 0);
  EXPECT_EQ(reader.GetRange(600000, split), 0);
}

TEST_F(G726Test, ASixtySecondRecordingStaysInOneFile) {
  CVoiceItem item = NewItem(kModeLP, 60000);
  CG726Stream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartWrite(), 1);
  std::vector<uint8_t> data(200, 1);
  for (int b = 0; b < 600; ++b) ASSERT_EQ(stream.Write(data.data(), 200), 1);
  // The sizes are set before Finish and count the sync words: 204 bytes for each block of 200.
  item.m_info.m_nDataSize = item.m_info.m_nChainBytes = 600 * 204;
  ASSERT_EQ(stream.Finish(), 1);
  EXPECT_EQ(fs::file_size(VoicePath(1)), 600u * 204u);
  // The third byte of the sync word tells the modes apart: 0x66 for LP, 0xCA for SP.
  EXPECT_EQ(Read(VoicePath(1))[2], 0x66);
  EXPECT_EQ(Type(1), kEntrySingle);
  CVoiceItem stored = Stored(1);
  EXPECT_EQ(stored.m_info.m_nLength, 60000);
  EXPECT_EQ(stored.m_info.m_nMode, kModeLP);
  EXPECT_EQ(stored.m_info.m_nNextFile, 0);
}

TEST_F(G726Test, SizeForMsAddsAKilobyteForEveryStartedFile) {
  CVoiceItem item = NewItem(kModeSP, 0);
  CG726Stream stream;
  stream.Init(item);
  // One millisecond past the limit starts block 5041, so a full 404 bytes are added, and a second
  // file with its own 1024.
  EXPECT_EQ(stream.SizeForMs(504001), 2036564 + 2048);
  EXPECT_EQ(stream.SizeForMs(504000), 2036160 + 1024);
  EXPECT_EQ(stream.SizeForMs(0), 0);
  EXPECT_EQ(stream.RateToMode(44100), kModeSP);
  EXPECT_EQ(stream.ModeToRate(kModeLP), 8000);
}

TEST_F(G726Test, ALoopingChainIsRefused) {
  // Entry 1 links to 2 and entry 2 back to 1.
  card.WriteIndex(folderPath, {G726Record(1, 1, 2, false, 1, 2, 0), G726Record(2, 2, 1, false, 1, 2, 0)});
  for (int n : {1, 2}) card.dir().File("SD_VOICE/SD_VC001/" + media::VoiceFileName(n), std::vector<uint8_t>(808, 7));
  folder.Reload();
  CVoiceItem item = Stored(1);
  // A huge byte count keeps the length check from ending the seek first, so that following the
  // links has to find the loop.
  item.m_info.m_nChainBytes = 1 << 30;
  CG726Stream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartRead(0), 1);
  // Both files together hold 1616 bytes, so the place would lie 25 rounds on.
  EXPECT_EQ(stream.Seek(10000), 0);  // 40400 bytes: round and round the loop
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Link ptr error\n");
  SplitPoint split;
  EXPECT_EQ(stream.GetRange(10000, split), 0);
}

TEST_F(G726Test, ALinkToNowhereEndsTheRecording) {
  card.WriteIndex(folderPath, {G726Record(1, 1, 5, false, 1, 2, 0)});
  card.dir().File("SD_VOICE/SD_VC001/MOB001.VM1", std::vector<uint8_t>(808, 7));
  folder.Reload();
  CVoiceItem item = Stored(1);
  // Claims three files' worth of bytes where one exists, so the reading ends at the link to the
  // absent entry 5 and not at the byte count. Unlike a loop, this shows no message.
  item.m_info.m_nChainBytes = 808 * 3;
  CG726Stream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartRead(0), 1);
  std::vector<uint8_t> block(404);
  EXPECT_EQ(stream.Read(block.data(), 0), 404);
  EXPECT_EQ(stream.Read(block.data(), 0), 404);
  EXPECT_EQ(stream.Read(block.data(), 0), 0);
  EXPECT_TRUE(boxes.ids().empty());
}

// A card folder that writes every change of its index at once.
struct UnbatchedFolder : CSdVoiceFolder {
  // Returning 0 tells the stream that no batch is open, in which case StartWrite depends on its
  // backup folder.
  int BeginWrites() override { return 0; }
};

TEST_F(G726Test, OutsideABatchStartWriteFailsWithoutItsBackup) {
  UnbatchedFolder unbatched;
  unbatched.Open(1, folderPath, 999);
  CVoiceItem item = NewItem(kModeSP, 1000);
  item.m_pFolder = &unbatched;
  CG726Stream stream;
  stream.Init(item);
  // Something in the work folder stands where the backup folder belongs.
  std::string parent = fs::path(stream.GetBackupFolder()).parent_path().parent_path().string();
  fs::remove_all(parent);
  // The folder above must exist for the plain file to be created; that file then keeps any folder
  // from being made below its path.
  ASSERT_TRUE(CreateFolderTree(fs::path(parent).parent_path().string()));
  std::ofstream(parent) << "in the way";
  EXPECT_EQ(stream.StartWrite(), 0);
  EXPECT_EQ(boxes.ids().size(), 1u);
  EXPECT_FALSE(fs::exists(VoicePath(1)));
  // No temporary file may be left in the card folder either.
  for (const auto& entry : fs::directory_iterator(folderPath))
    EXPECT_EQ(entry.path().string().find(".orvnew"), std::string::npos);
  // Clears the way again for streams that need a backup folder later.
  fs::remove(parent);
}

TEST_F(G726Test, AFailedWriteIsRolledBack) {
  // A folder that holds one file only: the roll-over finds no number.
  Open(1);
  // Taken after the folder is opened again, so the bytes compared at the end are those just before
  // the recording.
  auto plm = Read(folderPath + "/SD_VOICE.PLM");
  auto tkm = Read(folderPath + "/SD_VOICE.TKM");
  CVoiceItem item = NewItem(kModeSP, 600000);
  CG726Stream stream;
  stream.Init(item);
  ASSERT_EQ(stream.StartWrite(), 1);
  // The first 5040 blocks fit; the next one needs a second file and fails.
  EXPECT_EQ(WriteBlocks(stream, 5041), 5040);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10030});
  EXPECT_TRUE(fs::exists(VoicePath(1)));  // the full file was recorded
  EXPECT_EQ(stream.Delete(), 1);
  EXPECT_FALSE(fs::exists(VoicePath(1)));
  EXPECT_EQ(Read(folderPath + "/SD_VOICE.PLM"), plm);
  EXPECT_EQ(Read(folderPath + "/SD_VOICE.TKM"), tkm);
  EXPECT_EQ(folder.GetCount(), 0);
  // Only the two index files remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(folderPath), fs::directory_iterator()), 2);
}

TEST_F(G726Test, AChainWhoseWriteFailsLeavesTheFolderAsItWas) {
  // A two-file chain whose n-th write step fails: at the first steps, in
  // the middle of the audio and at each step of the index files' commit.
  auto plm = Read(folderPath + "/SD_VOICE.PLM");
  auto tkm = Read(folderPath + "/SD_VOICE.TKM");
  auto run = [&](int n) {
    // Opening again drops what the last run left in memory, so each run starts from the files on
    // disk and from number 1.
    folder.Open(1, folderPath, 999);
    CVoiceItem item = NewItem(kModeSP, 504100);
    CG726Stream stream;
    stream.Init(item);
    media::InjectWriteFault(n);
    bool ok = false;
    try {
      // Stops at the first call that fails. A failure may also arrive as an exception, which
      // leaves ok false.
      ok = stream.StartWrite() && WriteBlocks(stream, 5041) == 5041 && stream.Finish();
    } catch (const orv::MessageIdError&) {
    }
    // Read before the next injection, as the count runs from the last one.
    int steps = media::WriteStepsSinceInjection();
    media::InjectWriteFault(0);
    // The fault is off by now, so the rollback's own writes go through.
    if (!ok) stream.Delete();
    return std::pair{ok, steps};
  };
  // A clean run counts the steps; its recording goes again.
  auto [whole, steps] = run(1000000);
  // The fault at step 1000000 must lie beyond the last step, or the count would be that of a
  // broken run.
  ASSERT_TRUE(whole);
  fs::remove(VoicePath(1));
  fs::remove(VoicePath(2));
  // Writes empty index files again; the check below makes sure they match the bytes the loop
  // compares with.
  ASSERT_EQ(folder.CreateFolder(folderPath, "Folder1", "FOLDER1", 1), 1);
  ASSERT_EQ(Read(folderPath + "/SD_VOICE.TKM"), tkm);
  // The last six values step through the end of the write one by one; even a fault at the very
  // last step must undo everything.
  for (int n : {1, 2, steps / 2, steps - 5, steps - 4, steps - 3, steps - 2, steps - 1, steps}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(run(n).first);
    EXPECT_EQ(Read(folderPath + "/SD_VOICE.PLM"), plm);
    EXPECT_EQ(Read(folderPath + "/SD_VOICE.TKM"), tkm);
    EXPECT_FALSE(fs::exists(VoicePath(1)));
    EXPECT_FALSE(fs::exists(VoicePath(2)));
    EXPECT_FALSE(fs::exists(VoicePath(3)));
  }
}

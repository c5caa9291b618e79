/*
 * Checks that changes made to a card folder inside a write batch reach the index and order files
 * together, once, and with the same bytes as changes written singly. The fixture builds a folder
 * of recordings on a test card and zeroes the write counters, so that a test counts only its own
 * writes. The tests commit, abandon nested batches, make a commit fail, and reuse a freed number
 * within one batch. They compare the file bytes, the answers of the folder object and the
 * counters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "media/card_files.h"
#include "media/tests/card_fixture.h"
#include "media/voice_folder.h"

using namespace cardtest;
namespace fs = std::filesystem;

namespace {

constexpr int kRecordings = 30;

// A card folder of 30 recordings made one by one (each written at once),
// opened twice: once for the changes made without a batch, once with.
struct BatchTest : testing::Test {
  // Declared before path, whose initialiser calls card.Folder: members are initialised in order of
  // declaration.
  Card card;
  std::string path = card.Folder(1);
  CSdVoiceFolder folder;
  orv::MessageBoxScript boxes;

  void SetUp() override {
    ASSERT_EQ(folder.CreateFolder(path, "Folder1", "FOLDER1", 1), 1);
    folder.Open(1, path, 999);
    for (int n = 1; n <= kRecordings; ++n) AddRecording(folder, path, n);
    media::ResetCardWriteCounts();
  }
  // The audio file is put in place before the entry that lists it. n goes into the length and the
  // title, so mixed-up entries would show. A failed ASSERT here leaves only this helper, not the
  // test that called it.
  void AddRecording(CSdVoiceFolder& into, const std::string& at, int n) {
    card.WriteVoice(at, n, "ADPCM2", 600);
    CVoiceInfo info;
    info.m_nCodecKind = kCodecAdpcm2;
    info.m_nMode = kModeHQ;
    info.m_nDataSize = 88;
    info.m_nHeaderSize = 512;
    info.m_nLength = 1000 + n;
    info.m_strTitle = "Take " + std::to_string(n);
    ASSERT_EQ(into.AddEntry(n, info, 0), 1);
  }
  std::vector<uint8_t> Index() const { return Read(path + "/SD_VOICE.TKM"); }
  std::vector<uint8_t> Order() const { return Read(path + "/SD_VOICE.PLM"); }
  bool Voice(int n) const { return fs::exists(path + "/" + media::VoiceFileName(n)); }
  std::string Title(CSdVoiceFolder& of, int n) {
    CVoiceInfo info;
    of.GetInfo(n, info);
    return info.m_strTitle;
  }
};

}  // namespace

TEST_F(BatchTest, AnOperationOnManyRecordingsWritesEachFileOnceWithTheSameResult) {
  struct Case {
    const char* name;
    std::function<void(BatchTest&, CSdVoiceFolder&, const std::string&)> operation;
    bool order;  // whether the order file changes
  } cases[] = {
      {"delete", [](BatchTest&, CSdVoiceFolder& f, const std::string&) {
         for (int n = 3; n <= kRecordings; n += 3) f.DeleteEntry(n, 1);
       }, true},
      {"protect", [](BatchTest&, CSdVoiceFolder& f, const std::string&) {
         for (int n = 1; n <= kRecordings; n += 2) f.SetProtect(n, 1);
       }, false},
      {"retitle", [](BatchTest&, CSdVoiceFolder& f, const std::string&) {
         for (int n = 1; n <= kRecordings; ++n) f.SetTitle(n, "New " + std::to_string(n), 1, 0, 0);
       }, false},
      {"add", [](BatchTest& t, CSdVoiceFolder& f, const std::string& at) {
         for (int n = kRecordings + 1; n <= kRecordings + 12; ++n) t.AddRecording(f, at, n);
       }, true},
  };
  std::string original = card.dir().Path("original");
  fs::copy(path, original);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same change made without a batch, on a copy of the folder.
    std::string plain = card.dir().Path(std::string("plain_") + c.name);
    fs::copy(path, plain);
    CSdVoiceFolder unbatched;
    unbatched.Open(2, plain, 999);
    c.operation(*this, unbatched, plain);

    // The end of the previous case replaced the files under path, so what the object holds in
    // memory must be read afresh.
    folder.Reload();
    auto index = Index(), order = Order();
    // The unbatched run wrote files of the same names, and the counters are asked by name, so they
    // start from zero here.
    media::ResetCardWriteCounts();
    {
      CFolderWriteBatch batch(&folder);
      ASSERT_TRUE(batch.IsOpen());
      c.operation(*this, folder, path);
      // Nothing reached the card yet, but the folder reads its changes.
      EXPECT_EQ(Index(), index);
      EXPECT_EQ(Order(), order);
      EXPECT_EQ(folder.GetCount(), unbatched.GetCount());
      EXPECT_EQ(Title(folder, 1), Title(unbatched, 1));
      EXPECT_EQ(folder.IsProtected(1), unbatched.IsProtected(1));
      if (std::string(c.name) == "delete") {
        EXPECT_TRUE(Voice(3));  // gone only once written
      }
      ASSERT_EQ(batch.Commit(), 1);
    }
    EXPECT_EQ(Index(), Read(plain + "/SD_VOICE.TKM"));
    EXPECT_EQ(Order(), Read(plain + "/SD_VOICE.PLM"));
    // Runs to 42 to cover the twelve files of the add case; in the other cases 31 to 42 are absent
    // from both folders.
    for (int n = 1; n <= kRecordings + 12; ++n)
      EXPECT_EQ(Voice(n), fs::exists(plain + "/" + media::VoiceFileName(n))) << n;
    media::CardWriteCount tkm = media::CardWritesTo("SD_VOICE.TKM"), plm = media::CardWritesTo("SD_VOICE.PLM");
    // One sync carrying exactly the index file's size means the file was written whole and once,
    // however many entries changed.
    EXPECT_EQ(tkm.syncs, 1);
    EXPECT_EQ(tkm.bytes, static_cast<int64_t>(Index().size()));
    EXPECT_EQ(plm.syncs, c.order ? 1 : 0);
    EXPECT_EQ(plm.bytes, c.order ? static_cast<int64_t>(CPlmFile::kFileSize) : 0);
    // The next case starts from the folder as it was.
    fs::remove_all(path);
    fs::copy(original, path);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(BatchTest, AbandoningGoesBackToWhereTheBatchBegan) {
  auto index = Index(), order = Order();
  ASSERT_EQ(folder.BeginWrites(), 1);
  folder.DeleteEntry(1, 1);
  ASSERT_EQ(folder.BeginWrites(), 1);
  folder.DeleteEntry(2, 1);
  folder.SetTitle(4, "Gone again", 1, 0, 0);
  EXPECT_EQ(folder.WriteBatchDepth(), 2);
  folder.AbandonWrites();  // the inner batch only
  // Recording 1 stays deleted by the outer batch, so 2, brought back by the inner abandon, has
  // moved up from position 1 to 0.
  EXPECT_EQ(folder.PositionOf(1), -1);
  EXPECT_EQ(folder.PositionOf(2), 0);
  EXPECT_EQ(Title(folder, 4), "Take 4");
  ASSERT_EQ(folder.BeginWrites(), 1);
  folder.SetTitle(3, "Kept", 1, 0, 0);
  ASSERT_EQ(folder.CommitWrites(), 1);  // into the outer batch
  EXPECT_EQ(Title(folder, 3), "Kept");
  EXPECT_EQ(Index(), index);
  folder.AbandonWrites();
  EXPECT_EQ(folder.WriteBatchDepth(), 0);
  EXPECT_EQ(folder.GetCount(), kRecordings);
  EXPECT_EQ(Title(folder, 3), "Take 3");
  // A batched deletion leaves the audio file alone until the outermost commit, so abandoning finds
  // it still there.
  EXPECT_TRUE(Voice(1));
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(Order(), order);
  EXPECT_EQ(media::CardWritesTo("SD_VOICE.TKM").syncs + media::CardWritesTo("SD_VOICE.PLM").syncs, 0);
  // Outside a batch every change is written at once, as before.
  folder.SetTitle(3, "Now", 1, 0, 0);
  EXPECT_EQ(media::CardWritesTo("SD_VOICE.TKM").syncs, 1);
  EXPECT_NE(Index(), index);
}

TEST_F(BatchTest, AFailedCommitLeavesBothFilesAsTheyWereAndTheAudioInPlace) {
  // Each file in turn cannot be replaced: a directory stands in its place
  // by the time the batch is written.
  for (const char* blocked : {"SD_VOICE.TKM", "SD_VOICE.PLM"}) {
    SCOPED_TRACE(blocked);
    folder.Reload();
    auto index = Index(), order = Order();
    ASSERT_EQ(folder.BeginWrites(), 1);
    for (int n = 1; n <= 5; ++n) folder.DeleteEntry(n, 1);
    folder.SetTitle(9, "Changed", 1, 0, 0);
    // The original is set aside under another name, so that it can be put back afterwards and its
    // bytes compared.
    std::string file = path + "/" + blocked, aside = path + "/aside";
    fs::rename(file, aside);
    fs::create_directory(file);
    EXPECT_EQ(folder.CommitWrites(), 0);
    fs::remove(file);
    fs::rename(aside, file);
    // With only the order file blocked, the index could have been replaced by itself; it must be
    // unchanged too, or the two would disagree about which recordings exist.
    EXPECT_EQ(Index(), index);
    EXPECT_EQ(Order(), order);
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(Voice(n)) << n;
    EXPECT_FALSE(boxes.ids().empty());  // the failure was told
    boxes.clear();
    folder.Reload();
    EXPECT_EQ(folder.GetCount(), kRecordings);
    EXPECT_EQ(Title(folder, 9), "Take 9");
    for (const auto& entry : fs::directory_iterator(path))
      EXPECT_EQ(entry.path().string().find(".orvnew"), std::string::npos);
  }
}

// Deleting 7 puts off the removal of its audio file, and the new recording 7 is written under the
// same name before the batch ends. The put-off removal must leave that file alone, while 8, not
// used again, loses its own.
TEST_F(BatchTest, ANumberDeletedAndUsedAgainKeepsItsNewFile) {
  {
    // No Commit is called: the batch writes when it goes out of scope, which the checks after the
    // block rely on.
    CFolderWriteBatch batch(&folder);
    folder.DeleteEntry(7, 1);
    folder.DeleteEntry(8, 1);
    ASSERT_EQ(folder.AllocateNumber(), 7);
    AddRecording(folder, path, 7);
  }
  EXPECT_TRUE(Voice(7));
  EXPECT_FALSE(Voice(8));
  EXPECT_EQ(Title(folder, 7), "Take 7");
  folder.Reload();
  EXPECT_EQ(folder.GetCount(), kRecordings - 1);
  EXPECT_EQ(media::CardWritesTo("SD_VOICE.TKM").syncs, 1);
}

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <fstream>
#include <memory>

#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/card/voice_drive.h"
#include "platform/drives/drives.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_folder.h"

using namespace cardtest;
namespace fs = std::filesystem;

namespace {

constexpr int kRecordings = 30;

// A card folder of 30 recordings made one by one (each written at once),
// opened twice: once for the changes made without a batch, once with.
struct BatchTest : testing::Test {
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

// Whether the folder's index or order file lists file n (files that cannot
// be read whole list everything).
bool IndexMentions(TkmFile& index, CPlmFile& order, int n) {
  // Files that cannot be read whole prove nothing: everything counts as listed.
  order.GetUsedCount();
  if (!order.IsLoaded() || order.IsDamaged() || (index.Exists() && (index.GetState(n), !index.IsLoaded())))
    return true;
  int state = index.GetState(n);
  if (state >= 0 && (state & 7) <= kEntryChainLast) return true;
  for (int i = 0; i < TkmFile::kMaxNumber; ++i) {
    unsigned entry = order.EntryAt(i);
    if (CPlmFile::IsOccupied(entry) && CPlmFile::NumberOf(entry) == n) return true;
  }
  return false;
}

}  // namespace

// The room and block size asked of a path that does not exist yet are
// those of the nearest folder above it that does; a relative path none of
// whose folders exists is asked of the current folder.
TEST(CardRoom, AMissingPathIsAskedOfTheNearestFolderThatExists) {
  Card card;
  const std::string folder = card.Folder(1);
  card.WriteVoice(folder, 1);
  struct Case {
    std::string path, nearest;
  } cases[] = {
      {folder, folder},
      {folder + "/MOB001.VM1", folder},
      {folder + "/MOB002.VM1", folder},
      {folder + "/NEW/DEEPER/MOB003.VM1", folder},
      {"orv-no-such-name", "."},
      {"orv-no-such-folder/MOB001.VM1", "."},
      {"", "."},
      {"/orv-no-such-top/MOB001.VM1", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    EXPECT_EQ(media::NearestExistingFolder(c.path), c.nearest);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(c.nearest.c_str(), &vfs), 0);
    EXPECT_EQ(media::CardBlockSize(c.path), static_cast<int64_t>(vfs.f_frsize));
    if (c.nearest != "/") {
      EXPECT_GT(media::CardFreeBytes(c.path), 0u);
    }
  }
  // Below a card of its own, that card's blocks and room count.
  media::ScopedCardVolume volume(card.root(), 64 * 2048);
  const std::string missing = folder + "/NEW/MOB003.VM1";
  EXPECT_EQ(media::CardBlockSize(missing), 2048);
  EXPECT_EQ(media::CardFreeBytes(missing), static_cast<uint64_t>(64 * 2048 - volume.Used()));
}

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

    folder.Reload();
    auto index = Index(), order = Order();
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
    for (int n = 1; n <= kRecordings + 12; ++n)
      EXPECT_EQ(Voice(n), fs::exists(plain + "/" + media::VoiceFileName(n))) << n;
    media::CardWriteCount tkm = media::CardWritesTo("SD_VOICE.TKM"), plm = media::CardWritesTo("SD_VOICE.PLM");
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
    std::string file = path + "/" + blocked, aside = path + "/aside";
    fs::rename(file, aside);
    fs::create_directory(file);
    EXPECT_EQ(folder.CommitWrites(), 0);
    fs::remove(file);
    fs::rename(aside, file);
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

TEST_F(BatchTest, ANumberDeletedAndUsedAgainKeepsItsNewFile) {
  {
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

namespace {

// One commit of a batch that changes both index files (three recordings
// deleted, one re-titled) on a fresh copy of the folder, with its n-th
// write step failing, alone or with every step after it (the program
// killed there).
struct CommitRun {
  std::string root, path;
  std::vector<int> shown;
  CommitRun(const std::string& model, const std::string& at, int n, bool killed) : root(at) {
    path = root + "/SD_VOICE/SD_VC001";
    fs::create_directories(root + "/SD_VOICE");
    fs::copy(model, path);
    orv::MessageBoxScript boxes;
    CSdVoiceFolder folder;
    folder.Open(1, path, 999);
    folder.BeginWrites();
    for (int k : {4, 5, 6}) folder.DeleteEntry(k, 1);
    folder.SetTitle(9, "Changed", 1, 0, 0);
    media::InjectWriteFault(n, killed);
    folder.CommitWrites();
    steps = media::WriteStepsSinceInjection();
    media::InjectWriteFault(0);
    shown = boxes.ids();
  }
  int steps = 0;
  std::vector<uint8_t> Index() const { return Read(path + "/SD_VOICE.TKM"); }
  std::vector<uint8_t> Order() const { return Read(path + "/SD_VOICE.PLM"); }
  bool Journal() const { return fs::exists(path + "/" + media::kJournalName); }
};

}  // namespace

// Whatever write step of the commit pair fails, and whether the program
// goes on or dies there, the next load of the card finds the two files
// agreeing: both as before the commit, or both as after it. A failed
// restore of the index is told (10015).
TEST_F(BatchTest, AFailureOrAKillAnywhereInTheCommitPairLeavesAPairTheNextLoadAgreesOn) {
  const auto oldIndex = Index(), oldOrder = Order();
  CommitRun whole(path, card.dir().Path("whole"), 0, false);
  const auto newIndex = whole.Index(), newOrder = whole.Order();
  ASSERT_NE(newIndex, oldIndex);
  ASSERT_NE(newOrder, oldOrder);
  EXPECT_FALSE(whole.Journal());
  int runs = 0, repaired = 0;
  for (bool killed : {false, true}) {
    for (int n = 1; n < 50; ++n) {
      SCOPED_TRACE((killed ? "killed at step " : "failed step ") + std::to_string(n));
      CommitRun run(path, card.dir().Path("run" + std::to_string(++runs)), n, killed);
      if (run.steps < n) break;
      const bool disagreed = run.Index() == newIndex && run.Order() == oldOrder;
      if (disagreed) {
        EXPECT_TRUE(run.Journal());
        EXPECT_NE(std::find(run.shown.begin(), run.shown.end(), 10015), run.shown.end()) << "the failed restore is told";
      }
      orv::MessageBoxScript boxes;
      CVoiceDrive drive;
      drive.Load(run.root + "/");
      EXPECT_TRUE(boxes.ids().empty());
      repaired += disagreed;
      const bool before = run.Index() == oldIndex && run.Order() == oldOrder;
      const bool after = run.Index() == newIndex && run.Order() == newOrder;
      EXPECT_TRUE(before || after);
      EXPECT_FALSE(run.Journal());
    }
  }
  EXPECT_GE(repaired, 1) << "a kill between the two replacements was among the runs";
}

// A pair the journal cannot explain, or one on a write-protected card, is
// not touched: the user is told which folder it is.
TEST_F(BatchTest, AnIndexPairTheJournalCannotMendIsLeftAsItIsAndNamed) {
  int runs = 0;
  auto disagreeing = [&] {
    for (int n = 1; n < 50; ++n) {
      auto run = std::make_unique<CommitRun>(path, card.dir().Path("run" + std::to_string(++runs)), n, true);
      if (run->Journal() && run->Order() == Order()) return run;
    }
    return std::unique_ptr<CommitRun>();
  };
  struct Case {
    const char* name;
    bool writeProtected;
    bool indexChangedSince;
  } cases[] = {{"write-protected", true, false}, {"index written since by another device", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = disagreeing();
    ASSERT_TRUE(run);
    if (c.indexChangedSince) {
      auto index = run->Index();
      index[9 * 1024 - 1024 + 300] ^= 0x20;
      fs::permissions(run->path + "/SD_VOICE.TKM", fs::perms::owner_write, fs::perm_options::add);
      std::ofstream(run->path + "/SD_VOICE.TKM", std::ios::binary)
          .write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    }
    const auto index = run->Index(), order = run->Order();
    orv::DriveInfo volume;
    volume.root = run->root + "/";
    volume.type = orv::DriveType::Removable;
    volume.writeProtected = c.writeProtected;
    orv::ScopedDriveList drives({volume});
    orv::MessageBoxScript boxes;
    CVoiceDrive drive;
    drive.Load(run->root + "/");
    EXPECT_EQ(boxes.ids(), std::vector<int>{13671});
    EXPECT_EQ(run->Index(), index);
    EXPECT_EQ(run->Order(), order);
    EXPECT_TRUE(run->Journal());
  }
}

// The program killed (a forked copy of it ends at the n-th write step or
// audio removal) while it deletes recordings in a batch, or adds a new
// recording whose audio is written first: the next load of the writable
// card leaves no audio file that no index lists, except one the program
// did not make (another device's file stays). What the load needs is on
// the card: the program's work folder may have changed in between.
TEST_F(BatchTest, AKillAnywhereLeavesNoUnlistedAudioOfTheProgramsOwnAfterTheNextLoad) {
  card.WriteVoice(path, 900, "ADPCM2", 600);  // listed nowhere, not ours
  struct Case {
    const char* name;
    std::function<void(CSdVoiceFolder&, const std::string&)> run;
  } cases[] = {
      {"delete", [](CSdVoiceFolder& f, const std::string&) {
         f.BeginWrites();
         for (int n : {3, 4, 5}) f.DeleteEntry(n, 1);
         f.CommitWrites();
       }},
      {"new recording", [this](CSdVoiceFolder& f, const std::string& at) {
         std::vector<uint8_t> audio = Read(at + "/" + media::VoiceFileName(1));
         media::ReplaceCardFile(at + "/" + media::VoiceFileName(40), audio.data(), audio.size());
         f.BeginWrites();
         AddRecording(f, at, 40);
         f.CommitWrites();
       }},
  };
  int runs = 0;
  for (const Case& c : cases) {
    int killed = 0;
    for (int n = 1; n < 60; ++n) {
      SCOPED_TRACE(std::string(c.name) + ", killed at step " + std::to_string(n));
      const std::string root = card.dir().Path("kill" + std::to_string(++runs));
      const std::string at = root + "/SD_VOICE/SD_VC001";
      fs::create_directories(root + "/SD_VOICE");
      fs::copy(path, at);
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        media::InjectKill(n);
        CSdVoiceFolder f;
        f.Open(1, at, 999);
        c.run(f, at);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) != media::kKilledExit) break;  // the run passed every step
      ++killed;
      SetWorkFolder(card.dir().Path("other work " + std::to_string(runs)) + "/");
      CVoiceDrive drive;
      drive.Load(root + "/");
      SetWorkFolder("");
      auto* folder = static_cast<CSdVoiceFolder*>(drive.GetFolder(0));
      ASSERT_TRUE(folder);
      EXPECT_TRUE(fs::exists(at + "/" + media::VoiceFileName(900)));
      for (const auto& entry : fs::directory_iterator(at)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("MOB", 0) != 0 || name == media::VoiceFileName(900)) continue;
        int number = std::atoi(name.substr(3, 3).c_str());
        EXPECT_TRUE(IndexMentions(folder->Index(), folder->Order(), number)) << name << " is listed nowhere";
      }
      for (int i = 0; i < folder->GetCount(); ++i)
        EXPECT_TRUE(fs::exists(at + "/" + media::VoiceFileName(folder->NumberAt(i)))) << folder->NumberAt(i);
    }
    EXPECT_GE(killed, 3) << c.name;
  }
}

// A journal an earlier version left (the order file and the changed index
// records as they were) is still put right when the card is loaded: the
// new index beside the old order file goes back to the old one, and a pair
// that agrees keeps its files; either way the journal goes.
TEST_F(BatchTest, AJournalOfAnEarlierVersionIsStillPutRight) {
  const std::vector<uint8_t> oldIndex = Index(), oldOrder = Order();
  std::vector<uint8_t> newIndex = oldIndex, newOrder = oldOrder;
  newIndex[8 * 1024 + 300] ^= 0x20;  // record 9's title
  newOrder[60] ^= 0x20;              // the folder's name
  auto put = [](std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  std::vector<uint8_t> journal{'O', 'R', 'V', 'J'};
  put(journal, 1, 4);
  put(journal, oldIndex.size(), 4);
  put(journal, media::Digest(oldIndex.data(), oldIndex.size()), 8);
  put(journal, media::Digest(newIndex.data(), newIndex.size()), 8);
  put(journal, media::Digest(newOrder.data(), newOrder.size()), 8);
  put(journal, oldOrder.size(), 4);
  journal.insert(journal.end(), oldOrder.begin(), oldOrder.end());
  put(journal, 1, 4);
  put(journal, 8, 4);
  journal.insert(journal.end(), oldIndex.begin() + 8 * 1024, oldIndex.begin() + 9 * 1024);
  struct Case {
    const char* name;
    const std::vector<uint8_t>& index;
    const std::vector<uint8_t>& order;
    const std::vector<uint8_t>& expectedIndex;
  } cases[] = {{"interrupted", newIndex, oldOrder, oldIndex}, {"whole", newIndex, newOrder, newIndex}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card.WriteIndexBytes(path, c.index);
    card.WriteOrder(path, c.order);
    std::ofstream(path + "/" + media::kJournalName, std::ios::binary)
        .write(reinterpret_cast<const char*>(journal.data()), static_cast<std::streamsize>(journal.size()));
    boxes.clear();
    CVoiceDrive drive;
    drive.Load(card.RootSlash());
    EXPECT_TRUE(boxes.ids().empty());
    EXPECT_EQ(Index(), c.expectedIndex);
    EXPECT_EQ(Order(), c.order);
    EXPECT_FALSE(fs::exists(path + "/" + media::kJournalName));
  }
}

// A card's journal is read like any file of the card: one whose notes say
// a file came from a place that is not a card folder of this card (nor a
// recording another card waits for) moves nothing there when the card is
// loaded; the file, listed nowhere, goes as any noted leftover does.
TEST_F(BatchTest, AJournalNamingAPlaceOffTheCardMovesNothingThere) {
  const std::string outside = card.dir().Path("outside");
  const std::string otherCard = card.dir().Path("other/SD_VOICE/SD_VC002");
  fs::create_directories(outside);
  fs::create_directories(otherCard);
  const std::string places[] = {outside + "/planted", otherCard + "/MOB007.VM1",
                                path + "/../../../outside/MOB008.VM1"};
  for (int i = 0; i < 3; ++i) {
    const std::string file = path + "/" + media::VoiceFileName(50 + i);
    card.WriteVoice(path, 50 + i, "ADPCM2", 600);
    ASSERT_TRUE(media::NoteCardAudio(file, 600, places[i]));
  }
  CVoiceDrive drive;
  drive.Load(card.root() + "/");
  EXPECT_EQ(boxes.ids(), std::vector<int>{});
  for (const std::string& place : places) EXPECT_FALSE(fs::exists(place)) << place;
  for (int n = 50; n < 53; ++n) EXPECT_FALSE(Voice(n)) << n;
  EXPECT_FALSE(fs::exists(path + "/SD_VOICE.ORVJ"));
  EXPECT_EQ(drive.GetFolder(0)->GetCount(), kRecordings);
}

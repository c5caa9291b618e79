#include "operations/combiner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/card/voice_drive.h"
#include "operations/tests/ops_fixture.h"
#include "platform/clock/clock.h"

namespace fs = std::filesystem;
using namespace convtest;

namespace {

// A card with two ADPCM2 SP recordings made from speech below a root: one
// louder than the other, or (sameLevel) both of one level; 0.3825 s fill
// three whole blocks.
struct CombineCard {
  std::string root;
  copytest::ScratchFolder scratch{root, 1};
  CVoiceDrive drive;
  opstest::CardState before;
  explicit CombineCard(const std::string& at, bool sameLevel = false, double seconds = 0.4) : root(at) {
    orv::test::TempDir pc;
    for (int n = 1; n <= 2; ++n) {
      std::vector<int16_t> speech = Speech(8000, seconds, 1);
      for (int16_t& v : speech) v = static_cast<int16_t>(v / (n == 1 && !sameLevel ? 4 : 1));
      std::string wav = pc.Path("part" + std::to_string(n) + ".wav");
      WriteWav(wav, speech, 8000, 1);
      CVoiceItem item;
      item.m_pFolder = &scratch.folder;
      item.m_strPath = root;
      item.m_info.m_nCodecKind = kCodecAdpcm2;
      item.m_info.m_nMode = kModeSP;
      item.m_info.m_strTitle = "Part " + std::to_string(n);
      CConverter& engine = *CConverter::GetInstance();
      engine.SetupProgress(kCodecAdpcm2, 1, 0, 1);
      engine.ConvertWavToRecording(wav, item, n, 0, 1);
      engine.CloseProgress();
    }
    Finish();
  }
  // A copy of another card's files below a root (coding the recordings
  // once for many runs).
  CombineCard(const CombineCard& model, const std::string& at) : root(at) {
    fs::copy(model.scratch.path, scratch.path, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    scratch.folder.Reload();
    Finish();
  }
  void Finish() {
    opstest::SealCard(root);
    before = opstest::SnapshotCard(root);
    drive.Load(root + "/");
  }
  // The coded audio of a recording file (behind its 512-byte header).
  std::string Audio(int number) {
    std::ifstream in(scratch.path + "/" + media::VoiceFileName(number), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > 512 ? bytes.substr(512) : std::string();
  }
  VoiceRows Rows() {
    CVoiceFolder* f = drive.GetFolder(0);
    return {{f, f->NumberAt(0), 0}, {f, f->NumberAt(1), 1}};
  }
};

struct CombineTest : testing::Test {
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  ScriptedProgress progress;
  FreshConverter engine;
  orv::MessageBoxScript boxes;
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scoped{&fat};
  ~CombineTest() override {
    CCombiner::DeleteInstance();
    CUndoManager::DeleteInstance();
    media::InjectWriteFault(0);
  }
  // Runs the combine as the dialog's OK does.
  int Run(CombineCard& c, int deleteAfter, int order = 1) {
    CCombiner& combiner = *CCombiner::GetInstance();
    combiner.Init(c.Rows(), c.drive.GetFolder(0), &c.drive);
    combiner.SetDeleteAfter(deleteAfter);
    combiner.SetTitle2("Joined");
    combiner.SetTitle1("Second part");
    combiner.SetOrder(order);
    return combiner.Combine();
  }
};

TEST_F(CombineTest, CombineThenUndoGivesTheCardBackByteForByte) {
  for (int deleteAfter : {0, 1}) {
    SCOPED_TRACE(deleteAfter);
    orv::test::TempDir root;
    CombineCard c(root.path());
    progress.fileIndexes.clear();
    const int64_t start = clock.NowMs();
    ASSERT_EQ(Run(c, deleteAfter), 1);
    // One bar over the three steps (each part decoded, the result coded),
    // held a moment after each part.
    EXPECT_EQ(progress.fileIndexes, (std::vector<int>{0, 1, 2}));
    EXPECT_GE(clock.NowMs() - start, 400);
    CVoiceFolder* folder = c.drive.GetFolder(0);
    EXPECT_EQ(folder->GetCount(), deleteAfter ? 1 : 3);
    int fresh = CCombiner::GetInstance()->GetNewNumber();
    CVoiceInfo info;
    folder->GetInfo(fresh, info);
    EXPECT_EQ(info.m_strTitle, "Joined");
    EXPECT_EQ(info.m_strTitle2, "Second part");
    EXPECT_NEAR(info.m_nLength, 800, 100);
    EXPECT_FALSE(fs::exists(CCombiner::GetInstance()->GetWorkFile()));
    CUndoManager& undo = *CUndoManager::GetInstance();
    ASSERT_EQ(undo.GetType(), kUndoCombine);
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
    EXPECT_EQ(folder->GetCount(), 2);
  }
}

// Both ways of making the new recording: coded again, and joined.
TEST_F(CombineTest, AFailedWriteAnywhereLeavesTheSourcesAsTheyWere) {
  for (bool sameLevel : {false, true}) {
    SCOPED_TRACE(sameLevel ? "joined" : "coded");
    opstest::FastDisk disk;
    CombineCard model(disk.Root(), sameLevel, 0.3825);
    std::string last;
    int steps = opstest::ForEachWriteFault(
        [&] {
          if (!last.empty()) fs::remove_all(last);
          last = disk.Root();
          return std::make_unique<CombineCard>(model, last);
        },
        [&](CombineCard& c) {
          CCombiner::DeleteInstance();
          CUndoManager::GetInstance()->Discard();
          Run(c, 1);
        },
        [&](CombineCard& c, int n) {
          SCOPED_TRACE("write step " + std::to_string(n));
          EXPECT_FALSE(opstest::HasStrayWriterFiles(c.root));
          CUndoManager& undo = *CUndoManager::GetInstance();
          if (undo.GetType() == kUndoCombine) {
            EXPECT_TRUE(undo.Undo());
          }
          EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
        });
    EXPECT_GE(steps, 5);
    CCombiner::DeleteInstance();
    CUndoManager::DeleteInstance();
  }
}

// An undo stopped by a failing write leaves the card as the combine left
// it (the new recording listed and whole, the sources gone); tried again it
// gives the card back.
TEST_F(CombineTest, AFailedUndoAnywhereLeavesTheCardAsBeforeTheUndo) {
  opstest::FastDisk disk;
  CombineCard model(disk.Root(), false, 0.3825);
  std::string last;
  int steps = opstest::ForEachUndoFault([&] {
    if (!last.empty()) fs::remove_all(last);
    last = disk.Root();
    auto c = std::make_unique<CombineCard>(model, last);
    CCombiner::DeleteInstance();
    CUndoManager::GetInstance()->Discard();
    EXPECT_EQ(Run(*c, 1), 1);
    return c;
  });
  EXPECT_GE(steps, 4);
}

// Parts that the level matching leaves as they are keep their coded
// blocks: the new recording is the two parts joined without a loss, and it
// is undone as the coded one is.
TEST_F(CombineTest, PartsOfOneLevelAreJoinedWithoutCodingAgain) {
  {
    orv::test::TempDir root;
    CombineCard c(root.path(), true, 0.3825);
    const std::string joined = c.Audio(1) + c.Audio(2);
    ASSERT_EQ(c.Audio(1).size() % 512, 0u);
    ASSERT_EQ(Run(c, 0), 1);
    const int fresh = CCombiner::GetInstance()->GetNewNumber();
    EXPECT_EQ(c.Audio(fresh), joined);
    CVoiceInfo info, first, second;
    CVoiceFolder* folder = c.drive.GetFolder(0);
    folder->GetInfo(fresh, info), folder->GetInfo(1, first), folder->GetInfo(2, second);
    EXPECT_EQ(info.m_nDataSize, static_cast<int>(joined.size()) + 512);
    EXPECT_EQ(info.m_nLength, first.m_nLength + second.m_nLength);
    EXPECT_EQ(info.m_strTitle, "Joined");
    // A fresh drive reads what the index says about it.
    CVoiceDrive reread;
    reread.Load(c.root + "/");
    CVoiceInfo stored;
    reread.GetFolder(0)->GetInfo(fresh, stored);
    EXPECT_EQ(stored.m_nDataSize, info.m_nDataSize);
    ASSERT_TRUE(CUndoManager::GetInstance()->Undo());
    EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
  }
  // Parts of different levels are matched and coded again, and so is a
  // first part that ends inside a block.
  struct Case {
    bool sameLevel;
    double seconds;
  };
  for (Case k : {Case{false, 0.3825}, Case{true, 0.4}}) {
    SCOPED_TRACE(k.seconds);
    orv::test::TempDir root;
    CombineCard c(root.path(), k.sameLevel, k.seconds);
    const std::string joined = c.Audio(1) + c.Audio(2);
    ASSERT_EQ(Run(c, 0), 1);
    EXPECT_NE(c.Audio(CCombiner::GetInstance()->GetNewNumber()), joined);
  }
}

TEST(CombineLevels, PartsMeetAtTheirMeanPeakAndSilenceStaysSilent) {
  combine::Levels levels = combine::MatchLevels(1000, 10, 3000, 10);
  EXPECT_DOUBLE_EQ(levels.first, 2.0);
  EXPECT_NEAR(levels.second, 0.6667, 1e-4);
  struct Case {
    int peak1;
    int64_t length1;
    int peak2;
    int64_t length2;
  } untouched[] = {{0, 10, 3000, 10}, {1000, 10, 0, 10}, {1000, 0, 3000, 10}, {1000, 10, 3000, 0}};
  for (const Case& c : untouched) {
    combine::Levels l = combine::MatchLevels(c.peak1, c.length1, c.peak2, c.length2);
    EXPECT_EQ(l.first, 1.0);
    EXPECT_EQ(l.second, 1.0);
  }
  EXPECT_EQ(combine::TitleLimit(60, 2), 190);
  EXPECT_EQ(combine::TitleLimit(10, 2), 200);
  EXPECT_EQ(combine::TitleLimit(60, 1), 139);
}

}  // namespace

namespace {

// A copy of a combine card on a card volume of its own that leaves `free`
// bytes (in blocks of 2 KiB) beside what the card holds.
struct SmallCard {
  CombineCard card;
  media::ScopedCardVolume volume;
  SmallCard(const CombineCard& model, const std::string& at, int64_t free) : card(model, at), volume(at, 0) {
    volume.LeaveFree(free);
  }
};

}  // namespace

// On a nearly full card the combine finds the room for everything it
// writes before it writes anything: with a block less than that it is
// refused (10040) and the card is untouched; with that room a write failing
// at any step leaves the card as it was or combined, and neither the
// combine nor going back ever finds the card full.
TEST_F(CombineTest, OnANearlyFullCardTheRoomIsFoundFirstAndGoingBackNeedsNone) {
  opstest::FastDisk disk;
  CombineCard model(disk.Root(), false, 0.3825);
  std::string last;
  auto fresh = [&](int64_t free) {
    if (!last.empty()) fs::remove_all(last);
    last = disk.Root();
    return std::make_unique<SmallCard>(model, last, free);
  };
  auto run = [&](SmallCard& s) {
    CCombiner::DeleteInstance();
    CUndoManager::GetInstance()->Discard();
    boxes.clear();
    return Run(s.card, 1);
  };
  // The least room the combine takes, in blocks.
  const int low = opstest::LeastRoom([&](int64_t free) { return run(*fresh(free)) == 1; });
  ASSERT_LT(low, 256);
  opstest::CardState combined;
  {
    auto s = fresh(low * 2048);
    ASSERT_EQ(run(*s), 1);
    combined = opstest::WithoutDates(opstest::SnapshotCard(s->card.root));
  }
  {
    auto s = fresh((low - 1) * 2048);
    EXPECT_EQ(run(*s), 0);
    EXPECT_EQ(boxes.ids(), std::vector<int>{10040});
    EXPECT_EQ(opstest::Differences(s->card.before, opstest::SnapshotCard(s->card.root)), std::vector<std::string>{});
    EXPECT_EQ(s->volume.Refusals(), 0);
  }
  int steps = opstest::ForEachWriteFault(
      [&] { return fresh(low * 2048); },
      [&](SmallCard& s) { run(s); },
      [&](SmallCard& s, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        EXPECT_EQ(s.volume.Refusals(), 0);
        const std::vector<int> shown = boxes.ids();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), 10015), 0);
        const opstest::CardState now = opstest::SnapshotCard(s.card.root);
        if (CUndoManager::GetInstance()->GetType() == kUndoCombine) {
          EXPECT_EQ(opstest::Differences(combined, opstest::WithoutDates(now)), std::vector<std::string>{});
        } else {
          EXPECT_EQ(opstest::Differences(s.card.before, now), std::vector<std::string>{});
        }
      });
  EXPECT_GE(steps, 10);
  CCombiner::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// A card of 512 KB with 40 KB free: two recordings of 5 s (about 20 KB
// each) cannot be combined beside what the card holds, and the card stays
// as it was; two of 2 s can, and their undo gives the card back.
TEST_F(CombineTest, ACombineThatDoesNotFitIsRefusedBeforeTheCardChanges) {
  struct Case {
    double seconds;
    int result;
    std::vector<int> messages;
  } cases[] = {{5.0, 0, {10040}}, {2.0, 1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    orv::test::TempDir root;
    CombineCard card(root.path(), false, c.seconds);
    media::ScopedCardVolume volume(root.path(), 512 * 1024);
    const int64_t filler = 512 * 1024 - 40 * 1024 - volume.Used();
    ASSERT_GT(filler, 0);
    std::ofstream(root.path() + "/filler", std::ios::binary) << std::string(static_cast<size_t>(filler), 'x');
    card.before = opstest::SnapshotCard(card.root);
    boxes.clear();
    EXPECT_EQ(Run(card, 1), c.result);
    EXPECT_EQ(boxes.ids(), c.messages);
    EXPECT_EQ(volume.Refusals(), 0);
    if (c.result) {
      EXPECT_TRUE(CUndoManager::GetInstance()->Undo());
    }
    EXPECT_EQ(opstest::Differences(card.before, opstest::SnapshotCard(card.root)), std::vector<std::string>{});
    CCombiner::DeleteInstance();
  }
}

// The program killed at any moment of a combine (with Delete After), or of
// its undo: the card a fresh start loads is as it was or as the change left
// it, byte for byte, and holds no audio that no index lists.
TEST_F(CombineTest, AKillAnywhereInACombineOrItsUndoLeavesTheCardAsItWasOrCombined) {
  orv::ScopedAttributeBackend plain(nullptr);  // attributes the killed copy set are the card's own
  opstest::FastDisk disk;
  CombineCard model(disk.Root(), false, 0.3825);
  std::string last;
  auto fresh = [&] {
    if (!last.empty()) fs::remove_all(last);
    last = disk.Root();
    auto c = std::make_unique<CombineCard>(model, last);
    c->before = opstest::SnapshotCard(c->root);
    return c;
  };
  auto combine = [&](CombineCard& c) {
    CCombiner::DeleteInstance();
    CUndoManager::GetInstance()->Discard();
    return Run(c, 1) == 1;
  };
  auto [changeKills, undoKills] = opstest::ForEachKillOfChangeAndUndo(fresh, combine, opstest::WithoutDates);
  EXPECT_GE(changeKills, 10);
  EXPECT_GE(undoKills, 5);
  CCombiner::DeleteInstance();
  CUndoManager::DeleteInstance();
}

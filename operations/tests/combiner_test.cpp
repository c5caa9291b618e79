#include "operations/combiner.h"

#include <filesystem>
#include <memory>

#include "media/converter.h"
#include "media/tests/converter_fixture.h"
#include "media/voice_drive.h"
#include "operations/tests/ops_fixture.h"
#include "platform/clock/clock.h"

namespace fs = std::filesystem;
using namespace convtest;

namespace {

// A card with two ADPCM2 SP recordings made from speech, one louder than
// the other, below a root.
struct CombineCard {
  std::string root;
  copytest::ScratchFolder scratch{root, 1};
  CVoiceDrive drive;
  opstest::CardState before;
  explicit CombineCard(const std::string& at) : root(at) {
    orv::test::TempDir pc;
    for (int n = 1; n <= 2; ++n) {
      std::vector<int16_t> speech = Speech(8000, 0.4, 1);
      for (int16_t& v : speech) v = static_cast<int16_t>(v / (n == 1 ? 4 : 1));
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
    ASSERT_EQ(Run(c, deleteAfter), 1);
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

TEST_F(CombineTest, AFailedWriteAnywhereLeavesTheSourcesAsTheyWere) {
  opstest::FastDisk disk;
  CombineCard model(disk.Root());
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
        if (undo.GetType() == kUndoCombine) EXPECT_TRUE(undo.Undo());
        EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
      });
  EXPECT_GE(steps, 5);
  CCombiner::DeleteInstance();
  CUndoManager::DeleteInstance();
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

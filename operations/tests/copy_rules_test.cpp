// The copy limits and the unsupported-recording check as the engine's
// copy batches meet them once the program registered them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "media/conversion/converter.h"
#include "media/card/card_files.h"
#include "operations/delete_voice.h"
#include "media/conversion/tests/copy_fixture.h"
#include "operations/notices.h"
#include "operations/register.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"

using namespace copytest;

namespace {

// Two SD cards: recordings in folder 1 of the first, an empty folder of the
// given number on the second.
struct Cards {
  orv::test::TempDir sourceRoot, targetRoot;
  std::unique_ptr<ScopedDrives> drives;
  CVoiceDrive source, target;
  Cards(const std::vector<int>& kinds, int targetFolder) {
    ScratchFolder from(sourceRoot.path(), 1);
    for (size_t i = 0; i < kinds.size(); ++i)
      AddRecording(from.folder, static_cast<int>(i) + 1, kinds[i], kModeSP, 1024);
    ScratchFolder into(targetRoot.path(), targetFolder);
    drives = std::make_unique<ScopedDrives>(std::vector<std::pair<std::string, int>>{
        {sourceRoot.path(), kDriveSdCard}, {targetRoot.path(), kDriveSdCard}});
    source.Load(sourceRoot.path());
    target.Load(targetRoot.path());
  }
  CopyPane SourcePane() {
    CopyPane pane;
    pane.drive = &source;
    pane.currentFolder = source.GetFolder(0);
    for (int i = 0; i < pane.currentFolder->GetCount(); ++i)
      pane.selectedRows.push_back({pane.currentFolder, pane.currentFolder->NumberAt(i), i});
    return pane;
  }
  CopyPane TargetPane() {
    CopyPane pane;
    pane.drive = &target;
    pane.selectedFolder = target.GetFolder(0);
    return pane;
  }
};

// Answers the format question with "same as the source".
struct SameKind : IConversionChooser {
  SameKind() { previous = SetConversionChooser(this); }
  ~SameKind() override { SetConversionChooser(previous); }
  bool ChooseTargetFormat(int, int, int& format) override {
    format = kCodecSameAsSource;
    return true;
  }
  IConversionChooser* previous;
};

struct Rules : testing::Test {
  DragMoveHost host;
  FakeCopyHost panes;
  SameKind chooser;
  orv::MessageBoxScript boxes;
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  convtest::ScriptedProgress progress;
  CConverter engine;

  Rules() {
    RegisterOperationRules();
    panes.installedCheck = true;
  }
  ~Rules() override {
    SetCopyLimitFactory(nullptr);
    SetUnsupportedCheck(nullptr);
  }
};

}  // namespace

TEST_F(Rules, TheArrowButtonsKeepADPCM2OutOfCardFoldersPastNineAndWriteNothing) {
  struct Case {
    std::vector<int> kinds;
    int folder;
    int result;
    std::vector<int> shown;
    int copied;
  } cases[] = {
      {{kCodecAdpcm2, kCodecAdpcm2}, 12, 0, {kNoticeCopyLimit}, 0},
      {{kCodecAdpcm2, kCodecTrc}, 12, 0, {kNoticeCopyLimitMixed}, 0},
      {{kCodecAdpcm2, kCodecTrc}, 9, 1, {}, 2},
      {{kCodecTrc, kCodecTrc}, 12, 1, {}, 2},
  };
  for (const Case& c : cases) {
    Cards cards(c.kinds, c.folder);
    panes.panes[kListMain] = cards.SourcePane();
    panes.panes[kListSecond] = cards.TargetPane();
    FolderState before = Snapshot(cards.targetRoot.path());
    NoticeScript notices;
    EXPECT_EQ(engine.TransferSelected(0), c.result) << c.folder;
    EXPECT_EQ(notices.shown(), c.shown) << c.folder;
    EXPECT_EQ(cards.target.GetFolder(0)->GetCount(), c.copied) << c.folder;
    if (!c.copied) {
      EXPECT_EQ(Snapshot(cards.targetRoot.path()), before);
    }
  }
}

TEST_F(Rules, ARecordingTheProgramCannotUseStopsTheTransferWithItsNotice) {
  Cards cards({kCodecTrc, kCodecAdpcm2}, 1);
  // The second recording's header names a codec the program does not know.
  std::string path = cards.sourceRoot.path() + "/SD_VOICE/SD_VC001/MOB002.VM1";
  std::vector<uint8_t> bytes = cardtest::Read(path);
  std::copy_n("XYZ\0\0\0", 6, bytes.begin() + 26);
  cards.sourceRoot.File("SD_VOICE/SD_VC001/MOB002.VM1", bytes);
  cards.source.GetFolder(0)->Reload();
  panes.panes[kListMain] = cards.SourcePane();
  panes.panes[kListSecond] = cards.TargetPane();
  NoticeScript notices;
  EXPECT_EQ(engine.TransferSelected(0), 0);
  EXPECT_EQ(notices.shown(), std::vector<int>{kNoticeUnsupported});
  EXPECT_EQ(cards.target.GetFolder(0)->GetCount(), 0);
}

// A drop that moves recordings: their audio goes into the target folder,
// the target lists them, then the source rows are deleted. Whatever write
// step fails, every recording stays listed somewhere with its audio, and
// no row of either folder is left without its audio.
TEST_F(Rules, ADragMoveFailingAtAnyWriteLeavesEveryRecordingListedWithItsAudio) {
  host.dragMove = 1;
  int runs = 0;
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE("write step " + std::to_string(n));
    Cards cards({kCodecTrc, kCodecTrc, kCodecTrc}, 1);
    panes.panes[kListMain] = cards.SourcePane();
    panes.panes[kListSecond] = cards.TargetPane();
    const std::string sourceRoot = cards.sourceRoot.path() + "/";
    orv::MessageBoxScript shown;
    media::InjectWriteFault(n);
    engine.CopySelectedToList(kListSecond);
    VoiceRows rows;
    for (int position : engine.GetCopiedPositions()) rows.push_back(panes.panes[kListMain].selectedRows[position]);
    if (!rows.empty()) CDeleteVoice::GetInstance()->Delete(rows, sourceRoot, 0, kListMain);
    engine.PutBackMovedAudio();
    const int steps = media::WriteStepsSinceInjection();
    media::InjectWriteFault(0);
    ++runs;
    // What each folder lists, as the audio of its rows.
    std::map<std::vector<uint8_t>, int> listed;
    for (const std::string& root : {cards.sourceRoot.path(), cards.targetRoot.path()}) {
      CVoiceDrive drive;
      drive.Load(root);
      CVoiceFolder* folder = drive.GetFolder(0);
      ASSERT_TRUE(folder);
      for (int i = 0; i < folder->GetCount(); ++i) {
        std::string path = folder->GetPath(0) + "/" + media::VoiceFileName(folder->NumberAt(i));
        ASSERT_TRUE(std::filesystem::exists(path)) << path << " is listed without its audio";
        ++listed[cardtest::Read(path)];
      }
    }
    for (int number = 1; number <= 3; ++number)
      EXPECT_GE(listed[VoiceBytes(kCodecTrc, number, 1024)], 1) << "recording " << number;
    CDeleteVoice::DeleteInstance();
    if (steps < n) break;
  }
  EXPECT_GE(runs, 6);
}

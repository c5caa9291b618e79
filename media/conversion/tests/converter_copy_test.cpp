// The copy and paste batches: rows, checks before anything is written,
// transfers to the recorder, paste from the clipboard and plain WAV files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/conversion/tests/copy_fixture.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"

using namespace copytest;
namespace fs = std::filesystem;

namespace {

// A card folder that claims to hold as many files as it is told.
struct CrowdedFolder : CSdVoiceFolder {
  int stored = 0;
  int GetStoredCount() override { return stored; }
};

// A chooser whose format dialog is cancelled.
struct CancellingChooser : IConversionChooser {
  bool ChooseTargetFormat(int, int, int&) override { return false; }
};

// Cards made by the test, seen as drives of the given kinds, with the
// controller's stand-ins and the engine.
struct Batch : testing::Test {
  orv::test::TempDir sourceRoot, targetRoot;
  std::unique_ptr<ScopedDrives> drives;
  CVoiceDrive source, target;
  DragMoveHost host;
  FakeCopyHost panes;
  orv::MessageBoxScript boxes;
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  CConverter engine;

  // Recordings in folder 1 of the source card; an empty folder 1 on the target.
  void MakeCards(int sourceKind, int targetKind, const std::vector<std::pair<int, int>>& kindsAndYears) {
    ScratchFolder from(sourceRoot.path(), 1);
    for (size_t i = 0; i < kindsAndYears.size(); ++i)
      AddRecording(from.folder, static_cast<int>(i) + 1, kindsAndYears[i].first, kModeSP, 2048,
                   kindsAndYears[i].second);
    ScratchFolder into(targetRoot.path(), 1);
    drives = std::make_unique<ScopedDrives>(
        std::vector<std::pair<std::string, int>>{{sourceRoot.path(), sourceKind}, {targetRoot.path(), targetKind}});
    source.Load(sourceRoot.path());
    target.Load(targetRoot.path());
  }
  VoiceRows Rows(CVoiceDrive& drive) {
    VoiceRows rows;
    CVoiceFolder* folder = drive.GetFolder(0);
    for (int i = 0; i < folder->GetCount(); ++i) rows.push_back({folder, folder->NumberAt(i), i});
    return rows;
  }
  CVoiceItem Item(CVoiceDrive& drive, CVoiceFolder* folder) {
    CVoiceItem item;
    item.m_strPath = drive.GetRootPath();
    item.m_pFolder = folder;
    return item;
  }
  int CopyAll(CVoiceFolder* into, CVoiceDrive& targetDrive, int kind = kCodecSameAsSource) {
    VoiceRows rows = Rows(source);
    CVoiceItem from = Item(source, source.GetFolder(0)), to = Item(targetDrive, into);
    return engine.CopyItems(&rows, from, to, &source, &targetDrive, static_cast<int>(rows.size()), kind, 0, 0);
  }
};

}  // namespace

TEST_F(Batch, CopiesTheRowsAndNamesRecordingsThatLeaveTheCard) {
  MakeCards(kDriveSdCard, kDriveFixed, {{kCodecAdpcm2, 2004}, {kCodecTrc, 2004}, {kCodecG726, 2004}});
  ASSERT_EQ(CopyAll(target.GetFolder(0), target), 1);
  EXPECT_EQ(engine.GetProcessedCount(), 3);
  CVoiceFolder* into = target.GetFolder(0);
  ASSERT_EQ(into->GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    CVoiceInfo info;
    into->GetInfo(into->NumberAt(i), info);
    EXPECT_FALSE(info.m_strTitle.empty()) << i;  // a readable title off the card
  }
  // Without rows: the first rows of the source item's folder (mail packages).
  ScratchFolder second(targetRoot.path(), 2);
  CVoiceItem from = Item(source, source.GetFolder(0)), to = Item(target, &second.folder);
  ASSERT_EQ(engine.CopyItems(nullptr, from, to, &source, &target, 2, kCodecSameAsSource, 0, 0), 1);
  EXPECT_EQ(second.folder.GetCount(), 2);
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(Batch, ACopyOfSeveralRecordingsWritesTheTargetsIndexFilesOnce) {
  // Copies write the target's index and order files once for the whole
  // selection; a drag move writes them per recording, since each
  // recording's source goes as soon as it has arrived.
  for (int move : {0, 1}) {
    SCOPED_TRACE(move);
    MakeCards(kDriveSdCard, kDriveSdCard,
              {{kCodecAdpcm2, 2004}, {kCodecG726, 2004}, {kCodecTrc, 2004}, {kCodecAdpcm2, 2005}, {kCodecG726, 2006}});
    host.dragMove = move;
    media::ResetCardWriteCounts();
    ASSERT_EQ(CopyAll(target.GetFolder(0), target), 1);
    EXPECT_EQ(media::CardWritesTo("SD_VOICE.TKM").syncs, move ? 5 : 1);
    EXPECT_EQ(media::CardWritesTo("SD_VOICE.PLM").syncs, move ? 5 : 1);
    CSdVoiceFolder reread;
    reread.Open(1, target.GetFolder(0)->GetPath(0), 999);
    ASSERT_EQ(reread.GetCount(), 5);
    CVoiceInfo info;
    reread.GetInfo(reread.NumberAt(4), info);
    EXPECT_EQ(info.m_nCodecKind, kCodecG726);
    EXPECT_EQ(info.m_nChainBytes, 2048);
    EXPECT_TRUE(boxes.ids().empty());
    fs::remove_all(sourceRoot.path() + "/SD_VOICE");
    fs::remove_all(targetRoot.path() + "/SD_VOICE");
    drives.reset();
  }
}

// The audio files of a card folder that its index does not list (chains followed).
std::vector<std::string> UnlistedAudio(const std::string& folderPath) {
  CSdVoiceFolder folder;
  folder.Open(1, folderPath, 999);
  std::set<std::string> listed;
  for (int i = 0; i < folder.GetCount(); ++i)
    for (int n = folder.NumberAt(i), guard = 0; n > 0 && guard < 999; ++guard) {
      listed.insert(media::VoiceFileName(n));
      CVoiceInfo info;
      folder.GetInfo(n, info);
      n = info.m_nNextFile;
    }
  std::vector<std::string> unlisted;
  for (const auto& entry : fs::directory_iterator(folderPath)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("MOB", 0) == 0 && !listed.count(name)) unlisted.push_back(name);
  }
  return unlisted;
}

TEST_F(Batch, ACopyWhoseIndexCannotBeWrittenLeavesNoAudioBehind) {
  // Every write step of a copy of three recordings (one a G.726 chain)
  // fails in turn: the target then lists every audio file it holds.
  int steps = 0;
  for (int n = 1; n < 500; ++n) {
    SCOPED_TRACE(n);
    MakeCards(kDriveSdCard, kDriveSdCard, {{kCodecAdpcm2, 2004}, {kCodecG726, 2004}, {kCodecTrc, 2004}});
    std::string into = target.GetFolder(0)->GetPath(0);
    media::InjectWriteFault(n);
    int result = CopyAll(target.GetFolder(0), target);
    bool reached = media::WriteStepsSinceInjection() >= n;
    media::InjectWriteFault(0);
    EXPECT_EQ(UnlistedAudio(into), std::vector<std::string>{});
    fs::remove_all(sourceRoot.path() + "/SD_VOICE");
    fs::remove_all(targetRoot.path() + "/SD_VOICE");
    drives.reset();
    if (!reached) {
      EXPECT_EQ(result, 1);
      steps = n;
      break;
    }
    EXPECT_EQ(result, 0);
  }
  EXPECT_GT(steps, 6);
}

TEST_F(Batch, TargetsWithoutRoomRefuseBeforeAnythingIsWritten) {
  MakeCards(kDriveSdCard, kDriveFixed, {{kCodecAdpcm2, 2004}, {kCodecAdpcm2, 2004}});
  FolderState before = Snapshot(targetRoot.path());
  // A folder at the 999-file limit.
  CrowdedFolder full;
  full.Open(1, targetRoot.path() + "/SD_VOICE/SD_VC001", 999);
  full.stored = 999;
  EXPECT_EQ(CopyAll(&full, target), 0);
  // A recorder folder with 99 recordings.
  RecorderFolder recorderFolder(1, 99);
  CVoiceDrive recorder;
  VoiceRows rows = Rows(source);
  CVoiceItem from = Item(source, source.GetFolder(0)), onRecorder = Item(recorder, &recorderFolder);
  onRecorder.m_strPath = "@";
  EXPECT_EQ(engine.CopyItems(&rows, from, onRecorder, &source, nullptr, 2, kCodecTrcRecorder, 0, 0), 0);
  // From the recorder onto the recorder.
  from.m_strPath = "@";
  EXPECT_EQ(engine.CopyItems(&rows, from, onRecorder, nullptr, nullptr, 2, kCodecTrcRecorder, 0, 0), 0);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10333, 10333, 10107}));
  EXPECT_TRUE(recorderFolder.added.empty());
  EXPECT_EQ(engine.GetProcessedCount(), 0);
  EXPECT_EQ(Snapshot(targetRoot.path()), before);
}

TEST_F(Batch, AFullCardRefusesWithItsMessageAndADropMoveNeedsNoRoom) {
  SmallVolume volume("256k");
  if (!volume.ok) GTEST_SKIP() << "cannot mount here";
  ScratchFolder from(volume.path, 1), into(volume.path, 2);
  AddRecording(from.folder, 1, kCodecTrc, kModeSP, 150000);
  drives = std::make_unique<ScopedDrives>(std::vector<std::pair<std::string, int>>{{volume.path, kDriveSdCard}});
  CVoiceDrive card;
  card.Load(volume.path);
  ASSERT_EQ(card.GetFolderCount(), 2);
  CopyPane pane;
  pane.drive = &card;
  pane.currentFolder = card.GetFolder(0);
  pane.selectedRows = {{card.GetFolder(0), 1, 0}};
  pane.selectedFolder = card.GetFolder(1);
  panes.panes[kListMain] = pane;
  panes.panes[kListSecond] = pane;
  FolderState before = Snapshot(volume.path);
  EXPECT_EQ(engine.CopySelectedToList(kListSecond), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10040});
  EXPECT_EQ(Snapshot(volume.path), before);
  host.dragMove = 1;
  ASSERT_EQ(engine.CopySelectedToList(kListSecond), 1);
  EXPECT_EQ(cardtest::Read(into.path + "/MOB001.VM1"), VoiceBytes(kCodecTrc, 1, 150000));
  EXPECT_FALSE(fs::exists(from.path + "/MOB001.VM1"));
  EXPECT_EQ(engine.GetProcessedCount(), 1);
  // A write-protected card takes nothing.
  ASSERT_TRUE(volume.MakeReadOnly());
  panes.panes[kListMain].selectedRows = {{card.GetFolder(1), 1, 0}};
  panes.panes[kListSecond].selectedFolder = card.GetFolder(0);
  EXPECT_EQ(engine.CopySelectedToList(kListSecond), 0);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10040, 10044}));
}

TEST_F(Batch, TheArrowButtonsSkipRecordingsTheRecorderCannotDate) {
  cardtest::FakeHost media;
  media.recorderAttached = true;
  FakeRecorder recorderAccess;
  MakeCards(kDriveSdCard, kDriveFixed, {{kCodecTrc, 2004}, {kCodecTrc, 1975}, {kCodecTrc, 0}});
  CVoiceDrive recorder;
  recorder.Load("@");
  ASSERT_GT(recorder.GetFolderCount(), 0);
  CopyPane card, device;
  card.drive = &source;
  card.currentFolder = source.GetFolder(0);
  card.selectedRows = Rows(source);
  device.drive = &recorder;
  device.selectedFolder = recorder.GetFolder(0);
  panes.panes[kListMain] = card;
  panes.panes[kListSecond] = device;
  convtest::ScriptedProgress progress;
  ASSERT_EQ(engine.TransferSelected(0), 1);
  EXPECT_EQ(engine.GetProcessedCount(), 2);
  EXPECT_EQ(recorderAccess.folders[0]->added.size(), 2u);
  EXPECT_EQ(recorderAccess.streamsWritten, 2);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10471});
  EXPECT_EQ(progress.closed, 1);
  ASSERT_EQ(panes.askedUnsupported.size(), 1u);
  EXPECT_EQ(panes.askedUnsupported[0].size(), 3u);

  // Recorder to recorder is refused; recordings the program cannot use, or
  // a cancelled format question, stop the way back.
  panes.panes[kListMain] = device;
  panes.panes[kListSecond] = device;
  EXPECT_EQ(engine.TransferSelected(0), 0);
  panes.panes[kListSecond] = card;
  panes.panes[kListSecond].selectedFolder = source.GetFolder(0);
  panes.panes[kListMain].selectedRows = {{recorder.GetFolder(0), 1, 0}};
  panes.stopUnsupported = true;
  EXPECT_EQ(engine.TransferSelected(0), 0);
  panes.stopUnsupported = false;
  CancellingChooser chooser;
  IConversionChooser* previous = SetConversionChooser(&chooser);
  EXPECT_EQ(engine.TransferSelected(0), 0);
  SetConversionChooser(previous);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10471, 10107}));
}

TEST_F(Batch, APasteTakesItsRowsFromTheFolderTheyWereCopiedFrom) {
  MakeCards(kDriveSdCard, kDriveSdCard, {{kCodecTrc, 2004}, {kCodecTrc, 2004}});
  ScratchFolder other(sourceRoot.path(), 2);
  AddRecording(other.folder, 1, kCodecAdpcm2, kModeSP, 900);
  source.Load(sourceRoot.path());
  ClipboardContent clip;
  clip.sourceDrive = &source;
  clip.rows = {0, 1};
  clip.counts.trc = 2;
  CVoiceItem from, to = Item(target, target.GetFolder(0));
  // Folder 3 is gone: nothing is pasted (not the last folder's recordings).
  clip.folderNumber = 3;
  EXPECT_EQ(engine.PasteItems(clip, from, to, &target, 2, kCodecSameAsSource), 0);
  EXPECT_EQ(target.GetFolder(0)->GetCount(), 0);
  clip.folderNumber = 1;
  ASSERT_EQ(engine.PasteItems(clip, from, to, &target, 2, kCodecSameAsSource), 1);
  EXPECT_EQ(target.GetFolder(0)->GetCount(), 2);
  EXPECT_EQ(cardtest::Read(targetRoot.path() + "/SD_VOICE/SD_VC001/MOB002.VM1"), VoiceBytes(kCodecTrc, 2, 2048));
}

TEST_F(Batch, APasteOntoTheRecorder) {
  cardtest::FakeHost media;
  media.recorderAttached = true;
  FakeRecorder recorderAccess;
  MakeCards(kDriveSdCard, kDriveFixed, {{kCodecTrc, 2004}, {kCodecTrc, 2004}});
  CVoiceDrive recorder;
  recorder.Load("@");
  ASSERT_EQ(recorder.GetFolderCount(), 5);
  ClipboardContent clip;
  clip.sourceDrive = &source;
  clip.folderNumber = 1;
  clip.rows = {0, 1};
  clip.counts.trc = 2;
  CVoiceItem from;
  // The TRC recorder's folder 4 takes no pasted recordings, silently.
  CVoiceItem fourth = Item(recorder, recorder.GetFolder(3));
  EXPECT_EQ(engine.PasteItems(clip, from, fourth, &recorder, 2, kCodecSameAsSource), 0);
  EXPECT_TRUE(recorderAccess.folders[3]->added.empty());
  EXPECT_TRUE(boxes.ids().empty());
  // How often the paste of one recording asks for Cancel; its last
  // question is the paste's own, once the recording is on the recorder.
  CVoiceItem first = Item(recorder, recorder.GetFolder(0));
  int asked = 0;
  {
    convtest::ScriptedProgress counting;
    engine.OpenProgress(1);
    ASSERT_EQ(engine.PasteItems(clip, from, first, &recorder, 1, kCodecSameAsSource), 1);
    engine.CloseProgress();
    asked = counting.checks;
  }
  // Cancelled there, after the first of two: the recorder is told to abort.
  convtest::ScriptedProgress cancel(asked);
  engine.OpenProgress(1);
  EXPECT_EQ(engine.PasteItems(clip, from, first, &recorder, 2, kCodecSameAsSource), 0);
  EXPECT_EQ(recorderAccess.folders[0]->added.size(), 2u);
  EXPECT_EQ(recorderAccess.aborts, 1);
  EXPECT_EQ(cancel.closed, 1);
}

TEST_F(Batch, PcFilesGetAFreeNameAndACancelOrAFullDiskLeavesNoFile) {
  orv::test::TempDir pc;
  std::string wav = pc.File("in/Memo.wav", std::string(100000, 'w'));
  pc.File("out/Memo.wav", "old");
  host.wavFolder = pc.path() + "/out/";
  ClipboardContent clip;
  clip.mode = 1;
  clip.paths = {wav};
  CVoiceItem from, to;
  ASSERT_EQ(engine.PasteItems(clip, from, to, nullptr, 1, kCodecSameAsSource), 1);
  EXPECT_EQ(orv::test::ReadFile(pc.path() + "/out/Memo(1).wav"), std::string(100000, 'w'));
  EXPECT_EQ(orv::test::ReadFile(pc.path() + "/out/Memo.wav"), "old");

  convtest::ScriptedProgress progress(1);  // after the first 64 KiB
  engine.OpenProgress(1);
  EXPECT_EQ(engine.CopyFileWithProgress(wav, pc.path() + "/out/Cancelled.wav", 1), 0);
  engine.CloseProgress();
  EXPECT_FALSE(fs::exists(pc.path() + "/out/Cancelled.wav"));

  SmallVolume volume("64k");
  if (!volume.ok) GTEST_SKIP() << "cannot mount here";
  EXPECT_EQ(engine.CopyWavIntoFolder(wav, volume.path), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10040});
  EXPECT_TRUE(fs::is_empty(volume.path));
}

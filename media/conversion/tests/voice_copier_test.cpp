/*
 * Runs CVoiceCopier over card folders in temporary directories and checks the files, index entries
 * and messages left by a copy, a move, a cancel or a failure. Scene supplies a source folder and a
 * target that already lists recording 1, and its Copy hands a pair of items to a fresh copier. The
 * failure tests compare folder snapshots taken before and after the copy, so a fault such as a
 * missing source file has to be set up before the first snapshot.
 */
#include "media/conversion/voice_copier.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/conversion/tests/copy_fixture.h"
#include "platform/msgbox/msgbox.h"

using namespace copytest;
namespace fs = std::filesystem;

namespace {

// A card folder whose AddEntry fails from the n-th call on.
struct FailingFolder : CSdVoiceFolder {
  int failAt = 0, calls = 0;
  int AddEntry(int n, const CVoiceInfo& info, int type) override {
    // The count is raised before the compare, so the default failAt of 0 matches no call and
    // nothing is refused.
    if (++calls == failAt) return 0;
    return CSdVoiceFolder::AddEntry(n, info, type);
  }
};

// Two card folders: recordings go from `from` into `to`.
struct Scene {
  // The roots are declared before the folders because the initializer of source already uses
  // sourceRoot's path.
  orv::test::TempDir sourceRoot, targetRoot;
  ScratchFolder source{sourceRoot.path(), 1};
  FailingFolder to;
  std::string toPath;
  DragMoveHost host;
  orv::MessageBoxScript boxes;

  // A root passed in replaces targetRoot, so that a test can place the target on another volume.
  // ScratchFolder makes the empty folder on disk, and the FailingFolder then opens that same path.
  explicit Scene(const std::string& targetFolderRoot = {}) {
    std::string root = targetFolderRoot.empty() ? targetRoot.path() : targetFolderRoot;
    ScratchFolder made(root, 1);
    toPath = made.path;
    to.Open(1, toPath, 999);
    // Something there already, so that the rollback has an index to keep.
    AddRecording(to, 1, kCodecAdpcm2, kModeSP, 700);
    // Set-up does not count: failAt 2 then means the entry of the second file copied.
    to.calls = 0;
  }
  CVoiceItem Source(int number) {
    CVoiceItem item;
    item.m_strPath = sourceRoot.path();
    item.m_pFolder = &source.folder;
    item.m_nNumber = number;
    source.folder.GetInfo(number, item.m_info);
    return item;
  }
  // The caller picks the first number, here 2 after recording 1. m_strPath may differ from the
  // real target, since the copier only compares it with "@" and asks the folder itself for its
  // path.
  CVoiceItem Target(const CVoiceItem& source) {
    CVoiceItem item;
    item.m_strPath = targetRoot.path();
    item.m_pFolder = &to;
    item.m_nNumber = to.AllocateNumber();
    item.m_info = source.m_info;
    return item;
  }
  int Copy(int number, IProgress* progress = nullptr) {
    CVoiceItem from = Source(number), into = Target(from);
    CVoiceCopier copier;
    return copier.CopyRecording(from, into, progress, progress != nullptr);
  }
  std::vector<uint8_t> TargetFile(int n) { return cardtest::Read(toPath + "/" + media::VoiceFileName(n)); }
};

}  // namespace

TEST(VoiceCopier, CopiesEachKindUnchangedAndLinksAChainAsOneRecording) {
  struct Case {
    int kind, files;
    size_t size;
  } cases[] = {{kCodecAdpcm2, 1, 1500}, {kCodecTrc, 1, 70000}, {kCodecStrc, 1, 600}, {kCodecG726, 3, 70000}};
  for (const Case& c : cases) {
    Scene s;
    if (c.kind == kCodecG726) AddG726Chain(s.source.folder, 4, c.files, c.size);
    else AddRecording(s.source.folder, 4, c.kind, kModeSP, c.size);
    FolderState sourceBefore = Snapshot(s.source.path);
    convtest::ScriptedProgress script;
    auto progress = CreateProgress(nullptr, false);
    ASSERT_EQ(s.Copy(4, progress.get()), 1) << c.kind;
    // New numbers 2, 3, 4 follow the recording already there.
    for (int i = 0; i < c.files; ++i) {
      EXPECT_EQ(s.TargetFile(2 + i), VoiceBytes(c.kind, 4 + i, c.size)) << c.kind << " file " << i;
      if (c.files > 1) {
        // The low three bits hold the place in the chain that CopyOneFile was given, so three
        // files read 1, 2, 3.
        EXPECT_EQ(s.to.Index().GetState(2 + i) & 7, i == 0 ? 1 : i == c.files - 1 ? 3 : 2);
      }
    }
    // Reading the folder again proves the entries from what was written, not from what was held in
    // memory.
    s.to.Reload();
    EXPECT_EQ(s.to.GetCount(), 2);
    EXPECT_EQ(s.to.ChainLength(2), c.files);
    CVoiceInfo copied;
    s.to.GetInfo(2, copied);
    EXPECT_EQ(copied.m_nCodecKind, c.kind);
    // For the chain this is 3 * 70000 = 210000 bytes, the sum over its files.
    EXPECT_EQ(copied.m_nChainBytes, static_cast<int64_t>(c.files * c.size));
    EXPECT_EQ(Snapshot(s.source.path), sourceBefore);
    EXPECT_EQ(script.lastPos, 100);
    EXPECT_TRUE(s.boxes.ids().empty());
    // Finish deletes the work folder with any index backup; the temporary copier only makes it
    // again, empty.
    EXPECT_FALSE(fs::exists(CVoiceCopier().GetWorkFolder() + "SD_VOICE.TKM"));
  }
}

TEST(VoiceCopier, EveryFailureOrCancelLeavesBothFoldersAsTheyWere) {
  enum Failure { kListingRefused, kCancel, kSourceFileMissing };
  struct Case {
    int move;
    Failure failure;
    std::vector<int> messages;
  } cases[] = {
      {0, kListingRefused, {}}, {1, kListingRefused, {}}, {0, kCancel, {}},
      {0, kSourceFileMissing, {10002}}, {1, kSourceFileMissing, {10002}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.host.dragMove = c.move;
    AddG726Chain(s.source.folder, 4, 3, 30000);  // one progress step per file
    // The missing file is the middle one, so file 4 has already arrived and must be undone. A copy
    // finds the gap when opening the file, a move when rename answers ENOENT.
    if (c.failure == kSourceFileMissing) fs::remove(s.source.path + "/" + media::VoiceFileName(5));
    // The second file is in place when its entry is refused. The copier notes a file before
    // calling AddEntry, so the rollback covers this one too.
    if (c.failure == kListingRefused) s.to.failAt = 2;
    FolderState sourceBefore = Snapshot(s.source.path), targetBefore = Snapshot(s.toPath);
    convtest::ScriptedProgress script(c.failure == kCancel ? 2 : 0);  // while the second file is copied
    auto progress = CreateProgress(nullptr, false);
    EXPECT_EQ(s.Copy(4, progress.get()), 0) << c.move << " " << c.failure;
    EXPECT_EQ(Snapshot(s.source.path), sourceBefore) << c.move << " " << c.failure;
    EXPECT_EQ(Snapshot(s.toPath), targetBefore) << c.move << " " << c.failure;
    EXPECT_EQ(s.to.GetCount(), 1);
    // Getting number 2 again shows that the folder object forgot the lost entries as well, not
    // just the disk.
    EXPECT_EQ(s.to.AllocateNumber(), 2);
    EXPECT_EQ(s.boxes.ids(), c.messages) << c.move << " " << c.failure;
  }
}

TEST(VoiceCopier, AMoveTakesTheFilesAndAFailedMovePutsThemBack) {
  Scene s;
  s.host.dragMove = 1;
  AddG726Chain(s.source.folder, 4, 3, 3000);
  FolderState sourceBefore = Snapshot(s.source.path);
  ASSERT_EQ(s.Copy(4), 1);
  // The copier renames the files and leaves the source's own index alone, so only the files are
  // looked for here.
  for (int n = 4; n <= 6; ++n) EXPECT_FALSE(fs::exists(s.source.path + "/" + media::VoiceFileName(n)));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.TargetFile(2 + i), VoiceBytes(kCodecG726, 4 + i, 3000));

  // Back the same way: the third file is refused, the first two go home.
  Scene back;
  back.host.dragMove = 1;
  AddG726Chain(back.source.folder, 4, 3, 3000);
  // By the time the third entry is refused all three files have been renamed, and Rollback renames
  // them back in reverse order.
  back.to.failAt = 3;
  FolderState before = Snapshot(back.source.path);
  EXPECT_EQ(back.Copy(4), 0);
  EXPECT_EQ(Snapshot(back.source.path), before);
}

// Across file systems a move copies; the source files stay for the delete
// of the source's row (a stop in between leaves the recording whole in
// both folders, never a row without its audio).
TEST(VoiceCopier, AMoveToAnotherFileSystemCopiesAndLeavesTheSourceToTheDeleteOfItsRow) {
  SmallVolume volume("1m");
  if (!volume.ok) GTEST_SKIP() << "cannot mount here";
  for (int failAt : {0, 2}) {
    // Both runs share one volume, so each gets its own folder. The mount is a file system of its
    // own, which makes rename fail with EXDEV and the copier fall back to copying.
    Scene s(volume.path + (failAt ? "/b" : "/a"));
    s.host.dragMove = 1;
    AddG726Chain(s.source.folder, 4, 3, 70000);
    FolderState sourceBefore = Snapshot(s.source.path), targetBefore = Snapshot(s.toPath);
    s.to.failAt = failAt;
    convtest::ScriptedProgress script;
    auto progress = CreateProgress(nullptr, false);
    if (failAt) {
      EXPECT_EQ(s.Copy(4, progress.get()), 0);
      EXPECT_EQ(Snapshot(s.source.path), sourceBefore);
      EXPECT_EQ(Snapshot(s.toPath), targetBefore);
    } else {
      ASSERT_EQ(s.Copy(4, progress.get()), 1);
      EXPECT_EQ(Snapshot(s.source.path), sourceBefore);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(s.TargetFile(2 + i), VoiceBytes(kCodecG726, 4 + i, 70000));
    }
  }
}

TEST(VoiceCopier, AFullOrWriteProtectedTargetGetsItsMessageAndNothingHalfWritten) {
  for (bool readOnly : {false, true}) {
    SmallVolume volume("64k");
    if (!volume.ok) GTEST_SKIP() << "cannot mount here";
    Scene s(volume.path);
    // With 4 KiB pages each file takes 8 pages, 32768 bytes, so two would need the whole 64 KiB,
    // of which recording 1 already holds a part.
    AddG726Chain(s.source.folder, 4, 3, 30000);  // the second file no longer fits
    if (readOnly) {
      // Only now, because the Scene constructor has to write recording 1 to the volume first.
      ASSERT_TRUE(volume.MakeReadOnly());
    }
    FolderState targetBefore = Snapshot(s.toPath);
    EXPECT_EQ(s.Copy(4), 0);
    EXPECT_EQ(Snapshot(s.toPath), targetBefore);
    EXPECT_EQ(s.boxes.ids(), std::vector<int>{readOnly ? 10044 : 10040});
  }
}

TEST(VoiceCopier, ARecordOfNoBytesStillShowsProgressAndADamagedChainCopiesNothing) {
  Scene s;
  AddRecording(s.source.folder, 4, kCodecAdpcm2, kModeSP, 800);
  CVoiceItem from = s.Source(4), into = s.Target(from);
  // The total is then taken as 1, so 800 bytes come to 80000 percent, which ShowBytes caps at 100.
  from.m_info.m_nChainBytes = 0;
  convtest::ScriptedProgress script;
  auto progress = CreateProgress(nullptr, false);
  CVoiceCopier copier;
  ASSERT_EQ(copier.CopyRecording(from, into, progress.get(), 1), 1);
  EXPECT_EQ(script.lastPos, 100);

  // A chain whose link leads back into itself.
  Scene loop;
  AddG726Chain(loop.source.folder, 4, 2, 900);
  FolderState before = Snapshot(loop.toPath);
  CVoiceItem first = loop.Source(4), target = loop.Target(first);
  // File 4 is copied before its link is checked. The link then names a number already seen, so the
  // copier shows its message and the rollback removes the new file.
  first.m_info.m_nNextFile = 4;
  EXPECT_EQ(copier.CopyRecording(first, target, nullptr, 0), 0);
  EXPECT_EQ(Snapshot(loop.toPath), before);
  EXPECT_EQ(loop.boxes.ids(), std::vector<int>{10045});
}

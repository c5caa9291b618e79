/*
 * Tests copy and paste between two card drives through the single CVoiceClipboard instance. A test
 * fills the source card, calls Load to set up both drives, copies rows and then pastes into the
 * target's first folder. The clipboard is emptied by a successful paste but keeps its contents
 * when a paste is refused.
 */
#include "operations/voice_clipboard.h"

#include <filesystem>

#include "media/conversion/converter.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/card/voice_drive.h"
#include "operations/tests/ops_fixture.h"

namespace fs = std::filesystem;

namespace {

struct ClipboardTest : opstest::OpsTest {
  convtest::FreshConverter engine;
  convtest::FakeConverterHost host;
  CVoiceDrive source, target;
  // Declared before into and drives, so it is destroyed after both of them.
  orv::test::TempDir targetRoot;
  std::unique_ptr<copytest::ScratchFolder> into;
  std::unique_ptr<copytest::ScopedDrives> drives;
  // The instance is dropped before and after each test, so no clipboard contents carry over.
  ClipboardTest() { CVoiceClipboard::DeleteInstance(); }
  ~ClipboardTest() override { CVoiceClipboard::DeleteInstance(); }
  void Load() {
    // The target's folder is made before the drive is loaded, so that GetFolder(0) has something
    // to return.
    into = std::make_unique<copytest::ScratchFolder>(targetRoot.path(), 1);
    drives = std::make_unique<copytest::ScopedDrives>(
        std::vector<std::pair<std::string, int>>{{card.root(), kDriveFixed}, {targetRoot.path(), kDriveFixed}});
    source.Load(card.root());
    target.Load(targetRoot.path());
  }
  VoiceRows Rows(std::initializer_list<int> numbers) {
    CVoiceFolder* f = source.GetFolder(0);
    VoiceRows rows;
    for (int n : numbers) rows.push_back({f, n, f->PositionOf(n)});
    return rows;
  }
  CVoiceItem Target() {
    CVoiceItem item;
    item.m_strPath = target.GetRootPath();
    item.m_pFolder = target.GetFolder(0);
    return item;
  }
};

TEST_F(ClipboardTest, ARecordingDeletedSinceTheCopyIsLeftOutWithAMessage) {
  AddTakes(3);
  Load();
  CVoiceClipboard& clip = *CVoiceClipboard::GetInstance();
  ASSERT_EQ(clip.Copy(Rows({3, 1}), &source), 1);
  EXPECT_TRUE(clip.IsPasteEnabled());
  EXPECT_EQ(clip.GetCounts().adpcm, 2);
  // Recording 1 goes; the list positions of the others move.
  source.GetFolder(0)->DeleteEntry(1, 1);
  CVoiceItem to = Target();
  ASSERT_EQ(clip.Paste(0, to, &target), 1);
  // The missing recording costs one message, yet the paste still returns 1 and brings over the
  // other one.
  EXPECT_EQ(boxes.ids(), std::vector<int>{10735});
  CVoiceFolder* pasted = target.GetFolder(0);
  ASSERT_EQ(pasted->GetCount(), 1);
  CVoiceInfo info;
  pasted->GetInfo(pasted->NumberAt(0), info);
  // Take 3 moved up a position when recording 1 was deleted, and the paste still finds the right
  // recording.
  EXPECT_EQ(info.m_strTitle, "Take 3");
  // After a paste the clipboard is empty: a second paste does nothing.
  EXPECT_EQ(clip.GetCount(), 0);
  EXPECT_FALSE(clip.IsPasteEnabled());
  EXPECT_EQ(clip.Paste(0, to, &target), 0);
  EXPECT_EQ(pasted->GetCount(), 1);
}

TEST_F(ClipboardTest, RecordingsGoOnlyIntoVoicePanesAndWaveFilesOnlyIntoThePcPane) {
  AddTakes(1);
  Load();
  CVoiceClipboard& clip = *CVoiceClipboard::GetInstance();
  ASSERT_EQ(clip.Copy(Rows({1}), &source), 1);
  CVoiceItem to = Target();
  EXPECT_EQ(clip.Paste(2, to, nullptr), 0);
  // A refused paste leaves the clipboard filled.
  EXPECT_EQ(clip.GetCount(), 1);
  ASSERT_EQ(clip.CopyWaveFiles({"/x/a.wav", "/x/b.wav"}, card.root()), 1);
  EXPECT_EQ(clip.GetMode(), kClipWaveFiles);
  EXPECT_EQ(clip.Paste(0, to, &target), 0);
  // The wave files replaced the copied recording: the count is 2, not 3.
  EXPECT_EQ(clip.GetCount(), 2);
}

TEST_F(ClipboardTest, ACopyKeepsTheFirst999Rows) {
  AddTakes(1);
  Load();
  // The same row 1200 times is enough, since duplicates count singly; 201 of them are dropped.
  VoiceRows rows(1200, Rows({1})[0]);
  CVoiceClipboard& clip = *CVoiceClipboard::GetInstance();
  ASSERT_EQ(clip.Copy(rows, &source), 1);
  EXPECT_EQ(clip.GetCount(), 999);
  std::vector<std::string> paths(1200, "/x/a.wav");
  clip.CopyWaveFiles(paths, card.root());
  EXPECT_EQ(clip.GetCount(), 999);
}

}  // namespace

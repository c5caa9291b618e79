// The run command's demo card: spoken recordings of every card kind, made
// once, and readable by the card folder.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "media/card/card_files.h"
#include "media/card/voice_folder.h"
#include "platform/resources/resources.h"
#include "platform/testsupport/test_support.h"

namespace {

int RunDemoCard(const std::string& folder) {
  QProcess tool;
  tool.start(QString::fromStdString(orv::ProgramFileFolder() + "orv_democard"), {QString::fromStdString(folder)});
  if (!tool.waitForFinished(120000)) return -1;
  return tool.exitCode();
}

}  // namespace

TEST(DemoCard, HoldsSpokenRecordingsOfEveryCardKindAndIsMadeOnce) {
  if (QStandardPaths::findExecutable("espeak-ng").isEmpty()) GTEST_SKIP() << "espeak-ng is not installed";
  orv::test::TempDir dir;
  std::string card = dir.Path("card");
  ASSERT_EQ(RunDemoCard(card), 0);
  ASSERT_EQ(RunDemoCard(card), 0);  // again: nothing added

  CSdVoiceFolder folder;
  folder.Open(1, card + "/" + media::kSdVoiceName + "/" + media::CardFolderName(1), 999);
  ASSERT_EQ(folder.GetCount(), 4);
  std::vector<int> kinds;
  for (int position = 0; position < folder.GetCount(); ++position) {
    CVoiceInfo info;
    folder.GetInfo(folder.NumberAt(position), info);
    kinds.push_back(info.m_nCodecKind);
    EXPECT_GT(info.m_nLength, 1000) << info.m_strTitle;  // seconds of speech, not silence
    EXPECT_FALSE(info.m_strTitle.empty());
    EXPECT_EQ(info.m_strReading, info.m_strTitle);  // what the Japanese interface lists
  }
  EXPECT_EQ(kinds, (std::vector<int>{0, 0, 2, 3}));
}

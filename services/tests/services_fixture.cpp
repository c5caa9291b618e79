/*
 * Builds a tiny card on disk through the media code, reads its titles back, and makes progress
 * windows that cancel. WriteCard and CardTitles both work on folder 1 and meet only in the files
 * below root. The cancelling part shares one pointer: the constructor sets it and installs a
 * factory whose windows count their checks through it, and the destructor clears both.
 */
#include "services/tests/services_fixture.h"

#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_drive.h"

namespace svctest {

void WriteCard(const std::string& root, const std::vector<std::string>& titles) {
  ASSERT_TRUE(CreateFolderTree(root));
  ASSERT_EQ(CreateDefaultCardFolder(root), 1);
  CVoiceDrive drive;
  drive.Load(root);
  CVoiceFolder* folder = drive.FolderWithNumber(1);
  ASSERT_NE(folder, nullptr);
  cardtest::Card writer;
  int number = 1;
  for (const std::string& title : titles) {
    CVoiceInfo info;
    info.m_nCodecKind = kCodecAdpcm2;
    info.m_nMode = kModeHQ;
    // About a second of HQ audio, as the record says.
    info.m_nLength = 1000;
    info.m_nDataSize = 8000;
    info.m_strTitle = title;
    info.m_strReading = title;
    info.m_nYear = 2024, info.m_nMonth = 5, info.m_nDay = number;
    ASSERT_EQ(folder->AddEntry(number, info, 0), 1) << title;
    writer.WriteVoice(folder->GetPath(0), number, "ADPCM2", 512 + info.m_nDataSize);
    ++number;
  }
}

std::vector<std::string> CardTitles(const std::string& root) {
  CVoiceDrive drive;
  drive.Load(root);
  std::vector<std::string> titles;
  CVoiceFolder* folder = drive.FolderWithNumber(1);
  if (!folder) return titles;
  for (int i = 0; i < folder->GetCount(); ++i) {
    CVoiceInfo info;
    folder->GetInfo(folder->NumberAt(i), info);
    titles.push_back(info.m_strTitle);
  }
  return titles;
}

namespace {
CancellingProgress* g_active = nullptr;

class Progress : public IProgress {
 public:
  // True at a single check, counted over all windows made: with cancelAt 3 the first two answer
  // false, the third true and later ones false again.
  bool CheckCancel() override { return g_active && ++g_active->checks == g_active->cancelAt; }
};
}  // namespace

CancellingProgress::CancellingProgress(int at) : cancelAt(at) {
  g_active = this;
  SetProgressFactory([](QWidget*, bool) { return std::make_unique<Progress>(); });
}

CancellingProgress::~CancellingProgress() {
  g_active = nullptr;
  SetProgressFactory(nullptr);
}

}  // namespace svctest

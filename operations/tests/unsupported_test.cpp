/*
 * Checks how the kinds of the recordings in a set of rows decide the result and the notice of the
 * unsupported-files check. A fake folder supplies the kinds by number, a fake list supplies
 * selected and all rows, and NoticeScript records which notices were shown.
 */
#include "operations/unsupported.h"

#include <gtest/gtest.h>

#include <map>

#include "media/card/voice_folder.h"
#include "operations/notices.h"

namespace {

// A folder whose recordings have the kinds given by number.
struct KindsFolder : CVoiceFolder {
  std::map<int, int> kinds;
  // A number without an entry in the map reads as kCodecUnknown.
  void GetInfo(int n, CVoiceInfo& info) override { info.m_nCodecKind = kinds.count(n) ? kinds[n] : kCodecUnknown; }
};

struct Rows : IVoiceRowList {
  VoiceRows selected, all;
  VoiceRows SelectedRows() override { return selected; }
  VoiceRows AllRows() override { return all; }
};

}  // namespace

TEST(UnsupportedRecordings, TheNoticeFollowsTheOtherKindsInTheRows) {
  KindsFolder folder;
  folder.kinds = {{1, kCodecAdpcm2}, {2, kCodecTrc}, {3, kCodecUnknown}, {4, kCodecG726}, {5, kCodecStrcRecorder},
                  {6, kCodecSameAsSource}};
  // The mixed notice appears when an ADPCM2 or G726 recording stands beside an unsupported one, as
  // in {1, 3}. A TRC recording does not count for that, so {2, 3} gives the plain notice.
  struct Case {
    std::vector<int> numbers;
    int stop;
    std::vector<int> notices;
  } cases[] = {
      {{}, 0, {}},
      {{1, 2, 4, 5}, 0, {}},
      {{1, 3}, 1, {kNoticeUnsupportedMixed}},
      {{4, 3}, 1, {kNoticeUnsupportedMixed}},
      {{2, 3}, 1, {kNoticeUnsupported}},
      {{5, 6}, 1, {kNoticeUnsupported}},
  };
  for (const Case& c : cases) {
    VoiceRows rows;
    for (int n : c.numbers) rows.push_back({&folder, n, static_cast<int>(rows.size())});
    NoticeScript notices;
    EXPECT_EQ(CheckUnsupportedFiles(rows), c.stop) << ::testing::PrintToString(c.numbers);
    EXPECT_EQ(notices.shown(), c.notices) << ::testing::PrintToString(c.numbers);
  }
}

TEST(UnsupportedRecordings, SelectedOrAllRowsOfAList) {
  KindsFolder folder;
  folder.kinds = {{1, kCodecTrc}, {2, kCodecUnknown}};
  Rows list;
  list.selected = {{&folder, 1, 0}};
  list.all = {{&folder, 1, 0}, {&folder, 2, 1}};
  NoticeScript notices;
  EXPECT_EQ(CheckUnsupportedSelected(list), 0);
  EXPECT_EQ(CheckUnsupportedAll(list), 1);
  // A single notice after both calls shows that the check of the selected row stayed silent.
  EXPECT_EQ(notices.shown(), std::vector<int>{kNoticeUnsupported});
}

#include "operations/divide.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "media/card/voice_drive.h"
#include "operations/date_change.h"
#include "operations/delete_voice.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "operations/tests/ops_fixture.h"

namespace fs = std::filesystem;
using opstest::OpsTest;

namespace {

// 4 s of ADPCM2 SP (4000 bytes a second behind a 512-byte header).
constexpr size_t kFourSeconds = 512 + 16000;

struct DivideTest : OpsTest {
  ~DivideTest() override { CDivide::DeleteInstance(); }
  CVoiceDrive drive;
  DivideRequest Request(int number, int seconds) {
    drive.Load(card.RootSlash());
    DivideRequest r;
    r.folder = &folder;
    r.number = number;
    r.seconds = seconds;
    r.barMaximum = 4;
    r.drive = &drive;
    return r;
  }
};

TEST_F(DivideTest, DivideThenUndoGivesAudioAndIndexBackByteForByte) {
  copytest::AddRecording(folder, 1, kCodecAdpcm2, kModeSP, kFourSeconds, 2004, "Talk");
  copytest::AddRecording(folder, 2, kCodecAdpcm2, kModeSP, 2048, 2004, "After");
  opstest::SealCard(card.root());
  auto before = Snap();
  auto original = cardtest::Read(VoicePath(1));
  convtest::ScriptedProgress progress;
  const int64_t start = clock.NowMs();
  boxes.Answer(IDYES);
  ASSERT_EQ(CDivide::GetInstance()->Divide(Request(1, 1)), 1);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10033});
  // One bar over the two steps (the new file, the index), full for a moment.
  EXPECT_EQ(progress.fileIndexes, (std::vector<int>{0, 1}));
  EXPECT_EQ(progress.lastPos, 100);
  EXPECT_EQ(progress.closed, 1);
  EXPECT_GE(clock.NowMs() - start, 200);
  const SplitPoint& split = CDivide::GetInstance()->GetSplit();
  int fresh = split.newNumber;
  ASSERT_EQ(fresh, 3);
  // Head and tail, nothing lost, nothing doubled.
  auto head = cardtest::Read(VoicePath(1)), tail = cardtest::Read(VoicePath(fresh));
  size_t cut = static_cast<size_t>(split.headerSize + split.splitOffset);
  EXPECT_EQ(head, std::vector<uint8_t>(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut)));
  std::vector<uint8_t> expected(original.begin(), original.begin() + 512);
  expected.insert(expected.end(), original.begin() + static_cast<ptrdiff_t>(cut),
                  original.begin() + static_cast<ptrdiff_t>(cut) + split.bytesAfter);
  EXPECT_EQ(tail.size(), expected.size());
  EXPECT_TRUE(tail == expected);
  // The new recording stands right behind the divided one, a second later.
  EXPECT_EQ(folder.NumberAt(0), 1);
  EXPECT_EQ(folder.NumberAt(1), fresh);
  EXPECT_EQ(folder.NumberAt(2), 2);
  CVoiceInfo first, second;
  folder.GetInfo(1, first);
  folder.GetInfo(fresh, second);
  EXPECT_EQ(second.m_strTitle, "Talk");
  EXPECT_EQ(first.m_nLength, split.msBefore);
  EXPECT_EQ(second.m_nSecond, first.m_nSecond + split.msBefore / 1000);

  CUndoManager& undo = *CUndoManager::GetInstance();
  ASSERT_EQ(undo.GetType(), kUndoDivide);
  EXPECT_TRUE(undo.Undo());
  EXPECT_EQ(opstest::Differences(before, Snap()), std::vector<std::string>{});
  EXPECT_EQ(folder.GetCount(), 2);
}

TEST_F(DivideTest, PositionsAtTheEndsAndProtectedRecordingsDoNothing) {
  copytest::AddRecording(folder, 1, kCodecAdpcm2, kModeSP, kFourSeconds);
  auto before = Snap();
  EXPECT_EQ(CDivide::GetInstance()->Divide(Request(1, 0)), 0);
  EXPECT_EQ(CDivide::GetInstance()->Divide(Request(1, 4)), 0);
  folder.SetProtect(1, 1);
  auto protectedState = Snap();
  EXPECT_EQ(CDivide::GetInstance()->Divide(Request(1, 2)), 0);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_TRUE(opstest::Differences(protectedState, Snap()).empty());
}

// ADPCM2 folders of the recorder hold at most 99 files: a card folder that
// would pass that is refused on an SD card and asked about on another
// removable drive; other drives are not limited.
TEST_F(DivideTest, AnAdpcm2FolderFromOneHundredFilesIsRefusedOnAnSdCardAndAskedAboutOnARemovableDrive) {
  {
    CFolderWriteBatch batch(&folder);  // one index write for the 98
    for (int n = 1; n <= 98; ++n) copytest::AddRecording(folder, n, kCodecAdpcm2, kModeSP, kFourSeconds);
  }
  opstest::SealCard(card.root());
  struct Case {
    bool sd;
    orv::DriveType type;
    std::vector<int> answers, shown;
  } cases[] = {
      {true, orv::DriveType::Removable, {}, {10334}},
      {false, orv::DriveType::Removable, {IDNO}, {10336}},
      {false, orv::DriveType::Removable, {IDYES, IDNO}, {10336, 10033}},
      {false, orv::DriveType::Fixed, {IDNO}, {10033}},
  };
  auto run = [&](const Case& c) {
    orv::DriveInfo volume;
    volume.root = card.RootSlash();
    volume.type = c.type;
    volume.sdCard = c.sd;
    orv::ScopedDriveList drives({volume});
    orv::MessageBoxScript script;
    for (int answer : c.answers) script.Answer(answer);
    auto before = Snap();
    EXPECT_EQ(CDivide::GetInstance()->Divide(Request(1, 2)), 0);
    EXPECT_TRUE(opstest::Differences(before, Snap()).empty());
    return script.ids();
  };
  // 98 files: the new one is the 99th, which every drive takes.
  for (const Case& c : cases) EXPECT_EQ(run({c.sd, c.type, {IDNO}, {}}), std::vector<int>{10033}) << c.sd;
  copytest::AddRecording(folder, 99, kCodecAdpcm2, kModeSP, kFourSeconds, 2004, "Take 99");
  opstest::SealCard(card.root());
  for (const Case& c : cases) EXPECT_EQ(run(c), c.shown) << c.sd << " " << static_cast<int>(c.type);
}

// A fresh card for one run of a divide with a failing write step: folder 1
// filled by `fill`, sealed, its state noted.
struct FaultCard {
  std::string root;
  copytest::ScratchFolder scratch{root, 1};
  CVoiceDrive drive;
  opstest::CardState before;
  FaultCard(const std::string& at, void (*fill)(CSdVoiceFolder&)) : root(at) {
    fill(scratch.folder);
    opstest::SealCard(root);
    before = opstest::SnapshotCard(root);
    drive.Load(root + "/");
  }
  // Divides recording 1 at `seconds`, answering Yes, with no undo pending.
  void Divide(int seconds, int barMaximum) {
    CDivide::DeleteInstance();
    CUndoManager::GetInstance()->Discard();
    orv::MessageBoxScript answers;
    answers.Answer(IDYES);
    DivideRequest r;
    r.folder = &scratch.folder;
    r.number = 1;
    r.seconds = seconds;
    r.barMaximum = barMaximum;
    r.drive = &drive;
    result = CDivide::GetInstance()->Divide(r);
    shown = answers.ids();
  }
  int result = 0;
  std::vector<int> shown;  // the boxes the last divide showed
};

void AddTalk(CSdVoiceFolder& f) { copytest::AddRecording(f, 1, kCodecAdpcm2, kModeSP, kFourSeconds, 2004, "Talk"); }

TEST_F(DivideTest, AFailedWriteAnywhereLeavesTheCardAsItWasOrDividedAndUndoable) {
  opstest::FastDisk disk;
  int steps = opstest::ForEachWriteFault(
      [&] { return std::make_unique<FaultCard>(disk.Root(), AddTalk); },
      [&](FaultCard& c) { c.Divide(2, 4); },
      [&](FaultCard& c, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        EXPECT_FALSE(opstest::HasStrayWriterFiles(c.root));
        CUndoManager& undo = *CUndoManager::GetInstance();
        if (undo.GetType() == kUndoDivide) {
          EXPECT_TRUE(undo.Undo());
        } else if (opstest::SnapshotCard(c.root) != c.before) {
          // Divided without a backup for undo: then divided whole.
          c.scratch.folder.Reload();
          ASSERT_EQ(c.scratch.folder.GetCount(), 2);
          auto whole = c.before["SD_VOICE/SD_VC001/MOB001.VM1"].first;
          auto first = cardtest::Read(c.scratch.path + "/MOB001.VM1");
          auto second = cardtest::Read(c.scratch.path + "/MOB002.VM1");
          ASSERT_GE(second.size(), 512u);
          ASSERT_LE(first.size() + second.size() - 512, whole.size());
          EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));
          EXPECT_TRUE(std::equal(second.begin() + 512, second.end(), whole.begin() + static_cast<ptrdiff_t>(first.size())));
          return;
        }
        EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
      });
  EXPECT_GE(steps, 5);
  CDivide::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// A G.726 LP recording of three full files (504 s each, files 1, 2, 3):
// the first record holds the whole length, the others their own.
constexpr int kG726File = 5040 * 204;
constexpr int kChainSeconds = 3 * 504;
void AddLpChain(CSdVoiceFolder& f) {
  CFolderWriteBatch batch(&f);
  copytest::AddG726Chain(f, 1, 3, kG726File, kModeLP);
  f.SetLength(1, kChainSeconds * 1000);
  f.SetLength(2, 504000);
  f.SetLength(3, 504000);
}

uint32_t OrderTotalMs(const std::string& folderPath) {
  auto plm = cardtest::Read(folderPath + "/SD_VOICE.PLM");
  return plm.size() < 48 ? 0 : uint32_t(plm[44]) << 24 | uint32_t(plm[45]) << 16 | uint32_t(plm[46]) << 8 | plm[47];
}

// The audio of a listed recording, its files followed from the first.
std::vector<uint8_t> ChainAudio(CSdVoiceFolder& f, const std::string& folderPath, int first) {
  std::vector<uint8_t> audio;
  for (int n = first, links = 0; n != 0 && links < 999; ++links) {
    auto bytes = cardtest::Read(folderPath + "/" + media::VoiceFileName(n));
    audio.insert(audio.end(), bytes.begin(), bytes.end());
    CVoiceInfo format;
    f.GetFormat(n, format);
    n = format.m_nNextFile;
  }
  return audio;
}

// Cuts inside the first file, inside a middle file, and at the two file
// boundaries: two listed recordings whose audio is the chain's, lengths
// and the order file's total that add up, and an undo that gives the
// card back byte for byte.
TEST_F(DivideTest, AG726ChainDividesInsideAFileAndAtAFileBoundaryAndUndoes) {
  AddLpChain(folder);
  opstest::SealCard(card.root());
  const auto before = Snap();
  const auto whole = ChainAudio(folder, scratch.path, 1);
  struct Case {
    int seconds;
    int cutFile;     // 1: a file is cut, 0: the cut falls at a file boundary
    int secondHead;  // the second recording's first file
  } cases[] = {{300, 1, 4}, {600, 1, 4}, {504, 0, 2}, {1008, 0, 3}, {1400, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    orv::MessageBoxScript answers;
    answers.Answer(IDYES);
    DivideRequest r = Request(1, c.seconds);
    r.barMaximum = kChainSeconds;
    ASSERT_EQ(CDivide::GetInstance()->Divide(r), 1);
    EXPECT_EQ(answers.ids(), std::vector<int>{10033});
    EXPECT_EQ(CDivide::GetInstance()->GetSplit().cutFile, c.cutFile);
    folder.Reload();
    ASSERT_EQ(folder.GetCount(), 2);
    EXPECT_EQ(folder.NumberAt(0), 1);
    EXPECT_EQ(folder.NumberAt(1), c.secondHead);
    CVoiceInfo first, second;
    folder.GetInfo(1, first);
    folder.GetInfo(c.secondHead, second);
    EXPECT_EQ(first.m_nCodecKind, kCodecG726);
    EXPECT_EQ(second.m_nCodecKind, kCodecG726);
    EXPECT_EQ(first.m_nLength, c.seconds * 1000);
    EXPECT_EQ(second.m_nLength, (kChainSeconds - c.seconds) * 1000);
    EXPECT_EQ(OrderTotalMs(scratch.path), uint32_t(kChainSeconds) * 1000);
    // Nothing lost, nothing doubled: the two parts are the chain's audio.
    auto a = ChainAudio(folder, scratch.path, 1), b = ChainAudio(folder, scratch.path, c.secondHead);
    EXPECT_EQ(a.size(), size_t(c.seconds) * 2040);
    EXPECT_EQ(first.m_nChainBytes, int64_t(a.size()));
    EXPECT_EQ(second.m_nChainBytes, int64_t(b.size()));
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_TRUE(a == whole);
    // The order entries of each chain follow each other: first .. last.
    auto plm = cardtest::Read(scratch.path + "/SD_VOICE.PLM");
    std::vector<unsigned> types;
    for (int i = 0; i < 6; ++i) types.push_back(plm[512 + 2 * i] >> 5);
    int firstFiles = c.seconds <= 504 ? 1 : c.seconds <= 1008 ? 2 : 3;
    std::vector<unsigned> expected;
    expected.push_back(firstFiles == 1 ? 0 : 1);
    for (int i = 1; i < firstFiles; ++i) expected.push_back(i == firstFiles - 1 ? 3 : 2);
    int secondFiles = 3 - firstFiles + c.cutFile;
    expected.push_back(secondFiles == 1 ? 0 : 1);
    for (int i = 1; i < secondFiles; ++i) expected.push_back(i == secondFiles - 1 ? 3 : 2);
    types.resize(expected.size());
    EXPECT_EQ(types, expected);

    CUndoManager& undo = *CUndoManager::GetInstance();
    ASSERT_EQ(undo.GetType(), kUndoDivide);
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(opstest::Differences(before, Snap()), std::vector<std::string>{});
  }
}

// An undo stopped by a failing write leaves the chain divided as it was;
// tried again it gives the card back.
TEST_F(DivideTest, AFailedUndoOfAG726ChainDivideLeavesItDivided) {
  opstest::FastDisk disk;
  int steps = opstest::ForEachUndoFault([&] {
    auto c = std::make_unique<FaultCard>(disk.Root(), AddLpChain);
    c->Divide(600, kChainSeconds);
    EXPECT_EQ(c->scratch.folder.GetCount(), 2);
    return c;
  });
  EXPECT_GE(steps, 3);
  CDivide::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// The cut inside a middle file: each write step failing in turn leaves
// the card as it was, or divided whole with an undo that puts it back.
TEST_F(DivideTest, AFailedWriteAnywhereInAG726ChainDivideLeavesTheCardWholeOrDivided) {
  opstest::FastDisk disk;
  std::vector<uint8_t> whole;
  {
    FaultCard model(disk.Root(), AddLpChain);
    whole = ChainAudio(model.scratch.folder, model.scratch.path, 1);
  }
  std::string last;
  int steps = opstest::ForEachWriteFault(
      [&] {
        if (!last.empty()) fs::remove_all(last);
        last = disk.Root();
        return std::make_unique<FaultCard>(last, AddLpChain);
      },
      [&](FaultCard& c) { c.Divide(600, kChainSeconds); },
      [&](FaultCard& c, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        EXPECT_FALSE(opstest::HasStrayWriterFiles(c.root));
        c.scratch.folder.Reload();
        CUndoManager& undo = *CUndoManager::GetInstance();
        if (opstest::SnapshotCard(c.root) != c.before) {
          // Divided whole (the backup for undo may be what failed).
          ASSERT_EQ(c.scratch.folder.GetCount(), 2);
          auto a = ChainAudio(c.scratch.folder, c.scratch.path, 1);
          auto b = ChainAudio(c.scratch.folder, c.scratch.path, c.scratch.folder.NumberAt(1));
          a.insert(a.end(), b.begin(), b.end());
          EXPECT_TRUE(a == whole);
          EXPECT_EQ(OrderTotalMs(c.scratch.path), uint32_t(kChainSeconds) * 1000);
          if (undo.GetType() != kUndoDivide) return;
          EXPECT_TRUE(undo.Undo());
        }
        EXPECT_EQ(opstest::Differences(c.before, opstest::SnapshotCard(c.root)), std::vector<std::string>{});
      });
  EXPECT_GE(steps, 5);
  CDivide::DeleteInstance();
  CUndoManager::DeleteInstance();
}

// The drive is loaded again between a change and its undo (as View >
// Refresh does while keeping the undo): its folder objects are new ones,
// and each undo finds the folder again instead of the freed object.
TEST_F(DivideTest, UndoAfterTheDriveIsLoadedAgainUsesTheNewFolderObjects) {
  AddTakes(2, kFourSeconds);
  const auto before = Snap();
  struct Case {
    const char* name;
    int kind;
    std::function<void(CVoiceFolder*)> run;
  } cases[] = {
      {"divide", kUndoDivide,
       [&](CVoiceFolder* f) {
         boxes.Answer(IDYES);
         DivideRequest r;
         r.folder = f;
         r.number = 1;
         r.seconds = 2;
         r.barMaximum = 4;
         r.drive = &drive;
         CDivide::GetInstance()->Divide(r);
       }},
      {"delete", kUndoDeleteRecordings,
       [&](CVoiceFolder* f) {
         boxes.Answer(IDYES);
         CDeleteVoice::GetInstance()->Delete({{f, 1, 0}, {f, 2, 1}}, card.RootSlash(), 1);
       }},
      {"date", kUndoDateChange,
       [&](CVoiceFolder* f) {
         CDateChange& change = *CDateChange::GetInstance();
         change.SetYear(2011), change.SetMonth(5), change.SetDay(6);
         if (change.Change(card.RootSlash(), f, 2) == 1) CUndoManager::GetInstance()->SetType(kUndoDateChange);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drive.Load(card.RootSlash());
    c.run(drive.GetFolder(0));
    ASSERT_EQ(CUndoManager::GetInstance()->GetType(), c.kind);
    ASSERT_NE(opstest::Differences(before, Snap()), std::vector<std::string>{});
    drive.Load(card.RootSlash());  // the old folder objects are gone
    EXPECT_TRUE(CUndoManager::GetInstance()->Undo());
    EXPECT_EQ(opstest::Differences(before, Snap()), std::vector<std::string>{});
    EXPECT_EQ(drive.GetFolder(0)->GetCount(), 2);
  }
  CDeleteVoice::DeleteInstance();
  CDateChange::DeleteInstance();
}

TEST(DivideFraming, TrailersZeroAndThirtyOneOfEveryThirtyTwoBecomeFiller) {
  // 40 blocks of TRC SP: 506 payload bytes and a 22-byte trailer each.
  std::vector<uint8_t> tail;
  for (int block = 0; block < 40; ++block) {
    tail.insert(tail.end(), 506, static_cast<uint8_t>(block));
    std::vector<uint8_t> trailer(22, static_cast<uint8_t>(0x40 + block));
    tail.insert(tail.end(), trailer.begin(), trailer.end());
  }
  std::vector<uint8_t> framed = divide::FrameTail(tail, kCodecTrc, kModeSP);
  ASSERT_EQ(framed.size(), tail.size());
  for (int block = 0; block < 40; ++block) {
    size_t at = static_cast<size_t>(block) * 528;
    EXPECT_EQ(framed[at], block) << block;
    uint8_t expectTrailer = block % 32 == 0 || block % 32 == 31 ? 0xFF : static_cast<uint8_t>(0x40 + block);
    EXPECT_EQ(framed[at + 506], expectTrailer) << block;
    EXPECT_EQ(framed[at + 527], expectTrailer) << block;
  }
  // Without trailers the tail is copied as it is.
  EXPECT_EQ(divide::FrameTail(tail, kCodecAdpcm2, kModeSP), tail);
}

TEST(DivideDates, TheSecondPartIsLaterByTheFirstPartsWholeSeconds) {
  CVoiceInfo date;
  date.m_nYear = 2004, date.m_nMonth = 12, date.m_nDay = 31, date.m_nHour = 23, date.m_nMinute = 59, date.m_nSecond = 30;
  divide::AddSeconds(date, 45);
  EXPECT_EQ(std::vector<int>({date.m_nYear, date.m_nMonth, date.m_nDay, date.m_nHour, date.m_nMinute, date.m_nSecond}),
            std::vector<int>({2005, 1, 1, 0, 0, 15}));
}

}  // namespace

namespace {

struct KillCase {
  const char* name;
  void (*fill)(CSdVoiceFolder&);
  int seconds, barMaximum;
};
const KillCase kKillCases[] = {{"ADPCM2", AddTalk, 2, 4}, {"G.726 chain", AddLpChain, 600, kChainSeconds}};

}  // namespace

// The program killed at any moment of a divide, or of its undo: the card a
// fresh start loads is as it was or divided, byte for byte (the old file
// cut exactly where the index says), with no audio that no index lists.
TEST_F(DivideTest, AKillAnywhereInADivideOrItsUndoLeavesTheCardAsItWasOrDivided) {
  orv::ScopedAttributeBackend plain(nullptr);  // attributes the killed copy set are the card's own
  opstest::FastDisk disk;
  for (const KillCase& k : kKillCases) {
    SCOPED_TRACE(k.name);
    std::string last;
    auto fresh = [&] {
      if (!last.empty()) fs::remove_all(last);
      last = disk.Root();
      auto c = std::make_unique<FaultCard>(last, k.fill);
      c->before = opstest::SnapshotCard(c->root);
      return c;
    };
    auto divide = [&](FaultCard& c) {
      c.Divide(k.seconds, k.barMaximum);
      return c.result == 1;
    };
    auto [changeKills, undoKills] = opstest::ForEachKillOfChangeAndUndo(fresh, divide);
    EXPECT_GE(changeKills, 5);
    EXPECT_GE(undoKills, 3);
  }
  CDivide::DeleteInstance();
  CUndoManager::DeleteInstance();
}

namespace {

// A divide card on a card volume of its own that leaves `free` bytes (in
// blocks of 2 KiB) beside what the card holds.
struct SmallDivideCard {
  FaultCard card;
  media::ScopedCardVolume volume;
  SmallDivideCard(const std::string& at, int64_t free) : card(at, AddTalk), volume(at, 0) { volume.LeaveFree(free); }
};

}  // namespace

// On a nearly full card the divide finds the room for the new file, the
// index files written anew and the journal before it writes anything: with
// a block less it is refused (10040) and the card is untouched; with that
// room a write failing at any step leaves the card as it was or divided,
// and neither the divide nor going back ever finds the card full.
TEST_F(DivideTest, OnANearlyFullCardTheRoomIsFoundFirstAndGoingBackNeedsNone) {
  opstest::FastDisk disk;
  std::string last;
  auto fresh = [&](int64_t free) {
    if (!last.empty()) fs::remove_all(last);
    last = disk.Root();
    return std::make_unique<SmallDivideCard>(last, free);
  };
  const int low = opstest::LeastRoom([&](int64_t free) {
    auto s = fresh(free);
    s->card.Divide(2, 4);
    return s->card.result == 1;
  });
  ASSERT_LT(low, 256);
  opstest::CardState divided;
  {
    auto s = fresh(low * 2048);
    s->card.Divide(2, 4);
    ASSERT_EQ(s->card.result, 1);
    divided = opstest::SnapshotCard(s->card.root);
  }
  {
    auto s = fresh((low - 1) * 2048);
    s->card.Divide(2, 4);
    EXPECT_EQ(s->card.result, 0);
    EXPECT_EQ(s->card.shown, (std::vector<int>{10033, 10040}));
    EXPECT_EQ(opstest::Differences(s->card.before, opstest::SnapshotCard(s->card.root)), std::vector<std::string>{});
  }
  int steps = opstest::ForEachWriteFault(
      [&] { return fresh(low * 2048); },
      [&](SmallDivideCard& s) { s.card.Divide(2, 4); },
      [&](SmallDivideCard& s, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        EXPECT_EQ(s.volume.Refusals(), 0);
        EXPECT_EQ(std::count(s.card.shown.begin(), s.card.shown.end(), 10015), 0);
        const opstest::CardState now = opstest::SnapshotCard(s.card.root);
        EXPECT_EQ(opstest::Differences(s.card.result ? divided : s.card.before, now), std::vector<std::string>{});
      });
  EXPECT_GE(steps, 8);
  CDivide::DeleteInstance();
  CUndoManager::DeleteInstance();
}

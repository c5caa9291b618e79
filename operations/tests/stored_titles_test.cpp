// Titles written on a card elsewhere, in Shift-JIS, with lead bytes that a
// Western code page has no character for (0x81, 0x8D, 0x8F, 0x90, 0x9D), a
// second title part behind a character whose second byte is 0x5C, and a
// lone lead byte as byte 200 of a title. Copy, divide, combine and a
// retitle with its undo run as users of Western and Japanese locales; every
// record made from another carries the stored bytes of its texts, compared
// byte for byte with the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/copy_fixture.h"
#include "media/card/voice_drive.h"
#include "operations/combiner.h"
#include "operations/divide.h"
#include "operations/tests/ops_fixture.h"
#include "operations/undo_manager.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"

namespace {

using cardtest::CardUser;
using cardtest::CardUsers;
using cardtest::ScopedCardUser;
using Bytes = std::vector<uint8_t>;

// Lead bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D, each with the trail byte 0x5C;
// then the separator and a second part behind that trail byte.
const std::string kTitle = std::string("\x81\x5C\x8D\x5C\x8F\x5C\x90\x5C\x9D\x5C") + "\\" + "\x83\x5C\x81\x40";
const std::string kReading = "\x8F\x40\x90\x9D\x81\x8D";
// 99 double-byte characters, "A", and a lone lead byte as byte 200.
const std::string kLongTitle = [] {
  std::string t;
  for (int i = 0; i < 99; ++i) t += "\x88\x9F";
  return t + "A\x81";
}();
const std::string kShortReading = "\x9D\x40";

// 4 s of ADPCM2 SP; 3 s of G.726 SP a chain file.
constexpr size_t kFourSeconds = 512 + 16000;
constexpr size_t kG726File = 404 * 30;

std::string IndexPath(const std::string& folder) { return media::CardEntryPath(folder, media::kTkmName); }

// The title area (256 bytes) of record n as the card holds it.
Bytes Area(const std::string& folder, int n) {
  Bytes index = cardtest::Read(IndexPath(folder));
  size_t at = static_cast<size_t>(n - 1) * 1024 + 256;
  if (index.size() < at + 256) return {};
  return Bytes(index.begin() + static_cast<ptrdiff_t>(at), index.begin() + static_cast<ptrdiff_t>(at + 256));
}

// The stored title (up to its 0) and reading of a title-form area.
std::string TitleOf(const Bytes& area) {
  std::string t;
  for (size_t i = 1; i < area.size() && area[i]; ++i) t += static_cast<char>(area[i]);
  return t;
}

// Writes a title-form area into record n, as another device left it.
void PutTexts(CSdVoiceFolder& folder, const std::string& path, int n, const std::string& title,
              const std::string& reading) {
  Bytes index = cardtest::Read(IndexPath(path));
  cardtest::Record r;
  cardtest::TitleForm(r, title, reading);
  std::copy(r.bytes.begin() + 256, r.bytes.begin() + 512, index.begin() + (n - 1) * 1024 + 256);
  ASSERT_TRUE(media::ReplaceCardFile(IndexPath(path), index.data(), index.size()));
  folder.Reload();
}

// Folder 1: recording 1 (ADPCM2, 4 s) and 2 (ADPCM2) with the titles
// above, a G.726 chain 5-6 titled in its first file; folder 2 empty.
struct TitleCard {
  orv::test::TempDir dir;
  copytest::ScratchFolder one{dir.path(), 1}, two{dir.path(), 2};
  std::unique_ptr<copytest::ScopedDrives> drives;
  CVoiceDrive drive;
  Bytes area1, area2, area5;

  TitleCard() {
    copytest::AddRecording(one.folder, 1, kCodecAdpcm2, kModeSP, kFourSeconds, 2004);
    copytest::AddRecording(one.folder, 2, kCodecAdpcm2, kModeSP, 2048, 2004);
    copytest::AddG726Chain(one.folder, 5, 2, kG726File);
    PutTexts(one.folder, one.path, 1, kTitle, kReading);
    PutTexts(one.folder, one.path, 2, kLongTitle, kShortReading);
    PutTexts(one.folder, one.path, 5, kTitle, kReading);
    area1 = Area(one.path, 1), area2 = Area(one.path, 2), area5 = Area(one.path, 5);
    opstest::SealCard(dir.path());
    drives = std::make_unique<copytest::ScopedDrives>(std::vector<std::pair<std::string, int>>{{dir.path(), kDriveSdCard}});
    drive.Load(dir.path() + "/");
  }
  CVoiceFolder* Folder(int index) { return drive.GetFolder(index); }
  std::string Path(int index) { return index == 0 ? one.path : two.path; }
};

struct StoredTitles : testing::Test {
  orv::MessageBoxScript boxes;
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scoped{&fat};
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  StoredTitles() { CUndoManager::DeleteInstance(); }
  ~StoredTitles() override {
    media::InjectWriteFault(0);
    CDivide::DeleteInstance();
    CCombiner::DeleteInstance();
    CUndoManager::DeleteInstance();
  }
  // Divides the recording in the first folder at `seconds`; the number of
  // the new recording (0 when the divide failed).
  int Divide(TitleCard& c, int number, int seconds, int barMaximum) {
    DivideRequest r;
    r.folder = c.Folder(0);
    r.number = number;
    r.seconds = seconds;
    r.barMaximum = barMaximum;
    r.drive = &c.drive;
    boxes.Answer(IDYES);
    if (CDivide::GetInstance()->Divide(r) != 1) return 0;
    CVoiceFolder* f = c.Folder(0);
    return f->NumberAt(f->PositionOf(number) + 1);
  }
};

}  // namespace

TEST_F(StoredTitles, CopiesCarryEveryStoredByteOfTheirTexts) {
  for (const CardUser& user : CardUsers()) {
    SCOPED_TRACE(user.name);
    ScopedCardUser as(user);
    TitleCard c;
    copytest::DragMoveHost host;
    copytest::FakeCopyHost panes;
    CConverter engine;
    CVoiceFolder* from = c.Folder(0);
    VoiceRows rows;
    for (int i = 0; i < from->GetCount(); ++i) rows.push_back({from, from->NumberAt(i), i});
    CVoiceItem source, target;
    source.m_strPath = target.m_strPath = c.drive.GetRootPath();
    source.m_pFolder = from;
    target.m_pFolder = c.Folder(1);
    boxes.clear();
    ASSERT_EQ(engine.CopyItems(&rows, source, target, &c.drive, &c.drive, static_cast<int>(rows.size()),
                               kCodecSameAsSource, 0, 0),
              1);
    EXPECT_TRUE(boxes.ids().empty());
    CVoiceFolder* into = c.Folder(1);
    ASSERT_EQ(into->GetCount(), 3);
    EXPECT_EQ(Area(c.Path(1), into->NumberAt(0)), c.area1);
    EXPECT_EQ(Area(c.Path(1), into->NumberAt(1)), c.area2) << "the lone lead byte at byte 200 stays";
    EXPECT_EQ(Area(c.Path(1), into->NumberAt(2)), c.area5);
  }
}

TEST_F(StoredTitles, TheSecondPartOfADivideCarriesTheStoredTexts) {
  struct Case {
    const char* name;
    int number, seconds, barMaximum;
  } cases[] = {
      {"ADPCM2 inside its file", 1, 1, 4},
      {"G.726 inside the chain's last file", 5, 4, 6},
      {"G.726 at the boundary of its two files", 5, 3, 6},
  };
  for (const CardUser& user : CardUsers()) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << user.name << ", " << k.name);
      ScopedCardUser as(user);
      TitleCard c;
      const Bytes source = Area(c.Path(0), k.number);
      boxes.clear();
      int fresh = Divide(c, k.number, k.seconds, k.barMaximum);
      ASSERT_GT(fresh, 0);
      EXPECT_EQ(boxes.ids(), std::vector<int>{10033});
      EXPECT_EQ(Area(c.Path(0), fresh), source);
      EXPECT_EQ(Area(c.Path(0), k.number), source) << "the first part keeps its texts";
    }
  }
}

TEST_F(StoredTitles, ACombineProposesTheStoredTitleAndRefusesATypedOneTheCardCannotHold) {
  for (const CardUser& user : CardUsers()) {
    SCOPED_TRACE(user.name);
    ScopedCardUser as(user);
    const bool japanese = user.language == kUiJapanese;
    {
      TitleCard c;
      CCombiner& combiner = *CCombiner::GetInstance();
      CVoiceFolder* f = c.Folder(0);
      combiner.Init({{f, 1, 0}, {f, 2, 1}}, f, &c.drive);
      combiner.SetDeleteAfter(0);
      // OK with the texts the dialog proposed.
      combiner.SetTitle2(combiner.FirstText(0));
      combiner.SetTitle1(combiner.SecondText(0));
      boxes.clear();
      ASSERT_EQ(combiner.Combine(), 1);
      EXPECT_TRUE(boxes.ids().empty());
      const Bytes made = Area(c.Path(0), combiner.GetNewNumber());
      if (japanese) {
        EXPECT_EQ(made, c.area1);
      } else {
        // Title and second part as stored; the reading stays empty.
        EXPECT_EQ(TitleOf(made), kTitle);
        cardtest::Record expected;
        cardtest::TitleForm(expected, kTitle, "");
        EXPECT_EQ(made, Bytes(expected.bytes.begin() + 256, expected.bytes.begin() + 512));
      }
      CCombiner::DeleteInstance();
      CUndoManager::DeleteInstance();
    }
    {
      // A typed title is encoded; one the code page cannot hold is refused
      // before anything is written.
      TitleCard c;
      const auto before = opstest::SnapshotCard(c.dir.path());
      CCombiner& combiner = *CCombiner::GetInstance();
      CVoiceFolder* f = c.Folder(0);
      combiner.Init({{f, 1, 0}, {f, 2, 1}}, f, &c.drive);
      combiner.SetDeleteAfter(1);
      const bool westernCard = CurrentLegacyCodePage() == LegacyCodePage::Cp1252;
      combiner.SetTitle2(westernCard ? "会議" : "Café");
      combiner.SetTitle1(combiner.SecondText(0));
      boxes.clear();
      EXPECT_EQ(combiner.Combine(), 0);
      EXPECT_EQ(boxes.ids(), std::vector<int>{13664});
      EXPECT_EQ(opstest::Differences(before, opstest::SnapshotCard(c.dir.path())), std::vector<std::string>{});
      EXPECT_FALSE(CUndoManager::GetInstance()->HasPending());
      CCombiner::DeleteInstance();
    }
  }
}

TEST_F(StoredTitles, UndoOfARetitlePutsTheStoredBytesBackAndAFailedOneStaysPending) {
  for (const CardUser& user : CardUsers()) {
    SCOPED_TRACE(user.name);
    ScopedCardUser as(user);
    const bool japanese = user.language == kUiJapanese;
    TitleCard c;
    CVoiceFolder* f = c.Folder(0);
    const Bytes before = cardtest::Read(IndexPath(c.Path(0)));
    // As the list's rename does: the title outside the Japanese interface,
    // the reading in it (Kana Mode off).
    const int isTitle = japanese ? 0 : 1;
    CUndoManager& undo = *CUndoManager::GetInstance();
    undo.Discard();
    undo.SetFolder(f);
    undo.SetNumber(1);
    CVoiceInfo info;
    f->GetInfo(1, info);
    undo.SetOldName(japanese ? info.m_strReading : info.m_strTitle);
    undo.SetOldStoredTexts(f->GetStoredTexts(1));
    boxes.clear();
    ASSERT_EQ(f->SetTitle(1, "Renamed", isTitle, 0, 0), 1);
    undo.SetType(kUndoTitle);
    ASSERT_NE(cardtest::Read(IndexPath(c.Path(0))), before);

    // A restore that cannot be written says so and stays pending.
    media::InjectWriteFault(1);
    EXPECT_FALSE(undo.Undo());
    media::InjectWriteFault(0);
    EXPECT_EQ(boxes.ids().back(), 10730);
    EXPECT_EQ(undo.GetType(), kUndoTitle);

    boxes.clear();
    EXPECT_TRUE(undo.Undo());
    EXPECT_TRUE(boxes.ids().empty());
    EXPECT_FALSE(undo.HasPending());
    EXPECT_EQ(cardtest::Read(IndexPath(c.Path(0))), before);
    CUndoManager::DeleteInstance();
  }
}

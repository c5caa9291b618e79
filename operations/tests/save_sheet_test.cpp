/*
 * Checks the rules behind saving a recording: which formats and qualities are offered, how names
 * and titles are numbered and cleaned, and how card folders are made. The first tests are tables
 * over functions that need no card. The later ones work in temporary folders, where a scripted
 * message box records what the user would be told, and a folder just made is loaded again through
 * CVoiceDrive to see that its title was really stored.
 */
#include "operations/save_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "media/card/tests/card_fixture.h"
#include "media/card/voice_drive.h"
#include "foundation/strings.h"
#include "media/card/voice_folder.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/test_support.h"

using namespace save_sheet;
namespace fs = std::filesystem;

namespace {

// The lists are compared as vectors, so the order of the formats counts too. With useCodec 7 and
// no recorder, the microphone row starts with kCodecStrc, and the speech row is the same list
// without it.
TEST(SaveSheetRules, FormatsOfferedByDeviceAndSource) {
  struct Case {
    bool recorder;
    int recorderType, useCodec, source;
    std::vector<int> kinds;
  } cases[] = {
      {false, kRecorderNone, 7, kSourceMicrophone, {kCodecStrc, kCodecTrc, kCodecAdpcm2, kCodecG726}},
      {false, kRecorderNone, 7, kSourceSpeech, {kCodecTrc, kCodecAdpcm2, kCodecG726}},
      {false, kRecorderNone, 4, kSourceBatch, {kCodecTrc}},
      {false, kRecorderNone, 3, kSourceMicrophone, {kCodecAdpcm2, kCodecG726}},
      {true, kRecorderStrc, 7, kSourceMicrophone, {kCodecStrc, kCodecTrc}},
      {true, kRecorderStrc, 7, kSourceBatch, {kCodecTrc}},
      {true, kRecorderTrc, 7, kSourceMicrophone, {kCodecTrc}},
      {true, kRecorderAdpcm, 2, kSourceSpeech, {kCodecAdpcm2}},  // never G.726 on the recorder
  };
  for (const Case& c : cases)
    EXPECT_EQ(OfferedKinds(c.recorder, c.recorderType, c.useCodec, c.source), c.kinds)
        << c.recorder << " " << c.recorderType << " " << c.useCodec << " " << c.source;
}

TEST(SaveSheetRules, QualityKeptAcrossFormatsAndKindOnTheRecorder) {
  EXPECT_EQ(OfferedModes(kCodecAdpcm2), (std::vector<int>{kModeHQ, kModeSP, kModeLP}));
  EXPECT_EQ(OfferedModes(kCodecG726), (std::vector<int>{kModeSP, kModeLP}));
  EXPECT_EQ(OfferedModes(kCodecStrc), (std::vector<int>{kModeHQ, kModeFQ, kModeSP}));
  // A mode the new format lacks gives way to another it has: G.726 offers SP and LP, so HQ becomes
  // SP, while LP is kept. ADPCM2 has no FQ and falls back to HQ.
  struct Case {
    int kind, mode, kept;
  } modes[] = {{kCodecAdpcm2, kModeLP, kModeLP}, {kCodecTrc, kModeLP, kModeHQ}, {kCodecG726, kModeHQ, kModeSP},
               {kCodecG726, kModeLP, kModeLP},   {kCodecTrc, kModeFQ, kModeFQ}, {kCodecAdpcm2, kModeFQ, kModeHQ}};
  for (const Case& c : modes) EXPECT_EQ(KeptMode(c.kind, c.mode), c.kept) << c.kind << " " << c.mode;

  // On a recorder the chosen kind is swapped for the one stored there, such as kCodecAdpcm2 for
  // kCodecAdpcm1; without a recorder it stays as chosen.
  struct Stored {
    bool recorder;
    int type, kind, stored;
  } stored[] = {{true, kRecorderStrc, kCodecTrc, kCodecTrcRecorder},  {true, kRecorderStrc, kCodecStrc, kCodecStrcRecorder},
                {true, kRecorderAdpcm, kCodecAdpcm2, kCodecAdpcm1},    {true, kRecorderTrc, kCodecTrc, kCodecTrcRecorder},
                {false, kRecorderNone, kCodecG726, kCodecG726},        {false, kRecorderNone, kCodecStrc, kCodecStrc}};
  for (const Stored& c : stored) EXPECT_EQ(StoredKind(c.recorder, c.type, c.kind), c.stored) << c.type << " " << c.kind;
}

TEST(SaveSheetRules, NumberedNames) {
  // The name is cut at its first dot, so "a.b.wav" loses its "b", and a name without an extension
  // gains ".wav".
  struct Case {
    std::string in, out;
  } wav[] = {{"speech.wav", "speech(1).wav"}, {"speech(1).wav", "speech(2).wav"}, {"take(0).wav", "take(0)(1).wav"},
             {"(3).wav", "(3)(1).wav"},          {"memo", "memo(1).wav"},            {"a.b.wav", "a(1).wav"}};
  // A number 0, or no text before the "(", counts as unnumbered.
  for (const Case& c : wav) EXPECT_EQ(NextWavName(c.in), c.out) << c.in;

  // Titles follow other rules than file names: a bare "(7)" counts on to "(8)", where "(3).wav"
  // became "(3)(1).wav". Text behind the number is dropped, and an empty title stays empty.
  Case titles[] = {{"Memo", "Memo(1)"}, {"Memo(4)", "Memo(5)"}, {"(7)", "(8)"}, {"Memo(4) b", "Memo(5)"},
                   {"Memo(x)", "Memo(1)"}, {"", ""},
                   // Numbers too large for an int stay bounded instead of overflowing.
                   {"(99999999999)", "(1000001)"}, {"(2147483647)", "(1000001)"},
                   {"Memo(99999999999)", "Memo(1000001)"}};
  for (const Case& c : titles) EXPECT_EQ(NextNumberedName(c.in), c.out) << c.in;

  // The backslash becomes an underscore, and the number is padded to three digits.
  EXPECT_EQ(NumberedTitle("Meet\\ings", 7), "Meetings_007");
}

TEST(SaveSheetRules, TypedFileNamesStayNamesInTheFolder) {
  // Each unfit character is replaced by one underscore. Dots are replaced when they are the whole
  // name but kept inside "good name.wav", and a name of spaces alone comes back empty, so callers
  // must expect that.
  struct Case {
    std::string in, out;
  } cases[] = {{"a/b:c;d*e?f\"g<h>i|j\\k", "a_b_c_d_e_f_g_h_i_j_k"}, {"tab\there", "tab_here"}, {"..", "__"},
               {".", "_"}, {"   ", ""}, {"", ""}, {"good name.wav", "good name.wav"}};
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

TEST(SaveSheetRules, FreeWavNameSkipsFilesThatExist) {
  orv::test::TempDir dir;
  dir.File("speech(1).wav", "x");
  dir.File("speech(2).wav", "x");
  EXPECT_EQ(FreeWavName(dir.path() + "/", "speech.wav"), "speech(3).wav");
  // A number is added even though "other.wav" itself is free, and the folder may be given without
  // its trailing slash.
  EXPECT_EQ(FreeWavName(dir.path(), "other.wav"), "other(1).wav");
}

// A folder of a given size, for the names proposed.
struct SizedFolder : CVoiceFolder {
  int count = 0;
  std::string titles[2] = {"Kaigi", "KAIGI"};  // name B (the reading), name A (the title)
  // Standing in for the count and the titles lets the limit be tested without making 998
  // recordings.
  int GetCount() override { return count; }
  std::string GetTitle(int nameA) override { return titles[nameA ? 1 : 0]; }
};

TEST(SaveSheetRules, ProposedNamesStopAtAFullFolder) {
  SizedFolder folder;
  // The number proposed is the count plus one, so 998 recordings give 999, the last one possible.
  folder.count = 998;
  EXPECT_EQ(ProposedNames(folder, 1), (std::array<std::string, 2>{"KAIGI_999", "KAIGI_999"}));
  // In Japanese the title follows the folder's title, the reading its reading.
  EXPECT_EQ(ProposedNames(folder, kUiJapanese), (std::array<std::string, 2>{"KAIGI_999", "Kaigi_999"}));
  folder.count = 999;
  // A full folder gives two empty strings, not a number 1000.
  EXPECT_EQ(ProposedNames(folder, 1), (std::array<std::string, 2>{}));
  folder.count = 0;
  EXPECT_EQ(ProposedNames(folder, 1)[0], "KAIGI_001");
}

TEST(SaveSheetRules, CardFoldersAndTheFirstFreeNumber) {
  cardtest::Card card;
  orv::MessageBoxScript boxes;
  std::string root = card.RootSlash();
  EXPECT_EQ(FindFreeFolderNumber(root, 999), 1);  // no SD_VOICE at all
  std::array<std::string, 4> titles{"One", "Two", "Three", "Four"}, readings{"ONE", "TWO", "THREE", "FOUR"};
  ASSERT_EQ(CreateCardMedium(root, titles, readings), 1);
  EXPECT_EQ(FindFreeFolderNumber(root, 999), 5);
  // Numbers 1 to 4 are taken and 4 is the highest allowed, so the answer is 0, meaning none is
  // free.
  EXPECT_EQ(FindFreeFolderNumber(root, 4), 0);
  // A folder named ...000 or not ending in digits is no card folder; a gap is taken first.
  fs::create_directories(root + "SD_VOICE/SD_VC000");
  fs::create_directories(root + "SD_VOICE/SD_VCabc");
  fs::remove_all(root + "SD_VOICE/SD_VC002");
  // Folders 1, 3 and 4 remain; the two odd names just made are not counted.
  EXPECT_EQ(CardFolderNumbers(root).size(), 3u);
  EXPECT_EQ(FindFreeFolderNumber(root, 999), 2);
  ASSERT_EQ(CreateCardFolder(root, 2, "Again", "AGAIN"), 1);

  // Loading the card afresh shows that the titles are on it, and that the new folder 2 took its
  // place among the old ones.
  CVoiceDrive drive;
  drive.Load(root);
  ASSERT_EQ(drive.GetFolderCount(), 4);
  EXPECT_EQ(drive.FolderWithNumber(2)->GetTitle(1), "Again");
  EXPECT_EQ(drive.FolderWithNumber(4)->GetTitle(1), "Four");
  EXPECT_TRUE(boxes.ids().empty());
}

TEST(SaveSheetRules, AMediumThatCannotBeMadeIsReported) {
  orv::test::TempDir dir;
  orv::MessageBoxScript boxes;
  dir.File("blocked", "a file where SD_VOICE's parent should be");
  std::array<std::string, 4> names{"a", "b", "c", "d"};
  // "blocked" is a file, so no folder can be made below it.
  EXPECT_EQ(CreateCardMedium(dir.path() + "/blocked/", names, names), 0);
  // Checked before the next call, so the list holds only what the medium reported.
  EXPECT_EQ(boxes.ids(), std::vector<int>{kMsgCannotCreate});
  EXPECT_EQ(CreateCardFolder(dir.path() + "/blocked/", 1, "a", "b"), 0);
}

// A card folder of a new medium that cannot be made does not stop the
// others, but the medium is not reported as made, and the user learns why
// once: from the write that failed, or from 10020 naming the folder.
TEST(SaveSheetRules, AMediumMissingACardFolderIsReported) {
  struct Case {
    const char* what;
    int faultStep;        // the write step that fails (0: none)
    int blockedFolder;    // a file stands where this card folder goes (0: none)
    int missingFolder;
    bool cannotCreate;    // 10020 rather than the write's own message
  } cases[] = {
      {"a write of the first folder fails", 1, 0, 1, false},
      {"a file is in the way of the third folder", 0, 3, 3, true},
  };
  std::array<std::string, 4> names{"a", "b", "c", "d"};
  for (const Case& c : cases) {
    orv::test::TempDir dir;
    const std::string root = dir.path() + "/";
    if (c.blockedFolder) dir.File("SD_VOICE/" + media::CardFolderName(c.blockedFolder), "in the way");
    orv::MessageBoxScript boxes;
    // Set after the blocking file is in place and cleared before the checks, so the fault can hit
    // only CreateCardMedium. Step 0 injects nothing.
    media::InjectWriteFault(c.faultStep);
    EXPECT_EQ(CreateCardMedium(root, names, names), 0) << c.what;
    media::InjectWriteFault(0);
    // ASSERT_EQ guards the next line, which reads the first message and needs one to exist.
    ASSERT_EQ(boxes.ids().size(), 1u) << c.what;
    EXPECT_EQ(boxes.ids()[0] == kMsgCannotCreate, c.cannotCreate) << c.what;
    // A blocking file is no directory, so the third folder counts as missing although its path
    // exists; the other three must have been made all the same.
    for (int n = 1; n <= 4; ++n)
      EXPECT_EQ(fs::is_directory(root + "SD_VOICE/" + media::CardFolderName(n)), n != c.missingFolder)
          << c.what << " " << n;
  }
}

}  // namespace

// The engine's tables and small services: modes and block sizes of
// converted recordings, target kinds, G.726 pieces, file names and titles,
// progress texts, the recorder's refusals, the TRC warning and the format
// question.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/strings.h"
#include "media/conversion/converter.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/card/voice_drive.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

using namespace convtest;

// The result depends on the codec families at both ends. In these rows a recording of another
// family that becomes G.726 gets mode 1, whatever it had. On the way from ADPCM or G.726 to TRC
// mode 2 turns into 1, while 0 and 3 stay. From TRC to ADPCM mode 3 turns into 0 and the others
// stay, so {3, 3, 0, 0} reads: TRC in mode 3 becomes ADPCM in mode 0.
TEST(ConverterTables, ModeOfAConvertedRecording) {
  struct Case {
    int sourceKind, sourceMode, targetKind, mode;
  } cases[] = {
      {0, 0, 2, 1}, {1, 2, 2, 1},  // ADPCM to G.726
      {0, 1, 3, 1}, {0, 2, 4, 1}, {0, 0, 7, 0}, {1, 3, 8, 3},  // ADPCM to TRC
      {2, 0, 0, 1}, {2, 2, 1, 1},                              // G.726 to ADPCM
      {2, 2, 3, 1}, {2, 0, 7, 0}, {2, 3, 4, 3},                // G.726 to TRC
      {3, 1, 1, 1}, {3, 3, 0, 0}, {3, 2, 1, 2}, {8, 0, 0, 0},  // TRC to ADPCM
      {7, 0, 2, 1}, {4, 3, 2, 1},                              // TRC to G.726
      {3, 3, 7, 3}, {0, 2, 0, 2}, {2, 2, 2, 2},                // any other pair keeps the mode
  };
  for (const Case& c : cases)
    EXPECT_EQ(CConverter::TargetMode(c.sourceKind, c.sourceMode, c.targetKind), c.mode)
        << c.sourceKind << " " << c.sourceMode << " " << c.targetKind;
}

TEST(ConverterTables, SamplesHandedToTheEncoder) {
  const int table[][5] = {
      // kind, HQ, SP, LP, FQ
      {0, 1020, 1020, 2040, 1020}, {1, 1024, 1024, 2048, 1024}, {2, 800, 800, 800, 800},
      {3, 3360, 7680, 3360, 4480}, {4, 3360, 7680, 3360, 4480}, {7, 1760, 3840, 1760, 2240},
      {8, 1760, 3840, 1760, 2240},
  };
  // Column 0 holds the kind, so the value for a mode stands one column further on: kind 3 in mode
  // 1 is read from column 2 and expects 7680.
  for (const auto& row : table)
    for (int mode = 0; mode < 4; ++mode)
      EXPECT_EQ(CConverter::SamplesPerBlock(row[0], mode), row[mode + 1]) << row[0] << " " << mode;
  // Kind 5 has no row above; the call still returns a number, here 3, equal to the mode passed in.
  EXPECT_EQ(CConverter::SamplesPerBlock(5, 3), 3);
}

// A requested 6 takes the kind from the source and then fits it to the target's end. From the
// recorder, "@", to a card 4 becomes 3, 8 becomes 7 and 1 becomes 0; towards the recorder the step
// runs the other way, 7 to 8 and 0 to 1. Between two ordinary paths the kind stays. An explicit
// request, such as 3 or 2, is taken as it is and the source kind has no say.
TEST(ConverterTables, KindOfACopyFollowsBothEnds) {
  struct Case {
    int requested;
    const char *sourcePath, *targetPath;
    int sourceKind, result;
  } cases[] = {
      {6, "@", "/card/", 4, 3}, {6, "@", "/card/", 8, 7}, {6, "@", "/card/", 1, 0}, {6, "/card/", "@", 7, 8},
      {6, "/card/", "@", 0, 1}, {6, "/card/", "/pc/", 3, 3}, {3, "@", "/card/", 8, 3}, {2, "/card/", "@", 0, 2},
  };
  for (const Case& c : cases) {
    CVoiceItem source, target;
    source.m_strPath = c.sourcePath;
    target.m_strPath = c.targetPath;
    source.m_info.m_nCodecKind = c.sourceKind;
    // The answer is written into the target item, so both paths and the source kind have to be set
    // before this call.
    CConverter::TargetKindForSource(c.requested, source, target);
    EXPECT_EQ(target.m_info.m_nCodecKind, c.result) << c.requested << " " << c.sourceKind << " " << c.targetPath;
  }
}

TEST(ConverterTables, G726PiecesOfAWavFile) {
  orv::test::TempDir dir;
  // 8-bit mono at 1000 Hz: 1000 bytes a second.
  auto wav = [&](size_t bytes) {
    // The byte count names the file, so each size gets its own file in the shared folder.
    std::string path = dir.Path(std::to_string(bytes) + ".wav");
    WriteWavRaw(path, 1, 1000, 1, 8, std::vector<uint8_t>(bytes, 128));
    return path;
  };
  // One byte lasts one millisecond here, which puts the limit of a piece at exactly 504000 ms: the
  // full length still fits in one, and a single byte more opens a second.
  EXPECT_EQ(CConverter::CountG726Pieces(wav(504000), kCodecG726), 1);  // 504000 ms
  EXPECT_EQ(CConverter::CountG726Pieces(wav(504001), kCodecG726), 2);  // 504001 ms
  // A WAV file without samples still counts as one piece, not zero.
  EXPECT_EQ(CConverter::CountG726Pieces(wav(0), kCodecG726), 1);
  // Zero is the answer for a file whose header can't be read, but just for a G.726 target; the
  // same four bytes count as one piece when the target is TRC.
  EXPECT_EQ(CConverter::CountG726Pieces(dir.File("broken.wav", "RIFF"), kCodecG726), 0);
  EXPECT_EQ(CConverter::CountG726Pieces(dir.File("broken2.wav", "RIFF"), kCodecTrc), 1);
}

// The engine's file names and the mail package's lose the same characters:
// the forbidden ones and the codes 1 to 20; code 21 and above stay.
TEST(ConverterTables, FileNamesLoseWhatFilesCannotHold) {
  // The escape \x15 ends before the h, which is no hex digit, so it is code 21, the lowest control
  // code that stays. \x01 is replaced, and the UTF-8 bytes of the last character must come through
  // unchanged.
  std::string text = "a:b?c\td/e\\f*g\x15h\x01i|j<k>l\"m;n \xE3\x83\xA1";
  CConverter::SanitizeFileName(text);
  EXPECT_EQ(text, "a_b_c_d_e_f_g\x15h_i_j_k_l_m_n \xE3\x83\xA1");
  // The loop starts at 1 because strchr also finds the terminating zero, which would make code 0
  // look forbidden. It ends below 128, since a single byte from there on is not a whole UTF-8
  // character.
  for (int code = 1; code < 128; ++code) {
    std::string sanitized(1, static_cast<char>(code)), valid = sanitized;
    CConverter::SanitizeFileName(sanitized);
    MakeValidFileName(valid);
    const bool replaced = code <= 20 || std::strchr("\\/:;*?\"<>|", code) != nullptr;
    EXPECT_EQ(sanitized, replaced ? "_" : std::string(1, static_cast<char>(code))) << code;
    EXPECT_EQ(valid, sanitized) << code;
  }
}

TEST(ConverterTables, ExportNames) {
  orv::test::TempDir dir;
  FreshConverter engine;
  cardtest::ScopedLanguage english(1);
  CVoiceItem memo;
  memo.m_info.m_strTitle = "Memo";
  memo.m_info.m_nYear = 2004, memo.m_info.m_nMonth = 3, memo.m_info.m_nDay = 5;
  // The number is the index plus one, padded to three digits, and the English date runs day,
  // month, year: 05032004 is 5 March 2004.
  EXPECT_EQ(engine->MakeExportName(memo, 0, dir.path()), "001Memo05032004.wav");
  EXPECT_EQ(engine->MakeExportName(memo, 1, dir.path()), "002Memo05032004.wav");
  // MakeExportName is asked for the same index again after each file is created, so the suffix has
  // to come from what the folder holds: first (1), then (2).
  dir.File("001Memo05032004.wav", "x");
  EXPECT_EQ(engine->MakeExportName(memo, 0, dir.path()), "001Memo05032004(1).wav");
  dir.File("001Memo05032004(1).wav", "x");
  EXPECT_EQ(engine->MakeExportName(memo, 0, dir.path()), "001Memo05032004(2).wav");
  {
    // Japanese puts the year first. The inner scope ends this language before the checks below,
    // which expect the English order again.
    cardtest::ScopedLanguage japanese(kUiJapanese);
    EXPECT_EQ(engine->MakeExportName(memo, 1, dir.path()), "002Memo20040305.wav");
  }
  CVoiceItem bare;
  // Without a title the name takes string 10100, and a date of zeros shrinks to a dash.
  EXPECT_EQ(engine->MakeExportName(bare, 0, dir.path()), "001" + orv::LoadStr(10100) + "-.wav");
  memo.m_info.m_strTitle = "to/the:park?";
  // Slash, colon and question mark each turn into an underscore, so the one from the question mark
  // stands directly before the date.
  EXPECT_EQ(engine->MakeExportName(memo, 2, dir.path()), "003to_the_park_05032004.wav");
  // A long title still makes a name the file system takes.
  memo.m_info.m_strTitle.clear();
  // The character takes three bytes in UTF-8, so the title grows to 600 bytes, far beyond the 255
  // that common file systems allow for a name.
  for (int i = 0; i < 200; ++i) memo.m_info.m_strTitle += "\xE3\x83\xA1";
  std::string name = engine->MakeExportName(memo, 0, dir.path());
  EXPECT_LT(name.size(), 255u);
  // Eight digits and ".wav" make the last 12 bytes: the shortening must come out of the title and
  // leave date and extension whole.
  EXPECT_EQ(name.substr(name.size() - 12), "05032004.wav");
}

TEST(ConverterTables, ImportTitlesAndRateTexts) {
  const std::pair<int, const char*> rates[] = {{8000, "8"},    {16000, "16"},      {44100, "441"}, {22050, "2205"},
                                               {11025, "11025"}, {48000, "48"}, {12345, "12345"}, {12340, "1234"}};
  // Trailing zeros are dropped, not divided away by a fixed 1000: 44100 gives 441 and 22050 gives
  // 2205, while 11025 has none to lose.
  for (auto [rate, text] : rates) EXPECT_EQ(CConverter::RateText(rate), text) << rate;
  // The title joins the date, year first and padded to eight digits, with the shortened rate and
  // the bits per sample.
  EXPECT_EQ(CConverter::ImportTitleText(2004, 3, 5, 8000, 16), "FromWAV_20040305_8_16");
  EXPECT_EQ(CConverter::ImportTitleText(1999, 12, 31, 44100, 8), "FromWAV_19991231_441_8");
}

TEST(ConverterTables, ProgressTextsOfCopiesAndImports) {
  // The four counts stand for ADPCM, G.726, TRC and STRC, in this order.
  const KindCounts adpcmOnly{2, 0, 0, 0}, trcOnly{0, 0, 3, 0}, trcMixed{0, 0, 1, 1}, mixed{1, 0, 1, 0};
  struct Case {
    KindCounts counts;
    int kind, drive, useCodec, copy, import;
  } cases[] = {
      {adpcmOnly, 1, kDriveRecorder, 7, 10327, 10331}, {mixed, 1, kDriveRecorder, 7, 10328, 10331},
      {trcOnly, 4, kDriveRecorder, 4, 10327, 10330},   {trcMixed, 4, kDriveRecorder, 4, 10324, 10330},
      {trcMixed, 8, kDriveRecorder, 1, 10327, 10330},  {mixed, 8, kDriveRecorder, 2, 10324, 10330},
      {mixed, 3, kDriveSdCard, 4, 10324, 10330},       {mixed, 0, kDriveFixed, 1, 10328, 10331},
      {mixed, 2, kDriveRemovable, 2, 10329, 10332},    {mixed, 3, 7, 4, 0, 0},
      {mixed, 0, kDriveSdCard, 7, 10328, 10331},       {mixed, 2, kDriveFixed, 6, 10329, 10332},
      {mixed, 7, kDriveSdCard, 3, 10324, 10330},       {mixed, 6, kDriveSdCard, 7, 0, 0},
  };
  // For a copy to the recorder, 10327 means that the whole batch already fits the target kind.
  // Otherwise the target family picks the text: 10328 for ADPCM, 10329 for G.726, 10324 for TRC.
  // STRC fits kind 8 but not kind 4, so trcMixed gets 10327 for the one and 10324 for the other.
  // Imports have no such distinction, and drive 7 or an unresolved kind 6 gives 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " drive " << c.drive << " codec " << c.useCodec);
    EXPECT_EQ(CConverter::CopyProgressText(c.counts, c.kind, c.drive, c.useCodec), c.copy);
    EXPECT_EQ(CConverter::ImportProgressText(c.kind, c.drive, c.useCodec), c.import);
  }
}

TEST(ConverterTables, TheRecorderRefusesWhatItsTypeCannotHold) {
  orv::MessageBoxScript boxes;
  struct Case {
    int type;
    KindCounts counts;
    int result;
  } cases[] = {
      {1, {3, 0, 0, 0}, 1}, {1, {1, 0, 1, 0}, 0}, {1, {0, 1, 0, 0}, 0}, {4, {0, 0, 2, 0}, 1},
      {4, {0, 0, 0, 1}, 0}, {4, {1, 0, 1, 0}, 0}, {8, {0, 0, 1, 1}, 1}, {8, {0, 1, 0, 0}, 0},
  };
  // One recording of a wrong family refuses the whole batch: type 1 takes three ADPCM recordings
  // but not one ADPCM and one TRC. Type 4 takes TRC without STRC, and type 8 takes both.
  for (const Case& c : cases) {
    MemoryRecorder recorder(c.type);
    CVoiceDrive drive;
    drive.Load("@");
    // Cleared for each case, so that the ids compared below belong to this check alone.
    boxes.clear();
    EXPECT_EQ(CConverter::CheckRecorderAccepts("@", &drive, c.counts), c.result) << c.type;
    EXPECT_EQ(boxes.ids(), c.result ? std::vector<int>{} : std::vector<int>{10341});
    // The counts matter just for the recorder: a card path is accepted with the same counts that
    // "@" refused.
    EXPECT_EQ(CConverter::CheckRecorderAccepts("/media/card/", &drive, c.counts), 1);
  }
}

TEST(ConverterTables, TheTrcWarningFollowsItsReminderMode) {
  ScriptedChooser chooser;
  // Reminder mode, drive kind, target kind, "Use Codec", shown, answer.
  struct Case {
    int mode, drive, kind, useCodec;
    bool shown;
  } cases[] = {
      {1, kDriveSdCard, 3, 4, true},  {1, kDriveRemovable, 7, 7, true}, {1, kDriveFixed, 3, 4, false},
      {1, kDriveSdCard, 4, 4, false}, {1, kDriveSdCard, 3, 3, false},   {3, kDriveSdCard, 3, 4, false},
  };
  for (const Case& c : cases) {
    orv::WriteProfileInt("Profile", "Message Type", c.mode);
    FreshConverter engine;
    chooser.warnings.clear();
    chooser.warnYes = false;
    // The scripted answer is No, so 0 proves that the question was put, and 1 that the batch went
    // on without it. It takes a card or removable drive, kind 3 or 7, and a "Use Codec" that
    // contains 4; with 3, which is 1 + 2, nothing is shown.
    EXPECT_EQ(engine->WarnBeforeTrc(c.drive, c.kind, c.useCodec), c.shown ? 0 : 1);
    EXPECT_EQ(chooser.warnings.size(), c.shown ? 1u : 0u) << c.mode << " " << c.drive << " " << c.kind;
  }
  chooser.warnings.clear();
  chooser.warnYes = true;
  {
    // Every batch with 1; once a run with 2, and the choice is kept.
    orv::WriteProfileInt("Profile", "Message Type", 1);
    FreshConverter engine;
    EXPECT_EQ(engine->WarnBeforeTrc(kDriveSdCard, 3, 4), 1);
    EXPECT_EQ(engine->WarnBeforeTrc(kDriveSdCard, 3, 4), 1);
    EXPECT_EQ(chooser.warnings.size(), 2u);
    EXPECT_EQ(chooser.warnings[0], orv::LoadStr(10325));
    // The reminder changes with the next answer: the call for kind 7 still shows its own text, the
    // third warning, and the call after it stays silent because this run has had its one.
    chooser.newReminder = 2;
    EXPECT_EQ(engine->WarnBeforeTrc(kDriveRemovable, 7, 7), 1);
    EXPECT_EQ(chooser.warnings.back(), orv::LoadStr(10326));
    EXPECT_EQ(engine->WarnBeforeTrc(kDriveSdCard, 3, 4), 1);
    EXPECT_EQ(chooser.warnings.size(), 3u);
    EXPECT_EQ(orv::GetProfileInt("Profile", "Message Type", 0), 2);
  }
  chooser.newReminder = 0;
  // The setting is still 2, yet a new engine warns again. What was already shown is remembered by
  // the engine object, not in the profile.
  FreshConverter nextRun;
  EXPECT_EQ(nextRun->WarnBeforeTrc(kDriveSdCard, 3, 4), 1);
  EXPECT_EQ(chooser.warnings.size(), 4u);
}

TEST(ConverterTables, TheFormatIsAskedOnlyWhenMoreThanOneCodecIsInUse) {
  FreshConverter engine;
  ScriptedChooser chooser;
  chooser.format = kCodecTrc;
  int format = -1;
  // With 1 or 2 the format is settled without the chooser; 4 and 7 put the question to it.
  EXPECT_EQ(engine->AskTargetFormat(1, 0, format), 1);
  EXPECT_EQ(format, kCodecAdpcm2);
  EXPECT_EQ(engine->AskTargetFormat(2, 1, format), 1);
  EXPECT_EQ(format, kCodecG726);
  EXPECT_TRUE(chooser.asked.empty());
  EXPECT_EQ(engine->AskTargetFormat(4, 1, format), 1);
  EXPECT_EQ(format, kCodecTrc);
  // A scripted -1 makes the call return 0, which callers must treat as no format chosen.
  chooser.format = -1;
  EXPECT_EQ(engine->AskTargetFormat(7, 0, format), 0);
  // The chooser noted the second argument of the two calls that reached it, 1 and then 0.
  EXPECT_EQ(chooser.asked, (std::vector<int>{1, 0}));
}

TEST(ConverterTables, DefaultChoicesWithoutDialogs) {
  IConversionChooser defaults;
  int format = -1;
  EXPECT_TRUE(defaults.ChooseTargetFormat(7, 0, format));
  EXPECT_EQ(format, kCodecSameAsSource);
  EXPECT_TRUE(defaults.ChooseTargetFormat(3, 1, format));
  EXPECT_EQ(format, kCodecAdpcm2);
  // The first argument is a sum of 1 for ADPCM, 2 for G.726 and 4 for TRC. With a second argument
  // of 1, G.726 wins in 7, but 5 is 1 + 4 and lacks it, so TRC is left. An empty sum gives -1.
  EXPECT_EQ(PresetTargetFormat(7, 0), kCodecTrc);
  EXPECT_EQ(PresetTargetFormat(7, 1), kCodecG726);
  EXPECT_EQ(PresetTargetFormat(5, 1), kCodecTrc);
  EXPECT_EQ(PresetTargetFormat(0, 0), -1);
  RateRequest request;
  request.proposedName = "001Memo.wav";
  RateChoice choice;
  EXPECT_TRUE(defaults.ChooseExportRates(request, choice));
  EXPECT_EQ(choice.rates, (std::array<int, 4>{8000, 8000, 16000, 16000}));
  EXPECT_EQ(choice.name, "001Memo.wav");
  EXPECT_EQ(RateSlotOf(kModeLP), kRateLP);
  // A mode without a slot of its own, here 7, falls to the FQ slot.
  EXPECT_EQ(RateSlotOf(7), kRateFQ);
  // The folder limit every drive keeps without the copy-limit rules.
  orv::MessageBoxScript boxes;
  auto check = CreateCopyLimitCheck();
  // 998 files and one more make 999, which still fits; 999 and one more don't. The last argument
  // is the message shown on refusal, so just 12416 turns up.
  EXPECT_TRUE(check->CheckFileCount(998, 1, 10333));
  EXPECT_FALSE(check->CheckFileCount(999, 1, 12416));
  EXPECT_EQ(boxes.ids(), std::vector<int>{12416});
}

TEST(ConverterTables, DefaultTitlesOfRecordingsLeavingTheCardOrRecorder) {
  cardtest::ScopedLanguage english(1);
  FreshConverter engine;
  struct Case {
    int sourceDrive, targetDrive;
    bool titled;
  } cases[] = {
      {kDriveRecorder, kDriveFixed, true}, {kDriveRecorder, kDriveSdCard, true}, {kDriveSdCard, kDriveFixed, true},
      {kDriveSdCard, kDriveRemovable, true}, {kDriveSdCard, kDriveSdCard, false}, {kDriveSdCard, kDriveRecorder, false},
      {kDriveFixed, kDriveSdCard, false},
  };
  // A title is made when a recording leaves the recorder for a disk or card, or the card for
  // another kind of drive other than the recorder. Moves within the card, onto the recorder or
  // from a fixed disk leave it empty.
  for (const Case& c : cases) {
    CVoiceItem target;
    target.m_info.m_nCodecKind = kCodecTrc;
    target.m_info.m_nYear = 2004, target.m_info.m_nMonth = 5, target.m_info.m_nDay = 6;
    target.m_info.m_nHour = 7, target.m_info.m_nMinute = 8;
    engine->MakeDefaultTitles(target, kCodecTrcRecorder, kModeSP, c.sourceDrive, c.targetDrive);
    EXPECT_EQ(target.m_info.m_strTitle, c.titled ? "TRC_SP_06/05/2004 07:08" : "") << c.sourceDrive << c.targetDrive;
  }
  CVoiceItem titled;
  titled.m_info.m_strTitle = "Kept";
  engine->MakeDefaultTitles(titled, kCodecAdpcm1, kModeSP, kDriveRecorder, kDriveFixed);
  EXPECT_EQ(titled.m_info.m_strTitle, "Kept");

  cardtest::ScopedLanguage japanese(kUiJapanese);
  CVoiceItem undated;
  undated.m_info.m_nCodecKind = kCodecAdpcm2;
  engine->MakeDefaultTitles(undated, kCodecStrcRecorder, kModeFQ, kDriveRecorder, kDriveFixed);
  // The title names the target's codec, not the source's, and the mode it ends up with: FQ turns
  // into HQ, as TRC mode 3 becomes ADPCM mode 0 in the mode table.
  EXPECT_EQ(undated.m_info.m_strTitle, "ADPCM2_HQ_-");
  EXPECT_EQ(undated.m_info.m_strReading, ToFullWidth("ADPCM2_HQ_-"));
  CVoiceInfo dated;
  dated.m_nCodecKind = kCodecStrcRecorder;
  dated.m_nYear = 2004, dated.m_nMonth = 5, dated.m_nDay = 6, dated.m_nHour = 7, dated.m_nMinute = 8;
  EXPECT_EQ(MakeRecordingName(dated, kModeFQ, 1), "TRC_FQ_2004.05.06 07:08");
}

TEST(ConverterTables, RecordingsAreCountedByFamilyAndTheProgressNamesTheTarget) {
  MemoryRecorder recorder(kRecorderStrc);
  MemoryRecorderFolder& folder = recorder.Folder(1);
  const int kinds[] = {kCodecAdpcm2, kCodecAdpcm1, kCodecG726, kCodecTrc, kCodecTrcRecorder, kCodecStrc, kCodecUnknown};
  for (int n = 1; n <= 7; ++n) folder.entries[n].m_nCodecKind = kinds[n - 1];
  KindCounts counts;
  CVoiceItem item;
  item.m_pFolder = &folder;
  // Without rows the entries 1 to 7 of the item's folder are counted. The unknown kind falls into
  // no family, so the sum is 6, not 7.
  CConverter::CountByKind(nullptr, item, 7, counts);
  EXPECT_EQ((std::array<int, 4>{counts.adpcm, counts.g726, counts.trc, counts.strc}), (std::array<int, 4>{2, 1, 2, 1}));
  const VoiceRows rows = {{&folder, 3, 0}, {&folder, 6, 1}, {&folder, 7, 2}};
  // With rows just the entries 3, 6 and 7 count: G.726, STRC and unknown. The counts start anew,
  // or the earlier {2, 1, 2, 1} would still be in them.
  CConverter::CountByKind(&rows, item, 3, counts);
  EXPECT_EQ((std::array<int, 4>{counts.adpcm, counts.g726, counts.trc, counts.strc}), (std::array<int, 4>{0, 1, 0, 1}));

  ScriptedProgress progress;
  FreshConverter engine;
  for (auto [kind, message] : {std::pair{2, 10332}, {1, 10331}, {0, 10331}, {6, 10330}, {7, 10330}}) {
    engine->SetupProgress(kind, 3, 1, 1);
    EXPECT_EQ(progress.message, orv::LoadStr(message)) << kind;
    EXPECT_EQ(progress.title, orv::LoadStr(10396));
  }
  engine->CloseProgress();
  // The window was set up five times in the loop; each opening needs its closing.
  EXPECT_EQ(progress.opened, progress.closed);
  EXPECT_FALSE(engine->IsProgressOpen());
}

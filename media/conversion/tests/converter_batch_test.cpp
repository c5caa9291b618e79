// Export and import as the program runs them, and every way they can fail:
// answers to the questions, cancels, write failures, full and write-
// protected targets, full folders, damaged input. Whatever fails leaves no
// trace.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "foundation/codepage.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/conversion/converter.h"
#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/write_fault_sweep.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

void SetFileDate(const std::string& path, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900, local.tm_mon = month - 1, local.tm_mday = day, local.tm_hour = 12;
  local.tm_isdst = -1;
  timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ::utimes(path.c_str(), times);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct BatchTest : testing::Test {
  cardtest::ScopedLanguage english{1};
  orv::MessageBoxScript boxes;
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scoped{&fat};
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  ScriptedChooser chooser;
  FakeConverterHost host;
  FreshConverter engine;
  orv::test::TempDir pc;
  cardtest::Card card;
  std::string folderPath;
  CVoiceDrive drive;
  CVoiceFolder* folder = nullptr;

  void SetUp() override { UseCard(card.RootSlash()); }
  // A card with an empty SD_VC001 at root.
  void UseCard(const std::string& root) {
    folderPath = root + "SD_VOICE/SD_VC001";
    fs::create_directories(folderPath);
    CSdVoiceFolder maker;
    ASSERT_EQ(maker.CreateFolder(folderPath, "Folder1", "FOLDER1", 1), 1);
    drive.Load(root);
    ASSERT_EQ(drive.GetFolderCount(), 1);
    folder = drive.GetFolder(0);
    host.drive = &drive;
    host.folder = folder;
    host.wavFolder = pc.path();
  }
  std::string InputWav(const std::string& name, double seconds, int rate = 8000, int channels = 1, int year = 2004) {
    std::string path = pc.Folder("in") + "/" + name;
    WriteWav(path, Speech(rate, seconds, channels), rate, channels);
    SetFileDate(path, year, 3, 5);
    return path;
  }
  // The card's files as they are: every file of the folder with its bytes.
  std::map<std::string, std::vector<uint8_t>> CardState() {
    std::map<std::string, std::vector<uint8_t>> state;
    for (const std::string& name : Listing(folderPath)) state[name] = cardtest::Read(folderPath + "/" + name);
    return state;
  }
  // A recording of the folder made from a WAV file; its number.
  int Recording(double seconds, int kind = kCodecAdpcm2, int mode = kModeSP, const std::string& title = "Memo") {
    CVoiceItem item;
    item.m_pFolder = folder;
    item.m_strPath = drive.GetRootPath();
    item.m_info.m_nCodecKind = kind;
    item.m_info.m_nMode = mode;
    item.m_info.m_strTitle = title;
    int n = folder->AllocateNumber();
    engine->SetupProgress(kind, 1, 0, 0);
    EXPECT_EQ(engine->ConvertWavToRecording(InputWav("r.wav", seconds), item, n, 0, 1), 1);
    engine->CloseProgress();
    return n;
  }
  CVoiceItem Stored(int n) {
    CVoiceItem item;
    item.m_pFolder = folder;
    item.m_strPath = drive.GetRootPath();
    item.m_nNumber = n;
    folder->GetInfo(n, item.m_info);
    return item;
  }
  int Export(int n, const std::string& path, int append = 0, int limited = 0, int seconds = 5) {
    CVoiceItem item = Stored(n);
    engine->SetupProgress(6, 1, 0, 0);
    int ok = engine->ExportToWav(path, item, 8000, 16, 1, append, limited, seconds);
    engine->CloseProgress();
    return ok;
  }
};

}  // namespace

TEST_F(BatchTest, SelectedRecordingsBecomeNumberedWavFilesInThePcFolder) {
  ScriptedProgress progress;
  host.rows = {{folder, Recording(1.5), 0}, {folder, Recording(1), 1}};
  boxes.clear();
  ASSERT_EQ(engine->ExportSelectedToWav(), 1);
  EXPECT_EQ(engine->GetProcessedCount(), 2);
  const std::vector<std::string> names = {pc.Path("001Memo05032004.wav"), pc.Path("002Memo05032004.wav")};
  EXPECT_EQ(host.added, names);
  Wav first = ReadWav(names[0]);
  EXPECT_EQ(first.rate, 8000);
  EXPECT_EQ(first.channels, 1);
  EXPECT_NEAR(first.values.size() / 8000.0, 1.5, 0.1);
  ASSERT_EQ(chooser.rateRequests.size(), 1u);
  EXPECT_EQ(chooser.rateRequests[0].present, (std::array<int, 4>{0, 1, 0, 0}));
  EXPECT_EQ(progress.opened, progress.closed);
  EXPECT_TRUE(boxes.ids().empty());
  EXPECT_EQ(clock.SleepCount(), 1);

  // A single row is exported under the name typed in the rate dialog, at
  // the rate chosen there.
  host.rows.resize(1);
  host.added.clear();
  chooser.name = "typed";
  chooser.rates[kRateSP] = 11025;
  ASSERT_EQ(engine->ExportSelectedToWav(), 1);
  EXPECT_EQ(chooser.rateRequests.back().proposedName, "001Memo05032004(1).wav");
  EXPECT_EQ(host.added, std::vector<std::string>{pc.Path("typed.wav")});
  EXPECT_EQ(ReadWav(pc.Path("typed.wav")).rate, 11025);
}

TEST_F(BatchTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  host.rows = {{folder, Recording(1), 0}};
  chooser.name = "take";
  const std::string path = pc.File("take.wav", "old");
  struct Case {
    int answer, result, processed;
    bool replaced;
  } cases[] = {{IDNO, 1, 1, false}, {IDCANCEL, 0, 0, false}, {IDYES, 1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    host.added.clear();
    host.removed.clear();
    boxes.clear();
    boxes.Answer(c.answer);
    EXPECT_EQ(engine->ExportSelectedToWav(), c.result);
    EXPECT_EQ(boxes.ids(), std::vector<int>{10017});
    EXPECT_EQ(engine->GetProcessedCount(), c.processed);
    EXPECT_EQ(orv::test::ReadFile(path) == "old", !c.replaced);
    EXPECT_EQ(host.removed, c.replaced ? std::vector<std::string>{"take.wav"} : std::vector<std::string>{});
    EXPECT_EQ(host.added, c.replaced ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(Listing(pc.path()).size(), 2u);  // the file and the input folder
  }
  EXPECT_NEAR(ReadWav(path).values.size() / 8000.0, 1, 0.1);
}

TEST_F(BatchTest, AFailedOrCancelledExportLeavesTheOldFileAndNothingElse) {
  const int n = Recording(2);
  const std::string path = pc.File("take.wav", "old");
  {
    // The disk fails under the writer: the new file goes, the old one stays.
    boxes.Answer(IDYES);
    ScopedFileSizeLimit limit(8000);
    EXPECT_EQ(Export(n, path), 0);
  }
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10017, 10113}));
  EXPECT_EQ(orv::test::ReadFile(path), "old");
  EXPECT_EQ(Listing(pc.path()), (std::vector<std::string>{"in", "take.wav"}));
  {
    ScriptedProgress progress(2);
    boxes.clear();
    boxes.Answer(IDYES);
    EXPECT_EQ(Export(n, path), 0);
    EXPECT_EQ(boxes.ids(), std::vector<int>{10017});
    EXPECT_EQ(progress.opened, progress.closed);
  }
  EXPECT_EQ(orv::test::ReadFile(path), "old");
  {
    ScriptedProgress progress(2);
    EXPECT_EQ(Export(n, pc.Path("new.wav")), 0);
  }
  EXPECT_EQ(Listing(pc.path()), (std::vector<std::string>{"in", "take.wav"}));
}

// Every write step of an export failing in turn, once or for good (as if the
// program were killed there), over an existing file, to a new one and
// appended: the file there is the old one or the new one whole, nothing
// else is left, and a failure is told once.
TEST_F(BatchTest, EachFailingWriteStepOfAnExportLeavesTheOldFileOrTheNewOneWhole) {
  const int n = Recording(1);
  const std::string path = pc.Path("take.wav");
  ASSERT_EQ(Export(n, path), 1);
  const std::vector<uint8_t> one = cardtest::Read(path);
  struct Case {
    const char* name;
    bool existing;
    int append;
  };
  for (const Case c : {Case{"over an existing file", true, 0}, Case{"new", false, 0}, Case{"appended", true, 1}}) {
    SCOPED_TRACE(c.name);
    struct Run {
      int result = -1;
    };
    const int steps = orv::test::ForEachWriteFault(
        [&] {
          fs::remove(path);
          if (c.existing) pc.File("take.wav", one);
          boxes.clear();
          if (c.existing && !c.append) boxes.Answer(IDYES);
          return std::make_unique<Run>();
        },
        [&](Run& run) { run.result = Export(n, path, c.append); },
        [&](Run& run, const orv::test::WriteFault&) {
          std::vector<int> told = boxes.ids();
          told.erase(std::remove(told.begin(), told.end(), 10017), told.end());  // the question
          EXPECT_EQ(told.size(), run.result == 1 ? 0u : 1u);
          std::vector<std::string> expected = {"in", "take.wav"};
          if (!c.existing && run.result != 1) expected.pop_back();
          EXPECT_EQ(Listing(pc.path()), expected);
          if (run.result != 1) {
            if (c.existing) {
              EXPECT_EQ(cardtest::Read(path), one);
            }
            return;
          }
          const Wav wav = ReadWav(path);
          EXPECT_EQ(wav.values.size(), (c.append ? 2 : 1) * (one.size() - 44) / 2);
        });
    EXPECT_GT(steps, 1);
  }
}

// Every write step of exporting two recordings into the PC folder failing in
// turn, once or for good: the export stops at the failure, told once; each
// file in the folder is a whole export the WAV list was given.
TEST_F(BatchTest, EachFailingWriteStepOfABatchExportKeepsTheWholeFilesBeforeIt) {
  host.rows = {{folder, Recording(1), 0}, {folder, Recording(1), 1}};
  struct Run {
    int result = -1;
  };
  const int steps = orv::test::ForEachWriteFault(
      [&] {
        for (const std::string& name : Listing(pc.path()))
          if (name != "in") fs::remove(pc.Path(name));
        host.added.clear();
        boxes.clear();
        return std::make_unique<Run>();
      },
      [&](Run& run) { run.result = engine->ExportSelectedToWav(); },
      [&](Run& run, const orv::test::WriteFault&) {
        EXPECT_EQ(boxes.ids().size(), run.result == 1 ? 0u : 1u);
        std::vector<std::string> files;
        for (const std::string& name : Listing(pc.path()))
          if (name != "in") files.push_back(pc.Path(name));
        EXPECT_EQ(files, host.added);
        EXPECT_EQ(files.size(), run.result == 1 ? 2u : static_cast<size_t>(engine->GetProcessedCount()));
        for (const std::string& file : files) EXPECT_NEAR(ReadWav(file).values.size() / 8000.0, 1, 0.1) << file;
      });
  EXPECT_GT(steps, 2);
}

TEST_F(BatchTest, AppendingJoinsRecordingsAndAFailedAppendPutsTheFileBack) {
  const int n = Recording(1);
  const std::string path = pc.Path("joined.wav");
  ASSERT_EQ(Export(n, path), 1);
  const std::vector<uint8_t> one = cardtest::Read(path);
  {
    ScopedFileSizeLimit limit(one.size() + 4000);
    EXPECT_EQ(Export(n, path, 1), 0);
  }
  EXPECT_EQ(cardtest::Read(path), one);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10113});
  ASSERT_EQ(Export(n, path, 1), 1);
  EXPECT_EQ(ReadWav(path).values.size(), 2 * (one.size() - 44) / 2);
}

TEST_F(BatchTest, ALimitedExportStopsAtItsSeconds) {
  const int n = Recording(7);
  ASSERT_EQ(Export(n, pc.Path("intro.wav"), 0, 1, 5), 1);
  EXPECT_EQ(ReadWav(pc.Path("intro.wav")).values.size(), 40000u);  // 80000 bytes
}

TEST_F(BatchTest, ADamagedRecordingExportsNothing) {
  const int n = Recording(1);
  fs::remove(folderPath + "/" + media::VoiceFileName(n));
  EXPECT_EQ(Export(n, pc.Path("gone.wav")), 0);
  EXPECT_FALSE(fs::exists(pc.Path("gone.wav")));
  EXPECT_EQ(boxes.ids(), std::vector<int>{10058});

  // A read error of the recorder's transfer: the partial file goes.
  MemoryRecorder recorder(kRecorderAdpcm);
  MemoryRecorderFolder& onRecorder = recorder.Folder(1);
  CVoiceItem item;
  item.m_pFolder = &onRecorder;
  item.m_strPath = "@";
  item.m_info.m_nCodecKind = kCodecAdpcm1;
  item.m_info.m_nMode = kModeSP;
  engine->SetupProgress(1, 1, 0, 0);
  ASSERT_EQ(engine->ConvertWavToRecording(InputWav("r.wav", 2), item, 1, 0, 1), 1);
  // A chain that leads back to itself is walked no further than 999 links.
  onRecorder.entries.at(1).m_nNextFile = 1;
  item.m_info = onRecorder.entries.at(1);
  item.m_nNumber = 1;
  engine->SetupProgress(1, 1, 0, 0);
  EXPECT_EQ(engine->ExportToWav(pc.Path("whole.wav"), item, 8000, 16, 1, 0, 0, 5), 1);
  engine->CloseProgress();
  recorder.failReadAt = recorder.reads + 3;
  boxes.clear();
  engine->SetupProgress(1, 1, 0, 0);
  EXPECT_EQ(engine->ExportToWav(pc.Path("partial.wav"), item, 8000, 16, 1, 0, 0, 5), 0);
  EXPECT_FALSE(fs::exists(pc.Path("partial.wav")));
  EXPECT_EQ(boxes.ids(), std::vector<int>{10113});
}

TEST_F(BatchTest, SelectedWavFilesBecomeRecordingsWithTitlesFromTheirNames) {
  chooser.format = kCodecTrc;
  host.wavFiles = {InputWav("talk.wav", 1, 8000, 2), InputWav("old.wav", 1, 8000, 1, 1975), InputWav("mono.wav", 1, 16000, 1)};
  ASSERT_EQ(engine->ImportWavFiles(), 1);
  EXPECT_EQ(chooser.asked, std::vector<int>{1});
  EXPECT_EQ(engine->GetProcessedCount(), 3);  // the old one counts as done
  EXPECT_EQ(boxes.ids(), std::vector<int>{10472});
  ASSERT_EQ(folder->GetCount(), 2);
  CVoiceInfo talk, mono;
  folder->GetInfo(folder->NumberAt(0), talk);
  folder->GetInfo(folder->NumberAt(1), mono);
  EXPECT_EQ(talk.m_nCodecKind, kCodecStrc);  // a stereo file becomes STRC
  EXPECT_EQ(talk.m_strTitle, "talk");
  EXPECT_EQ(talk.m_strTitle2, "FromWAV_20040305_8_16");
  EXPECT_EQ(talk.m_nMode, kModeFQ);
  EXPECT_EQ(talk.m_nYear, 2004);
  EXPECT_EQ(mono.m_nCodecKind, kCodecTrc);
  EXPECT_EQ(mono.m_nMode, kModeHQ);
  EXPECT_EQ(mono.m_strTitle2, "FromWAV_20040305_16_16");

  // In the Japanese interface the generated text is the title and the
  // file's name the reading.
  cardtest::ScopedLanguage japanese(kUiJapanese);
  const char* locale = std::getenv("LC_ALL");
  const std::string saved = locale ? locale : "";
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  host.wavFiles = {InputWav("yomi.wav", 0.5, 11025)};
  EXPECT_EQ(engine->ImportWavFiles(), 1);
  if (locale) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
  CVoiceInfo yomi;
  folder->GetInfo(folder->NumberAt(2), yomi);
  EXPECT_EQ(yomi.m_strTitle, "FromWAV_20040305_11025_16");
  EXPECT_EQ(yomi.m_strReading, "yomi");
  EXPECT_EQ(yomi.m_nReadingMark, kMarkJapanese);
}

TEST_F(BatchTest, WavFilesTheEngineCannotCodeAreRefusedAndNothingIsRegistered) {
  chooser.format = kCodecAdpcm2;
  const auto before = CardState();
  struct Case {
    const char* what;
    int tag, bits;
    size_t bytes;
    uint32_t rate = 8000;
    int subFormat = 1;
  } cases[] = {{"float", 3, 32, 800},
               {"24-bit", 1, 24, 600},
               {"extensible float", 0xFFFE, 32, 800, 8000, 3},
               {"extensible 24-bit", 0xFFFE, 24, 600},
               {"empty", 1, 16, 0},
               // 113 bytes whose rate reads as negative in an int.
               {"rate 2^31", 1, 16, 69, 0x80000000u},
               // 300 bytes at 1 Hz: hours of audio at the recorder's rate.
               {"1 Hz", 1, 16, 256, 1},
               {"above 192 kHz", 1, 16, 800, 384000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = pc.Path(std::string(c.what) + ".wav");
    WriteWavRaw(path, c.tag, static_cast<int>(c.rate), 1, c.bits, std::vector<uint8_t>(c.bytes, 1), c.subFormat);
    host.wavFiles = {path};
    boxes.clear();
    EXPECT_EQ(engine->ImportWavFiles(), 0);
    EXPECT_EQ(boxes.ids(), std::vector<int>{10425});
    EXPECT_EQ(CardState(), before);
  }
  host.wavFiles = {pc.File("cut.wav", std::string("RIFF\x24\x10\0\0WAVEfmt ", 16))};
  boxes.clear();
  EXPECT_EQ(engine->ImportWavFiles(), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10425});
  EXPECT_EQ(CardState(), before);
  // A good file with no codec in use: the user is told why, not asked for
  // a format that cannot be chosen.
  host.wavFiles = {InputWav("good.wav", 1)};
  host.useCodec = 0;
  chooser.asked.clear();
  boxes.clear();
  EXPECT_EQ(engine->ImportWavFiles(), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10447});
  EXPECT_TRUE(chooser.asked.empty());
  EXPECT_EQ(CardState(), before);
}

TEST_F(BatchTest, ACancelledOrFailedImportKeepsWhatWasDoneAndLeavesNoTraceOfTheRest) {
  chooser.format = kCodecAdpcm2;
  // One progress check per read of 32 KB: the second check falls in the
  // second file.
  const std::string one = InputWav("one.wav", 1), two = InputWav("two.wav", 1), three = InputWav("three.wav", 1);
  host.wavFiles = {one, two, three};
  {
    ScriptedProgress progress(2);
    EXPECT_EQ(engine->ImportWavFiles(), 0);
    EXPECT_EQ(progress.opened, progress.closed);
  }
  EXPECT_EQ(engine->GetProcessedCount(), 1);
  EXPECT_EQ(folder->GetCount(), 1);
  EXPECT_TRUE(boxes.ids().empty());
  auto after = CardState();
  EXPECT_EQ(after.size(), 3u);  // the index files and the first recording
  {
    ScopedFileSizeLimit limit(3000);
    host.wavFiles = {two};
    EXPECT_EQ(engine->ImportWavFiles(), 0);
  }
  EXPECT_EQ(boxes.ids(), std::vector<int>{10113});
  EXPECT_EQ(CardState(), after);
}

TEST_F(BatchTest, AFullFolderADiskWithoutRoomAndAWriteProtectedDiskAreRefused) {
  chooser.format = kCodecAdpcm2;
  host.wavFiles = {InputWav("a.wav", 1)};
  // A folder without a free file number.
  CSdVoiceFolder small;
  small.Open(1, folderPath, 1);
  host.folder = &small;
  ASSERT_EQ(engine->ImportWavFiles(), 1);
  boxes.clear();
  const auto before = CardState();
  EXPECT_EQ(engine->ImportWavFiles(), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10333});
  EXPECT_EQ(CardState(), before);
  host.folder = folder;
  folder->Reload();

  // A disk of 64 KB: neither a long import nor its export fits.
  ScopedTmpfs tiny(pc.Path("tiny"), 64);
  if (!tiny.mounted()) GTEST_SKIP() << "mounting is not allowed here";
  const int n = Recording(30);
  boxes.clear();
  EXPECT_EQ(Export(n, pc.Path("tiny/long.wav")), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10040});
  EXPECT_TRUE(Listing(pc.Path("tiny")).empty());
  CVoiceDrive tinyDrive;
  UseCard(pc.Path("tiny/"));
  const auto tinyBefore = CardState();
  host.wavFiles = {InputWav("long.wav", 30)};
  boxes.clear();
  EXPECT_EQ(engine->ImportWavFiles(), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10040});
  EXPECT_EQ(CardState(), tinyBefore);

  // The same disk write-protected.
  ASSERT_EQ(::mount(nullptr, pc.Path("tiny").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  drive.Load(pc.Path("tiny/"));
  host.folder = drive.GetFolder(0);
  host.wavFiles = {InputWav("short.wav", 0.2)};
  host.wavFolder = pc.Path("tiny");
  host.rows = {{folder, n, 0}};
  boxes.clear();
  EXPECT_EQ(engine->ImportWavFiles(), 0);
  EXPECT_EQ(engine->ExportSelectedToWav(), 0);
  EXPECT_EQ(boxes.ids(), (std::vector<int>{10044, 10044}));
}

TEST_F(BatchTest, TheRecorderTakesImportsAndATransferErrorLeavesNothing) {
  MemoryRecorder recorder(kRecorderStrc);
  CVoiceDrive recorderDrive;
  recorderDrive.Load("@");
  ASSERT_EQ(recorderDrive.GetFolderCount(), 5);
  host.drive = &recorderDrive;
  host.wavFiles = {InputWav("a.wav", 1)};
  // Folder 4 of a TRC recorder takes no imports, and says nothing.
  host.folder = recorderDrive.GetFolder(3);
  EXPECT_EQ(engine->ImportWavFiles(), 0);
  EXPECT_TRUE(recorder.files.empty());
  EXPECT_TRUE(boxes.ids().empty());
  // Into folder 1 of a stereo recorder a mono file becomes mono TRC.
  host.folder = recorderDrive.GetFolder(0);
  ASSERT_EQ(engine->ImportWavFiles(), 1);
  auto* first = static_cast<MemoryRecorderFolder*>(host.folder);
  ASSERT_EQ(first->entries.size(), 1u);
  EXPECT_EQ(first->entries.begin()->second.m_nCodecKind, kCodecTrcRecorder);
  // The transfer fails on the third block: the recorder is told to stop,
  // the user sees its message, and the recording is not kept.
  recorder.failWriteAt = recorder.writes + 3;
  host.wavFiles = {InputWav("b.wav", 3)};
  EXPECT_EQ(engine->ImportWavFiles(), 0);
  EXPECT_EQ(recorder.aborts, 1);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10079});
  EXPECT_EQ(recorder.files.size(), 1u);
  EXPECT_EQ(first->entries.size(), 1u);

  // A conversion onto a recorder without room writes nothing.
  recorder.freeKBytes = 1;
  CVoiceItem source = Stored(Recording(2));
  CVoiceItem target;
  target.m_pFolder = first;
  target.m_strPath = "@";
  target.m_nNumber = first->AllocateNumber();
  target.m_info = source.m_info;
  target.m_info.m_nCodecKind = kCodecTrcRecorder;
  boxes.clear();
  engine->SetupProgress(4, 1, 0, 0);
  EXPECT_EQ(engine->ConvertRecording(source, target), 0);
  engine->CloseProgress();
  EXPECT_EQ(boxes.ids(), std::vector<int>{10040});
  EXPECT_EQ(recorder.files.size(), 1u);
}

TEST_F(BatchTest, HandedOverFilesAndTheEditorsFileLandBesideTheCurrentRecording) {
  CVoiceItem& current = host.CurrentItem();
  current.m_pFolder = folder;
  current.m_strPath = drive.GetRootPath();
  current.m_info.m_nCodecKind = kCodecTrc;
  current.m_info.m_nMode = kModeSP;
  current.m_info.m_strTitle = "Current";
  ASSERT_EQ(engine->ImportLibraryWave(InputWav("spoken.wav", 1, 8000, 2), kCodecTrc, 2, kModeSP, "first", "second"), 1);
  CVoiceInfo spoken;
  folder->GetInfo(folder->NumberAt(0), spoken);
  EXPECT_EQ(spoken.m_nCodecKind, kCodecStrc);
  EXPECT_EQ(spoken.m_strTitle, "second");
  EXPECT_EQ(spoken.m_strTitle2, "first");
  ASSERT_EQ(engine->ImportLibraryWaveList({InputWav("x.wav", 0.5), InputWav("y.wav", 0.5)}, kCodecAdpcm2, 1, kModeHQ,
                                          {"x1", "y1"}, {"x2", "y2"}),
            1);
  ASSERT_EQ(engine->SaveWavToCurrent(InputWav("edited.wav", 0.5)), 1);
  ASSERT_EQ(folder->GetCount(), 4);
  CVoiceInfo y, edited;
  folder->GetInfo(folder->NumberAt(2), y);
  folder->GetInfo(folder->NumberAt(3), edited);
  EXPECT_EQ(y.m_strTitle, "y1");
  EXPECT_EQ(y.m_strTitle2, "y2");
  EXPECT_EQ(y.m_nMode, kModeHQ);
  EXPECT_EQ(edited.m_strTitle, "Current");
  EXPECT_EQ(edited.m_nCodecKind, kCodecTrc);
  EXPECT_EQ(current.m_nNumber, 0);  // the controller's record is left as it was
  EXPECT_TRUE(boxes.ids().empty());

  // The wave editor's work copy of the current recording, at its own rate.
  current.m_nNumber = folder->NumberAt(3);
  folder->GetInfo(current.m_nNumber, current.m_info);
  const std::string work = pc.File("waveedit.wav", "stale");
  ASSERT_EQ(engine->ExportCurrentToWav(work), 1);
  EXPECT_EQ(ReadWav(work).rate, 8000);
  EXPECT_TRUE(boxes.ids().empty());

  // No free number while the editor saves.
  CSdVoiceFolder full;
  full.Open(1, folderPath, 4);
  current.m_pFolder = &full;
  host.editorOpen = 1;
  EXPECT_EQ(engine->SaveWavToCurrent(InputWav("more.wav", 0.5)), 0);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10030});
}

// A list handed over by the speech library names each recording by its own
// texts: the first is the title, the second its second part (the reading
// under the Japanese interface). A list of one document is a list too.
TEST_F(BatchTest, AHandedOverListTitlesEachRecordingByItsFirstText) {
  CVoiceItem& current = host.CurrentItem();
  current.m_pFolder = folder;
  current.m_strPath = drive.GetRootPath();
  const struct {
    int ui;
    std::vector<std::string> first, second;
    std::string title, title2, reading;  // of the last recording
  } cases[] = {
      {1, {"report"}, {""}, "report", "", ""},
      {2, {""}, {"report"}, "", "", "report"},
      {1, {"Left one", "Left two"}, {"Right one", "Right two"}, "Left two", "Right two", ""},
      {2, {"Left one", "Left two"}, {"Right one", "Right two"}, "Left two", "", "Right two"},
  };
  for (const auto& c : cases) {
    cardtest::ScopedLanguage language(c.ui);
    // What the current recording holds is not carried over.
    current.m_info.m_strTitle = current.m_info.m_strTitle2 = current.m_info.m_strReading = "Current";
    std::vector<std::string> paths;
    for (size_t i = 0; i < c.first.size(); ++i) paths.push_back(InputWav("doc" + std::to_string(i) + ".wav", 0.5));
    ASSERT_EQ(engine->ImportLibraryWaveList(paths, kCodecAdpcm2, 1, kModeHQ, c.first, c.second), 1);
    CVoiceInfo last;
    folder->GetInfo(folder->NumberAt(folder->GetCount() - 1), last);
    EXPECT_EQ(last.m_strTitle, c.title) << c.ui << " " << c.first.size();
    EXPECT_EQ(last.m_strTitle2, c.title2) << c.ui << " " << c.first.size();
    EXPECT_EQ(last.m_strReading, c.reading) << c.ui << " " << c.first.size();
  }
  EXPECT_TRUE(boxes.ids().empty());
}

TEST_F(BatchTest, WavToWavInAnotherFormat) {
  const std::vector<int16_t> speech = Speech(16000, 1, 1);
  const std::string source = pc.Path("s.wav");
  WriteWav(source, speech, 16000, 1);
  ASSERT_EQ(engine->ResampleWavFile(source, pc.Path("same.wav"), 16000, 16, 1), 1);
  EXPECT_EQ(ReadWav(pc.Path("same.wav")).values, speech);
  ASSERT_EQ(engine->ResampleWavFile(source, pc.Path("other.wav"), 8000, 16, 2), 1);
  Wav other = ReadWav(pc.Path("other.wav"));
  EXPECT_EQ(other.rate, 8000);
  EXPECT_EQ(other.channels, 2);
  EXPECT_NEAR(other.values.size() / 2 / 8000.0, 1, 0.01);
  {
    ScopedFileSizeLimit limit(10000);
    EXPECT_EQ(engine->ResampleWavFile(source, pc.Path("fails.wav"), 22050, 16, 1), 0);
  }
  EXPECT_FALSE(fs::exists(pc.Path("fails.wav")));
  EXPECT_EQ(Listing(pc.path()), (std::vector<std::string>{"other.wav", "s.wav", "same.wav"}));
  EXPECT_TRUE(boxes.ids().empty());
}

// A WAV file converted to another rate (read 8400 bytes at a time) has its
// length times the rate ratio, however many reads it takes.
TEST_F(BatchTest, WavToWavAtAnotherRateKeepsItsLength) {
  struct Case {
    int inRate, channels, outRate, outChannels;
  } cases[] = {
      {11025, 1, 8000, 1}, {22050, 1, 8000, 1}, {44100, 1, 8000, 1}, {48000, 1, 8000, 1},
      {44100, 2, 16000, 2}, {48000, 2, 22050, 1}, {8000, 1, 44100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inRate << " x" << c.channels << " -> " << c.outRate << " x" << c.outChannels);
    const double seconds = 7.3;
    const std::string source = pc.Path("long.wav");
    // Any audio will do: only its length is looked at.
    std::vector<int16_t> audio(static_cast<size_t>(seconds * c.inRate) * static_cast<size_t>(c.channels));
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<int16_t>(i * 37 % 4000 - 2000);
    WriteWav(source, audio, c.inRate, c.channels);
    const std::string target = pc.Path("resampled.wav");
    ASSERT_EQ(engine->ResampleWavFile(source, target, c.outRate, 16, c.outChannels), 1);
    const Wav out = ReadWav(target);
    ASSERT_EQ(out.rate, c.outRate);
    const double inFrames = static_cast<double>(ReadWav(source).values.size()) / c.channels;
    EXPECT_NEAR(static_cast<double>(out.values.size()) / c.outChannels, inFrames * c.outRate / c.inRate, 1.0);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

// A WAV file's name and a library's texts become a recording's texts in the
// card's code page. Characters the code page cannot hold become "_" (never
// question marks), the file is imported all the same, and the user is told
// once which files' titles changed.
TEST_F(BatchTest, ImportedNamesTheCardCannotHoldGetUnderscores) {
  chooser.format = kCodecAdpcm2;
  CVoiceItem& current = host.CurrentItem();
  current.m_pFolder = folder;
  current.m_strPath = drive.GetRootPath();
  const std::string meeting = InputWav("会議.wav", 0.3), cafe = InputWav("Café.wav", 0.3);
  // "\" (and under Shift-JIS the yen sign, the same byte) parts a stored
  // title from its second title, so it is no title character either.
  const std::string memo = InputWav("Memo\\1.wav", 0.3), price = InputWav("Price¥5.wav", 0.3);
  for (const cardtest::CardUser& user : cardtest::CardUsers()) {
    const bool cp932 = user.cardCodePage == 932 || std::string(user.lang) == "ja_JP.UTF-8";
    struct Case {
      std::string path, name;
      bool storable;
      std::string stored;  // the name as the card gets it
    } cases[] = {{meeting, "会議", cp932, cp932 ? "会議" : "__"},
                 {cafe, "Café", !cp932, cp932 ? "Caf_" : "Café"},
                 {memo, "Memo\\1", false, "Memo_1"},
                 {price, "Price¥5", !cp932, cp932 ? "Price_5" : "Price¥5"}};
    for (const Case& c : cases) {
      for (bool library : {false, true}) {
        SCOPED_TRACE(testing::Message() << user.name << ", " << c.name << (library ? ", library" : ", WAV import"));
        cardtest::ScopedCardUser as(user);
        const int count = folder->GetCount();
        boxes.clear();
        int result = 0;
        if (library) {
          result = engine->ImportLibraryWave(c.path, kCodecAdpcm2, 1, kModeSP, c.name, c.name);
        } else {
          host.wavFiles = {c.path};
          result = engine->ImportWavFiles();
        }
        ASSERT_EQ(result, 1);
        ASSERT_EQ(folder->GetCount(), count + 1);
        if (c.storable) {
          EXPECT_TRUE(boxes.ids().empty());
        } else {
          ASSERT_EQ(boxes.ids(), std::vector<int>{13727});
          const std::string named = library ? c.name : c.name + ".wav";
          EXPECT_NE(boxes.shown().front().text.find("\n" + named), std::string::npos) << boxes.shown().front().text;
        }
        // The stored bytes are the name in the card's code page.
        const std::string stored = ToLegacy(c.stored, CurrentLegacyCodePage());
        EXPECT_EQ(stored.find('?'), std::string::npos);
        auto index = cardtest::Read(folderPath + "/SD_VOICE.TKM");
        const int n = folder->NumberAt(count);
        std::string area(index.begin() + (n - 1) * 1024 + 256, index.begin() + n * 1024 - 512);
        EXPECT_NE(area.find(stored), std::string::npos);
        CVoiceInfo info;
        folder->GetInfo(n, info);
        // (A Western "é" is a Shift-JIS lead byte to the separator scan, so
        // the title need not split behind it: look at the texts together.)
        const std::string texts = info.m_strTitle + "\\" + info.m_strTitle2 + "|" + info.m_strReading;
        EXPECT_NE(texts.find(c.stored), std::string::npos) << texts;
      }
    }
  }
}

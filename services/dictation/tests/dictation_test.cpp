/*
 * Exercises dictation against a real recogniser, profile store and data folder, with sound input,
 * clock, prompts and message boxes replaced by scripted ones. Helpers build WAV files, profiles
 * and zip packages; the tests feed them through the dictator, the file dictation, the link to the
 * dictation program and the automatic titles, then read back what is on disk. The classes under
 * test are singletons, so the fixtures drop them and the stored profiles after a test, and a test
 * that changes a global setting or hook puts it back. Replacement of profiles and writing of lists
 * and titles are also cut short step by step, to show that either the old state or the new one
 * remains whole.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "media/conversion/converter.h"
#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/converter_fixture.h"
#include "operations/tests/ops_fixture.h"
#include "platform/archive/archive.h"
#include "platform/asr/asr.h"
#include "platform/asr/profile_swap.h"
#include "platform/asr/tests/speech_fixture.h"
#include "platform/clock/clock.h"
#include "platform/files/files.h"
#include "platform/settings/settings.h"
#include "platform/sound/capture/capture.h"
#include "platform/testsupport/write_fault_sweep.h"
#include "services/dictation/auto_title.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "services/dictation/file_dictation.h"

using orv::asr::ProfileStore;

namespace {

// Binary mode keeps the bytes as they are for exact comparison. A missing file reads as an empty
// string, so tests that care about the difference also ask whether the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Makes the missing parent folders first, so a test can write deep into a data folder that does
// not exist yet. The stream is a temporary and closes at the end of the statement, so the bytes
// are in the file when the caller goes on. An existing file is overwritten in place, which means a
// link would be followed.
void WriteFile(const std::string& path, const std::string& bytes) {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A WAV file of the given data bytes; an 18-byte format record when asked,
// with its extra-size word 0.
void WriteWavBytes(const std::string& path, const std::string& bytes, int rate, int channels, int bits, int tag = 1,
                   bool extraSizeWord = false) {
  std::string h = "RIFF";
  // The header fields are copied straight from memory, so the byte order is the machine's own. A
  // WAV file wants little-endian numbers, which is what the usual platforms give.
  auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = static_cast<uint32_t>(bytes.size()), fmt = extraSizeWord ? 18 : 16;
  const int block = channels * bits / 8;
  // The RIFF size counts what follows the size field itself: 4 bytes for WAVE, 8 for the head of
  // the format record, the record, and 8 for the head of the data. With a 16-byte record and 1000
  // data bytes that is 20 + 16 + 1000 = 1036.
  u32(20 + fmt + data);
  h += "WAVEfmt ";
  u32(fmt), u16(static_cast<uint16_t>(tag)), u16(static_cast<uint16_t>(channels)), u32(static_cast<uint32_t>(rate));
  // The byte rate is sample rate times block, where a block holds one sample of each channel:
  // 8-bit stereo gives 2 * 8 / 8 = 2 bytes, so 16000 Hz makes 32000 bytes a second.
  u32(static_cast<uint32_t>(rate * block)), u16(static_cast<uint16_t>(block)), u16(static_cast<uint16_t>(bits));
  if (extraSizeWord) u16(0);
  h += "data";
  u32(data);
  WriteFile(path, h + bytes);
}

// A 16-bit PCM WAV file (or another format tag) of the given samples.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels, int tag = 1) {
  // Passes the samples on as raw bytes, two for each sample; several channels must already be
  // interleaved by the caller. The tag changes just the header field, so a test can claim another
  // format over the same data.
  WriteWavBytes(path, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2), rate, channels,
                16, tag);
}

// The spoken passage as a WAV file, made once for the test program.
const std::string& SpokenWav() {
  // An empty path means not tried yet and "-" means that the speaking failed, so the costly
  // synthesis is not repeated after a failure. The folder is static as well, since the file must
  // outlive the test that happens to make it first.
  static std::string path;
  if (path.empty()) {
    static orv::test::TempDir dir;
    path = dir.Path("spoken.wav");
    if (!speechfix::SpeakToWav(speechfix::kShortPassage, path)) path = "-";
  }
  return path;
}

// The skip returns from the function it stands in, so the macro belongs directly in a test body
// and not in a helper or lambda. It may come late in a test: the checks before it have then
// already run and still count.
#define REQUIRE_SPEECH()                                                   \
  if (!speechfix::CanSpeak() || SpokenWav() == "-") GTEST_SKIP() << "espeak-ng is not installed"

// A profile made through the wrapper; its token id.
std::string MakeProfile(const std::string& name) {
  // The wrapper stores a new profile under the given name with the recogniser's name in brackets,
  // which is why the lookup puts the same suffix together. Failures are reported but do not stop
  // the test, so the id can come back empty.
  CDictator* d = CDictator::GetInstance();
  d->Initialize(nullptr);
  EXPECT_TRUE(d->AddRecoProfile(nullptr, name));
  std::string id;
  EXPECT_TRUE(d->FindRecoProfileToken(name + "(" + d->GetRecognizerName() + ")", id));
  return id;
}

// A zip archive written byte by byte with stored entries, so that a test
// can hold what no archiver makes: a name twice, a wrong checksum.
struct ZipEntry {
  std::string name, data;
  // Spoils just the stored checksum and leaves data and sizes right, so the archive still lists
  // normally and the damage shows when the entry is read or unpacked.
  bool badChecksum = false;
};
// Writes the entries one after the other while gathering the central directory, then appends the
// directory and the end record. Names are neither checked nor compared, so the same name can stand
// twice. Data is stored uncompressed, hence the same size is given for both the packed and the
// unpacked length.
std::string StoredZip(const std::vector<ZipEntry>& entries) {
  auto crc32 = [](const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
      crc ^= c;
      // One bit of the reflected CRC-32 that zip uses. The term 0u - (crc & 1u) is a mask: all
      // ones when the lowest bit is set, zero otherwise, so the polynomial is applied without a
      // branch.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  auto u16 = [](std::string& out, unsigned v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& out, uint32_t v) { u16(out, v & 0xFFFF), u16(out, v >> 16); };
  std::string zip, central;
  for (const ZipEntry& e : entries) {
    // XOR with a constant other than zero gives a different value for whatever checksum was
    // computed, so a spoiled entry cannot match by chance.
    const uint32_t crc = crc32(e.data) ^ (e.badChecksum ? 0x5A5A5A5Au : 0u), size = uint32_t(e.data.size());
    // Taken before the local header is appended, because the directory must point to where that
    // header starts. The first entry therefore has offset 0.
    const uint32_t offset = uint32_t(zip.size());
    std::string common;
    // These fields stand in the same order in the local header and in the directory record, so
    // they are built once and used in both. The date word 0x21 is day 1 plus month 1 shifted left
    // by 5, in year 0 of the format: 1 January 1980, the earliest valid date.
    u16(common, 20), u16(common, 0), u16(common, 0), u16(common, 0), u16(common, 0x21);
    u32(common, crc), u32(common, size), u32(common, size), u16(common, unsigned(e.name.size())), u16(common, 0);
    u32(zip, 0x04034b50), zip += common + e.name + e.data;
    // The directory record has one version word more than the local header in front of the shared
    // fields, and behind them the comment length, disk number, attributes and offset, with the
    // name last.
    u32(central, 0x02014b50), u16(central, 20), central += common;
    u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset), central += e.name;
  }
  const uint32_t at = uint32_t(zip.size());
  zip += central;
  // The entry count is written twice, once for this disk and once for the whole archive; both are
  // the same in an archive of one part. The directory's size and start follow, and a comment
  // length of 0 ends the file.
  u32(zip, 0x06054b50), u16(zip, 0), u16(zip, 0), u16(zip, unsigned(entries.size())), u16(zip, unsigned(entries.size()));
  u32(zip, uint32_t(central.size())), u32(zip, at), u16(zip, 0);
  return zip;
}

// Every singleton of dictation and every profile goes at the end of a test.
void DropDictation(IDictationPrompts* previousPrompts) {
  // The previous prompts go back first, so the fixture's own object is out of use before it is
  // destroyed. The profiles are removed last, after the objects that work with them are gone. The
  // file dictation is not dropped here, so a test that sets a callback on it must clear that
  // itself.
  SetDictationPrompts(previousPrompts);
  CDictationLink::DeleteInstance();
  CDictator::DeleteInstance();
  CAutoTitle::DeleteInstance();
  CUndoManager::DeleteInstance();
  for (const std::string& id : ProfileStore::List()) ProfileStore::Remove(id);
}

// Stands in for the profile dialogs: counts the calls and answers at once, so no window waits for
// a user. A test sets the answer beforehand and reads the counters afterwards.
struct ScriptedPrompts : IDictationPrompts {
  int noProfile = 0, chosen = 0;
  int answer = 1, setReminder = 0;
  std::vector<int> presets;
  void ShowNoProfile(QWidget*) override { ++noProfile; }
  int ChooseProfile(QWidget*, int& reminder) override {
    ++chosen;
    // The reminder is noted as it was handed in, before it may be overwritten, so a test can tell
    // what the dialog would have shown as the current choice. A setReminder of 0 leaves the
    // caller's value alone.
    presets.push_back(reminder);
    if (setReminder) reminder = setReminder;
    return answer;
  }
};

// Member order matters here: prompts must exist before its address is installed by the initialiser
// of oldPrompts. The tear-down runs while the members still stand, so the singletons are deleted
// before the objects they may call.
struct DictationTest : testing::Test {
  orv::MessageBoxScript boxes;
  ScriptedPrompts prompts;
  IDictationPrompts* oldPrompts = SetDictationPrompts(&prompts);
  void TearDown() override { DropDictation(oldPrompts); }
};

}  // namespace

// --- WAV-file dictation -------------------------------------------------------

TEST_F(DictationTest, AFileIsDictatedPhraseByPhraseWithHypothesesApart) {
  REQUIRE_SPEECH();
  CFileDictation* engine = CFileDictation::GetInstance();
  int phrases = 0, hypotheses = 0;
  std::string fromPhrases;
  // The callback runs in the middle of the recognition, for a passing guess as well as for a
  // finished phrase. The phrases are gathered apart from the engine's own text, so that comparing
  // the two afterwards shows whether a guess slipped into the text.
  ASSERT_TRUE(engine->RunRecognition(
      [&](bool hypothesis) {
        if (hypothesis) {
          ++hypotheses;
          EXPECT_FALSE(engine->GetLastHypothesis().empty());
        } else {
          ++phrases;
          fromPhrases += engine->GetLastPhrase();
        }
      },
      SpokenWav(), false));
  EXPECT_GE(phrases, 1);
  EXPECT_GE(hypotheses, 1);
  EXPECT_EQ(engine->GetText(), fromPhrases) << "hypotheses leave the text as it is";
  EXPECT_EQ(engine->GetText().back(), ' ') << "each phrase is followed by a blank";
  // Measured 0.72 on this passage, as in the recogniser's own test.
  EXPECT_GE(speechfix::WordAccuracy(speechfix::kShortPassage, engine->GetText()), 0.6) << engine->GetText();
  EXPECT_FALSE(engine->IsRunning());
}

// --- Live dictation ---------------------------------------------------------------

namespace {
// The window the results are announced to.
struct ResultOwner : QObject {
  // Counts the dictator's announcements and marks them handled by returning true. Other events go
  // to the base class, which Qt needs for its own work on the object.
  int events = 0;
  bool event(QEvent* e) override {
    if (e->type() != kDictatorEventType) return QObject::event(e);
    ++events;
    return true;
  }
};
// A WAV file at the recogniser's format ({} when it cannot be read).
std::vector<int16_t> RecognizerPcm(const std::string& wav) {
  std::vector<int16_t> samples;
  int rate = 0, channels = 0;
  if (!speechfix::ReadPcm16(wav, samples, rate, channels) || channels < 1) return {};
  // The conversion takes a count of frames, not of samples: 32000 interleaved stereo samples are
  // 16000 frames. The check for at least one channel above also keeps this division from dividing
  // by zero.
  return orv::asr::ToRecognizerFormat(samples.data(), samples.size() / channels, rate, channels);
}
// A driven sound input that plays the samples.
std::shared_ptr<orv::NullCaptureDevice> PlayingInput(const std::vector<int16_t>& pcm) {
  // The device plays bytes, so the samples are copied into a buffer of twice their count. With
  // driven pacing the test moves the sound on by calling Pump, and no real time has to pass.
  std::vector<uint8_t> source(pcm.size() * 2);
  std::memcpy(source.data(), pcm.data(), source.size());
  return std::make_shared<orv::NullCaptureDevice>(orv::NullCaptureDevice::Pacing::kDriven, source);
}
// A sound input that cannot give a buffer.
struct NoInput : orv::CaptureDevice {
  // A null buffer is how a device says it cannot be opened. The dictator has to take that as a
  // failed start and leave the microphone switch as it was.
  std::unique_ptr<orv::CaptureBuffer> CreateBuffer(const orv::PcmFormat&, uint32_t) override { return nullptr; }
};
}  // namespace

// Drives a whole session by hand: switch on, feed the speech in steps, switch off, switch on
// again, then try it with a dead input and with no recogniser. Clock and input are scoped
// replacements, so they go back by themselves when the test ends, even after a failed assertion.
TEST_F(DictationTest, LiveDictationHearsTheSoundInputWhileSwitchedOn) {
  REQUIRE_SPEECH();
  std::vector<int16_t> pcm = RecognizerPcm(SpokenWav());
  ASSERT_FALSE(pcm.empty());
  auto device = PlayingInput(pcm);
  orv::ScopedCaptureDevice input(device);
  orv::ManualClock clock;
  orv::ScopedClock useClock(&clock);

  ResultOwner owner;
  CDictator* d = CDictator::GetInstance();
  ASSERT_TRUE(d->Initialize(&owner));
  // Nothing heard yet: nothing to take.
  EXPECT_TRUE(d->ProcessEvents());
  EXPECT_EQ(d->GetRecognizedText(), "");
  EXPECT_EQ(d->GetHypothesisText(), "");
  ASSERT_TRUE(d->ToggleMic());
  EXPECT_TRUE(d->IsMicOn());
  EXPECT_TRUE(d->IsListening());
  std::string text;
  bool hypothesis = false;
  // One round of what a window does: Qt delivers the posted announcements, the dictator takes in
  // its results, and the texts are read. Text is appended because each round may bring a further
  // part; the hypothesis flag stays set once one was seen, since a guess is replaced by later
  // results.
  auto take = [&] {
    QCoreApplication::processEvents();
    d->ProcessEvents();
    text += d->GetRecognizedText();
    hypothesis |= !d->GetHypothesisText().empty();
  };
  // Widened to 64 bits before the multiplication by 1000, so that a long recording does not
  // overflow. Twice kSampleRate samples come to 2000 ms.
  const int64_t ms = static_cast<int64_t>(pcm.size()) * 1000 / orv::asr::Recognizer::kSampleRate;
  // Moves the clock first and then lets the input deliver what falls due by that time. For 2000 ms
  // the loop makes 17 rounds, t = 0 to 2000, so the last part of the speech is surely fed.
  for (int64_t t = 0; t <= ms; t += 125) {
    clock.Advance(125);
    device->Pump();
    take();
  }
  // Off: the input stops and the phrase still being spoken comes out.
  ASSERT_TRUE(d->SetDictation(false));
  // SetDictation governs the listening, while the microphone switch records what the user chose.
  // The two are checked apart because switching dictation off must not change the user's choice.
  EXPECT_FALSE(d->IsListening());
  EXPECT_TRUE(d->IsMicOn()) << "the switch stays as the user set it";
  // A last round is needed after the stop, because the phrase that was still open is finished by
  // the stop itself and would otherwise be missing from the text.
  take();
  EXPECT_GT(owner.events, 0);
  EXPECT_TRUE(hypothesis);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), ' ');
  EXPECT_GE(speechfix::WordAccuracy(speechfix::kShortPassage, text), 0.4) << text;
  // On again: a new stream from where the input stands.
  EXPECT_TRUE(d->SetDictation(true));
  EXPECT_TRUE(d->IsListening());
  ASSERT_TRUE(d->ToggleMic());
  EXPECT_FALSE(d->IsMicOn());
  EXPECT_FALSE(d->IsListening());

  // Without a sound input the switch stays where it was.
  orv::ScopedCaptureDevice none(std::make_shared<NoInput>());
  // Both the return value and the switch are checked: a toggle that fails must not leave the
  // microphone shown as on while nothing listens.
  EXPECT_FALSE(d->ToggleMic());
  EXPECT_FALSE(d->IsMicOn());
  // Without a recogniser there is nothing to switch.
  d->ReleaseRecognizer();
  // With the recogniser released the request counts as done, although nothing listens. Callers
  // that need to know whether sound is taken in must ask IsListening and not rely on this result.
  EXPECT_TRUE(d->SetDictation(true));
  EXPECT_FALSE(d->IsListening());
}

// Follows a user's word through its life: refused without a profile, checked, stored, replaced,
// heard in live dictation, absent under another profile, and gone once removed. The first part
// needs no speech, so it runs before the skips.
TEST_F(DictationTest, TheUsersWordsFollowTheChosenProfileIntoLiveDictation) {
  CDictator* d = CDictator::GetInstance();
  d->Initialize(nullptr);
  int why = 0;
  EXPECT_FALSE(d->AddUserWord("notavox", "N OW T AH V AA K S", &why));
  EXPECT_EQ(why, kMsgNoProfileForWords) << "no profile to keep them";
  MakeProfile("Anna");
  MakeProfile("Bert");
  ASSERT_TRUE(d->SetRecoProfileByName("Anna(" + d->GetRecognizerName() + ")", false));
  const struct {
    const char *word, *phones;
    int why;
  } refused[] = {{"two words", "T UW", kMsgBadWord}, {"", "AH", kMsgBadWord}, {"notavox", "N OW XX", kMsgBadPhones},
                 {"notavox", "", kMsgBadPhones}};
  for (const auto& r : refused) {
    // Reset for each round, so that a reason left by the round before cannot pass for this one's.
    why = 0;
    EXPECT_FALSE(d->AddUserWord(r.word, r.phones, &why)) << r.word << "/" << r.phones;
    EXPECT_EQ(why, r.why) << r.word << "/" << r.phones;
  }
  EXPECT_TRUE(d->UserWords().empty());
  ASSERT_TRUE(d->AddUserWord("Notavox", "N OW T AH V AA K AH"));
  // Words are matched without regard to case, so this replaces the entry instead of adding a
  // second one. The list then shows the spelling of the later call, with its phones turned to
  // capitals.
  ASSERT_TRUE(d->AddUserWord("notavox", "n ow t ah v aa k s")) << "the same word gets the new pronunciation";
  EXPECT_EQ(d->UserWords(), (std::vector<orv::asr::UserWord>{{"notavox", "N OW T AH V AA K S"}}));
  EXPECT_FALSE(d->RemoveUserWord("other"));
  if (!d->HasRecognizer()) GTEST_SKIP() << "no recogniser";
  // A word the dictionary knows gets the dictionary's pronunciation. The invented word further
  // down is in no such list, so its proposal must be worked out, which is why speech support is
  // required from there on.
  EXPECT_EQ(d->ProposePronunciation("hello"), "HH AH L OW") << "the dictionary's own first";
  REQUIRE_SPEECH();
  const std::string proposed = d->ProposePronunciation("notavox");
  ASSERT_FALSE(proposed.empty());
  ASSERT_TRUE(d->AddUserWord("notavox", proposed));

  orv::test::TempDir dir;
  ASSERT_TRUE(speechfix::SpeakToWav("notavox", dir.Path("word.wav")));
  std::vector<int16_t> pcm = RecognizerPcm(dir.Path("word.wav"));
  ASSERT_FALSE(pcm.empty());
  // Half the sample rate is half a second of zeros. The silence after the word lets the recogniser
  // see the end of the phrase before the sound runs out.
  pcm.resize(pcm.size() + orv::asr::Recognizer::kSampleRate / 2);  // a pause after the word
  // Live dictation of the spoken word: what the window would take.
  auto hear = [&] {
    auto device = PlayingInput(pcm);
    orv::ScopedCaptureDevice input(device);
    orv::ManualClock clock;
    orv::ScopedClock useClock(&clock);
    if (!d->SetDictation(true)) return std::string("(not listening)");
    // An eighth of the sample rate is 125 ms of sound, the same amount the clock is moved in each
    // round, so the count of samples fed keeps step with the time the input sees.
    for (size_t fed = 0; fed <= pcm.size(); fed += orv::asr::Recognizer::kSampleRate / 8) {
      clock.Advance(125);
      device->Pump();
      QCoreApplication::processEvents();
    }
    // Dictation is switched off while the local input and clock still stand, and this also brings
    // out the phrase in progress. The text is taken afterwards, in one piece, since the loop reads
    // none of it.
    d->SetDictation(false);
    d->ProcessEvents();
    return d->GetRecognizedText();
  };
  EXPECT_NE(hear().find("notavox"), std::string::npos);
  // Changing the profile must reach the recogniser before the next start. The same sound is played
  // again, so a difference in the result comes from the word list alone.
  ASSERT_TRUE(d->SetRecoProfileByName("Bert(" + d->GetRecognizerName() + ")", true));
  EXPECT_EQ(hear().find("notavox"), std::string::npos) << "another profile, another word list";
  ASSERT_TRUE(d->SetRecoProfileByName("Anna(" + d->GetRecognizerName() + ")", true));
  ASSERT_TRUE(d->RemoveUserWord("NOTAVOX"));
  EXPECT_TRUE(d->UserWords().empty());
  EXPECT_EQ(hear().find("notavox"), std::string::npos) << "a removed word is gone from the next start";
}

// Checks the three ways a run can be ended from its own piece callback. In none of them does the
// test resume or feed the engine, so a run that failed to end would hang here.
TEST_F(DictationTest, StopAndPauseEndARunAtOnceAndTheNextRunStartsEmpty) {
  REQUIRE_SPEECH();
  orv::ManualClock clock;
  orv::ScopedClock scoped(&clock);
  CFileDictation* engine = CFileDictation::GetInstance();
  // Stop at the first piece: true, with what was recognised so far.
  engine->onPiece = [&] { engine->Stop(); };
  EXPECT_TRUE(engine->RunRecognition(nullptr, SpokenWav(), true));
  // Kept from the run that was stopped at its first piece. Its length is compared at the end: a
  // text above 40 characters would mean that the run went on after the stop.
  const std::string partial = engine->GetText();
  // A pause that is never resumed ends by its bound, never hangs.
  engine->onPiece = [&] { engine->Pause(); };
  EXPECT_TRUE(engine->RunRecognition(nullptr, SpokenWav(), true));
  // The test itself does not move this clock, so the time that has gone by was spent by the
  // waiting in the pause. The run still counts as successful, and the pause must be lifted when it
  // ends.
  EXPECT_GE(clock.NowMs(), CFileDictation::kMaxPauseMs);
  EXPECT_FALSE(engine->IsPaused());
  // Stop while paused: no resume, the run ends.
  int pieces = 0;
  engine->onPiece = [&] {
    if (++pieces > 1) return;
    engine->Pause();
    // The stop is put on the event queue, to be run after the callback has returned and the engine
    // is waiting. It works just because a paused run keeps handling events; a wait that blocked
    // them would go on until its bound.
    QTimer::singleShot(0, [&] { engine->Stop(); });
  };
  EXPECT_TRUE(engine->RunRecognition(nullptr, SpokenWav(), true));
  // One piece means that the stop ended the run from within the pause. Had the pause been lifted
  // to go on, the callback would have been called again.
  EXPECT_EQ(pieces, 1);
  // The engine outlives this test, and the callback refers to local variables of it. Left in
  // place, the next run would call into variables that no longer exist.
  engine->onPiece = nullptr;
  EXPECT_LE(partial.size(), 40u);
}

TEST_F(DictationTest, OnlyPcmWaveFilesAreDictated) {
  orv::test::TempDir dir;
  std::vector<int16_t> quiet(16000, 0);
  // Format tag 3 marks floating-point samples. The header is otherwise well formed, so the refusal
  // comes from the format and not from a broken file.
  WriteWav(dir.Path("float.wav"), quiet, 16000, 1, 3);
  WriteWav(dir.Path("silent.wav"), quiet, 16000, 1);
  WriteFile(dir.Path("text.wav"), "not a wave file at all");
  CFileDictation* engine = CFileDictation::GetInstance();
  for (const char* bad : {"float.wav", "text.wav", "missing.wav"}) {
    EXPECT_FALSE(engine->RunRecognition(nullptr, dir.Path(bad), true)) << bad;
    EXPECT_EQ(engine->RecognizeFile(dir.Path(bad)), "") << bad;
    EXPECT_FALSE(engine->IsRunning());
  }
  // Silence is a valid file in which nothing was said: the run succeeds with an empty text. That
  // keeps it apart from the refused files above, for which the run returns false.
  EXPECT_TRUE(engine->RunRecognition(nullptr, dir.Path("silent.wav"), true));
  EXPECT_EQ(engine->GetText(), "");
}

// Without the recogniser's model nothing pretends to work: the wrapper has
// no recogniser, files are not dictated, and the link reports none, so
// the commands that need one rest.
TEST_F(DictationTest, WithoutTheModelNoRecogniserIsOffered) {
  orv::test::TempDir dir;
  std::vector<int16_t> quiet(16000, 0);
  WriteWav(dir.Path("silent.wav"), quiet, 16000, 1);
  // Points the recogniser to a folder that was not made, which has the same effect as an
  // installation without the model. The setting is global, so it holds for the wrapper, the file
  // dictation and the link alike.
  orv::asr::SetModelFolderForTests(dir.Path("no-model"));
  CDictator* d = CDictator::GetInstance();
  EXPECT_FALSE(d->Initialize(nullptr));
  EXPECT_FALSE(d->HasRecognizer());
  EXPECT_EQ(d->GetRecognizerName(), "");
  EXPECT_EQ(d->GetDefaultRecognizerName(), "");
  EXPECT_FALSE(d->SetLevelMonitor(true));
  EXPECT_TRUE(d->ListRecognizers().empty());
  CFileDictation* engine = CFileDictation::GetInstance();
  EXPECT_FALSE(engine->RunRecognition(nullptr, dir.Path("silent.wav"), true));
  EXPECT_EQ(engine->RecognizeFile(dir.Path("silent.wav")), "");
  EXPECT_FALSE(engine->IsRunning());
  EXPECT_FALSE(CDictationLink::GetInstance()->HasRecognizers());
  // The setting must not reach later tests. The checks above report failures without leaving the
  // test, so this line is reached even when one of them fails. Afterwards the same wrapper
  // initialises again, which shows that it did not keep the earlier refusal.
  orv::asr::SetModelFolderForTests("");
  EXPECT_TRUE(CDictationLink::GetInstance()->HasRecognizers());
  EXPECT_TRUE(d->Initialize(nullptr));
}

// The file's own PCM layout is read: 8-bit stereo with the format record's
// extra-size word, and 16-bit stereo, are heard like the mono original.
TEST_F(DictationTest, EveryPcmLayoutOfAFileIsDictated) {
  REQUIRE_SPEECH();
  std::vector<int16_t> mono;
  int rate = 0, channels = 0;
  ASSERT_TRUE(speechfix::ReadPcm16(SpokenWav(), mono, rate, channels));
  ASSERT_EQ(channels, 1);
  orv::test::TempDir dir;
  // 8 bits, stereo: the same speech in both channels.
  std::string eight;
  // 8-bit WAV samples are unsigned with silence at 128. The high byte is taken and shifted up:
  // -32768 becomes 0, 0 becomes 128 and 32767 becomes 255. Appending the byte twice gives the left
  // and the right channel.
  for (int16_t s : mono) eight.append(2, static_cast<char>(static_cast<uint8_t>((s >> 8) + 128)));
  WriteWavBytes(dir.Path("eight.wav"), eight, rate, 2, 8, 1, true);
  std::vector<int16_t> stereo;
  for (int16_t s : mono) stereo.insert(stereo.end(), {s, s});
  WriteWav(dir.Path("stereo.wav"), stereo, rate, 2);
  CFileDictation* engine = CFileDictation::GetInstance();
  // Shows that the mono original is understood at all, so that a failure below points to the
  // layout. The other texts are measured against the spoken passage and not against this one,
  // since small differences in hearing are allowed.
  const std::string reference = engine->RecognizeFile(SpokenWav());
  ASSERT_FALSE(reference.empty());
  for (const char* name : {"eight.wav", "stereo.wav"}) {
    const std::string text = engine->RecognizeFile(dir.Path(name));
    EXPECT_GE(speechfix::WordAccuracy(speechfix::kShortPassage, text), 0.6) << name << ": " << text;
  }
}

// --- The wrapper and its profiles ------------------------------------------------

TEST_F(DictationTest, ProfilesAreMadeNamedRenamedAndRemoved) {
  CDictator* d = CDictator::GetInstance();
  EXPECT_FALSE(d->SetLevelMonitor(true)) << "no recogniser yet";
  ASSERT_TRUE(d->Initialize(nullptr));
  EXPECT_TRUE(d->SetLevelMonitor(true));
  const std::string r = d->GetRecognizerName();
  ASSERT_FALSE(r.empty());
  ASSERT_TRUE(d->AddRecoProfile(nullptr, "Anna"));
  std::string id;
  ASSERT_TRUE(d->FindRecoProfileToken("Anna(" + r + ")", id));
  EXPECT_EQ(ProfileStore::Value(id, "Default"), "Anna(" + r + ")");
  // The name is kept under two values, and both must carry the full form with the recogniser's
  // name, because either may be the one that is read.
  EXPECT_EQ(ProfileStore::Value(id, orv::asr::UserLanguageValueName()), "Anna(" + r + ")");
  EXPECT_FALSE(d->IsProfileNameFree("anna(" + r + ")")) << "names compare without case";
  EXPECT_TRUE(d->IsProfileNameFree("Bert"));
  EXPECT_EQ(ProfileStore::DefaultId(), id);

  // Adding puts the recogniser's name behind the profile's, while renaming takes the new name as
  // it is given. That is why the profile is looked up as plain "anne" from here on.
  ASSERT_TRUE(d->RenameRecoProfile("ANNA(" + r + ")", "Anne"));
  EXPECT_TRUE(d->FindRecoProfileToken("anne", id));
  EXPECT_FALSE(d->RemoveRecoProfile("nobody"));
  ASSERT_TRUE(d->RemoveRecoProfile("Anne"));
  EXPECT_TRUE(d->ListProfiles().empty());
  // Starts at -1, so that the 0 checked below must have been written by the call: the training is
  // refused without a reason of its own to report.
  int why = -1;
  EXPECT_FALSE(d->VoiceTraining(nullptr, &why)) << "no window to show the training in";
  EXPECT_EQ(why, 0);
}

// Profile names in any script keep their characters through the store,
// and compare without case in every script that has one.
TEST_F(DictationTest, ProfileNamesKeepTheirCharacters) {
  CDictator* d = CDictator::GetInstance();
  ASSERT_TRUE(d->Initialize(nullptr));
  const std::string r = d->GetRecognizerName();
  // Besides other scripts, the names hold characters with a meaning in a settings file: the comma,
  // quotes, the equals sign, the semicolon and the hash, and the @Variant( form that QSettings
  // uses for its own encoding. A name written without escaping would come back cut or changed.
  for (const std::string name : {"山田 花子", "Zoë, \"Q\"=1;#x", "@Variant(x)"}) {
    ASSERT_TRUE(d->AddRecoProfile(nullptr, name)) << name;
    std::string id;
    ASSERT_TRUE(d->FindRecoProfileToken(name + "(" + r + ")", id)) << name;
    EXPECT_EQ(ProfileStore::Description(id), name + "(" + r + ")");
    EXPECT_FALSE(d->IsProfileNameFree(name + "(" + r + ")")) << name;
  }
  ASSERT_TRUE(d->RenameRecoProfile("山田 花子(" + r + ")", "ÉLODIE"));
  EXPECT_FALSE(d->IsProfileNameFree("élodie"));
  EXPECT_TRUE(d->RemoveRecoProfile("Élodie"));
}

// A profile's token lists its data files by path, and removing the profile deletes what is listed.
// The test puts paths into the token that lead elsewhere and checks that they are neither
// collected nor deleted.
TEST_F(DictationTest, RemovedProfileFilesAreDeletedOnlyInsideTheProfileFolder) {
  const std::string base = orv::asr::DataFolder();
  std::string id = MakeProfile("Cara");
  const std::string own = "Speech/Files/" + id + "/notes.dat";
  WriteFile(base + own, "cara");
  ProfileStore::AddDataFile(id, own);
  // Entries a damaged or hostile token could hold.
  WriteFile(base + "keep.txt", "keep");
  WriteFile(base + "Speech/RecoProfiles/Tokens/keep.ini", "keep");
  orv::test::TempDir outside;
  WriteFile(outside.Path("victim"), "victim");
  ::symlink(outside.path().c_str(), (base + "Speech/Files/elsewhere").c_str());
  // The entries leave the profile's files in different ways: climbing out directly, climbing out
  // behind a harmless beginning, an absolute path, a file inside the data folder but among the
  // tokens, and a path that looks right but passes through a link.
  for (std::string bad : std::vector<std::string>{"../keep.txt", "Speech/Files/../../keep.txt", outside.Path("victim"),
                          "Speech/RecoProfiles/Tokens/keep.ini", "Speech/Files/elsewhere/victim"})
    ProfileStore::AddDataFile(id, bad);
  CDictator* d = CDictator::GetInstance();
  std::string list;
  d->CollectProfileFiles(id, list);
  // The list is one string, with a name in quotes and a blank after it; the export and the import
  // split it again. Equality with the single own file shows that the other five entries were left
  // out.
  EXPECT_EQ(list, "\"" + own + "\" ");
  // Removal takes two steps: the profile goes now and its files are remembered, and
  // DeleteProfileFiles deletes what was remembered. The second step also empties the list, so
  // calling it again does nothing and succeeds.
  ASSERT_TRUE(d->RemoveRecoProfile(*ProfileStore::Description(id)));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(base + own))) << "files stay until DeleteProfileFiles";
  EXPECT_TRUE(d->DeleteProfileFiles());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + own)));
  for (std::string kept : std::vector<std::string>{base + "keep.txt", base + "Speech/RecoProfiles/Tokens/keep.ini", outside.Path("victim")})
    EXPECT_TRUE(QFile::exists(QString::fromStdString(kept))) << kept;
  EXPECT_EQ(d->RemovedProfileFiles(), "");
  EXPECT_TRUE(d->DeleteProfileFiles()) << "an empty list deletes nothing";
}

TEST_F(DictationTest, AFailedResetKeepsThePreviousRecognizerAndProfile) {
  std::string a = MakeProfile("Dora");
  CDictator* d = CDictator::GetInstance();
  const std::string name = d->GetRecognizerName(), dora = *ProfileStore::Description(a);
  // A reset gives up the current recogniser before the new one is known to work, so a failure has
  // to make the old one again. Both halves of the request are tried wrong in turn, first the
  // profile and then the recogniser.
  EXPECT_FALSE(d->Reset(name, "no such profile"));
  EXPECT_TRUE(d->HasRecognizer()) << "the previous recogniser is made again";
  EXPECT_EQ(ProfileStore::DefaultId(), a);
  EXPECT_FALSE(d->Reset("no such recogniser", dora));
  EXPECT_TRUE(d->HasRecognizer());
  EXPECT_TRUE(d->Reset(name, dora));
}

// --- Profile packages ----------------------------------------------------------------

// An export with each write step failing or killed: false, the package
// there before is whole with nothing beside it, and the profile's work
// files are gone again.
TEST_F(DictationTest, AFailedOrKilledExportLeavesTheOldPackage) {
  // The export writes three work files into the data folder before it packs them, so a fault can
  // strike in there as well as in the package. The check therefore looks at both places.
  const std::string base = orv::asr::DataFolder();
  const std::string id = MakeProfile("Kai");
  const std::string name = *ProfileStore::Description(id);
  orv::test::TempDir dir;
  const std::string package = dir.Path("kai.hud");
  CDictator* d = CDictator::GetInstance();
  const int steps = orv::test::ForEachWriteFault(
      [&] {
        WriteFile(package, "the old package");
        // The result starts as true, so a false seen in the check must have been set by the
        // export.
        return std::make_unique<bool>(true);
      },
      [&](bool& ok) { ok = d->ExportUserFile(name, package); },
      [&](bool& ok, const orv::test::WriteFault&) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadFile(package), "the old package");
        EXPECT_EQ(orv::test::NamesIn(dir.path()), std::set<std::string>{"kai.hud"});
        for (const char* extra : {"reginfo.dat", "username.txt", "keyname.txt"})
          EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "Speech/Files/" + extra))) << extra;
      });
  // The least count is 3 * 3 + 3 = 12. A smaller number would mean that the sweep did not reach
  // some of the writes and that the checks above proved less than they seem to.
  EXPECT_GE(steps, 12) << "three work files of three steps, the package's three";
}

TEST_F(DictationTest, APackageCarriesAProfileToAnotherUser) {
  const std::string base = orv::asr::DataFolder();
  std::string id = MakeProfile("Emil");
  const std::string name = *ProfileStore::Description(id);
  const std::string data = "Speech/Files/" + id + "/notes.dat";
  WriteFile(base + data, "what the recogniser learned");
  ProfileStore::AddDataFile(id, data);
  orv::test::TempDir dir;
  const std::string package = dir.Path("emil.hud");
  CDictator* d = CDictator::GetInstance();
  ASSERT_TRUE(d->ExportUserFile(name, package));
  for (const char* extra : {"reginfo.dat", "username.txt", "keyname.txt"})
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "Speech/Files/" + extra))) << extra;

  bool inUse = false;
  // The import finds the token or the name in the store and stops before it unpacks anything. The
  // flag tells the caller that this is the reason, so that the user can be asked whether to
  // replace.
  EXPECT_FALSE(d->ImportUserFile(package, inUse)) << "the profile is still here";
  EXPECT_TRUE(inUse);

  // Another user: the profile is gone.
  ASSERT_TRUE(d->RemoveRecoProfile(name));
  // Removing the profile leaves its files, so they are deleted separately; otherwise the content
  // read after the import could be the old file's.
  d->DeleteProfileFiles();
  ASSERT_FALSE(QFile::exists(QString::fromStdString(base + data)));
  ASSERT_TRUE(d->ImportUserFile(package, inUse));
  EXPECT_FALSE(inUse);
  std::string back;
  ASSERT_TRUE(d->FindRecoProfileToken(name, back));
  // The import keeps the token id from the package instead of making a new one. The data files lie
  // in a folder named after that id, so their listed paths stay right.
  EXPECT_EQ(back, id);
  EXPECT_EQ(ReadFile(base + data), "what the recogniser learned");
  EXPECT_EQ(ProfileStore::DataFiles(id), std::vector<std::string>{data});
  for (const char* extra : {"reginfo.dat", "username.txt", "keyname.txt"})
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "Speech/Files/" + extra))) << extra;

  // Replacing, when the user asks for it.
  WriteFile(base + data, "changed here");
  ASSERT_TRUE(d->ImportUserFile(package, inUse, true));
  // The flag says that a profile was there, not that the import was refused: with replace set it
  // is true although the call succeeds. Callers must look at the return value first.
  EXPECT_TRUE(inUse);
  EXPECT_EQ(ReadFile(base + data), "what the recogniser learned");
  EXPECT_EQ(d->ListProfiles().size(), 1u);
}

TEST_F(DictationTest, HostilePackagesAreRefusedAndWriteNothingOutside) {
  // The packages here are well-formed archives with misleading contents. The last case has
  // everything an import needs plus strays, and must come in with its own data file alone; the
  // others are refused.
  const std::string base = orv::asr::DataFolder();
  const std::string id = "{0A1B2C3D-0000-4000-8000-000000000001}";
  struct Case {
    const char* what;
    std::string user, key;
    std::vector<std::pair<std::string, std::string>> extra;
    bool imports;
  } cases[] = {
      {"a key outside the profiles", "Mallory", "Speech/RecoProfiles/../../../evil", {}, false},
      {"a key that is no token", "Mallory", "Speech/RecoProfiles/Tokens/evil name", {}, false},
      {"no name", "", "Speech/RecoProfiles/Tokens/" + id, {}, false},
      {"stray files beside the profile", "Mallory", "Speech/RecoProfiles/Tokens/" + id,
       {{"evil.txt", "x"}, {"Speech/Files/{0A1B2C3D-0000-4000-8000-000000000002}/other", "x"},
        {"Speech/RecoProfiles/default", "x"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orv::test::TempDir stage, out;
    std::vector<std::string> files = {"Speech/Files/reginfo.dat", "Speech/Files/keyname.txt",
                                      "Speech/Files/" + id + "/notes.dat"};
    // The token claims a data file far outside the folder. The import throws this list away and
    // writes one of the files it took itself, which the comparison with DataFiles below confirms.
    WriteFile(stage.Path("Speech/Files/reginfo.dat"), "[Description]\nDefault=Mallory\n[Files]\n0=../../../../evil\n");
    WriteFile(stage.Path("Speech/Files/keyname.txt"), c.key);
    WriteFile(stage.Path("Speech/Files/" + id + "/notes.dat"), "data");
    // The case without a name leaves the entry out altogether, so the import does not find it and
    // refuses the package.
    if (!c.user.empty()) {
      WriteFile(stage.Path("Speech/Files/username.txt"), c.user);
      files.push_back("Speech/Files/username.txt");
    }
    for (const auto& [name, bytes] : c.extra) {
      WriteFile(stage.Path(name), bytes);
      files.push_back(name);
    }
    const std::string package = out.Path("p.hud");
    ASSERT_TRUE(orv::archive::CreateFromPaths(package, stage.path(), files));
    // Starts as true, so the check below shows that the import clears the flag itself, on a
    // refusal as well as on success.
    bool inUse = true;
    EXPECT_EQ(CDictator::GetInstance()->ImportUserFile(package, inUse), c.imports);
    EXPECT_FALSE(inUse);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "evil.txt")));
    // The store may have a default entry of its own by now, so the check is that the content is
    // not the package's, and not that the file is missing.
    EXPECT_NE(ReadFile(base + "Speech/RecoProfiles/default"), "x");
    EXPECT_FALSE(QDir(QString::fromStdString(base + "Speech/Files/{0A1B2C3D-0000-4000-8000-000000000002}")).exists());
    if (c.imports) {
      EXPECT_EQ(ProfileStore::DataFiles(id), std::vector<std::string>{"Speech/Files/" + id + "/notes.dat"});
      // Taken out again so that the last check of the test, an empty store, speaks for the refused
      // packages.
      ProfileStore::Remove(id);
    }    // The unpack folder is gone whatever happened.
    EXPECT_TRUE(QDir(QString::fromStdString(GetWorkFolder() + "OrvatellV1"))
                    .entryList({"hud-*"}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
  }
  orv::test::TempDir out;
  // Starts with the mark of a zip entry but has no directory, so it fails when the entries are
  // listed, before a name or a key is read from it.
  WriteFile(out.Path("damaged.hud"), "PK\x03\x04 this is no archive");
  bool inUse = true;
  EXPECT_FALSE(CDictator::GetInstance()->ImportUserFile(out.Path("damaged.hud"), inUse));
  EXPECT_FALSE(inUse);
  EXPECT_TRUE(ProfileStore::List().empty());
}

TEST_F(DictationTest, AReplacementThatFailsLeavesTheOldProfileWhole) {
  const std::string base = orv::asr::DataFolder();
  const std::string id = MakeProfile("Fritz");
  const std::string name = *ProfileStore::Description(id);
  const std::string data = "Speech/Files/" + id + "/notes.dat";
  WriteFile(base + data, "what the recogniser learned");
  ASSERT_TRUE(ProfileStore::AddDataFile(id, data));
  // The exact bytes serve twice: to show that a failed import did not touch the token, and to put
  // the old profile back after a successful one.
  const std::string token = ReadFile(ProfileStore::TokenFile(id));
  CDictator* d = CDictator::GetInstance();
  const std::string other = "{0A1B2C3D-0000-4000-8000-0000000000F1}";
  // Checks lookup, token, data and the list of profiles, and that neither a staging folder nor the
  // other profile's file folder is left. It runs after each failed import, so damage is reported
  // under the case that did it.
  auto oldProfileIsWhole = [&] {
    std::string found;
    EXPECT_TRUE(d->FindRecoProfileToken(name, found));
    EXPECT_EQ(found, id);
    EXPECT_EQ(ReadFile(ProfileStore::TokenFile(id)), token);
    EXPECT_EQ(ReadFile(base + data), "what the recogniser learned");
    EXPECT_EQ(ProfileStore::List(), std::vector<std::string>{id});
    EXPECT_EQ(QDir(QString::fromStdString(base + "Speech")).entryList({".import*"}, QDir::AllEntries | QDir::Hidden),
              QStringList())
        << "nothing of the new profile is left about";
    EXPECT_FALSE(QDir(QString::fromStdString(base + "Speech/Files/" + other)).exists());
  };
  // The package of the same profile (same token) or of another one that
  // carries the same name; each spoiled in one way.
  for (const std::string& key : {id, other}) {
    const std::string files = "Speech/Files/" + key + "/";
    // Entries: 0 username, 1 keyname, 2 token, 3 a data file.
    auto package = [&](const std::function<void(std::vector<ZipEntry>&)>& spoil) {
      // The spoil functions reach into this list by position, so its order must stay as it is. A
      // new entry belongs at the end.
      std::vector<ZipEntry> entries = {{"Speech/Files/username.txt", name},
                                       {"Speech/Files/keyname.txt", "Speech/RecoProfiles/Tokens/" + key},
                                       {"Speech/Files/reginfo.dat", "[Description]\nDefault=" + name + "\n"},
                                       {files + "notes.dat", "learned elsewhere"}};
      if (spoil) spoil(entries);
      return StoredZip(entries);
    };
    // Damage seen without unpacking refuses the package at once; what shows
    // only in unpacking it comes after the question whether to replace.
    struct Case {
      // The asks flag tells how far the import gets when it may not replace. False means refused
      // while the entries are listed or the three small files are read; true means that the
      // question of replacing came first, because the damage shows later.
      const char* what;
      std::function<void(std::vector<ZipEntry>&)> spoil;
      bool asks;
    } cases[] = {
        {"a token that is no settings file", [](auto& e) { e[2].data = "[Description\n\x01\x02=\n[Files\n"; }, true},
        {"a token entry whose data is damaged", [](auto& e) { e[2].badChecksum = true; }, false},
        {"a data file twice", [&](auto& e) { e.push_back({files + "notes.dat", "learned twice"}); }, false},
        {"a data file twice under another spelling", [&](auto& e) { e.push_back({files + "./notes.dat", "twice"}); },
         false},
        {"a data file whose data is damaged", [](auto& e) { e[3].badChecksum = true; }, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (key == id ? ", same profile" : ", another profile"));
      orv::test::TempDir out;
      WriteFile(out.Path("p.hud"), package(c.spoil));
      bool inUse = false;
      // Each package is tried twice. Without leave to replace, a late kind of damage is not
      // reached and the flag is what counts. With leave, the import goes on into unpacking and
      // staging, fails there, and must still leave the store alone.
      EXPECT_FALSE(d->ImportUserFile(out.Path("p.hud"), inUse));
      EXPECT_EQ(inUse, c.asks);
      EXPECT_FALSE(d->ImportUserFile(out.Path("p.hud"), inUse, true));
      oldProfileIsWhole();
    }
    // The same package unspoiled replaces the profile.
    SCOPED_TRACE(key == id ? "same profile" : "another profile");
    orv::test::TempDir out;
    WriteFile(out.Path("p.hud"), package(nullptr));
    bool inUse = false;
    ASSERT_TRUE(d->ImportUserFile(out.Path("p.hud"), inUse, true));
    EXPECT_TRUE(inUse);
    // Just the new token may remain. For the same profile that is the old id again; for another
    // one of the same name the old id must have left the list.
    EXPECT_EQ(ProfileStore::List(), std::vector<std::string>{key});
    EXPECT_EQ(ReadFile(base + files + "notes.dat"), "learned elsewhere");
    EXPECT_EQ(ProfileStore::DataFiles(key), std::vector<std::string>{files + "notes.dat"});
    if (key != id) {
      EXPECT_FALSE(QFile::exists(QString::fromStdString(base + data)));
      EXPECT_FALSE(QDir(QString::fromStdString(base + "Speech/Files/" + id)).exists()) << "its empty folder goes too";
    }
    // Put the old profile back for the next round.
    ProfileStore::Remove(key);
    QDir(QString::fromStdString(base + files)).removeRecursively();
    QDir().mkpath(QString::fromStdString(base + orv::asr::ProfileKeyPath(id)));
    WriteFile(ProfileStore::TokenFile(id), token);
    WriteFile(base + data, "what the recogniser learned");
    oldProfileIsWhole();
  }
}

TEST_F(DictationTest, APackagesAdaptationIsTakenOnlyWhenItFitsTheRecogniser) {
  // Without an installed recogniser an adaptation cannot be judged and is kept, so the half of the
  // test that expects a refusal would not hold.
  if (orv::asr::ListRecognizers().empty()) GTEST_SKIP() << "no recogniser installed";
  const std::string base = orv::asr::DataFolder();
  const std::string id = "{0A1B2C3D-0000-4000-8000-000000000003}";
  // Three streams of 13: identity transforms; one stream of length 1 is what
  // would end the recogniser's process.
  std::string fits = "1\n3\n", misfit = "1\n1\n1\n1.0\n0.0\n1.0\n";
  for (int s = 0; s < 3; ++s) {
    fits += "13\n";
    // Index i runs through a 13 by 13 matrix row by row. The diagonal elements lie 14 apart, at 0,
    // 14, 28 up to 168, so i % 14 == 0 picks just those and gives the identity.
    for (int i = 0; i < 13 * 13; ++i) fits += i % 14 == 0 ? "1 " : "0 ";
    // After the matrix come 13 zeros and then 13 ones. Together with the identity they leave the
    // sound model as it is, so the profile can be opened without changing what is heard.
    for (int i = 0; i < 13; ++i) fits += "0 ";
    for (int i = 0; i < 13; ++i) fits += "1 ";
  }
  for (const auto& [matrix, taken] : {std::pair{fits, true}, std::pair{misfit, false}}) {
    SCOPED_TRACE(taken ? "fits" : "does not fit");
    orv::test::TempDir stage, out;
    const std::string files = "Speech/Files/" + id + "/";
    WriteFile(stage.Path("Speech/Files/reginfo.dat"), "[Description]\nDefault=Imported\n");
    WriteFile(stage.Path("Speech/Files/username.txt"), "Imported");
    WriteFile(stage.Path("Speech/Files/keyname.txt"), "Speech/RecoProfiles/Tokens/" + id);
    WriteFile(stage.Path(files + "mllr_matrix"), matrix);
    WriteFile(stage.Path(files + "words.dict"), "orvatell\tAO R V AH T EH L\n");
    const std::string package = out.Path("p.hud");
    ASSERT_TRUE(orv::archive::CreateFromPaths(package, stage.path(),
                                              {"Speech/Files/reginfo.dat", "Speech/Files/username.txt",
                                               "Speech/Files/keyname.txt", files + "mllr_matrix", files + "words.dict"}));
    bool inUse = false;
    CDictator* d = CDictator::GetInstance();
    ASSERT_TRUE(d->ImportUserFile(package, inUse)) << "the profile itself comes in";
    // A refused adaptation is a warning and not a failure: the import returns true, and the caller
    // has to ask for the warning to be able to tell the user.
    EXPECT_EQ(d->ImportWarning(), taken ? 0 : kMsgAdaptationRefused);
    EXPECT_EQ(QFile::exists(QString::fromStdString(base + files + "mllr_matrix")), taken);
    EXPECT_EQ(orv::asr::UserWords(id).size(), 1u) << "the rest of the profile is kept";
    // The recogniser is really opened with the imported profile in both rounds. An adaptation of
    // the wrong shape left in the folder would show here.
    EXPECT_TRUE(orv::asr::Recognizer::Open(orv::asr::DefaultRecognizerId(), id));
    ASSERT_TRUE(d->RemoveRecoProfile("Imported"));
    d->DeleteProfileFiles();
  }
}

// --- A replacement cut short ------------------------------------------------------------

namespace {

// A profile "Gerd" here, and a package of Gerd made elsewhere: of the same
// profile (same token) or of another one that carries the name. The old
// profile has a file the new one lacks and the new one a file the old
// lacks, so a mix of the two shows.
struct SwapTest : DictationTest {
  const std::string base = orv::asr::DataFolder();
  const std::string oldId = "{0A1B2C3D-0000-4000-8000-0000000000A1}";
  const std::string otherId = "{0A1B2C3D-0000-4000-8000-0000000000A2}";
  const std::string name = "Gerd";
  orv::test::TempDir out;
  // Declared after the folder it lies in, because members are initialised in the order of their
  // declaration.
  std::string package = out.Path("gerd.hud");

  // Clears the step hook when the fixture goes, so it also happens after an assertion has left the
  // test early. The hooks refer to counters that are local to a test and must not be called after
  // it.
  struct StopGuard {
    ~StopGuard() { orv::asr::SetProfileSwapStepHook(nullptr); }
  } stopGuard;

  static std::vector<std::string> Files(const std::string& id, std::initializer_list<const char*> names) {
    std::vector<std::string> files;
    for (const char* n : names) files.push_back("Speech/Files/" + id + "/" + n);
    return files;
  }
  // The old and new profiles share a.dat and differ in one more file each. One old file lies in a
  // subfolder, so that moving nested paths is covered as well.
  std::vector<std::string> OldFiles() const { return Files(oldId, {"a.dat", "sub/b.dat"}); }
  static std::vector<std::string> NewFiles(const std::string& key) { return Files(key, {"a.dat", "c.dat"}); }
  // The content names both the profile it belongs to and its own path, so a file that was left
  // from the other side or moved to the wrong place is told by reading it.
  static std::string Content(const std::string& file, const char* which) { return std::string(which) + " " + file; }

  // The store holds the old profile alone.
  void PutOldProfile() {
    // The whole folder goes, with tokens, data files and any staging folder of the round before,
    // so a round cannot profit from what an earlier one left.
    orv::files::RemoveTree(base + "Speech");
    std::string token = "[Description]\nDefault=" + name + "\n[Files]\n";
    for (size_t i = 0; i < OldFiles().size(); ++i) {
      token += std::to_string(i) + "=" + OldFiles()[i] + "\n";
      WriteFile(base + OldFiles()[i], Content(OldFiles()[i], "old"));
    }
    WriteFile(ProfileStore::TokenFile(oldId), token);
  }
  void MakePackage(const std::string& key) {
    std::vector<ZipEntry> entries = {{"Speech/Files/username.txt", name},
                                     {"Speech/Files/keyname.txt", "Speech/RecoProfiles/Tokens/" + key},
                                     {"Speech/Files/reginfo.dat", "[Description]\nDefault=" + name + "\n"}};
    for (const std::string& file : NewFiles(key)) entries.push_back({file, Content(file, "new")});
    WriteFile(package, StoredZip(entries));
  }
  // Stops the next swap (or recovery) at its n-th step; 0 lets it run. The
  // count of steps made goes to *made.
  static void StopAt(int n, int* made) {
    *made = 0;
    // The hook counts a step and returns false at the n-th, which the swap takes as being cut off
    // there. Counting starts at 1, so 0 matches no step. The counter is held by pointer and must
    // live as long as the hook is set.
    orv::asr::SetProfileSwapStepHook([n, made] { return ++*made != n; });
  }

  enum class Found { Old, New, Broken };
  // Which profile Gerd is, checked whole: the one token listed under the
  // name, each of its files in place with its own content, nothing of the
  // other one about and no staging folder left.
  Found Check(const std::string& key) {
    const std::vector<std::string> ids = ProfileStore::List();
    std::string found;
    if (ids.size() != 1 || !CDictator::GetInstance()->FindRecoProfileToken(name, found) || found != ids[0]) {
      ADD_FAILURE() << "profiles listed: " << ids.size();
      return Found::Broken;
    }
    const std::vector<std::string> oldFiles = OldFiles(), newFiles = NewFiles(key);
    // The listed files decide as well as the id, because for a package of the same profile both
    // ids are equal. There the old one is told by a.dat and sub/b.dat, the new one by a.dat and
    // c.dat.
    const bool isOld = found == oldId && ProfileStore::DataFiles(found) == oldFiles;
    const bool isNew = found == key && ProfileStore::DataFiles(found) == newFiles;
    if (!isOld && !isNew) {
      ADD_FAILURE() << "the profile lists files of neither";
      return Found::Broken;
    }
    const std::vector<std::string>& mine = isOld ? oldFiles : newFiles;
    for (const std::string& file : mine) {
      EXPECT_EQ(ReadFile(base + file), Content(file, isOld ? "old" : "new")) << file;
    }
    // Files of the other side must be gone, except those whose path both sides use. For the same
    // profile, finding the old one means that c.dat must not exist, and finding the new one that
    // sub/b.dat must not.
    for (const std::string& file : isOld ? newFiles : oldFiles) {
      if (std::find(mine.begin(), mine.end(), file) == mine.end()) {
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(base + file))) << file << " is left over";
      }
    }
    // An emptied file folder goes with the profile that had it.
    if (key != oldId) {
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(base + "Speech/Files/" + (isOld ? key : oldId))));
    }
    EXPECT_EQ(QDir(QString::fromStdString(base + "Speech")).entryList({".import-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    // The checks above report without returning, so the verdict asks the test framework for
    // failures. It counts failures from anywhere earlier in the running test, so after a first one
    // the following verdicts are Broken too.
    return testing::Test::HasFailure() ? Found::Broken : isOld ? Found::Old : Found::New;
  }
};

}  // namespace

TEST_F(SwapTest, AReplacementCutShortAtAnyStepLeavesTheOldProfileOrTheNewOneWhole) {
  CDictator* d = CDictator::GetInstance();
  for (const std::string& key : {oldId, otherId}) {
    const char* what = key == oldId ? "the same profile again" : "another profile of that name";
    MakePackage(key);
    std::set<Found> seen;
    // The loop has no fixed end, as the number of steps belongs to the swap. If a replacement
    // takes 9 steps, k = 1 to 9 are cut short and k = 10 runs through with made = 9, which ends
    // the loop.
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::string(what) + ", cut short at step " + std::to_string(k));
      PutOldProfile();
      int made = 0;
      StopAt(k, &made);
      bool inUse = false;
      const bool imported = d->ImportUserFile(package, inUse, true);
      // Cleared before the state is settled, so that the recovery runs without being cut as well.
      orv::asr::SetProfileSwapStepHook(nullptr);
      if (made < k) {
        // Every step passed: the replacement is whole.
        EXPECT_TRUE(imported);
        EXPECT_EQ(Check(key), Found::New);
        break;
      }
      EXPECT_FALSE(imported);
      // What comes next settles it: the next start, or any list of the
      // profiles (the dialog's) made before that.
      if (k % 2) {
        CDictator::RecoverImports();
      } else {
        EXPECT_EQ(d->ListProfiles().size(), 1u) << "the profile is listed while the swap is settled";
      }
      const Found found = Check(key);
      ASSERT_NE(found, Found::Broken);
      seen.insert(found);
    }
    // Seeing both results proves that the cuts fell on both sides of the point from which a swap
    // is carried forward. With just one of them the loop would have tested half of the recovery.
    EXPECT_EQ(seen, (std::set<Found>{Found::Old, Found::New})) << what << ": cut short before and after it was staged";
  }
}

TEST_F(SwapTest, ARecoveryCutShortIsFinishedByTheNext) {
  MakePackage(otherId);
  // The import is cut short at its last step before the old profile makes
  // way, so its recovery makes every move.
  int last = 0;
  // Looks for the last step at which the old profile is still in its place. The loop goes up until
  // the old token has left the store and keeps the step before that.
  for (int k = 1;; ++k) {
    PutOldProfile();
    int made = 0;
    StopAt(k, &made);
    bool inUse = false;
    CDictator::GetInstance()->ImportUserFile(package, inUse, true);
    orv::asr::SetProfileSwapStepHook(nullptr);
    // Read before the recovery, which would itself move the old profile and so hide where the cut
    // fell.
    const bool moved = !ProfileStore::Exists(oldId);
    CDictator::RecoverImports();
    if (moved || made < k) break;
    last = k;
  }
  ASSERT_GT(last, 0);
  // The recovery goes forward, or, when the new profile cannot be put in
  // place (a file stands where its file folder goes), back.
  for (const bool blocked : {false, true}) {
    const std::string folder = base + "Speech/Files/" + otherId;
    for (int j = 1;; ++j) {
      SCOPED_TRACE(std::string(blocked ? "back" : "forward") + ", the recovery cut short at step " + std::to_string(j));
      PutOldProfile();
      int made = 0;
      StopAt(last, &made);
      bool inUse = false;
      CDictator::GetInstance()->ImportUserFile(package, inUse, true);
      // A plain file with the name of the new profile's folder makes it impossible to move the new
      // files in. The recovery then has to undo its moves and bring the old profile back.
      if (blocked) WriteFile(folder, "in the way");
      int recoveryMade = 0;
      // Replaces the hook used for the import, so the first recovery is cut at step j. The second
      // one below runs without a hook and has to finish from whatever state the first one left.
      StopAt(j, &recoveryMade);
      CDictator::RecoverImports();
      orv::asr::SetProfileSwapStepHook(nullptr);
      CDictator::RecoverImports();
      // The obstacle is the test's own and is taken away before the check, which expects nothing
      // to stand at the path of the other profile's folder when the old one is found.
      if (blocked) ::unlink(folder.c_str());
      ASSERT_EQ(Check(otherId), blocked ? Found::Old : Found::New);
      if (recoveryMade < j) break;  // the recovery ran whole
    }
  }
}

TEST_F(SwapTest, AKilledReplacementIsSettledAtTheNextStart) {
  MakePackage(oldId);
  // The steps of a whole replacement.
  PutOldProfile();
  int total = 0;
  // Counts the steps and lets each pass, since the count is above 0 after the first increment. The
  // total bounds the random choice below, so the chosen step is one that a replacement really
  // reaches.
  orv::asr::SetProfileSwapStepHook([&total] { return ++total > 0; });
  bool inUse = false;
  ASSERT_TRUE(CDictator::GetInstance()->ImportUserFile(package, inUse, true));
  orv::asr::SetProfileSwapStepHook(nullptr);
  // A fixed seed makes the choice of steps repeatable, so a failure can be run again.
  std::mt19937 pick(6117);
  for (int round = 0; round < 4; ++round) {
    const int k = std::uniform_int_distribution<int>(1, total)(pick);
    SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(total));
    PutOldProfile();
    // A real process is killed here, unlike in the tests above, where the swap is told to stop and
    // still returns through its own code. No destructor and no clean-up runs in the child, so just
    // what is on disk is left for the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      orv::asr::SetProfileSwapStepHook([k, n = 0]() mutable {
        if (++n == k) ::raise(SIGKILL);
        return true;
      });
      bool childInUse = false;
      CDictator::GetInstance()->ImportUserFile(package, childInUse, true);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have died of the kill. If it came to the end of the import it would leave
    // with 0, and the round would have tested an undisturbed replacement.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    CDictator::RecoverImports();
    // Depending on the step, the old or the new profile is right; a mixture is what must not be
    // found.
    EXPECT_NE(Check(oldId), Found::Broken);
  }
}

// --- The link to the dictation program ----------------------------------------------

struct LinkTest : DictationTest {
  orv::test::TempDir dir;
  std::string program = dir.Path("Halvorine_Notavox");
  std::vector<QStringList> started;
  bool startWorks = true;
  // Sets the replacements on the current instance. After DeleteInstance a new object is made
  // without them, so a test has to call this again and not keep the old pointer.
  CDictationLink* Link() {
    CDictationLink* link = CDictationLink::GetInstance();
    link->programPath = program;
    // Notes the arguments instead of starting a program. The function holds the fixture's address,
    // which is valid as long as the link lives, because the tear-down deletes the link first.
    link->startProgram = [this](const std::string& p, const QStringList& args) {
      EXPECT_EQ(p, program);
      started.push_back(args);
      return startWorks;
    };
    return link;
  }
  void InstallProgram() {
    // The file just has to exist and be executable, since the link looks for it before it starts
    // anything. It is not run.
    WriteFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
  }
};

TEST_F(LinkTest, TheListFileHandsOverPcFilesAsTheyAre) {
  InstallProgram();
  MakeProfile("Finn");
  prompts.answer = IDOK;
  CDictationLink* link = Link();
  DictationSource source;
  source.kind = 2;
  source.pcPaths = {"/x/a.wav", "/x/b c.wav"};
  link->SetSource(source);
  ASSERT_TRUE(link->SendToPad());
  EXPECT_EQ(ReadFile(CDictationLink::ListFilePath()), "/x/a.wav;/x/b c.wav;");
  struct stat st {};
  ASSERT_EQ(::lstat(CDictationLink::ListFilePath().c_str(), &st), 0);
  // The list names the user's files, so it must be readable by its owner alone. lstat looks at the
  // entry itself and would not follow a link standing in its place.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (QStringList{"-wave", "dummy", "-lang", "English"}));

  // A path holding ';' goes as a link without one, the list stays readable.
  source.pcPaths = {"/x/a;b.wav", "/x/c.wav"};
  link->SetSource(source);
  ASSERT_TRUE(link->SendToPad());
  std::vector<std::string> listed = DecodeWaveList(ReadFile(CDictationLink::ListFilePath()));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], link->GetWorkFolder() + "000001.wav");
  char target[256] = {};
  // readlink writes no terminating zero. The buffer is cleared beforehand and one byte is held
  // back, so the text is terminated whatever its length.
  ASSERT_GT(::readlink(listed[0].c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/x/a;b.wav");
  // The switch changes as soon as the list names a file in the work folder, which tells the
  // program that the list holds temporary files.
  EXPECT_EQ(started.back()[0], "-wavetmp");

  // A link planted where the list file goes is replaced, not written through.
  orv::test::TempDir other;
  WriteFile(other.Path("victim"), "keep");
  ::unlink(CDictationLink::ListFilePath().c_str());
  ::symlink(other.Path("victim").c_str(), CDictationLink::ListFilePath().c_str());
  link->SetSource(source);
  ASSERT_TRUE(link->SendToPad());
  EXPECT_EQ(ReadFile(other.Path("victim")), "keep");

  // Launching with no files: only the language.
  link->SetSource(DictationSource{});
  ASSERT_TRUE(link->LaunchPad());
  EXPECT_EQ(started.back(), (QStringList{"-lang", "English"}));
}

// The list file with each write step failing or killed: nothing starts,
// the list there before stays whole with nothing beside it, and the user is
// told once (a full disk as such). A run that got past the list started
// the program with the new list whole.
TEST_F(LinkTest, AListFileThatFailsOrIsKilledStartsNothingAndLeavesNoPart) {
  InstallProgram();
  MakeProfile("Jon");
  prompts.answer = IDOK;
  CDictationLink* link = Link();
  const std::string list = CDictationLink::ListFilePath();
  const std::string folder = list.substr(0, list.rfind('/'));
  DictationSource source;
  source.kind = 2;
  // The path is far longer than one write block, so a fault can strike between two parts of the
  // list and would leave half of it if the list were written in place.
  source.pcPaths = {"/x/" + std::string(100000, 'a') + ".wav", "/x/b.wav"};  // several blocks
  const std::string wanted = EncodeWaveList(source.pcPaths);
  int notStarted = 0;
  const int steps = orv::test::ForEachWriteFault(
      [&] {
        CreateFolderTree(folder);
        WriteFile(list, "/old/list.wav;");
        started.clear();
        boxes.clear();
        link->SetSource(source);
        return std::make_unique<int>(0);
      },
      [&](int&) { link->SendToPad(); },
      [&](int&, const orv::test::WriteFault& fault) {
        // The faults go on past the list into later writes. By then the program has been started,
        // and what matters is that it was given the complete new list.
        if (!started.empty()) {
          EXPECT_EQ(ReadFile(list), wanted);
          return;
        }
        ++notStarted;
        for (const std::string& n : orv::test::NamesIn(folder))
          EXPECT_TRUE(n == "dictationfiles.txt" || n.find("dictationfiles") == std::string::npos) << n;
        EXPECT_EQ(ReadFile(list), "/old/list.wav;");
        // A full disk has a message of its own, since the user can do something about it; the
        // other errors share the one for a program that cannot be started. Equality with a single
        // id also shows that the user is told once.
        EXPECT_EQ(boxes.ids(), std::vector<int>{fault.error == ENOSPC ? 10040 : CDictationLink::kMsgCannotStart});
      });
  EXPECT_GE(steps, 4);
  EXPECT_GE(notStarted, 4 * 4) << "every step of the list file fails it";
  EXPECT_GE(notStarted, 3 * 4) << "every step of the list file fails it";
}

TEST(WaveList, EncodesAndDecodesEveryPath) {
  const std::vector<std::vector<std::string>> lists = {
      {}, {"/a.wav"}, {"/a;b.wav", "/c.wav"}, {"/end;", "/;start"}, {"/x;;y.wav", "/z"}};
  // A semicolon ends a path, and one inside a path is doubled: "/a;b.wav" is written as
  // "/a;;b.wav;". The paths that end in a semicolon or hold two in a row are where the doubled
  // ones and the ending one meet.
  for (const auto& paths : lists) EXPECT_EQ(DecodeWaveList(EncodeWaveList(paths)), paths);
  EXPECT_EQ(EncodeWaveList({"/x/a.wav", "/x/b.wav"}), "/x/a.wav;/x/b.wav;");
  // Read from the left, the first two of the three semicolons make one that belongs to the path
  // and the third ends it, which gives "/a;" and then "/b".
  EXPECT_EQ(DecodeWaveList("/a;;;/b;"), (std::vector<std::string>{"/a;", "/b"}));
}

TEST_F(LinkTest, NothingStartsWithoutTheProgramAProfileOrTheUsersChoice) {
  CDictationLink* link = Link();
  DictationSource source;
  source.kind = 2;
  source.pcPaths = {"/x/a.wav"};
  // No profile: the notice, nothing started.
  link->SetSource(source);
  // The profile is looked for before the program: neither is there yet, and just the notice about
  // the profile is counted. The box script is not cleared before the next step, whose exact
  // comparison shows that no box came up here.
  EXPECT_FALSE(link->SendToPad());
  EXPECT_EQ(prompts.noProfile, 1);
  // Not installed: said so.
  MakeProfile("Gus");
  link->SetSource(source);
  EXPECT_FALSE(link->SendToPad());
  EXPECT_EQ(boxes.ids(), std::vector<int>{CDictationLink::kMsgNotInstalled});
  // Installed, but it does not start.
  InstallProgram();
  startWorks = false;
  boxes.clear();
  link->SetSource(source);
  EXPECT_FALSE(link->SendToPad());
  EXPECT_EQ(boxes.ids(), std::vector<int>{CDictationLink::kMsgCannotStart});
  // The profile choice cancelled: the work folder goes, nothing starts.
  startWorks = true;
  started.clear();
  prompts.answer = IDCANCEL;
  // The folder is made beforehand, so that finding it gone at the end proves that cancelling
  // removes it.
  CreateFolderTree(link->GetWorkFolder());
  link->SetSource(source);
  EXPECT_FALSE(link->SendToPad());
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(QDir(QString::fromStdString(link->GetWorkFolder())).exists());
}

// The dictation program is told the interface language by its folder name.
TEST_F(LinkTest, TheDictationProgramIsToldTheInterfaceLanguage) {
  InstallProgram();
  CDictationLink* link = Link();
  const struct {
    int language;
    const char* name;
  } cases[] = {{1, "English"}, {2, "Japanese"}, {3, "German"}, {4, "French"},
               {5, "Italian"}, {6, "Spanish"},  {0, ""},         {7, ""}};
  for (const auto& c : cases) {
    link->uiLanguage = c.language;
    link->SetSource(DictationSource{});
    ASSERT_TRUE(link->LaunchPad()) << c.language;
    EXPECT_EQ(started.back(), (QStringList{"-lang", c.name})) << c.language;
  }
}

// A hand-over that cannot write its work files says so and starts nothing.
TEST_F(LinkTest, AWorkFolderOrListFileThatCannotBeWrittenIsSaid) {
  InstallProgram();
  MakeProfile("Ida");
  prompts.answer = IDOK;
  CDictationLink* link = Link();
  // The list file's place is taken by a folder.
  const QString list = QString::fromStdString(CDictationLink::ListFilePath());
  QFile::remove(list);
  // A folder that is not empty cannot be replaced by a file, neither by writing nor by renaming
  // over it, so the hand-over fails at the list.
  ASSERT_TRUE(QDir().mkpath(list + "/inside"));
  DictationSource pc;
  pc.kind = 2;
  pc.pcPaths = {"/x/a.wav"};
  link->SetSource(pc);
  EXPECT_FALSE(link->SendToPad());
  EXPECT_EQ(boxes.ids(), std::vector<int>{CDictationLink::kMsgCannotStart});
  EXPECT_TRUE(started.empty());
  QDir(list).removeRecursively();
  // The work folder cannot be made for the recordings' temporary files.
  boxes.clear();
  const std::string work = link->GetWorkFolder();
  // The path ends in a slash, which is cut off first; otherwise the parent found would be the
  // folder itself. A file then takes the parent's place, so the work folder cannot be made below
  // it.
  const QString parent = QFileInfo(QString::fromStdString(work.substr(0, work.size() - 1))).absolutePath();
  QDir(parent).removeRecursively();
  WriteFile(parent.toStdString(), "a file where the folder goes");
  DictationSource card;
  card.kind = 0;
  card.rows = {{nullptr, 1}};
  link->SetSource(card);
  EXPECT_FALSE(link->SendToPad());
  EXPECT_EQ(boxes.ids(), std::vector<int>{CDictationLink::kMsgCannotStart});
  EXPECT_TRUE(started.empty());
  // Left there, the file would keep the work folder from being made again.
  QFile::remove(parent);
}

// Ending the link takes its work folder and the dictation program's
// remembered file folders, and nothing else of that program's settings.
TEST_F(LinkTest, TheEndOfTheLinkCleansItsFolderAndTheProgramsFileFolders) {
  auto notavox = orv::SettingsKey::Open(orv::SettingsRoot::CurrentUser, "Software\\Halvorine\\Halvorine_Notavox");
  ASSERT_TRUE(notavox);
  notavox->SetString("Dir", "hdc", "/home/u/texts");
  notavox->SetString("Dir", "hud", "/home/u/profiles");
  notavox->SetString("Dir", "wav", "/home/u/wav");
  CDictationLink* link = Link();
  const std::string work = link->GetWorkFolder();
  WriteFile(work + "000001.wav", "left");
  CDictationLink::DeleteInstance();
  EXPECT_FALSE(QDir(QString::fromStdString(work)).exists());
  EXPECT_FALSE(notavox->GetString("Dir", "hdc"));
  EXPECT_FALSE(notavox->GetString("Dir", "hud"));
  EXPECT_EQ(notavox->GetString("Dir", "wav").value_or(""), "/home/u/wav");
  // The settings are not cleared by the tear-down, so the value that rightly survived is removed
  // by hand.
  notavox->DeleteValue("Dir", "wav");
}

TEST_F(LinkTest, TheProfileChoiceFollowsTheReminder) {
  InstallProgram();
  MakeProfile("Hana");
  prompts.answer = IDOK;
  prompts.setReminder = kRemindOncePerRun;
  CDictationLink* link = Link();
  EXPECT_TRUE(link->ConfirmProfile());
  // The second call has to succeed without showing the choice again, which the count of one below
  // confirms.
  EXPECT_TRUE(link->ConfirmProfile());
  EXPECT_EQ(prompts.chosen, 1) << "once per run";
  EXPECT_EQ(orv::GetProfileInt("Profile", "Notavox Message Type", 0), kRemindOncePerRun);
  CDictationLink::DeleteInstance();
  prompts.setReminder = kRemindNever;
  prompts.answer = IDCANCEL;
  // A new instance stands for a new run of the program: what was asked once per run is forgotten,
  // while the stored reminder is read again and handed to the dialog.
  link = Link();
  EXPECT_FALSE(link->ConfirmProfile()) << "a new run asks again; cancelled";
  EXPECT_EQ(prompts.presets.back(), kRemindOncePerRun);
  // The call before was cancelled but also set the reminder to never. The reminder is therefore
  // kept even on Cancel, and from then on the hand-over goes ahead unasked.
  EXPECT_TRUE(link->ConfirmProfile()) << "never again, even after Cancel";
  EXPECT_EQ(prompts.chosen, 2);
  EXPECT_EQ(orv::GetProfileInt("Profile", "Notavox Message Type", 0), kRemindNever);
}

// --- Recordings: conversion for the link, and auto-titles -----------------------------

struct RecordingTest : cardtest::MadeFolderTest {
  orv::ManualClock clock;
  // Declared after the clock it installs, so it is destroyed first and the clock is out of use
  // before it goes.
  orv::ScopedClock scopedClock{&clock};
  convtest::FreshConverter engine;
  ScriptedPrompts prompts;
  IDictationPrompts* oldPrompts = SetDictationPrompts(&prompts);
  void TearDown() override { DropDictation(oldPrompts); }
  // Makes a real recording on the test card by converting a WAV file, and returns its number. The
  // progress is opened and closed around the conversion, as the converter works within it. A year
  // of 0 wipes the date afterwards; another value leaves the date that the conversion gave.
  int Record(CSdVoiceFolder& into, const std::string& wav, int kind, const std::string& title, int year = 2024) {
    CVoiceItem item;
    item.m_pFolder = &into;
    item.m_strPath = card.RootSlash();
    item.m_info.m_nCodecKind = kind;
    item.m_info.m_nMode = 0;
    item.m_info.m_strTitle = title;
    int n = into.AllocateNumber();
    engine->SetupProgress(kind, 1, 0, 1);
    EXPECT_EQ(engine->ConvertWavToRecording(wav, item, n, 0, 1), 1);
    engine->CloseProgress();
    if (year == 0) into.SetDate(n, 0, 0, 0, 0, 0, 0);
    return n;
  }
  // Joins both title fields with a bar, so one comparison covers them: "old|" is a title with an
  // empty second field.
  std::string Title(CVoiceFolder& in, int n) {
    CVoiceInfo info;
    in.GetInfo(n, info);
    return info.m_strTitle + "|" + info.m_strTitle2;
  }
};

TEST_F(RecordingTest, RecordingsGoToTheDictationProgramAsNumberedWavFiles) {
  orv::test::TempDir pc;
  std::vector<int16_t> tone;
  // A sawtooth that repeats after 40 samples, which is 400 Hz at 16000 Hz. The values run from
  // -8000 to 39 * 400 - 8000 = 7600, well inside the 16-bit range.
  for (int i = 0; i < 16000; ++i) tone.push_back(static_cast<int16_t>((i % 40) * 400 - 8000));
  WriteWav(pc.Path("t.wav"), tone, 16000, 1);
  std::vector<int16_t> stereo;
  for (int16_t s : tone) stereo.insert(stereo.end(), {s, s});
  WriteWav(pc.Path("s.wav"), stereo, 16000, 2);
  DictationSource source;
  source.kind = 0;
  source.driveRoot = card.RootSlash();
  // The rows are made from left to right, as a braced list guarantees, so the recordings get their
  // numbers in the order of the rows. The second one uses a stereo kind, to show that its two
  // channels survive the way back to WAV.
  source.rows = {{&folder, Record(folder, pc.Path("t.wav"), 0, "one")},
                 {&folder, Record(folder, pc.Path("s.wav"), 7, "two")},
                 {&folder, Record(folder, pc.Path("t.wav"), 3, "three")}};
  CDictationLink* link = CDictationLink::GetInstance();
  link->SetSource(source);
  ASSERT_TRUE(link->ConvertSelectionToWav());
  ASSERT_EQ(link->GetWaveList().size(), 3u);
  const int channels[] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.wav", i + 1);
    EXPECT_EQ(link->GetWaveList()[i], link->GetWorkFolder() + name);
    std::vector<int16_t> samples;
    int rate = 0, ch = 0;
    ASSERT_TRUE(speechfix::ReadPcm16(link->GetWaveList()[i], samples, rate, ch));
    EXPECT_EQ(ch, channels[i]) << name;
  }
  EXPECT_FALSE(engine->IsProgressOpen());
  // A row that cannot be read ends the conversion.
  source.rows.push_back({nullptr, 0});
  link->SetSource(source);
  EXPECT_FALSE(link->ConvertSelectionToWav());
  // The progress must be closed after a failure too; left open, it would stay over the window and
  // be in the way of the next conversion.
  EXPECT_FALSE(engine->IsProgressOpen());
}

// Temporary files an earlier hand-over left behind never stand in for the
// new recordings, are not asked about, and a link among them is replaced,
// not written through; a hand-over that fails leaves none behind.
TEST_F(RecordingTest, TemporaryFilesAreReplacedWithoutAQuestionAndGoWhenTheHandOverFails) {
  orv::MessageBoxScript boxes;
  orv::test::TempDir pc;
  std::vector<int16_t> tone;
  for (int i = 0; i < 8000; ++i) tone.push_back(static_cast<int16_t>((i % 40) * 400 - 8000));
  WriteWav(pc.Path("t.wav"), tone, 16000, 1);
  WriteFile(pc.Path("own;file.wav"), "the user's own file");
  DictationSource source;
  source.kind = 0;
  source.driveRoot = card.RootSlash();
  source.rows = {{&folder, Record(folder, pc.Path("t.wav"), 0, "one")},
                 {&folder, Record(folder, pc.Path("t.wav"), 3, "two")}};
  CDictationLink* link = CDictationLink::GetInstance();
  const std::string work = link->GetWorkFolder();
  CreateFolderTree(work);
  // The link carries the name that the first temporary file will get, so a conversion that wrote
  // through it would destroy the file it points to.
  ASSERT_EQ(::symlink(pc.Path("own;file.wav").c_str(), (work + "000001.wav").c_str()), 0);
  WriteFile(work + "000002.wav", "an earlier recording");
  link->SetSource(source);
  ASSERT_TRUE(link->ConvertSelectionToWav());
  EXPECT_TRUE(boxes.ids().empty()) << "no question about files the user never named";
  EXPECT_EQ(ReadFile(pc.Path("own;file.wav")), "the user's own file");
  for (const std::string& path : link->GetWaveList()) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    std::vector<int16_t> samples;
    int rate = 0, ch = 0;
    EXPECT_TRUE(speechfix::ReadPcm16(path, samples, rate, ch)) << path;
    // The leftover file held a few bytes of text. More than 1000 samples can come just from the
    // newly converted recording.
    EXPECT_GT(samples.size(), 1000u) << path;
  }
  // A hand-over whose program does not start leaves no temporary files.
  MakeProfile("Jo");
  // The conversion works this time and the start fails after it, so there are temporary files to
  // clean up. The profile made above is needed to get past the question for one.
  link->programPath = pc.Path("missing");
  link->SetSource(source);
  EXPECT_FALSE(link->SendToPad());
  EXPECT_EQ(boxes.ids(), std::vector<int>{CDictationLink::kMsgNotInstalled});
  EXPECT_FALSE(QDir(QString::fromStdString(work)).exists());
}

TEST_F(RecordingTest, NumberAndDateTitlesSkipProtectedAndUndatedRecordingsAndCanBeUndone) {
  orv::test::TempDir pc;
  std::vector<int16_t> tone(8000, 100);
  WriteWav(pc.Path("t.wav"), tone, 16000, 1);
  AutoTitleContext context;
  context.driveRoot = card.RootSlash();
  // Five recordings in a row, of which the one at index 3 has no date and the one at index 2 is
  // protected on the next line. The two exceptions act differently on number titles and on date
  // titles.
  for (int i = 0; i < 5; ++i) context.rows.push_back({&folder, Record(folder, pc.Path("t.wav"), 0, "old", i == 3 ? 0 : 2024), i});
  folder.SetProtect(context.rows[2].number, 1);
  CAutoTitle* titles = CAutoTitle::GetInstance();
  std::vector<std::string> dates = titles->Prepare(context);
  EXPECT_FALSE(titles->AllDated()) << "one has no date";
  ASSERT_EQ(dates.size(), 5u);
  EXPECT_EQ(dates[3], "-");
  titles->ApplyNumberTitles(1, "Memo ", "Part ");
  // The protected recording keeps its title and uses up no number, so the fourth one becomes 3. A
  // missing date does not matter for numbers. The first text given goes before the number in the
  // second title field, the second text in the main one.
  const char* expected[] = {"Part 1|Memo 1", "Part 2|Memo 2", "old|", "Part 3|Memo 3", "Part 4|Memo 4"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Title(folder, context.rows[i].number), expected[i]) << i;
  EXPECT_EQ(CUndoManager::GetInstance()->GetType(), kUndoAutoTitles);
  ASSERT_TRUE(CUndoManager::GetInstance()->Undo());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Title(folder, context.rows[i].number), "old|") << i;

  // Prepared again after the undo, so that the date titles start from the titles now on the card.
  titles->Prepare(context);
  titles->ApplyDateTitles("On ", "");
  EXPECT_EQ(Title(folder, context.rows[3].number), "old|") << "no date, no title";
  EXPECT_EQ(Title(folder, context.rows[0].number), dates[0] + "|On " + dates[0]);
  // The last argument picks the order of the date: 2 gives year, month, day with dots, and 1 gives
  // day, month, year with slashes. Month, day, hour and minute are filled up to two digits.
  EXPECT_EQ(CAutoTitle::FormatDate(2024, 3, 9, 7, 5, 2), "2024.03.09 07:05");
  EXPECT_EQ(CAutoTitle::FormatDate(2024, 3, 9, 7, 5, 1), "09/03/2024 07:05");
}

// Titles the user could not take back are not written: one folder whose
// index cannot be copied for undo keeps every title as it was, and the
// user is told.
TEST_F(RecordingTest, OneFailedBackupWritesNoTitle) {
  orv::test::TempDir pc;
  WriteWav(pc.Path("t.wav"), std::vector<int16_t>(8000, 100), 16000, 1);
  CSdVoiceFolder second;
  const std::string secondPath = card.Folder(2);
  ASSERT_EQ(second.CreateFolder(secondPath, "Folder2", "FOLDER2", 2), 1);
  second.Open(2, secondPath, 999);
  AutoTitleContext context;
  context.driveRoot = card.RootSlash();
  // The folder whose backup fails comes first; the last backup succeeds.
  context.rows = {{&second, Record(second, pc.Path("t.wav"), 0, "a"), 0}, {&folder, Record(folder, pc.Path("t.wav"), 0, "b"), 1}};
  CAutoTitle* titles = CAutoTitle::GetInstance();
  titles->Prepare(context);
  // A plain file stands where the backup folder for the second folder has to be made, so copying
  // its index fails while the other folder's copy would succeed.
  WriteFile(titles->GetBackupFolder() + "SD_VC002", "a file where the backup folder goes");
  orv::MessageBoxScript boxes;
  titles->ApplyNumberTitles(1, "x", "y");
  // No title may be written before the backups of all folders concerned are made. The titles of
  // both folders are checked below, also that of the folder whose own backup had no trouble.
  EXPECT_EQ(titles->Titled(), 0);
  EXPECT_EQ(CUndoManager::GetInstance()->GetType(), kUndoNone);
  EXPECT_EQ(boxes.ids(), std::vector<int>{10076});
  EXPECT_EQ(Title(second, context.rows[0].number), "a|");
  EXPECT_EQ(Title(folder, context.rows[1].number), "b|");
}

// Number titles of three recordings with each write step failing in turn
// (the copies kept for undo among them), and killed at each: the card then
// holds every old title or every new one, never some; titles that were not
// written were told and leave nothing to undo.
TEST_F(RecordingTest, TitlesThatCannotBeWrittenOrAreKilledAreAllOrNothing) {
  orv::test::TempDir disk;
  int run = 0;
  struct TitleCard {
    std::string root;
    // Initialised from root, which is declared before it and is therefore already set by the
    // constructor when the folder is made.
    copytest::ScratchFolder scratch{root, 1};
    explicit TitleCard(const std::string& at) : root(at) {
      for (int n = 1; n <= 3; ++n) copytest::AddRecording(scratch.folder, n, kCodecAdpcm2, kModeSP, 1200, 2004, "old");
    }
  };
  // Each run gets a card in a folder of its own, numbered on, so what a failed or killed run
  // leaves cannot affect the next.
  auto fresh = [&] { return std::make_unique<TitleCard>(disk.Path("card" + std::to_string(++run))); };
  auto apply = [](TitleCard& c) {
    AutoTitleContext context;
    context.driveRoot = c.root + "/";
    for (int i = 0; i < 3; ++i) context.rows.push_back({&c.scratch.folder, i + 1, i});
    CAutoTitle* titles = CAutoTitle::GetInstance();
    titles->Prepare(context);
    titles->ApplyNumberTitles(1, "Memo ", "Part ");
  };
  // Loads the card anew from the disk instead of asking the folder object that wrote the titles.
  // What counts is what another program would find after a failure.
  auto onCard = [this](const std::string& root) {
    CVoiceDrive drive;
    drive.Load(root + "/");
    std::vector<std::string> titles;
    for (int n = 1; n <= 3; ++n) titles.push_back(Title(*drive.GetFolder(0), n));
    return titles;
  };
  const std::vector<std::string> before(3, "old|"), after = {"Part 1|Memo 1", "Part 2|Memo 2", "Part 3|Memo 3"};
  orv::MessageBoxScript boxes;
  const int steps = opstest::ForEachWriteFault(
      fresh,
      [&](TitleCard& c) {
        // The managers live through the whole sweep, so the undo entry and the messages of the run
        // before are cleared; otherwise they could be taken for this run's.
        CUndoManager::GetInstance()->Discard();
        boxes.clear();
        apply(c);
      },
      [&](TitleCard& c, int n) {
        SCOPED_TRACE("write step " + std::to_string(n));
        const std::vector<std::string> titles = onCard(c.root);
        // A fault may strike after the titles are completely written. The run then counts as done
        // and must offer the undo, while in the other case there must be a message and nothing to
        // undo.
        if (titles == after) {
          EXPECT_EQ(CUndoManager::GetInstance()->GetType(), kUndoAutoTitles);
          return;
        }
        EXPECT_EQ(titles, before);
        EXPECT_FALSE(boxes.ids().empty());
        EXPECT_EQ(CUndoManager::GetInstance()->GetType(), kUndoNone);
        EXPECT_EQ(CAutoTitle::GetInstance()->Titled(), 0);
      });
  EXPECT_GE(steps, 3);
  // After a kill just the card can be judged, because messages and the undo state went with the
  // process. Both complete states are right, depending on the moment of the kill.
  const int kills = opstest::ForEachKill(fresh, apply, [&](TitleCard& c, int) {
    const std::vector<std::string> titles = onCard(c.root);
    EXPECT_TRUE(titles == before || titles == after) << testing::PrintToString(titles);
  });
  EXPECT_GE(kills, 1);
}

TEST_F(RecordingTest, IntroTitlesAreTheWordsSpokenFirst) {
  REQUIRE_SPEECH();
  MakeProfile("Ida");
  prompts.answer = IDOK;
  AutoTitleContext context;
  context.driveRoot = card.RootSlash();
  const int n = Record(folder, SpokenWav(), 0, "old");
  context.rows = {{&folder, n, 0}};
  std::vector<std::pair<int, std::string>> shown;
  // The two callbacks stand for the program's window: one shows the title in the list row, the
  // other keeps the program's copy of the record. Both are noted, so they can be compared with
  // what was written to the card.
  context.showTitle = [&](int row, const std::string& text) { shown.emplace_back(row, text); };
  std::vector<CVoiceInfo> stored;
  context.storeTitles = [&](const AutoTitleRow& row, const CVoiceInfo& written) {
    EXPECT_EQ(row.number, n);
    stored.push_back(written);
  };
  CAutoTitle* titles = CAutoTitle::GetInstance();
  titles->Prepare(context);
  ASSERT_TRUE(titles->IsRecognizerUsable());
  ASSERT_EQ(titles->ApplyIntroTitles(3), 1);
  CVoiceInfo info;
  folder.GetInfo(n, info);
  EXPECT_EQ(info.m_strTitle2, "Intro Text 001");
  // The first three seconds: "Send the report by Friday. I will ..."
  std::string firstWords;
  std::istringstream words(info.m_strTitle);
  // Gathers the first words with one blank after each, so counting blanks counts words: it stops
  // after five of them, or once 40 characters are reached. The passage goes on within the three
  // seconds, and the rest would lower the measured accuracy.
  for (std::string w; firstWords.size() < 40 && std::count(firstWords.begin(), firstWords.end(), ' ') < 5 && words >> w;)
    firstWords += w + " ";
  EXPECT_GE(speechfix::WordAccuracy("send the report by friday", firstWords), 0.6) << info.m_strTitle;
  EXPECT_LE(info.m_strTitle.size(), 80u) << "three seconds of speech";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, info.m_strTitle);
  // The program's current record takes the titles as written.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].m_strTitle, info.m_strTitle);
  EXPECT_EQ(stored[0].m_strTitle2, "Intro Text 001");
  // The reading is compared with the card as well, because it is stored along with the title and
  // an old one kept in the program's copy would no longer match it.
  EXPECT_EQ(stored[0].m_strReading, info.m_strReading);
  EXPECT_EQ(CUndoManager::GetInstance()->GetType(), kUndoAutoTitles);
  EXPECT_FALSE(QDir(QString::fromStdString(GetWorkFolder() + "Orvatell/AutoTitle/Intro")).exists());

  // Without a profile the run is refused before anything is touched.
  for (const std::string& id : ProfileStore::List()) ProfileStore::Remove(id);
  // A return of 0 means that no title was written. The notice about the missing profile is counted
  // once, so the refusal came from the check for a profile and not from the recognition.
  EXPECT_EQ(titles->ApplyIntroTitles(3), 0);
  EXPECT_EQ(prompts.noProfile, 1);
}

// The speech engine wrapper and the language rules of the voice lists.
#include "speech/speech_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/testsupport/test_support.h"
#include "speech/voice_languages.h"

namespace {

using orv::tts::SpeechEvent;

TEST(VoiceLanguages, IdsAttributesAndNames) {
  struct {
    const char* tag;
    uint16_t id;
  } tags[] = {{"en-us", 0x409}, {"en-gb-x-rp", 0x809}, {"ja", 0x411}, {"de", 0x407}, {"pt-br", 0x416},
              {"cmn", 0x804},   {"es", 0xC0A},         {"fr-fr", 0x40C}, {"art-lfn", 0}, {"", 0}};
  for (const auto& c : tags) EXPECT_EQ(talvex::LanguageIdForTag(c.tag), c.id) << c.tag;
  // Tags without an id are dropped and a repeated language appears once, in the order first met.
  EXPECT_EQ(talvex::LanguageAttribute({"en-gb", "en", "art-lfn", "en-gb"}), "809;409");
  struct {
    const char* attribute;
    uint32_t id;
  } parsed[] = {{"409", 0x409}, {"409;9", 0x409}, {"0411", 0x411}, {"c0a", 0xC0A}, {"4x9", 0x409},
                {"123456789", 0x12345678}, {"", 0}};
  // Reading stops at a semicolon, at most eight hex digits count, and a character that is no hex
  // digit holds its place as 0, so "4x9" gives 0x409.
  for (const auto& c : parsed) EXPECT_EQ(talvex::ParseLanguageId(c.attribute), c.id) << c.attribute;
  EXPECT_EQ(talvex::PrimaryLanguage(0x809), 0x09);
  EXPECT_EQ(talvex::LanguageNameStringId(0x11), 12437);
  EXPECT_EQ(talvex::LanguageNameStringId(0x13), 0);
  EXPECT_EQ(talvex::EnglishLanguageName(0x13), "Dutch");
}

TEST(VoiceLanguages, ModeFilters) {
  // Mode 2 keeps a voice when one of its languages is in this list; "4090" does not pass for
  // beginning with 409. Mode 1 drops a voice when one of its languages is refused, so "409;411"
  // falls to "411,412".
  const std::string study = "409, 809,411";
  struct {
    int mode;
    const char* attribute;
    const char* padRefused;
    bool keep;
  } cases[] = {
      {2, "409", "0", true},      {2, "407", "0", false},   {2, "407;809", "0", true}, {2, "4090", "0", false},
      {1, "411", "0", true},      {1, "411", "411", false}, {1, "409;411", "411,412", false},
      {1, "409", "411,412", true}, {3, "411", "411", true},  // mode 3 has its own list, "0" here
  };
  for (const auto& c : cases)
    EXPECT_EQ(talvex::KeepVoiceInMode(c.mode, c.attribute, study, c.padRefused, "0"), c.keep)
        << c.mode << " " << c.attribute << " " << c.padRefused;
  // Mode 3 goes by the last list: 412 is refused there although the pad's list lets it through.
  EXPECT_FALSE(talvex::KeepVoiceInMode(3, "412", study, "0", "412"));
}

TEST(VoiceLanguages, NaturalRatesAndStreamFormats) {
  struct {
    const char* frequency;
    const char* name;
    int format;
  } cases[] = {{"16", "", 18},           {"22", "", 22},           {"22050", "", 22},
               {"", "Voice 48kHz", 30},  {"", "Voice 44kHz", 34},  {"", "LH Michael", 10},
               {"", "Microsoft Sam", 22}, {"", "voice 8KHZ", 6},    {"", "", 22},
               {"11", "LH x", 10},       {"", "Some 12kHz", 14},   {"", "Any voice", 22}};
  // A stated frequency may be in kHz or Hz, "22" and "22050" alike. Without one the rate is sought
  // in the name, in either letter case, and a name that tells nothing gets the same format as
  // 22050.
  for (const auto& c : cases)
    EXPECT_EQ(talvex::StreamFormatForRate(talvex::VoiceRate(c.frequency, c.name)), c.format)
        << c.frequency << " " << c.name;
}

// The engine on the null device with the clock driven by the test.
struct EngineTest : testing::Test {
  // Members are built in this order, so the clock and the null device are in force before the
  // engine instance is fetched and the voices are listed.
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  CSpeechEngine* engine = CSpeechEngine::GetInstance();
  // English and German return pointers into this vector, so it must not change while a test uses
  // them.
  std::vector<CVoiceToken> voices = CSpeechEngine::EnumerateVoices();
  std::vector<SpeechEvent> events;

  void SetUp() override { ASSERT_TRUE(engine->Create(nullptr, English())); }
  // Runs before the members are destroyed, so the engine goes while the test's clock and device
  // are still in force.
  void TearDown() override { CSpeechEngine::DeleteInstance(); }
  const CVoiceToken* English() {
    for (const auto& v : voices)
      if (talvex::ParseLanguageId(v.language) == 0x409) return &v;
    return nullptr;
  }
  const CVoiceToken* German() {
    for (const auto& v : voices)
      if (talvex::ParseLanguageId(v.language) == 0x407) return &v;
    return nullptr;
  }
  void Take() {
    SpeechEvent e;
    while (engine->NextEvent(e)) events.push_back(e);
  }
  // Each round moves the test clock on by 20, pumps the device and yields to other threads. The
  // bound runs on the real clock, so speech that never ends fails after 30 seconds instead of
  // hanging.
  bool PlayUntilIdle() {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!engine->Speaker()->IsIdle()) {
      if (std::chrono::steady_clock::now() > bound) return false;
      clock.Advance(20);
      device->Pump();
      std::this_thread::yield();
      Take();
    }
    // Events may have come between the last round's Take and the speaker falling idle.
    Take();
    return true;
  }
  int Count(int kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const SpeechEvent& e) { return e.kind == kind; }));
  }
};

TEST_F(EngineTest, VoicesCarryLanguagesAndTheWordStatusFollowsTheEvents) {
  ASSERT_NE(English(), nullptr);
  for (const auto& v : voices) EXPECT_NE(talvex::ParseLanguageId(v.language), 0u) << v.id;
  const std::u16string text = u"Speak these words.";
  engine->Speak("", false, &text);
  EXPECT_FALSE(engine->IsStopped());
  ASSERT_TRUE(PlayUntilIdle());
  EXPECT_EQ(Count(CSpeechEngine::kStartInputStream), 1);
  EXPECT_EQ(Count(CSpeechEngine::kEndInputStream), 1);
  EXPECT_EQ(Count(CSpeechEngine::kWordBoundary), 3);
  const auto* status = engine->GetStatus();
  ASSERT_NE(status, nullptr);
  // The status stays at the last word spoken, without the full stop after it.
  EXPECT_EQ(text.substr(status->inputWordPos, status->inputWordLen), u"words");
  SpeechEvent none;
  EXPECT_FALSE(engine->NextEvent(none));
}

TEST_F(EngineTest, PauseResumeAndSpeakWhilePausedOnlyResumes) {
  EXPECT_TRUE(engine->TogglePause());  // stopped: nothing happens
  EXPECT_FALSE(engine->IsPaused());
  const std::u16string text = u"One sentence that is long enough to be paused while it is spoken aloud.";
  // Spoken without a pause first, for the number of words.
  engine->Speak("", false, &text);
  ASSERT_TRUE(PlayUntilIdle());
  const int words = Count(CSpeechEngine::kWordBoundary);
  EXPECT_GT(words, 10);
  events.clear();
  engine->Speak("", false, &text);
  // Waits until sound is playing, so that the pause falls inside the speech.
  ASSERT_TRUE(device->WaitPlaying());
  EXPECT_TRUE(engine->TogglePause());
  EXPECT_TRUE(engine->IsPaused());
  EXPECT_TRUE(engine->Speaker()->IsPaused());
  const std::u16string other = u"Another text.";
  engine->Speak("", false, &other);  // resumes, queues nothing
  EXPECT_FALSE(engine->IsPaused());
  ASSERT_TRUE(PlayUntilIdle());
  // One stream and an unchanged word count show that the other text, which has two words of its
  // own, was never queued.
  EXPECT_EQ(Count(CSpeechEngine::kStartInputStream), 1);
  EXPECT_EQ(Count(CSpeechEngine::kWordBoundary), words);
}

TEST_F(EngineTest, AMissingFileSpeaksNothingButEndsItsStream) {
  engine->SpeakFile("/no/such/file.txt");
  ASSERT_TRUE(PlayUntilIdle());
  // Both stream events still come, so whoever waits for the end of the stream is not left waiting.
  EXPECT_EQ(Count(CSpeechEngine::kStartInputStream), 1);
  EXPECT_EQ(Count(CSpeechEngine::kEndInputStream), 1);
  EXPECT_EQ(Count(CSpeechEngine::kWordBoundary), 0);
  EXPECT_TRUE(device->Played().empty());
}

TEST_F(EngineTest, ChoosingTheActiveVoiceKeepsSpeakingAnotherOnePurges) {
  const std::u16string text = u"A sentence that goes on for a while, long enough to be interrupted by a new voice.";
  engine->Speak("", false, &text);
  ASSERT_TRUE(device->WaitPlaying());
  EXPECT_TRUE(engine->SelectVoice(English()));
  EXPECT_FALSE(engine->Speaker()->IsIdle());
  ASSERT_NE(German(), nullptr);
  EXPECT_TRUE(engine->SelectVoice(German()));
  // The test neither moves the clock nor pumps the device here, so idle must come from the purge,
  // not from playing to the end.
  EXPECT_TRUE(engine->Speaker()->WaitUntilIdle(5000));
  EXPECT_EQ(engine->Speaker()->VoiceId(), German()->id);
}

TEST_F(EngineTest, SpeaksTextAndTextFilesIntoWaveFiles) {
  orv::test::TempDir dir;
  const std::string text = dir.File("text.txt", std::string("Hello from a text file.\n"));
  const std::string wave = dir.Path("speech.wav");
  EXPECT_TRUE(engine->SpeakFileToWaveFile(text, wave, 22050, 16, 1));
  // A 44 byte header and 22050 bytes of sound; at 22050 samples a second of 2 bytes each that is
  // half a second.
  EXPECT_GT(std::filesystem::file_size(wave), 44u + 22050);
  EXPECT_FALSE(engine->SpeakFileToWaveFile(dir.Path("missing.txt"), dir.Path("none.wav"), 22050, 16, 1));
  // A source that cannot be read must not leave an empty wave file.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("none.wav")));
  const std::u16string wide = u"Wide text.";
  EXPECT_TRUE(engine->SpeakToWaveFile("", dir.Path("wide.wav"), 22050, 16, 1, false, &wide));
  EXPECT_TRUE(engine->IsStopped());  // speaking into a file is not speaking aloud
}

TEST_F(EngineTest, RateOutsideTheRangeIsRefused) {
  EXPECT_TRUE(engine->SetRate(10));
  EXPECT_EQ(engine->Speaker()->Rate(), 10);
  // Refused, not clamped: the rate set before stays in force.
  EXPECT_FALSE(engine->SetRate(11));
  EXPECT_EQ(engine->Speaker()->Rate(), 10);
}

}  // namespace

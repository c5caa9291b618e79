// The synthesiser on espeak-ng, played on the null device with the clock
// driven by the test.
#include "platform/tts/tts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/testsupport/test_support.h"

namespace {

using orv::tts::SpeechEvent;

// Empty when no voice fits; SelectVoice then refuses it, as no listed voice has an empty id, and
// the test stops there.
std::string EnglishVoice() {
  for (const auto& v : orv::tts::Voices())
    for (const auto& l : v.languages)
      if (l == "en-us" || l == "en") return v.id;
  return {};
}

// The order of the members matters: the clock and the null device are in place before the speaker
// is built, because its constructor opens the sound device. Destruction runs backwards, so the
// speaker joins its player thread while both still exist.
struct SpeakerTest : testing::Test {
  orv::ManualClock clock{1000};
  orv::ScopedClock scopedClock{&clock};
  std::shared_ptr<orv::NullSoundDevice> device = std::make_shared<orv::NullSoundDevice>();
  orv::ScopedSoundDevice scopedDevice{device};
  orv::tts::Speaker speaker;
  std::vector<SpeechEvent> events;

  void SetUp() override {
    ASSERT_TRUE(orv::tts::Available());
    ASSERT_TRUE(speaker.SelectVoice(EnglishVoice()));
  }
  void Take() {
    SpeechEvent e;
    while (speaker.NextEvent(e)) events.push_back(e);
  }
  // Plays `ms` of audio (or until idle when ms < 0), 20 ms a step.
  bool Play(int ms = -1) {
    // A bound in real time: the synthesis runs at its own pace, while the manual clock stands
    // still between steps. It turns a hang into a failed test.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int done = 0; ms < 0 || done < ms; done += 20) {
      if (ms < 0 && speaker.IsIdle()) break;
      if (std::chrono::steady_clock::now() > bound) return false;
      clock.Advance(20);
      device->Pump();
      // Gives the player and synthesis threads a chance to run before the events are read.
      std::this_thread::yield();
      Take();
    }
    // Picks up events that became ready after the last step's reading but before the speaker was
    // seen idle.
    Take();
    return true;
  }
  std::vector<SpeechEvent> Of(SpeechEvent::Kind kind) const {
    std::vector<SpeechEvent> out;
    for (const auto& e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

TEST(Voices, HaveIdsNamesAndLanguages) {
  const auto& voices = orv::tts::Voices();
  ASSERT_GT(voices.size(), 10u);
  std::set<std::string> ids;
  for (const auto& v : voices) {
    EXPECT_FALSE(v.name.empty());
    EXPECT_FALSE(v.languages.empty()) << v.id;
    // The insert reports false for an id that came before, so ids must be unique.
    EXPECT_TRUE(ids.insert(v.id).second) << v.id;
  }
  EXPECT_FALSE(EnglishVoice().empty());
  orv::tts::Speaker speaker;
  EXPECT_FALSE(speaker.SelectVoice("no-such-voice"));
}

TEST_F(SpeakerTest, WordsComeInOrderInsideTheTextAndTheStreamIsFramed) {
  const std::u16string text = u"Hello brave new world, said the speaker.";
  speaker.Speak(text);
  ASSERT_TRUE(Play());
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, SpeechEvent::kStreamStart);
  EXPECT_EQ(events.back().kind, SpeechEvent::kStreamEnd);
  const auto words = Of(SpeechEvent::kWord);
  // One event for each word; the clause ends, which the library reports as empty words, must not
  // show up here.
  ASSERT_EQ(words.size(), 7u);
  const char16_t* expected[] = {u"Hello", u"brave", u"new", u"world", u"said", u"the", u"speaker"};
  // Below zero, because the first word may start at position 0.
  int last = -1;
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_GT(words[i].position, last);
    EXPECT_LE(words[i].position + words[i].length, static_cast<int>(text.size()));
    // An exact match also shows that the length leaves out punctuation: "world", not "world,".
    EXPECT_EQ(text.substr(words[i].position, words[i].length), expected[i]) << i;
    last = words[i].position;
  }
  const auto visemes = Of(SpeechEvent::kViseme);
  ASSERT_GT(visemes.size(), 10u);
  for (const auto& v : visemes) EXPECT_LE(v.viseme, 21);
  EXPECT_EQ(visemes.back().viseme, 0);  // the mouth closes at the end
  // About two seconds of audio that is not silent.
  const auto played = device->Played();
  // The size is in bytes, two for each mono sample, so 44100 is the least: one second at 22050
  // samples.
  EXPECT_GT(played.size(), 22050u * 2);
  int peak = 0;
  // Joins the low and the high byte; the cast brings back the sign, so 18 FC (hexadecimal) becomes
  // -1000.
  for (size_t i = 0; i + 1 < played.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(played[i] | played[i + 1] << 8))));
  EXPECT_GT(peak, 3000);
}

TEST_F(SpeakerTest, PositionsCountUtf16UnitsAfterWideCharacters) {
  // A character outside the basic plane takes two units.
  const std::u16string text = u"\U0001F600 one two";
  speaker.Speak(text);
  ASSERT_TRUE(Play());
  const auto words = Of(SpeechEvent::kWord);
  // Counted from the end, since the synthesiser may speak the emoji as words of its own.
  ASSERT_GE(words.size(), 2u);
  // "one" starts at unit 3; counted in code points it would be 2 and the cut would come out wrong.
  EXPECT_EQ(text.substr(words[words.size() - 2].position, words[words.size() - 2].length), u"one");
  EXPECT_EQ(text.substr(words.back().position, words.back().length), u"two");
}

TEST_F(SpeakerTest, PauseHoldsTheAudioResumePlaysOnStopEndsEverything) {
  speaker.Speak(u"This is a rather long sentence that takes several seconds to say out loud, "
                u"long enough to pause it, resume it and stop it in the middle.");
  // Without this wait the 600 ms could pass before the first audio is there.
  ASSERT_TRUE(device->WaitPlaying());
  ASSERT_TRUE(Play(600));
  const size_t before = device->Played().size();
  EXPECT_GT(before, 0u);
  speaker.Pause();
  EXPECT_TRUE(speaker.IsPaused());
  ASSERT_TRUE(Play(1000));
  const size_t paused = device->Played().size();
  // The bound is the whole buffer, both halves of 4096 bytes.
  EXPECT_LE(paused, before + 2 * 4096);  // at most what was in the buffer already
  ASSERT_TRUE(Play(500));
  // A second stretch with no growth at all shows that the audio is held, not just slow.
  EXPECT_EQ(device->Played().size(), paused);
  // Paused speech still counts as work to do.
  EXPECT_FALSE(speaker.IsIdle());
  speaker.Resume();
  ASSERT_TRUE(device->WaitPlaying());
  ASSERT_TRUE(Play(600));
  EXPECT_GT(device->Played().size(), paused);
  const size_t wordsBeforeStop = Of(SpeechEvent::kWord).size();
  speaker.Stop();
  EXPECT_TRUE(speaker.WaitUntilIdle(5000));
  // Drops what was read before the stop, so an event seen from here on could only come from the
  // stopped text.
  events.clear();
  ASSERT_TRUE(Play(1000));
  EXPECT_TRUE(events.empty());
  EXPECT_GT(wordsBeforeStop, 0u);
  // A new text after the stop speaks from its start.
  speaker.Speak(u"Again.");
  ASSERT_TRUE(Play());
  ASSERT_EQ(Of(SpeechEvent::kWord).size(), 1u);
  EXPECT_EQ(Of(SpeechEvent::kWord)[0].position, 0);
}

// No synthesis takes place for an empty text, yet a caller waiting for the end of the stream must
// still get it.
TEST_F(SpeakerTest, AnEmptyTextIsAStreamWithoutAudio) {
  speaker.Speak(u"");
  ASSERT_TRUE(Play());
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().kind, SpeechEvent::kStreamStart);
  EXPECT_EQ(events.back().kind, SpeechEvent::kStreamEnd);
  EXPECT_TRUE(device->Played().empty());
}

// Stays all zero when the file can't be read as expected, so the format checks of the caller fail.
struct WaveInfo {
  int rate = 0, channels = 0, bits = 0;
  std::vector<uint8_t> data;
};
// Expects the plain layout with a 44 byte header: format tag at 20, channels at 22, rate at 24,
// bits at 34, data size at 40.
WaveInfo ReadWave(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  WaveInfo w;
  if (b.size() < 44) return w;
  auto u16 = [&](size_t o) { return b[o] | b[o + 1] << 8; };
  auto u32 = [&](size_t o) { return uint32_t(u16(o)) | uint32_t(u16(o + 2)) << 16; };
  if (std::string(b.begin(), b.begin() + 4) != "RIFF" || u16(20) != 1) return w;
  w.channels = u16(22);
  w.rate = u32(24);
  w.bits = u16(34);
  const uint32_t size = u32(40);
  // A data size that runs past the end of the file is not accepted.
  if (44 + size > b.size()) return w;
  w.data.assign(b.begin() + 44, b.begin() + 44 + size);
  return w;
}

// The three cases take different ways through the writer: native samples passed straight on, fewer
// samples as 8 bit stereo, and twice as many samples as 16 bit stereo.
TEST(SpeakToWave, WritesKnownTextInTheAskedFormatWithASaneLengthAndLevel) {
  orv::test::TempDir dir;
  orv::tts::Speaker speaker;
  ASSERT_TRUE(speaker.SelectVoice(EnglishVoice()));
  struct Case {
    int rate, bits, channels;
  } cases[] = {{22050, 16, 1}, {8000, 8, 2}, {44100, 16, 2}};
  double seconds[3] = {};
  for (int i = 0; i < 3; ++i) {
    const auto& c = cases[i];
    const std::string path = dir.path() + "/speech" + std::to_string(i) + ".wav";
    ASSERT_TRUE(speaker.SpeakToWave(u"The quick brown fox jumps over the lazy dog.", path, c.rate, c.bits, c.channels));
    const WaveInfo w = ReadWave(path);
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.bits, c.bits);
    EXPECT_EQ(w.channels, c.channels);
    // Bytes of one frame: 1 * 2 = 2 for the 8 bit stereo case, 2 * 2 = 4 for 16 bit stereo.
    const size_t frames = w.data.size() / (c.bits / 8 * c.channels);
    seconds[i] = double(frames) / c.rate;
    EXPECT_GT(seconds[i], 1.5) << i;
    EXPECT_LT(seconds[i], 6.0) << i;
    if (c.bits == 16) {
      double sum = 0;
      int peak = 0;
      for (size_t k = 0; k + 1 < w.data.size(); k += 2) {
        const int v = int16_t(w.data[k] | w.data[k + 1] << 8);
        sum += double(v) * v;
        peak = std::max(peak, std::abs(v));
      }
      // Two bytes a value, so half the size is the number of values summed.
      const double rms = std::sqrt(sum / (w.data.size() / 2));
      EXPECT_GT(rms, 300) << i;
      EXPECT_GT(peak, 3000) << i;
      // Below the largest value, so the speech isn't clipped at the top.
      EXPECT_LT(peak, 32767) << i;
    }
  }
  // The same speech, whatever the format.
  EXPECT_NEAR(seconds[1], seconds[0], 0.01);
  // Ten milliseconds of leeway for rounding at the ends.
  EXPECT_NEAR(seconds[2], seconds[0], 0.01);
  // Nothing but the files is left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(SpeakToWave, FailuresLeaveNoFile) {
  orv::test::TempDir dir;
  orv::tts::Speaker speaker;
  ASSERT_TRUE(speaker.SelectVoice(EnglishVoice()));
  // The folder isn't there, so not even the temporary file can be made.
  EXPECT_FALSE(speaker.SpeakToWave(u"Hello.", dir.path() + "/missing/speech.wav", 22050, 16, 1));
  EXPECT_FALSE(speaker.SpeakToWave(u"Hello.", dir.path() + "/bad.wav", 22050, 12, 1));
  // A synthesis that overruns its bound is abandoned and its file removed.
  std::u16string longText;
  for (int i = 0; i < 400; ++i) longText += u"A long text that takes more than a moment to synthesise. ";
  // The last argument allows one millisecond. The call comes back later than that, because it
  // gives the cancelled synthesis time to end.
  EXPECT_FALSE(speaker.SpeakToWave(longText, dir.path() + "/slow.wav", 22050, 16, 1, 1));
  // The listing includes names with a leading dot, so a left-over temporary file would be counted
  // too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
  // The synthesiser is usable afterwards.
  EXPECT_TRUE(speaker.SpeakToWave(u"Hello.", dir.path() + "/after.wav", 22050, 16, 1));
}

TEST(Tables, VisemesAndRates) {
  // The last three rows aren't in the exact table: the empty name counts as silence, while "y:"
  // and "X" are found by their first letter.
  struct {
    const char* phoneme;
    int viseme;
  } visemes[] = {{"_", 0}, {"a", 1}, {"A:", 2}, {"O:", 3}, {"eI", 4}, {"3:", 5}, {"i:", 6}, {"u:", 7}, {"oU", 8},
                 {"aU", 9}, {"OI", 10}, {"aI", 11}, {"h", 12}, {"r", 13}, {"l", 14}, {"s", 15}, {"tS", 16},
                 {"T", 17}, {"f", 18}, {"t", 19}, {"N", 20}, {"m", 21}, {"", 0}, {"y:", 6}, {"X", 20}};
  for (const auto& c : visemes) EXPECT_EQ(orv::tts::VisemeForPhoneme(c.phoneme), c.viseme) << c.phoneme;
  EXPECT_EQ(orv::tts::WordsPerMinute(0), 175);
  EXPECT_EQ(orv::tts::WordsPerMinute(-10), 80);   // 58 is below the synthesiser's least
  EXPECT_EQ(orv::tts::WordsPerMinute(10), 450);   // 525 is above its most
  // 175 times the square root of 3 is 303.1.
  EXPECT_EQ(orv::tts::WordsPerMinute(5), 303);
  // Taken as 10, the highest rate.
  EXPECT_EQ(orv::tts::WordsPerMinute(99), 450);
}

}  // namespace

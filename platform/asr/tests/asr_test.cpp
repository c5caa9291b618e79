#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "platform/asr/asr.h"
#include "platform/asr/tests/speech_fixture.h"

using namespace orv::asr;

namespace {

std::vector<int16_t> Tone(double hz, int rate, int channels, double seconds) {
  std::vector<int16_t> s;
  for (int i = 0; i < static_cast<int>(rate * seconds); ++i)
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(10000 * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

double Rms(const std::vector<int16_t>& s, size_t from) {
  double acc = 0;
  for (size_t i = from; i < s.size(); ++i) acc += double(s[i]) * s[i];
  return std::sqrt(acc / std::max<size_t>(1, s.size() - from));
}

std::vector<Event> RecognizeAll(const std::vector<int16_t>& pcm) {
  std::vector<Event> events;
  auto r = Recognizer::Open(DefaultRecognizerId(), ProfileStore::DefaultId());
  if (!r) return events;
  EXPECT_TRUE(r->Feed(pcm.data(), pcm.size(), events));
  EXPECT_TRUE(r->Finish(events));
  return events;
}

}  // namespace

TEST(Asr, RecognisesSpokenWordsWithTheirTimes) {
  if (!speechfix::CanSpeak()) GTEST_SKIP() << "espeak-ng is not installed";
  ASSERT_FALSE(ListRecognizers().empty());
  QTemporaryDir dir;
  std::string wav = dir.filePath("passage.wav").toStdString();
  ASSERT_TRUE(speechfix::SpeakToWav(speechfix::kShortPassage, wav));
  std::vector<int16_t> samples;
  int rate = 0, channels = 0;
  ASSERT_TRUE(speechfix::ReadPcm16(wav, samples, rate, channels));
  std::vector<int16_t> pcm = ToRecognizerFormat(samples.data(), samples.size() / channels, rate, channels);
  const int lengthMs = static_cast<int>(pcm.size() * 1000 / Recognizer::kSampleRate);

  std::vector<Event> events = RecognizeAll(pcm);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, EventKind::EndOfStream);
  std::string text;
  int lastEnd = 0, starts = 0;
  for (const Event& e : events) {
    if (e.kind == EventKind::SoundStart) ++starts;
    if (e.kind != EventKind::Recognition) continue;
    EXPECT_GT(starts, 0) << "a phrase before any sound";
    for (const Word& w : e.phrase.words) {
      EXPECT_GE(w.startMs, lastEnd - 10) << w.text;
      EXPECT_GT(w.endMs, w.startMs) << w.text;
      EXPECT_LE(w.endMs, lengthMs + 20) << w.text;
      lastEnd = w.endMs;
    }
    text += e.phrase.text + " ";
  }
  // Measured: 0.72 (22 words) with the Debian model and espeak-ng's klatt4 voice.
  double accuracy = speechfix::WordAccuracy(speechfix::kShortPassage, text);
  RecordProperty("word_accuracy", std::to_string(accuracy));
  std::printf("word accuracy %.2f: %s\n", accuracy, text.c_str());
  EXPECT_GE(accuracy, 0.6) << text;
}

TEST(Asr, SilenceAndQuietNoiseGiveNoPhrase) {
  std::vector<int16_t> quiet(Recognizer::kSampleRate * 2);
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = static_cast<int16_t>((i * 7919) % 17) - 8;
  for (const Event& e : RecognizeAll(quiet)) EXPECT_NE(e.kind, EventKind::Recognition) << e.phrase.text;
}

TEST(Asr, WithoutTheModelThereIsNoRecognizer) {
  QTemporaryDir empty;
  SetModelFolderForTests(empty.path().toStdString());
  EXPECT_TRUE(ListRecognizers().empty());
  EXPECT_EQ(DefaultRecognizerId(), "");
  EXPECT_EQ(Recognizer::Open("pocketsphinx-en-us", ""), nullptr);
  SetModelFolderForTests("");
  EXPECT_FALSE(ListRecognizers().empty());
  EXPECT_FALSE(SetDefaultRecognizerId("no-such-recognizer"));
  EXPECT_TRUE(SetDefaultRecognizerId(DefaultRecognizerId()));
}

TEST(Asr, ResamplingKeepsPitchAndLengthAndDropsWhatCannotBeKept) {
  struct Case {
    int rate, channels;
    double hz;
    bool kept;
  } cases[] = {{44100, 2, 1000, true}, {22050, 1, 1000, true}, {8000, 1, 1000, true}, {16000, 1, 1000, true},
               {44100, 1, 10000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, tone " << c.hz);
    std::vector<int16_t> in = Tone(c.hz, c.rate, c.channels, 1.0);
    std::vector<int16_t> out = ToRecognizerFormat(in.data(), in.size() / c.channels, c.rate, c.channels);
    EXPECT_NEAR(static_cast<double>(out.size()), 16000, 2);
    if (c.kept) {
      int crossings = 0;
      for (size_t i = 1; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
      EXPECT_NEAR(crossings, 2 * c.hz, 8);
      EXPECT_NEAR(Rms(out, 100), 10000 / std::sqrt(2.0), 400);
    } else {
      EXPECT_LT(Rms(out, 100), 500);  // above 8 kHz: filtered out, never folded back
    }
  }
  EXPECT_TRUE(ToRecognizerFormat(nullptr, 10, 16000, 1).empty());
}

TEST(ProfileStore, TokensDescriptionsDefaultsAndFiles) {
  EXPECT_TRUE(ProfileStore::List().empty());
  EXPECT_EQ(ProfileStore::DefaultId(), "");
  std::string a = ProfileStore::Create(), b = ProfileStore::Create();
  ASSERT_TRUE(IsValidTokenId(a) && IsValidTokenId(b));
  EXPECT_EQ(ProfileStore::List(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(ProfileStore::DefaultId(), a) << "without a chosen default the first counts";

  EXPECT_EQ(ProfileStore::Description(a), std::nullopt);
  ASSERT_TRUE(ProfileStore::SetValue(a, "Default", "Anna"));
  EXPECT_EQ(ProfileStore::Description(a), "Anna");
  ASSERT_TRUE(ProfileStore::SetValue(a, UserLanguageValueName(), "Anna (Sprache)"));
  EXPECT_EQ(ProfileStore::Description(a), "Anna (Sprache)") << "the language's value comes first";
  ASSERT_TRUE(ProfileStore::SetValue(b, "Default", "Bjørn"));
  EXPECT_EQ(ProfileStore::Description(b), "Bjørn");

  ASSERT_TRUE(ProfileStore::SetDefaultId(b));
  EXPECT_EQ(ProfileStore::DefaultId(), b);
  ASSERT_TRUE(ProfileStore::AddDataFile(b, "Speech/Files/" + b + "/one"));
  ASSERT_TRUE(ProfileStore::AddDataFile(b, "Speech/Files/" + b + "/two"));
  EXPECT_EQ(ProfileStore::DataFiles(b), (std::vector<std::string>{"Speech/Files/" + b + "/one", "Speech/Files/" + b + "/two"}));

  ASSERT_TRUE(ProfileStore::Remove(b));
  EXPECT_EQ(ProfileStore::List(), std::vector<std::string>{a});
  EXPECT_EQ(ProfileStore::DefaultId(), a);
  EXPECT_FALSE(ProfileStore::Remove(b));
  EXPECT_FALSE(ProfileStore::SetValue(b, "Default", "x"));
  for (const char* bad : {"", "{}", "../x", "{../../x}", "{12 34}", "1234"}) EXPECT_FALSE(IsValidTokenId(bad)) << bad;
  EXPECT_FALSE(ProfileStore::Exists("{../../x}"));
}

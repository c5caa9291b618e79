#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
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

TEST(UserWords, IpaBecomesTheModelsPhones) {
  const std::pair<const char*, const char*> cases[] = {
      {"h_ə_l_ˈoʊ", "HH AH L OW"},                  // the dictionary says the same
      {"d_ɪ_k_t_ˈeɪ_ʃ_ə_n", "D IH K T EY SH AH N"},  // likewise
      {"ˈɔːɹ_v_eɪ_ɾ_əl", "AO R V EY T AH L"},        // joined units, a flap, stress
      {"θ_ˈʌ_ɹ_oʊ", "TH AH R OW"},
      {"tʃ_ˈɜː_tʃ", "CH ER CH"},
      {"?_ˈ_", ""},  // nothing the model can say
  };
  for (const auto& [ipa, phones] : cases) {
    EXPECT_EQ(PhonesFromIpa(ipa), phones) << ipa;
    if (*phones) EXPECT_EQ(NormalizePhones(phones), phones) << "every phone made is the model's";
  }
}

TEST(UserWords, WordsAndPhonesAreCheckedBeforeTheyAreKept) {
  const std::pair<const char*, const char*> words[] = {
      {"  Notavox ", "notavox"}, {"o'hara", "o'hara"}, {"two words", ""}, {"", ""}, {"tab\tword", ""}, {"word(2)", ""}};
  for (const auto& [in, out] : words) EXPECT_EQ(NormalizeWord(in), out) << in;
  const std::pair<const char*, const char*> phones[] = {
      {" n  ow t ah ", "N OW T AH"}, {"N OW QQ", ""}, {"", ""}, {"HH AH L OW;rm", ""}};
  for (const auto& [in, out] : phones) EXPECT_EQ(NormalizePhones(in), out) << in;
}

TEST(UserWords, KeptWithTheProfileAndRecognisedOnceAdded) {
  std::string id = ProfileStore::Create();
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(UserWords(id).empty());
  EXPECT_FALSE(SetUserWords("{0000}", {{"notavox", "N OW T AH V AA K S"}})) << "no such profile";
  EXPECT_FALSE(SetUserWords(id, {{"notavox", "N OW BAD"}})) << "a phone the model lacks";

  const std::vector<UserWord> words = {{"notavox", "N OW T AH V AA K S"}, {"orvatell", "AO R V AH T EH L"}};
  ASSERT_TRUE(SetUserWords(id, words));
  EXPECT_EQ(UserWords(id), words);
  const std::string relative = "Speech/Files/" + id + "/words.dict";
  EXPECT_EQ(ProfileStore::DataFiles(id), std::vector<std::string>{relative}) << "listed once, so packages carry it";
  ASSERT_TRUE(SetUserWords(id, {words[1]}));
  EXPECT_EQ(ProfileStore::DataFiles(id), std::vector<std::string>{relative});
  EXPECT_EQ(UserWords(id), std::vector<UserWord>{words[1]});

  {  // A damaged file: the good lines still count, the rest is skipped.
    QFile f(QString::fromStdString(DataFolder() + relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("orvatell\tAO R V AH T EH L\ngarbage\nbad\tXX YY\n\tAH\nORVATELL\tAH\nnotavox\tn ow t ah v aa k s\n");
  }
  EXPECT_EQ(UserWords(id), (std::vector<UserWord>{words[1], words[0]}));

  if (ListRecognizers().empty() || !speechfix::CanSpeak()) GTEST_SKIP() << "no recogniser or no espeak-ng";
  EXPECT_EQ(DictionaryPronunciation(DefaultRecognizerId(), "notavox"), "") << "the dictionary lacks it";
  EXPECT_EQ(DictionaryPronunciation(DefaultRecognizerId(), "Hello"), "HH AH L OW");
  const std::string guess = GuessPronunciation("notavox");
  EXPECT_EQ(NormalizePhones(guess), guess);
  EXPECT_GE(std::count(guess.begin(), guess.end(), ' '), 5) << guess;
  ASSERT_TRUE(SetUserWords(id, {{"notavox", guess}}));

  QTemporaryDir dir;
  std::string wav = dir.filePath("word.wav").toStdString();
  ASSERT_TRUE(speechfix::SpeakToWav("notavox", wav));
  std::vector<int16_t> samples;
  int rate = 0, channels = 0;
  ASSERT_TRUE(speechfix::ReadPcm16(wav, samples, rate, channels));
  std::vector<int16_t> pcm = ToRecognizerFormat(samples.data(), samples.size() / channels, rate, channels);
  auto heard = [&](const std::string& profile) {
    std::vector<Event> events;
    auto r = Recognizer::Open(DefaultRecognizerId(), profile);
    if (!r) return std::string("(no recogniser)");
    r->Feed(pcm.data(), pcm.size(), events);
    r->Finish(events);
    std::string text;
    for (const Event& e : events)
      if (e.kind == EventKind::Recognition) text += e.phrase.text + " ";
    return text;
  };
  EXPECT_NE(heard(id).find("notavox"), std::string::npos) << heard(id);
  ASSERT_TRUE(SetUserWords(id, {}));
  EXPECT_EQ(heard(id).find("notavox"), std::string::npos) << "a removed word goes with the next opening";
  ProfileStore::Remove(id);
}

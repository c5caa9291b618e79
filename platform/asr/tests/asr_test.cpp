/*
 * Runs the speech recogniser, the profile store, the profile swap, the user's words and the
 * adaptation matrix against a real store under DataFolder() and the installed model. Audio goes
 * one way: speech or a tone as 16-bit samples, ToRecognizerFormat, Feed, Finish, then a list of
 * events that the tests read. Profiles, default settings and the model folder are shared by the
 * tests, so a test that changes one has to undo it or allow for what is there. Checks that need a
 * voice are skipped without one. The swap test stops a commit at one step after another and asks
 * each time for a whole profile.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/asr/asr.h"
#include "platform/asr/profile_swap.h"
#include "platform/asr/tests/speech_fixture.h"
#include "platform/testsupport/test_support.h"

using namespace orv::asr;

namespace {

// Gives a sine with a peak of 10000, its samples interleaved: each channel gets the same value at
// the same moment. One second at 44100 Hz in 2 channels is 88200 values but 44100 frames, so
// callers divide by the channels before converting.
std::vector<int16_t> Tone(double hz, int rate, int channels, double seconds) {
  std::vector<int16_t> s;
  for (int i = 0; i < static_cast<int>(rate * seconds); ++i)
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(10000 * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

// Measures loudness from sample `from` to the end. The divisor is at least 1, so an empty range
// gives 0 and not the NaN of 0/0.
double Rms(const std::vector<int16_t>& s, size_t from) {
  double acc = 0;
  for (size_t i = from; i < s.size(); ++i) acc += double(s[i]) * s[i];
  return std::sqrt(acc / std::max<size_t>(1, s.size() - from));
}

// Feeds the whole recording in one call with the store's default profile. When no recogniser opens
// the list comes back empty, so a caller must look before it takes the last event.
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
  // The function takes frames, not values: 88200 stereo values are passed as 44100. ReadPcm16 has
  // to succeed first, as `channels` is 0 until then.
  std::vector<int16_t> pcm = ToRecognizerFormat(samples.data(), samples.size() / channels, rate, channels);
  // Multiplied before it is divided, to keep the milliseconds: 24000 samples at 16000 a second
  // give 1500.
  const int lengthMs = static_cast<int>(pcm.size() * 1000 / Recognizer::kSampleRate);

  std::vector<Event> events = RecognizeAll(pcm);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, EventKind::EndOfStream);
  std::string text;
  // Neither is reset between phrases: word times run on through the whole recording, so a phrase
  // is also held against the end of the one before.
  int lastEnd = 0, starts = 0;
  for (const Event& e : events) {
    if (e.kind == EventKind::SoundStart) ++starts;
    if (e.kind != EventKind::Recognition) continue;
    EXPECT_GT(starts, 0) << "a phrase before any sound";
    for (const Word& w : e.phrase.words) {
      // Neighbouring words may overlap by 10 ms: after a word that ends at 500, the next may start
      // at 490 but not at 480.
      EXPECT_GE(w.startMs, lastEnd - 10) << w.text;
      EXPECT_GT(w.endMs, w.startMs) << w.text;
      EXPECT_LE(w.endMs, lengthMs + 20) << w.text;
      lastEnd = w.endMs;
    }
    // The space keeps the last word of one phrase apart from the first of the next, which would
    // otherwise count as one wrong word.
    text += e.phrase.text + " ";
  }
  // Measured: 0.72 (22 words) with the Debian model and espeak-ng's klatt4 voice.
  double accuracy = speechfix::WordAccuracy(speechfix::kShortPassage, text);
  RecordProperty("word_accuracy", std::to_string(accuracy));
  std::printf("word accuracy %.2f: %s\n", accuracy, text.c_str());
  // The floor lies 0.12 under the measured value, which leaves room for small differences in how
  // the passage is heard.
  EXPECT_GE(accuracy, 0.6) << text;
}

TEST(Asr, SilenceAndQuietNoiseGiveNoPhrase) {
  std::vector<int16_t> quiet(Recognizer::kSampleRate * 2);
  // The remainder is cast before 8 is taken off, so the subtraction is signed; in size_t it would
  // wrap. The values stay within -8 to 8: i = 0 gives -8, i = 1 gives 14 - 8 = 6, i = 2 gives 11 -
  // 8 = 3.
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = static_cast<int16_t>((i * 7919) % 17) - 8;
  for (const Event& e : RecognizeAll(quiet)) EXPECT_NE(e.kind, EventKind::Recognition) << e.phrase.text;
}

TEST(Asr, WithoutTheModelThereIsNoRecognizer) {
  QTemporaryDir empty;
  SetModelFolderForTests(empty.path().toStdString());
  EXPECT_TRUE(ListRecognizers().empty());
  EXPECT_EQ(DefaultRecognizerId(), "");
  EXPECT_EQ(Recognizer::Open("pocketsphinx-en-us", ""), nullptr);
  // Takes the override back for the tests that follow in this process. The checks above are
  // EXPECTs, which do not end the test, so this line is reached even when one of them fails.
  SetModelFolderForTests("");
  EXPECT_FALSE(ListRecognizers().empty());
  EXPECT_FALSE(SetDefaultRecognizerId("no-such-recognizer"));
  EXPECT_TRUE(SetDefaultRecognizerId(DefaultRecognizerId()));
}

TEST(Asr, ResamplingKeepsPitchAndLengthAndDropsWhatCannotBeKept) {
  struct Case {
    int rate, channels;
    double hz;
    // Whether the tone lies under 8000 Hz, half the output rate, and so can be represented at all.
    bool kept;
  } cases[] = {{44100, 2, 1000, true}, {22050, 1, 1000, true}, {8000, 1, 1000, true}, {16000, 1, 1000, true},
               {44100, 1, 10000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, tone " << c.hz);
    std::vector<int16_t> in = Tone(c.hz, c.rate, c.channels, 1.0);
    std::vector<int16_t> out = ToRecognizerFormat(in.data(), in.size() / c.channels, c.rate, c.channels);
    // One second must give 16000 samples whichever way the rate changes, from 8000 up or from
    // 44100 down; 2 either way allows for rounding at the ends.
    EXPECT_NEAR(static_cast<double>(out.size()), 16000, 2);
    if (c.kept) {
      int crossings = 0;
      // Counts sign changes. A sine makes two in each period, so 1000 Hz over one second gives
      // about 2000; a wrong ratio would shift the pitch and with it this count.
      for (size_t i = 1; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
      EXPECT_NEAR(crossings, 2 * c.hz, 8);
      // A sine's RMS is its peak over the root of 2, here about 7071, so 6671 to 7471 passes. The
      // first 100 samples are left out, so that the start of the signal does not weigh in.
      EXPECT_NEAR(Rms(out, 100), 10000 / std::sqrt(2.0), 400);
    } else {
      // Folded back, 10000 Hz would appear at 16000 - 10000 = 6000 Hz with an RMS near 7071, far
      // over this limit.
      EXPECT_LT(Rms(out, 100), 500);  // above 8 kHz: filtered out, never folded back
    }
  }
  EXPECT_TRUE(ToRecognizerFormat(nullptr, 10, 16000, 1).empty());
}

TEST(ProfileStore, TokensDescriptionsDefaultsAndFiles) {
  // The test counts on a store without profiles: one left in it by an earlier test would fail here
  // and shift the lists below.
  EXPECT_TRUE(ProfileStore::List().empty());
  EXPECT_EQ(ProfileStore::DefaultId(), "");
  std::string a = ProfileStore::Create(), b = ProfileStore::Create();
  ASSERT_TRUE(IsValidTokenId(a) && IsValidTokenId(b));
  EXPECT_EQ(ProfileStore::List(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(ProfileStore::DefaultId(), a) << "without a chosen default the first counts";

  EXPECT_EQ(ProfileStore::Description(a), std::nullopt);
  ASSERT_TRUE(ProfileStore::SetValue(a, "Default", "Anna"));
  EXPECT_EQ(ProfileStore::Description(a), "Anna");
  // Both values are now set, so the answer shows which one wins, not merely which one exists.
  ASSERT_TRUE(ProfileStore::SetValue(a, UserLanguageValueName(), "Anna (Sprache)"));
  EXPECT_EQ(ProfileStore::Description(a), "Anna (Sprache)") << "the language's value comes first";
  ASSERT_TRUE(ProfileStore::SetValue(b, "Default", "Bjørn"));
  EXPECT_EQ(ProfileStore::Description(b), "Bjørn");

  // b is the second in the list, so this answer cannot come from the rule that the first counts.
  ASSERT_TRUE(ProfileStore::SetDefaultId(b));
  EXPECT_EQ(ProfileStore::DefaultId(), b);
  ASSERT_TRUE(ProfileStore::AddDataFile(b, "Speech/Files/" + b + "/one"));
  ASSERT_TRUE(ProfileStore::AddDataFile(b, "Speech/Files/" + b + "/two"));
  EXPECT_EQ(ProfileStore::DataFiles(b), (std::vector<std::string>{"Speech/Files/" + b + "/one", "Speech/Files/" + b + "/two"}));

  ASSERT_TRUE(ProfileStore::Remove(b));
  EXPECT_EQ(ProfileStore::List(), std::vector<std::string>{a});
  // The removed profile was the chosen default; the choice must not outlive it, and the first in
  // the list counts again.
  EXPECT_EQ(ProfileStore::DefaultId(), a);
  EXPECT_FALSE(ProfileStore::Remove(b));
  EXPECT_FALSE(ProfileStore::SetValue(b, "Default", "x"));
  // The braces alone do not make an id: a path that climbs out, a space, or nothing between them
  // is refused, which matters because ids become parts of paths.
  for (const char* bad : {"", "{}", "../x", "{../../x}", "{12 34}", "1234"}) EXPECT_FALSE(IsValidTokenId(bad)) << bad;
  EXPECT_FALSE(ProfileStore::Exists("{../../x}"));
}

TEST(ProfileSwap, AStoppedSwapIsSettledBeforeTheStoreIsReadAndARunningOneIsLeftAlone) {
  const std::string a = ProfileStore::Create(), b = ProfileStore::Create();
  // The default is b and not a, the first: if a half-made swap were read as it stands, b would be
  // missing and the answer would fall back to a.
  ASSERT_TRUE(ProfileStore::SetValue(a, "Default", "Anna") && ProfileStore::SetDefaultId(b));
  const std::vector<std::string> listed = ProfileStore::List();
  const std::string key = ProfileKeyPath(b);
  const QStringList noStaging;
  // Lists what is left of any swap. The names begin with a dot, so without QDir::Hidden the list
  // would be empty whatever was there.
  auto staging = [] {
    return QDir(QString::fromStdString(DataFolder() + "Speech")).entryList({".import-*"}, QDir::AllEntries | QDir::Hidden);
  };
  // b's token is replaced by one with a new description.
  auto stage = [&](ProfileSwap& swap, const std::string& description) {
    const QString token = QString::fromStdString(swap.StagedPath(key) + "/token.ini");
    // QFile::copy makes no folders, so the staged token's own folder must exist first.
    QDir().mkpath(QFileInfo(token).absolutePath());
    QFile::copy(QString::fromStdString(ProfileStore::TokenFile(b)), token);
    // The temporary QSettings writes its file when it is destroyed, at the end of this statement,
    // so the token is complete before the commit looks at it.
    QSettings(token, QSettings::IniFormat).setValue("Description/Default", QString::fromStdString(description));
    // The same path is in both lists: the old token folder has to leave it before the new one can
    // take it, as a move never replaces what is there.
    swap.MoveAside(key);
    swap.MoveIn(key);
  };
  // Round k stops the swap at its k-th step. An undisturbed commit here makes 7: at its start,
  // after the plan, after "staged", after the move aside, after the move in, after "done" and
  // after the folder's removal. Stops 1 and 2 come before "staged" and recover to "Bert"; 3 to 7
  // end in "Bert 2"; round 8 is never stopped and ends the loop.
  for (int k = 1;; ++k) {
    SCOPED_TRACE("stopped at step " + std::to_string(k));
    // Set afresh each round, as the round before may have ended with "Bert 2", and an old value
    // could then not be told from a new one.
    ASSERT_TRUE(ProfileStore::SetValue(b, "Default", "Bert"));
    int made = 0;
    // Lets every call pass but the k-th. Afterwards `made` equals k if the swap was stopped, and
    // is smaller if it ran out of steps first.
    SetProfileSwapStepHook([&made, k] { return ++made != k; });
    bool whole = false;
    {
      // Leaving this block destroys the swap but not the folder of a stopped one: Commit marks it
      // committed, so that the destructor leaves it as a kill would, and the reads below have
      // something to recover.
      ProfileSwap swap;
      ASSERT_TRUE(swap.IsValid());
      stage(swap, "Bert 2");
      // False after any stop, even the last, when the new token is already in place; so it is
      // compared only in the round that ran through.
      whole = swap.Commit();
    }
    // The hook refers to `made`, which ends with this round, so it must go before then. Cleared
    // here, it also keeps the recovery's own steps out of the count.
    SetProfileSwapStepHook(nullptr);
    // Halfway through, b may be missing from the tokens; the default and
    // the list are read only once the swap is settled.
    EXPECT_EQ(ProfileStore::DefaultId(), b);
    EXPECT_EQ(ProfileStore::List(), listed);
    const std::optional<std::string> now = ProfileStore::Description(b);
    // Either one is right for a stopped swap; which one depends on whether "staged" had been
    // written.
    EXPECT_TRUE(now == "Bert" || now == "Bert 2") << now.value_or("(none)");
    EXPECT_EQ(staging(), noStaging);
    if (made < k) {
      EXPECT_TRUE(whole);
      EXPECT_EQ(now, "Bert 2");
      break;
    }
  }

  // A swap still being made (here, or in another program) is not touched
  // by a recovery; its own commit finishes it.
  ProfileSwap running;
  ASSERT_TRUE(running.IsValid());
  stage(running, "Bert 3");
  // The swap's lock holds even within one process: flock goes with the open file, and the recovery
  // opens the lock file anew, so its attempt is refused and it passes the folder by.
  RecoverProfileSwaps();
  EXPECT_EQ(staging().size(), 1);
  ASSERT_TRUE(running.Commit());
  EXPECT_EQ(ProfileStore::Description(b), "Bert 3");
  EXPECT_EQ(staging(), noStaging);
  ProfileStore::Remove(a);
  ProfileStore::Remove(b);
}

TEST(UserWords, IpaBecomesTheModelsPhones) {
  // Units are parted by "_", but a unit is not always one phone: the five of "ˈɔːɹ_v_eɪ_ɾ_əl" make
  // seven, since "ɔːɹ" gives AO R and "əl" gives AH L.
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
    // NormalizePhones answers "" as soon as one phone is unknown, so getting the same text back
    // proves each phone known and the spacing already in its kept form.
    if (*phones) EXPECT_EQ(NormalizePhones(phones), phones) << "every phone made is the model's";
  }
}

TEST(UserWords, WordsAndPhonesAreCheckedBeforeTheyAreKept) {
  // Outer spaces go and capitals become small; anything else unfit gives "", not a repaired word.
  // In the recogniser's dictionary format "word(2)" would name a second pronunciation of "word".
  const std::pair<const char*, const char*> words[] = {
      {"  Notavox ", "notavox"}, {"o'hara", "o'hara"}, {"two words", ""}, {"", ""}, {"tab\tword", ""}, {"word(2)", ""}};
  for (const auto& [in, out] : words) EXPECT_EQ(NormalizeWord(in), out) << in;
  // One unknown phone refuses the whole pronunciation: "N OW QQ" does not become "N OW".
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
  // The new list replaces the old one; it is not added to it. The data file was registered by the
  // first call and must not be registered again.
  ASSERT_TRUE(SetUserWords(id, {words[1]}));
  EXPECT_EQ(ProfileStore::DataFiles(id), std::vector<std::string>{relative});
  EXPECT_EQ(UserWords(id), std::vector<UserWord>{words[1]});

  {  // A damaged file: the good lines still count, the rest is skipped.
    QFile f(QString::fromStdString(DataFolder() + relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two of the six lines count. Passed over are one without a tab, one with unknown phones, one
    // without a word, and ORVATELL, which is orvatell again once in small letters: the first entry
    // stands. The last line's small phones are brought to capitals.
    f.write("orvatell\tAO R V AH T EH L\ngarbage\nbad\tXX YY\n\tAH\nORVATELL\tAH\nnotavox\tn ow t ah v aa k s\n");
  }
  EXPECT_EQ(UserWords(id), (std::vector<UserWord>{words[1], words[0]}));

  // What follows needs the model's dictionary and a voice; the storing and reading above has been
  // checked without them.
  if (ListRecognizers().empty() || !speechfix::CanSpeak()) GTEST_SKIP() << "no recogniser or no espeak-ng";
  EXPECT_EQ(DictionaryPronunciation(DefaultRecognizerId(), "notavox"), "") << "the dictionary lacks it";
  EXPECT_EQ(DictionaryPronunciation(DefaultRecognizerId(), "Hello"), "HH AH L OW");
  const std::string guess = GuessPronunciation("notavox");
  EXPECT_EQ(NormalizePhones(guess), guess);
  // Five spaces mean at least six phones. The pronunciation written by hand above has eight, so a
  // guess that dropped much of the word would show.
  EXPECT_GE(std::count(guess.begin(), guess.end(), ' '), 5) << guess;
  ASSERT_TRUE(SetUserWords(id, {{"notavox", guess}}));

  QTemporaryDir dir;
  std::string wav = dir.filePath("word.wav").toStdString();
  ASSERT_TRUE(speechfix::SpeakToWav("notavox", wav));
  std::vector<int16_t> samples;
  int rate = 0, channels = 0;
  ASSERT_TRUE(speechfix::ReadPcm16(wav, samples, rate, channels));
  std::vector<int16_t> pcm = ToRecognizerFormat(samples.data(), samples.size() / channels, rate, channels);
  // Opens a recogniser anew on each call, because the profile's words are taken up at opening. The
  // text given when none opens does not contain the word, so the first check below cannot pass by
  // accident.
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

namespace {

// A matrix of the shape given: `classes`, then one vector length per stream,
// each stream an identity transform (or `fill` everywhere when given).
std::string Matrix(int classes, const std::vector<int>& lengths, const char* fill = nullptr) {
  // The header is the class count and the stream count. Each stream then has its length n and, per
  // class, n rows of n values, a row of zeros and a row of ones: for n = 13 that is 169 + 26 = 195
  // values.
  std::string m = std::to_string(classes) + "\n" + std::to_string(lengths.size()) + "\n";
  for (int n : lengths) {
    m += std::to_string(n) + "\n";
    // Writes at most 4 classes, whatever the header claims, so a large count does not make a large
    // text; zero or less writes the lengths alone.
    for (int c = 0; c < std::max(classes, 0) && c < 4; ++c) {
      for (int i = 0; i < n; ++i) {
        // `fill` is put in as it is, so it must bring its own space at the end, as "nan " does.
        for (int j = 0; j < n; ++j) m += fill ? fill : (i == j ? "1.0 " : "0.0 ");
        m += "\n";
      }
      for (int i = 0; i < n; ++i) m += fill ? fill : "0.0 ";
      m += "\n";
      for (int i = 0; i < n; ++i) m += fill ? fill : "1.0 ";
      m += "\n";
    }
  }
  return m;
}

// An ASSERT ends only this function and needs it to return void; the calling test goes on. The
// file is closed on return, so the bytes are there for whoever reads next.
void WriteFile(const std::string& path, const std::string& bytes) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

TEST(Adaptation, AMatrixThatDoesNotFitTheModelIsRefusedAndTheProfileStillRecognises) {
  const std::string recognizer = DefaultRecognizerId();
  ASSERT_FALSE(recognizer.empty());
  const std::vector<int> model = ModelStreamLengths(recognizer);
  // The table below writes these lengths out, so with another model its cases would no longer mean
  // what they say.
  ASSERT_EQ(model, (std::vector<int>{13, 13, 13})) << "three streams of 13";
  const std::string good = Matrix(1, model);
  std::string truncated = good.substr(0, good.size() / 2);
  // Cuts at the last "1.0", the very last value, so 584 of the 585 are left and nothing else is
  // wrong.
  std::string oneTooFew = good.substr(0, good.rfind("1.0"));
  struct Case {
    const char* what;
    std::string text;
    // The first fault met is the one named. One stream of 39 is WrongStreams although 39 is no
    // valid length either, and a length of 2147483647 with nothing after it is WrongLength, not
    // Truncated: sizes are judged before any value is read.
    AdaptationFault fault;
  } cases[] = {
      {"empty file", "", AdaptationFault::Truncated},
      {"zero streams", "1\n0\n", AdaptationFault::WrongStreams},
      {"one stream of the whole vector", Matrix(1, {39}), AdaptationFault::WrongStreams},
      {"vector length 1", Matrix(1, {1, 1, 1}), AdaptationFault::WrongLength},
      {"vector length zero", "1\n3\n0\n0\n0\n", AdaptationFault::WrongLength},
      {"huge vector length", "1\n3\n2147483647\n", AdaptationFault::WrongLength},
      {"large vector length", "1\n3\n100000\n", AdaptationFault::WrongLength},
      {"negative vector length", "1\n3\n-13\n", AdaptationFault::NotANumber},
      {"one longer stream", Matrix(1, {13, 13, 14}), AdaptationFault::WrongLength},
      {"four streams", Matrix(1, {13, 13, 13, 13}), AdaptationFault::WrongStreams},
      {"zero classes", Matrix(0, model), AdaptationFault::WrongClasses},
      {"huge class count", "999999999\n3\n13\n", AdaptationFault::WrongClasses},
      {"two classes", Matrix(2, model), AdaptationFault::WrongClasses},
      {"cut in half", truncated, AdaptationFault::Truncated},
      {"one value short", oneTooFew, AdaptationFault::Truncated},
      {"a word among the values", Matrix(1, model, "x "), AdaptationFault::NotANumber},
      {"not a number", Matrix(1, model, "nan "), AdaptationFault::NotFinite},
      {"infinite", Matrix(1, model, "1e999 "), AdaptationFault::NotFinite},
      {"trailing values", good + "1.0 2.0\n", AdaptationFault::TrailingData},
      {"binary junk", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), AdaptationFault::NotANumber},
  };
  QTemporaryDir dir;
  const std::string profile = ProfileStore::Create();
  ASSERT_FALSE(profile.empty());
  const std::string file = DataFolder() + AdaptationTarget(profile);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath()));
  // Listed by hand, since the calls that would list it are refused in the loop; the profile then
  // truly refers to the bad file when it is opened.
  ASSERT_TRUE(ProfileStore::AddDataFile(profile, AdaptationTarget(profile)));
  std::vector<int16_t> silence(Recognizer::kSampleRate / 2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.filePath("candidate").toStdString();
    WriteFile(path, c.text);
    EXPECT_EQ(CheckAdaptation(recognizer, path), c.fault);
    EXPECT_FALSE(AdaptationLoads(recognizer, path));
    EXPECT_FALSE(SetProfileAdaptation(profile, recognizer, path)) << "the profile keeps what it had";
    // Put in place behind the check's back, it is passed over, not loaded.
    WriteFile(file, c.text);
    auto r = Recognizer::Open(recognizer, profile);
    ASSERT_TRUE(r) << "the profile opens without its adaptation";
    std::vector<Event> events;
    EXPECT_TRUE(r->Feed(silence.data(), silence.size(), events));
    EXPECT_TRUE(r->Finish(events));
  }
  EXPECT_EQ(CheckAdaptation(recognizer, dir.filePath("missing").toStdString()), AdaptationFault::Unreadable);
  // The file still holds the last bad case, yet the answer is NoModel: without a model there is
  // nothing to measure a matrix against.
  EXPECT_EQ(CheckAdaptation("no-such-recognizer", file), AdaptationFault::NoModel);

  // A matrix of the model's shape passes, loads and becomes the profile's.
  const std::string path = dir.filePath("good").toStdString();
  WriteFile(path, good);
  EXPECT_EQ(CheckAdaptation(recognizer, path), AdaptationFault::None);
  EXPECT_TRUE(AdaptationLoads(recognizer, path));
  // With the last bad file gone, the check after the next call can pass only if
  // SetProfileAdaptation put the good one there.
  QFile::remove(QString::fromStdString(file));
  EXPECT_TRUE(SetProfileAdaptation(profile, recognizer, path));
  EXPECT_EQ(CheckAdaptation(recognizer, file), AdaptationFault::None);
  EXPECT_EQ(ProfileStore::DataFiles(profile), std::vector<std::string>{AdaptationTarget(profile)}) << "listed once";
  EXPECT_TRUE(Recognizer::Open(recognizer, profile));
  ProfileStore::Remove(profile);
}

// The training tools write the matrix in the C locale ("0.5"); a user whose
// locale writes decimals with a comma gets it checked and loaded the same.
TEST(Adaptation, AMatrixChecksAndLoadsUnderADecimalCommaLocale) {
  const std::string recognizer = DefaultRecognizerId();
  ASSERT_FALSE(recognizer.empty());
  // Under this locale a C function such as strtod stops at the point and reads "0.5" as 0, so any
  // step that follows the locale would misread the matrix.
  orv::test::ScopedLocale locale("de_DE.UTF-8");
  ASSERT_TRUE(locale.ok());
  QTemporaryDir dir;
  const std::string path = dir.filePath("mllr_matrix").toStdString();
  // The first "1.0" in the text is the top left value of the first stream, as the header has no
  // point in it. The text put in its place is just as long and leaves the shape alone.
  std::string matrix = Matrix(1, ModelStreamLengths(recognizer));
  // Values with fractions: scales of 0.5 among the ones.
  matrix.replace(matrix.find("1.0"), 3, "0.5");
  WriteFile(path, matrix);
  EXPECT_EQ(CheckAdaptation(recognizer, path), AdaptationFault::None);
  EXPECT_TRUE(AdaptationLoads(recognizer, path));
  const std::string profile = ProfileStore::Create();
  ASSERT_FALSE(profile.empty());
  EXPECT_TRUE(SetProfileAdaptation(profile, recognizer, path));
  EXPECT_TRUE(Recognizer::Open(recognizer, profile));
  ProfileStore::Remove(profile);
}

/*
 * Speaks known text with espeak-ng, loads the audio and scores a recognised transcript against the
 * words spoken. The text goes through a WAV file in a temporary folder, is read back as 16-bit
 * samples and then converted for the recogniser. Scoring is separate: both texts are reduced to
 * lower-case words and compared by edit distance.
 */
#include "platform/asr/tests/speech_fixture.h"

#include "platform/asr/asr.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace speechfix {

const char* const kShortPassage =
    "Send the report by Friday. I will meet you at the station at ten in the morning. We can take the train to the city.";

const std::vector<std::string>& Sentences() {
  static const std::vector<std::string> kSentences = {
      "Please call the office on Monday morning.",
      "Send the report by Friday.",
      "I will meet you at the station at ten in the morning.",
      "We can take the train to the city.",
      "The weather was cold and the children stayed at home.",
      "My brother bought a new car last week.",
      "She wants to read the book before the meeting.",
      "The price of the house is too high for us.",
      "Our team will finish the project next month.",
      "He left his keys on the kitchen table.",
      "The doctor said I should drink more water.",
      "They played football in the park after school.",
      "Can you tell me the way to the museum?",
      "The new shop opens at nine every day.",
      "We need to buy bread and milk for breakfast.",
      "The meeting was moved to Thursday afternoon.",
  };
  return kSentences;
}

bool CanSpeak() { return !QStandardPaths::findExecutable("espeak-ng").isEmpty(); }

bool SpeakToWav(const std::string& text, const std::string& wavPath) {
  QProcess espeak;
  // The voice and pace the recogniser follows best among espeak-ng's.
  espeak.start("espeak-ng", {"-v", "en-us+klatt4", "-s", "160", "-w", QString::fromStdString(wavPath),
                             QString::fromStdString(text)});
  // A program that cannot start, a wait over 120 seconds, a crash and a non-zero exit code all
  // give false.
  return espeak.waitForFinished(120000) && espeak.exitStatus() == QProcess::NormalExit && espeak.exitCode() == 0;
}

bool ReadPcm16(const std::string& wavPath, std::vector<int16_t>& samples, int& rate, int& channels) {
  QFile f(QString::fromStdString(wavPath));
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray all = f.readAll();
  auto u32 = [&](int at) { uint32_t v; std::memcpy(&v, all.constData() + at, 4); return v; };
  auto u16 = [&](int at) { uint16_t v; std::memcpy(&v, all.constData() + at, 2); return v; };
  if (all.size() < 12 || all.left(4) != "RIFF" || all.mid(8, 4) != "WAVE") return false;
  rate = 0, channels = 0;
  // Walks the chunks by their 8-byte headers, so unknown ones are skipped. The format chunk must
  // come before the data, because samples are accepted only once rate and channel count are known.
  for (qsizetype at = 12; at + 8 <= all.size();) {
    QByteArray id = all.mid(at, 4);
    qsizetype size = u32(static_cast<int>(at + 4));
    qsizetype body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= all.size()) {
      channels = u16(static_cast<int>(body + 2));
      rate = static_cast<int>(u32(static_cast<int>(body + 4)));
    } else if (id == "data") {
      // A stated length that runs past the end of the file is cut to the bytes present; halving
      // then drops an odd last byte.
      size = std::min(size, all.size() - body);
      samples.resize(static_cast<size_t>(size / 2));
      std::memcpy(samples.data(), all.constData() + body, samples.size() * 2);
      return rate > 0 && channels > 0;
    }
    // Chunks are padded to an even length: a 5-byte body at 20 puts the next header at 26.
    at = body + size + (size & 1);
  }
  return false;
}

namespace {
std::vector<std::string> Words(const std::string& text) {
  std::string clean;
  // Apostrophes stay, so "don't" is one word, while "ten-thirty" becomes two.
  for (char c : text) clean += std::isalnum(static_cast<unsigned char>(c)) || c == '\'' ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : ' ';
  std::istringstream in(clean);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}
}  // namespace

// Word-level edit distance kept in two rows. "Send the report" heard as "send a report now" has
// one substitution and one insertion, so it scores 1 - 2/3, about 0.33.
double WordAccuracy(const std::string& reference, const std::string& recognised) {
  std::vector<std::string> r = Words(reference), h = Words(recognised);
  // Keeps the division below from having a zero divisor.
  if (r.empty()) return h.empty() ? 1.0 : 0.0;
  std::vector<size_t> prev(h.size() + 1), cur(h.size() + 1);
  for (size_t j = 0; j <= h.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= r.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= h.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (r[i - 1] == h[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  // After the last swap the finished row is in prev. Extra words can make the distance exceed the
  // reference length, hence the floor.
  return std::max(0.0, 1.0 - static_cast<double>(prev[h.size()]) / r.size());
}

std::vector<int16_t> SpokenForRecognizer(const std::string& text) {
  QTemporaryDir dir;
  const std::string wav = dir.filePath("s.wav").toStdString();
  std::vector<int16_t> samples;
  int rate = 0, channels = 0;
  if (!SpeakToWav(text, wav) || !ReadPcm16(wav, samples, rate, channels) || channels <= 0) return {};
  // The length is passed in frames, one sample for each channel.
  return orv::asr::ToRecognizerFormat(samples.data(), samples.size() / channels, rate, channels);
}

}  // namespace speechfix

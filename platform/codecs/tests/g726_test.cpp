// Our G.726 coder against spandsp's, the reference: the same bytes from
// the encoder and the same samples from the decoder, bit for bit, at both
// rates the recorder uses, on an hour of speech-like audio and on signals
// at the edges of the coder's range, whole and in pieces of any length.
#include "platform/codecs/g726.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/codecs/tests/speech_signal.h"

// spandsp's headers need <cstdint> and <cmath> before them.
#include <spandsp/telephony.h>
#include <spandsp/g726.h>

namespace {

using orv::G726Coder;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSpeechSeconds = 60;  // the sanitizer build runs ten times slower
#else
constexpr int kSpeechSeconds = 3600;
#endif

struct Reference {
  g726_state_t* state;
  explicit Reference(int rate) : state(g726_init(nullptr, rate, G726_ENCODING_LINEAR, G726_PACKING_LEFT)) {}
  ~Reference() { g726_free(state); }
};

// Cuts `total` items into calls of the given lengths in turn.
template <typename F>
void InPieces(size_t total, const std::vector<int>& pieces, F&& call) {
  size_t at = 0;
  for (size_t i = 0; at < total; ++i) {
    size_t n = std::min<size_t>(static_cast<size_t>(pieces[i % pieces.size()]), total - at);
    call(at, static_cast<int>(n));
    at += n;
  }
}

std::vector<uint8_t> EncodeReference(int rate, const std::vector<int16_t>& pcm, const std::vector<int>& pieces) {
  Reference ref(rate);
  std::vector<uint8_t> out(pcm.size() + 8);
  size_t bytes = 0;
  InPieces(pcm.size(), pieces, [&](size_t at, int n) {
    bytes += static_cast<size_t>(g726_encode(ref.state, out.data() + bytes, pcm.data() + at, n));
  });
  out.resize(bytes);
  return out;
}

std::vector<uint8_t> EncodeOurs(int rate, const std::vector<int16_t>& pcm, const std::vector<int>& pieces) {
  G726Coder coder(rate);
  std::vector<uint8_t> out(pcm.size() + 8);
  size_t bytes = 0;
  InPieces(pcm.size(), pieces, [&](size_t at, int n) {
    bytes += static_cast<size_t>(coder.Encode(out.data() + bytes, pcm.data() + at, n));
  });
  out.resize(bytes);
  return out;
}

std::vector<int16_t> DecodeReference(int rate, const std::vector<uint8_t>& data, const std::vector<int>& pieces) {
  Reference ref(rate);
  std::vector<int16_t> out(data.size() * 4 + 8);
  size_t samples = 0;
  InPieces(data.size(), pieces, [&](size_t at, int n) {
    samples += static_cast<size_t>(g726_decode(ref.state, out.data() + samples, data.data() + at, n));
  });
  out.resize(samples);
  return out;
}

std::vector<int16_t> DecodeOurs(int rate, const std::vector<uint8_t>& data, const std::vector<int>& pieces) {
  G726Coder coder(rate);
  std::vector<int16_t> out(data.size() * 4 + 8);
  size_t samples = 0;
  InPieces(data.size(), pieces, [&](size_t at, int n) {
    samples += static_cast<size_t>(coder.Decode(out.data() + samples, data.data() + at, n));
  });
  out.resize(samples);
  return out;
}

// Index of the first difference, or -1.
template <typename T>
long FirstDifference(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin());
  return x == a.end() ? -1 : static_cast<long>(x - a.begin());
}

// The builds of the coder's inner loops this processor runs: the portable
// one, and the AVX2 one where the processor has it.
std::vector<orv::G726Path> Paths() {
  std::vector<orv::G726Path> paths{orv::G726Path::Portable};
  if (orv::G726PathAvailable(orv::G726Path::Avx2)) paths.push_back(orv::G726Path::Avx2);
  return paths;
}

// Both directions at both rates, on every build of the inner loops: our
// encoder against spandsp's on the signal, and our decoder against
// spandsp's on what the encoder made. The rates run side by side (an hour
// takes a while); spandsp runs once.
void ExpectSameAsReference(const std::vector<int16_t>& pcm, const std::vector<int>& pieces, const std::string& what) {
  const int rates[] = {32000, 16000};
  std::vector<uint8_t> expected[2];
  std::vector<int16_t> expectedPcm[2];
  auto sideBySide = [](auto&& work) {
    std::vector<std::thread> workers;
    for (int k = 0; k < 2; ++k) workers.emplace_back([&work, k] { work(k); });
    for (std::thread& worker : workers) worker.join();
  };
  sideBySide([&](int k) {
    expected[k] = EncodeReference(rates[k], pcm, pieces);
    expectedPcm[k] = DecodeReference(rates[k], expected[k], pieces);
  });
  const orv::G726Path before = orv::CurrentG726Path();
  for (orv::G726Path path : Paths()) {
    ASSERT_TRUE(orv::SetG726Path(path));
    long encoded[2] = {0, 0}, decoded[2] = {0, 0};
    sideBySide([&](int k) {
      encoded[k] = FirstDifference(EncodeOurs(rates[k], pcm, pieces), expected[k]);
      decoded[k] = FirstDifference(DecodeOurs(rates[k], expected[k], pieces), expectedPcm[k]);
    });
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(what + " at " + std::to_string(rates[k]) +
                   (path == orv::G726Path::Avx2 ? " (AVX2)" : " (portable)"));
      EXPECT_EQ(encoded[k], -1) << "encoded bytes differ";
      EXPECT_EQ(decoded[k], -1) << "decoded samples differ";
    }
  }
  orv::SetG726Path(before);
}

// An hour of speech-like audio: clips of voices at several pitches, spoken
// softly and loudly (some loud enough to clip), with pauses between.
std::vector<int16_t> SpeechHour(int seconds) {
  std::vector<std::vector<int16_t>> clips;
  for (double pitch : {95.0, 120.0, 160.0, 210.0, 260.0}) clips.push_back(orv::test::SpeechSignal(8000, 7.3, pitch));
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(seconds) * 8000);
  const double gains[] = {1.0, 0.05, 2.5, 0.4, 9.0, 1.6, 0.01};
  uint32_t seed = 7;
  for (size_t k = 0; out.size() < static_cast<size_t>(seconds) * 8000; ++k) {
    const std::vector<int16_t>& clip = clips[k % clips.size()];
    double gain = gains[k % 7];
    seed = seed * 1664525u + 1013904223u;
    size_t start = (seed >> 8) % (clip.size() / 2), length = clip.size() / 2 + (seed >> 20) % (clip.size() / 4);
    for (size_t i = start; i < start + length && i < clip.size(); ++i)
      out.push_back(static_cast<int16_t>(std::clamp(clip[i] * gain, -32768.0, 32767.0)));
    out.insert(out.end(), (seed >> 12) % 4000, 0);  // a pause
  }
  out.resize(static_cast<size_t>(seconds) * 8000);
  return out;
}

}  // namespace

TEST(G726, AnHourOfSpeechCodesAsTheReferenceDoes) {
  // The converter codes in blocks of 400 samples (one G.726 block).
  ExpectSameAsReference(SpeechHour(kSpeechSeconds), {400}, "speech");
}

TEST(G726, EdgeSignalsCodeAsTheReferenceDoes) {
  std::vector<std::pair<std::string, std::vector<int16_t>>> signals;
  signals.push_back({"silence", std::vector<int16_t>(20000, 0)});
  for (int period : {2, 3, 8, 40, 401}) {
    std::vector<int16_t> square(24000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / period) % 2 ? -32768 : 32767;
    signals.push_back({"square " + std::to_string(period), square});
  }
  // A sine driven far past full scale, clipped flat.
  std::vector<int16_t> clipped(24000);
  for (size_t i = 0; i < clipped.size(); ++i)
    clipped[i] = static_cast<int16_t>(std::clamp(200000.0 * std::sin(i * 0.013), -32768.0, 32767.0));
  signals.push_back({"clipped sine", clipped});
  // Extremes held, single impulses in silence, the smallest steps.
  std::vector<int16_t> held(6000, -32768);
  held.insert(held.end(), 6000, 32767);
  for (int i = 0; i < 6000; ++i) held.push_back(i % 500 == 0 ? 32767 : 0);
  for (int i = 0; i < 6000; ++i) held.push_back(static_cast<int16_t>((i % 7) - 3));
  signals.push_back({"held extremes and impulses", held});
  // Noise at full scale.
  std::vector<int16_t> noise(24000);
  uint32_t seed = 99;
  for (int16_t& s : noise) s = static_cast<int16_t>((seed = seed * 1664525u + 1013904223u) >> 16);
  signals.push_back({"noise", noise});
  for (const auto& [name, pcm] : signals) ExpectSameAsReference(pcm, {400}, name);
}

TEST(G726, CallsOfAnyLengthCarryTheirPartOfAByte) {
  // Odd lengths leave half a byte (or less) between calls on both sides.
  std::vector<int16_t> speech = orv::test::SpeechSignal(8000, 3.0);
  ExpectSameAsReference(speech, {1, 3, 2, 7, 160, 1001, 5}, "pieces");
  // Any byte decodes as the reference decodes it, arbitrary codes included.
  std::vector<uint8_t> bytes(40000);
  uint32_t seed = 3;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  const orv::G726Path before = orv::CurrentG726Path();
  for (orv::G726Path path : Paths()) {
    orv::SetG726Path(path);
    for (int rate : {32000, 16000}) {
      SCOPED_TRACE(testing::Message() << rate << (path == orv::G726Path::Avx2 ? " AVX2" : " portable"));
      EXPECT_EQ(FirstDifference(DecodeOurs(rate, bytes, {1, 201, 3}), DecodeReference(rate, bytes, {404})), -1);
    }
  }
  orv::SetG726Path(before);
  // A reset coder starts over.
  G726Coder coder(16000);
  std::vector<uint8_t> first(1000), again(1000);
  int n = coder.Encode(first.data(), speech.data(), 4000);
  coder.Reset();
  EXPECT_EQ(coder.Encode(again.data(), speech.data(), 4000), n);
  EXPECT_EQ(first, again);
  EXPECT_EQ(coder.BitRate(), 16000);
  EXPECT_EQ(G726Coder(24000).BitRate(), 32000);
}

TEST(G726, TheAvx2BuildIsChosenWhereTheProcessorHasIt) {
  EXPECT_TRUE(orv::G726PathAvailable(orv::G726Path::Portable));
  const bool avx2 = __builtin_cpu_supports("avx2");
  EXPECT_EQ(orv::G726PathAvailable(orv::G726Path::Avx2), avx2);
  EXPECT_EQ(orv::CurrentG726Path(), avx2 ? orv::G726Path::Avx2 : orv::G726Path::Portable);
  EXPECT_EQ(orv::SetG726Path(orv::G726Path::Avx2), avx2);
  ASSERT_TRUE(orv::SetG726Path(orv::G726Path::Portable));
  EXPECT_EQ(orv::CurrentG726Path(), orv::G726Path::Portable);
  orv::SetG726Path(avx2 ? orv::G726Path::Avx2 : orv::G726Path::Portable);
}

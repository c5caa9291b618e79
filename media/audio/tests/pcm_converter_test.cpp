// The PCM converter: sample counts, widths, channels, seams and pitch.
#include "media/audio/pcm_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/strings.h"

namespace {

using Samples = std::vector<int16_t>;

std::unique_ptr<CPcmConverter> Make(int inRate, int inChannels, int inBits, int outRate, int outChannels, int outBits) {
  auto converter = std::make_unique<CPcmConverter>();
  converter->Setup(inRate, inChannels, inBits, outRate, outChannels, outBits);
  return converter;
}

// Converts 16-bit samples (a copy, as the input is work space).
Samples Convert(CPcmConverter& converter, Samples input, size_t room = 0) {
  Samples out(room ? room : input.size() * 8 + 16);
  int n = converter.Convert(input.data(), out.data(), static_cast<int>(input.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Samples Sine(double frequency, int rate, int count, int channels = 1, double rightFrequency = 0) {
  Samples s;
  for (int i = 0; i < count; ++i) {
    s.push_back(static_cast<int16_t>(20000 * std::sin(2 * M_PI * frequency * i / rate)));
    if (channels == 2) s.push_back(static_cast<int16_t>(20000 * std::sin(2 * M_PI * rightFrequency * i / rate)));
  }
  return s;
}

// Rising zero crossings of one channel per second of audio.
double Frequency(const Samples& s, int rate, int channels = 1, int channel = 0) {
  int crossings = 0;
  size_t frames = s.size() / static_cast<size_t>(channels);
  for (size_t i = 1; i < frames; ++i)
    crossings += s[(i - 1) * channels + channel] < 0 && s[i * channels + channel] >= 0;
  return crossings * static_cast<double>(rate) / static_cast<double>(frames);
}

}  // namespace

TEST(PcmConverter, ReadStepsOfSetup) {
  struct Case {
    int inRate, inChannels, outRate;
    double step;
  } cases[] = {
      {16000, 2, 12000, 1.35},   {16000, 1, 12000, 16000.0 / 12000}, {11025, 1, 12000, 0.92},
      {11025, 2, 12000, 11025.0 / 12000}, {11025, 2, 8000, 1.3788}, {11025, 1, 16000, 0.6894},
      {22050, 1, 16000, 1.3788}, {44100, 2, 16000, 44100.0 / 16000}, {8000, 1, 8000, 1},
  };
  for (const Case& c : cases) {
    CPcmConverter converter;
    EXPECT_DOUBLE_EQ(converter.Setup(c.inRate, c.inChannels, 16, c.outRate, c.inChannels, 16), c.step)
        << c.inRate << "->" << c.outRate;
    EXPECT_DOUBLE_EQ(converter.GetStep(), static_cast<double>(c.inRate) / c.outRate);
  }
}

TEST(PcmConverter, SampleCounts) {
  struct Case {
    int inRate, inChannels, outRate, outChannels, count, result;
  } cases[] = {
      {8000, 1, 16000, 1, 100, 200},    // twice the samples
      {16000, 1, 8000, 1, 100, 50},
      {16000, 2, 12000, 2, 202, 148},   // 101 frames: 75, made even
      {16000, 2, 4000, 2, 6, 0},        // 3 frames: too few for one pair
      {8000, 2, 8000, 1, 100, 50},      // left channel only
      {8000, 1, 8000, 2, 100, 200},
      {8000, 1, 16000, 2, 100, 400},
      {44100, 2, 16000, 1, 8822, 1600},
      {8000, 1, 16000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto converter = Make(c.inRate, c.inChannels, 16, c.outRate, c.outChannels, 16);
    Samples input(static_cast<size_t>(c.count), 1000);
    EXPECT_EQ(Convert(*converter, input).size(), static_cast<size_t>(c.result))
        << c.inRate << "/" << c.inChannels << " -> " << c.outRate << "/" << c.outChannels;
  }
}

TEST(PcmConverter, StereoStepFollowsTheEvenOutput) {
  auto converter = Make(16000, 2, 16, 12000, 2, 16);
  Samples input(202, 0);
  ASSERT_EQ(Convert(*converter, input).size(), 148u);
  EXPECT_DOUBLE_EQ(converter->GetStep(), 101.0 / 74);
  // Too few frames: nothing, and the histories stay.
  auto small = Make(16000, 2, 16, 4000, 2, 16);
  Samples first(200);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<int16_t>(i % 2 ? -100 * i : 100 * i);
  Samples a = Convert(*small, first);
  EXPECT_TRUE(Convert(*small, Samples{5, 5, 5, 5, 5, 5}).empty());
  auto fresh = Make(16000, 2, 16, 4000, 2, 16);
  Convert(*fresh, first);
  Samples next(40, 7);
  EXPECT_EQ(Convert(*small, next), Convert(*fresh, next));
}

TEST(PcmConverter, BlocksContinueWithoutASeam) {
  Samples sine = Sine(440, 8000, 400);
  auto whole = Make(8000, 1, 16, 16000, 1, 16);
  Samples once = Convert(*whole, sine);
  auto blocks = Make(8000, 1, 16, 16000, 1, 16);
  Samples pieces = Convert(*blocks, Samples(sine.begin(), sine.begin() + 150));
  Samples rest = Convert(*blocks, Samples(sine.begin() + 150, sine.end()));
  pieces.insert(pieces.end(), rest.begin(), rest.end());
  EXPECT_EQ(pieces, once);
  EXPECT_EQ(once[0], 0);  // the first output is the second history sample
  EXPECT_EQ(once[4], sine[0]);
}

TEST(PcmConverter, SampleWidths) {
  // 8 to 16 bits at one rate: (byte - 128) x 256.
  auto widen = Make(8000, 1, 8, 8000, 1, 16);
  std::vector<uint8_t> bytes{0x80, 0xFF, 0x00, 0x81};
  bytes.resize(8);  // room to widen in place
  Samples out(4);
  ASSERT_EQ(widen->Convert(bytes.data(), out.data(), 2), 4);
  EXPECT_EQ(out, (Samples{0, 32512, -32768, 256}));

  // 16 to 8 bits: the high byte + 128; every sample counts, an odd number too.
  auto narrow = Make(8000, 1, 16, 8000, 1, 8);
  Samples input{-32768, 32767, 0};
  std::vector<uint8_t> narrowed(6);
  ASSERT_EQ(narrow->Convert(input.data(), narrowed.data(), 3), 3);
  EXPECT_EQ(std::vector<uint8_t>(narrowed.begin(), narrowed.begin() + 3), (std::vector<uint8_t>{0x00, 0xFF, 0x80}));

  // 8 bits in and out at a new rate: samples, not byte pairs, are interpolated.
  auto both = Make(8000, 1, 8, 16000, 1, 8);
  std::vector<uint8_t> level(200, 0xC0);
  std::vector<uint8_t> resampled(400);
  ASSERT_EQ(both->Convert(level.data(), resampled.data(), 50), 200);
  for (int i = 8; i < 200; ++i) ASSERT_EQ(resampled[static_cast<size_t>(i)], 0xC0) << i;
}

TEST(PcmConverter, ChannelsAreKeptApart) {
  auto toMono = Make(8000, 2, 16, 8000, 1, 16);
  EXPECT_EQ(Convert(*toMono, Samples{1, -1, 2, -2, 3, -3}), (Samples{1, 2, 3}));
  auto toStereo = Make(8000, 1, 16, 8000, 2, 16);
  EXPECT_EQ(Convert(*toStereo, Samples{1, 2, 3}), (Samples{1, 1, 2, 2, 3, 3}));
  // Mono to stereo at a new rate: both channels are the mono conversion.
  Samples sine = Sine(500, 8000, 200);
  auto mono = Make(8000, 1, 16, 12000, 1, 16);
  auto stereo = Make(8000, 1, 16, 12000, 2, 16);
  Samples m = Convert(*mono, sine), s = Convert(*stereo, sine);
  ASSERT_EQ(s.size(), 2 * m.size());
  for (size_t i = 0; i < m.size(); ++i) ASSERT_TRUE(s[2 * i] == m[i] && s[2 * i + 1] == m[i]) << i;
}

TEST(PcmConverter, FullScaleIsClipped) {
  Samples step{-32768, -32768, -32768, 32767, 32767, 32767, 32767, -32768, -32768, -32768};
  auto converter = Make(8000, 1, 16, 32000, 1, 16);
  Samples out = Convert(*converter, step);
  // Where the interpolation overshoots, the output holds the limit.
  std::vector<int16_t> sequence{0, 0, 0};
  sequence.insert(sequence.end(), step.begin(), step.end());
  int overshoots = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    int raw = CubicInterpolate(sequence.data(), k * 0.25, nullptr);
    if (raw > 32767 || raw < -32768) {
      EXPECT_EQ(out[k], raw > 0 ? 32767 : -32768) << k;
      ++overshoots;
    }
  }
  EXPECT_GT(overshoots, 0);
}

TEST(PcmConverter, ASinesPitchSurvivesEveryRate) {
  struct Case {
    int inRate, outRate, channels;
  } cases[] = {{8000, 11025, 1}, {16000, 8000, 1}, {44100, 16000, 2}, {22050, 12000, 2}, {6400, 44100, 1}};
  for (const Case& c : cases) {
    Samples input = Sine(440, c.inRate, c.inRate, c.channels, 880);
    auto converter = Make(c.inRate, c.channels, 16, c.outRate, c.channels, 16);
    Samples out;
    const size_t block = 4000 * static_cast<size_t>(c.channels);
    for (size_t at = 0; at < input.size(); at += block) {
      size_t n = std::min(block, input.size() - at);
      Samples piece = Convert(*converter, Samples(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n)));
      out.insert(out.end(), piece.begin(), piece.end());
    }
    const double frames = static_cast<double>(out.size()) / c.channels;
    EXPECT_NEAR(frames, c.outRate, c.outRate * 0.01) << c.inRate << "->" << c.outRate;
    EXPECT_NEAR(Frequency(out, c.outRate, c.channels, 0), 440, 3) << c.inRate << "->" << c.outRate;
    if (c.channels == 2) {
      EXPECT_NEAR(Frequency(out, c.outRate, 2, 1), 880, 4) << c.inRate << "->" << c.outRate;
    }
  }
}

TEST(PcmConverter, HalvingAndDoublingGiveTheGeneralInterpolationsSamples) {
  // Full-scale noise (clipping between samples when doubled) and a sine,
  // in blocks of odd and even lengths, mono and stereo.
  Samples noise(24000);
  uint32_t seed = 5;
  for (int16_t& s : noise) s = static_cast<int16_t>((seed = seed * 1664525u + 1013904223u) >> 16);
  Samples sine = Sine(440, 16000, 12000, 2, 1000);
  struct Case {
    int inRate, outRate, inChannels, outChannels;
  } cases[] = {
      {16000, 8000, 1, 1}, {8000, 16000, 1, 1}, {16000, 8000, 2, 2},
      {8000, 16000, 2, 2}, {16000, 8000, 2, 1}, {8000, 16000, 1, 2},
  };
  for (const Case& c : cases) {
    for (const Samples* input : {&noise, &sine}) {
      SCOPED_TRACE(testing::Message() << c.inRate << "->" << c.outRate << " " << c.inChannels << "->"
                                      << c.outChannels);
      auto fast = Make(c.inRate, c.inChannels, 16, c.outRate, c.outChannels, 16);
      auto general = Make(c.inRate, c.inChannels, 16, c.outRate, c.outChannels, 16);
      general->UseGeneralPath(true);
      const int blocks[] = {1001, 4096, 7, 2048, 333};
      size_t at = 0;
      for (int k = 0; at < input->size(); ++k) {
        size_t units = std::min<size_t>(static_cast<size_t>(blocks[k % 5]) & ~size_t{1}, input->size() - at);
        if (units == 0) units = std::min<size_t>(2, input->size() - at);
        Samples block(input->begin() + static_cast<long>(at), input->begin() + static_cast<long>(at + units));
        Samples a = Convert(*fast, block), b = Convert(*general, block);
        ASSERT_EQ(a, b) << "block " << k;
        at += units;
      }
    }
  }
}

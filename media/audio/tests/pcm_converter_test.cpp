// The PCM converter: sample counts, widths, channels, seams and pitch.
#include "media/audio/pcm_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/strings.h"

namespace {

using Samples = std::vector<int16_t>;

// Hands out a fresh converter on each call, so no history or read position carries over between
// conversions. The step that Setup returns is dropped here; ReadStepsOfSetup checks it.
std::unique_ptr<CPcmConverter> Make(int inRate, int inChannels, int inBits, int outRate, int outChannels, int outBits) {
  auto converter = std::make_unique<CPcmConverter>();
  converter->Setup(inRate, inChannels, inBits, outRate, outChannels, outBits);
  return converter;
}

// Converts 16-bit samples (a copy, as the input is work space).
Samples Convert(CPcmConverter& converter, Samples input, size_t room = 0) {
  // A room of 0 picks the size: eight outputs per input sample covers the steepest growth asked of
  // this helper, 6400 to 44100 Hz at about 6.9, and the extra 16 keep the buffer from being empty
  // when the input is.
  Samples out(room ? room : input.size() * 8 + 16);
  // The count covers the samples of all channels, so three stereo frames are passed as 6, and the
  // result is counted in the same way.
  int n = converter.Convert(input.data(), out.data(), static_cast<int>(input.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// `count` is in frames; two channels are interleaved, left first. The peak of 20000 leaves
// headroom below 32767 for values interpolated between the samples.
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
  // Starts at 1 because each frame is compared with the one before it. Zero counts as not
  // negative, so a wave that passes through an exact 0 is still counted once per period.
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

// The result is the number of input frames over the step, rounded up, times the output channels.
// 8822 samples are 4411 stereo frames; times 16000 / 44100 that is 1600.36, so 1601 mono samples
// come out.
TEST(PcmConverter, SampleCounts) {
  struct Case {
    int inRate, inChannels, outRate, outChannels, count, result;
  } cases[] = {
      {8000, 1, 16000, 1, 100, 200},    // twice the samples
      {16000, 1, 8000, 1, 100, 50},
      {16000, 2, 12000, 2, 202, 152},   // 101 frames: 75.75, the started one counts
      {16000, 2, 4000, 2, 6, 2},        // 3 frames: the one at the start
      {8000, 2, 8000, 1, 100, 50},      // left channel only
      {8000, 1, 8000, 2, 100, 200},
      {8000, 1, 16000, 2, 100, 400},
      {44100, 2, 16000, 1, 8822, 1601},
      {8000, 1, 16000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto converter = Make(c.inRate, c.inChannels, 16, c.outRate, c.outChannels, 16);
    Samples input(static_cast<size_t>(c.count), 1000);
    EXPECT_EQ(Convert(*converter, input).size(), static_cast<size_t>(c.result))
        << c.inRate << "/" << c.inChannels << " -> " << c.outRate << "/" << c.outChannels;
  }
}

namespace {

// Noise with a sine under it, `frames` frames of `channels` channels.
Samples Signal(int frames, int channels) {
  Samples s(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  uint32_t seed = 11;
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on every run. The upper
    // half is used below because the low bits of such a generator repeat quickly.
    seed = seed * 1664525u + 1013904223u;
    // The sum stays within 12000 + 8192 = 20192, so the cast back to 16 bits cannot overflow.
    s[i] = static_cast<int16_t>(12000 * std::sin(0.01 * static_cast<double>(i)) + static_cast<int16_t>(seed >> 16) / 4);
  }
  return s;
}

// Feeds the input in blocks of the sizes in turn (in frames); the outputs
// one after the other.
Samples ConvertInBlocks(CPcmConverter& converter, const Samples& input, int channels, const std::vector<int>& sizes,
                        size_t* calls = nullptr) {
  // Sized once for the largest call: kMaxSamples frames of two channels, growing up to eightfold.
  // No entry of `sizes` may therefore be above kMaxSamples.
  Samples all, out(2 * static_cast<size_t>(CPcmConverter::kMaxSamples) * 8 + 64), block;
  size_t at = 0, k = 0;
  for (; at < input.size(); ++k) {
    // The sizes are used in turn and start over at the end of the list; the last block shrinks to
    // what is left. Multiplying by the channels keeps frames whole. The list must hold a positive
    // size, or the loop would not move on.
    const size_t units = std::min(static_cast<size_t>(sizes[k % sizes.size()] * channels), input.size() - at);
    block.assign(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + units));
    const int n = converter.Convert(block.data(), out.data(), static_cast<int>(units));
    all.insert(all.end(), out.begin(), out.begin() + n);
    at += units;
  }
  if (calls) *calls = k;
  return all;
}

// The rates a WAV file comes in, to the card's and the export's rates, in
// the blocks the import (32 KB), the WAV-to-WAV conversion (8400 bytes) and
// the export (one decoded card block) read, and in blocks of any size.
struct BlockCase {
  int inRate, outRate, channels;
  std::vector<int> sizes;
};
// 16384 mono frames of 16 bits make the import's 32 KB, which is why stereo rows use 8192; 4200
// frames make 8400 bytes. The odd list has blocks of 1 and 2 frames, shorter than the three
// samples of history the interpolation needs from earlier blocks.
const std::vector<int> kImportBlock{16384}, kResampleBlock{4200}, kOdd{1, 2, 3, 7, 333, 4096, 2}, kCardBlock{2040};
const BlockCase kBlockCases[] = {
    {11025, 8000, 1, kResampleBlock}, {22050, 8000, 1, kResampleBlock}, {44100, 8000, 1, kResampleBlock},
    {48000, 8000, 1, kResampleBlock}, {11025, 16000, 1, kImportBlock}, {22050, 16000, 1, kImportBlock},
    {44100, 16000, 1, kImportBlock},  {48000, 16000, 1, kImportBlock}, {22050, 12000, 1, kImportBlock},
    {44100, 6400, 1, kImportBlock},   {48000, 12000, 2, {8192}},       {44100, 16000, 2, {8192}},
    {11025, 12000, 2, kOdd},          {44100, 8000, 1, kOdd},          {16000, 22050, 1, kCardBlock},
    {16000, 11025, 1, kCardBlock},    {8000, 22050, 2, {1280}},        {16000, 8000, 1, kOdd},
    {8000, 16000, 2, kOdd},
};

}  // namespace

TEST(PcmConverter, BlocksGiveTheSamplesOfOneCall) {
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(testing::Message() << c.inRate << " -> " << c.outRate << " x" << c.channels << ", blocks of "
                                    << c.sizes.front());
    // Exactly kMaxSamples frames, so that `whole` can take the entire input in one call and serve
    // as the reference.
    const Samples input = Signal(CPcmConverter::kMaxSamples, c.channels);
    auto whole = Make(c.inRate, c.channels, 16, c.outRate, c.channels, 16);
    auto blocks = Make(c.inRate, c.channels, 16, c.outRate, c.channels, 16);
    const Samples once = ConvertInBlocks(*whole, input, c.channels, {CPcmConverter::kMaxSamples});
    const Samples pieces = ConvertInBlocks(*blocks, input, c.channels, c.sizes);
    // The sizes must be equal before std::mismatch runs, since it walks `once` as far as `pieces`
    // reaches.
    ASSERT_EQ(pieces.size(), once.size());
    const auto differ = std::mismatch(pieces.begin(), pieces.end(), once.begin());
    EXPECT_EQ(differ.first - pieces.begin(), static_cast<long>(pieces.size())) << "the first sample that differs";
    EXPECT_DOUBLE_EQ(blocks->GetStep(), static_cast<double>(c.inRate) / c.outRate);
  }
}

// The bound is one frame for the whole stream, not for each block. A read position that lost a
// tenth of a frame at every block edge would be six frames off after 60 calls.
TEST(PcmConverter, ALongStreamHasItsLengthTimesTheRateRatio) {
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(testing::Message() << c.inRate << " -> " << c.outRate << " x" << c.channels << ", blocks of "
                                    << c.sizes.front());
    // A few hundred blocks (a quarter of an hour at the import's block).
    const int frames = c.sizes.front() >= 4096 ? 1'000'003 : 250'007;
    const Samples input = Signal(frames, c.channels);
    auto converter = Make(c.inRate, c.channels, 16, c.outRate, c.channels, 16);
    size_t calls = 0;
    const Samples out = ConvertInBlocks(*converter, input, c.channels, c.sizes, &calls);
    // The shortest run is 1,000,003 frames in blocks of 16384, which makes 62 calls. Fewer calls
    // would give a drift too little time to show.
    EXPECT_GT(calls, 60u);
    const double expected = static_cast<double>(frames) * c.outRate / c.inRate;
    EXPECT_NEAR(static_cast<double>(out.size() / static_cast<size_t>(c.channels)), expected, 1.0);
  }
}

TEST(PcmConverter, BlocksContinueWithoutASeam) {
  Samples sine = Sine(440, 8000, 400);
  auto whole = Make(8000, 1, 16, 16000, 1, 16);
  Samples once = Convert(*whole, sine);
  auto blocks = Make(8000, 1, 16, 16000, 1, 16);
  // The cut falls at input sample 150, so the outputs around index 300 need samples from both
  // calls; the converter has to keep the earlier ones itself.
  Samples pieces = Convert(*blocks, Samples(sine.begin(), sine.begin() + 150));
  Samples rest = Convert(*blocks, Samples(sine.begin() + 150, sine.end()));
  pieces.insert(pieces.end(), rest.begin(), rest.end());
  EXPECT_EQ(pieces, once);
  EXPECT_EQ(once[0], 0);  // the first output is the second history sample
  // Three zeros stand before the input and output 0 lies on the second of them, so the first input
  // sample is two samples later. At a step of 0.5 that is output 4.
  EXPECT_EQ(once[4], sine[0]);
}

TEST(PcmConverter, SampleWidths) {
  // 8 to 16 bits at one rate: (byte - 128) x 256.
  auto widen = Make(8000, 1, 8, 8000, 1, 16);
  std::vector<uint8_t> bytes{0x80, 0xFF, 0x00, 0x81};
  bytes.resize(8);  // room to widen in place
  Samples out(4);
  // For 8-bit input the count is in 16-bit units: 2 stands for the four bytes, and four samples
  // come back.
  ASSERT_EQ(widen->Convert(bytes.data(), out.data(), 2), 4);
  EXPECT_EQ(out, (Samples{0, 32512, -32768, 256}));

  // 16 to 8 bits: the high byte + 128; every sample counts, an odd number too.
  auto narrow = Make(8000, 1, 16, 8000, 1, 8);
  Samples input{-32768, 32767, 0};
  std::vector<uint8_t> narrowed(6);
  ASSERT_EQ(narrow->Convert(input.data(), narrowed.data(), 3), 3);
  // -32768 has the high byte 0x80, and adding 128 wraps it to 0x00; 32767 gives 0x7F + 0x80 =
  // 0xFF.
  EXPECT_EQ(std::vector<uint8_t>(narrowed.begin(), narrowed.begin() + 3), (std::vector<uint8_t>{0x00, 0xFF, 0x80}));

  // 8 bits in and out at a new rate: samples, not byte pairs, are interpolated.
  auto both = Make(8000, 1, 8, 16000, 1, 8);
  std::vector<uint8_t> level(200, 0xC0);
  std::vector<uint8_t> resampled(400);
  // 50 units are 100 one-byte samples, doubled to 200. The second half of `level` is only room for
  // the widening.
  ASSERT_EQ(both->Convert(level.data(), resampled.data(), 50), 200);
  // The first outputs still blend the three zeros of history with the level. At two outputs per
  // input they are over by output 6, so the check starts behind them.
  for (int i = 8; i < 200; ++i) ASSERT_EQ(resampled[static_cast<size_t>(i)], 0xC0) << i;
}

TEST(PcmConverter, ChannelsAreKeptApart) {
  auto toMono = Make(8000, 2, 16, 8000, 1, 16);
  // The right channel is dropped and not mixed in; averaging would give zeros here. At equal rates
  // the samples also come out without the two-sample delay of the interpolation.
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
  // The converter starts from the same three zeros, so output k belongs to position k x 0.25 of
  // this sequence. Ten inputs give 40 outputs, the last one at 9.75.
  sequence.insert(sequence.end(), step.begin(), step.end());
  int overshoots = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    // The result is an int that is not held to 16 bits, so it shows which outputs must stay at the
    // limit instead of wrapping to the other sign.
    int raw = CubicInterpolate(sequence.data(), k * 0.25, nullptr);
    if (raw > 32767 || raw < -32768) {
      EXPECT_EQ(out[k], raw > 0 ? 32767 : -32768) << k;
      ++overshoots;
    }
  }
  // Without an overshoot the loop above would have compared nothing.
  EXPECT_GT(overshoots, 0);
}

TEST(PcmConverter, ASinesPitchSurvivesEveryRate) {
  struct Case {
    int inRate, outRate, channels;
  } cases[] = {{8000, 11025, 1}, {16000, 8000, 1}, {44100, 16000, 2}, {22050, 12000, 2}, {6400, 44100, 1}};
  for (const Case& c : cases) {
    // As many frames as the rate make one second, so the output should have about outRate frames.
    // The 880 Hz only matters with two channels, where a swap or a mix of them would show as a
    // wrong pitch.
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
  // The upper 16 bits cast to signed cover the full range, so the doubling meets steep jumps
  // between extremes.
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
      // The same setup and the same blocks, but forced onto the general interpolation, which makes
      // this converter the reference for the other one.
      general->UseGeneralPath(true);
      const int blocks[] = {1001, 4096, 7, 2048, 333};
      size_t at = 0;
      for (int k = 0; at < input->size(); ++k) {
        // Clearing the lowest bit keeps stereo frames whole: 1001 becomes 1000 and 7 becomes 6,
        // which is three stereo frames.
        size_t units = std::min<size_t>(static_cast<size_t>(blocks[k % 5]) & ~size_t{1}, input->size() - at);
        if (units == 0) units = std::min<size_t>(2, input->size() - at);
        Samples block(input->begin() + static_cast<long>(at), input->begin() + static_cast<long>(at + units));
        Samples a = Convert(*fast, block), b = Convert(*general, block);
        // Stops at the first difference, because both converters carry their history into the next
        // block.
        ASSERT_EQ(a, b) << "block " << k;
        at += units;
      }
    }
  }
}

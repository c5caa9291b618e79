// The time-scale processor: window and slot sizes, output counts, the grain
// timeline, exact agreement with the step-by-step algorithm, and pitch.
#include "media/playback/time_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

constexpr double kSpeeds[] = {0.7, 1.4, 2.03, 2.82};

// Interleaved samples: a tone per channel.
Samples Tones(int rate, int frames, double left, double right = 0, int channels = 1) {
  Samples s;
  for (int i = 0; i < frames; ++i) {
    s.push_back(static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * left * i / rate)));
    if (channels == 2) s.push_back(static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * right * i / rate)));
  }
  return s;
}

// Drives a processor as the play stream does: block after block of `block`
// frames, each with the block before it and the two after it in place
// (the first block's "before" is a block of silence ahead of the signal).
Samples Play(CTimeScaler& scaler, const Samples& signal, int block, double speed, int channels, int channel) {
  Samples padded(static_cast<size_t>(block * channels), 0);
  padded.insert(padded.end(), signal.begin(), signal.end());
  size_t frames = padded.size() / static_cast<size_t>(channels);
  Samples out;
  Samples part(static_cast<size_t>(block / speed) + 1);
  for (size_t at = static_cast<size_t>(block); at + 3 * static_cast<size_t>(block) <= frames; at += static_cast<size_t>(block)) {
    int n = scaler.Process(padded.data() + at * static_cast<size_t>(channels), part.data(), block, speed, channel);
    out.insert(out.end(), part.begin(), part.begin() + n);
  }
  return out;
}

// The frequency (1 Hz steps) where the spectrum of `s` peaks between lo and
// hi (Goertzel's recursion at each frequency).
double PeakFrequency(const Samples& s, int rate, double lo, double hi) {
  double best = 0, bestPower = -1;
  for (double f = lo; f <= hi; f += 1) {
    double c = 2 * std::cos(2 * std::numbers::pi * f / rate), s1 = 0, s2 = 0;
    for (int16_t x : s) {
      double s0 = x + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > bestPower) bestPower = power, best = f;
  }
  return best;
}

// The processor step by step exactly as it is described, on one channel of
// a plain array: the yardstick for the pass-wise implementation.
class StepByStep {
 public:
  StepByStep(int rate, double gain) : m_gain(gain) {
    m_n = CTimeScaler::WindowLength(rate, 0.1);
    m_hop = static_cast<int>(rate * 0.03);
    m_window = CTimeScaler::BuildWindow(rate, 0.1);
    m_slots.resize(static_cast<size_t>(m_n / m_hop));
  }
  int Process(const int16_t* in, int16_t* out, int m, double s, int c) {
    int count = static_cast<int>(m / s);
    int half = m_n / 2;
    double e = std::trunc(-half * s - (1 - s) * m_n * 0.5);
    int i = m_first ? -half : 0;
    m_first = false;
    for (; i < count; ++i) {
      if (m_hopCounter == 0) {
        for (auto& g : m_slots)
          if (!g.active) {
            g = {1, static_cast<int64_t>(std::trunc(s * static_cast<double>(m_output) + e)), 0};
            break;
          }
      }
      ++m_output;
      m_hopCounter = (m_hopCounter + 1) % m_hop;
      double weight = 0, sum = 0;
      for (auto& g : m_slots) {
        if (!g.active) continue;
        int64_t pos = g.start + g.index;
        double v = 0;
        if (pos >= 0 && pos >= m_total - m && pos < m_total + 2 * m)
          v = c < 0 ? in[pos - m_total] : in[(pos - m_total) * 2 + c];
        weight += m_window[static_cast<size_t>(g.index)];
        sum += v * m_window[static_cast<size_t>(g.index)];
        if (++g.index == m_n) g.active = 0;
      }
      if (weight > 0 && i >= 0) {
        double r = sum * m_gain / weight;
        out[i] = r > 32767 ? 32767 : r < -32768 ? -32768 : static_cast<int16_t>(r);
      }
    }
    m_total += m;
    return count;
  }

 private:
  double m_gain;
  int m_n, m_hop, m_hopCounter = 0;
  int64_t m_output = 0, m_total = 0;
  bool m_first = true;
  std::unique_ptr<double[]> m_window;
  std::vector<CTimeScaler::Grain> m_slots;
};

}  // namespace

TEST(TimeScaler, WindowHopAndSlotsOfInit) {
  struct Case {
    int rate;
    double window, hop;
    int result, length, hopSize, slots;
  } cases[] = {
      {8000, 0.1, 0.03, 1, 1226, 240, 5},  {16000, 0.1, 0.03, 1, 2452, 480, 5}, {6400, 0.1, 0.03, 1, 981, 192, 5},
      {11025, 0.1, 0.03, 1, 1690, 330, 5}, {12000, 0.1, 0.03, 1, 1839, 360, 5}, {8000, 0.2, 0.03, 1, 2452, 240, 10},
      // Refused: no window, no hop, a hop as long as the window.
      {0, 0.1, 0.03, 0, 0, 0, 0},          {8000, 0.1, 0.0, 0, 0, 0, 0},        {8000, 0.1, 0.2, 0, 0, 0, 0},
      {8000, -0.1, 0.03, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CTimeScaler scaler;
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.window << " " << c.hop);
    ASSERT_EQ(scaler.Init(c.rate, c.window, c.hop, 1.5), c.result);
    EXPECT_EQ(scaler.GetWindowLength(), c.length);
    EXPECT_EQ(scaler.GetHop(), c.hopSize);
    EXPECT_EQ(scaler.GetSlotCount(), c.slots);
  }
}

TEST(TimeScaler, RefusedInitKeepsTheWindowAndSlotsInUse) {
  CTimeScaler scaler;
  ASSERT_EQ(scaler.Init(11025, 0.1, 0.03, 1.5), 1);
  EXPECT_EQ(scaler.Init(8000, 0.1, 0.5, 1.5), 0);
  EXPECT_EQ(scaler.GetWindowLength(), 1690);
  EXPECT_EQ(scaler.GetSlotCount(), 5);
  Samples in(3 * 4000, 100), out(3000);
  EXPECT_EQ(scaler.Process(in.data() + 4000, out.data(), 4000, 1.4, -1), 2857);
}

TEST(TimeScaler, WindowIsAGaussianOverThirteenUnits) {
  auto window = CTimeScaler::BuildWindow(8000, 0.1);
  ASSERT_TRUE(window);
  EXPECT_DOUBLE_EQ(window[0], std::exp(-42.25 / 4));
  EXPECT_DOUBLE_EQ(window[613], std::exp(-std::pow(13.0 * 613 / 1226 - 6.5, 2) / 4));
  EXPECT_DOUBLE_EQ(window[613], 1.0);
  EXPECT_FALSE(CTimeScaler::BuildWindow(0, 0.1));
}

TEST(TimeScaler, OutputCountsAndPriming) {
  struct Case {
    double speed;
    int count, out;
  } cases[] = {{1.4, 4000, 2857}, {0.7, 4000, 5714}, {2.03, 4000, 1970}, {2.82, 4000, 1418},
               {1.4, 1, 0},       {2.82, 8001, 2837}, {0.7, 8000, 11428}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " x " << c.count);
    CTimeScaler scaler;
    scaler.Init(8000, 0.1, 0.03, 1.5);
    Samples in(static_cast<size_t>(3 * c.count), 500), out(static_cast<size_t>(c.out) + 1, -7);
    // The first call primes 613 steps and still writes every output value.
    EXPECT_EQ(scaler.Process(in.data() + c.count, out.data(), c.count, c.speed, -1), c.out);
    EXPECT_EQ(scaler.GetOutputCounter(), 613 + c.out);
    EXPECT_EQ(out[static_cast<size_t>(c.out)], -7);
    for (int i = 0; i < c.out; ++i) ASSERT_NE(out[static_cast<size_t>(i)], -7) << i;
    EXPECT_EQ(scaler.Process(in.data() + c.count, out.data(), c.count, c.speed, -1), c.out);
    EXPECT_EQ(scaler.GetOutputCounter(), 613 + 2 * c.out);
    EXPECT_EQ(scaler.GetInputTotal(), 2 * c.count);
  }
}

TEST(TimeScaler, RefusesWhatItCannotProcess) {
  Samples in(300, 1), out(300, -7);
  CTimeScaler never;
  EXPECT_EQ(never.Process(in.data() + 100, out.data(), 100, 1.4, -1), 0);
  CTimeScaler scaler;
  scaler.Init(8000, 0.1, 0.03, 1.5);
  for (double speed : {0.0, -1.0, std::nan("")}) EXPECT_EQ(scaler.Process(in.data() + 100, out.data(), 100, speed, -1), 0);
  EXPECT_EQ(scaler.Process(in.data() + 100, out.data(), 0, 1.4, -1), 0);
  EXPECT_EQ(scaler.Process(in.data() + 100, out.data(), -5, 1.4, -1), 0);
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(scaler.GetOutputCounter(), 0);
}

// Five slots at 8000 Hz: grains start every 240 output steps, last 1226, so
// the one due at step 1200 finds every slot busy; the next starts at 1440.
TEST(TimeScaler, GrainDueWhileEverySlotIsBusyIsSkipped) {
  CTimeScaler scaler;
  scaler.Init(8000, 0.1, 0.03, 1.5);
  const double s = 1.4;
  const double e = std::trunc(-613 * s - (1 - s) * 1226 * 0.5);
  auto startAt = [&](int step) { return static_cast<int64_t>(std::trunc(s * step + e)); };
  Samples in(4000, 0), out(1000);
  // 824 / 1.4 = 588 outputs: steps 0 .. 1200 made (613 priming + 588).
  ASSERT_EQ(scaler.Process(in.data() + 1000, out.data(), 824, s, -1), 588);
  ASSERT_EQ(scaler.GetOutputCounter(), 1201);
  auto grains = scaler.GetGrains();
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(grains[static_cast<size_t>(k)].active, 1);
    EXPECT_EQ(grains[static_cast<size_t>(k)].start, startAt(240 * k)) << k;
    EXPECT_EQ(grains[static_cast<size_t>(k)].index, 1201 - 240 * k);
  }
  // 337 / 1.4 = 240 outputs: steps up to 1440. The first grain ended at
  // step 1226; slot 0 takes the grain of step 1440.
  ASSERT_EQ(scaler.Process(in.data() + 1000, out.data(), 337, s, -1), 240);
  EXPECT_EQ(grains[0].active, 1);
  EXPECT_EQ(grains[0].start, startAt(1440));
  EXPECT_EQ(grains[0].index, 1);
  EXPECT_EQ(grains[1].start, startAt(240));
}

// The pass-wise processing adds the same terms in the same order as the
// step-by-step description, so every output value is the same, also across
// blocks, on either channel and at the edges of the readable input.
TEST(TimeScaler, MatchesTheStepByStepAlgorithmExactly) {
  struct Case {
    int rate, channels, channel, block;
  } cases[] = {{8000, 1, -1, 4000}, {16000, 1, -1, 8000}, {11025, 2, 1, 2756}, {6400, 2, 0, 1600}, {8000, 1, -1, 700}};
  for (const Case& c : cases) {
    for (double speed : kSpeeds) {
      SCOPED_TRACE(testing::Message() << c.rate << " Hz, channel " << c.channel << ", block " << c.block << ", speed " << speed);
      Samples signal = Tones(c.rate, c.block * 7, 310, 1230, c.channels);
      for (size_t i = 0; i < signal.size(); i += 37) signal[i] = static_cast<int16_t>(i % 2 ? 32767 : -32768);
      CTimeScaler scaler;
      scaler.Init(c.rate, 0.1, 0.03, 1.5);
      StepByStep reference(c.rate, 1.5);
      Samples ours(static_cast<size_t>(c.block / speed) + 1), theirs(ours.size());
      for (int b = 1; b + 3 <= 7; ++b) {
        const int16_t* at = signal.data() + static_cast<size_t>(b * c.block * c.channels);
        int n = scaler.Process(at, ours.data(), c.block, speed, c.channel);
        ASSERT_EQ(reference.Process(at, theirs.data(), c.block, speed, c.channel), n);
        ASSERT_EQ(ours, theirs) << "block " << b;
      }
    }
  }
}

// Each grain plays its input at the input's pitch. Where one grain fades
// into the next the phase steps by what the grain starts moved on, so the
// tone may come out up to half the grain rate (rate / hop / 2, 16.7 Hz)
// off; a change of pitch with the speed would be many times that.
TEST(TimeScaler, SineKeepsItsFrequencyAtEverySpeed) {
  struct Case {
    int rate, channels, channel;
    double tone;
  } cases[] = {{8000, 1, -1, 440}, {16000, 2, 1, 1000}, {6400, 1, -1, 250}};
  for (const Case& c : cases) {
    for (double speed : kSpeeds) {
      SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.tone << " Hz tone, speed " << speed);
      // The other channel carries another tone, which must not leak in.
      Samples signal = Tones(c.rate, c.rate * 3, c.channel == 1 ? 300 : c.tone, c.tone, c.channels);
      CTimeScaler scaler;
      scaler.Init(c.rate, 0.1, 0.03, 1.5);
      Samples out = Play(scaler, signal, c.rate / 2, speed, c.channels, c.channel);
      ASSERT_GT(out.size(), static_cast<size_t>(c.rate / 2));
      Samples middle(out.begin() + c.rate / 4, out.end());
      double tolerance = c.rate / (c.rate * 0.03) / 2 + 2;
      EXPECT_NEAR(PeakFrequency(middle, c.rate, c.tone / 3, std::min(c.tone * 3, c.rate / 2.0 - 50)), c.tone, tolerance);
    }
  }
}

// The voice effect filter bank: the designed coefficients, the choice of
// design by recording mode, and filtering in place.
#include "media/playback/voice_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "media/card/voice_info.h"

namespace {

using Samples = std::vector<int16_t>;

Samples Tone(double frequency, int rate, int count, double amplitude = 10000) {
  Samples s;
  for (int i = 0; i < count; ++i) s.push_back(static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate)));
  return s;
}

double Rms(const Samples& s, size_t from) {
  double sum = 0;
  for (size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(s.size() - from));
}

// |H(e^jw)| of a preset at `hz` for a design rate.
double Gain(const CVoiceEffect::Preset& p, double hz, double rate) {
  std::complex<double> num = 0, den = 1;
  for (int k = 0; k < 5; ++k) num += p.b[k] * std::polar(1.0, -2 * std::numbers::pi * hz / rate * k);
  for (int k = 0; k < 4; ++k) den -= p.f[k] * std::polar(1.0, -2 * std::numbers::pi * hz / rate * (k + 1));
  return std::abs(num / den);
}

}  // namespace

TEST(VoiceEffect, CoefficientsOfTheCheckedRows) {
  struct Row {
    int level;
    double f[4], b[5];
  } rows[] = {
      {3, {1.175125638, -0.9256487325, 0.3104213339, -0.04766255663},
       {0.03048526985, 0.1219410794, 0.1829116191, 0.1219410794, 0.03048526985}},
      {7, {2.422101012, -2.484721662, 1.324691031, -0.3333333333}, {0.09763107294, 0, -0.1952621459, 0, 0.09763107294}},
  };
  CVoiceEffect effect;
  for (const Row& r : rows) {
    const auto& p = effect.GetPreset(1, r.level);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.f[k], r.f[k], 1e-9) << "level " << r.level << " f" << k + 1;
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(p.b[k], r.b[k], 1e-9) << "level " << r.level << " b" << k;
  }
}

// Every preset of every design rate: -3 dB at its edges, gain 1 where the
// design normalises it, and the stop band well down.
TEST(VoiceEffect, EveryPresetMeetsItsDesign) {
  struct Design {
    double low, high;  // edges; high 0 for low- and high-pass
    double unity;      // where the gain is 1 (-1: the band-pass centre)
    double stop;       // a frequency far in the stop band (-1: the band-stop centre)
  } designs[] = {
      {3100, 0, 0, 7000},  {2400, 0, 0, 7000},  {1400, 0, 0, 6000},  {400, 0, -2, 30},   {600, 0, -2, 50},
      {400, 3100, -1, 30}, {400, 1400, -1, 30}, {600, 2400, -1, 50}, {800, 2000, 0, -1}, {1000, 2000, 0, -1},
  };
  CVoiceEffect effect;
  for (int set = 0; set < 3; ++set) {
    double rate = CVoiceEffect::kDesignRates[set];
    for (int level = 1; level <= 10; ++level) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, level " << level);
      const Design& d = designs[level - 1];
      const auto& p = effect.GetPreset(set, level);
      EXPECT_NEAR(Gain(p, d.low, rate), std::sqrt(0.5), 1e-9);
      if (d.high) {
        EXPECT_NEAR(Gain(p, d.high, rate), std::sqrt(0.5), 1e-9);
      }
      // The centre of a band: the geometric mean of the pre-warped edges.
      double centre = rate / std::numbers::pi *
                      std::atan(std::sqrt(std::tan(std::numbers::pi * d.low / rate) * std::tan(std::numbers::pi * d.high / rate)));
      EXPECT_NEAR(Gain(p, d.unity == -2 ? rate / 2 : d.unity == -1 ? centre : d.unity, rate), 1.0, 1e-9);
      if (set == 2) {
        EXPECT_LT(Gain(p, d.stop == -1 ? centre : d.stop, rate), 0.05);
      }
    }
  }
}

TEST(VoiceEffect, ModeChoosesTheDesign) {
  struct Case {
    int kind, mode, set;
  } cases[] = {
      {kCodecAdpcm2, kModeHQ, 2}, {kCodecAdpcm2, kModeSP, 1},    {kCodecAdpcm2, kModeLP, 0},
      {kCodecAdpcm1, kModeLP, 0}, {kCodecG726, kModeLP, 1},      {kCodecG726, kModeSP, 1},
      {kCodecTrc, kModeFQ, 1},    {kCodecTrc, kModeHQ, 2},       {kCodecTrc, kModeLP, 0},
      {kCodecTrcRecorder, kModeFQ, 2}, {kCodecStrc, kModeFQ, 2}, {kCodecStrcRecorder, kModeFQ, 2},
  };
  CVoiceEffect effect;
  for (const Case& c : cases) {
    effect.Reset(c.kind, c.mode);
    EXPECT_EQ(effect.GetDesignSet(), c.set) << "kind " << c.kind << " mode " << c.mode;
  }
}

TEST(VoiceEffect, LevelsOutsideOneToTenLeaveTheSoundAlone) {
  CVoiceEffect effect;
  effect.Reset(kCodecAdpcm2, kModeSP);
  Samples tone = Tone(700, 8000, 400, 9999);
  for (int level : {0, 11, -1}) {
    Samples s = tone;
    effect.Process(s.data(), static_cast<int>(s.size()), level, 1);
    EXPECT_EQ(s, tone) << level;
  }
}

TEST(VoiceEffect, Level3At8000HzPassesSpeechAndCutsHighTones) {
  CVoiceEffect effect;
  effect.Reset(kCodecAdpcm2, kModeSP);
  Samples low = Tone(500, 8000, 4000), high = Tone(3000, 8000, 4000);
  effect.Process(low.data(), 4000, 3, 1);
  effect.Reset(kCodecAdpcm2, kModeSP);
  effect.Process(high.data(), 4000, 3, 1);
  double full = 10000 / std::sqrt(2.0);
  EXPECT_NEAR(Rms(low, 400) / full, 1.0, 0.02);
  EXPECT_LT(Rms(high, 400) / full, 0.01);
}

TEST(VoiceEffect, OutputIsEvenAndLimitedWithoutWrapping) {
  CVoiceEffect effect;
  for (int level = 1; level <= 10; ++level) {
    effect.Reset(kCodecAdpcm2, kModeSP);
    Samples s = Tone(450, 8000, 2000, 12000);
    effect.Process(s.data(), 2000, level, 1);
    for (int16_t v : s) ASSERT_EQ(v % 2, 0) << "level " << level;
  }
  // A full-scale step overshoots through the low-pass: the peak is held at
  // the limit, never wrapped to the other sign.
  for (int16_t full : {int16_t(32767), int16_t(-32768)}) {
    effect.Reset(kCodecAdpcm2, kModeSP);
    Samples step(200, full);
    effect.Process(step.data(), 200, 3, 1);
    for (size_t i = 5; i < step.size(); ++i) ASSERT_EQ(step[i] > 0, full > 0) << i;
    EXPECT_EQ(*std::max_element(step.begin(), step.end(), [](int a, int b) { return std::abs(a) < std::abs(b); }),
              full > 0 ? 32767 : -32768);
  }
}

// The state runs on across calls and per channel: filtering in pieces, or
// one channel of an interleaved buffer, gives what one mono call gives.
TEST(VoiceEffect, StateRunsOnAcrossCallsAndPerChannel) {
  Samples tone = Tone(900, 8000, 1001), zeros(1001, 0);
  CVoiceEffect effect;
  effect.Reset(kCodecAdpcm2, kModeSP);
  Samples whole = tone;
  effect.Process(whole.data(), 1001, 6, 1);

  effect.Reset(kCodecAdpcm2, kModeSP);
  Samples pieces = tone;
  effect.Process(pieces.data(), 333, 6, 1);
  effect.Process(pieces.data() + 333, 668, 6, 1);
  EXPECT_EQ(pieces, whole);

  effect.Reset(kCodecAdpcm2, kModeSP);
  Samples stereo;
  for (size_t i = 0; i < tone.size(); ++i) stereo.push_back(zeros[i]), stereo.push_back(tone[i]);
  effect.Process(stereo.data(), 1000, 6, 2);
  effect.Process(stereo.data() + 1000, 1002, 6, 2);
  for (size_t i = 0; i < tone.size(); ++i) {
    ASSERT_EQ(stereo[2 * i], 0) << i;
    ASSERT_EQ(stereo[2 * i + 1], whole[i]) << i;
  }

  // Reset clears the state: the same input gives the same output again.
  effect.Reset(kCodecAdpcm2, kModeSP);
  Samples again = tone;
  effect.Process(again.data(), 1001, 6, 1);
  EXPECT_EQ(again, whole);
}

TEST(VoiceEffect, TwoChannelsFilterWholeFramesOnly) {
  CVoiceEffect effect;
  effect.Reset(kCodecStrc, kModeHQ);
  Samples s = {3000, -3000, 3000, -3000, 3000, -3000, 1235};
  effect.Process(s.data(), 7, 4, 2);
  EXPECT_EQ(s[6], 1235);
  EXPECT_NE(s[0], 3000);
}

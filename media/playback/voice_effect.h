// The player's voice effect: ten fixed fourth-order Butterworth filters
// (digital, by the bilinear transform with pre-warped edges), chosen by the
// effect level 1 to 10, run in place over every buffer of decoded recording
// sound. Each level has a design for 6400, 8000 and 16000 Hz; the recording
// mode, not its actual rate, picks the design.
//
//  level  filter      edges (Hz)      level  filter      edges (Hz)
//   1     low-pass    3100             6     band-pass   400 - 3100
//   2     low-pass    2400             7     band-pass   400 - 1400
//   3     low-pass    1400             8     band-pass   600 - 2400
//   4     high-pass    400             9     band-stop   800 - 2000
//   5     high-pass    600            10     band-stop  1000 - 2000
//
// The filter state runs on from one buffer to the next and is cleared only
// by Reset, when a recording is opened; changing the level switches the
// coefficients and keeps the state.
#pragma once
#include <cstdint>

class CVoiceEffect {
 public:
  static constexpr int kLevels = 10;
  static constexpr int kDesignRates[3] = {6400, 8000, 16000};

  // One preset: the feedback coefficients f1..f4 (the filter's denominator
  // a1..a4 with their signs inverted) and the feed-forward b0..b4.
  struct Preset {
    double f[4];
    double b[5];
  };

  static CVoiceEffect& GetInstance();

  // Computes the 30 presets.
  CVoiceEffect();
  virtual ~CVoiceEffect() = default;

  // Stores the recording's CodecKind and RecMode and clears the state of
  // both channels.
  void Reset(int codecKind, int recMode);

  // Filters `count` samples in place with preset `level`; a level outside
  // 1 to 10 leaves them untouched. With `channels` 2 the samples are
  // interleaved left, right and count / 2 whole frames are filtered, each
  // channel with its own state. Each output is the filter's value
  // truncated toward zero with bit 0 cleared, limited to 16 bits.
  void Process(int16_t* samples, int count, int level, int channels);

  // The design the stored mode picks: 0 for 6400 Hz, 1 for 8000 Hz, 2 for
  // 16000 Hz.
  int GetDesignSet() const;
  // The preset of a design set (0..2) and level (1..10).
  const Preset& GetPreset(int set, int level) const { return m_presets[set][level - 1]; }

 private:
  Preset m_presets[3][kLevels];
  double m_state[2][5] = {};  // s1..s4 per channel (and a fifth that stays 0)
  int m_nCodecKind = 0;
  int m_nMode = 0;
};

// Converts blocks of PCM between sample rates (cubic interpolation), 8 and
// 16 bits, and mono and stereo, as a stream: each call keeps its last input
// samples and the place between two input samples where the next output
// sample falls, so that the blocks come out as one call over all of them
// would give (input length x output rate / input rate samples, rounded up).
#pragma once
#include <cstdint>

class CPcmConverter {
 public:
  // Samples per channel one call converts at a changing rate (the buffer
  // behind the three history samples); more are cut off.
  static constexpr int kMaxSamples = 65533;

  CPcmConverter() = default;
  virtual ~CPcmConverter() = default;

  // Stores the formats, clears the histories, starts at the first sample
  // and sets the step (input rate / output rate). Returns the read step:
  // how many input samples to read per output sample wanted (the step,
  // except for a few pairs of rates).
  double Setup(int inRate, int inChannels, int inBits, int outRate, int outChannels, int outBits);
  // Converts `count` 2-byte units of input (input bytes / 2) into `output`.
  // The input is work space and is changed; 8-bit input needs room for
  // twice its bytes. Returns the number of samples written (of the output
  // width; over all channels).
  int Convert(void* input, void* output, int count);

  double GetStep() const { return m_dStep; }
  // At a step of exactly 2 or 1/2 (16 kHz to 8 kHz and back) the cubic's
  // weights are the same for every sample, worked out once; this sends
  // those steps through the general interpolation too (tests and
  // benchmarks compare the two). The output is the same either way.
  void UseGeneralPath(bool general) { m_bGeneralOnly = general; }

 private:
  // Output samples whose place lies within `frames` new samples.
  int OutputCount(int frames) const;
  // Interpolates `channel` (history, then the new samples) at the step from
  // the carried place into every `stride`-th place of out, `count` samples.
  void Interpolate(const int16_t* channel, int count, int16_t* out, int stride) const;
  // The same at a step of 2 (every other sample, where the cubic's weight
  // is 1 on one sample) and of 1/2 (the samples, and between them the
  // cubic's weights -1/8, 5/8, 5/8, -1/8).
  void Halve(const int16_t* channel, int count, int16_t* out, int stride) const;
  void Double(const int16_t* channel, int count, int16_t* out, int stride) const;
  // The carried place after `count` outputs over `frames` new samples.
  void Advance(int frames, int count);
  // The last three of the history and the samples (every `stride`-th)
  // become the history.
  static void KeepHistory(int16_t* area, const int16_t* samples, int frames, int stride);

  int16_t m_left[kMaxSamples + 3] = {};
  int16_t m_right[kMaxSamples + 3] = {};
  double m_dStep = 1;
  // The step as a fraction of whole numbers, and the place of the next
  // output sample in units of 1 / m_nStepDen from the start of the area
  // (history included) the next block fills: exact, so no sample is lost or
  // gained between blocks however many there are.
  int64_t m_nStepNum = 1, m_nStepDen = 1;
  int64_t m_nPlace = 0;
  int m_nInRate = 0, m_nOutRate = 0;
  int m_nInBits = 16, m_nOutBits = 16;
  int m_nInChannels = 1, m_nOutChannels = 1;
  bool m_bGeneralOnly = false;
};

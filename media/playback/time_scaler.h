// Changes the playing speed of 16-bit PCM without changing its pitch: short
// Gaussian-windowed grains of the input are started at the speed's pace
// through the input and played at their own pitch; the output is the
// weight-normalised sum of the grains that overlap, times a gain.
//
// The play stream keeps one processor per channel (GetLeftResampler for
// one-channel sound or the left channel, GetRightResampler for the right)
// and hands each block with its neighbours readable. Positions count per channel: with two channels a position is a
// frame and the processor reads one value of each frame.
//
// No locks of its own: the caller keeps Init and Process apart.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

class CTimeScaler {
 public:
  // Window length of a rate and window ratio: trunc(rate x ratio x
  // 1.533018867924528), computed in double precision.
  static int WindowLength(int sampleRate, double windowRatio);
  // A window of WindowLength entries, exp(-(13 i / n - 6.5)^2 / 4): a
  // Gaussian over [-6.5, 6.5). Empty for a length of 0 or less.
  static std::unique_ptr<double[]> BuildWindow(int sampleRate, double windowRatio);

  // One grain slot.
  struct Grain {
    int active = 0;
    int64_t start = 0;  // input position of the grain's first sample
    int index = 0;      // next window entry
  };

  // Builds the windows of 6400, 8000 and 16000 Hz at window ratio 0.1.
  CTimeScaler();
  virtual ~CTimeScaler();
  CTimeScaler(const CTimeScaler&) = delete;
  CTimeScaler& operator=(const CTimeScaler&) = delete;

  // Restarts the grain timeline: counters at 0, every slot free, priming on
  // the next Process. Window length n as above, hop = trunc(rate x
  // hopRatio) output samples between grain starts, n / hop slots. Returns
  // 1, or 0 (window and slots as they were) when n <= 0, hop <= 0 or
  // hop >= n. The play stream passes (rate, 0.1, 0.03, 1.5).
  int Init(int sampleRate, double windowRatio, double hopRatio, double gain);

  // Turns `count` input samples at `input` into trunc(count / speed) output
  // samples at `output` and returns that number. `channel` is -1 for
  // one-channel data, 0 or 1 for the left or right value of interleaved
  // two-channel data. The `count` positions before `input` and the `count`
  // after the block must be readable (the play stream has two blocks after
  // it in place); what lies before the first block since Init counts as
  // silence. The first call after Init primes the grains for n / 2 steps
  // before it writes. Returns 0, writing nothing, for a count of 0 or less,
  // a speed that is not above 0, or a processor that was never initialised.
  int Process(const int16_t* input, int16_t* output, int count, double speed, int channel);

  int GetWindowLength() const { return m_nLength; }
  int GetHop() const { return m_nHop; }
  int GetSlotCount() const { return m_nCount; }
  // The grain slots in slot order and the output steps made since Init
  // (priming included): what a test looks at to see which grains started.
  std::span<const Grain> GetGrains() const { return {m_slots.get(), static_cast<size_t>(m_nCount)}; }
  int64_t GetOutputCounter() const { return m_nOutput; }
  int64_t GetInputTotal() const { return m_nInputTotal; }

 private:
  std::unique_ptr<double[]> m_windows[3];  // 6400, 8000, 16000 Hz at ratio 0.1
  std::unique_ptr<double[]> m_ownWindow;   // any other rate or ratio
  const double* m_window = nullptr;        // the one in use
  std::unique_ptr<Grain[]> m_slots;
  double m_dGain = 1;
  int m_nHop = 0;
  int m_nLength = 0;
  int m_nCount = 0;
  int m_nHopCounter = 0;
  int64_t m_nOutput = 0;
  int64_t m_nInputTotal = 0;
  bool m_bFirstCall = true;
};

// The processors of the left (or only) and the right channel.
CTimeScaler& GetLeftResampler();
CTimeScaler& GetRightResampler();

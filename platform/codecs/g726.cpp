#include "platform/codecs/g726.h"

#include <cstdlib>

namespace orv {
namespace {

// Tables of the standard per code: log of the quantized difference, the
// scale factor's step (times 32) and the speed control's input.
struct Tables {
  const int16_t* dqln;
  const int32_t* wi;
  const int16_t* fi;
  const int16_t* thresholds;  // decision levels of the quantizer
  int levels;                 // how many of them
};

constexpr int16_t kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int32_t kWi32[16] = {-384, 576, 1312, 2048, 3584, 6336, 11360, 35904,
                               35904, 11360, 6336, 3584, 2048, 1312, 576, -384};
constexpr int16_t kFi32[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00,
                               0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};
constexpr int16_t kThresholds32[7] = {-124, 80, 178, 246, 300, 349, 400};

constexpr int16_t kDqln16[4] = {116, 365, 365, 116};
constexpr int32_t kWi16[4] = {-704, 14048, 14048, -704};
constexpr int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};
constexpr int16_t kThresholds16[1] = {261};

// Position of the highest bit set plus one; 0 for 0 (the standard's
// exponent of a magnitude).
inline int Exponent(unsigned value) { return value ? 32 - __builtin_clz(value) : 0; }

// Multiplies a predictor coefficient by a signal in the 4-bit exponent,
// 6-bit mantissa form. The standard's two shifts (left for a positive
// exponent, right for a negative one) are one right shift of the mantissa
// moved 16 bits up, and the coefficient's mantissa is its magnitude moved
// to 6 bits: no branches.
inline int FMult(int an, int srn) {
  int anmag = an > 0 ? an : ((-an) & 0x1FFF);
  int exponent = Exponent(static_cast<unsigned>(anmag));  // the standard's exponent + 6
  int anmant = anmag ? (anmag << 6) >> exponent : 32;
  int wanexp = exponent + ((srn >> 6) & 0xF) - 19;
  uint32_t wanmant = static_cast<uint32_t>((anmant * (srn & 0x3F) + 0x30) >> 4);
  int retval = static_cast<int>(((static_cast<uint64_t>(wanmant) << 16) >> (16 - wanexp)) & 0x7FFF);
  return (an ^ srn) < 0 ? -retval : retval;
}

inline int PredictorZero(const G726Coder::State& s) {
  int sezi = FMult(s.b[0] >> 2, s.dq[0]);
  for (int i = 1; i < 6; ++i) sezi += FMult(s.b[i] >> 2, s.dq[i]);
  return sezi;
}

inline int PredictorPole(const G726Coder::State& s) {
  return FMult(s.a[1] >> 2, s.sr[1]) + FMult(s.a[0] >> 2, s.sr[0]);
}

inline int StepSize(const G726Coder::State& s) {
  if (s.ap >= 256) return s.yu;
  int y = s.yl >> 6;
  int dif = s.yu - y;
  int al = s.ap >> 2;
  if (dif > 0) y += (dif * al) >> 6;
  else if (dif < 0) y += (dif * al + 0x3F) >> 6;
  return y;
}

// The quantizer's decision for every normalized log difference, worked out
// once from the decision levels: dln runs from -1280 (y at its largest)
// to 2047 - 136 (y at its smallest).
constexpr int kDlnLowest = -2048, kDlnCount = 4096;

template <int Bits>
struct DecisionTable {
  int8_t level[kDlnCount];
  explicit DecisionTable(const Tables& t) {
    for (int k = 0; k < kDlnCount; ++k) {
      int i = 0;
      while (i < t.levels && kDlnLowest + k >= t.thresholds[i]) ++i;
      level[k] = static_cast<int8_t>(i);
    }
  }
};

template <int Bits>
inline int Quantize(int d, int y, const DecisionTable<Bits>& table, int levels) {
  int16_t dqm = static_cast<int16_t>(std::abs(d));
  int16_t exp = static_cast<int16_t>(Exponent(static_cast<unsigned>(dqm >> 1)));
  int16_t mant = static_cast<int16_t>(((dqm << 7) >> exp) & 0x7F);
  int16_t dl = static_cast<int16_t>((exp << 7) + mant);
  int16_t dln = static_cast<int16_t>(dl - static_cast<int16_t>(y >> 2));
  int i = table.level[dln - kDlnLowest];
  if (d < 0) return (levels << 1) + 1 - i;
  // With an odd number of levels the code 0 is left out: its place is
  // taken by the code of the smallest positive difference.
  if (i == 0 && Bits == 4) return (1 << Bits) - 1;
  return i;
}

inline int Reconstruct(int sign, int dqln, int y) {
  int16_t dql = static_cast<int16_t>(dqln + (y >> 2));
  if (dql < 0) return sign ? -0x8000 : 0;
  int16_t dex = static_cast<int16_t>((dql >> 7) & 15);
  int16_t dqt = static_cast<int16_t>(128 + (dql & 127));
  int16_t dq = static_cast<int16_t>((dqt << 7) >> (14 - dex));
  return sign ? (dq - 0x8000) : dq;
}

// A magnitude in the 4-bit exponent, 6-bit mantissa form.
inline int16_t FloatOf(int mag) {
  int exp = Exponent(static_cast<unsigned>(mag));
  return static_cast<int16_t>((exp << 6) + ((mag << 6) >> exp));
}

inline void Update(G726Coder::State& s, int y, int wi, int fi, int dq, int sr, int dqsez) {
  int16_t pk0 = dqsez < 0 ? 1 : 0;
  int16_t mag = static_cast<int16_t>(dq & 0x7FFF);
  // Transition detector.
  int16_t ylint = static_cast<int16_t>(s.yl >> 15);
  int16_t ylfrac = static_cast<int16_t>((s.yl >> 10) & 0x1F);
  int16_t thr1 = static_cast<int16_t>((32 + ylfrac) << ylint);
  int16_t thr2 = static_cast<int16_t>(ylint > 9 ? 31 << 10 : thr1);
  int16_t dqthr = static_cast<int16_t>((thr2 + (thr2 >> 1)) >> 1);
  int tr = s.td != 0 && mag > dqthr ? 1 : 0;

  // Quantizer scale factor adaptation.
  int yu = y + ((wi - y) >> 5);
  if (yu < 544) yu = 544;
  else if (yu > 5120) yu = 5120;
  s.yu = static_cast<int16_t>(yu);
  s.yl += s.yu + ((-s.yl) >> 6);

  // Adaptive predictor coefficients.
  int16_t a2p = 0;
  if (tr) {
    s.a[0] = s.a[1] = 0;
    for (int16_t& b : s.b) b = 0;
  } else {
    int16_t pks1 = static_cast<int16_t>(pk0 ^ s.pk[0]);
    a2p = static_cast<int16_t>(s.a[1] - (s.a[1] >> 7));
    if (dqsez != 0) {
      int16_t fa1 = pks1 ? s.a[0] : static_cast<int16_t>(-s.a[0]);
      if (fa1 < -8191) a2p = static_cast<int16_t>(a2p - 0x100);
      else if (fa1 > 8191) a2p = static_cast<int16_t>(a2p + 0xFF);
      else a2p = static_cast<int16_t>(a2p + (fa1 >> 5));
      if (pk0 ^ s.pk[1]) {
        if (a2p <= -12160) a2p = -12288;
        else if (a2p >= 12416) a2p = 12288;
        else a2p = static_cast<int16_t>(a2p - 0x80);
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p = static_cast<int16_t>(a2p + 0x80);
      }
    }
    s.a[1] = a2p;
    s.a[0] = static_cast<int16_t>(s.a[0] - (s.a[0] >> 8));
    if (dqsez != 0) s.a[0] = static_cast<int16_t>(pks1 == 0 ? s.a[0] + 192 : s.a[0] - 192);
    int16_t a1ul = static_cast<int16_t>(15360 - a2p);
    if (s.a[0] < -a1ul) s.a[0] = static_cast<int16_t>(-a1ul);
    else if (s.a[0] > a1ul) s.a[0] = a1ul;
    for (int i = 0; i < 6; ++i) {
      s.b[i] = static_cast<int16_t>(s.b[i] - (s.b[i] >> 8));
      if (dq & 0x7FFF) s.b[i] = static_cast<int16_t>((dq ^ s.dq[i]) >= 0 ? s.b[i] + 128 : s.b[i] - 128);
    }
  }

  for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  if (mag == 0) s.dq[0] = static_cast<int16_t>(dq >= 0 ? 0x20 : 0xFC20);
  else s.dq[0] = static_cast<int16_t>(dq >= 0 ? FloatOf(mag) : FloatOf(mag) - 0x400);

  s.sr[1] = s.sr[0];
  if (sr == 0) s.sr[0] = 0x20;
  else if (sr > 0) s.sr[0] = FloatOf(sr);
  else if (sr > -32768) s.sr[0] = static_cast<int16_t>(FloatOf(-sr) - 0x400);
  else s.sr[0] = static_cast<int16_t>(0xFC20);

  s.pk[1] = s.pk[0];
  s.pk[0] = pk0;

  // Tone detector.
  s.td = !tr && a2p < -11776 ? 1 : 0;

  // Adaptation speed control.
  s.dms = static_cast<int16_t>(s.dms + ((fi - s.dms) >> 5));
  s.dml = static_cast<int16_t>(s.dml + (((fi << 2) - s.dml) >> 7));
  if (tr) s.ap = 256;
  else if (y < 1536 || s.td || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
    s.ap = static_cast<int16_t>(s.ap + ((0x200 - s.ap) >> 4));
  else
    s.ap = static_cast<int16_t>(s.ap + ((-s.ap) >> 4));
}

constexpr Tables kTables32{kDqln32, kWi32, kFi32, kThresholds32, 7};
constexpr Tables kTables16{kDqln16, kWi16, kFi16, kThresholds16, 1};

template <int Bits>
constexpr const Tables& TablesFor() {
  return Bits == 4 ? kTables32 : kTables16;
}

template <int Bits>
const DecisionTable<Bits>& DecisionsFor() {
  static const DecisionTable<Bits> table(TablesFor<Bits>());
  return table;
}

// One sample through the coder: sl is the 14-bit input; returns the code.
template <int Bits>
inline int EncodeSample(G726Coder::State& s, int sl, const DecisionTable<Bits>& decisions) {
  const Tables& t = TablesFor<Bits>();
  // Every intermediate value is a 16-bit word, wrapping as one.
  int16_t sezi = static_cast<int16_t>(PredictorZero(s));
  int16_t sez = static_cast<int16_t>(sezi >> 1);
  int16_t sei = static_cast<int16_t>(sezi + PredictorPole(s));
  int16_t se = static_cast<int16_t>(sei >> 1);
  int16_t d = static_cast<int16_t>(sl - se);
  int16_t y = static_cast<int16_t>(StepSize(s));
  int code = Quantize<Bits>(d, y, decisions, t.levels);
  int16_t dq = static_cast<int16_t>(Reconstruct(code & (1 << (Bits - 1)), t.dqln[code], y));
  int16_t sr = static_cast<int16_t>(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  int16_t dqsez = static_cast<int16_t>(sr + sez - se);
  Update(s, y, t.wi[code], t.fi[code], dq, sr, dqsez);
  return code;
}

// One code through the decoder; returns the 14-bit reconstructed signal.
template <int Bits>
inline int DecodeSample(G726Coder::State& s, int code) {
  const Tables& t = TablesFor<Bits>();
  int16_t sezi = static_cast<int16_t>(PredictorZero(s));
  int16_t sez = static_cast<int16_t>(sezi >> 1);
  int16_t sei = static_cast<int16_t>(sezi + PredictorPole(s));
  int16_t se = static_cast<int16_t>(sei >> 1);
  int16_t y = static_cast<int16_t>(StepSize(s));
  int16_t dq = static_cast<int16_t>(Reconstruct(code & (1 << (Bits - 1)), t.dqln[code], y));
  int16_t sr = static_cast<int16_t>(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  int16_t dqsez = static_cast<int16_t>(sr - se + sez);
  Update(s, y, t.wi[code], t.fi[code], dq, sr, dqsez);
  return sr;
}

template <int Bits>
int EncodeAll(G726Coder::State& state, uint32_t& buffer, int& buffered, uint8_t* data, const int16_t* pcm,
              int count) {
  // The coder runs on a local copy: the bytes written could alias it.
  G726Coder::State s = state;
  const DecisionTable<Bits>& decisions = DecisionsFor<Bits>();
  uint32_t bits = buffer;
  int held = buffered;
  int bytes = 0;
  for (int i = 0; i < count; ++i) {
    bits = (bits << Bits) | static_cast<uint32_t>(EncodeSample<Bits>(s, pcm[i] >> 2, decisions));
    held += Bits;
    if (held >= 8) {
      held -= 8;
      data[bytes++] = static_cast<uint8_t>(bits >> held);
    }
  }
  state = s;
  buffer = bits & ((1u << held) - 1);
  buffered = held;
  return bytes;
}

template <int Bits>
int DecodeAll(G726Coder::State& state, uint32_t& buffer, int& buffered, int16_t* pcm, const uint8_t* data,
              int count) {
  G726Coder::State s = state;
  uint32_t bits = buffer;
  int held = buffered;
  int samples = 0;
  constexpr uint32_t kMask = (1u << Bits) - 1;
  for (int i = 0;;) {
    if (held < Bits) {
      if (i >= count) break;
      bits = (bits << 8) | data[i++];
      held += 8;
    }
    held -= Bits;
    int code = static_cast<int>((bits >> held) & kMask);
    pcm[samples++] = static_cast<int16_t>(DecodeSample<Bits>(s, code) << 2);
  }
  state = s;
  buffer = bits & ((1u << held) - 1);
  buffered = held;
  return samples;
}

}  // namespace

G726Coder::G726Coder(int bitRate) : m_nBits(bitRate == 16000 ? 2 : 4) { Reset(); }

void G726Coder::Reset() {
  m_state = State{};
  m_state.yl = 34816;
  m_state.yu = 544;
  for (int i = 0; i < 2; ++i) m_state.sr[i] = 32;
  for (int i = 0; i < 6; ++i) m_state.dq[i] = 32;
  m_bitBuffer = 0;
  m_nBufferedBits = 0;
}

int G726Coder::Encode(uint8_t* data, const int16_t* pcm, int count) {
  if (count <= 0) return 0;
  return m_nBits == 2 ? EncodeAll<2>(m_state, m_bitBuffer, m_nBufferedBits, data, pcm, count)
                      : EncodeAll<4>(m_state, m_bitBuffer, m_nBufferedBits, data, pcm, count);
}

int G726Coder::Decode(int16_t* pcm, const uint8_t* data, int count) {
  if (count <= 0) return 0;
  return m_nBits == 2 ? DecodeAll<2>(m_state, m_bitBuffer, m_nBufferedBits, pcm, data, count)
                      : DecodeAll<4>(m_state, m_bitBuffer, m_nBufferedBits, pcm, data, count);
}

}  // namespace orv

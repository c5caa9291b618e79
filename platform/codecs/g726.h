// ITU-T G.726 ADPCM at 32 kbit/s (4-bit codes) and 16 kbit/s (2-bit codes)
// on 16-bit linear samples, as the card format stores it: codes packed into
// bytes with the first code in the high bits. The coder's state runs on from
// call to call, and so does a part of a byte: a call that ends between two
// bytes keeps the codes it has and goes on with them in the next call.
//
// The arithmetic follows the standard's fixed-point description step for
// step (16-bit words, the same truncations), so that a file coded here
// decodes to the same samples in any conforming coder.
#pragma once
#include <cstdint>

namespace orv {

class G726Coder {
 public:
  // bitRate: 16000 or 32000; any other rate gives 32000.
  explicit G726Coder(int bitRate = 32000);
  int BitRate() const { return m_nBits == 2 ? 16000 : 32000; }
  // Back to the state of a new coder.
  void Reset();

  // Codes `count` samples; returns the whole bytes written into data (at
  // most (count * bits + 7) / 8 plus one for a part left from before).
  int Encode(uint8_t* data, const int16_t* pcm, int count);
  // Decodes `count` bytes; returns the samples written into pcm (at most
  // count * 8 / bits plus the codes of a part left from before).
  int Decode(int16_t* pcm, const uint8_t* data, int count);

  // The adaptive quantizer and predictor of the standard.
  struct State {
    int32_t yl;
    int16_t yu, dms, dml, ap;
    // The predictor's coefficients (poles, then zeros) and the signals
    // they multiply, in the same order: the AVX2 build loads each as one row.
    int16_t a[2], b[6], sr[2], dq[6], pk[2];
    int td;
  };

 private:
  int m_nBits;
  State m_state;
  uint32_t m_bitBuffer = 0;  // codes not yet in a whole byte (encoder) or bits not yet decoded
  int m_nBufferedBits = 0;
};

// The coders' inner loops: the build for processors with AVX2 where this one
// has it (chosen at run time), else the portable build. Both give the same
// bytes and samples; tests run each.
enum class G726Path { Portable, Avx2 };
bool G726PathAvailable(G726Path path);
// Chooses the path for every coder; false (nothing changed) when the
// processor lacks it.
bool SetG726Path(G726Path path);
G726Path CurrentG726Path();

}  // namespace orv

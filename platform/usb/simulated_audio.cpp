// Audio for the simulated recorder, coded and laid out as the recorder
// holds it.
#include <cmath>
#include <cstring>

#include "platform/codecs/adpcm_dll.h"
#include "platform/codecs/codec_library.h"
#include "platform/codecs/trc.h"
#include "platform/usb/simulated_recorder.h"

namespace orv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLevel = 6000;

// A tone that swells and fades twice a second, so it is heard as beeps.
std::vector<int16_t> Tone(int rate, size_t samples, double hz) {
  std::vector<int16_t> pcm(samples);
  for (size_t i = 0; i < samples; ++i) {
    double t = static_cast<double>(i) / rate;
    double swell = 0.5 - 0.5 * std::cos(2 * kPi * 2 * t);
    pcm[i] = static_cast<int16_t>(std::lround(kLevel * swell * std::sin(2 * kPi * hz * t)));
  }
  return pcm;
}

// ADPCM1: one code a sample, packed two to a byte high nibble first, or
// four to a byte lowest bits first in the long-play mode (code 0).
std::vector<uint8_t> Adpcm(int modeCode, double seconds, double hz) {
  const bool twoBit = modeCode == 0;
  const int rate = modeCode == 0 ? 5000 : modeCode == 1 ? 8000 : 16000;
  const size_t perByte = twoBit ? 4 : 2;
  size_t samples = static_cast<size_t>(seconds * rate) / perByte * perByte;
  std::vector<int16_t> pcm = Tone(rate, samples, hz);
  std::vector<uint8_t> codes(samples), out(samples / perByte);
  AdpcmHandle coder = adpcmOpen();
  if (!coder) return out;
  AdpcmWaveFormat format;
  format.samplesPerSec = static_cast<uint32_t>(rate);
  format.avgBytesPerSec = 2 * format.samplesPerSec;
  adpcmReset(coder.get(), format, twoBit ? kAdpcmCode2Bit : kAdpcmCode4Bit);
  adpcmEnc(coder.get(), pcm.data(), codes.data(), static_cast<int>(2 * samples));
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* c = &codes[i * perByte];
    out[i] = twoBit ? static_cast<uint8_t>(c[0] | c[1] << 2 | c[2] << 4 | c[3] << 6) : static_cast<uint8_t>(c[0] << 4 | c[1]);
  }
  return out;
}

// TRC (codes 0 to 2) and STRC (8 to 10): frames of 160 samples a channel
// (a stereo pair is the left frame, then the right) filling the
// recorder's blocks. Blocks of 512 bytes end in 0xFF padding; in SP and
// in STRC HQ the first and last block of every 32 hold no audio in their
// tail, which the recorder leaves as zeros.
std::vector<uint8_t> Trc(int modeCode, double seconds, double hz) {
  const bool stereo = modeCode >= 8;
  const int mode = modeCode & 7;  // 0 SP, 1 FQ, 2 HQ
  const int rateCode = mode == 0 ? kTrcRateSP : mode == 1 ? kTrcRateFQ : kTrcRateHQ;
  const int rate = mode == 2 ? 12000 : 8000;
  const size_t block = mode == 0 || (stereo && mode == 2) ? 528 : 512;
  const size_t tail = mode == 0 ? 506 : stereo && mode == 2 ? 480 : block;
  const size_t frame = static_cast<size_t>(TrcFrameBytes(rateCode));
  const size_t pair = stereo ? 2 * frame : frame;
  const size_t frames = static_cast<size_t>(seconds * rate) / kTrcFrameSamples;

  std::vector<int16_t> left = Tone(rate, frames * kTrcFrameSamples, hz);
  std::vector<int16_t> right = Tone(rate, frames * kTrcFrameSamples, hz * 1.5);
  TrcHandle l = trcOpen(kTrcLeftLibrary), r = trcOpen(kTrcRightLibrary);
  std::vector<uint8_t> out;
  if (!l || !r) return out;
  vInitEncoder(l.get());
  vInitEncoder(r.get());
  for (size_t done = 0, c = 0; done < frames; ++c) {
    size_t start = out.size();
    out.resize(start + block, 0xFF);
    const size_t room = c % 32 == 0 || c % 32 == 31 ? tail : block;
    size_t at = 0;
    for (; at + pair <= room && done < frames; at += pair, ++done) {
      const int16_t* pcm = &left[done * kTrcFrameSamples];
      vEncode(l.get(), pcm, &out[start + at], rateCode, 0);
      if (stereo) vEncode(r.get(), &right[done * kTrcFrameSamples], &out[start + at + frame], rateCode, 0);
    }
    if (done == frames) {
      out.resize(start + at);  // the last block ends after its last frame
      break;
    }
    if (room < block) std::memset(&out[start + room], 0, block - room);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> MakeRecorderAudio(int recorderType, int modeCode, double seconds, double toneHz) {
  if (seconds <= 0) return {};
  if (recorderType == 1) return Adpcm(modeCode, seconds, toneHz);
  return Trc(modeCode, seconds, toneHz);
}

}  // namespace orv

/*
 * Checks the codec libraries through their public entry points: opening and missing libraries,
 * separate state per instance, blocks that stand alone, bounded answers to damaged input, and the
 * frame marks of the trc coder. The Encode helpers take a coder that the test has opened and
 * prepared, and they leave its state running, so a test can code a signal in pieces. Signals and
 * noise are generated from fixed arguments and seeds, while the older trc recordings come from
 * stored tables with a stored signal-to-noise figure.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "platform/codecs/adpcm_dll.h"
#include "platform/codecs/codec_library.h"
#include "platform/codecs/ml2302.h"
#include "platform/codecs/tests/speech_signal.h"
#include "platform/codecs/tests/trc_first_version_frames.h"
#include "platform/codecs/trc.h"

using namespace orv;
using orv::test::SpeechSignal;

namespace {

// Channels, block align and sample size keep their defaults of mono 16-bit, hence two bytes per
// sample in the byte rate.
AdpcmWaveFormat Format(uint32_t rate) {
  AdpcmWaveFormat format;
  format.samplesPerSec = rate;
  format.avgBytesPerSec = 2 * rate;
  return format;
}

// Encodes `pcm` in one go with a fresh coder of each library.
std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcm, AdpcmInstance* coder) {
  std::vector<uint8_t> codes(pcm.size());
  // The encoder takes its length in PCM bytes and makes one code per sample; the vector is then
  // cut to what was really written, which is nothing if the coder had no good reset.
  codes.resize(adpcmEnc(coder, pcm.data(), codes.data(), int(pcm.size() * 2)));
  return codes;
}

std::vector<uint8_t> EncodeMl2302(const std::vector<int16_t>& pcm, Ml2302Instance* coder, uint8_t parameter) {
  // The spare 64 bytes cover block headers on short input: one ADPCM2 sample already makes three
  // bytes, two of header and one of codes.
  std::vector<uint8_t> data(pcm.size() + 64);
  data.resize(ml2302_enc(coder, kMl2302Code, 1, parameter, pcm.data(), uint32_t(pcm.size()), data.data()));
  return data;
}

std::vector<uint8_t> EncodeTrc(const std::vector<int16_t>& pcm, TrcInstance* coder, int rateCode) {
  std::vector<uint8_t> data;
  uint8_t frame[kTrcMaxFrameBytes];
  // Only whole frames are coded; samples left after the last one are dropped.
  for (size_t at = 0; at + kTrcFrameSamples <= pcm.size(); at += kTrcFrameSamples) {
    int size = vEncode(coder, pcm.data() + at, frame, rateCode, 0);
    data.insert(data.end(), frame, frame + size);
  }
  return data;
}

}  // namespace

TEST(CodecLibraries, AMissingLibraryCannotBeOpenedUntilItsScopeEnds) {
  {
    ScopedMissingCodecLibrary missing(kTrcRightLibrary);
    EXPECT_FALSE(IsCodecLibraryPresent(kTrcRightLibrary));
    EXPECT_EQ(trcOpen(kTrcRightLibrary), nullptr);
    // Taking one name away must leave the other libraries open to use, including the other trc
    // library.
    EXPECT_NE(trcOpen(kTrcLeftLibrary), nullptr);
    EXPECT_NE(adpcmOpen(), nullptr);
    {
      ScopedMissingCodecLibrary adpcm(kAdpcmLibrary);
      ScopedMissingCodecLibrary ml2302(kMl2302Library);
      EXPECT_EQ(adpcmOpen(), nullptr);
      EXPECT_EQ(ml2302Open(), nullptr);
    }
    // Ending the inner scope gives back its two libraries while the outer one still holds trcR.
    EXPECT_NE(ml2302Open(), nullptr);
  }
  EXPECT_NE(trcOpen(kTrcRightLibrary), nullptr);
  EXPECT_EQ(trcOpen("trcX.dll"), nullptr);
  // Calls without an instance do nothing.
  EXPECT_EQ(adpcmReturnBytes(nullptr, 1, 100), 0);
  EXPECT_EQ(ml2302_dec(nullptr, kMl2302Code, 1, 0, nullptr, 10, nullptr), 0u);
  EXPECT_EQ(vEncode(nullptr, nullptr, nullptr, 0, 0), 0);
}

// Each instance keeps its own state: two coders worked in turns give the
// same codes as each worked alone.
TEST(CodecLibraries, InstancesKeepTheirOwnState) {
  const std::vector<int16_t> a = SpeechSignal(8000, 0.5, 120), b = SpeechSignal(8000, 0.5, 210);
  // Part 0 is the first half and part 1 the rest. Multiplying before dividing makes the second
  // half end exactly at the end of the vector, for odd sizes too.
  auto half = [](const std::vector<int16_t>& v, int part) {
    return std::vector<int16_t>(v.begin() + part * v.size() / 2, v.begin() + (part + 1) * v.size() / 2);
  };
  struct Library {
    const char* name;
    // Each call of make opens a new coder and returns a function that goes on coding with it. The
    // handle sits in a shared_ptr because std::function needs a copyable target and the handle
    // itself can only be moved.
    std::function<std::function<std::vector<uint8_t>(const std::vector<int16_t>&)>()> make;
  };
  const Library libraries[] = {
      {"ADPCM_DLL",
       [] {
         auto coder = std::make_shared<AdpcmHandle>(adpcmOpen());
         adpcmReset(coder->get(), Format(8000), kAdpcmCode4Bit);
         return [coder](const std::vector<int16_t>& pcm) { return EncodeAdpcm(pcm, coder->get()); };
       }},
      {"ML2302 G.726",
       [] {
         auto coder = std::make_shared<Ml2302Handle>(ml2302Open());
         return [coder](const std::vector<int16_t>& pcm) {
           return EncodeMl2302(pcm, coder->get(), kMl2302G726At32k);
         };
       }},
      {"trcL",
       [] {
         auto coder = std::make_shared<TrcHandle>(trcOpen(kTrcLeftLibrary));
         vInitEncoder(coder->get());
         return [coder](const std::vector<int16_t>& pcm) { return EncodeTrc(pcm, coder->get(), kTrcRateFQ); };
       }},
  };
  for (const Library& library : libraries) {
    SCOPED_TRACE(library.name);
    // The reference: one coder takes both halves of a in a row with nothing in between.
    auto alone = library.make();
    std::vector<uint8_t> expected = alone(half(a, 0));
    auto more = alone(half(a, 1));
    expected.insert(expected.end(), more.begin(), more.end());

    auto first = library.make(), second = library.make();
    std::vector<uint8_t> got = first(half(a, 0));
    // Coding b on another instance between the halves of a would change the second half's codes if
    // the two shared any state.
    second(half(b, 0));
    more = first(half(a, 1));
    got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(got, expected);
  }
}

// The header in front of each ADPCM2 block carries the coder's state, so a
// block decodes the same whether the blocks before it were decoded or not.
TEST(Ml2302, EveryAdpcm2BlockDecodesOnItsOwn) {
  for (uint8_t parameter : {kMl2302Adpcm4Bit, kMl2302Adpcm2Bit}) {
    SCOPED_TRACE(int(parameter));
    // A block holds 510 code bytes: four 2-bit codes per byte make 2040 samples, two 4-bit codes
    // make 1020.
    const uint32_t perBlock = parameter == kMl2302Adpcm2Bit ? 2040 : 1020;
    std::vector<int16_t> pcm = SpeechSignal(8000, 0.5);
    pcm.resize(3 * perBlock);
    Ml2302Handle encoder = ml2302Open();
    std::vector<uint8_t> data = EncodeMl2302(pcm, encoder.get(), parameter);
    // Three blocks of 2 + 510 bytes. The lambda below indexes by 512, so the test must stop here
    // if the size is wrong.
    ASSERT_EQ(data.size(), 3u * 512);

    auto decodeBlock = [&](Ml2302Instance* decoder, int block) {
      const uint8_t* at = data.data() + block * 512;
      std::vector<int16_t> out(perBlock);
      // Header commands read just data[0], so a count of 0 and a null output are enough.
      ml2302_dec(decoder, kMl2302HeaderByte1, 1, parameter, at, 0, nullptr);
      ml2302_dec(decoder, kMl2302HeaderByte2, 1, parameter, at + 1, 0, nullptr);
      EXPECT_EQ(ml2302_dec(decoder, kMl2302Code, 1, parameter, at + 2, 510, out.data()), perBlock);
      return out;
    };
    Ml2302Handle inOrder = ml2302Open(), alone = ml2302Open();
    decodeBlock(inOrder.get(), 0);
    decodeBlock(inOrder.get(), 1);
    // The lone decoder sees block 2 first, while the other arrives there with state from blocks 0
    // and 1. Equal output shows that the header replaces both the predictor and the step index.
    EXPECT_EQ(decodeBlock(alone.get(), 2), decodeBlock(inOrder.get(), 2));
  }
}

// Nothing a file can hold makes a decoder read outside what it is given,
// write more than its codes make, or fail to answer.
TEST(CodecLibraries, DamagedInputDecodesToSomethingBounded) {
  std::vector<uint8_t> garbage(600);
  uint32_t seed = 7;
  // A fixed seed makes the garbage the same on each run; the top byte is taken because the low
  // bits of such a generator repeat after short periods.
  for (uint8_t& byte : garbage) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  // Room for the largest result below: 510 bytes of 2-bit codes make 2040 samples, and the buffer
  // has 4 * 600 + 16 = 2416.
  std::vector<int16_t> pcm(4 * garbage.size() + 16, 0x5555);

  Ml2302Handle ml = ml2302Open();
  for (uint8_t parameter : {kMl2302Adpcm4Bit, kMl2302Adpcm2Bit, kMl2302G726At32k, kMl2302G726At16k}) {
    ml2302_dec(ml.get(), kMl2302HeaderByte1, 1, parameter, garbage.data(), 0, nullptr);
    ml2302_dec(ml.get(), kMl2302HeaderByte2, 1, parameter, garbage.data() + 1, 0, nullptr);
    uint32_t made = ml2302_dec(ml.get(), kMl2302Code, 1, parameter, garbage.data(), 510, pcm.data());
    // The bounds are the two code widths: four samples per byte at 2 bits and two at 4 bits. A
    // change of G.726 rate starts a new coder, so no bits left from the previous pass add to the
    // count.
    EXPECT_LE(made, 4u * 510);
    EXPECT_GE(made, 2u * 510);
  }
  EXPECT_EQ(ml2302_dec(ml.get(), kMl2302Code, 1, 7, garbage.data(), 510, pcm.data()), 0u);   // unknown parameter
  EXPECT_EQ(ml2302_dec(ml.get(), kMl2302Code, 2, 0, garbage.data(), 510, pcm.data()), 0u);   // two channels
  EXPECT_EQ(ml2302_dec(ml.get(), 9, 1, 0, garbage.data(), 510, pcm.data()), 0u);             // unknown command

  AdpcmHandle adpcm = adpcmOpen();
  // Width 3 is neither of the two accepted codes, so the reset fails and the decode after it must
  // return 0.
  EXPECT_EQ(adpcmReset(adpcm.get(), Format(8000), 3), 0);
  EXPECT_EQ(adpcmDec(adpcm.get(), garbage.data(), pcm.data(), 100), 0);  // no good reset yet
  AdpcmWaveFormat stereo = Format(8000);
  stereo.channels = 2;
  EXPECT_EQ(adpcmReset(adpcm.get(), stereo, kAdpcmCode4Bit), 0);
  ASSERT_EQ(adpcmReset(adpcm.get(), Format(8000), kAdpcmCode4Bit), 1);
  // One code per byte gives one sample per byte, whatever the unused high bits hold.
  EXPECT_EQ(adpcmDec(adpcm.get(), garbage.data(), pcm.data(), int(garbage.size())), int(garbage.size()));

  TrcHandle trc = trcOpen(kTrcLeftLibrary);
  vInitDecoder(trc.get());
  std::array<int16_t, kTrcFrameSamples> frame;
  // Steps of 5 bytes start frames at many places in the garbage, all on one decoder whose state
  // carries over. Each window still has the 24 bytes of the largest frame.
  for (size_t at = 0; at + kTrcMaxFrameBytes <= garbage.size(); at += 5) {
    int rateCode = garbage[at] >> 6;
    // The top two bits choose the frame size. Garbage can also give rate code 3, for which the
    // expected size is 0.
    EXPECT_EQ(vDecode(trc.get(), frame.data(), garbage.data() + at, kTrcMaxFrameBytes), TrcFrameBytes(rateCode));
  }
  // 0xFF has 3 in its top two bits, the code without a frame size, so the decoder takes no bytes.
  const uint8_t padding[24] = {0xFF, 0xFF};
  EXPECT_EQ(vDecode(trc.get(), frame.data(), padding, 24), 0);
  const uint8_t hq[24] = {0x80};
  EXPECT_EQ(vDecode(trc.get(), frame.data(), hq, 11), 0);  // an HQ frame cut short
  EXPECT_EQ(vDecode(trc.get(), frame.data(), nullptr, 24), 0);
}

// The first byte of a frame carries its rate code, whatever the audio, so
// a frame never looks like padding.
TEST(Trc, FramesCarryTheirRateCodeAndNeverLookLikePadding) {
  std::vector<int16_t> loud(kTrcFrameSamples * 40);
  uint32_t seed = 3;
  // The upper half of each 32-bit state gives noise over the full 16-bit range.
  for (int16_t& v : loud) v = static_cast<int16_t>((seed = seed * 1664525u + 1013904223u) >> 16);
  std::vector<int16_t> silence(kTrcFrameSamples * 4, 0);
  for (int rateCode : {kTrcRateSP, kTrcRateFQ, kTrcRateHQ}) {
    TrcHandle coder = trcOpen(kTrcLeftLibrary);
    vInitEncoder(coder.get());
    // The silence follows the noise on the same coder, so the frame marks are also checked just
    // after a sharp change in level.
    for (const auto* pcm : {&loud, &silence}) {
      for (size_t at = 0; at < pcm->size(); at += kTrcFrameSamples) {
        uint8_t frame[kTrcMaxFrameBytes];
        ASSERT_EQ(vEncode(coder.get(), pcm->data() + at, frame, rateCode, 0), TrcFrameBytes(rateCode));
        EXPECT_EQ(frame[0] >> 6, rateCode);
      }
    }
  }
  EXPECT_EQ(TrcFrameBytes(kTrcRateSP), 11);
  EXPECT_EQ(TrcFrameBytes(kTrcRateFQ), 18);
  EXPECT_EQ(TrcFrameBytes(kTrcRateHQ), 24);
  EXPECT_EQ(TrcFrameBytes(3), 0);
}

// Recordings made with the first version of the coder decode as they always
// did, while the coder now writes the second version.
TEST(Trc, FramesOfTheFirstVersionDecodeAsBefore) {
  struct Case {
    int rateCode, rate;
    const uint8_t* frames;
    size_t bytes;
  };
  const Case cases[] = {
      {kTrcRateSP, 8000, test::kTrcFirstVersionSP, sizeof test::kTrcFirstVersionSP},
      {kTrcRateFQ, 8000, test::kTrcFirstVersionFQ, sizeof test::kTrcFirstVersionFQ},
      {kTrcRateHQ, 12000, test::kTrcFirstVersionHQ, sizeof test::kTrcFirstVersionHQ},
  };
  // Each rate gets its own decoder, started once and then fed the stored frames in order, because
  // its state runs from frame to frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rateCode);
    const std::vector<int16_t> original = SpeechSignal(c.rate, 0.4);
    const int size = TrcFrameBytes(c.rateCode);
    TrcHandle decoder = trcOpen(kTrcLeftLibrary);
    vInitDecoder(decoder.get());
    std::vector<int16_t> decoded;
    for (size_t at = 0; at < c.bytes; at += size_t(size)) {
      int16_t pcm[kTrcFrameSamples];
      // The decoder is given exactly one frame's bytes and must report using all of them.
      ASSERT_EQ(vDecode(decoder.get(), pcm, c.frames + at, size), size);
      decoded.insert(decoded.end(), pcm, pcm + kTrcFrameSamples);
    }
    // The comparison allows for the codec's delay, and its last argument is 20 ms of samples: 160
    // at 8000 Hz, 240 at 12000 Hz. The narrow 0.01 tolerance catches a decoder that has become
    // better as well as one that has become worse.
    EXPECT_NEAR(test::SnrDb(original, decoded, kTrcDelaySamples, size_t(c.rate / 50)),
                test::kTrcFirstVersionSnrDb[c.rateCode], 0.01);

    // The coder of today marks its frames apart from these.
    TrcHandle encoder = trcOpen(kTrcLeftLibrary);
    vInitEncoder(encoder.get());
    std::vector<uint8_t> now = EncodeTrc(original, encoder.get(), c.rateCode);
    // Bits 4 and 5 of a frame's first byte, just below the rate code, tell the versions apart: new
    // frames hold 3 there. The next loop checks that no stored frame does, or the decoder could
    // mistake an old recording for a new one.
    for (size_t at = 0; at < now.size(); at += size_t(size)) ASSERT_EQ((now[at] >> 4) & 3, 3) << at;
    for (size_t at = 0; at < c.bytes; at += size_t(size)) ASSERT_NE((c.frames[at] >> 4) & 3, 3) << at;
  }
}

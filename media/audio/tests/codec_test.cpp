#include "media/audio/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "media/card/codec_modes.h"
#include "media/card/voice_info.h"
#include "platform/codecs/codec_library.h"
#include "platform/codecs/tests/level_signals.h"
#include "platform/codecs/tests/speech_signal.h"
#include "platform/msgbox/msgbox.h"

using orv::test::SnrDb;
using orv::test::SpeechSignal;

namespace {

constexpr uint8_t kSyncSP[4] = {0xFF, 0xF0, 0xCA, 0x00};
constexpr uint8_t kSyncLP[4] = {0xFF, 0xF0, 0x66, 0x00};

std::unique_ptr<CCodec> MakeCodec(int kind) {
  switch (kind) {
    case kCodecAdpcm2: return std::make_unique<CMl2302Codec>();
    case kCodecAdpcm1: return std::make_unique<CAdpcmCodec>();
    case kCodecG726: return std::make_unique<CMl2302G726Codec>();
    case kCodecTrc:
    case kCodecTrcRecorder: return std::make_unique<CTrcCodec>();
    default: return std::make_unique<CTrcStereoCodec>();
  }
}

// One kind in one mode: its block shape and what a round trip must keep.
struct Shape {
  int kind, mode;
  int rate, channels;
  int valuesPerBlock;  // 16-bit values handed to the encoder per block
  int blockBytes;      // bytes of a block in the file
  double snrFloor;     // dB, on the speech-like signal
};

// Decoded TRC audio lags by the overlap of the transform.
size_t DelayValues(const Shape& s) {
  bool trc = s.kind == kCodecTrc || s.kind == kCodecTrcRecorder || s.kind == kCodecStrc || s.kind == kCodecStrcRecorder;
  return trc ? size_t(orv::kTrcDelaySamples) * s.channels : 0;
}

std::vector<int16_t> Signal(const Shape& s, double seconds) {
  std::vector<int16_t> left = SpeechSignal(s.rate, seconds, 140);
  if (s.channels == 1) return left;
  std::vector<int16_t> right = SpeechSignal(s.rate, seconds, 225), both;
  for (size_t i = 0; i < left.size(); ++i) both.push_back(left[i]), both.push_back(right[i]);
  return both;
}

// Encodes a signal block by block as the conversion engine does and keeps
// each block as the stream writes it (G.726 behind its sync word).
std::vector<std::vector<uint8_t>> EncodeBlocks(const Shape& s, const std::vector<int16_t>& pcm) {
  auto encoder = MakeCodec(s.kind);
  EXPECT_EQ(encoder->InitEncoder(s.mode), 1);
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = 0; at + s.valuesPerBlock <= pcm.size(); at += s.valuesPerBlock) {
    std::vector<uint8_t> block(2048);
    size_t offset = 0;
    if (s.kind == kCodecG726) {
      std::copy_n(s.mode == kModeLP ? kSyncLP : kSyncSP, 4, block.begin());
      offset = 4;
    }
    int bytes = encoder->Encode(pcm.data() + at, block.data() + offset, s.valuesPerBlock);
    block.resize(offset + bytes);
    blocks.push_back(block);
  }
  return blocks;
}

std::vector<int16_t> DecodeBlocks(CCodec& decoder, const std::vector<std::vector<uint8_t>>& blocks,
                                  std::vector<int>* counts = nullptr) {
  std::vector<int16_t> out;
  for (const auto& block : blocks) {
    std::vector<int16_t> pcm(block.size() / 11 * 160 + 8192);
    int n = decoder.Decode(block.data(), pcm.data(), int(block.size()));
    if (counts) counts->push_back(n);
    out.insert(out.end(), pcm.begin(), pcm.begin() + std::max(n, 0));
  }
  return out;
}

// Floors: measured on this signal, less a margin of about 1.5 dB.
const Shape kShapes[] = {
    {kCodecAdpcm1, kModeHQ, 16000, 1, 1024, 512, 18},
    {kCodecAdpcm1, kModeSP, 8000, 1, 1024, 512, 15},
    {kCodecAdpcm1, kModeLP, 5000, 1, 2048, 512, 3.5},
    {kCodecAdpcm2, kModeHQ, 16000, 1, 1020, 512, 17.5},
    {kCodecAdpcm2, kModeSP, 8000, 1, 1020, 512, 15},
    {kCodecAdpcm2, kModeLP, 6400, 1, 2040, 512, 5},
    {kCodecG726, kModeSP, 8000, 1, 800, 404, 19.5},
    {kCodecG726, kModeLP, 8000, 1, 800, 204, 10},
    {kCodecTrc, kModeHQ, 12000, 1, 3360, 512, 12},
    {kCodecTrc, kModeSP, 8000, 1, 7680, 528, 5.5},
    {kCodecTrc, kModeFQ, 8000, 1, 4480, 512, 8},
    {kCodecStrc, kModeHQ, 12000, 2, 3520, 528, 11.5},
    {kCodecStrc, kModeSP, 8000, 2, 7680, 528, 3.5},
    {kCodecStrc, kModeFQ, 8000, 2, 4480, 512, 5},
};

std::string Name(const Shape& s) { return std::string(CodecKindName(s.kind)) + " " + RecModeName(s.mode); }

}  // namespace

TEST(CodecAdapters, EveryKindAndModeRoundTripsInItsBlockShape) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(Name(s));
    std::vector<int16_t> pcm = Signal(s, 2.0);
    auto blocks = EncodeBlocks(s, pcm);
    ASSERT_FALSE(blocks.empty());
    for (const auto& block : blocks) ASSERT_EQ(int(block.size()), s.blockBytes);

    auto decoder = MakeCodec(s.kind);
    ASSERT_EQ(decoder->InitDecoder(s.mode), 1);
    std::vector<int> counts;
    std::vector<int16_t> decoded = DecodeBlocks(*decoder, blocks, &counts);
    for (int n : counts) ASSERT_EQ(n, s.valuesPerBlock);
    double snr = SnrDb(pcm, decoded, DelayValues(s), size_t(s.rate / 50) * s.channels);
    RecordProperty(Name(s), std::to_string(snr));
    EXPECT_GE(snr, s.snrFloor);
  }
}

// Every TRC and STRC mode keeps the level of what it codes within 1 dB:
// steady tones from 100 Hz to 500 Hz below the mode's Nyquist frequency at
// -30, -12 and -3 dBFS, the start of a tone, a chirp over that range, the
// speech-like signal and speech spoken by espeak-ng (where it is installed).
TEST(CodecAdapters, TrcModesKeepTheLevelOfWhatTheyCode) {
  const Shape modes[] = {
      {kCodecTrc, kModeHQ, 12000, 1, 3360, 512, 0},    {kCodecTrc, kModeSP, 8000, 1, 7680, 528, 0},
      {kCodecTrc, kModeFQ, 8000, 1, 4480, 512, 0},     {kCodecStrc, kModeHQ, 12000, 2, 3520, 528, 0},
      {kCodecStrc, kModeSP, 8000, 2, 7680, 528, 0},    {kCodecStrc, kModeFQ, 8000, 2, 4480, 512, 0},
  };
  const char kSentence[] = "Please call me back before nine tomorrow morning.";
  const std::vector<int16_t> spoken8k = orv::test::Spoken(8000, kSentence);
  const std::vector<int16_t> spoken12k = orv::test::Spoken(12000, kSentence);
  for (const Shape& s : modes) {
    const double top = s.rate / 2 - 500;
    struct Signal {
      std::string name;
      std::vector<int16_t> mono;
      bool fromTheStart;  // measured from the first value, not after the coder settled
    };
    std::vector<Signal> signals;
    for (double dbfs : {-30.0, -12.0, -3.0}) {
      for (double hz : {100.0, 250.0, 440.0, 1000.0, 1200.0, 2000.0, 3000.0, top - 500, top}) {
        signals.push_back({std::to_string(int(hz)) + " Hz at " + std::to_string(int(dbfs)) + " dBFS",
                           orv::test::Tone(s.rate, hz, dbfs, 0.5), false});
      }
    }
    // The first tenth of a second of a tone: no burst while the coder starts.
    std::vector<int16_t> onset = orv::test::Tone(s.rate, 440, -12, 0.1);
    onset.resize(size_t(s.rate / 2));
    signals.push_back({"the start of 440 Hz", onset, true});
    signals.push_back({"chirp", orv::test::Chirp(s.rate, 100, top, -12, 2.0), false});
    signals.push_back({"speech-like", SpeechSignal(s.rate, 2.0), false});
    const std::vector<int16_t>& spoken = s.rate == 8000 ? spoken8k : spoken12k;
    if (!spoken.empty()) signals.push_back({"espeak-ng speech", spoken, false});

    for (const Signal& signal : signals) {
      SCOPED_TRACE(Name(s) + ", " + signal.name);
      std::vector<int16_t> pcm;
      for (int16_t v : signal.mono) pcm.insert(pcm.end(), size_t(s.channels), v);
      pcm.resize(pcm.size() + size_t(s.valuesPerBlock - pcm.size() % s.valuesPerBlock) % s.valuesPerBlock);
      auto decoder = MakeCodec(s.kind);
      ASSERT_EQ(decoder->InitDecoder(s.mode), 1);
      std::vector<int16_t> decoded = DecodeBlocks(*decoder, EncodeBlocks(s, pcm));
      const size_t skip = signal.fromTheStart ? 0 : size_t(s.rate / 25) * s.channels;
      EXPECT_NEAR(orv::test::LevelErrorDb(pcm, decoded, DelayValues(s), skip), 0.0, 1.0);
    }
  }
}

TEST(CodecAdapters, TrcCodecsKnowTheirSamplesPerBlock) {
  struct Case {
    int mode, mono, stereo;
  } cases[] = {{kModeSP, 7680, 7680}, {kModeFQ, 4480, 4480}, {kModeHQ, 3360, 3520}, {kModeLP, 3360, 3520}};
  for (const Case& c : cases) {
    CTrcCodec mono;
    CTrcStereoCodec stereo;
    ASSERT_EQ(mono.InitEncoder(c.mode), 1);
    ASSERT_EQ(stereo.InitEncoder(c.mode), 1);
    EXPECT_EQ(mono.SamplesPerBlock(), c.mono) << c.mode;
    EXPECT_EQ(stereo.SamplesPerBlock(), c.stereo) << c.mode;
  }
}

// Blocks 0 and 31 of every 32 of a TRC SP file, and of an STRC file in SP
// and HQ, hold fewer frames and end in 0xFF padding; the decoder steps over
// it and the audio runs on unbroken.
TEST(CodecAdapters, TrcFilesWithPaddedBlocksDecodeWhole) {
  struct Case {
    Shape shape;
    int shortValues;  // values of a padded block
    int shortBytes;   // its coded bytes before the padding
  } cases[] = {
      {{kCodecTrc, kModeSP, 8000, 1, 7680, 528, 5.5}, 7360, 506},
      {{kCodecStrc, kModeSP, 8000, 2, 7680, 528, 3.5}, 7360, 506},
      {{kCodecStrc, kModeHQ, 12000, 2, 3520, 528, 11.5}, 3200, 480},
  };
  for (const Case& c : cases) {
    const Shape& s = c.shape;
    SCOPED_TRACE(Name(s));
    const int blocks = 33;
    std::vector<int16_t> pcm = Signal(s, double(blocks * s.valuesPerBlock) / s.channels / s.rate);
    auto encoder = MakeCodec(s.kind);
    ASSERT_EQ(encoder->InitEncoder(s.mode), 1);
    std::vector<std::vector<uint8_t>> file;
    size_t at = 0;
    for (int k = 0; k < blocks; ++k) {
      bool padded = k % 32 == 0 || k % 32 == 31;
      int values = padded ? c.shortValues : s.valuesPerBlock;
      ASSERT_LE(at + values, pcm.size());
      std::vector<uint8_t> block(528, 0);
      int bytes = encoder->Encode(pcm.data() + at, block.data(), values);
      ASSERT_EQ(bytes, padded ? c.shortBytes : 528) << k;
      std::fill(block.begin() + bytes, block.end(), 0xFF);
      file.push_back(block);
      at += values;
    }
    pcm.resize(at);
    auto decoder = MakeCodec(s.kind);
    ASSERT_EQ(decoder->InitDecoder(s.mode), 1);
    std::vector<int> counts;
    std::vector<int16_t> decoded = DecodeBlocks(*decoder, file, &counts);
    EXPECT_EQ(counts[0], c.shortValues);
    EXPECT_EQ(counts[1], s.valuesPerBlock);
    EXPECT_EQ(counts[31], c.shortValues);
    EXPECT_EQ(counts[32], c.shortValues);
    ASSERT_EQ(decoded.size(), pcm.size());
    EXPECT_GE(SnrDb(pcm, decoded, DelayValues(s), size_t(s.rate / 50) * s.channels), s.snrFloor);
  }
}

TEST(CodecAdapters, TrcBlockShapes) {
  std::vector<int16_t> pcm = SpeechSignal(8000, 1.0);
  // Encoding 7680 samples at SP gives one 528-byte block of 48 frames.
  CTrcCodec sp;
  ASSERT_EQ(sp.InitEncoder(kModeSP), 1);
  std::vector<uint8_t> block(528, 0);
  ASSERT_EQ(sp.Encode(pcm.data(), block.data(), 7680), 528);
  EXPECT_LT(block[517], 0xC0);  // the last frame is audio, not padding

  // An FQ block holds 28 frames (504 bytes) and 8 bytes 0xFF, and decodes
  // to 4480 samples.
  CTrcCodec fq;
  ASSERT_EQ(fq.InitEncoder(kModeFQ), 1);
  std::vector<uint8_t> fqBlock(512, 0);
  ASSERT_EQ(fq.Encode(pcm.data(), fqBlock.data(), 4480), 512);
  EXPECT_TRUE(std::all_of(fqBlock.begin() + 504, fqBlock.end(), [](uint8_t b) { return b == 0xFF; }));
  std::vector<int16_t> out(8192);
  CTrcCodec fqDecoder;
  ASSERT_EQ(fqDecoder.InitDecoder(kModeFQ), 1);
  EXPECT_EQ(fqDecoder.Decode(fqBlock.data(), out.data(), 512), 4480);

  // An SP block whose last 22 bytes are 0xFF decodes to 46 frames, and so
  // does one with padding where its third frame should start.
  CTrcCodec spDecoder;
  ASSERT_EQ(spDecoder.InitDecoder(kModeSP), 1);
  std::fill(block.begin() + 506, block.end(), 0xFF);
  EXPECT_EQ(spDecoder.Decode(block.data(), out.data(), 528), 7360);
  ASSERT_EQ(sp.Encode(pcm.data(), block.data(), 7680), 528);
  std::fill(block.begin() + 22, block.begin() + 44, 0xFF);
  EXPECT_EQ(spDecoder.Decode(block.data(), out.data(), 528), 7360);
  // Fewer than 160 samples make no frame.
  EXPECT_EQ(sp.Encode(pcm.data(), block.data(), 159), 0);
}

// The frames of the two channels are coded apart, so the left frames of
// an STRC recording, moved into a TRC file without decoding, play as the
// left channel.
TEST(CodecAdapters, TheLeftFramesOfStereoDecodeAsMono) {
  const Shape stereo{kCodecStrc, kModeSP, 8000, 2, 7680, 528, 0};
  std::vector<int16_t> pcm = Signal(stereo, 2.0);
  auto blocks = EncodeBlocks(stereo, pcm);
  std::vector<uint8_t> left;
  for (const auto& block : blocks)
    for (size_t at = 0; at + 22 <= block.size(); at += 22)
      left.insert(left.end(), block.begin() + at, block.begin() + at + 11);

  CTrcStereoCodec both;
  ASSERT_EQ(both.InitDecoder(kModeSP), 1);
  std::vector<int16_t> decodedBoth = DecodeBlocks(both, blocks);
  CTrcCodec mono;
  ASSERT_EQ(mono.InitDecoder(kModeSP), 1);
  std::vector<int16_t> decodedLeft = DecodeBlocks(mono, {left});
  ASSERT_EQ(decodedLeft.size() * 2, decodedBoth.size());
  for (size_t i = 0; i < decodedLeft.size(); ++i) ASSERT_EQ(decodedLeft[i], decodedBoth[2 * i]) << i;
}

TEST(CodecAdapters, Adpcm1PacksCodesAsTheRecorderDoes) {
  // A block of 512 bytes unpacks into 2048 codes in LP and 1024 otherwise.
  std::vector<uint8_t> block(512, 0x1B);
  std::vector<int16_t> out(4096);
  for (auto [mode, samples] : {std::pair{kModeLP, 2048}, {kModeSP, 1024}, {kModeHQ, 1024}}) {
    CAdpcmCodec codec;
    ASSERT_EQ(codec.InitDecoder(mode), 1);
    EXPECT_EQ(codec.Decode(block.data(), out.data(), 512), samples) << mode;
  }
  // LP packs the first code into the lowest bits; the other modes put it
  // into the high nibble. A rising ramp starts with codes of 4-bit 0x7 and
  // 2-bit 0x1 (largest positive step).
  std::vector<int16_t> ramp(16);
  for (int i = 0; i < 16; ++i) ramp[i] = int16_t(2000 * (i + 1));
  uint8_t packed[8] = {};
  CAdpcmCodec lp, sp;
  ASSERT_EQ(lp.InitEncoder(kModeLP), 1);
  ASSERT_EQ(sp.InitEncoder(kModeSP), 1);
  EXPECT_EQ(lp.Encode(ramp.data(), packed, 16), 4);
  EXPECT_EQ(packed[0] & 3, 1);
  EXPECT_EQ(sp.Encode(ramp.data(), packed, 16), 8);
  EXPECT_EQ(packed[0] >> 4, 7);
  // A count that does not fill the last byte leaves that byte out.
  EXPECT_EQ(lp.Encode(ramp.data(), packed, 7), 1);
}

// A short last read holds no codes: it decodes to nothing (the count behind
// the header never wraps round).
TEST(CodecAdapters, AShortLastReadDecodesToNothing) {
  const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
  std::vector<int16_t> out(16, 0x2222);
  struct Case {
    int kind, mode, headerBytes;
  } cases[] = {{kCodecAdpcm2, kModeSP, 2}, {kCodecAdpcm2, kModeLP, 2}, {kCodecG726, kModeSP, 4},
               {kCodecG726, kModeLP, 4}};
  for (const Case& c : cases) {
    auto codec = MakeCodec(c.kind);
    ASSERT_EQ(codec->InitDecoder(c.mode), 1);
    for (int n = -1; n <= c.headerBytes; ++n) EXPECT_EQ(codec->Decode(bytes, out.data(), n), 0) << c.kind << " " << n;
  }
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0x2222; }));
  CAdpcmCodec adpcm;
  ASSERT_EQ(adpcm.InitDecoder(kModeSP), 1);
  EXPECT_EQ(adpcm.Decode(bytes, out.data(), -1), 0);
  CTrcCodec trc;
  ASSERT_EQ(trc.InitDecoder(kModeSP), 1);
  EXPECT_EQ(trc.Decode(bytes, out.data(), 4), 0);
}

// Garbage, cut blocks and blocks longer than usual decode to a bounded
// number of values, written only where the codes say (the sanitizer run
// checks the buffers), never to a crash.
TEST(CodecAdapters, DamagedBlocksDecodeToSomethingBounded) {
  std::vector<uint8_t> garbage(1056);
  uint32_t seed = 99;
  for (uint8_t& b : garbage) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(Name(s));
    auto codec = MakeCodec(s.kind);
    ASSERT_EQ(codec->InitDecoder(s.mode), 1);
    // ADPCM and G.726 make at most 4 values of a byte (2-bit codes), TRC
    // 160 of a frame of at least 11 bytes.
    const int perByte = DelayValues(s) ? 15 : 4;
    for (int bytes : {s.blockBytes, s.blockBytes - 1, 17, 1, 0, int(garbage.size())}) {
      std::vector<int16_t> out(size_t(perByte * bytes));
      int n = codec->Decode(garbage.data(), out.data(), bytes);
      EXPECT_GE(n, 0);
      EXPECT_LE(n, perByte * bytes);
    }
  }
}

// A stream decoded with the codec of another kind does not come out as the
// audio: every pairing of the 8 kHz codecs is told apart.
TEST(CodecAdapters, AWrongPairingDoesNotSoundRight) {
  const Shape shapes[] = {
      {kCodecAdpcm1, kModeSP, 8000, 1, 1024, 512, 0},
      {kCodecAdpcm2, kModeSP, 8000, 1, 1020, 512, 0},
      {kCodecG726, kModeSP, 8000, 1, 800, 404, 0},
      {kCodecTrc, kModeFQ, 8000, 1, 4480, 512, 0},
  };
  std::vector<int16_t> pcm = SpeechSignal(8000, 1.5);
  for (const Shape& coded : shapes) {
    auto blocks = EncodeBlocks(coded, pcm);
    for (const Shape& reader : shapes) {
      if (reader.kind == coded.kind) continue;
      SCOPED_TRACE(Name(coded) + " read as " + Name(reader));
      auto decoder = MakeCodec(reader.kind);
      ASSERT_EQ(decoder->InitDecoder(reader.mode), 1);
      std::vector<int16_t> decoded = DecodeBlocks(*decoder, blocks);
      EXPECT_LT(SnrDb(pcm, decoded, DelayValues(reader)), 3.0);
    }
  }
}

TEST(CodecAdapters, AMissingLibraryRefusesTheCodec) {
  orv::MessageBoxScript boxes;
  std::vector<int16_t> out(8192);
  const std::vector<uint8_t> block(528, 0x11);
  {
    orv::ScopedMissingCodecLibrary missing(orv::kTrcLeftLibrary);
    CTrcCodec mono;
    EXPECT_EQ(mono.InitDecoder(kModeSP), 0);
    EXPECT_EQ(mono.Decode(block.data(), out.data(), 528), 0);
    CTrcStereoCodec stereo;
    EXPECT_EQ(stereo.InitEncoder(kModeHQ), 0);
    std::vector<uint8_t> coded(528);
    EXPECT_EQ(stereo.Encode(out.data(), coded.data(), 3520), 0);
  }
  {
    orv::ScopedMissingCodecLibrary missing(orv::kTrcRightLibrary);
    CTrcCodec mono;
    EXPECT_EQ(mono.InitDecoder(kModeSP), 1);
    CTrcStereoCodec stereo;
    EXPECT_EQ(stereo.InitDecoder(kModeSP), 0);
    EXPECT_EQ(stereo.Decode(block.data(), out.data(), 528), 0);
  }
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[0].text, "Can't load trcL.dll");
  EXPECT_EQ(boxes.shown()[1].text, "Can't load trcL.dll");
  EXPECT_EQ(boxes.shown()[2].text, "Can't load trcR.dll");
  // A decoder made again once the library is back works.
  CTrcStereoCodec stereo;
  EXPECT_EQ(stereo.InitDecoder(kModeSP), 1);

  boxes.clear();
  {
    orv::ScopedMissingCodecLibrary adpcm(orv::kAdpcmLibrary);
    orv::ScopedMissingCodecLibrary ml2302(orv::kMl2302Library);
    CAdpcmCodec adpcm1;
    CMl2302Codec adpcm2;
    CMl2302G726Codec g726;
    EXPECT_EQ(adpcm1.InitDecoder(kModeSP), 0);
    EXPECT_EQ(adpcm2.InitEncoder(kModeSP), 0);
    EXPECT_EQ(g726.InitDecoder(kModeSP), 0);
    EXPECT_EQ(g726.Decode(block.data(), out.data(), 404), 0);
  }
  EXPECT_TRUE(boxes.shown().empty());
}

// WAV files into recordings of every kind and mode and back, conversions
// between kinds, and the block layouts the targets need.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"

using namespace convtest;
namespace fs = std::filesystem;

namespace {

struct ConverterTest : cardtest::MadeFolderTest {
  orv::ManualClock clock;
  orv::ScopedClock scopedClock{&clock};
  ScriptedProgress progress;
  FreshConverter engine;
  orv::test::TempDir pc;

  // A recording made from the WAV file in the folder (the card's, or the
  // recorder's with "@"); its number, 0 on failure.
  int Import(const std::string& wav, CVoiceFolder& into, const std::string& root, int kind, int mode) {
    CVoiceItem item;
    item.m_pFolder = &into;
    item.m_strPath = root;
    item.m_info.m_nCodecKind = kind;
    item.m_info.m_nMode = mode;
    item.m_info.m_strTitle = "Memo";
    int number = into.AllocateNumber();
    engine->SetupProgress(kind, 1, 0, 1);
    int ok = engine->ConvertWavToRecording(wav, item, number, 0, 1);
    engine->CloseProgress();
    return ok ? number : 0;
  }
  CVoiceItem Stored(CVoiceFolder& in, const std::string& root, int n) {
    CVoiceItem item;
    item.m_pFolder = &in;
    item.m_strPath = root;
    item.m_nNumber = n;
    in.GetInfo(n, item.m_info);
    return item;
  }
  // The recording as a WAV file at its own rate.
  Wav Export(CVoiceItem item, const std::string& name) {
    const int channels = item.m_info.m_nCodecKind == kCodecStrc || item.m_info.m_nCodecKind == kCodecStrcRecorder ? 2 : 1;
    const int rate = SampleRateOf(item.m_info.m_nCodecKind, item.m_info.m_nMode);
    const std::string path = pc.Path(name);
    engine->SetupProgress(6, 1, 0, 1);
    EXPECT_EQ(engine->ExportToWav(path, item, rate, 16 * channels, channels, 0, 0, 5), 1);
    engine->CloseProgress();
    return ReadWav(path);
  }
};

double Db(double a, double b) { return 20 * std::log10(a / b); }

}  // namespace

TEST_F(ConverterTest, WavThroughEveryKindAndModeComesBackAtItsLevel) {
  MemoryRecorder recorder(kRecorderStrc);
  MemoryRecorderFolder& recorderFolder = recorder.Folder(1);
  struct Case {
    int kind, mode;
  } cases[] = {
      {0, kModeHQ}, {0, kModeSP}, {0, kModeLP}, {2, kModeSP}, {2, kModeLP}, {3, kModeHQ}, {3, kModeSP},
      {3, kModeFQ}, {7, kModeHQ}, {7, kModeSP}, {7, kModeFQ}, {1, kModeHQ}, {1, kModeSP}, {1, kModeLP},
      {4, kModeHQ}, {4, kModeSP}, {4, kModeFQ}, {8, kModeHQ}, {8, kModeSP}, {8, kModeFQ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode);
    const int channels = c.kind == 7 || c.kind == 8 ? 2 : 1;
    const std::vector<int16_t> speech = Speech(16000, 2, channels);
    const std::string wav = pc.Path("in.wav");
    WriteWav(wav, speech, 16000, channels);
    const bool onRecorder = IsRecorderKind(c.kind);
    CVoiceFolder& into = onRecorder ? static_cast<CVoiceFolder&>(recorderFolder) : folder;
    const std::string root = onRecorder ? "@" : card.root();
    const int n = Import(wav, into, root, c.kind, c.mode);
    ASSERT_GT(n, 0);
    CVoiceItem stored = Stored(into, root, n);
    EXPECT_EQ(stored.m_info.m_nCodecKind, c.kind);
    EXPECT_EQ(stored.m_info.m_nMode, c.mode);
    EXPECT_EQ(stored.m_info.m_nLength, 2000);
    Wav back = Export(stored, "out" + std::to_string(c.kind) + std::to_string(c.mode) + ".wav");
    ASSERT_EQ(back.channels, channels);
    EXPECT_EQ(back.rate, SampleRateOf(c.kind, c.mode));
    EXPECT_NEAR(double(back.values.size()) / channels / back.rate, 2.0, 0.1);
    // Within a few dB: the SP modes cut the higher voice's top harmonics.
    for (int ch = 0; ch < channels; ++ch)
      EXPECT_NEAR(Db(Rms(back.values, channels, ch), Rms(speech, channels, ch)), 0, 5) << "channel " << ch;
  }
  EXPECT_TRUE(boxes.ids().empty());
}

// A WAV file at a rate of its own keeps its length through the import, and
// a recording through the export to another rate: the converter is fed
// block by block and every block's leftover part of a sample goes on into
// the next.
TEST_F(ConverterTest, ResampledImportsAndExportsKeepTheirLength) {
  struct Case {
    int wavRate, kind, mode;
    double seconds;
    int exportRate;
  } cases[] = {
      {22050, kCodecG726, kModeSP, 1, 8000},  // ten whole G.726 blocks, the last one too
      {44100, kCodecG726, kModeSP, 1, 8000},
      {48000, kCodecAdpcm2, kModeHQ, 8, 16000},
      {11025, kCodecAdpcm2, kModeSP, 6, 8000},
      {16000, kCodecAdpcm2, kModeHQ, 6, 22050},
      {16000, kCodecAdpcm2, kModeHQ, 6, 11025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wavRate << " Hz into kind " << c.kind << ", out at " << c.exportRate);
    const std::string wav = pc.Path("in.wav");
    std::vector<int16_t> audio(static_cast<size_t>(c.seconds * c.wavRate));  // only its length counts
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<int16_t>(i * 37 % 4000 - 2000);
    WriteWav(wav, audio, c.wavRate, 1);
    const int n = Import(wav, folder, card.root(), c.kind, c.mode);
    ASSERT_GT(n, 0);
    CVoiceItem stored = Stored(folder, card.root(), n);
    const int cardRate = SampleRateOf(c.kind, c.mode);
    const double onCard = c.seconds * cardRate;
    const std::string name = std::to_string(c.wavRate) + "_" + std::to_string(c.exportRate);
    const size_t own = Export(stored, name + "_own.wav").values.size();
    EXPECT_NEAR(static_cast<double>(own), onCard, 1.0);
    if (c.exportRate == cardRate) continue;
    const std::string path = pc.Path(name + ".wav");
    engine->SetupProgress(6, 1, 0, 1);
    ASSERT_EQ(engine->ExportToWav(path, stored, c.exportRate, 16, 1, 0, 0, 5), 1);
    engine->CloseProgress();
    EXPECT_NEAR(static_cast<double>(ReadWav(path).values.size()),
                static_cast<double>(own) * c.exportRate / cardRate, 1.0);
  }
  EXPECT_TRUE(boxes.ids().empty());
}

// A file with the extensible header of PCM samples (as several recorders
// and editors write it) makes the same recording as the plain PCM file of
// the same samples.
TEST_F(ConverterTest, AnExtensiblePcmFileImportsAsThePlainOne) {
  struct Case {
    int rate, channels, bits, kind, mode;
  } cases[] = {{16000, 1, 16, kCodecAdpcm2, kModeHQ}, {22050, 2, 16, 7, kModeSP}, {8000, 1, 8, kCodecAdpcm2, kModeSP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits");
    const std::vector<int16_t> speech = Speech(c.rate, 1, c.channels);
    const std::string plain = pc.Path("plain.wav"), extensible = pc.Path("extensible.wav");
    WriteWav(plain, speech, c.rate, c.channels, c.bits);
    const std::vector<uint8_t> file = orv::test::ReadBytes(plain);
    WriteWavRaw(extensible, 0xFFFE, c.rate, c.channels, c.bits, std::vector<uint8_t>(file.begin() + 44, file.end()));
    const int fromPlain = Import(plain, folder, card.root(), c.kind, c.mode);
    const int fromExtensible = Import(extensible, folder, card.root(), c.kind, c.mode);
    ASSERT_GT(fromPlain, 0);
    ASSERT_GT(fromExtensible, 0);
    const std::string name = std::to_string(c.rate) + "_" + std::to_string(c.bits);
    const Wav a = Export(Stored(folder, card.root(), fromPlain), name + "_plain.wav");
    const Wav b = Export(Stored(folder, card.root(), fromExtensible), name + "_extensible.wav");
    EXPECT_FALSE(a.values.empty());
    EXPECT_EQ(a.values, b.values);
  }
  EXPECT_EQ(boxes.ids(), std::vector<int>{});
}

namespace {

// The frames of a TRC file's audio in order (padding stepped over), each
// `frame` bytes, taken from blocks of `block` bytes whose frames come in
// groups of `group` bytes (a stereo pair: left frame first).
std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& audio, int block, int group, int frame) {
  std::vector<std::vector<uint8_t>> frames;
  for (size_t start = 0; start < audio.size(); start += static_cast<size_t>(block)) {
    const size_t end = std::min(audio.size(), start + static_cast<size_t>(block));
    for (size_t at = start; at + static_cast<size_t>(group) <= end && (audio[at] & 0xC0) != 0xC0;
         at += static_cast<size_t>(group))
      frames.emplace_back(audio.begin() + static_cast<ptrdiff_t>(at), audio.begin() + static_cast<ptrdiff_t>(at) + frame);
  }
  return frames;
}

std::vector<uint8_t> AudioOf(const std::vector<uint8_t>& file, size_t header) {
  return file.size() > header ? std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(header), file.end())
                              : std::vector<uint8_t>();
}

}  // namespace

struct ConversionTest : ConverterTest {
  MemoryRecorder recorder{kRecorderStrc};
  MemoryRecorderFolder& recorderFolder = recorder.Folder(1);

  int MakeRecording(int kind, int mode, int rate, double seconds, int channels) {
    const std::string wav = pc.Path("source.wav");
    WriteWav(wav, Speech(rate, seconds, channels), rate, channels);
    return Import(wav, folder, card.root(), kind, mode);
  }
  // Converts card recording n into `kind` in the card folder or on the
  // recorder; the new recording's number, 0 on failure.
  int Convert(int n, int kind, bool toRecorder = false) {
    CVoiceItem source = Stored(folder, card.root(), n);
    CVoiceItem target;
    target.m_pFolder = toRecorder ? static_cast<CVoiceFolder*>(&recorderFolder) : &folder;
    target.m_strPath = toRecorder ? "@" : card.root();
    target.m_nNumber = target.m_pFolder->AllocateNumber();
    target.m_info = source.m_info;
    target.m_info.m_nCodecKind = kind;
    engine->SetupProgress(kind, 1, 0, 1);
    int ok = engine->ConvertRecording(source, target);
    engine->CloseProgress();
    return ok ? target.m_nNumber : 0;
  }
};

TEST_F(ConversionTest, Adpcm2SpBecomesTrcSpWithThePaddedShortBlocks) {
  const int n = MakeRecording(kCodecAdpcm2, kModeSP, 8000, 33, 1);
  const int t = Convert(n, kCodecTrc);
  ASSERT_GT(t, 0);
  CVoiceItem converted = Stored(folder, card.root(), t);
  EXPECT_EQ(converted.m_info.m_nCodecKind, kCodecTrc);
  EXPECT_EQ(converted.m_info.m_nMode, kModeSP);
  const std::vector<uint8_t> audio = AudioOf(cardtest::Read(VoicePath(t)), 512);
  ASSERT_GE(audio.size() / 528, 34u);
  for (size_t b = 0; b < audio.size() / 528; ++b) {
    const bool shortBlock = b % 32 == 0 || b % 32 == 31;
    const uint8_t* block = audio.data() + 528 * b;
    // A short block holds 46 frames (7360 samples) and ends in padding.
    EXPECT_EQ(std::all_of(block + 506, block + 528, [](uint8_t v) { return v == 0xFF; }), shortBlock) << b;
  }
  Wav back = Export(converted, "trc.wav");
  EXPECT_NEAR(double(back.values.size()) / back.rate, 33, 0.2);
}

TEST_F(ConversionTest, StereoToMonoTrcMovesTheLeftFramesOfEveryBlock) {
  // Odd numbers of source blocks included: the last one is not lost.
  struct Case {
    int mode, sourceBlock, sourceGroup, targetBlock, frame;
  } cases[] = {{kModeSP, 528, 22, 528, 11}, {kModeHQ, 528, 48, 512, 24}, {kModeFQ, 512, 36, 512, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    const int n = MakeRecording(kCodecStrc, c.mode, c.mode == kModeHQ ? 12000 : 8000, 1.3, 2);
    const int t = Convert(n, kCodecTrc);
    ASSERT_GT(t, 0);
    const auto sourceFrames = Frames(AudioOf(cardtest::Read(VoicePath(n)), 512), c.sourceBlock, 2 * c.frame, c.frame);
    const std::vector<uint8_t> target = AudioOf(cardtest::Read(VoicePath(t)), 512);
    ASSERT_FALSE(sourceFrames.empty());
    EXPECT_EQ(Frames(target, c.targetBlock, c.frame, c.frame), sourceFrames);
    EXPECT_EQ(Stored(folder, card.root(), t).m_info.m_nMode, c.mode);
    EXPECT_EQ(Stored(folder, card.root(), t).m_info.m_nDataSize, static_cast<int>(target.size()));
  }
}

TEST_F(ConversionTest, EachTargetGetsTheBlocksItNeeds) {
  const int n = MakeRecording(kCodecAdpcm2, kModeSP, 8000, 1.37, 1);
  // G.726 never receives a partial last block.
  const int g = Convert(n, kCodecG726);
  ASSERT_GT(g, 0);
  EXPECT_EQ(fs::file_size(VoicePath(g)) % 404, 0u);
  EXPECT_EQ(Stored(folder, card.root(), g).m_info.m_nMode, kModeSP);
  // ADPCM1 on the recorder: a whole number of 32-byte units.
  const int a = Convert(n, kCodecAdpcm1, true);
  ASSERT_GT(a, 0);
  const std::vector<uint8_t>& adpcm1 = recorder.files.at({1, a});
  EXPECT_EQ(adpcm1.size() % 32, 0u);
  EXPECT_EQ(recorderFolder.entries.at(a).m_nDataSize, static_cast<int>(adpcm1.size()));
  EXPECT_EQ(recorderFolder.entries.at(a).m_nHeaderSize, 0);
}

TEST_F(ConversionTest, TrcMovesToTheRecorderUnchangedAndMonoBecomesStereoByCoding) {
  const int n = MakeRecording(kCodecTrc, kModeSP, 8000, 2, 1);
  const int same = Convert(n, kCodecTrcRecorder, true);
  ASSERT_GT(same, 0);
  EXPECT_EQ(recorder.files.at({1, same}), AudioOf(cardtest::Read(VoicePath(n)), 512));
  // Mono frames read as stereo pairs would be noise: the audio is coded again.
  const int stereo = Convert(n, kCodecStrcRecorder, true);
  ASSERT_GT(stereo, 0);
  Wav mono = Export(Stored(folder, card.root(), n), "mono.wav");
  Wav both = Export(Stored(recorderFolder, "@", stereo), "stereo.wav");
  ASSERT_EQ(both.channels, 2);
  EXPECT_NEAR(Db(Rms(both.values, 2, 0), Rms(mono.values)), 0, 3);
  EXPECT_NEAR(Db(Rms(both.values, 2, 1), Rms(mono.values)), 0, 3);
}

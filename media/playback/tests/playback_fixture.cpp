/*
 * Builds the input of the playback tests and a host that can stall its caller. A recording is
 * encoded into a card folder, then the finished file is read back through a second codec object,
 * so tests compare playback with what the file decodes to and not with the PCM passed in. The
 * host's hold, wait and release calls share two flags, under one mutex, with the snapshot read
 * that blocks.
 */
#include "media/playback/tests/playback_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

#include "media/card/codec_modes.h"
#include "media/playback/play_stream.h"
#include "media/audio/wave_file.h"
#include "platform/codecs/tests/speech_signal.h"

namespace playtest {

CardRecording::CardRecording(int kind, int mode, int valuesPerBlock, const std::vector<int16_t>& pcm) {
  std::string folderPath = card_.Folder(1);
  EXPECT_EQ(folder_.CreateFolder(folderPath, "Folder1", "FOLDER1", 1), 1);
  folder_.Open(1, folderPath, 999);
  // The item points into this object, so neither it nor a copy of it may be used after the
  // CardRecording is gone.
  item.m_pFolder = &folder_;
  item.m_nNumber = 1;
  item.m_info.m_nCodecKind = kind;
  item.m_info.m_nMode = mode;
  item.m_info.m_nHeaderSize = 512;

  auto stream = CreatePlayStreamFor(kind);
  auto encoder = CreatePlayCodecFor(kind);
  stream->Init(item);
  EXPECT_EQ(encoder->InitEncoder(mode), 1);
  EXPECT_EQ(stream->StartWrite(), 1);
  const int blockBytes = BlockSizeOf(kind, mode);
  int64_t audio = 0;
  // Whole blocks only; a shorter tail is dropped. 3600 values at 1020 a block give 3 blocks and
  // leave 540 out.
  for (size_t at = 0; at + valuesPerBlock <= pcm.size(); at += valuesPerBlock) {
    std::vector<uint8_t> block(CPlayStream::kBlockBytes, 0xFF);
    int bytes = encoder->Encode(pcm.data() + at, block.data(), valuesPerBlock);
    EXPECT_LE(bytes, blockBytes);
    // Writes the full block size even if the encoder returned fewer bytes, the 0xFF fill making up
    // the rest, because the read-back below steps by blockBytes.
    stream->Write(block.data(), blockBytes);
    audio += blockBytes;
  }
  EXPECT_EQ(stream->Finish(), 1);
  item.m_info.m_nDataSize = static_cast<int>(kind == kCodecAdpcm2 ? audio + 512 : audio);
  item.m_info.m_nChainBytes = audio + 512;
  item.m_info.m_nLength = static_cast<int>(audio * 1000 / ByteRateOf(kind, mode));

  // What the file decodes to, read back block by block.
  std::vector<uint8_t> file = cardtest::Read(folderPath + "/MOB001.VM1");
  auto decoder = CreatePlayCodecFor(kind);
  EXPECT_EQ(decoder->InitDecoder(mode), 1);
  std::vector<int16_t> values(CPlayStream::kMaxBlockValues);
  for (size_t at = 512; at + blockBytes <= file.size(); at += blockBytes) {
    int count = decoder->Decode(file.data() + at, values.data(), blockBytes);
    decoded.insert(decoded.end(), values.begin(), values.begin() + count);
  }
}

std::vector<uint8_t> CardRecording::DecodedBytes() const {
  std::vector<uint8_t> bytes;
  for (int16_t v : decoded) bytes.push_back(uint8_t(v & 0xFF)), bytes.push_back(uint8_t((v >> 8) & 0xFF));
  return bytes;
}

CVoiceItem CardRecording::MissingItem() const {
  CVoiceItem missing = item;
  missing.m_nNumber = 2;
  return missing;
}

std::vector<int16_t> Speech(int rate, int channels, double seconds) {
  std::vector<int16_t> left = orv::test::SpeechSignal(rate, seconds, 140);
  if (channels == 1) return left;
  // A different third argument makes the channels differ, so a test can tell left from right.
  std::vector<int16_t> right = orv::test::SpeechSignal(rate, seconds, 225), both;
  for (size_t i = 0; i < left.size(); ++i) both.push_back(left[i]), both.push_back(right[i]);
  return both;
}

std::string WriteWave(const std::string& path, int rate, int bits, int channels, const std::vector<uint8_t>& data) {
  CWaveFile wave;
  EXPECT_EQ(wave.Create(path, rate, bits * channels, channels, 0), 1);
  EXPECT_EQ(wave.Write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
  EXPECT_EQ(wave.FinishWrite(), 1);
  return path;
}

void RecordingHost::HoldNextSnapshot() {
  std::lock_guard lock(mutex_);
  hold_ = true;
  held_ = false;
}

bool RecordingHost::WaitHeld() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return held_; });
}

void RecordingHost::Release() {
  std::lock_guard lock(mutex_);
  hold_ = false;
  changed_.notify_all();
}

PlayerSnapshot RecordingHost::Snapshot() const {
  {
    std::unique_lock lock(mutex_);
    // One read is held per arming: held_ stays set after Release, so later reads pass until
    // HoldNextSnapshot clears it.
    if (hold_ && !held_) {
      held_ = true;
      changed_.notify_all();
      // Waiting gives up the mutex, which lets WaitHeld and Release in; after 5 seconds the read
      // goes on even without a Release.
      changed_.wait_for(lock, std::chrono::seconds(5), [this] { return !hold_; });
    }
  }
  return CPlayerHost::Snapshot();
}

}  // namespace playtest

/*
 * Puts voice card folders on disk for the benchmarks, in two ways. MakeDrive and MakeFolder lay
 * out the index, order list and voice files themselves as byte vectors and hand them to WriteFile.
 * StartSpeechRecording and WriteSpeechAudio go through the folder, stream and encoder classes
 * instead, and must be called in that order, because the stream is initialised from the item that
 * the first one fills in.
 */
#include "bench/bench_card.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include "media/card/card_files.h"
#include "media/card/codec_modes.h"
#include "media/playback/play_stream.h"
#include "media/card/voice_folder.h"
#include "media/card/voice_info.h"
#include "platform/codecs/tests/speech_signal.h"
#include "media/card/tkm_file.h"

namespace fs = std::filesystem;

namespace benchcard {

// An empty vector still leaves an empty file, since opening with "wb" creates or truncates it
// first.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

CVoiceInfo BenchRecordingInfo(int n) {
  CVoiceInfo info;
  info.m_nCodecKind = kCodecAdpcm2;
  info.m_nMode = kModeHQ;
  info.m_nHeaderSize = 512;
  info.m_nDataSize = 512;
  info.m_nLength = 64 * n;
  info.m_strTitle = "Recording " + std::to_string(n);
  // The day stays within 1 to 28: recording 27 gets day 28 and recording 28 starts again at day 1.
  info.m_nYear = 2024, info.m_nMonth = 5, info.m_nDay = 1 + n % 28;
  return info;
}

// A card folder of `count` ADPCM2 recordings with titles, readings and dates.
void MakeFolder(const std::string& folder, int count) {
  fs::create_directories(folder);
  std::vector<uint8_t> index(static_cast<size_t>(count) * 1024);
  for (int n = 1; n <= count; ++n) {
    CVoiceInfo info = BenchRecordingInfo(n);
    info.m_strTitle2 = "Part two";
    info.m_strReading = "recording";
    // Numbers start at 1 and records at offset 0, so recording 3 is built at byte 2048.
    TkmFile::BuildRecord(n, info, index.data() + static_cast<size_t>(n - 1) * 1024);
    // 1024 bytes are the 512 of header and 512 of data that BenchRecordingInfo declares.
    std::vector<uint8_t> voice(1024, 0);
    // Seven characters, so the terminating zero is copied too.
    std::copy_n("ADPCM2", 7, voice.begin() + 26);
    WriteFile(folder + "/" + media::VoiceFileName(n), voice);
  }
  WriteFile(folder + "/SD_VOICE.TKM", index);
  std::vector<uint8_t> order(2560, 0);
  // Stores the high byte first: 0xA003 becomes A0 03.
  auto put16 = [&](size_t at, unsigned v) {
    order[at] = static_cast<uint8_t>(v >> 8);
    order[at + 1] = static_cast<uint8_t>(v);
  };
  std::copy_n("M1", 2, order.begin());
  std::copy_n("SD-VOICE", 8, order.begin() + 4);
  std::copy_n("M2", 2, order.begin() + 36);
  std::copy_n("Folder", 6, order.begin() + 56);
  put16(32, count);
  put16(40, count);
  // Fills all 999 slots, which end at byte 2510 of the 2560. With a count of 2 they read 1, 2,
  // 0xA003, 0xA004 and so on, so a slot past the count holds its own number plus 0xA000.
  for (int i = 0; i < 999; ++i) put16(512 + 2 * i, i < count ? i + 1 : 0xA000 + i + 1);
  WriteFile(folder + "/SD_VOICE.PLM", order);
}

const SpeechKind kAdpcm2SpMono8k = {"ADPCM2_SP_8kHz_mono", kCodecAdpcm2, kModeSP, 8000, 1, 1020};
const SpeechKind kStrcHqStereo12k = {"STRC_HQ_12kHz_stereo", kCodecStrc, kModeHQ, 12000, 2, 3520};

void MakeDrive(const std::string& root, int folders, int recordings) {
  for (int f = 1; f <= folders; ++f) MakeFolder(root + "/SD_VOICE/" + media::CardFolderName(f), recordings);
}

TempRoot::TempRoot(const std::string& prefix) {
  std::string base = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so it needs the string's writable buffer, and
  // path_ is taken only afterwards.
  if (!::mkdtemp(base.data())) std::abort();
  path_ = base;
}

TempRoot::~TempRoot() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void StartSpeechRecording(CSdVoiceFolder& folder, CVoiceItem& item, const std::string& path, const SpeechKind& k) {
  fs::create_directories(path);
  folder.CreateFolder(path, "Bench", "BENCH", 1);
  folder.Open(1, path, 999);
  item.m_pFolder = &folder;
  item.m_nNumber = 1;
  item.m_info.m_nCodecKind = k.kind;
  item.m_info.m_nMode = k.mode;
  item.m_info.m_nHeaderSize = 512;
}

int64_t WriteSpeechAudio(CVoiceItem& item, const SpeechKind& k, double speechSeconds, double totalMs, double& lengthMs) {
  std::vector<int16_t> left = orv::test::SpeechSignal(k.rate, speechSeconds, 140), pcm;
  std::vector<int16_t> right = orv::test::SpeechSignal(k.rate, speechSeconds, 225);
  for (size_t i = 0; i < left.size(); ++i) {
    pcm.push_back(left[i]);
    if (k.channels == 2) pcm.push_back(right[i]);
  }
  auto stream = CreatePlayStreamFor(k.kind);
  auto encoder = CreatePlayCodecFor(k.kind);
  stream->Init(item);
  encoder->InitEncoder(k.mode);
  std::vector<std::vector<uint8_t>> blocks;
  // Only whole blocks are coded, and a remainder is dropped: 8000 values at 1020 per block give 7
  // blocks and leave 860 values out.
  for (size_t at = 0; at + k.valuesPerBlock <= pcm.size(); at += k.valuesPerBlock) {
    std::vector<uint8_t> block(CPlayStream::kBlockBytes, 0xFF);
    encoder->Encode(pcm.data() + at, block.data(), k.valuesPerBlock);
    blocks.push_back(block);
  }
  const double blockMs = 1000.0 * k.valuesPerBlock / k.channels / k.rate;
  // Rounds down to whole blocks. For 8 kHz mono with 1020 values a block lasts 127.5 ms, so a
  // totalMs of 1000 gives 7 blocks and lengthMs becomes 892.5.
  const size_t count = totalMs > 0 ? static_cast<size_t>(totalMs / blockMs) : blocks.size();
  const int blockBytes = BlockSizeOf(k.kind, k.mode);
  stream->StartWrite();
  int64_t audio = 0;
  for (size_t i = 0; i < count; ++i) {
    // The speech was coded once above; a long recording cycles through those blocks, so its length
    // costs no further encoding. A positive totalMs needs speech enough for at least one block.
    stream->Write(blocks[i % blocks.size()].data(), blockBytes);
    audio += blockBytes;
  }
  stream->Finish();
  lengthMs = count * blockMs;
  return audio;
}

}  // namespace benchcard

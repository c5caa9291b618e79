#include "bench/bench_card.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "media/card_files.h"
#include "media/tkm_file.h"

namespace fs = std::filesystem;

namespace benchcard {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A card folder of `count` ADPCM2 recordings with titles, readings and dates.
void MakeFolder(const std::string& folder, int count) {
  fs::create_directories(folder);
  std::vector<uint8_t> index(static_cast<size_t>(count) * 1024);
  for (int n = 1; n <= count; ++n) {
    CVoiceInfo info;
    info.m_nCodecKind = kCodecAdpcm2;
    info.m_nMode = kModeHQ;
    info.m_nHeaderSize = 512;
    info.m_nDataSize = 512;
    info.m_nLength = 64 * n;
    info.m_strTitle = "Recording " + std::to_string(n);
    info.m_strTitle2 = "Part two";
    info.m_strReading = "recording";
    info.m_nYear = 2024, info.m_nMonth = 5, info.m_nDay = 1 + n % 28;
    TkmFile::BuildRecord(n, info, index.data() + static_cast<size_t>(n - 1) * 1024);
    std::vector<uint8_t> voice(1024, 0);
    std::copy_n("ADPCM2", 7, voice.begin() + 26);
    WriteFile(folder + "/" + media::VoiceFileName(n), voice);
  }
  WriteFile(folder + "/SD_VOICE.TKM", index);
  std::vector<uint8_t> order(2560, 0);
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
  for (int i = 0; i < 999; ++i) put16(512 + 2 * i, i < count ? i + 1 : 0xA000 + i + 1);
  WriteFile(folder + "/SD_VOICE.PLM", order);
}

}  // namespace benchcard

// A WAV file from outside through every reader of the program: the WAV
// file and reader classes, the recorder file, appending, scaling in place,
// WAV to WAV, and the import into a card recording. Input: the file.
#include <filesystem>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/conversion/converter.h"
#include "media/card/voice_folder.h"
#include "media/audio/wave_file.h"
#include "media/audio/wave_reader.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::fuzz;
  const std::string work = FreshFolder("wave");
  const std::string path = work + "/in.wav";
  WriteFile(path, std::vector<uint8_t>(data, data + size));

  std::vector<uint8_t> buffer(65536);
  {
    CWaveFile wave;
    int rate = 0, bits = 0, channels = 0, ms = 0;
    if (wave.Open(path, rate, bits, channels, ms))
      for (int reads = 0; reads < 64 && wave.Read(buffer.data(), 4096) > 0; ++reads) {
      }
    wave.Close();
    int64_t offset = 0, bytes = 0;
    wave.GetDataInfo(path, offset, bytes);
    wave.GetPeak(path, 0, 0);
    wave.GetPeak(path, 3, 1001);
    wave.SeekFile(path, 10, 1);
  }
  {
    CWaveReader reader;
    if (reader.Open(path) == S_OK) {
      uint32_t got = 0;
      for (int reads = 0; reads < 64 && reader.Read(4096, buffer.data(), &got) == S_OK && got > 0; ++reads) {
      }
      reader.SeekData(reader.GetDataSize() / 2 + 1);
      reader.Read(4096, buffer.data(), &got);
      reader.ResetToData();
    }
  }
  {
    CWaveRecordFile record;
    record.Open(path, nullptr, CWaveRecordFile::kRead);
    record.Close();
  }
  {
    // Appending to the file and scaling it in place, on copies.
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string copy = work + "/append.wav";
    WriteFile(copy, bytes);
    CWaveFile wave;
    if (wave.Create(copy, 8000, 16, 1, 1)) {
      wave.Write(buffer.data(), 100);
      wave.FinishWrite();
    }
    const std::string scaled = work + "/scaled.wav";
    WriteFile(scaled, bytes);
    wave.ScaleRange(scaled, 0, 0, 2, 3);
  }
  CConverter& engine = *CConverter::GetInstance();
  engine.ResampleWavFile(path, work + "/resampled.wav", 8000, 16, 1);

  // The import into a card folder.
  const std::string folder = work + "/card/SD_VOICE/SD_VC001";
  fs::create_directories(folder);
  CSdVoiceFolder voices;
  if (!voices.CreateFolder(folder, "F", "F", 1)) return 0;
  voices.Open(1, folder, 999);
  CVoiceItem item;
  item.m_pFolder = &voices;
  item.m_strPath = work + "/card/";
  item.m_info.m_nCodecKind = size % 3 == 0 ? kCodecTrc : kCodecAdpcm2;
  item.m_info.m_nMode = kModeSP;
  item.m_info.m_strTitle = "fuzz";
  engine.SetupProgress(item.m_info.m_nCodecKind, 1, 0, 0);
  engine.ConvertWavToRecording(path, item, voices.AllocateNumber(), size % 2, 0);
  engine.CloseProgress();
  CConverter::ResetForTest();
  return 0;
}

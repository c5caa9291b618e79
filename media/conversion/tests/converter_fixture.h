// What the conversion engine's tests share: synthetic WAV files, a progress
// window that cancels on cue, scripted dialogs, a controller stand-in, and
// an attached recorder held in memory with its folders and streams.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/filetree.h"
#include "media/conversion/converter.h"
#include "media/card/media_host.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_folder.h"
#include "platform/testsupport/test_support.h"

namespace convtest {

// A PCM WAV file of interleaved 16-bit values (or 8-bit when bits is 8,
// the values' high bytes).
void WriteWav(const std::string& path, const std::vector<int16_t>& values, int rate, int channels, int bits = 16);
// Any bytes under a RIFF WAVE header whose fmt chunk says what is given.
// With the extensible tag 0xFFFE the chunk carries its extension: all bits
// valid and the sub-format `subFormat` (1 PCM, 3 float).
void WriteWavRaw(const std::string& path, int formatTag, int rate, int channels, int bits,
                 const std::vector<uint8_t>& data, int subFormat = 1);

struct Wav {
  int rate = 0, bits = 0, channels = 0, ms = 0;
  std::vector<int16_t> values;  // interleaved
};
// Reads a 16-bit file whole; empty values when it cannot be read.
Wav ReadWav(const std::string& path);
// The speech-like test signal, mono or as a stereo pair of two voices.
std::vector<int16_t> Speech(int rate, double seconds, int channels);
// Root mean square of every `stride`-th value from `first`.
double Rms(const std::vector<int16_t>& values, int stride = 1, int first = 0);

// Progress windows made while it lives report here; CheckCancel answers
// true at the given call (1-based, 0 never).
class ScriptedProgress {
 public:
  explicit ScriptedProgress(int cancelAt = 0);
  ~ScriptedProgress();
  int cancelAt;
  int checks = 0, opened = 0, closed = 0, lastPos = -1;
  std::vector<int> fileIndexes;  // SetFileIndex, in order
  std::string title, message;
};

using orv::test::ScopedFileSizeLimit;

using orv::test::ScopedTmpfs;

// The dialogs answer as scripted.
struct ScriptedChooser : IConversionChooser {
  ScriptedChooser() { previous = SetConversionChooser(this); }
  ~ScriptedChooser() override { SetConversionChooser(previous); }
  bool ChooseTargetFormat(int useCodec, int preset, int& chosen) override {
    asked.push_back(preset);
    if (format < 0) return false;
    chosen = format;
    (void)useCodec;
    return true;
  }
  bool ChooseExportRates(const RateRequest& request, RateChoice& choice) override {
    rateRequests.push_back(request);
    if (!ratesOk) return false;
    IConversionChooser::ChooseExportRates(request, choice);
    if (!name.empty()) choice.name = name;
    for (int slot = 0; slot < 4; ++slot)
      if (rates[static_cast<size_t>(slot)]) choice.rates[static_cast<size_t>(slot)] = rates[static_cast<size_t>(slot)];
    return true;
  }
  bool ConfirmTrcWarning(const std::string& text, int& reminder) override {
    warnings.push_back(text);
    if (newReminder) reminder = newReminder;
    return warnYes;
  }
  int format = kCodecSameAsSource;
  bool ratesOk = true;
  std::array<int, 4> rates{};
  std::string name;
  bool warnYes = true;
  int newReminder = 0;
  std::vector<int> asked;
  std::vector<RateRequest> rateRequests;
  std::vector<std::string> warnings;
  IConversionChooser* previous;
};

// The recorder's folders and files, in memory.
class MemoryRecorder;

class MemoryRecorderFolder : public CVoiceFolder {
 public:
  MemoryRecorderFolder(MemoryRecorder& recorder, int number);
  int AllocateNumber() override;
  int GetCount() override { return static_cast<int>(entries.size()); }
  int GetStoredCount() override { return static_cast<int>(entries.size()); }
  void GetInfo(int n, CVoiceInfo& info) override;
  int NumberAt(int position) override;
  int AddEntry(int n, const CVoiceInfo& info, int type) override;

  std::map<int, CVoiceInfo> entries;
  MemoryRecorder& recorder;
};

class MemoryRecorder : public IRecorderTransfer, public IRecorderFolders {
 public:
  explicit MemoryRecorder(int type);
  ~MemoryRecorder() override;

  std::unique_ptr<CVoiceStream> CreateStream(int kind) override;
  int64_t GetFreeKBytes() override { return freeKBytes; }
  void Abort() override { ++aborts; }
  int GetRecorderType() override { return type; }
  std::unique_ptr<CVoiceFolder> CreateFolder(int index, const std::string& name, int capacity) override;

  // A folder of its own, for tests that need no drive.
  MemoryRecorderFolder& Folder(int number);

  int type;
  int64_t freeKBytes = 1 << 20;
  int aborts = 0;
  int failWriteAt = 0;  // 1-based write call that throws the transfer error (0 never)
  int failReadAt = 0;   // 1-based read call that answers -1 (0 never)
  int reads = 0;
  int writes = 0;
  std::map<std::pair<int, int>, std::vector<uint8_t>> files;  // (folder, number)
  std::vector<std::unique_ptr<MemoryRecorderFolder>> own;
  cardtest::FakeHost host;

 private:
  IRecorderTransfer* previousTransfer_;
  IRecorderFolders* previousFolders_;
};

// The controller as the engine sees it.
struct FakeConverterHost : IConverterHost {
  FakeConverterHost() { previous = SetConverterHost(this); }
  ~FakeConverterHost() override { SetConverterHost(previous); }
  VoiceRows SelectedMainRows() override { return rows; }
  CVoiceDrive* MainDrive() override { return drive; }
  CVoiceFolder* MainFolder() override { return folder; }
  std::string PcTreeFolder() override { return wavFolder; }
  std::string WaveListFolder() override { return wavFolder; }
  std::vector<std::string> SelectedWaveFiles() override { return wavFiles; }
  void AddWaveFile(const std::string& path) override { added.push_back(path); }
  void RemoveWaveRow(const std::string& name) override { removed.push_back(name); }
  CVoiceDrive* CurrentDrive() override { return drive; }
  int UseCodec() override { return useCodec; }
  int IsWaveEditorOpen() override { return editorOpen; }

  VoiceRows rows;
  CVoiceDrive* drive = nullptr;
  CVoiceFolder* folder = nullptr;
  std::string wavFolder;
  std::vector<std::string> wavFiles;
  std::vector<std::string> added, removed;
  int useCodec = 7;
  int editorOpen = 0;
  IConverterHost* previous;
};

// A fresh engine for each test, dropped at the end.
struct FreshConverter {
  FreshConverter() { CConverter::ResetForTest(); }
  ~FreshConverter() { CConverter::ResetForTest(); }
  CConverter& operator*() { return *CConverter::GetInstance(); }
  CConverter* operator->() { return CConverter::GetInstance(); }
};

}  // namespace convtest

// The benchmark driver scripts/bench times beside ffmpeg: conversions file
// to file with our code, run as whole processes on the same files as
// ffmpeg's, and the in-process measures of the card folder (bytes and
// syncs of the index writes of one operation; folder load against its
// floor). Not part of the program.
//
//   orv_bench speech OUT.wav RATE SECONDS   the speech-like test signal as a WAV
//   orv_bench encode IN.wav OUT.g726 KBIT   8 kHz WAV to raw G.726 (16 or 32 kbit/s)
//   orv_bench decode IN.g726 OUT.wav KBIT   raw G.726 to an 8 kHz WAV
//   orv_bench import IN.wav CARD            a WAV into a new G.726 SP recording of
//                                           CARD/SD_VOICE/SD_VC001, through the
//                                           conversion engine
//   orv_bench index-writes                  ratio lines for the index writes
//   orv_bench folder-load                   ratio lines for the folder load
//   orv_bench card-scan                     ratio lines for the scan of a whole
//                                           99 x 100 card and what it keeps resident
//
// ORV_G726_PORTABLE=1 in the environment runs the G.726 coder's portable
// build where the processor has AVX2 (to compare the two).
//
// Raw G.726 has the codes of each byte first code in the high bits, as the
// card keeps them (ffmpeg's "g726" format).
#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_card.h"
#include "bench/folder_measures.h"
#include "media/card/card_files.h"
#include "platform/codecs/g726.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_copy.h"
#include "media/card/media_host.h"
#include "media/card/tkm_file.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/audio/wave_file.h"
#include "platform/codecs/ml2302.h"
#include "platform/codecs/tests/speech_signal.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: orv_bench speech|encode|decode|import|index-writes|folder-load|card-scan ...\n");
  return 2;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes) { return media::ReadWholeFile(path, bytes); }

bool WriteAll(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

uint8_t G726Parameter(int kbit) { return kbit == 16 ? orv::kMl2302G726At16k : orv::kMl2302G726At32k; }

int Speech(const std::string& out, int rate, int seconds) {
  // A minute of the signal, over and over.
  std::vector<int16_t> minute = orv::test::SpeechSignal(rate, std::min(seconds, 60));
  CWaveFile wave;
  if (!wave.Create(out, rate, 16, 1, 0)) return 1;
  for (int done = 0; done < seconds; done += 60) {
    size_t samples = std::min<size_t>(minute.size(), static_cast<size_t>(seconds - done) * rate);
    wave.Write(minute.data(), static_cast<int>(samples * 2));
  }
  return wave.FinishWrite() ? 0 : 1;
}

int Encode(const std::string& in, const std::string& out, int kbit) {
  CWaveFile wave;
  int rate = 0, bits = 0, channels = 0, ms = 0;
  if (!wave.Open(in, rate, bits, channels, ms) || rate != 8000 || bits != 16 || channels != 1) return 1;
  auto coder = orv::ml2302Open();
  if (!coder) return 1;
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return 1;
  // The converter's pieces: 400 samples, one card block.
  std::vector<int16_t> pcm(400 * 64);
  std::vector<uint8_t> codes(pcm.size());
  for (;;) {
    int got = wave.Read(pcm.data(), static_cast<int>(pcm.size() * 2));
    if (got <= 0) break;
    uint32_t bytes = 0;
    for (int at = 0; at < got / 2; at += 400) {
      uint32_t n = static_cast<uint32_t>(std::min(400, got / 2 - at));
      bytes += orv::ml2302_enc(coder.get(), orv::kMl2302Code, 1, G726Parameter(kbit), pcm.data() + at, n,
                               codes.data() + bytes);
    }
    std::fwrite(codes.data(), 1, bytes, f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

int Decode(const std::string& in, const std::string& out, int kbit) {
  std::vector<uint8_t> codes;
  if (!ReadAll(in, codes)) return 1;
  auto coder = orv::ml2302Open();
  if (!coder) return 1;
  CWaveFile wave;
  if (!wave.Create(out, 8000, 16, 1, 0)) return 1;
  const size_t piece = kbit == 16 ? 100 * 64 : 200 * 64;  // whole card blocks
  std::vector<int16_t> pcm(piece * 4);
  for (size_t at = 0; at < codes.size(); at += piece) {
    uint32_t n = static_cast<uint32_t>(std::min(piece, codes.size() - at));
    uint32_t samples = orv::ml2302_dec(coder.get(), orv::kMl2302Code, 1, G726Parameter(kbit), codes.data() + at, n,
                                       pcm.data());
    wave.Write(pcm.data(), static_cast<int>(samples * 2));
  }
  return wave.FinishWrite() ? 0 : 1;
}

// No CD staging area and no controller.
struct QuietHost : IMediaHost {
  std::string CdStagingFolder() override { return {}; }
} g_host;

int Import(const std::string& in, const std::string& card) {
  std::string folderPath = card + "/SD_VOICE/SD_VC001";
  fs::create_directories(folderPath);
  CSdVoiceFolder folder;
  if (!folder.CreateFolder(folderPath, "Bench", "BENCH", 1)) return 1;
  folder.Open(1, folderPath, 999);
  CConverter& engine = *CConverter::GetInstance();
  CVoiceItem item;
  item.m_pFolder = &folder;
  item.m_strPath = card + "/";
  item.m_info.m_nCodecKind = kCodecG726;
  item.m_info.m_nMode = kModeSP;
  engine.SetupProgress(kCodecG726, 1, 0, 0);
  int ok = engine.ConvertWavToRecording(in, item, folder.AllocateNumber(), 0, 1);
  engine.CloseProgress();
  return ok ? 0 : 1;
}

// A card folder of `count` recordings made as the program makes them, in
// one batch (making it is not what is measured).
void MakeFolder(CSdVoiceFolder& folder, const std::string& path, int count) {
  fs::create_directories(path);
  folder.CreateFolder(path, "Bench", "BENCH", 1);
  folder.Open(1, path, 999);
  CFolderWriteBatch batch(&folder);
  std::vector<uint8_t> voice(1024, 0);
  std::memcpy(voice.data() + 26, "ADPCM2", 7);
  for (int n = 1; n <= count; ++n) {
    WriteAll(path + "/" + media::VoiceFileName(n), voice.data(), voice.size());
    folder.AddEntry(n, benchcard::BenchRecordingInfo(n), 0);
  }
}

std::string TempDir(const char* name) {
  std::string base = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!::mkdtemp(base.data())) std::abort();
  return base;
}

// What one operation wrote into the index and order files, against one
// rewrite of both as they are afterwards.
void PrintWrites(const char* what, const std::string& folder) {
  media::CardWriteCount tkm = media::CardWritesTo(media::kTkmName), plm = media::CardWritesTo(media::kPlmName);
  double rewrite = static_cast<double>(fs::file_size(folder + "/" + media::kTkmName) + CPlmFile::kFileSize);
  std::printf("%-44s %8.2f   at most 1.2   (index %d syncs, order %d syncs; at most 1 each)\n", what,
              static_cast<double>(tkm.bytes + plm.bytes) / rewrite, tkm.syncs, plm.syncs);
}

int IndexWrites() {
  SetMediaHost(&g_host);
  std::string dir = TempDir("orvindexbench");
  {
    // Copying 100 recordings into a folder, as the copy of a selection does.
    CSdVoiceFolder source, target;
    MakeFolder(source, dir + "/a/SD_VOICE/SD_VC001", 100);
    MakeFolder(target, dir + "/b/SD_VOICE/SD_VC001", 0);
    VoiceRows rows;
    for (int i = 0; i < 100; ++i) rows.push_back({&source, source.NumberAt(i), i});
    CVoiceItem from, to;
    from.m_pFolder = &source;
    from.m_strPath = dir + "/a/";
    to.m_pFolder = &target;
    to.m_strPath = dir + "/b/";
    media::ResetCardWriteCounts();
    int ok = CConverter::GetInstance()->CopyItems(&rows, from, to, nullptr, nullptr, 100, kCodecSameAsSource, 0, 0);
    if (!ok || target.GetCount() != 100) std::fprintf(stderr, "the copy failed\n");
    PrintWrites("index writes: copy 100 recordings", dir + "/b/SD_VOICE/SD_VC001");
  }
  struct Operation {
    const char* name;
    std::function<void(CSdVoiceFolder&, int)> change;
  } operations[] = {
      {"index writes: delete 100 of 999", [](CSdVoiceFolder& f, int n) { f.DeleteEntry(n, 1); }},
      {"index writes: protect 100 of 999", [](CSdVoiceFolder& f, int n) { f.SetProtect(n, 1); }},
      {"index writes: re-title 100 of 999",
       [](CSdVoiceFolder& f, int n) { f.SetTitle(n, "New title " + std::to_string(n), 1, 0, 0); }},
  };
  int k = 0;
  for (const Operation& operation : operations) {
    std::string path = dir + "/op" + std::to_string(k++) + "/SD_VOICE/SD_VC001";
    CSdVoiceFolder folder;
    MakeFolder(folder, path, 999);
    media::ResetCardWriteCounts();
    {
      CFolderWriteBatch batch(&folder);
      for (int n = 5; n <= 999 && n < 5 + 9 * 100; n += 9) operation.change(folder, n);
    }
    PrintWrites(operation.name, path);
  }
  fs::remove_all(dir);
  SetMediaHost(nullptr);
  return 0;
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

int64_t Load(const std::string& path) {
  CSdVoiceFolder folder;
  folder.Open(1, path, 999);
  return bench::ListFolder(folder);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int FolderLoad() {
  SetMediaHost(&g_host);
  std::string dir = TempDir("orvloadbench");
  for (int count : {10, 100, 999}) {
    std::string path = dir + "/f" + std::to_string(count) + "/SD_VOICE/SD_VC001";
    {
      CSdVoiceFolder made;
      MakeFolder(made, path, count);
    }
    // Interleaved, each measured over enough rounds to last a few ms; the
    // median of 9.
    int rounds = std::max(1, 2000 / count);
    std::vector<double> loads, floors;
    volatile int64_t sink = 0;
    for (int i = 0; i < 9; ++i) {
      double t0 = Now();
      for (int r = 0; r < rounds; ++r) sink = sink + Load(path);
      double t1 = Now();
      for (int r = 0; r < rounds; ++r) sink = sink + bench::ReadFolderFloor(path, count);
      double t2 = Now();
      loads.push_back(t1 - t0);
      floors.push_back(t2 - t1);
    }
    char what[64];
    std::snprintf(what, sizeof what, "folder load / floor, %d recordings", count);
    std::printf("%-44s %8.2f   at most 1.2   (%.0f us against %.0f us)\n", what, Median(loads) / Median(floors),
                Median(loads) / rounds * 1e6, Median(floors) / rounds * 1e6);
  }
  fs::remove_all(dir);
  SetMediaHost(nullptr);
  return 0;
}

// Resident bytes of this process, freed heap given back first.
int64_t ResidentBytes() {
  ::malloc_trim(0);
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

// The scan of a whole card as the program makes it: every folder's
// recordings listed, each row's record, chain bytes and header read.
int64_t ScanCard(CVoiceDrive& drive, const std::string& root) {
  drive.Load(root);
  int64_t total = 0;
  for (int i = 0; i < drive.GetFolderCount(); ++i) total += bench::ListFolder(*drive.GetFolder(i));
  return total;
}

int CardScan() {
  constexpr int kFolders = 99, kRecordings = 100;
  SetMediaHost(&g_host);
  std::string dir = TempDir("orvscanbench"), root = dir + "/card";
  benchcard::MakeDrive(root, kFolders, kRecordings);
  auto floor = [&] {
    int64_t total = 0;
    for (int f = 1; f <= kFolders; ++f)
      total += bench::ReadFolderFloor(root + "/SD_VOICE/" + media::CardFolderName(f), kRecordings);
    return total;
  };
  volatile int64_t sink = 0;
  {
    CVoiceDrive warm;  // the code and the page cache warm
    sink = sink + ScanCard(warm, root) + floor();
  }
  // Interleaved, the median of 9.
  std::vector<double> scans, floors;
  for (int i = 0; i < 9; ++i) {
    double t0 = Now();
    {
      CVoiceDrive drive;
      sink = sink + ScanCard(drive, root);
    }
    double t1 = Now();
    sink = sink + floor();
    double t2 = Now();
    scans.push_back(t1 - t0);
    floors.push_back(t2 - t1);
  }
  std::printf("%-44s %8.2f   at most 1.3   (%.1f ms against %.1f ms)\n", "whole-card scan / floor, 99 x 100",
              Median(scans) / Median(floors), Median(scans) * 1e3, Median(floors) * 1e3);
  // What a scanned card keeps: resident bytes per recording while the drive
  // lives, beside the floor's (which keeps nothing).
  const int64_t before = ResidentBytes();
  {
    CVoiceDrive drive;
    sink = sink + ScanCard(drive, root);
    const double perRecording = static_cast<double>(ResidentBytes() - before) / (kFolders * kRecordings);
    std::printf("%-44s %8.0f   at most 200   (bytes per recording kept while the card is shown)\n",
                "whole-card scan, resident bytes/recording", perRecording);
  }
  fs::remove_all(dir);
  SetMediaHost(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (const char* portable = getenv("ORV_G726_PORTABLE"); portable && *portable == '1')
    orv::SetG726Path(orv::G726Path::Portable);
  if (command == "speech" && argc == 5) return Speech(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (command == "encode" && argc == 5) return Encode(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "decode" && argc == 5) return Decode(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "import" && argc == 4) return Import(argv[2], argv[3]);
  if (command == "index-writes") return IndexWrites();
  if (command == "folder-load") return FolderLoad();
  if (command == "card-scan") return CardScan();
  return Usage();
}

// The operations on recordings against a raw copy of the bytes they write.
// Each operation writes every index file once, through the folder's write
// batch: the counters give the bytes written and the syncs of one run, and
// RawCopy writes the same bytes into as many files with a sync each, plain
// POSIX, so the ratio of the two times is the operation's overhead.
//
//   Delete100Of999  delete 100 recordings of a 999-recording folder (with undo)
//   Divide1h        divide a 1-hour ADPCM2 recording in the middle
//   Combine1h       combine two 30-minute recordings into one hour (decode,
//                   level matching, coding again)
//   Combine1hJoined the same with two parts of one level that end on whole
//                   blocks: their coded blocks are joined as they are
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/filetree.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/combiner.h"
#include "operations/delete_voice.h"
#include "operations/divide.h"
#include "operations/undo_manager.h"
#include "platform/msgbox/msgbox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSpBytesPerSecond = 4000;  // ADPCM2 SP

std::string Base() {
  static std::string base = [] {
    std::string dir = fs::temp_directory_path().string() + "/orv_operations_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    SetWorkFolder(dir + "/work/");
    return dir;
  }();
  return base;
}

void WriteVoice(const std::string& path, size_t size, int seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed * 31);
  std::fill(bytes.begin(), bytes.begin() + 512, 0);
  std::string codec = "ADPCM2";
  std::copy(codec.begin(), codec.end(), bytes.begin() + 26);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A card root with folder 1 holding `count` ADPCM2 SP recordings of `size`
// bytes; with sameAudio all of them hold the same audio.
void MakeCard(const std::string& root, int count, size_t size, bool sameAudio = false) {
  fs::remove_all(root);
  std::string path = root + "/SD_VOICE/SD_VC001";
  fs::create_directories(root + "/SD_VOICE");
  CSdVoiceFolder folder;
  folder.Open(1, path, 999);
  folder.CreateFolder(path, "Folder", "FOLDER", 0);
  CFolderWriteBatch batch(&folder);
  for (int n = 1; n <= count; ++n) {
    WriteVoice(path + "/" + media::VoiceFileName(n), size, sameAudio ? 1 : n);
    CVoiceInfo info;
    info.m_nCodecKind = kCodecAdpcm2;
    info.m_nMode = kModeSP;
    info.m_nHeaderSize = 512;
    info.m_nDataSize = static_cast<int>(size);
    info.m_nLength = static_cast<int>((size - 512) * 1000 / kSpBytesPerSecond);
    info.m_strTitle = "Recording " + std::to_string(n);
    info.m_nYear = 2024, info.m_nMonth = 5, info.m_nDay = 1;
    folder.AddEntry(n, info, 0);
  }
  batch.Commit();
}

// The template card copied fresh for each run.
void Fresh(const std::string& model, const std::string& root) {
  fs::remove_all(root);
  fs::copy(model, root, fs::copy_options::recursive);
}

// Writes `bytes` into `files` new files, a sync each: the floor of an
// operation that writes as much.
double RawCopySeconds(const std::string& folder, int64_t bytes, int files) {
  fs::create_directories(folder);
  std::vector<uint8_t> buffer(0x10000, 0x5A);
  auto start = std::chrono::steady_clock::now();
  int64_t each = files > 0 ? bytes / files : 0;
  for (int i = 0; i < files; ++i) {
    std::string path = folder + "/raw" + std::to_string(i);
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    for (int64_t left = i == files - 1 ? bytes - each * (files - 1) : each; left > 0;) {
      ssize_t put = ::write(fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(left, 0x10000)));
      if (put <= 0) break;
      left -= put;
    }
    ::fsync(fd);
    ::close(fd);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(folder);
  return seconds;
}

// Runs one operation per iteration on a fresh card and reports its writes
// and its time against the raw copy of the same bytes.
template <class Operation>
void Measure(benchmark::State& state, const std::string& model, Operation operation) {
  const std::string root = Base() + "/run";
  double opSeconds = 0, rawSeconds = 0;
  media::WriteCounters total{};
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(model, root);
    ::sync();  // the card's files are on the card before the operation starts
    CUndoManager::GetInstance()->Discard();
    CVoiceDrive drive;
    drive.Load(root + "/");
    media::ResetCardWriteCounts();
    media::WriteCounters before = media::GetWriteCounters();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    operation(drive, root);
    opSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    media::WriteCounters after = media::GetWriteCounters();
    total.bytes += after.bytes - before.bytes;
    total.syncs += after.syncs - before.syncs;
    rawSeconds += RawCopySeconds(Base() + "/raw", static_cast<int64_t>(after.bytes - before.bytes),
                                 static_cast<int>(after.syncs - before.syncs));
    ++runs;
    state.ResumeTiming();
  }
  state.counters["MB_written"] = double(total.bytes) / runs / 1e6;
  state.counters["syncs"] = double(total.syncs) / runs;
  state.counters["index_syncs"] =
      double(media::CardWritesTo("SD_VOICE.TKM").syncs + media::CardWritesTo("SD_VOICE.PLM").syncs);
  state.counters["op_ms"] = opSeconds * 1000 / runs;
  state.counters["raw_ms"] = rawSeconds * 1000 / runs;
  state.counters["x_raw_copy"] = rawSeconds > 0 ? opSeconds / rawSeconds : 0;
}

const std::string& Model999() {
  static std::string model = [] {
    std::string m = Base() + "/model999";
    MakeCard(m, 999, 1024);
    return m;
  }();
  return model;
}

const std::string& ModelHour() {
  static std::string model = [] {
    std::string m = Base() + "/modelhour";
    MakeCard(m, 1, 512 + size_t(kSpBytesPerSecond) * 3600);
    return m;
  }();
  return model;
}

const std::string& ModelHalves() {
  static std::string model = [] {
    std::string m = Base() + "/modelhalves";
    MakeCard(m, 2, 512 + size_t(kSpBytesPerSecond) * 1800);
    return m;
  }();
  return model;
}

const std::string& ModelHalvesOneLevel() {
  static std::string model = [] {
    std::string m = Base() + "/modelhalves1";
    MakeCard(m, 2, 512 + size_t(512) * 14063, true);  // whole 512-byte blocks, about 30 minutes
    return m;
  }();
  return model;
}

void BM_Delete100Of999(benchmark::State& state) {
  Measure(state, Model999(), [](CVoiceDrive& drive, const std::string& root) {
    (void)root;
    CVoiceFolder* folder = drive.GetFolder(0);
    VoiceRows rows;
    for (int i = 0; i < 100; ++i) {
      int n = 1 + i * 9;
      rows.push_back({folder, n, folder->PositionOf(n)});
    }
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    CDeleteVoice::GetInstance()->Delete(rows, drive.GetRootPath(), 1);
  });
}
BENCHMARK(BM_Delete100Of999)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Divide1h(benchmark::State& state) {
  Measure(state, ModelHour(), [](CVoiceDrive& drive, const std::string&) {
    orv::MessageBoxScript boxes;
    boxes.Answer(IDYES);
    DivideRequest r;
    r.folder = drive.GetFolder(0);
    r.number = 1;
    r.seconds = 1800;
    r.barMaximum = 3600;
    r.drive = &drive;
    CDivide::GetInstance()->Divide(r);
  });
}
BENCHMARK(BM_Divide1h)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

void Combine(benchmark::State& state, const std::string& model) {
  Measure(state, model, [](CVoiceDrive& drive, const std::string&) {
    orv::MessageBoxScript boxes;
    CVoiceFolder* folder = drive.GetFolder(0);
    CCombiner& combiner = *CCombiner::GetInstance();
    combiner.Init({{folder, 1, 0}, {folder, 2, 1}}, folder, &drive);
    combiner.SetDeleteAfter(1);
    combiner.SetTitle2("Joined");
    combiner.Combine();
  });
}

void BM_Combine1h(benchmark::State& state) { Combine(state, ModelHalves()); }
BENCHMARK(BM_Combine1h)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Combine1hJoined(benchmark::State& state) { Combine(state, ModelHalvesOneLevel()); }
BENCHMARK(BM_Combine1hJoined)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

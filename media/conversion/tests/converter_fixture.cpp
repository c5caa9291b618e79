/*
 * Gives the conversion tests WAV files built byte by byte, a progress window that counts its
 * calls, and a recorder whose files live in a map. ScriptedProgress and MemoryRecorder hook
 * themselves into the engine when constructed and unhook when destroyed, so they must outlive the
 * calls they serve. A recorder stream gathers blocks in its own buffer and stores them in the
 * recorder's map only at Finish; a later StartRead copies them out by folder and recording number.
 * The fault counters sit in the recorder, so they count calls across its streams.
 */
#include "media/conversion/tests/converter_fixture.h"

#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "media/card/codec_modes.h"
#include "media/audio/wave_file.h"
#include "platform/codecs/tests/speech_signal.h"

namespace convtest {

namespace {

// Low byte first, as RIFF needs: 0x1234 goes out as 34 12.
void Put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// TestProgress uses this without a check, so its windows may be used only while a ScriptedProgress
// lives.
ScriptedProgress* g_progress = nullptr;

// A progress window that reports to the running ScriptedProgress.
class TestProgress : public IProgress {
 public:
  TestProgress() { ++g_progress->opened; }
  void SetTitle(const std::string& text) override { g_progress->title = text; }
  void SetMessage(const std::string& text) override { g_progress->message = text; }
  void SetPos(int pos) override { g_progress->lastPos = pos; }
  void SetFileIndex(int index) override { g_progress->fileIndexes.push_back(index); }
  bool CheckCancel() override {
    // Counted before the comparison, so cancelAt 1 hits the first call. Later calls answer false
    // again.
    ++g_progress->checks;
    return g_progress->cancelAt && g_progress->checks == g_progress->cancelAt;
  }
  void Close() override { ++g_progress->closed; }
};

// A recorder file written and read in memory, block by block.
class MemoryStream : public CVoiceStream {
 public:
  MemoryStream(MemoryRecorder& recorder, int kind) : m_recorder(recorder), m_nKind(kind) {}
  int Init(CVoiceItem& item) override {
    // Only the pointer is kept: the item must outlive the stream, and Key sees a number set after
    // Init.
    m_pItem = &item;
    CodecModeFormat format = GetCodecModeFormat(m_nKind, item.m_info.m_nMode);
    m_nSampleRate = format.sampleRate;
    m_nBlockSize = format.blockSize;
    m_dByteRate = format.byteRate;
    return m_nSampleRate;
  }
  // 8000 Hz is SP for ADPCM1 but FQ for the other kinds.
  int RateToMode(int rate) override {
    if (m_nKind == kCodecAdpcm1) return rate > 6400 ? (rate < 8001 ? kModeSP : kModeHQ) : kModeLP;
    return rate < 8000 ? kModeSP : rate == 8000 ? kModeFQ : kModeHQ;
  }
  int ModeToRate(int mode) override { return SampleRateOf(m_nKind, mode); }
  int StartRead(int) override {
    m_nPosition = 0;
    auto it = m_recorder.files.find(Key());
    // A missing file reads as an empty one, so the first Read answers 0.
    m_read = it == m_recorder.files.end() ? std::vector<uint8_t>() : it->second;
    return 1;
  }
  int Read(uint8_t* buffer, int) override {
    if (++m_recorder.reads == m_recorder.failReadAt) return -1;
    // The last block may be short: 1000 bytes in blocks of 528 come as 528, 472, then 0. The
    // buffer must hold a whole block, since its size argument is ignored.
    int count = static_cast<int>(std::min<int64_t>(m_nBlockSize, static_cast<int64_t>(m_read.size()) - m_nPosition));
    if (count <= 0) return 0;
    std::copy_n(m_read.begin() + m_nPosition, count, buffer);
    m_nPosition += count;
    return count;
  }
  int StartWrite() override {
    m_written.clear();
    return 1;
  }
  int Write(const uint8_t* data, int bytes) override {
    // Throws before the block is appended, so the buffer keeps only the blocks before it.
    if (++m_recorder.writes == m_recorder.failWriteAt) throw 10079;
    m_written.insert(m_written.end(), data, data + bytes);
    return 1;
  }
  int Finish() override {
    m_recorder.files[Key()] = m_written;
    return 1;
  }
  int Delete() override {
    m_recorder.files.erase(Key());
    m_written.clear();
    return 1;
  }
  // Rounds up to whole blocks: 529 bytes in blocks of 528 give 1056. Init must have set the block
  // size and byte rate.
  int64_t SizeForMs(int ms) override {
    int64_t bytes = static_cast<int64_t>(std::ceil(ms * m_dByteRate / 1000));
    return (bytes + m_nBlockSize - 1) / m_nBlockSize * m_nBlockSize;
  }

 private:
  std::pair<int, int> Key() const {
    return {m_pItem && m_pItem->m_pFolder ? m_pItem->m_pFolder->GetNumber() : 0, m_pItem ? m_pItem->m_nNumber : 0};
  }
  MemoryRecorder& m_recorder;
  const int m_nKind;
  std::vector<uint8_t> m_read, m_written;
};

}  // namespace

void WriteWavRaw(const std::string& path, int formatTag, int rate, int channels, int bits,
                 const std::vector<uint8_t>& data, int subFormat) {
  const bool extensible = formatTag == 0xFFFE;
  const uint32_t fmtSize = extensible ? 40 : 16;
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // Counts what follows this field: 4 for WAVE, two chunk headers of 8, the fmt chunk and the
  // data. A plain header is thus 44 bytes long, which the extensible import test relies on to find
  // the samples.
  Put32(out, static_cast<uint32_t>(20 + fmtSize + data.size()));
  for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
  Put32(out, fmtSize);
  Put16(out, static_cast<unsigned>(formatTag));
  Put16(out, static_cast<unsigned>(channels));
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels * bits / 8));
  Put16(out, static_cast<unsigned>(channels * bits / 8));
  Put16(out, static_cast<unsigned>(bits));
  if (extensible) {
    // The extension's size: 2 bytes of valid bits, 4 of speaker mask and 16 of GUID.
    Put16(out, 22);
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, channels == 1 ? 0x4 : 0x3);
    const uint8_t guid[16] = {uint8_t(subFormat), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    out.insert(out.end(), std::begin(guid), std::end(guid));
  }
  for (char c : std::string("data")) out.push_back(uint8_t(c));
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

void WriteWav(const std::string& path, const std::vector<int16_t>& values, int rate, int channels, int bits) {
  std::vector<uint8_t> data;
  for (int16_t v : values) {
    // 8-bit WAV samples are unsigned around 128: -32768 becomes 0, 0 becomes 128 and 32767 becomes
    // 255.
    if (bits == 8) data.push_back(uint8_t((v >> 8) + 128));
    else Put16(data, static_cast<uint16_t>(v));
  }
  WriteWavRaw(path, 1, rate, channels, bits, data);
}

Wav ReadWav(const std::string& path) {
  Wav wav;
  CWaveFile file;
  if (!file.Open(path, wav.rate, wav.bits, wav.channels, wav.ms) || wav.bits != 16) return wav;
  int16_t buffer[4096];
  // Read counts bytes, two to a value.
  for (int got; (got = file.Read(buffer, sizeof buffer)) > 0;) wav.values.insert(wav.values.end(), buffer, buffer + got / 2);
  return wav;
}

std::vector<int16_t> Speech(int rate, double seconds, int channels) {
  std::vector<int16_t> left = orv::test::SpeechSignal(rate, seconds, 140);
  if (channels == 1) return left;
  std::vector<int16_t> right = orv::test::SpeechSignal(rate, seconds, 225), both;
  for (size_t i = 0; i < left.size(); ++i) both.push_back(left[i]), both.push_back(right[i]);
  return both;
}

double Rms(const std::vector<int16_t>& values, int stride, int first) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(first); i < values.size(); i += static_cast<size_t>(stride), ++n)
    sum += double(values[i]) * values[i];
  // No values give 0 rather than a division by zero.
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

ScriptedProgress::ScriptedProgress(int cancel) : cancelAt(cancel) {
  g_progress = this;
  SetProgressFactory([](QWidget*, bool) -> std::unique_ptr<IProgress> { return std::make_unique<TestProgress>(); });
}

// Clears the hooks instead of restoring earlier ones, so two of these must not overlap.
ScriptedProgress::~ScriptedProgress() {
  SetProgressFactory(nullptr);
  g_progress = nullptr;
}

MemoryRecorderFolder::MemoryRecorderFolder(MemoryRecorder& owner, int number) : recorder(owner) {
  m_nNumber = number;
  m_bDevice = 1;
  m_nCapacity = 99;
}

// The lowest free number, or 0 when full: with 1, 2 and 4 taken it is 3. Nothing is reserved until
// AddEntry.
int MemoryRecorderFolder::AllocateNumber() {
  for (int n = 1; n <= m_nCapacity; ++n)
    if (!entries.count(n)) return n;
  return 0;
}

void MemoryRecorderFolder::GetInfo(int n, CVoiceInfo& info) {
  auto it = entries.find(n);
  if (it != entries.end()) info = it->second;
}

int MemoryRecorderFolder::NumberAt(int position) {
  auto it = entries.begin();
  // Stops at the end of the map, so a position past the last entry answers 0.
  std::advance(it, std::min<ptrdiff_t>(position, static_cast<ptrdiff_t>(entries.size())));
  return it == entries.end() ? 0 : it->first;
}

int MemoryRecorderFolder::AddEntry(int n, const CVoiceInfo& info, int) {
  entries[n] = info;
  return 1;
}

MemoryRecorder::MemoryRecorder(int recorderType) : type(recorderType) {
  host.recorderAttached = true;
  previousTransfer_ = SetRecorderTransfer(this);
  previousFolders_ = SetRecorderFolders(this);
}

// Puts back what the constructor replaced, so nested recorders must go in reverse order.
MemoryRecorder::~MemoryRecorder() {
  SetRecorderTransfer(previousTransfer_);
  SetRecorderFolders(previousFolders_);
}

std::unique_ptr<CVoiceStream> MemoryRecorder::CreateStream(int kind) { return std::make_unique<MemoryStream>(*this, kind); }

std::unique_ptr<CVoiceFolder> MemoryRecorder::CreateFolder(int index, const std::string&, int) {
  // Indexes start at 0, folder numbers at 1.
  return std::make_unique<MemoryRecorderFolder>(*this, index + 1);
}

MemoryRecorderFolder& MemoryRecorder::Folder(int number) {
  // Each call makes a new folder with no entries, even for a number used before, though files
  // under that number are shared. The pointers keep earlier references valid as the vector grows.
  own.push_back(std::make_unique<MemoryRecorderFolder>(*this, number));
  return *own.back();
}

}  // namespace convtest

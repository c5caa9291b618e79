/*
 * Edits a PCM recording through whole files: the current one is mapped read-only, an edit writes a
 * new numbered file from stretches of that mapping plus a changed middle, and the new file is then
 * mapped in its place. Buttons decides whether an edit may run, WriteWhole or Trim writes the
 * file, and CommitStep maps it through Reload and advances the step counter, which also names the
 * files and drives Undo. Reload resets much of the view, so edits note what they need beforehand
 * and restore it afterwards. Minimum and maximum per block of frames are kept in a lazily filled
 * index, which serves the vertical zoom and the gain limits.
 */
#include "operations/waveedit/wave_edit.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <type_traits>
#include <vector>

#include "media/audio/wave_file.h"
#include "media/audio/wave_riff.h"

namespace waveedit {

namespace fs = std::filesystem;

// ---- MappedWave ----

MappedWave::~MappedWave() { Close(); }

namespace {

// Opens the WAV file at path for reading and checks that the editor can
// work on it: PCM, one or two channels, 8 or 16 bits, at least one whole
// frame. 0 with fd open, the file's size and its frame count; else the
// message id of the failure, with nothing left open.
int OpenEditable(const std::string& path, int& fd, wave::Layout& layout, off_t& size, int64_t& frames) {
  fd = -1;
  wave::Status status = wave::OpenWaveFile(path, false, true, fd, layout);
  if (status != wave::Status::Ok) return kMsgUnsupported;
  const WaveFormat& f = layout.format;
  // Later divisions rest on this test: block align, channel count and byte rate are all above zero
  // once it passes. Stereo at 16 bits must give 2 * 16 / 8 = 4 bytes per frame.
  int align = f.nBlockAlign;
  bool pcm = f.wFormatTag == wave::kFormatPcm && (f.nChannels == 1 || f.nChannels == 2) &&
             (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && align == f.nChannels * f.wBitsPerSample / 8 &&
             f.nAvgBytesPerSec > 0;
  int failure = 0;
  struct stat st {};
  if (!pcm) {
    failure = kMsgUnsupported;
  } else if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    failure = kMsgCannotMap;
  } else {
    // The layout already cuts the data to the file; cut it again to the
    // length the mapping will have, so no read can pass the mapping.
    int64_t dataBytes = std::min<int64_t>(layout.data.cksize, st.st_size - layout.data.dwDataOffset);
    // Integer division drops a broken frame at the end: 10 data bytes at 4 bytes per frame count
    // as 2 frames.
    frames = dataBytes > 0 ? dataBytes / align : 0;
    if (frames == 0) failure = kMsgNoFrames;
  }
  if (failure) {
    ::close(fd);
    fd = -1;
    return failure;
  }
  size = st.st_size;
  return 0;
}

}  // namespace

// Applies the same tests as Open but maps nothing and leaves the object's own wave alone. The
// channel count is written only on success.
int MappedWave::Check(const std::string& path, int* channels) {
  int fd = -1;
  wave::Layout layout;
  off_t size = 0;
  int64_t frames = 0;
  if (int failure = OpenEditable(path, fd, layout, size, frames)) return failure;
  ::close(fd);
  if (channels) *channels = layout.format.nChannels;
  return 0;
}

// The wave held before is closed first, so a failure leaves the object empty. Reload therefore
// opens into a second object and swaps.
int MappedWave::Open(const std::string& path) {
  Close();
  int fd = -1;
  wave::Layout layout;
  off_t size = 0;
  int64_t frames = 0;
  if (int failure = OpenEditable(path, fd, layout, size, frames)) return failure;
  const WaveFormat& f = layout.format;
  // The mapping starts at the file's beginning because mmap takes only page-aligned offsets; the
  // data offset is added to the sample pointer instead. The descriptor stays open for the reads in
  // ReadFrames.
  void* base = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    ::close(fd);
    return kMsgCannotMap;
  }
  m_nFd = fd;
  m_nDataOffset = layout.data.dwDataOffset;
  m_pBase = base;
  m_nLength = static_cast<size_t>(size);
  m_pSamples = static_cast<const uint8_t*>(base) + layout.data.dwDataOffset;
  m_nFrames = frames;
  m_nBlockAlign = f.nBlockAlign;
  m_nByteRate = static_cast<int>(f.nAvgBytesPerSec);
  m_nChannels = f.nChannels;
  m_strPath = path;
  return 0;
}

// The caller must keep first + count within Frames() and provide count * BlockAlign() bytes at
// out; neither is checked here.
bool MappedWave::ReadFrames(int64_t first, int64_t count, uint8_t* out) const {
  // A read copies from the page cache much faster than first touches of
  // the mapping fault it in, which matters when a whole long file is scanned.
  size_t want = static_cast<size_t>(count * m_nBlockAlign);
  off_t at = static_cast<off_t>(m_nDataOffset + first * m_nBlockAlign);
  size_t done = 0;
  // pread may deliver less than asked, so the loop goes on from where it stopped. An error or an
  // early end leaves the loop, and the whole range is then copied from the mapping.
  while (m_nFd >= 0 && done < want) {
    ssize_t n = ::pread(m_nFd, out + done, want - done, at + static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == want) return true;
  std::memcpy(out, m_pSamples + first * m_nBlockAlign, want);  // the mapping holds them all the same
  return true;
}

// Can be called again on a closed object, since each resource is tested before release and every
// field goes back to its empty value. Pointers taken from Samples() are dead afterwards.
void MappedWave::Close() {
  if (m_pBase) ::munmap(m_pBase, m_nLength);
  if (m_nFd >= 0) ::close(m_nFd);
  m_nFd = -1;
  m_nDataOffset = 0;
  m_pBase = nullptr;
  m_nLength = 0;
  m_pSamples = nullptr;
  m_nFrames = 0;
  m_nBlockAlign = m_nByteRate = m_nChannels = 0;
  m_strPath.clear();
}

// Exchanges every field, so mapping and descriptor change owner together and each is still
// released once. A field added to the class must be added here and in Close.
void MappedWave::Swap(MappedWave& o) {
  std::swap(m_pBase, o.m_pBase);
  std::swap(m_nFd, o.m_nFd);
  std::swap(m_nDataOffset, o.m_nDataOffset);
  std::swap(m_nLength, o.m_nLength);
  std::swap(m_pSamples, o.m_pSamples);
  std::swap(m_nFrames, o.m_nFrames);
  std::swap(m_nBlockAlign, o.m_nBlockAlign);
  std::swap(m_nByteRate, o.m_nByteRate);
  std::swap(m_nChannels, o.m_nChannels);
  std::swap(m_strPath, o.m_strPath);
}

// ---- sample helpers ----

namespace {

// Bytes per frame over channels gives bytes per sample. The wave must be open, as Close sets the
// channel count to 0.
bool Is8Bit(const MappedWave& w) { return w.BlockAlign() / w.Channels() == 1; }

// The index counts interleaved samples, not frames: in stereo, frame k holds samples 2k and 2k +
// 1. 8-bit values come back unsigned, 0 to 255 around 128; 16-bit ones are little-endian and
// signed, so bytes 00 80 give -32768.
int SampleAt(const uint8_t* p, bool eightBit, int64_t i) {
  if (eightBit) return p[i];
  return static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
}

// Takes the same value ranges that SampleAt returns and does no clamping: higher bits are simply
// cut off, so a caller that scales samples must limit them first.
void PutSample(uint8_t* p, bool eightBit, int64_t i, int v) {
  if (eightBit) {
    p[i] = static_cast<uint8_t>(v);
  } else {
    p[2 * i] = static_cast<uint8_t>(v & 0xFF);
    p[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
}

int Silence(bool eightBit) { return eightBit ? 128 : 0; }

}  // namespace

// ---- PeakIndex ----

namespace {

// The one loop that reads every sample of a long file: kept simple enough
// for the compiler to turn into vector instructions.
template <bool Eight, int Channels>
[[gnu::optimize("O3")]] void ScanRun(const uint8_t* p, int64_t frames, int* lo, int* hi) {
  using Sample = std::conditional_t<Eight, uint8_t, int16_t>;
  // Samples are copied in pieces to a typed local buffer, because the source bytes need not be
  // aligned for 16-bit access.
  constexpr int64_t kChunk = 2048;
  Sample buf[kChunk * Channels];
  for (int64_t f = 0; f < frames; f += kChunk) {
    int64_t n = std::min(kChunk, frames - f);
    std::memcpy(buf, p + f * Channels * sizeof(Sample), static_cast<size_t>(n * Channels) * sizeof(Sample));
    for (int ch = 0; ch < Channels; ++ch) {
      // The running values may still be the INT32 extremes that mean "nothing seen". They are
      // brought into the sample type's range first: INT32_MAX becomes 32767 at 16 bits, which no
      // sample exceeds, so the result stays right.
      Sample l = static_cast<Sample>(std::max<int>(std::numeric_limits<Sample>::min(), std::min<int>(lo[ch], std::numeric_limits<Sample>::max())));
      Sample h = static_cast<Sample>(std::min<int>(std::numeric_limits<Sample>::max(), std::max<int>(hi[ch], std::numeric_limits<Sample>::min())));
      for (int64_t i = 0; i < n; ++i) {
        Sample v = buf[i * Channels + ch];
        l = v < l ? v : l;
        h = v > h ? v : h;
      }
      lo[ch] = l;
      hi[ch] = h;
    }
  }
}

}  // namespace

// Sizes the tables for the wave and forgets all earlier results; a null or closed wave leaves the
// index empty. Only the pointer is kept, so the wave must outlive its use here, and Reset must run
// again whenever another file is swapped into the same object.
void PeakIndex::Reset(const MappedWave* wave) {
  m_pWave = wave && wave->IsOpen() ? wave : nullptr;
  // Rounded up, so a short rest at the end gets a block of its own.
  int64_t blocks = m_pWave ? (m_pWave->Frames() + kBlock - 1) / kBlock : 0;
  int channels = m_pWave ? m_pWave->Channels() : 0;
  m_lo.assign(static_cast<size_t>(blocks * channels), 0);
  m_hi.assign(static_cast<size_t>(blocks * channels), 0);
  m_done.assign(static_cast<size_t>(blocks), false);
  m_nBuilt = 0;
}

namespace {
// Picks one of four compiled loops, so that format and channel count are constants inside the
// loop. Everything but two channels is read as mono, which fits since OpenEditable admits only one
// or two.
void ScanBytes(const uint8_t* p, bool eight, int channels, int64_t frames, int* lo, int* hi) {
  if (channels == 2)
    eight ? ScanRun<true, 2>(p, frames, lo, hi) : ScanRun<false, 2>(p, frames, lo, hi);
  else
    eight ? ScanRun<true, 1>(p, frames, lo, hi) : ScanRun<false, 1>(p, frames, lo, hi);
}
}  // namespace

// Reads straight from the mapping. Range uses it for stretches shorter than two blocks, while
// whole blocks go through Build.
void PeakIndex::Scan(int64_t a, int64_t b, int* lo, int* hi) const {
  const MappedWave& w = *m_pWave;
  ScanBytes(w.Samples() + a * w.BlockAlign(), Is8Bit(w), w.Channels(), b - a, lo, hi);
}

// Fills the entries of blocks k0 up to but not including k1. The caller passes only blocks not yet
// done, otherwise m_nBuilt would count them twice.
void PeakIndex::Build(int64_t k0, int64_t k1) {
  const MappedWave& w = *m_pWave;
  int channels = w.Channels();
  bool eight = Is8Bit(w);
  constexpr int64_t kRun = 64;  // blocks read at once
  std::vector<uint8_t> buf(static_cast<size_t>(kRun * kBlock * w.BlockAlign()));
  for (int64_t k = k0; k < k1; k += kRun) {
    int64_t kEnd = std::min(k1, k + kRun);
    int64_t a = k * kBlock, b = std::min(kEnd * kBlock, w.Frames());
    w.ReadFrames(a, b - a, buf.data());
    for (int64_t j = k; j < kEnd; ++j) {
      int lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
      int64_t x = j * kBlock, y = std::min(x + kBlock, w.Frames());
      ScanBytes(buf.data() + (x - a) * w.BlockAlign(), eight, channels, y - x, lo, hi);
      for (int ch = 0; ch < channels; ++ch) {
        // An int16_t holds both formats: 0 to 255 for 8 bits and the full signed range for 16
        // bits. Entries are interleaved by channel within each block.
        m_lo[static_cast<size_t>(j * channels + ch)] = static_cast<int16_t>(lo[ch]);
        m_hi[static_cast<size_t>(j * channels + ch)] = static_cast<int16_t>(hi[ch]);
      }
      m_done[static_cast<size_t>(j)] = true;
      ++m_nBuilt;
    }
  }
}

// Finds the lowest and highest sample of one channel in frames a up to but not including b. An
// empty range or a closed wave leaves lo above hi, which Peak tests for.
void PeakIndex::Range(int ch, int64_t a, int64_t b, int& lo, int& hi) {
  lo = INT32_MAX;
  hi = INT32_MIN;
  if (!m_pWave || !m_pWave->IsOpen()) return;
  a = std::max<int64_t>(a, 0);
  b = std::min(b, m_pWave->Frames());
  if (a >= b) return;
  int channels = m_pWave->Channels();
  auto scan = [&](int64_t x, int64_t y) {
    if (x >= y) return;
    int l[2] = {INT32_MAX, INT32_MAX}, h[2] = {INT32_MIN, INT32_MIN};
    Scan(x, y, l, h);
    lo = std::min(lo, l[ch]);
    hi = std::max(hi, h[ch]);
  };
  // Were a block 100 frames long, frames 250 to 730 would use blocks 3 to 6 from the index and
  // scan only 250 to 300 and 700 to 730 directly.
  int64_t firstBlock = (a + kBlock - 1) / kBlock, lastBlock = b / kBlock;  // whole blocks [first, last)
  if (b == m_pWave->Frames()) lastBlock = (b + kBlock - 1) / kBlock;      // the short last block is whole
  if (firstBlock >= lastBlock) {
    scan(a, b);
    return;
  }
  scan(a, firstBlock * kBlock);
  for (int64_t k = firstBlock; k < lastBlock; ++k) {
    if (!m_done[static_cast<size_t>(k)]) {
      // Neighbouring blocks that are missing are gathered into one Build call, so the file is read
      // in large pieces.
      int64_t end = k + 1;
      while (end < lastBlock && !m_done[static_cast<size_t>(end)]) ++end;
      Build(k, end);
    }
    lo = std::min<int>(lo, m_lo[static_cast<size_t>(k * channels + ch)]);
    hi = std::max<int>(hi, m_hi[static_cast<size_t>(k * channels + ch)]);
  }
  // When the short last block was counted as whole, lastBlock * kBlock can lie past b; the minimum
  // then makes this an empty scan.
  scan(std::min(b, lastBlock * kBlock), b);
}

// ---- CWaveEditor ----

CWaveEditor::CWaveEditor() = default;
CWaveEditor::~CWaveEditor() = default;

// A zoom step of 1 would leave the zoom unchanged and 0 would divide by zero in ZoomOut, hence the
// floor of 2. A gain of 0 selects the default factor.
void CWaveEditor::SetTuning(int zoomStep, int vzoomStep, double zoomLimit, double gainUp, double gainDown) {
  m_nZoomStep = std::max(2, zoomStep);
  m_nVZoomStep = std::max(2, vzoomStep);
  m_dZoomLimit = zoomLimit;
  m_dGainUp = gainUp == 0 ? 1.25 : gainUp;
  m_dGainDown = gainDown == 0 ? 0.75 : gainDown;
}

void CWaveEditor::Message(int id, const std::string& insert) {
  if (m_pHost) m_pHost->ShowMessage(id, insert);
}

void CWaveEditor::Changed() {
  if (m_pHost) m_pHost->Refresh();
}

int CWaveEditor::Open(const std::string& path) {
  m_nChannelMode = 0;
  fs::path p(path);
  // Step files, clip and original are all named from this base: "dir/take.wav" gives "dir/take",
  // and the first edit writes "dir/take_0001.wav".
  m_strBase = (p.parent_path() / p.stem()).string();
  m_nStep = 0;
  m_bCanUndo = m_bHasClip = m_bModified = false;
  m_savedState = {};
  // On failure the wave that was open before is closed too, because the base name already belongs
  // to the new path.
  if (!Reload(path, true)) {
    Close(false);
    return 0;
  }
  ZoomAll();
  m_bHasClip = false;
  return 1;
}

void CWaveEditor::Close(bool deleteFiles) {
  // The index points at m_wave, so it is emptied before the mapping goes.
  m_peaks.Reset(nullptr);
  m_wave.Close();
  if (deleteFiles && !m_strBase.empty()) {
    std::error_code ec;
    fs::remove(m_strBase + ".wav", ec);
    fs::remove(ClipFileName(), ec);
    fs::path base(m_strBase);
    std::string prefix = base.filename().string() + "_";
    for (const auto& entry : fs::directory_iterator(base.parent_path(), ec)) {
      std::string name = entry.path().filename().string();
      // Eight characters must follow the prefix: four from the step number and ".wav", as in
      // "take_0001.wav".
      if (name.size() == prefix.size() + 8 && name.compare(0, prefix.size(), prefix) == 0 &&
          name.compare(name.size() - 4, 4, ".wav") == 0)
        fs::remove(entry.path(), ec);
    }
  }
}

std::string CWaveEditor::StepFileName(int n) const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "_%04d.wav", n);
  return m_strBase + buf;
}

// Maps another file in place of the current one. On success the view shows the whole file while
// m_nZoom keeps its value, so callers must set the view again; resetScroll also decides whether
// the automatic vertical zoom is applied.
bool CWaveEditor::Reload(const std::string& path, bool resetScroll) {
  // Recorded before the new length clamps the selection below. Gain and Undo return to this view.
  m_savedState = {m_nVisible, m_nFirst, m_nScrollPos, m_nScrollPage, m_nAnchor, m_nEnd, m_nVZoom};
  MappedWave next;
  int failure = next.Open(path);
  if (failure) {
    // The file mapped before stays mapped and in use.
    Message(failure);
    return false;
  }
  // After the swap, next holds the old file and closing it unmaps that. No pointer from the
  // earlier Samples() may be used past this point.
  m_wave.Swap(next);
  next.Close();
  m_peaks.Reset(&m_wave);
  int64_t total = m_wave.Frames();
  m_nVisible = total;
  m_nFirst = 0;
  m_nCursor = Clamp(m_nCursor);
  m_nAnchor = Clamp(m_nAnchor);
  m_nEnd = Clamp(m_nEnd);
  if (resetScroll) {
    // Scroll page and position are thousandths of the file; a page of 1000 means that all of it is
    // visible.
    m_nScrollPage = 1000;
    m_nScrollPos = 0;
  }
  AutoVerticalZoom(resetScroll);
  return true;
}

// Frames() itself is allowed, because a selection's end lies one past its last frame.
int64_t CWaveEditor::Clamp(int64_t frame) const { return std::clamp<int64_t>(frame, 0, m_wave.Frames()); }

int64_t CWaveEditor::FramesToMs(int64_t frames) const {
  if (m_wave.ByteRate() <= 0) return 0;
  return frames * m_wave.BlockAlign() * 1000 / m_wave.ByteRate();
}

// Both conversions round down, so a round trip can lose a millisecond: at 176400 bytes per second
// and 4 bytes per frame, 1 ms becomes 44 frames, and those convert back to 0 ms.
int64_t CWaveEditor::MsToFrames(int64_t ms) const {
  if (m_wave.BlockAlign() <= 0) return 0;
  return ms * m_wave.ByteRate() / 1000 / m_wave.BlockAlign();
}

int64_t CWaveEditor::TenthFrames() const {
  return m_wave.BlockAlign() ? m_wave.ByteRate() / 10 / m_wave.BlockAlign() : 0;
}

std::string CWaveEditor::FormatTime(int64_t ms) {
  if (ms < 0) ms = 0;
  int64_t seconds = ms / 1000;
  // Rounds to the nearest tenth, which may carry into the seconds: 59960 ms gives 10 tenths and
  // prints as 00:01:00.0.
  int64_t tenths = (ms % 1000 + 50) / 100;
  if (tenths == 10) {
    ++seconds;
    tenths = 0;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%01lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                static_cast<long long>(tenths));
  return buf;
}

// Chooses a level from the loudest sample of all channels, whichever are selected; each halving of
// the peak doubles the zoom up to a cap. A 16-bit peak of 3000 gives 128. Asking for the full
// range also fills the whole index, so later range queries are quick.
void CWaveEditor::AutoVerticalZoom(bool apply) {
  const MappedWave& w = m_wave;
  if (!w.IsOpen()) return;
  int zoom;
  int lo = INT32_MAX, hi = INT32_MIN;
  for (int ch = 0; ch < w.Channels(); ++ch) {
    int l, h;
    m_peaks.Range(ch, 0, w.Frames(), l, h);
    lo = std::min(lo, l);
    hi = std::max(hi, h);
  }
  if (Is8Bit(w)) {
    int peak = std::max({hi - 128, 128 - lo, 0});
    zoom = peak >= 64 ? 16 : peak >= 32 ? 32 : peak >= 16 ? 64 : peak >= 8 ? 128 : 256;
  } else {
    int peak = std::max({hi, -lo, 0});
    zoom = peak >= 16384 ? 16
           : peak >= 8192 ? 32
           : peak >= 4096 ? 64
           : peak >= 2048 ? 128
           : peak >= 1024 ? 256
           : peak >= 512  ? 512
           : peak >= 256  ? 1024
                          : 2048;
  }
  m_nAutoVZoom = zoom;
  if (apply) m_nVZoom = zoom;
}

// ---- navigation ----

void CWaveEditor::SetVisible(int64_t visible) {
  // At least one frame is always visible: the view divides by it.
  m_nVisible = std::clamp<int64_t>(visible, 1, std::max<int64_t>(1, m_wave.Frames()));
}

// Spreads the positions 0 to 1000 - page evenly over the possible first frames, so that the last
// position shows the end. With 10000 frames, 2500 visible and page 250, position 750 gives 750 *
// 7500 / 750 = 7500.
void CWaveEditor::SetScrollFromPos(int pos, bool moveCursor) {
  int64_t total = m_wave.Frames();
  int64_t first = 0;
  // At page 1000 the divisor would be zero; the view then starts at frame 0.
  if (m_nScrollPage < 1000) {
    first = int64_t{pos} * (total - m_nVisible) / (1000 - m_nScrollPage);
    if (first + m_nVisible > total) first = total - m_nVisible;
    if (first < 0) first = 0;
  }
  m_nScrollPos = pos;
  m_nFirst = first;
  if (moveCursor) m_nCursor = first;
}

namespace {
// Rounds down and may return 0 for a very narrow view: 5 of 10000 frames.
int PageOf(int64_t visible, int64_t total) {
  return total > 0 ? static_cast<int>(std::min<int64_t>(1000, visible * 1000 / total)) : 1000;
}
}  // namespace

void CWaveEditor::ZoomIn() {
  if (!IsOpen()) return;
  int64_t total = m_wave.Frames();
  int oldPage = m_nScrollPage, pos = m_nScrollPos;
  // Taken before the visible width changes. A cursor right of the view moves the new view on by
  // half the old page.
  bool cursorBeforeRight = m_nCursor - m_nFirst < m_nVisible;
  // Capped at the frame count, so that total / m_nZoom stays at least 1.
  int64_t zoom = std::min<int64_t>(int64_t{m_nZoom} * m_nZoomStep, total);
  m_nZoom = static_cast<int>(std::max<int64_t>(1, zoom));
  SetVisible(total / m_nZoom);
  if (!cursorBeforeRight) pos = pos + oldPage / 2;
  // The page must be set before SetScrollFromPos, which divides by 1000 minus it.
  m_nScrollPage = PageOf(m_nVisible, total);
  pos = std::clamp(pos, 0, 1000 - m_nScrollPage);
  SetScrollFromPos(pos, false);
  Changed();
}

void CWaveEditor::ZoomOut() {
  if (!IsOpen()) return;
  int64_t total = m_wave.Frames();
  int oldPage = m_nScrollPage;
  m_nZoom = std::max(1, m_nZoom / m_nZoomStep);
  SetVisible(total / m_nZoom);
  m_nScrollPage = PageOf(m_nVisible, total);
  // Keeps the middle of the view in place: position 400 with page 100 becomes 350 with page 200,
  // both centred on 450.
  int pos = std::clamp(m_nScrollPos + oldPage / 2 - m_nScrollPage / 2, 0, 1000 - m_nScrollPage);
  SetScrollFromPos(pos, false);
  Changed();
}

void CWaveEditor::VZoomIn() {
  m_nVZoom = std::min(2048, m_nVZoom * m_nVZoomStep);
  Changed();
}

void CWaveEditor::VZoomOut() {
  m_nVZoom = std::max(1, m_nVZoom / m_nVZoomStep);
  Changed();
}

// Unlike ZoomAll, this keeps the selection.
void CWaveEditor::FitAll() {
  m_nVisible = m_wave.Frames();
  m_nZoom = 1;
  m_nScrollPage = 1000;
  m_nScrollPos = 0;
  SetScrollFromPos(0, false);
  AutoVerticalZoom(true);
  GoToStart();
}

// Relies on m_nAutoVZoom being current for this wave, which Reload sees to.
void CWaveEditor::ZoomAll() {
  m_nAnchor = m_nEnd = m_nCursor = 0;
  m_nVZoom = m_nAutoVZoom;
  m_nVisible = m_wave.Frames();
  m_nZoom = 1;
  m_nFirst = 0;
  m_nScrollPage = 1000;
  m_nScrollPos = 0;
  Changed();
}

void CWaveEditor::GoToStart() {
  m_nScrollPos = 0;
  SetScrollFromPos(0, true);
  Changed();
}

void CWaveEditor::ScrollLeftStep() { SetScrollFromPos(std::max(0, m_nScrollPos - 15), false); }

void CWaveEditor::ScrollRightStep() {
  int pos = m_nScrollPos + 15;
  if (1000 < m_nScrollPage + pos) pos = 1000 - m_nScrollPage;
  SetScrollFromPos(std::max(0, pos), false);
}

// The wanted first frame is turned into a scroll position and back, so the view snaps to a
// thousandth of the file. ShowFrom keeps the exact frame instead.
void CWaveEditor::CenterOnCursor() {
  int64_t total = m_wave.Frames();
  if (total <= 0) return;
  int64_t first = std::max<int64_t>(0, m_nCursor - m_nVisible / 2);
  if (first + m_nVisible > total) first = total - m_nVisible;
  int pos = static_cast<int>(std::max<int64_t>(0, first * 1000 / total));
  if (pos + m_nScrollPage > 1000) pos = 1000 - m_nScrollPage;
  SetScrollFromPos(pos, false);
  Changed();
}

void CWaveEditor::ShowFrom(int64_t first) {
  int64_t total = m_wave.Frames();
  if (total <= 0) return;
  m_nFirst = std::clamp<int64_t>(first, 0, std::max<int64_t>(0, total - m_nVisible));
  m_nScrollPos = static_cast<int>(std::clamp<int64_t>(m_nFirst * 1000 / total, 0, 1000 - m_nScrollPage));
}

void CWaveEditor::SelectAll() { SetSelection(0, m_wave.Frames()); }
void CWaveEditor::ClearSelection() { SetSelection(0, 0); }

// The anchor may lie after the end; no order is imposed here.
void CWaveEditor::SetSelection(int64_t anchor, int64_t end) {
  m_nAnchor = Clamp(anchor);
  m_nEnd = Clamp(end);
  Changed();
}

// Mode 0 takes both channels, 1 the left and 2 the right. From left only this does nothing: the
// user must go back to both first. Mono waves never leave mode 0, which the one-channel edits
// depend on.
void CWaveEditor::ToggleRightOnly() {
  if (m_wave.Channels() != 2) return;
  if (m_nChannelMode == 0)
    m_nChannelMode = 2;
  else if (m_nChannelMode == 2)
    m_nChannelMode = 0;
  Changed();
}

void CWaveEditor::ToggleLeftOnly() {
  if (m_wave.Channels() != 2) return;
  if (m_nChannelMode == 0)
    m_nChannelMode = 1;
  else if (m_nChannelMode == 1)
    m_nChannelMode = 0;
  Changed();
}

// S, E and L are start, end and length in milliseconds, read and then rewritten; which tells the
// edited one, in that order from 1. Times past the duration are pulled in first: with 10000 ms,
// start 8000 and length 5000 give end 10000 and length 2000.
void CWaveEditor::SetSelectionFromTimes(int which, int64_t& S, int64_t& E, int64_t& L) {
  if (!IsOpen()) return;
  int64_t D = DurationMs();
  if (S > D) {
    S = E = D;
    L = 0;
  } else if (E > D) {
    if (which == 2) E = D;
  } else if (S + L > D && which != 2) {
    E = D;
    L = D - S;
  }
  if (which == 1) {
    // A start moved past the end takes the end along, which leaves an empty selection.
    if (E < S) E = S;
    L = E - S;
    SetSelection(MsToFrames(S), MsToFrames(E));
  } else if (which == 2) {
    // The start is taken in frames, not from S, since converting milliseconds back could shift it
    // slightly.
    SetSelection(SelStart(), MsToFrames(E));
  } else if (which == 3) {
    E = S + L;
    SetSelection(SelStart(), MsToFrames(E));
  }
  // The edits show the selection as it now is.
  S = FramesToMs(SelStart());
  E = FramesToMs(SelStop());
  L = E - S;
}

// Even samples are left and odd ones right in interleaved stereo. Peak passes a channel number,
// for which the same rule holds.
bool CWaveEditor::IsChosen(int64_t i) const {
  if (m_nChannelMode == 1) return i % 2 == 0;
  if (m_nChannelMode == 2) return i % 2 == 1;
  return true;
}

// Gives the largest distance from silence in the chosen channels. An 8-bit stretch running from
// 100 to 200 gives max(200 - 128, 128 - 100) = 72.
int CWaveEditor::Peak(int64_t s, int64_t e) const {
  const MappedWave& w = m_wave;
  bool eight = Is8Bit(w);
  int lo = eight ? 255 : 0, hi = 0;
  for (int ch = 0; ch < w.Channels(); ++ch) {
    if (w.Channels() == 2 && !IsChosen(ch)) continue;
    int l, h;
    m_peaks.Range(ch, s, e, l, h);
    if (l > h) continue;
    lo = std::min(lo, l);
    hi = std::max(hi, h);
  }
  return eight ? std::max(hi - 128, 128 - lo) : std::max(hi, -lo);
}

WaveButtons CWaveEditor::Buttons() const {
  WaveButtons b;
  if (!IsOpen()) return b;
  int64_t s = SelStart(), e = SelStop(), total = m_wave.Frames();
  bool sel = e - s > 0;
  // At 4410 frames per tenth of a second and a limit of 10, zooming in is offered until fewer than
  // 441 frames are visible.
  b.zoomIn = static_cast<double>(TenthFrames()) <= static_cast<double>(m_nVisible) * m_dZoomLimit &&
             m_nVisible > 1;
  b.zoomOut = m_nZoom != 1;
  b.vzoomIn = m_nVZoom < m_nAutoVZoom;
  b.vzoomOut = m_nVZoom != 2;
  b.undo = m_nStep != 0 && m_bCanUndo;
  b.revert = m_bModified;
  b.fitAll = !(m_nZoom == 1 && m_nVZoom == m_nAutoVZoom);
  b.copy = sel;
  // A cut from the very start must leave a twentieth of a second, 2205 frames at 176400 bytes per
  // second and 4 per frame. Any later start leaves the frames before it, and silencing one channel
  // keeps the length, so no cut yields a file without frames.
  b.cut = sel && (s != 0 || total >= e + m_wave.ByteRate() / 20 / m_wave.BlockAlign() || m_nChannelMode != 0);
  b.paste = m_bHasClip;
  b.trim = sel;
  if (sel) {
    int p = Peak(s, e);
    if (Is8Bit(m_wave)) {
      // Louder is offered only if the peak stays in range: at factor 1.25 an 8-bit peak of 100
      // gives 125 and passes, 102 gives 127.5 and does not.
      b.gainUp = p * m_dGainUp <= 127;
      b.gainDown = p * m_dGainDown >= 4;
    } else {
      b.gainUp = m_dGainUp * p <= 32768;
      b.gainDown = p * m_dGainDown >= 1024;
    }
  }
  return b;
}

// ---- writing ----

bool CWaveEditor::CreateFile(CWaveFile& file, const std::string& path) {
  const MappedWave& w = m_wave;
  return file.Create(path, w.ByteRate() / w.BlockAlign(), w.BlockAlign() * 8, w.Channels(), 0) == 1;
}

bool CWaveEditor::WriteBytes(CWaveFile& file, const uint8_t* bytes, int64_t count) {
  // CWaveFile takes an int count: write in pieces.
  constexpr int64_t kPiece = 1 << 20;
  while (count > 0) {
    int n = static_cast<int>(std::min(count, kPiece));
    // A short write counts as a failure.
    if (file.Write(bytes, n) != n) return false;
    bytes += n;
    count -= n;
  }
  return true;
}

bool CWaveEditor::FinishFile(CWaveFile& file) { return file.FinishWrite() == 1; }

bool CWaveEditor::WriteFrames(CWaveFile& file, int64_t a, int64_t b) {
  // An empty range succeeds, so WriteWhole needs no special case for edits at the start or the
  // end.
  if (b <= a) return true;
  int align = m_wave.BlockAlign();
  return WriteBytes(file, m_wave.Samples() + a * align, (b - a) * align);
}

// Writes frames 0 to a, then the middle, then b to the end, and stops at the first failure. Equal
// a and b insert, a null middle removes: leaving out 100 to 300 of 1000 frames writes 800.
bool CWaveEditor::WriteWhole(const std::string& path, int64_t a, int64_t b,
                             const std::function<bool(CWaveFile&)>& middle) {
  CWaveFile file;  // an unfinished file is removed when it goes
  return CreateFile(file, path) && WriteFrames(file, 0, a) && (!middle || middle(file)) &&
         WriteFrames(file, b, m_wave.Frames()) && FinishFile(file);
}

bool CWaveEditor::WriteStep(const std::string& path, int64_t s, const std::function<bool(CWaveFile&)>& middle,
                            int64_t e) {
  return WriteWhole(path, s, e, middle);
}

// Expects a finished file named for step m_nStep + 1. If it cannot be mapped, it is deleted and
// the current wave and step stay as they were.
bool CWaveEditor::CommitStep(const std::string& path) {
  if (!Reload(path, false)) {
    std::error_code ec;
    fs::remove(path, ec);
    return false;
  }
  ++m_nStep;
  // Only now that the new step is mapped may the one two steps back go.
  if (m_nStep >= 3) {
    std::error_code ec;
    fs::remove(StepFileName(m_nStep - 2), ec);
  }
  return true;
}

int CWaveEditor::CopySelection() {
  if (!Buttons().copy) return 0;
  int64_t s = SelStart(), e = SelStop();
  CWaveFile file;
  if (!CreateFile(file, ClipFileName()) || !WriteFrames(file, s, e) || !FinishFile(file)) {
    Message(kMsgWriteFailed);
    return 0;
  }
  // The clip holds all channels whatever the mode; the mode is remembered so that Paste can pick
  // the right one.
  m_nClipChannelMode = m_nChannelMode;
  m_bHasClip = true;
  Changed();
  return 1;
}

int CWaveEditor::Cut() {
  if (!Buttons().cut) return 0;
  // Noted now because Reload sets the first visible frame to 0.
  int64_t first = m_nFirst;
  int page = m_nScrollPage;
  // The clip is written before anything is removed, so a failed copy leaves the wave uncut.
  if (!CopySelection()) return 0;
  int64_t s = SelStart(), e = SelStop();
  std::string path = StepFileName(m_nStep + 1);
  bool ok;
  if (m_nChannelMode != 0) {
    // One channel is cut out: its samples fall silent, the length stays.
    ok = WriteStep(path, s, [&](CWaveFile& f) {
      int align = m_wave.BlockAlign();
      // The mapping is read-only, so the selection is changed in a copy. Two samples per frame are
      // right here because a non-zero mode occurs only in stereo.
      std::vector<uint8_t> buf(m_wave.Samples() + s * align, m_wave.Samples() + e * align);
      bool eight = Is8Bit(m_wave);
      for (int64_t i = 0; i < (e - s) * 2; ++i)
        if (IsChosen(i)) PutSample(buf.data(), eight, i, Silence(eight));
      return WriteBytes(f, buf.data(), static_cast<int64_t>(buf.size()));
    }, e);
  } else {
    ok = WriteStep(path, s, nullptr, e);
  }
  if (!ok) {
    Message(kMsgWriteFailed);
    return 0;
  }
  if (!CommitStep(path)) return 0;
  int64_t total = m_wave.Frames();
  m_nAnchor = m_nEnd = m_nCursor = Clamp(s);
  SetVisible(total / m_nZoom);
  m_nFirst = std::max<int64_t>(0, std::min(first, total - m_nVisible));
  // The reverse of SetScrollFromPos: page 200, 8000 frames, 2000 visible and first frame 3000 give
  // 800 * 3000 / 6000 = 400. The old page still fits, because the visible width is again the total
  // divided by the same zoom.
  int pos = total == m_nVisible ? 0 : static_cast<int>((1000 - page) * m_nFirst / (total - m_nVisible));
  m_nScrollPage = page;
  m_nScrollPos = std::clamp(pos, 0, std::max(0, 1000 - page));
  m_bCanUndo = m_bHasClip = m_bModified = true;
  Changed();
  return 1;
}

// Inserts the clip at the start of the selection; selected audio is moved back, not replaced.
int CWaveEditor::Paste() {
  if (!Buttons().paste) return 0;
  int pos = m_nScrollPos;
  int64_t s = SelStart(), oldTotal = m_wave.Frames();
  std::string clip = ClipFileName();
  std::error_code ec;
  if (!fs::exists(clip, ec)) return 0;
  CWaveFile in;
  int rate = 0, bits = 0, channels = 0, ms = 0;
  // Clip bytes go into the new file without conversion, so channels and sample size must match.
  if (!in.Open(clip, rate, bits, channels, ms) || channels != m_wave.Channels() ||
      bits * channels != m_wave.BlockAlign() * 8) {
    Message(kMsgUnsupported);
    return 0;
  }
  bool eight = Is8Bit(m_wave);
  int align = m_wave.BlockAlign();
  int pasteMode = m_nChannelMode, clipMode = m_nClipChannelMode;
  std::string path = StepFileName(m_nStep + 1);
  bool ok = WriteStep(path, s, [&](CWaveFile& f) {
    // 65536 is a multiple of the possible frame sizes 1, 2 and 4, so a full block ends between
    // frames.
    std::vector<uint8_t> block(65536);
    for (;;) {
      int n = in.Read(block.data(), static_cast<int>(block.size()));
      if (n < 0) return false;
      if (n == 0) return true;
      if (m_wave.Channels() == 2) {
        int64_t frames = n / align;
        int quiet = Silence(eight);
        for (int64_t k = 0; k < frames; ++k) {
          int l = SampleAt(block.data(), eight, 2 * k), r = SampleAt(block.data(), eight, 2 * k + 1);
          int nl = l, nr = r;
          // A clip taken from one channel supplies its sample wherever sound is wanted. With 500
          // copied from the right, pasting to both gives 500 and 500, and pasting to the left only
          // gives 500 and silence.
          if (pasteMode == 0) {
            if (clipMode == 1) nr = l;
            if (clipMode == 2) nl = r;
          } else if (pasteMode == 1) {
            nl = clipMode == 2 ? r : l;
            nr = quiet;
          } else {
            nr = clipMode == 1 ? l : r;
            nl = quiet;
          }
          PutSample(block.data(), eight, 2 * k, nl);
          PutSample(block.data(), eight, 2 * k + 1, nr);
        }
      }
      if (!WriteBytes(f, block.data(), n)) return false;
    }
  }, s);
  in.Close();
  if (!ok) {
    Message(kMsgWriteFailed);
    return 0;
  }
  if (!CommitStep(path)) return 0;
  int64_t total = m_wave.Frames();
  SetVisible(total / m_nZoom);
  m_nFirst = std::max<int64_t>(0, std::min(m_nFirst, total - m_nVisible));
  m_nScrollPage = PageOf(m_nVisible, total);
  SetScrollFromPos(std::clamp(pos, 0, 1000 - m_nScrollPage), false);
  m_nAnchor = s;
  // Selects the inserted stretch, whose length is the growth of the file.
  m_nEnd = s + (total - oldTotal);
  m_bCanUndo = m_bModified = true;
  Changed();
  return 1;
}

int CWaveEditor::Trim() {
  if (!Buttons().trim) return 0;
  int64_t s = SelStart(), e = SelStop();
  std::string path = StepFileName(m_nStep + 1);
  bool ok;
  {
    // The inner scope ends the writer before CommitStep maps the file. Nothing outside the
    // selection is kept, so WriteStep does not serve here.
    CWaveFile file;
    int align = m_wave.BlockAlign();
    ok = CreateFile(file, path);
    if (ok && m_nChannelMode != 0) {
      // Only the chosen channel is kept: the other falls silent.
      std::vector<uint8_t> buf(m_wave.Samples() + s * align, m_wave.Samples() + e * align);
      bool eight = Is8Bit(m_wave);
      for (int64_t i = 0; i < (e - s) * 2; ++i)
        if (!IsChosen(i)) PutSample(buf.data(), eight, i, Silence(eight));
      ok = WriteBytes(file, buf.data(), static_cast<int64_t>(buf.size()));
    } else if (ok) {
      ok = WriteFrames(file, s, e);
    }
    ok = ok && FinishFile(file);
  }
  if (!ok) {
    Message(kMsgWriteFailed);
    return 0;
  }
  if (!CommitStep(path)) return 0;
  // Frame numbers from the longer wave mean nothing now, so view and selection start afresh.
  ZoomAll();
  m_bCanUndo = m_bModified = true;
  Changed();
  return 1;
}

int CWaveEditor::Gain(double factor, bool up) {
  WaveButtons b = Buttons();
  if (up ? !b.gainUp : !b.gainDown) return 0;
  int64_t s = SelStart(), e = SelStop();
  std::string path = StepFileName(m_nStep + 1);
  bool ok = WriteStep(path, s, [&](CWaveFile& f) {
    int align = m_wave.BlockAlign();
    std::vector<uint8_t> buf(m_wave.Samples() + s * align, m_wave.Samples() + e * align);
    bool eight = Is8Bit(m_wave);
    int channels = m_wave.Channels();
    for (int64_t i = 0; i < (e - s) * channels; ++i) {
      // The other channel's samples stay in the buffer unchanged and are written back with the
      // rest.
      if (channels == 2 && !IsChosen(i)) continue;
      int x = SampleAt(buf.data(), eight, i);
      if (eight) {
        // Scaling works on the distance from 128, or silence itself would move: 100 at factor 1.25
        // gives -28 * 1.25 = -35, stored as 93.
        int v = std::clamp(static_cast<int>(std::trunc((x - 128) * factor)), -128, 127);
        PutSample(buf.data(), true, i, v + 128);
      } else {
        // Clamped while still a double: 30000 * 1.25 = 37500 becomes 32767 instead of wrapping to
        // a negative sample.
        double v = std::clamp(std::trunc(x * factor), -32768.0, 32767.0);
        PutSample(buf.data(), false, i, static_cast<int>(v));
      }
    }
    return WriteBytes(f, buf.data(), static_cast<int64_t>(buf.size()));
  }, e);
  if (!ok) {
    Message(kMsgWriteFailed);
    return 0;
  }
  if (!CommitStep(path)) return 0;
  // The length has not changed, so the view that Reload recorded still fits.
  RestoreState(m_savedState);
  if (up) AutoVerticalZoom(true);
  m_bCanUndo = m_bModified = true;
  m_nAnchor = s;
  m_nEnd = e;
  Changed();
  return 1;
}

// A visible width of 0 marks an empty record and changes nothing. The width is set first because
// the limit for the first frame depends on it. The vertical zoom is left to the caller.
void CWaveEditor::RestoreState(const WaveViewState& st) {
  if (st.visible == 0) return;
  SetVisible(st.visible);
  m_nFirst = std::clamp<int64_t>(st.first, 0, std::max<int64_t>(0, m_wave.Frames() - m_nVisible));
  m_nScrollPage = st.scrollPage;
  m_nScrollPos = st.scrollPos;
  m_nAnchor = Clamp(st.anchor);
  m_nEnd = Clamp(st.end);
}

int CWaveEditor::Undo() {
  if (!Buttons().undo) return 0;
  // Path and saved view are copied first, because Reload replaces both.
  std::string undone = m_wave.Path();
  std::string target = m_nStep - 1 <= 0 ? m_strBase + ".wav" : StepFileName(m_nStep - 1);
  WaveViewState before = m_savedState;
  if (!Reload(target, false)) return 0;  // the undone step stays mapped
  --m_nStep;
  RestoreState(before);
  if (before.visible != 0) m_nVZoom = before.vzoom;
  std::error_code ec;
  fs::remove(undone, ec);
  // Only one step can be undone in a row: CommitStep may already have deleted the file before it.
  m_bCanUndo = false;
  m_bModified = true;
  m_savedState = {};
  Changed();
  return 1;
}

int CWaveEditor::Revert() {
  if (!m_bModified) return 0;
  std::string current = m_wave.Path();
  if (!Reload(m_strBase + ".wav", true)) return 0;
  ZoomAll();
  std::error_code ec;
  // The step files go only after the original is mapped, so a failed Reload loses no edits. From
  // step 2 this removes files 1 and 2; one that is already gone is ignored.
  if (m_nStep > 1) fs::remove(StepFileName(m_nStep - 1), ec);
  if (m_nStep > 0) fs::remove(current, ec);
  m_nStep = 0;
  m_bCanUndo = m_bModified = m_bHasClip = false;
  Changed();
  return 1;
}

int CWaveEditor::Save() {
  if (!IsOpen()) return 0;
  // With an item path the wave is written beside that item; otherwise the host stores the current
  // step's file. The modified flag falls only on success.
  if (!m_strItemPath.empty()) return SaveToPc();
  if (m_pHost && m_pHost->IsSaveTargetWriteProtected()) {
    Message(kMsgWriteProtected);
    return 0;
  }
  if (!m_pHost || !m_pHost->SaveToCard(m_wave.Path())) return 0;
  m_bModified = false;
  Changed();
  return 1;
}

int CWaveEditor::SaveToPc() {
  if (!IsOpen() || m_strItemPath.empty()) return 0;
  if (m_pHost && m_pHost->IsSaveTargetWriteProtected()) {
    // Nothing can be written there: the edits stay unsaved.
    Message(kMsgWriteProtected);
    return 0;
  }
  fs::path item(m_strItemPath);
  std::string name = item.filename().string();
  if (!m_pHost || !m_pHost->AskSaveName(name)) return 0;
  // The name stays a name in the edited file's folder.
  name = fs::path(name).filename().string();
  if (name.empty() || name == "." || name == "..") return 0;
  // The ending is compared without regard to case, so "TAKE.WAV" stays as it is and "take" becomes
  // "take.wav".
  if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".wav") != 0) name += ".wav";
  std::string target = (item.parent_path() / name).string();
  std::error_code ec;
  if (fs::exists(target, ec) && !m_pHost->AskYesNo(kMsgOverwrite, name)) return 0;
  // The copy is written beside the target and put in its place only when
  // complete; a failure leaves the target as it was.
  if (!WriteWhole(target, m_wave.Frames(), m_wave.Frames(), nullptr)) {
    Message(kMsgWriteFailed, name);
    return 0;
  }
  m_bModified = false;
  m_pHost->FileSaved(target);
  Changed();
  return 1;
}

// Returns 1 when the editor may close and 0 when it must stay open.
int CWaveEditor::QueryClose() {
  if (!m_bModified) return 1;
  if (m_pHost && m_pHost->IsSaveTargetWriteProtected()) {
    // Saving cannot succeed: the edits go only when the user agrees;
    // otherwise the editor stays open with them.
    return m_pHost->AskYesNo(kMsgDiscardUnsavable, {}) ? 1 : 0;
  }
  // Declining to save closes without the edits. After agreeing, the result of Save decides, so a
  // failed or cancelled save keeps the editor open.
  if (!m_pHost || !m_pHost->AskYesNo(kMsgSaveChanges, {})) return 1;
  return Save();
}

}  // namespace waveedit

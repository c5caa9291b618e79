// The wave editor's engine: the WAV work copy mapped read-only, the zoom,
// scroll and selection state, the channel choice, the edits that each write
// a new step file and map it, one level of undo, revert and saving to a PC
// file. No widgets: the editor window and the waveform view drive it and
// read its state; what it must ask or tell the user goes through its host.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWaveFile;

namespace waveedit {

// Which channel an edit, a gain or playback affects (stereo data only).
enum ChannelMode { kBothChannels = 0, kLeftOnly = 1, kRightOnly = 2 };

// Message ids the engine shows.
inline constexpr int kMsgCannotMap = 10000;
inline constexpr int kMsgNoFrames = 10034;
inline constexpr int kMsgWriteFailed = 10040;
inline constexpr int kMsgWriteProtected = 10044;
inline constexpr int kMsgOverwrite = 10017;
inline constexpr int kMsgSaveChanges = 10398;
inline constexpr int kMsgDiscardUnsavable = 10747;
inline constexpr int kMsgUnsupported = 10425;

// A WAV file mapped read-only: PCM, one or two channels, 8 or 16 bits. The
// data is cut to the bytes the file holds and to whole frames.
class MappedWave {
 public:
  MappedWave() = default;
  ~MappedWave();
  MappedWave(const MappedWave&) = delete;
  MappedWave& operator=(const MappedWave&) = delete;

  // 0 on success, else the message id of the failure.
  int Open(const std::string& path);
  // The test Open makes, without mapping: 0 when the file can be edited
  // (with its channel count in *channels), else the message id of why not.
  static int Check(const std::string& path, int* channels = nullptr);
  void Close();
  void Swap(MappedWave& other);
  bool IsOpen() const { return m_pBase != nullptr; }

  const uint8_t* Samples() const { return m_pSamples; }
  int64_t Frames() const { return m_nFrames; }
  int BlockAlign() const { return m_nBlockAlign; }
  int ByteRate() const { return m_nByteRate; }
  int Channels() const { return m_nChannels; }
  const std::string& Path() const { return m_strPath; }
  // Copies `count` frames from `first` on (which must lie in the data).
  bool ReadFrames(int64_t first, int64_t count, uint8_t* out) const;

 private:
  void* m_pBase = nullptr;
  int m_nFd = -1;
  int64_t m_nDataOffset = 0;
  size_t m_nLength = 0;
  const uint8_t* m_pSamples = nullptr;
  int64_t m_nFrames = 0;
  int m_nBlockAlign = 0, m_nByteRate = 0, m_nChannels = 0;
  std::string m_strPath;
};

// The smallest and largest sample of each channel over runs of frames,
// kept per block of kBlock frames and worked out for a block the first
// time a run covers it, so a waveform of the whole file scans it once and
// later views and peak tests read the blocks. Its memory is a small
// fraction of the mapping (four bytes per block and channel).
class PeakIndex {
 public:
  static constexpr int64_t kBlock = 4096;
  void Reset(const MappedWave* wave);
  // Raw samples (8-bit unsigned, 16-bit signed) of channel `ch` over
  // frames [a, b); lo > hi when the run is empty.
  void Range(int ch, int64_t a, int64_t b, int& lo, int& hi);
  int64_t BlocksBuilt() const { return m_nBuilt; }

 private:
  void Scan(int64_t a, int64_t b, int* lo, int* hi) const;
  // Works out blocks [k0, k1), reading them in large runs.
  void Build(int64_t k0, int64_t k1);
  const MappedWave* m_pWave = nullptr;
  std::vector<int16_t> m_lo, m_hi;  // block x channels + channel
  std::vector<bool> m_done;
  int64_t m_nBuilt = 0;
};

// What the editor asks of the program around it. Defaults: no questions
// answered, nothing shown.
class WaveEditHost {
 public:
  virtual ~WaveEditHost() = default;
  virtual void ShowMessage(int /*id*/, const std::string& /*insert*/) {}
  // Yes/No question; true for Yes.
  virtual bool AskYesNo(int /*id*/, const std::string& /*insert*/) { return false; }
  // The save dialog: `name` comes in as proposed and goes out as typed;
  // false when cancelled.
  virtual bool AskSaveName(std::string& /*name*/) { return false; }
  // Whether the place a save would go is write-protected.
  virtual bool IsSaveTargetWriteProtected() { return false; }
  // Stores the WAV file as a new card recording beside the edited one;
  // false when that failed or was cancelled.
  virtual bool SaveToCard(const std::string& /*wav*/) { return false; }
  // A PC file was saved (the list shows it).
  virtual void FileSaved(const std::string& /*path*/) {}
  // The state changed; the window repaints and updates its buttons.
  virtual void Refresh() {}
};

// The view state an edit saves before it replaces the mapping.
struct WaveViewState {
  int64_t visible = 0, first = 0;
  int scrollPos = 0, scrollPage = 0;
  int64_t anchor = 0, end = 0;
  int vzoom = 0;
};

// Which of the editor's buttons are enabled.
struct WaveButtons {
  bool zoomIn = false, zoomOut = false, vzoomIn = false, vzoomOut = false;
  bool undo = false, revert = false, fitAll = false;
  bool copy = false, cut = false, paste = false, trim = false, gainUp = false, gainDown = false;
};

class CWaveEditor {
 public:
  CWaveEditor();
  virtual ~CWaveEditor();
  CWaveEditor(const CWaveEditor&) = delete;
  CWaveEditor& operator=(const CWaveEditor&) = delete;

  void SetHost(WaveEditHost* host) { m_pHost = host; }
  // Tuning values; steps below 2 become 2, gains of 0 take their defaults.
  void SetTuning(int zoomStep, int vzoomStep, double zoomLimit, double gainUp, double gainDown);
  void SetItemPath(const std::string& path) { m_strItemPath = path; }
  void SetTitle(const std::string& title) { m_strTitle = title; }

  // Opens the work copy (its step files and clip go beside it). 1 or 0.
  int Open(const std::string& path);
  // Unmaps, and deletes the work copy's folder when `deleteFolder`.
  void Close(bool deleteFolder);
  bool IsOpen() const { return m_wave.IsOpen(); }

  // Time text "hh:mm:ss.t"; tenths round and carry into the seconds.
  static std::string FormatTime(int64_t ms);
  int64_t FramesToMs(int64_t frames) const;
  int64_t MsToFrames(int64_t ms) const;
  int64_t DurationMs() const { return FramesToMs(m_wave.Frames()); }

  // Navigation. Scroll positions run 0..1000.
  void ZoomIn();
  void ZoomOut();
  void VZoomIn();
  void VZoomOut();
  void FitAll();
  void ZoomAll();
  void SetScrollFromPos(int pos, bool moveCursor);
  void ScrollLeftStep();
  void ScrollRightStep();
  void CenterOnCursor();
  // Shows the file from `first` (kept inside the file); the scroll
  // position follows.
  void ShowFrom(int64_t first);
  void GoToStart();
  void SelectAll();
  void ClearSelection();
  void SetSelection(int64_t anchor, int64_t end);
  void SetCursor(int64_t frame) { m_nCursor = Clamp(frame); }
  void ToggleRightOnly();
  void ToggleLeftOnly();
  // The time edits: which 1 start, 2 end, 3 length was committed with the
  // three values shown (ms); they come back as they are to be shown.
  void SetSelectionFromTimes(int which, int64_t& start, int64_t& end, int64_t& length);

  WaveButtons Buttons() const;

  // Edits. Each writes a step file and maps it; 1 done, 0 not (the mapped
  // file, the counters and the flags then stay as they were).
  int CopySelection();
  int Cut();
  int Paste();
  int Trim();
  int GainUp() { return Gain(m_dGainUp, true); }
  int GainDown() { return Gain(m_dGainDown, false); }
  int Undo();
  int Revert();
  // Saves the edits: a PC file beside the edited one (name asked by the
  // host), or for a card recording a new recording beside it. 1 saved,
  // 0 cancelled or failed (the edits then stay unsaved).
  int Save();
  int SaveToPc();
  // Whether the window may close: unsaved edits are saved when the user
  // asks for it; where they cannot be saved, dropping them is asked first.
  int QueryClose();

  // State for the view and the window.
  const MappedWave& Wave() const { return m_wave; }
  int64_t TotalFrames() const { return m_wave.Frames(); }
  int64_t VisibleFrames() const { return m_nVisible; }
  int64_t FirstFrame() const { return m_nFirst; }
  int64_t Cursor() const { return m_nCursor; }
  int64_t Anchor() const { return m_nAnchor; }
  int64_t SelectionEnd() const { return m_nEnd; }
  // Ordered selection [s, e).
  int64_t SelStart() const { return std::min(m_nAnchor, m_nEnd); }
  int64_t SelStop() const { return std::max(m_nAnchor, m_nEnd); }
  int Zoom() const { return m_nZoom; }
  int VZoom() const { return m_nVZoom; }
  int AutoVZoom() const { return m_nAutoVZoom; }
  int ScrollPos() const { return m_nScrollPos; }
  int ScrollPage() const { return m_nScrollPage; }
  int ChannelModeNow() const { return m_nChannelMode; }
  int Step() const { return m_nStep; }
  bool CanUndo() const { return m_bCanUndo; }
  bool HasClip() const { return m_bHasClip; }
  bool Modified() const { return m_bModified; }
  const std::string& WorkFile() const { return m_wave.Path(); }
  const std::string& Base() const { return m_strBase; }
  std::string StepFileName(int n) const;
  std::string ClipFileName() const { return m_strBase + "~.wav"; }
  const std::string& Title() const { return m_strTitle; }
  const std::string& ItemPath() const { return m_strItemPath; }
  // Frames in a tenth of a second: the smallest visible span zooming allows.
  int64_t TenthFrames() const;
  // Smallest and largest raw sample of a channel over frames [a, b).
  void PeakRange(int ch, int64_t a, int64_t b, int& lo, int& hi) const { m_peaks.Range(ch, a, b, lo, hi); }
  const PeakIndex& Peaks() const { return m_peaks; }

 protected:
  // File writing, overridable so tests can make it fail.
  virtual bool CreateFile(CWaveFile& file, const std::string& path);
  virtual bool WriteBytes(CWaveFile& file, const uint8_t* bytes, int64_t count);
  virtual bool FinishFile(CWaveFile& file);

 private:
  int64_t Clamp(int64_t frame) const;
  // Maps `path` in place of the current file; on failure the current file
  // stays mapped. Saves the view state first.
  bool Reload(const std::string& path, bool resetScroll);
  void AutoVerticalZoom(bool apply);
  void SetVisible(int64_t visible);
  void RestoreState(const WaveViewState& state);
  int Gain(double factor, bool up);
  int Peak(int64_t s, int64_t e) const;
  bool IsChosen(int64_t sampleIndex) const;
  bool WriteFrames(CWaveFile& file, int64_t a, int64_t b);
  // Writes a whole step file: frames [0, s), `middle`, frames [e, T).
  bool WriteStep(const std::string& path, int64_t s, const std::function<bool(CWaveFile&)>& middle, int64_t e);
  bool WriteWhole(const std::string& path, int64_t a, int64_t b, const std::function<bool(CWaveFile&)>& middle);
  // Makes the new step file current: maps it, counts the step and removes
  // the one two steps back. False (nothing changed) when it cannot be mapped.
  bool CommitStep(const std::string& path);
  void Message(int id, const std::string& insert = {});
  void Changed();

  WaveEditHost* m_pHost = nullptr;
  MappedWave m_wave;
  std::string m_strBase, m_strTitle, m_strItemPath;
  int64_t m_nVisible = 0, m_nFirst = 0, m_nCursor = 0, m_nAnchor = 0, m_nEnd = 0;
  int m_nZoom = 256, m_nVZoom = 16, m_nAutoVZoom = 16;
  int m_nScrollPos = 0, m_nScrollPage = 1000;
  int m_nStep = 0;
  bool m_bCanUndo = false, m_bHasClip = false, m_bModified = false;
  int m_nChannelMode = 0, m_nClipChannelMode = 0;
  int m_nZoomStep = 2, m_nVZoomStep = 2;
  double m_dZoomLimit = 1.0, m_dGainUp = 1.25, m_dGainDown = 0.75;
  WaveViewState m_savedState;
  mutable PeakIndex m_peaks;
};

}  // namespace waveedit

#include "operations/waveedit/wave_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "media/audio/wave_file.h"
#include "platform/testsupport/test_support.h"
#include "platform/testsupport/write_fault_sweep.h"

namespace {

using waveedit::CWaveEditor;
namespace fs = std::filesystem;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A WAV file as bytes: PCM unless `tag` says otherwise; `dataSize` is the
// size the header claims (by default the sample bytes there are).
std::vector<uint8_t> WaveBytes(int rate, int bits, int channels, const std::vector<int>& samples, int tag = 1,
                               int64_t dataSize = -1) {
  std::vector<uint8_t> data;
  for (int s : samples) {
    if (bits == 8)
      data.push_back(static_cast<uint8_t>(s));
    else
      Put16(data, static_cast<uint16_t>(s));
  }
  int align = channels * bits / 8;
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  Put32(b, static_cast<uint32_t>(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) b.push_back(c);
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  for (char c : std::string("data")) b.push_back(c);
  Put32(b, static_cast<uint32_t>(dataSize < 0 ? data.size() : dataSize));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The samples of a WAV file the editor wrote.
std::vector<int> Samples(const std::string& path) {
  CWaveFile f;
  int rate, bits, channels, ms;
  EXPECT_EQ(f.Open(path, rate, bits, channels, ms), 1) << path;
  std::vector<uint8_t> bytes(1 << 16);
  std::vector<int> out;
  int n;
  while ((n = f.Read(bytes.data(), static_cast<int>(bytes.size()))) > 0) {
    for (int i = 0; i < n; i += bits / 8)
      out.push_back(bits == 8 ? bytes[i] : static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return out;
}

std::vector<int> Ramp(int count, int start = 0) {
  std::vector<int> v(count);
  for (int i = 0; i < count; ++i) v[i] = start + i;
  return v;
}

struct Host : waveedit::WaveEditHost {
  std::vector<int> messages;
  std::vector<int> questions;
  bool yes = true, writeProtected = false;
  std::string name;  // typed into the save dialog; empty cancels
  std::vector<std::string> saved;
  void ShowMessage(int id, const std::string&) override { messages.push_back(id); }
  bool AskYesNo(int id, const std::string&) override {
    questions.push_back(id);
    return yes;
  }
  bool AskSaveName(std::string& n) override {
    if (name.empty()) return false;
    n = name;
    return true;
  }
  bool IsSaveTargetWriteProtected() override { return writeProtected; }
  void FileSaved(const std::string& p) override { saved.push_back(p); }
};

// An editor whose writes can be made to fail: after `writesLeft` writes
// every further write fails (a full disk).
class FailingEditor : public CWaveEditor {
 public:
  int writesLeft = 1 << 30;
  bool failFinish = false;

 protected:
  bool WriteBytes(CWaveFile& file, const uint8_t* bytes, int64_t count) override {
    if (writesLeft-- <= 0) return false;
    return CWaveEditor::WriteBytes(file, bytes, count);
  }
  bool FinishFile(CWaveFile& file) override { return !failFinish && CWaveEditor::FinishFile(file); }
};

class WaveEditTest : public ::testing::Test {
 protected:
  orv::test::TempDir dir;
  Host host;
  FailingEditor ed;

  // Opens a work copy "waveedit.wav" of those samples.
  void OpenWork(int rate, int bits, int channels, const std::vector<int>& samples) {
    dir.File("WaveEdit/waveedit.wav", WaveBytes(rate, bits, channels, samples));
    ed.SetHost(&host);
    ed.SetTuning(2, 2, 4.0, 0, 0);
    ASSERT_EQ(ed.Open(dir.Path("WaveEdit/waveedit.wav")), 1);
  }
  std::string Work(const std::string& name) { return dir.Path("WaveEdit/" + name); }
  // Edits a PC file "pc/rec.wav" of 100 frames: trimmed to its first 50.
  std::string EditPcFile() {
    std::string pc = dir.File("pc/rec.wav", WaveBytes(8000, 16, 1, Ramp(100)));
    OpenWork(8000, 16, 1, Ramp(100));
    ed.SetItemPath(pc);
    ed.SetSelection(0, 50);
    EXPECT_EQ(ed.Trim(), 1);
    return pc;
  }
};

TEST(WaveEditFormat, TimeTextRoundsAndCarries) {
  struct Case {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00:00.0"},          {49, "00:00:00.0"},       {50, "00:00:00.1"},
      {1949, "00:00:01.9"},       {1950, "00:00:02.0"},     {59960, "00:01:00.0"},
      {3599960, "01:00:00.0"},    {3723400, "01:02:03.4"},  {-5, "00:00:00.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(CWaveEditor::FormatTime(c.ms), c.text) << c.ms;
}

TEST(WaveEditLoad, AcceptsOnlyPcmOfOneOrTwoChannelsAndEightOrSixteenBits) {
  orv::test::TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int failure;
    int64_t frames;
  } cases[] = {
      {"8-bit mono", WaveBytes(8000, 8, 1, Ramp(10, 100)), 0, 10},
      {"16-bit stereo", WaveBytes(8000, 16, 2, Ramp(10)), 0, 5},
      {"24-bit", WaveBytes(8000, 24, 1, {}), waveedit::kMsgUnsupported, 0},
      {"three channels", WaveBytes(8000, 16, 3, Ramp(9)), waveedit::kMsgUnsupported, 0},
      {"not PCM", WaveBytes(8000, 16, 1, Ramp(4), 3), waveedit::kMsgUnsupported, 0},
      {"no whole frame", WaveBytes(8000, 16, 2, {}), waveedit::kMsgNoFrames, 0},
      {"data chunk longer than the file", WaveBytes(8000, 16, 1, Ramp(6), 1, 1000000), 0, 6},
      {"not a WAV file", std::vector<uint8_t>(100, 'x'), waveedit::kMsgUnsupported, 0},
  };
  for (Case& c : cases) {
    waveedit::MappedWave w;
    EXPECT_EQ(w.Open(dir.File(std::string(c.name) + ".wav", c.bytes)), c.failure) << c.name;
    EXPECT_EQ(w.Frames(), c.frames) << c.name;
    EXPECT_EQ(w.IsOpen(), c.failure == 0) << c.name;
  }
}

TEST_F(WaveEditTest, AutomaticVerticalZoomFollowsThePeak) {
  struct Case {
    int bits, channels;
    std::vector<int> samples;
    int zoom;
  } cases[] = {
      {8, 1, {124, 128, 132, 130}, 256}, {8, 1, {0, 128}, 16},      {16, 1, {0, 16384, -3}, 16},
      {16, 1, {255, -255, 0}, 2048},     {16, 1, {-4096, 100}, 64}, {16, 1, {1023, 0}, 512},
      // Each threshold and the value just below it.
      {8, 1, {192}, 16},     {8, 1, {191}, 32},     {8, 1, {96}, 32},      {8, 1, {97}, 64},
      {8, 1, {144}, 64},     {8, 1, {143}, 128},    {8, 1, {120}, 128},    {8, 1, {121}, 256},
      {8, 1, {128}, 256},    {16, 1, {-16384}, 16}, {16, 1, {16383}, 32},  {16, 1, {8192}, 32},
      {16, 1, {8191}, 64},   {16, 1, {4095}, 128},  {16, 1, {2048}, 128},  {16, 1, {-2047}, 256},
      {16, 1, {1024}, 256},  {16, 1, {512}, 512},   {16, 1, {-511}, 1024}, {16, 1, {256}, 1024},
      {16, 1, {0}, 2048},    {16, 1, {-32768}, 16}, {8, 1, {0}, 16},       {8, 1, {255}, 16},
      // Stereo: both channels count (8-bit stereo has two bytes a frame, like 16-bit mono).
      {8, 2, {128, 200, 128, 128}, 16},  {8, 2, {130, 128, 128, 120}, 128},
      {16, 2, {0, 0, 10, -9000}, 32},    {16, 2, {300, 0, 0, 0}, 1024},
  };
  for (Case& c : cases) {
    CWaveEditor e;
    std::string path = dir.File("vz.wav", WaveBytes(8000, c.bits, c.channels, c.samples));
    ASSERT_EQ(e.Open(path), 1);
    EXPECT_EQ(e.AutoVZoom(), c.zoom) << c.bits << " bits, first " << c.samples[0];
    EXPECT_EQ(e.VZoom(), c.zoom) << c.bits << " bits, first " << c.samples[0];
  }
}

// After an edit the automatic value follows the new peak but the vertical
// zoom stays as the user had it; fit all applies it again. A gain up
// applies it at once.
TEST_F(WaveEditTest, EditsKeepTheVerticalZoomAndFitAllAppliesTheNewPeak) {
  std::vector<int> samples(1000, 100);
  for (int i = 500; i < 600; ++i) samples[static_cast<size_t>(i)] = 10000;
  OpenWork(8000, 16, 1, samples);
  ASSERT_EQ(ed.VZoom(), 32);
  ed.VZoomOut();
  ASSERT_EQ(ed.VZoom(), 16);
  ed.SetSelection(500, 600);
  ASSERT_EQ(ed.Cut(), 1);
  EXPECT_EQ(ed.AutoVZoom(), 2048);
  EXPECT_EQ(ed.VZoom(), 16);
  EXPECT_TRUE(ed.Buttons().vzoomIn);
  EXPECT_TRUE(ed.Buttons().fitAll);
  ed.FitAll();
  EXPECT_EQ(ed.VZoom(), 2048);
  EXPECT_FALSE(ed.Buttons().fitAll);
  ed.VZoomOut();
  ed.SetSelection(0, 900);
  ASSERT_EQ(ed.GainUp(), 1);  // 100 -> 125
  EXPECT_EQ(ed.AutoVZoom(), 2048);
  EXPECT_EQ(ed.VZoom(), 2048);
}

TEST_F(WaveEditTest, ZoomStepsAndLimits) {
  OpenWork(8000, 8, 1, std::vector<int>(1000, 128));
  EXPECT_FALSE(ed.Buttons().zoomOut);
  ed.ZoomOut();
  EXPECT_EQ(ed.Zoom(), 1);
  ed.ZoomIn();
  EXPECT_EQ(ed.VisibleFrames(), 500);
  EXPECT_EQ(ed.ScrollPage(), 500);
  EXPECT_TRUE(ed.Buttons().zoomIn);  // 800 frames a tenth <= 250 x 4
  ed.ZoomIn();
  EXPECT_EQ(ed.VisibleFrames(), 250);
  EXPECT_TRUE(ed.Buttons().zoomIn);  // 800 <= 250 x 4
  ed.ZoomIn();
  EXPECT_FALSE(ed.Buttons().zoomIn);  // 800 > 125 x 4
  EXPECT_TRUE(ed.Buttons().zoomOut);
  // Zooming in far past the frames still shows at least one.
  for (int i = 0; i < 20; ++i) ed.ZoomIn();
  EXPECT_GE(ed.VisibleFrames(), 1);
  ed.SetScrollFromPos(1000, false);
  EXPECT_LE(ed.FirstFrame() + ed.VisibleFrames(), ed.TotalFrames());
}

TEST_F(WaveEditTest, ZoomInKeepsTheStartUnlessTheCursorIsRightOfTheView) {
  OpenWork(8000, 8, 1, std::vector<int>(1000, 128));
  ed.ZoomIn();  // visible 500, first 0
  ed.SetCursor(100);
  ed.ZoomIn();
  EXPECT_EQ(ed.FirstFrame(), 0);
  ed.SetCursor(900);  // right of the 250 visible frames
  ed.ZoomIn();
  EXPECT_EQ(ed.ScrollPos(), 125);  // the old view's centre
  EXPECT_EQ(ed.FirstFrame(), 125 * (1000 - 125) / (1000 - 125));
}

TEST_F(WaveEditTest, TypedTimesClampToTheFile) {
  OpenWork(1000, 8, 1, std::vector<int>(2000, 128));  // 2 s
  int64_t s = 5000, e = 6000, l = 1000;
  ed.SetSelectionFromTimes(1, s, e, l);
  EXPECT_EQ(s, 2000);
  EXPECT_EQ(e, 2000);
  EXPECT_EQ(l, 0);
  s = 500, e = 700, l = 0;
  ed.SetSelectionFromTimes(1, s, e, l);
  EXPECT_EQ(ed.SelStart(), 500);
  EXPECT_EQ(l, 200);
  s = 500, e = 700, l = 3000;
  ed.SetSelectionFromTimes(3, s, e, l);
  EXPECT_EQ(e, 2000);
  EXPECT_EQ(l, 1500);
  EXPECT_EQ(ed.SelStop(), 2000);
  s = 1200, e = 800, l = 0;
  ed.SetSelectionFromTimes(1, s, e, l);  // end before start moves to it
  EXPECT_EQ(ed.SelStart(), 1200);
  EXPECT_EQ(ed.SelStop(), 1200);
  // An end past the file is the file's end; the start stays.
  s = 1200, e = 9000, l = 0;
  ed.SetSelectionFromTimes(2, s, e, l);
  EXPECT_EQ(ed.SelStart(), 1200);
  EXPECT_EQ(ed.SelStop(), 2000);
  EXPECT_EQ(e, 2000);
  EXPECT_EQ(l, 800);
  // An end before the start: the selection runs from it to the start.
  s = 1200, e = 300, l = 800;
  ed.SetSelectionFromTimes(2, s, e, l);
  EXPECT_EQ(s, 300);
  EXPECT_EQ(e, 1200);
  EXPECT_EQ(l, 900);
  // A start past the end while the end edit holds more than the file: both the duration.
  s = 2500, e = 9000, l = 0;
  ed.SetSelectionFromTimes(1, s, e, l);
  EXPECT_EQ(s, 2000);
  EXPECT_EQ(e, 2000);
  EXPECT_EQ(l, 0);
}

TEST_F(WaveEditTest, CutButtonNeedsATwentiethLeftUnlessOneChannelIsChosen) {
  OpenWork(1000, 8, 2, std::vector<int>(2000, 128));  // 1000 frames, 50 a twentieth
  ed.SetSelection(0, 960);
  EXPECT_FALSE(ed.Buttons().cut);
  ed.ToggleLeftOnly();
  EXPECT_TRUE(ed.Buttons().cut);
  ed.ToggleLeftOnly();
  ed.SetSelection(0, 950);
  EXPECT_TRUE(ed.Buttons().cut);
  ed.SetSelection(10, 1000);
  EXPECT_TRUE(ed.Buttons().cut);
}

TEST_F(WaveEditTest, CutMonoRemovesTheRangeAndKeepsItAsClip) {
  std::vector<int> samples = Ramp(1000, -500);
  OpenWork(8000, 16, 1, samples);
  ed.SetSelection(200, 100);
  ASSERT_EQ(ed.Cut(), 1);
  EXPECT_EQ(ed.Step(), 1);
  EXPECT_EQ(ed.WorkFile(), Work("waveedit_0001.wav"));
  std::vector<int> expect(samples.begin(), samples.begin() + 100);
  expect.insert(expect.end(), samples.begin() + 200, samples.end());
  EXPECT_EQ(Samples(ed.WorkFile()), expect);
  EXPECT_EQ(ed.TotalFrames(), 900);
  EXPECT_EQ(ed.SelStart(), 100);
  EXPECT_EQ(ed.SelStop(), 100);
  EXPECT_EQ(ed.Cursor(), 100);
  EXPECT_EQ(Samples(Work("waveedit~.wav")), std::vector<int>(samples.begin() + 100, samples.begin() + 200));
  EXPECT_TRUE(ed.Modified() && ed.CanUndo() && ed.HasClip());
}

TEST_F(WaveEditTest, OneChannelCutSilencesItAndTrimSilencesTheOther) {
  std::vector<int> samples;
  for (int i = 0; i < 100; ++i) samples.insert(samples.end(), {1000 + i, -1000 - i});
  OpenWork(8000, 16, 2, samples);
  ed.ToggleLeftOnly();
  ed.SetSelection(10, 20);
  ASSERT_EQ(ed.Cut(), 1);
  std::vector<int> cut = Samples(ed.WorkFile());
  ASSERT_EQ(cut.size(), samples.size());
  for (int f = 0; f < 100; ++f) {
    bool in = f >= 10 && f < 20;
    EXPECT_EQ(cut[2 * f], in ? 0 : 1000 + f) << f;
    EXPECT_EQ(cut[2 * f + 1], -1000 - f) << f;
  }
  ed.ToggleLeftOnly();
  ed.ToggleRightOnly();
  ed.SetSelection(30, 33);
  ASSERT_EQ(ed.Trim(), 1);
  EXPECT_EQ(Samples(ed.WorkFile()), (std::vector<int>{0, -1030, 0, -1031, 0, -1032}));
  EXPECT_EQ(ed.SelStart(), 0);
  EXPECT_EQ(ed.SelStop(), 0);
}

TEST_F(WaveEditTest, PasteInsertsTheClipMappedByChannel) {
  std::vector<int> samples;
  for (int i = 0; i < 200; ++i) samples.insert(samples.end(), {10 + i, -10 - i});
  OpenWork(8000, 16, 2, samples);
  ed.ToggleLeftOnly();  // copy in mode 1
  ed.SetSelection(0, 100);
  ASSERT_EQ(ed.CopySelection(), 1);
  ed.ToggleLeftOnly();  // paste in mode 0
  ed.SetSelection(50, 60);
  ASSERT_EQ(ed.Paste(), 1);
  EXPECT_EQ(ed.TotalFrames(), 300);
  EXPECT_EQ(ed.SelStart(), 50);
  EXPECT_EQ(ed.SelStop(), 150);
  std::vector<int> out = Samples(ed.WorkFile());
  for (int f = 0; f < 100; ++f) {
    EXPECT_EQ(out[2 * (50 + f)], 10 + f);
    EXPECT_EQ(out[2 * (50 + f) + 1], 10 + f);  // both channels carry the clip's left
  }
  EXPECT_EQ(out[2 * 150], 10 + 50);  // the rest follows the inserted part
  EXPECT_EQ(out[2 * 49 + 1], -10 - 49);
}

TEST_F(WaveEditTest, GainTruncatesAndClamps) {
  OpenWork(8000, 16, 1, {3, -3, 16384, -16384, 100, 5});
  ed.SetTuning(2, 2, 4.0, 2.0, 0.75);
  ed.SetSelection(0, 4);
  ASSERT_TRUE(ed.Buttons().gainUp);
  ASSERT_EQ(ed.GainUp(), 1);
  EXPECT_EQ(Samples(ed.WorkFile()), (std::vector<int>{6, -6, 32767, -32768, 100, 5}));
  EXPECT_EQ(ed.SelStart(), 0);
  EXPECT_EQ(ed.SelStop(), 4);
  EXPECT_FALSE(ed.Buttons().gainUp);  // 32768 x 2 leaves the range
  ed.SetTuning(2, 2, 4.0, 1.25, 0.75);
  ASSERT_EQ(ed.GainDown(), 1);
  EXPECT_EQ(Samples(ed.WorkFile()), (std::vector<int>{4, -4, 24575, -24576, 100, 5}));

  CWaveEditor eight;
  ASSERT_EQ(eight.Open(dir.File("eight.wav", WaveBytes(8000, 8, 1, {129, 127, 20, 236}))), 1);
  eight.SelectAll();
  ASSERT_EQ(eight.GainDown(), 1);
  EXPECT_EQ(Samples(eight.WorkFile()), (std::vector<int>{128, 128, 47, 209}));
}

TEST_F(WaveEditTest, StepChainKeepsTwoStepsAndUndoesOne) {
  OpenWork(8000, 16, 1, Ramp(1000));
  for (int i = 0; i < 3; ++i) {
    ed.SetSelection(10, 20);
    ASSERT_EQ(ed.Cut(), 1);
  }
  EXPECT_FALSE(fs::exists(Work("waveedit_0001.wav")));
  EXPECT_TRUE(fs::exists(Work("waveedit_0002.wav")));
  EXPECT_TRUE(fs::exists(Work("waveedit_0003.wav")));
  ASSERT_EQ(ed.Undo(), 1);
  EXPECT_EQ(ed.WorkFile(), Work("waveedit_0002.wav"));
  EXPECT_FALSE(fs::exists(Work("waveedit_0003.wav")));
  EXPECT_EQ(ed.TotalFrames(), 980);
  EXPECT_FALSE(ed.Buttons().undo);
  EXPECT_EQ(ed.Undo(), 0);
  ASSERT_EQ(ed.Revert(), 1);
  EXPECT_EQ(ed.WorkFile(), Work("waveedit.wav"));
  EXPECT_EQ(ed.Step(), 0);
  EXPECT_FALSE(ed.Modified() || ed.CanUndo() || ed.HasClip());
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir.Path("WaveEdit"))) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"waveedit.wav", "waveedit~.wav"}));
}

TEST_F(WaveEditTest, UndoOfTheFirstEditMapsTheWorkCopy) {
  OpenWork(8000, 16, 1, Ramp(100));
  ed.SetSelection(10, 20);
  ASSERT_EQ(ed.Trim(), 1);
  ASSERT_EQ(ed.Undo(), 1);
  EXPECT_EQ(ed.WorkFile(), Work("waveedit.wav"));
  EXPECT_FALSE(fs::exists(Work("waveedit_0001.wav")));
  EXPECT_EQ(ed.TotalFrames(), 100);
  EXPECT_EQ(ed.SelStart(), 10);  // the view as it was before the edit
  EXPECT_EQ(ed.SelStop(), 20);
}

TEST_F(WaveEditTest, FailedWritesChangeNothing) {
  OpenWork(8000, 16, 1, Ramp(1000));
  ed.SetSelection(100, 200);
  ASSERT_EQ(ed.Cut(), 1);
  std::vector<int> before = Samples(ed.WorkFile());
  struct Case {
    const char* name;
    int writes;
    bool failFinish;
  } cases[] = {{"clip write", 0, false}, {"head write", 1, false}, {"tail write", 2, false}, {"finish", 100, true}};
  for (const Case& c : cases) {
    host.messages.clear();
    ed.writesLeft = c.writes;
    ed.failFinish = c.failFinish;
    ed.SetSelection(300, 400);
    EXPECT_EQ(ed.Cut(), 0) << c.name;
    EXPECT_EQ(ed.Step(), 1) << c.name;
    EXPECT_EQ(ed.WorkFile(), Work("waveedit_0001.wav")) << c.name;
    EXPECT_EQ(host.messages, std::vector<int>{waveedit::kMsgWriteFailed}) << c.name;
    EXPECT_FALSE(fs::exists(Work("waveedit_0002.wav"))) << c.name;
    ed.writesLeft = 1 << 30;
    ed.failFinish = false;
  }
  EXPECT_EQ(Samples(ed.WorkFile()), before);
  ASSERT_EQ(ed.Undo(), 1);  // the undo step survived the failures
  EXPECT_EQ(ed.TotalFrames(), 1000);
}

// Every write step of each edit and of a save over an existing file failing
// in turn, once or for good (as if the program were killed there): an edit
// either is done or leaves the mapped step, the counter and the samples as
// they were; the saved file is the old one or the new one whole; nothing
// half-written stays beside them; a failure is told once.
TEST(WaveEditWriteFaults, EachFailingStepLeavesTheOldFileOrTheNewOneWholeAndIsToldOnce) {
  struct Editor {
    orv::test::TempDir dir;
    Host host;
    CWaveEditor ed;
    std::string pc;
    int result = -1;
    std::vector<int> before;
    int step = 0;
  };
  struct Action {
    const char* name;
    std::function<int(CWaveEditor&)> run;
  };
  const Action actions[] = {
      {"copy", [](CWaveEditor& ed) { return ed.CopySelection(); }},
      {"cut", [](CWaveEditor& ed) { return ed.Cut(); }},
      {"paste", [](CWaveEditor& ed) { return ed.Paste(); }},
      {"trim", [](CWaveEditor& ed) { return ed.Trim(); }},
      {"gain up", [](CWaveEditor& ed) { return ed.GainUp(); }},
      {"save over the edited file", [](CWaveEditor& ed) { return ed.SaveToPc(); }},
  };
  auto filesIn = [](const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const Action& action : actions) {
    SCOPED_TRACE(action.name);
    std::vector<std::string> workFiles;
    const int steps = orv::test::ForEachWriteFault(
        [&] {
          auto e = std::make_unique<Editor>();
          e->pc = e->dir.File("pc/rec.wav", WaveBytes(8000, 16, 1, Ramp(1000)));
          e->dir.File("WaveEdit/waveedit.wav", WaveBytes(8000, 16, 1, Ramp(1000)));
          e->ed.SetHost(&e->host);
          e->ed.SetTuning(2, 2, 4.0, 0, 0);
          EXPECT_EQ(e->ed.Open(e->dir.Path("WaveEdit/waveedit.wav")), 1);
          e->ed.SetItemPath(e->pc);
          e->host.name = "rec.wav";
          e->ed.SetSelection(100, 200);
          EXPECT_EQ(e->ed.Cut(), 1);  // a clip, step 1, and something to save
          e->ed.SetSelection(300, 400);
          e->before = Samples(e->ed.WorkFile());
          e->step = e->ed.Step();
          workFiles = filesIn(e->dir.Path("WaveEdit"));
          return e;
        },
        [&](Editor& e) { e.result = action.run(e.ed); },
        [&](Editor& e, const orv::test::WriteFault&) {
          const bool done = e.result == 1;
          EXPECT_EQ(e.host.messages, done ? std::vector<int>{} : std::vector<int>{waveedit::kMsgWriteFailed});
          if (!done) {  // the editor as it was
            EXPECT_EQ(e.ed.Step(), e.step);
            EXPECT_EQ(e.ed.WorkFile(), e.dir.Path("WaveEdit/waveedit_0001.wav"));
            EXPECT_EQ(Samples(e.ed.WorkFile()), e.before);
            EXPECT_EQ(filesIn(e.dir.Path("WaveEdit")), workFiles);
          }
          // The PC file: the old one, or the saved one whole.
          EXPECT_EQ(filesIn(e.dir.Path("pc")), std::vector<std::string>{"rec.wav"});
          const std::vector<int> pc = Samples(e.pc);
          if (pc != Ramp(1000)) {
            EXPECT_EQ(pc, e.before);
          }
          EXPECT_EQ(e.ed.Modified(), !(done && std::string(action.name).rfind("save", 0) == 0));
        });
    EXPECT_GT(steps, 1);
  }
}

TEST_F(WaveEditTest, UndoWhoseFileIsGoneKeepsTheCurrentStepMapped) {
  OpenWork(8000, 16, 1, Ramp(100));
  ed.SetSelection(10, 20);
  ASSERT_EQ(ed.Cut(), 1);
  fs::remove(Work("waveedit.wav"));
  EXPECT_EQ(ed.Undo(), 0);
  EXPECT_EQ(ed.Step(), 1);
  EXPECT_EQ(ed.WorkFile(), Work("waveedit_0001.wav"));
  EXPECT_EQ(ed.TotalFrames(), 90);
  EXPECT_EQ(ed.Wave().Samples()[0], 0);  // the mapping is still readable
}

TEST_F(WaveEditTest, SaveToPcWritesBesideTheEditedFile) {
  std::string pc = EditPcFile();
  host.name = "new";
  ASSERT_EQ(ed.SaveToPc(), 1);
  EXPECT_EQ(Samples(dir.Path("pc/new.wav")), Ramp(50));
  EXPECT_FALSE(ed.Modified());
  EXPECT_EQ(host.saved, std::vector<std::string>{dir.Path("pc/new.wav")});

  // An existing target with the answer No: nothing is written.
  ed.SetSelection(0, 10);
  ASSERT_EQ(ed.Trim(), 1);
  host.yes = false;
  host.name = "rec";
  EXPECT_EQ(ed.SaveToPc(), 0);
  EXPECT_EQ(Samples(pc), Ramp(100));
  EXPECT_TRUE(ed.Modified());
  // A name with folders in it stays in the edited file's folder.
  host.name = "../../escape.wav";
  host.yes = true;
  ASSERT_EQ(ed.SaveToPc(), 1);
  EXPECT_TRUE(fs::exists(dir.Path("pc/escape.wav")));
  EXPECT_FALSE(fs::exists(dir.Path("escape.wav")));
}

TEST_F(WaveEditTest, FailedSaveKeepsTheOriginalAndTheModifiedFlag) {
  std::string pc = EditPcFile();
  host.name = "rec.wav";
  struct Case {
    const char* name;
    int writes;
    bool failFinish;
  } cases[] = {{"full disk", 0, false}, {"finish fails", 100, true}};
  for (const Case& c : cases) {
    ed.writesLeft = c.writes;
    ed.failFinish = c.failFinish;
    EXPECT_EQ(ed.SaveToPc(), 0) << c.name;
    EXPECT_TRUE(ed.Modified()) << c.name;
    EXPECT_EQ(Samples(pc), Ramp(100)) << c.name;
  }
  ed.writesLeft = 1 << 30;
  ed.failFinish = false;
  // Nothing half-written is left beside the target.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir.Path("pc"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // The folder vanished: the save fails and the edits stay unsaved.
  fs::remove_all(dir.Path("pc"));
  host.messages.clear();
  EXPECT_EQ(ed.SaveToPc(), 0);
  EXPECT_TRUE(ed.Modified());
  EXPECT_EQ(host.messages, std::vector<int>{waveedit::kMsgWriteFailed});
}

TEST_F(WaveEditTest, WriteProtectedTargetKeepsTheEditsAndAsksBeforeDroppingThem) {
  std::string pc = EditPcFile();
  host.writeProtected = true;
  host.name = "x.wav";
  EXPECT_EQ(ed.SaveToPc(), 0);
  EXPECT_TRUE(ed.Modified());
  // Closing asks whether the edits that cannot be saved may go: No keeps
  // the editor open with them, Yes closes.
  host.messages.clear();
  host.yes = false;
  EXPECT_EQ(ed.QueryClose(), 0);
  EXPECT_EQ(host.questions, std::vector<int>{waveedit::kMsgDiscardUnsavable});
  EXPECT_TRUE(ed.Modified());
  host.yes = true;
  EXPECT_EQ(ed.QueryClose(), 1);
  EXPECT_TRUE(host.messages.empty());
  host.questions.clear();

  // Writable: the question to save; No closes, Yes then Cancel stays open.
  host.writeProtected = false;
  host.yes = false;
  EXPECT_EQ(ed.QueryClose(), 1);
  host.yes = true;
  host.name.clear();
  EXPECT_EQ(ed.QueryClose(), 0);
  EXPECT_EQ(host.questions.back(), waveedit::kMsgSaveChanges);
}

TEST_F(WaveEditTest, CloseRemovesTheEditorsFilesOnly) {
  OpenWork(8000, 16, 1, Ramp(100));
  std::string other = dir.File("WaveEdit/keep.wav", "x");
  for (int i = 0; i < 2; ++i) {
    ed.SetSelection(10, 20);
    ASSERT_EQ(ed.Cut(), 1);
  }
  ed.Close(true);
  EXPECT_FALSE(ed.IsOpen());
  for (auto& e : fs::directory_iterator(dir.Path("WaveEdit")))
    EXPECT_EQ(e.path().string(), other);
}

}  // namespace

namespace {

// The peak index answers as a scan of every sample would, for runs inside
// one block, across block edges, over many blocks and up to the short
// last block, in both sample sizes and channel counts.
TEST_F(WaveEditTest, PeakRangesMatchAFullScan) {
  constexpr int64_t B = waveedit::PeakIndex::kBlock;
  for (int bits : {8, 16}) {
    for (int channels : {1, 2}) {
      int64_t frames = 5 * B + 123;
      std::vector<int> samples(static_cast<size_t>(frames * channels));
      uint32_t seed = 12345;
      for (int& s : samples) {
        seed = seed * 1103515245 + 12345;
        int v = static_cast<int>((seed >> 8) % 2001) - 1000;
        s = bits == 8 ? 128 + v / 8 : v * 30;
      }
      // A lone extreme in the middle of a block, one at the very end.
      samples[static_cast<size_t>((2 * B + 7) * channels)] = bits == 8 ? 255 : 32767;
      samples.back() = bits == 8 ? 0 : -32768;
      std::string path = dir.File("peaks.wav", WaveBytes(8000, bits, channels, samples));
      CWaveEditor e;
      ASSERT_EQ(e.Open(path), 1);
      std::pair<int64_t, int64_t> runs[] = {{0, 1},         {10, 20},         {B - 3, B + 3}, {2 * B + 7, 2 * B + 8},
                                            {1, 3 * B - 1}, {0, frames},      {B, 4 * B},     {4 * B + 1, frames},
                                            {frames - 1, frames}, {3 * B, frames + 50}};
      for (auto [a, b] : runs) {
        for (int ch = 0; ch < channels; ++ch) {
          int lo = INT32_MAX, hi = INT32_MIN;
          for (int64_t f = a; f < std::min(b, frames); ++f) {
            lo = std::min(lo, samples[static_cast<size_t>(f * channels + ch)]);
            hi = std::max(hi, samples[static_cast<size_t>(f * channels + ch)]);
          }
          int gotLo, gotHi;
          e.PeakRange(ch, a, b, gotLo, gotHi);
          EXPECT_EQ(gotLo, lo) << bits << " bits, " << channels << " ch, [" << a << ", " << b << ") ch " << ch;
          EXPECT_EQ(gotHi, hi) << bits << " bits, " << channels << " ch, [" << a << ", " << b << ") ch " << ch;
        }
      }
      // Opening found the automatic zoom from the index: every block was
      // worked out once, and later runs read them.
      EXPECT_EQ(e.Peaks().BlocksBuilt(), 6);
    }
  }
}

}  // namespace

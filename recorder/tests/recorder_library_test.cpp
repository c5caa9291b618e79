// The test host: loads libHalvorine_Tapewell.so from the program folder as
// the main program does, and records through it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <functional>

#include "foundation/controls/skin.h"
#include "media/audio/wave_file.h"
#include "media/audio/wave_reader.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "recorder/recorder_api.h"
#include "recorder/tests/recorder_test_support.h"

namespace {

class Library {
 public:
  Library() { handle_ = dlopen((orv::ProgramFileFolder() + "libHalvorine_Tapewell.so").c_str(), RTLD_NOW | RTLD_LOCAL); }
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  void* handle() const { return handle_; }
  void* Find(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

 private:
  void* handle_ = nullptr;
};

// The main program's view: keeps a copy of what it is given.
class HostView : public QObject {
 public:
  explicit HostView(std::string copy) : copy_(std::move(copy)) {}
  bool event(QEvent* e) override {
    if (e->type() != kImportWaveEvent) return QObject::event(e);
    auto* import = static_cast<ImportWaveEvent*>(e);
    wParam = import->wParam;
    path = import->path;
    import->result = QFile::copy(QString::fromStdString(path), QString::fromStdString(copy_)) ? 0 : -1;
    return true;
  }
  int wParam = -1;
  std::string path;

 private:
  std::string copy_;
};

QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

void Click(QWidget* window, int id) {
  auto* button = qobject_cast<QAbstractButton*>(ctl::FindCtrl(window, id));
  ASSERT_NE(button, nullptr) << id;
  ASSERT_TRUE(button->isEnabled()) << id;
  button->click();
}

// Steps run one after the other on the event loop, each after its delay
// (real time: the library's null source plays in real time).
void RunSteps(std::vector<std::pair<int, std::function<void()>>> steps, size_t at = 0) {
  if (at >= steps.size()) return;
  const int delay = steps[at].first;
  QTimer::singleShot(delay, [steps, at] {
    RunSteps(steps, at + 1);  // queued first: a step may not return until a later one ran
    steps[at].second();
  });
}

TEST(RecorderLibrary, ExportsRunRecorderAndNothingElseOfItsOwn) {
  Library library;
  ASSERT_NE(library.handle(), nullptr) << dlerror();
  EXPECT_NE(library.Find("RunRecorder"), nullptr);
  for (const char* hidden : {"_ZN14CCaptureEngine11GetInstanceEv", "_ZN16CRecorderControl11GetInstanceEv",
                             "_ZN3orv5ClockEv", "_ZN3orv16CurrentResourcesEv"})
    EXPECT_EQ(library.Find(hidden), nullptr) << hidden;
  auto run = reinterpret_cast<RunRecorderFn>(library.Find("RunRecorder"));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run(nullptr), -1);
}

TEST(RecorderLibrary, RecordsAndHandsTheRecordingToTheHostView) {
  orv::test::TempDir dir;
  // The input: six seconds of counting samples, played by the null source.
  const std::vector<uint8_t> source = rectest::CountingSource(6);
  const std::string input = dir.Path("input.wav");
  {
    CWaveFile wave;
    ASSERT_TRUE(wave.Create(input, 22050, 32, 2, 0));
    ASSERT_EQ(wave.Write(source.data(), static_cast<int>(source.size())), static_cast<int>(source.size()));
    ASSERT_TRUE(wave.FinishWrite());
  }
  setenv("ORV_CAPTURE_WAV", input.c_str(), 1);
  orv::WriteProfileInt("Recorder", "Operation Message Type", 1);

  Library library;
  auto run = reinterpret_cast<RunRecorderFn>(library.Find("RunRecorder"));
  ASSERT_NE(run, nullptr) << dlerror();
  HostView view(dir.Path("taken.wav"));
  RecorderParams params;
  params.hostView = &view;
  params.recordFolder = dir.Folder("rec");
  params.showGuide = 1;
  params.resourceLibrary = orv::ProgramFileFolder() + "resources/English/Halvorine_TapewellRes.rcc";

  bool sawWindow = false, sawGuide = false;
  int64_t guideValue = 0;
  QTimer safety;  // never hang the run
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->done(0);
  });
  safety.start(20000);
  RunSteps({
      {0,
       [&] {
         QWidget* window = TopLevel("RecorderDlg");
         ASSERT_NE(window, nullptr);
         sawWindow = window->property("Halvorine_Tapewell").toInt() == 1;
         sawGuide = TopLevel("RecorderOperationDlg") != nullptr;
         guideValue = orv::GetProfileInt("Recorder", "Operation Dialog", 0);
         Click(window, 13010);  // Record: stays in the capture loop until Stop
       }},
      {600, [&] { Click(TopLevel("RecorderDlg"), 1000); }},   // Stop
      {0, [&] { Click(TopLevel("RecorderDlg"), 13005); }},    // Send
      {0, [&] { Click(TopLevel("RecorderDlg"), 2015); }},     // Close: nothing unsent, no question
  });
  EXPECT_EQ(run(&params), IDOK);
  safety.stop();

  EXPECT_TRUE(sawWindow);
  EXPECT_TRUE(sawGuide);
  EXPECT_NE(guideValue, 0);
  EXPECT_EQ(orv::GetProfileInt("Recorder", "Operation Dialog", -1), 0);  // the guide went with the window
  EXPECT_EQ(view.wParam, 2);
  EXPECT_EQ(view.path, params.recordFolder + "/record.wav");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(view.path)));  // the library cleans up after itself
  CWaveReader reader;
  ASSERT_EQ(reader.Open(dir.Path("taken.wav")), S_OK);
  EXPECT_EQ(reader.GetFormat()->nSamplesPerSec, 22050u);
  EXPECT_EQ(reader.GetFormat()->nChannels, 2);
  std::vector<uint8_t> data(reader.GetDataSize());
  uint32_t read = 0;
  reader.Read(static_cast<uint32_t>(data.size()), data.data(), &read);
  ASSERT_GT(read, 88200u / 4);  // at least a quarter of a second in 0.6 s
  ASSERT_LE(read, source.size());
  EXPECT_EQ(read % 4, 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + read, source.begin()));
}

}  // namespace

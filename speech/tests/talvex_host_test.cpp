// Loads libHalvorine_Talvex.so by file name, as the main program does, and
// drives the speech dialog through its entry point: only RunTalvex is
// exported, the mode and the voice choices come back, the text pad is
// spoken into a WAV file handed to the host, and the library's resources
// never touch the program's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "platform/resources/resources.h"
#include "speech/talvex_api.h"

namespace {

constexpr const char* kIdProperty = "orvCtrlId";

QWidget* Dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "TalvexDlg" && w->isVisible()) return w;
  return nullptr;
}

// A control by its id (the controls keep it in a dynamic property).
template <typename T>
T* Child(QWidget* dialog, int id) {
  for (T* w : dialog->findChildren<T*>())
    if (w->property(kIdProperty).toInt() == id) return w;
  return nullptr;
}

struct Library {
  void* handle = dlopen((orv::ProgramFileFolder() + "libHalvorine_Talvex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    if (handle) dlclose(handle);
  }
  RunTalvexFn Run() const { return reinterpret_cast<RunTalvexFn>(dlsym(handle, "RunTalvex")); }
};

struct Received {
  int kind = -1;
  std::string path;
  uintmax_t size = 0;
};

int Import(void* context, int kind, const void* data) {
  auto* r = static_cast<Received*>(context);
  r->kind = kind;
  if (kind == 0) {
    r->path = static_cast<const char*>(data);
    std::error_code ec;
    r->size = std::filesystem::file_size(r->path, ec);
  }
  return 0;
}

// Runs the dialog; `drive` acts on it once it is up and must close it.
int RunWith(const Library& lib, int& mode, TalvexParams& params, std::function<void(QWidget*)> drive) {
  bool driven = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* dialog = Dialog();
    if (!dialog || driven) return;
    driven = true;
    drive(dialog);
  });
  timer.start();
  return lib.Run()(&mode, &params);
}

TEST(TalvexLibrary, ExportsOnlyItsEntryPoint) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  EXPECT_NE(lib.Run(), nullptr);
  // The static libraries inside are not visible from outside.
  for (const char* hidden : {"_ZN3orv16CurrentResourcesEv", "_ZN9TalvexDlg8OnCommandEi", "_ZN13CSpeechEngine11GetInstanceEv",
                             "_ZN3orv7LoadStrB5cxx11Ei"})
    EXPECT_EQ(dlsym(lib.handle, hidden), nullptr) << hidden;
}

TEST(TalvexLibrary, RunsTheDialogSpeaksIntoAWaveFileAndHandsBackModeAndVoices) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  orv::ResourceModule* ours = &orv::CurrentResources();
  const std::string ourText = orv::LoadStr(10060);
  Received received;
  TalvexHost host{&received, &Import};
  TalvexParams params{};
  params.hostWindow = &host;
  params.uiLanguage = 1;
  params.fileToOpen = "";
  params.resourceLibrary = "English\\Halvorine_TalvexRes.dll";
  int mode = 1;
  QString title, language;
  const int result = RunWith(lib, mode, params, [&](QWidget* dialog) {
    title = dialog->windowTitle();
    auto* pad = Child<QTextEdit>(dialog, 12107);
    ASSERT_NE(pad, nullptr);
    pad->setPlainText("Spoken through the library's entry point.");
    pad->document()->setModified(false);
    Child<QAbstractButton>(dialog, 12035)->click();
    // Another language for the text pad, then close.
    QComboBox* languages = Child<QComboBox>(dialog, 12139);
    const int german = languages->findText("German");
    ASSERT_GE(german, 0);
    languages->setCurrentIndex(german);
    emit languages->activated(german);
    QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(title, "Orvatell Text to Speech");
  EXPECT_EQ(received.kind, 0);
  EXPECT_EQ(std::filesystem::path(received.path).filename(), "speech.wav");
  EXPECT_GT(received.size, 44u + 22050u);
  EXPECT_FALSE(std::filesystem::exists(received.path));  // the speech folder went with it
  EXPECT_EQ(mode, 1);
  // The program's own resources are as they were.
  EXPECT_EQ(&orv::CurrentResources(), ours);
  EXPECT_EQ(orv::LoadStr(10060), ourText);

  // The next call, in Japanese, starts from the choices of the first; it
  // ends in study mode, which comes back through the mode word.
  params.resourceLibrary = "Japanese\\Halvorine_TalvexRes.dll";
  RunWith(lib, mode, params, [&](QWidget* dialog) {
    title = dialog->windowTitle();
    language = Child<QComboBox>(dialog, 12139)->currentText();
    Child<QAbstractButton>(dialog, 12045)->click();
    QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
  });
  EXPECT_EQ(title, "Orvatell 音声読み上げ");
  EXPECT_EQ(language, "ドイツ語");
  EXPECT_EQ(mode, 2);
}

}  // namespace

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
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>
#include <memory>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "platform/resources/resources.h"
#include "platform/testsupport/popup_menu.h"
#include "platform/testsupport/window_title.h"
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

// The parameters of a call in English.
TalvexParams EnglishParams(TalvexHost* host) {
  TalvexParams params{};
  params.hostWindow = host;
  params.uiLanguage = 1;
  params.fileToOpen = "";
  params.resourceLibrary = "English\\Halvorine_TalvexRes.dll";
  return params;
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
  // Inside the main program, whose name the window system adds to the title.
  const QString displayName = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("Orvatell");
  const std::unique_ptr<const QString, void (*)(const QString*)> restoreName(
      &displayName, [](const QString* name) { QGuiApplication::setApplicationDisplayName(*name); });
  orv::ResourceModule* ours = &orv::CurrentResources();
  const std::string ourText = orv::LoadStr(10060);
  Received received;
  TalvexHost host{&received, &Import};
  TalvexParams params = EnglishParams(&host);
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
  EXPECT_EQ(orv::test::TitleAsShown(title), QString::fromUtf8("Text to Speech — Orvatell"));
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
  EXPECT_EQ(orv::test::TitleAsShown(title), QString::fromUtf8("音声読み上げ — Orvatell")) << "the program named once";
  EXPECT_EQ(language, "ドイツ語");
  EXPECT_EQ(mode, 2);
}

using orv::test::ChooseFromNextMenu;

// Answers the next modal dialog: `answer` acts on it.
void AnswerNextDialog(QWidget* owner, std::function<void(QDialog*)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, owner, answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog == owner) return;
    timer->stop();
    timer->deleteLater();
    answer(dialog);
  });
  timer->start();
}

TEST(TalvexLibrary, SampleTextEditMenuAndDocumentListThroughTheEntryPoint) {
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QDir().mkpath(documents + "/Orvatell/Speech/Speech");
  std::ofstream(QString(documents + "/Orvatell/Speech/Speech/Speech_eng.rtf").toStdString())
      << "{\\rtf1\\ansi Sample {\\i text}.}";
  const std::string letter = QDir::tempPath().toStdString() + "/talvex_host_letter.txt";
  std::ofstream(letter) << "Dear friend.\n";
  Received received;
  TalvexHost host{&received, &Import};
  TalvexParams params = EnglishParams(&host);
  params.loadAtStart = 1;
  int mode = 1;
  QString sample, selected, sent;
  int rows = 0;
  RunWith(lib, mode, params, [&](QWidget* dialog) {
    auto* pad = Child<QTextEdit>(dialog, 12107);
    ASSERT_NE(pad, nullptr);
    sample = pad->toPlainText();
    // The pad's own menu, opened from the keyboard.
    ChooseFromNextMenu("Select all");
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(pad, &key);
    selected = pad->textCursor().selectedText();
    // A document dropped onto the list, then sent after the pad's text.
    Child<QAbstractButton>(dialog, 12050)->click();
    auto* list = Child<QTreeWidget>(dialog, 12118);
    ASSERT_NE(list, nullptr);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(letter))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    rows = list->topLevelItemCount();
    list->selectAll();
    AnswerNextDialog(dialog, [](QDialog* choice) {
      for (QRadioButton* radio : choice->findChildren<QRadioButton*>())
        if (radio->property(kIdProperty).toInt() == 12082) radio->click();
      choice->accept();
    });
    ChooseFromNextMenu("Send to the text pad");
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 10), list->viewport()->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(list->viewport(), &click);
    sent = pad->isVisible() ? pad->toPlainText() : QString();
    pad->document()->setModified(false);
    // Closing asks about the documents still in the list: Yes.
    AnswerNextDialog(dialog, [](QDialog* box) { box->done(6); });  // IDYES
    QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
  });
  std::filesystem::remove(letter);
  QDir(documents + "/Orvatell").removeRecursively();
  EXPECT_EQ(sample, "Sample text.");
  EXPECT_EQ(selected, "Sample text.");
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(sent, "Sample text.\n\nDear friend.\n\n");
  EXPECT_EQ(mode, 1);
}

}  // namespace

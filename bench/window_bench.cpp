// The main window as scripts/bench times it, each command a whole process
// with a private home, off screen:
//
//   window_bench make-card CARD          a card of 99 folders of 100 recordings
//   window_bench start CARD              the program started on CARD; ends the
//                                        moment its main window has painted
//   window_bench plain CARD              a plain Qt window listing the same
//                                        rows (the first folder's recordings
//                                        and the folders); ends when painted
//   window_bench idle CARD SECONDS       the main window left alone after its
//                                        start: one ratio line with its share
//                                        of one core
//
// The start commands print the milliseconds from the process's start to the
// first paint on standard error.
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "bench/bench_card.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "panes/voice_list.h"
#include "platform/drives/drives.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/private_home.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/mainframe.h"
#include "shell/view.h"

namespace {

std::string g_home;  // the private home, removed before the process ends

// Ends the process at once (no teardown, which is no part of a start).
[[noreturn]] void End(int rc) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (!g_home.empty()) orv::test::RemoveTree(g_home);
  ::_exit(rc);
}

int Usage() {
  std::fprintf(stderr, "usage: window_bench make-card CARD | start CARD | plain CARD | idle CARD SECONDS\n");
  return 2;
}

// Milliseconds since this process started (its start time in the kernel's
// clock ticks since boot, against the boot-time clock now).
double MsSinceProcessStart() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* after = read ? std::strrchr(line, ')') : nullptr;
  if (!after) return -1;
  unsigned long long start = 0;
  // Fields 3 to 21 after the name, then the start time (field 22).
  if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &start) != 1)
    return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (now.tv_sec + now.tv_nsec / 1e9 - static_cast<double>(start) / ::sysconf(_SC_CLK_TCK)) * 1e3;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Calls `then` once, right after the widget's first paint.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) { widget->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && then_) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, std::move(then_));
      then_ = nullptr;
    }
    return false;
  }

 private:
  std::function<void()> then_;
};

[[noreturn]] void EndShown() {
  std::fprintf(stderr, "%.1f ms to the first paint\n", MsSinceProcessStart());
  End(0);
}

// The program's start as its main does it, on CARD as the sound drive (the
// first-start questions answered beforehand in the private settings).
std::unique_ptr<CQuillcastApp> StartProgram(const std::string& card, IExplorerDialogs& dialogs) {
  std::string root = card;
  if (root.empty() || root.back() != '/') root += '/';
  orv::SetExtraDrives({DemoCardDrive(root)});
  orv::SetApplicationKey("Software\\Halvorine\\Orvatell");
  orv::WriteProfileString("Profile", "Sound Drive", root);
  orv::WriteProfileInt("Profile", "Use Codec", 4);
  auto app = std::make_unique<CQuillcastApp>(&dialogs);
  if (!app->InitInstance({}) || !app->MainFrame()) return nullptr;
  if (app->MainFrame()->View()->Explorer()->GetFileList(0)->GetItemCount() == 0) {
    std::fprintf(stderr, "window_bench: the card lists no recording\n");
    return nullptr;
  }
  return app;
}

int Start(const std::string& card) {
  IExplorerDialogs dialogs;
  auto app = StartProgram(card, dialogs);
  if (!app) return 1;
  FirstPaint painted(app->MainFrame()->View(), EndShown);
  return QApplication::exec();
}

int Plain(const std::string& card) {
  CVoiceDrive drive;
  drive.Load(card);
  if (drive.GetFolderCount() == 0) return 1;
  QWidget window;
  window.setWindowTitle("Plain");
  auto* layout = new QHBoxLayout(&window);
  auto* folders = new QListWidget;
  auto* rows = new QTreeWidget;
  layout->addWidget(folders, 1);
  layout->addWidget(rows, 3);
  for (int i = 0; i < drive.GetFolderCount(); ++i)
    folders->addItem(QString::fromStdString(drive.GetFolder(i)->GetTitle(1)));
  rows->setHeaderLabels({"Title", "Date", "Length", "Size"});
  CVoiceFolder& first = *drive.GetFolder(0);
  for (int position = 0; position < first.GetCount(); ++position) {
    CVoiceInfo info;
    first.GetInfo(first.NumberAt(position), info);
    rows->addTopLevelItem(new QTreeWidgetItem(
        {QString::fromStdString(info.m_strTitle),
         QString::asprintf("%04d/%02d/%02d %02d:%02d", info.m_nYear, info.m_nMonth, info.m_nDay, info.m_nHour,
                           info.m_nMinute),
         QString::asprintf("%02d:%02d:%02d", info.m_nLength / 3600000, info.m_nLength / 60000 % 60,
                           info.m_nLength / 1000 % 60),
         QString::number(info.m_nChainBytes / 1024) + " KB"}));
  }
  window.resize(800, 420);
  window.show();
  FirstPaint painted(rows->viewport(), EndShown);
  return QApplication::exec();
}

int Idle(const std::string& card, double seconds) {
  IExplorerDialogs dialogs;
  auto app = StartProgram(card, dialogs);
  if (!app) return 1;
  double cpu = 0;
  // A second for the start's own work to settle, then the window alone.
  QTimer::singleShot(1000, [&] { cpu = ProcessCpuSeconds(); });
  QTimer::singleShot(static_cast<int>(1000 + seconds * 1000), [&] {
    const double share = 100 * (ProcessCpuSeconds() - cpu) / seconds;
    std::printf("%-44s %7.2f%%   at most 1%%   (the main window left alone %.0f s, off screen)\n",
                "idle main window, share of one core", share, seconds);
    End(0);
  });
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1], card = argv[2];
  if (command == "make-card") {
    benchcard::MakeDrive(card, 99, 100);
    return 0;
  }
  g_home = orv::test::MakePrivateHome("orvwinbench");
  if (g_home.empty()) return 2;
  QApplication application(argc, argv);
  int rc = 0;
  if (command == "start") rc = Start(card);
  else if (command == "plain") rc = Plain(card);
  else if (command == "idle" && argc == 4) rc = Idle(card, std::atof(argv[3]));
  else rc = Usage();
  End(rc);
}

// What the shell's tests share: a view that records what the controller
// asked of it, dialogs with scripted answers, and a tiny card written with
// the media's own code.
#pragma once
#include <QObject>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/drives/drives.h"
#include "shell/explorer_view.h"

class CMainFrame;
class CVoiceExplorer;
class MyDialog;
class MyListCtrl;
namespace orv {
class ManualClock;
class NullSoundDevice;
}  // namespace orv

struct FakeView : IExplorerView {
  FakeView();
  ~FakeView() override;
  QWidget* PaneParent() override { return widget; }
  void PlaceControl(int id, const layout::Box& box) override { placed[id] = box; }
  void ShowControl(int id, bool show) override { shown[id] = show; }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void FocusControl(int id) override { focused = id; }
  void SetButtonBitmaps(int id, int normal, int, int, int) override { bitmaps[id] = normal; }
  // A maximised window keeps its size.
  void ResizeWindow(int width, int height) override {
    sizes.emplace_back(width, height);
    if (!maximized) widget->resize(width, height);
  }
  void FitIntoWorkArea() override { ++fitted; }
  void CheckMenuItem(int command, bool checked) override { checks[command] = checked; }
  void DeleteMenuItem(int command) override { deleted.insert(command); }
  void Redraw() override {}
  int EffectLevel() override { return 1; }
  int GetControlPos(int id) override { return positions.count(id) ? positions[id] : 1; }
  void SetControlPos(int id, int pos) override { positions[id] = pos; }

  QWidget* widget;
  std::map<int, layout::Box> placed;
  std::map<int, bool> shown, enabled, checks;
  std::map<int, int> bitmaps, positions;
  std::set<int> deleted;
  std::vector<std::pair<int, int>> sizes;
  int focused = 0, fitted = 0;
  bool maximized = false;
};

struct ScriptedDialogs : IExplorerDialogs {
  int RunDriveSelect(std::string& root) override;
  int RunFolderNames(std::array<std::string, 4>& names, std::array<std::string, 4>& readings) override;
  int RunNewCardFolder(const std::string& root, std::string& name, std::string& reading) override;
  int RunCodecChoice(int& useCodec, int& defaultKind, bool firstStart) override;
  int RunColumnSetup(int kind, IColumnOwner& list) override;
  // The commands' dialogs: the real ones, answered as scripted below.
  int RunNewCardFolderNumber(int number, std::string& name, std::string& reading) override;
  int RunNewPcFolder(const std::string& parentFolder, std::string& created) override;
  int RunCombine(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive) override;
  int RunDateChange(const std::string& root, CVoiceFolder* folder, int number) override;
  int RunNoCardFolder() override {
    asked.push_back("no card folder");
    return realNoCardFolder ? IExplorerDialogs::RunNoCardFolder() : noCardFolder;
  }

  // Drive-select answers: a root (IDOK) or "" (IDCANCEL); none left: the
  // dialog ends without an answer (-1), as when the program is closing.
  std::deque<std::string> drives;
  int folderNames = 1;  // IDOK
  bool columnSetupOk = false;  // run the real column-setup dialog and press OK
  int newFolderNumber = 0;           // the number the new card folder dialog was given
  std::string newPcFolderName = "Made";  // typed into the new PC folder dialog
  int commandDialogs = 1;            // IDOK: the command dialogs are confirmed
  int dateYear = 2001;               // the date change dialog's new year
  int noCardFolder = 1;        // IDOK: a card folder is made for the CD
  bool realNoCardFolder = false;  // the real notice instead, answered by the test
  std::vector<std::string> asked;  // "drive", "names", "folder", "codec", "columns", "combine", "date", "pcfolder", "no card folder"
};

// A recording to put on a fixture card.
// A hand-over to the dictation program as a test sees it: a recognition
// profile, the profile choice answered OK, a program in folder that is
// "started" by recording its arguments. Everything goes again at the end.
class DictationHandOver {
 public:
  explicit DictationHandOver(const std::string& folder);
  ~DictationHandOver();
  // Puts the stand-in on the link as it is now: a main window that closes
  // ends the link, and the next one would start the real program.
  void Install();
  std::vector<std::vector<std::string>> started;
  // The WAV files of the last hand-over and the length of each in ms.
  std::vector<std::string> WaveList() const;
  static int64_t LengthMs(const std::string& wavPath);

 private:
  struct Prompts;
  std::unique_ptr<Prompts> prompts_;
  void* oldPrompts_ = nullptr;
  std::string programPath_;
};

struct FixtureRecording {
  std::string title;
  int lengthMs;
  int year, month, day, hour, minute;
};
// Makes root a card: SD_VOICE with folder 1 holding the recordings (index,
// order and audio files written through the media code). More folders
// (empty) when folders > 1.
void WriteFixtureCard(const std::string& root, const std::vector<FixtureRecording>& recordings, int folders = 1);

// A 16-bit PCM WAV file of frames frames at rate Hz (formatTag other than 1:
// a compressed one the program cannot read).
void WritePcmWave(const std::string& path, int rate, int frames, int channels = 1, int formatTag = 1);

// The names of a folder's files (their bytes), sorted.
std::vector<std::string> FilesIn(const std::string& folder);

// A quarter second of play on the driven null device, and the reports it
// caused; a row that started again plays before it returns.
void StepPlayback(orv::ManualClock& clock, orv::NullSoundDevice& device, const CVoiceExplorer& e);
// A click in the middle of a list's row, with keys held, as the user makes it.
void ClickRow(MyListCtrl* list, int row, Qt::KeyboardModifiers keys = {});

// A fresh start of the main window: the shell's process-wide state, the
// drive table, the alias list (on aliasFile) and the profile reset.
void ResetForMainWindow(const std::string& aliasFile);
// After a main-window test: the single-instance lock freed, the language,
// the shell's globals and the test texts back as every test expects them.
void ResetAfterMainWindow();
// A menu item as the user sees it after the menu is brought up to date:
// there, shown and enabled.
bool MenuItemEnabled(CMainFrame& frame, int command);
// The SD card in the folder at root, as the drive list shows it.
orv::DriveInfo SdCardDrive(const std::string& root, const std::string& label = "VOICE");
// The card at root as the only drive and the Sound Drive (Use Codec 4).
std::unique_ptr<orv::ScopedDriveList> UseCardAsSoundDrive(const std::string& root);

// Answers the real modal dialogs as a user does: each dialog that opens is
// given to the first answer for its class (by class name), once it shows.
// A dialog its answer leaves open, or one without an answer, is ended with
// -1 and recorded, so no test waits on it.
class DialogAnswers : public QObject {
 public:
  using Answer = std::function<void(MyDialog&)>;
  DialogAnswers();
  ~DialogAnswers() override;
  // The answer for every dialog of a class, or only for the next one.
  void Always(const char* className, Answer answer);
  void Once(const char* className, Answer answer);
  // The classes of the dialogs shown, in order; those left open or unanswered.
  std::vector<std::string> shown, leftOpen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    std::string className;
    Answer answer;
    bool once;
  };
  std::vector<Entry> m_answers;
};

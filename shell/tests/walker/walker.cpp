/*
 * Drives the real main window through random but repeatable user actions and checks after each one
 * that no recording is lost and the panes agree. A seed becomes a start state and a list of steps;
 * a session builds cards, PC folders and a CD writer in a temporary folder, starts the application
 * and plays the steps. Every message box, dialog and edit field is answered from a generator
 * reseeded by each step, so a step behaves the same when replayed or moved. The state before and
 * after each step is compared, and the first broken rule ends the walk. A failing walk can then be
 * cut down to fewer steps that break the same rule and printed as text that can be read back.
 * Sessions change process-wide state such as the environment, hooks and singletons, so each must
 * finish before the next begins.
 */
#include "shell/tests/walker/walker.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "foundation/controls/listctrl.h"
#include "foundation/controls/mydialog.h"
#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/codepage.h"
#include "foundation/filetree.h"
#include "foundation/strings.h"
#include "foundation/system.h"
#include "media/attached_recorder/usb_recorder.h"
#include "media/card/alias_list.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/conversion/converter.h"
#include "operations/dialogs/save_sheet_dlg.h"
#include "operations/undo_manager.h"
#include "operations/voice_clipboard.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/folder_tree.h"
#include "panes/voice_list.h"
#include "panes/wave_list.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"
#include "platform/testsupport/test_support.h"
#include "recorder/recorder_api.h"
#include "services/cd_burner.h"
#include "services/tests/cd_test_support.h"
#include "shell/app.h"
#include "shell/explorer.h"
#include "shell/explorer_rename.h"
#include "shell/globals.h"
#include "shell/language_manager.h"
#include "shell/launchers.h"
#include "shell/mainframe.h"
#include "shell/tests/shell_fixture.h"
#include "shell/view.h"

namespace fs = std::filesystem;

namespace walker {

namespace {

// --- Commands ------------------------------------------------------------------

void CollectMenu(const std::vector<frame::MenuItem>& items, std::set<int>& out) {
  // An item with children gives only its children's commands, and a command of 0 is skipped. The
  // set folds a command that stands in several menus into one entry.
  for (const frame::MenuItem& item : items) {
    if (!item.items.empty()) CollectMenu(item.items, out);
    else if (item.command) out.insert(item.command);
  }
}

// Compares the id alone; the text beside it is for readers. Checked when commands are drawn and
// again in DoStep, so a step list read from text cannot start one either.
bool IsExcluded(int id) {
  for (const auto& [excluded, why] : ExcludedCommands())
    if (excluded == id) return true;
  return false;
}

// Commands that only change what the window shows: the card's bytes stay.
bool IsViewCommand(int id) {
  // Rule 1 in Run fails the walk when one of these changes the card, and rule 3 when audio
  // vanishes during one. A command that may write to the card must stay out of this set; one that
  // isn't listed is free to change it.
  static const std::set<int> kView = {
      1000,  1005,  1010,  1015,  1020,  1025,  1030,  1035,  1040,  1045,  1050,  1055,  1090,  1095,
      1145,  2000,  2005,  2545,  2550,  2555,  2560,  2790,  3098,  3099,  3100,  3101,  3102,  3103,
      3254,  3255,  3256,  3278,  5025,  5026,  10259, 10283, 10293, 10294, 10295, 10296, 10297, 10299,
      10300, 10301, 10500, 10501, 13630, 13631, 57634, 57664};
  return kView.count(id) > 0;
}

// The toolbar button and the menu item for undo, paired as 1115 and 57643 in ButtonMenuPairs.
bool IsUndoCommand(int id) { return id == 1115 || id == 57643; }

// The index marks and the section: kept on the bar, written to the
// recording's header afterwards.
bool IsMarkCommand(int id) { return id == 1060 || id == 1065 || id == 1070 || id == 1075; }

// A button and the menu item that give the same command. Left out: Delete
// (the menu item is always on and deletes the folder when no row is
// selected; the button follows what the delete can take) and the PC pane
// and the CD pane (their buttons stay on in the mode they open).
const std::vector<std::pair<int, int>>& ButtonMenuPairs() {
  // The first number goes to CQuillcastView::Button, the second to CMainFrame::MenuAction.
  // CheckButtonsAndMenu demands that both are enabled or disabled together, so a pair belongs here
  // only if that holds in every view mode where both are visible.
  static const std::vector<std::pair<int, int>> kPairs = {
      {1105, 10267}, {2540, 3259}, {1085, 3260},  {1115, 57643}, {1090, 57634},
      {1130, 57637}, {2550, 10294}, {2790, 10293}, {1100, 10281}};
  return kPairs;
}

// Keys a user presses on the main window.
struct Key {
  // undo marks a key that counts as an undo step in Run; marks marks one that counts as a mark
  // command there, so the card may change later without a fault being reported.
  int key;
  Qt::KeyboardModifiers mods;
  bool undo;
  bool marks = false;
};
const std::vector<Key>& Keys() {
  // Steps and kFollowUps name a key by its index here, for example 14 for the right arrow.
  // Inserting or reordering entries therefore changes the meaning of saved step lists and of those
  // follow-ups; a new key goes at the end.
  static const std::vector<Key> kKeys = {
      {Qt::Key_Z, Qt::ControlModifier, true}, {Qt::Key_Backspace, Qt::AltModifier, true},
      {Qt::Key_Delete, {}, false},            {Qt::Key_F2, {}, false},
      {Qt::Key_F5, {}, false},                {Qt::Key_C, Qt::ControlModifier, false},
      {Qt::Key_V, Qt::ControlModifier, false}, {Qt::Key_A, Qt::ControlModifier, false},
      {Qt::Key_F3, {}, false},                {Qt::Key_F9, {}, false, true},
      {Qt::Key_F10, Qt::ShiftModifier, false, true}, {Qt::Key_F11, {}, false},
      {Qt::Key_Return, {}, false},            {Qt::Key_Left, {}, false},
      {Qt::Key_Right, {}, false},             {Qt::Key_Down, {}, false},
  };
  return kKeys;
}

// Texts a user types: two-byte symbols, kana, an empty one, a separator.
const std::vector<std::string>& Texts() {
  // Chosen by a random number modulo the size, both for rename edits and for the title of an
  // import. Changing the number of entries changes which text an old step list types.
  static const std::vector<std::string> kTexts = {"Renamed", "録音メモ", "Ä Ö ü ß", "①②③", "", "a/b", "カナ ﾃｽﾄ",
                                                   std::string(40, 'X')};
  return kTexts;
}

// WAV file names put into a PC folder from outside: plain, Latin-1 and
// CP932 bytes (not UTF-8), two-byte UTF-8.
const std::vector<std::string>& WaveNames() {
  // The escaped bytes are file names as they stand on disk, so the folder lists have to cope with
  // names that are no valid UTF-8.
  static const std::vector<std::string> kNames = {"take1.wav", "\xe9t\xe9.wav", "\x83\x65\x83\x58\x83\x67.wav",
                                                   "録音.wav", "Memo (2).WAV"};
  return kNames;
}

// Lower case and without leading zeros: 10 gives "a", not "0a". StepsFromText reads such a number
// back in base 16.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// --- The card's bytes -------------------------------------------------------------

using Bytes = std::map<std::string, std::string>;

// Maps each regular file's path, relative to root, to its whole content, so two snapshots compare
// with a plain ==. A root that doesn't exist gives an empty map. Errors go to ec instead of being
// thrown, and an error while iterating ends the loop with what was read so far.
Bytes ReadTree(const std::string& root) {
  Bytes out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out[fs::relative(it->path(), root, ec).string()] = s.str();
  }
  return out;
}

// Lists added files with +, changed ones with ~ and removed ones with -. If a file "x" goes from
// "abcd" to "abXd", the first difference is at 2 and the entry reads " ~x@2(6364>5864)".
std::string Describe(const Bytes& before, const Bytes& after) {
  std::string d;
  for (const auto& [path, bytes] : after) {
    auto it = before.find(path);
    if (it == before.end()) d += " +" + path;
    else if (it->second != bytes) {
      // Where the file first differs, and its bytes there: before, after.
      const std::string& old = it->second;
      size_t at = 0;
      while (at < old.size() && at < bytes.size() && old[at] == bytes[at]) ++at;
      auto hex = [at](const std::string& b) {
        std::string h;
        // At most eight bytes from the first difference on. A file that stops at that point gives
        // no digits and is shown as "end", which tells a truncated or lengthened file from an
        // altered one.
        for (size_t i = at; i < std::min(b.size(), at + 8); ++i) h += Hex(static_cast<uint8_t>(b[i]));
        return h.empty() ? std::string("end") : h;
      };
      d += " ~" + path + "@" + std::to_string(at) + "(" + hex(old) + ">" + hex(bytes) + ")";
    }
  }
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) d += " -" + path;
  return d;
}

// Declared ahead because the two comparisons below use it before its definition.
bool IsAudio(const fs::path& p);

// Only audio files changed in place: none came or went, no index file changed.
bool OnlyAudioChanged(const Bytes& before, const Bytes& after) {
  // With equal sizes, finding every path of after in before proves that both hold the same paths,
  // so no second loop over before is needed.
  if (before.size() != after.size()) return false;
  for (const auto& [path, bytes] : after) {
    auto it = before.find(path);
    if (it == before.end()) return false;
    if (it->second != bytes && !IsAudio(path)) return false;
  }
  return true;
}

// The same files, but for the recording's length that a marks write stamps
// into a header which had none (bytes 112 to 115 were zero): the reader
// trusts a header's marks only beside that stamp, so an undo of marks that
// writes them back leaves it there.
bool SameButLengthStamps(const Bytes& before, const Bytes& after) {
  // Half-open range: bytes 112, 113, 114 and 115 may differ, and only where all four were zero
  // before. A nonzero stamp that changes still counts as a difference.
  constexpr size_t kStamp = 112, kStampEnd = 116;
  if (before.size() != after.size()) return false;
  for (const auto& [path, bytes] : after) {
    auto it = before.find(path);
    if (it == before.end()) return false;
    const std::string& old = it->second;
    if (old == bytes) continue;
    // The length test guards the compare at 112, which would throw on a string shorter than that,
    // and lets the loop index both strings with one counter.
    if (!IsAudio(path) || old.size() != bytes.size() || old.size() < kStampEnd) return false;
    for (size_t i = 0; i < old.size(); ++i) {
      const bool stamp = i >= kStamp && i < kStampEnd;
      if (old[i] != bytes[i] && !(stamp && old.compare(kStamp, 4, std::string(4, '\0')) == 0)) return false;
    }
  }
  return true;
}

// The extension is folded to upper case first, so "Memo (2).WAV" and "take1.wav" both count. The
// cast to unsigned char is needed because toupper is undefined for negative char values, which
// bytes above 127 can be.
bool IsAudio(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".VM1" || ext == ".WAV";
}

// Returns full paths rather than relative ones, so files of several roots can share one set and be
// tested by prefix.
std::set<std::string> AudioFiles(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && IsAudio(it->path())) out.insert(it->path().string());
  return out;
}

// Every index and order file of the card reads back, and each entry's audio is there.
std::string CheckCardReadsBack(const std::string& root) {
  // A card without SD_VOICE has nothing to check and counts as whole. Otherwise the card is loaded
  // into a fresh CVoiceDrive, so the check judges what is on disk and not what the running window
  // holds in memory.
  std::error_code ec;
  if (!fs::exists(root + "/SD_VOICE", ec)) return {};
  CVoiceDrive drive;
  drive.Load(root + "/");
  std::string problems;
  for (int i = 0; i < drive.GetFolderCount(); ++i) {
    CVoiceFolder* folder = drive.GetFolder(i);
    if (!folder) continue;
    const std::string path = folder->GetPath(0);
    // The names really in the folder, in upper case, so that a file's case on disk does not make
    // it look missing. Each row's number is turned into a file name and looked up here.
    std::set<std::string> present;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      present.insert(name);
    }
    for (int p = 0; p < folder->GetCount(); ++p) {
      const int number = folder->NumberAt(p);
      // A row that yields no positive number has no file name to look for, so it is reported and
      // the next row is tried.
      if (number <= 0) {
        problems += " folder " + std::to_string(folder->GetNumber()) + " row " + std::to_string(p) + " unreadable;";
        continue;
      }
      if (!present.count(media::VoiceFileName(number)))
        problems += " folder " + std::to_string(folder->GetNumber()) + " lists " + media::VoiceFileName(number) +
                    " which is missing;";
    }
  }
  // Empty means no problem; otherwise all problems found are joined, so one failure shows the full
  // damage.
  return problems;
}

// --- One walk ------------------------------------------------------------------------

class Session {
 public:
  // Only stores its arguments. The setup is done in Run, and the destructor calls Finish, so the
  // process state is put back on every way out of Run.
  Session(const StartState& start, Figures* figures) : start_(start), figures_(figures) {}
  ~Session() { Finish(); }

  // Meant for one call per session: a second call would save the first one's environment and hooks
  // as if they were the original ones. Returns an empty Failure when all rules held.
  Failure Run(const std::vector<Step>& steps);

 private:
  bool Launch();
  void Finish();
  void StopApp();
  void Pump();
  void Answering(uint32_t seed);
  void DoStep(const Step& step);
  bool CloseWindow();
  void Import(const Step& step);
  void PutWave(const Step& step);
  void ShowPcFolder(int which);
  std::string CheckDisplays();
  std::string CheckButtonsAndMenu();

  std::string Card() const { return dir_.Path("card"); }
  // The audio of the cards, the PC folders and the CD staging folder.
  std::set<std::string> WatchedAudio() const {
    // The staging folder is scanned separately only if it lies outside the temporary folder, whose
    // scan would already include it. rfind with position 0 is a prefix test.
    std::set<std::string> all = AudioFiles(dir_.path());
    const std::string staging = CCdBurner::GetStagingFolder();
    if (!staging.empty() && staging.rfind(dir_.path(), 0) != 0) all.merge(AudioFiles(staging));
    return all;
  }
  bool IsStaged(const std::string& path) const {
    // An empty staging path must be ruled out first, since every path starts with an empty string.
    const std::string staging = CCdBurner::GetStagingFolder();
    return !staging.empty() && path.rfind(staging, 0) == 0;
  }

  StartState start_;
  // May be null, as in the runs made by Shrink; then nothing is counted.
  Figures* figures_;
  // Finish runs in the destructor's body, before members are destroyed, so the application is gone
  // while this folder still exists.
  orv::test::TempDir dir_;
  std::unique_ptr<orv::ScopedDriveList> drives_;
  // Handed to each CQuillcastApp by address, so it has to outlive app_. Being declared earlier
  // ensures that, as members are destroyed in reverse order.
  ScriptedDialogs dialogs_;
  svctest::ScriptedWarning warning_;
  std::unique_ptr<CQuillcastApp> app_;
  // This and the next two point into the object tree under app_. They are set by Launch and
  // cleared by StopApp, and are null while no application runs.
  CMainFrame* frame_ = nullptr;
  CQuillcastView* view_ = nullptr;
  CVoiceExplorer* e_ = nullptr;
  // The one source of answers within a step: message boxes, rename edits, import titles, warnings
  // and modal dialogs all draw from it, so the order of the draws is part of a step's behaviour.
  std::mt19937 rng_;
  orv::MessageBoxHook previousHook_;
  std::vector<std::pair<int, int>> asked_;  // message id and answer in this step
  int boxesThisStep_ = 0;
  CRenameEdit::EditScript previousEdit_;
  std::unique_ptr<QObject> dialogFilter_;
  std::unique_ptr<DictationHandOver> handOver_;
  std::string oldWorkFolder_;
  // An empty optional records that the variable was not set, so Finish removes it again instead of
  // leaving it set to an empty string.
  std::vector<std::pair<const char*, std::optional<std::string>>> savedEnv_;
  QLocale savedLocale_;
  std::unique_ptr<ScopedLegacyCodePage> codePage_;
  // Numbers the incoming files, so that each import of a session brings a file name of its own.
  int importCount_ = 0;
  // Tells Run whether the audio that appeared in an import step is to be guarded as imported.
  bool lastImportOk_ = false;
};

// Ends every modal dialog and popup the step brings up, as the step's seed says.
class DialogFilter : public QObject {
 public:
  // Installed on the application object, so it sees the events of all widgets. draw is called once
  // for each modal dialog shown, on its Show event, which keeps the sequence of random numbers
  // tied to the order of the dialogs.
  explicit DialogFilter(std::function<uint32_t()> draw) : draw_(std::move(draw)) { qApp->installEventFilter(this); }
  ~DialogFilter() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow()) return false;
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
      QPointer<QMenu> open = menu;
      // The menu's own loop has not begun when Show arrives, so closing waits for the next turn of
      // the event loop. The QPointer turns null if the menu is deleted in between.
      QTimer::singleShot(0, menu, [open] {
        if (open) open->close();
      });
      return false;
    }
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (!dialog || !dialog->isModal()) return false;
    const uint32_t choice = draw_();
    QPointer<QDialog> open = dialog;
    // Three attempts, each on a later turn of the event loop: OK for a MyDialog on an even choice,
    // then reject, then done(-1). OK may be refused, for instance over an empty title, and a
    // reject can be overridden; without the later attempts the modal loop would never return and
    // the walk would hang.
    QTimer::singleShot(0, dialog, [open, choice] {
      if (!open) return;
      if (auto* my = qobject_cast<MyDialog*>(open.data()); my && choice % 2 == 0) my->OnOkButton();
      QTimer::singleShot(0, [open] {
        // Acts only while this dialog is the active modal one. If OK brought up another dialog on
        // top, that one gets its own Show event and its own answers first.
        if (!open || !open->isVisible() || QApplication::activeModalWidget() != open) return;
        open->reject();
        QTimer::singleShot(0, [open] {
          if (open && open->isVisible() && QApplication::activeModalWidget() == open) open->done(-1);
        });
      });
    });
    return false;
  }

 private:
  std::function<uint32_t()> draw_;
};

// Called before each step. Reseeding makes the answers depend on this step alone, so removing
// earlier steps in Shrink does not shift the answers of later ones.
void Session::Answering(uint32_t seed) {
  rng_.seed(seed);
  asked_.clear();
  boxesThisStep_ = 0;
}

// Starts the application and fetches the pointers the steps use. On failure app_ stays null and
// Run ends the walk at the next step.
bool Session::Launch() {
  std::string error;
  app_ = std::make_unique<CQuillcastApp>(&dialogs_);
  if (!app_->InitInstance({})) {
    app_.reset();
    return false;
  }
  frame_ = app_->MainFrame();
  view_ = frame_->View();
  e_ = view_->Explorer();
  e_->SetSaveSheetRunner(nullptr);
  // The window before this one took the dictation link with it.
  handOver_->Install();
  Pump();
  return true;
}

void Session::Pump() {
  // A few rounds, because handling one event may post others. The number is fixed so that a window
  // which keeps posting events cannot hold up the walk.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Makes the next Launch behave like a new process. The pointers are cleared before app_ is
// destroyed, since they refer to objects it owns, and the single-instance mutex is released so
// that the next start isn't taken for a second copy.
void Session::StopApp() {
  if (frame_) frame_->close();
  frame_ = nullptr;
  view_ = nullptr;
  e_ = nullptr;
  app_.reset();
  g_hSingleInstanceMutex.Release();
  ResetLanguageManagerForTest();
  ResetShellGlobalsForTest();
  CConverter::ResetForTest();
  // What lives as long as the process goes with it: a new start has none.
  CVoiceClipboard::DeleteInstance();
  CUndoManager::GetInstance()->Discard();
  CDriveTable::ResetForTest();
  CUsbRecorder::ResetForTest();
  CCdBurner::SetReady(false);
  CAliasList::ResetForTest(dir_.Path("alias.dat"));
}

void Session::Finish() {
  // dialogFilter_ exists from the setup in Run until this method resets it. So the test is true
  // for a session that never ran, and also for one already finished.
  if (!previousHook_ && !dialogFilter_) return;
  // The window goes whatever it asks.
  orv::SetMessageBoxHook([](const orv::MessageBoxRequest& r) {
    const unsigned type = r.type & MB_TYPEMASK;
    return type == MB_YESNO || type == MB_YESNOCANCEL ? IDYES : IDOK;
  });
  // Runs with the agreeing hook in place, because closing may ask questions and a refusal would
  // keep the window open. The caller's hook returns only after that.
  StopApp();
  orv::SetMessageBoxHook(previousHook_);
  previousHook_ = nullptr;
  CRenameEdit::SetEditScript(previousEdit_);
  dialogFilter_.reset();
  handOver_.reset();
  CRecorderLauncher::SetWarningRunner({});
  drives_.reset();
  SetWorkFolder(oldWorkFolder_);
  for (const auto& [name, value] : savedEnv_) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  QLocale::setDefault(savedLocale_);
  codePage_.reset();
  CUndoManager::GetInstance()->Discard();
  orv::LoadTestResources();
}

// Returns whether the window really closed; a question answered with Cancel can keep it open.
// Having no window counts as closed.
bool Session::CloseWindow() {
  if (!frame_) return true;
  return frame_->close();
}

// Does nothing without a PC tree. The roots are set anew each time so that folders made meanwhile
// can be found, and the change handler is called directly after a successful selection.
void Session::ShowPcFolder(int which) {
  if (!e_ || !e_->GetPcTree()) return;
  static const char* kFolders[] = {"pc", "pc/Ablage \xe4", "pc/録音"};
  const std::string folder = dir_.Path(kFolders[which % 3]);
  e_->GetPcTree()->SetRoots({dir_.path()});
  if (e_->GetPcTree()->SelectPath(folder)) e_->OnPcFolderSelChanged();
}

// Writes past the application, as another program would. For a = 4 and b = 6 the folder is index
// 1, the name index 1 and the last argument 2205 * 3 = 6615. The same pair of indexes overwrites
// the earlier file.
void Session::PutWave(const Step& step) {
  static const char* kFolders[] = {"pc", "pc/Ablage \xe4", "pc/録音"};
  const std::string path = dir_.Path(kFolders[step.a % 3]) + "/" + WaveNames()[step.b % WaveNames().size()];
  WritePcmWave(path, 22050, 2205 * (1 + step.b % 4));
}

// Sends one finished WAV file to the view and answers the save sheet. b carries two choices: b % 3
// picks accept, pick targets or cancel, and b / 3 picks the targets. For b = 58 that is 1 and 19,
// so with two devices and three folders device 19 % 2 = 1 and folder (19 / 7) % 3 = 2 are taken.
void Session::Import(const Step& step) {
  const int source = step.a % 2 == 0 ? 0 : 2;
  const std::string wave = dir_.Folder("incoming") + "/audio" + std::to_string(++importCount_) + ".wav";
  WritePcmWave(wave, 22050, 4410);
  const int how = step.b % 3;
  const int pick = step.b / 3;
  lastImportOk_ = false;
  // The lambda captures how and pick by value and this for the generator. The sheet is never shown
  // modally; its methods are called in the order a user would cause them.
  e_->SetSaveSheetRunner([this, how, pick](CSaveSheetDlg& sheet) {
    sheet.InitDialog();
    if (how == 2) return static_cast<int>(IDCANCEL);
    if (how == 1) {
      CDriveComboBox* combo = sheet.DeviceCombo();
      if (combo->count() > 0) {
        const int i = pick % combo->count();
        // The handler is called only when the index really moves, as with a user who picks the
        // device already shown.
        if (combo->currentIndex() != i) {
          combo->setCurrentIndex(i);
          sheet.OnDeviceChanged();
        }
      }
      CFolderListCtrl* folders = sheet.FolderList();
      if (folders->GetItemCount() > 0) {
        folders->DeselectAll();
        folders->SetSelected((pick / 7) % folders->GetItemCount(), true);
        sheet.OnFolderChanged(false);
      }
    }
    sheet.TitleEdit()->setText(QString::fromStdString(Texts()[rng_() % Texts().size()]));
    // Cleared first so that the value returned shows what OnOkButton did: if it refuses the input
    // and sets no result, 0 comes back.
    sheet.setResult(0);
    sheet.OnOkButton();
    return sheet.result();
  });
  ImportWaveEvent event(source, wave);
  QApplication::sendEvent(view_, &event);
  if (e_) e_->SetSaveSheetRunner(nullptr);
  lastImportOk_ = event.result == 0;
  if (std::getenv("ORV_WALK_TRACE")) std::fprintf(stderr, "    import answered %d\n", event.result);
}

// Plays one step and lets the events settle. Needs a running application, which Run ensures. A
// step whose target is hidden, empty or absent returns early and changes nothing, so a list stays
// playable when Shrink removes the steps that prepared the target.
void Session::DoStep(const Step& step) {
  if (step.kind == "cmd") {
    const int id = step.a;
    if (IsExcluded(id)) return;
    if (step.b == 1) {
      CSkinButton* button = view_->Button(id);
      if (!button || !button->isVisible()) return;
      // Counted only while enabled, since a click on a disabled button runs no command. The click
      // is made either way.
      if (button->isEnabled() && figures_) figures_->commandsRun.insert(id);
      button->click();
    } else {
      // Brings the enabled states up to date before the item is looked at, as opening the menu
      // would.
      frame_->UpdateMenu();
      QAction* action = frame_->MenuAction(id);
      if (!action || !action->isVisible()) return;
      if (action->isEnabled() && figures_) figures_->commandsRun.insert(id);
      action->trigger();
    }
  } else if (step.kind == "key") {
    const Key& key = Keys()[step.a % Keys().size()];
    QWidget* target = QApplication::focusWidget();
    // The focus may be nowhere or in another window, as after a dialog; the view then takes the
    // key.
    if (!target || target->window() != frame_) target = view_;
    QTest::keyClick(target, static_cast<Qt::Key>(key.key), key.mods);
  } else if (step.kind == "row") {
    // One of the lists on the screen: a, counted among those shown.
    std::vector<MyListCtrl*> lists;
    for (int kind : {0, 1, 2, 3}) {
      MyListCtrl* list = kind == 2 ? static_cast<MyListCtrl*>(e_->GetWaveList()) : e_->GetFileList(kind);
      if (list && list->isVisible() && list->GetItemCount() > 0) lists.push_back(list);
    }
    if (lists.empty()) return;
    MyListCtrl* list = lists[step.a % lists.size()];
    // b holds the row and the modifier: b = 20 on a list of six rows clicks row 2, and 20 / 16 = 1
    // makes it a Ctrl click. Values 0 to 15 are plain clicks, 16 to 31 Ctrl and 32 to 47 Shift.
    const int row = step.b % list->GetItemCount();
    const Qt::KeyboardModifiers mods = (step.b / 16) % 3 == 1 ? Qt::ControlModifier
                                       : (step.b / 16) % 3 == 2 ? Qt::ShiftModifier
                                                                : Qt::NoModifier;
    ClickRow(list, row, mods);
  } else if (step.kind == "folder") {
    std::vector<CFolderListCtrl*> lists;
    for (int kind : {0, 1, 3})
      if (CFolderListCtrl* folders = e_->GetFolderList(kind); folders && folders->isVisible() && folders->GetItemCount() > 0)
        lists.push_back(folders);
    if (lists.empty()) return;
    CFolderListCtrl* folders = lists[step.a % lists.size()];
    ClickRow(folders, step.b % folders->GetItemCount());
  } else if (step.kind == "drive") {
    CDriveComboBox* combo = e_->GetCombo(step.a % 2);
    if (!combo || !combo->isVisible() || combo->count() == 0) return;
    combo->setCurrentIndex(step.b % combo->count());
    // Called by hand after the index is set, so the explorer also handles a choice of the entry
    // that was already current.
    e_->OnComboSelChange(step.a % 2);
  } else if (step.kind == "pc") {
    // The PC tree belongs to view mode 4; in the others the step does nothing.
    if (e_->GetViewMode() == 4) ShowPcFolder(step.b);
  } else if (step.kind == "wav") {
    PutWave(step);
  } else if (step.kind == "import") {
    Import(step);
  } else if (step.kind == "restart") {
    // Closed from the window or from File, Exit; then started again.
    bool closed = false;
    // An odd b goes through the menu item, an even one through the window's close. Either may be
    // refused by an answer to a question; then the same session goes on without a restart.
    if (step.b % 2 == 1) {
      if (figures_) figures_->commandsRun.insert(57665);
      frame_->MenuAction(57665)->trigger();
      closed = !frame_->isVisible();
    } else {
      closed = CloseWindow();
    }
    if (closed) {
      StopApp();
      Launch();
    }
  }
  Pump();
}

// Every place that shows the same recording shows the same title: the
// main and second panes on the same folder of the same card.
std::string Session::CheckDisplays() {
  // Empty when there is nothing to compare: another view mode, a hidden list, or two different
  // folders. Run treats an empty text as agreement.
  if (!e_ || e_->GetViewMode() != 3) return {};
  CVoiceListCtrl* upper = e_->GetFileList(0);
  CVoiceListCtrl* lower = e_->GetFileList(1);
  if (!upper || !lower || !upper->isVisible() || !lower->isVisible()) return {};
  CVoiceFolder* a = e_->GetCurrentFolder(0);
  CVoiceFolder* b = e_->GetCurrentFolder(1);
  if (!a || !b || a->GetPath(0) != b->GetPath(0)) return {};
  // A row is its folder and number: the calendar's list spans folders.
  auto key = [](CVoiceListCtrl* list, int r) {
    CVoiceFolder* folder = list->GetRowFolder(r);
    return std::make_pair(folder ? folder->GetPath(0) : std::string(), list->GetRowNumber(r));
  };
  // Titles by folder path and recording number, not by row, since the panes may sort differently.
  // Rows found in only one pane are passed over.
  std::map<std::pair<std::string, int>, QString> shown;
  for (int r = 0; r < upper->GetItemCount(); ++r)
    shown[key(upper, r)] = upper->GetColumnText(r, kColTitle);
  for (int r = 0; r < lower->GetItemCount(); ++r) {
    auto it = shown.find(key(lower, r));
    if (it != shown.end() && it->second != lower->GetColumnText(r, kColTitle))
      return "the main pane shows \"" + it->second.toStdString() + "\", the second pane \"" +
             lower->GetColumnText(r, kColTitle).toStdString() + "\"";
  }
  return {};
}

// A button and its menu item are both enabled or both disabled.
std::string Session::CheckButtonsAndMenu() {
  if (!frame_ || !frame_->isVisible()) return {};
  // Both sides are refreshed first, so a mismatch comes from differing conditions and not from one
  // side being out of date.
  e_->UpdateButtons();
  frame_->UpdateMenu();
  for (const auto& [button, command] : ButtonMenuPairs()) {
    CSkinButton* b = view_->Button(button);
    QAction* action = frame_->MenuAction(command);
    // A hidden button or item offers nothing to the user, so its state is not compared.
    if (!b || !b->isVisible() || !action || !action->isVisible()) continue;
    if (b->isEnabled() != action->isEnabled())
      return "button " + std::to_string(button) + (b->isEnabled() ? " enabled" : " disabled") + ", menu item " +
             std::to_string(command) + (action->isEnabled() ? " enabled" : " disabled");
  }
  return {};
}

Failure Session::Run(const std::vector<Step>& steps) {
  // The environment of the walk.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The value is copied into a string before unsetenv, because the pointer from getenv may
    // become invalid once the environment changes. All three are removed so that the LANG set
    // below decides alone.
    const char* v = std::getenv(name);
    savedEnv_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    unsetenv(name);
  }
  setenv("LANG", start_.german ? "de_DE.UTF-8" : "C", 1);
  savedLocale_ = QLocale();
  QLocale::setDefault(QLocale(start_.german ? "de_DE" : "C"));
  oldWorkFolder_ = GetWorkFolder(1);
  SetWorkFolder(dir_.Folder("work") + "/");
  // Installed before the application starts, so questions asked during the start are answered too.
  previousHook_ = orv::SetMessageBoxHook([this](const orv::MessageBoxRequest& r) {
    const unsigned type = r.type & MB_TYPEMASK;
    std::vector<int> buttons;
    switch (type) {
      // The order within each list matters: the last entry is the answer once the limit below is
      // passed, which is Cancel, No or Ignore for the types with a choice.
      case MB_OKCANCEL: buttons = {IDOK, IDCANCEL}; break;
      case MB_YESNOCANCEL: buttons = {IDYES, IDNO, IDCANCEL}; break;
      case MB_YESNO: buttons = {IDYES, IDNO}; break;
      case MB_RETRYCANCEL: buttons = {IDRETRY, IDCANCEL}; break;
      case MB_ABORTRETRYIGNORE: buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
      default: buttons = {IDOK}; break;
    }
    // A question asked over and over gets its last button.
    const int answer = ++boxesThisStep_ > 12 ? buttons.back() : buttons[rng_() % buttons.size()];
    asked_.emplace_back(r.id, answer);
    if (std::getenv("ORV_WALK_TRACE")) std::fprintf(stderr, "    box %d (%s): %d\n", r.id, r.text.c_str(), answer);
    return answer;
  });
  previousEdit_ = CRenameEdit::SetEditScript([this](const std::string&, int, std::string& text) {
    // One number decides both the text and the ending. For r = 10 the text is entry 10 % 8 = 2,
    // and 10 % 5 = 0 makes it Esc.
    const uint32_t r = rng_();
    text = Texts()[r % Texts().size()];
    return r % 5 == 0 ? 0 : 1;  // now and then Esc
  });
  // The dictation program is started as a record of its arguments.
  handOver_ = std::make_unique<DictationHandOver>(dir_.Folder("dictation"));
  CRecorderLauncher::SetWarningRunner([this](const std::string&, int&) { return rng_() % 2 ? IDYES : IDNO; });
  dialogFilter_ = std::make_unique<DialogFilter>([this] { return static_cast<uint32_t>(rng_()); });

  // The card, a second card, the PC folders and a CD writer.
  ResetForMainWindow(dir_.Path("alias.dat"));
  CUsbRecorder::ResetForTest();
  CConverter::ResetForTest();
  orv::LoadTestResources();
  const std::vector<FixtureRecording> latin = {{"First", 2000, 2024, 3, 1, 9, 30},
                                               {"Zweite Ä", 1500, 2024, 3, 2, 18, 5},
                                               {"Café", 1200, 2024, 3, 2, 19, 0}};
  const std::vector<FixtureRecording> japanese = {{"会議", 2000, 2024, 3, 1, 9, 30},
                                                  {"買い物メモ", 1500, 2024, 3, 2, 18, 5},
                                                  {"①ｶﾅ", 1200, 2024, 3, 2, 19, 0}};
  // The card's code page is a setting of the machine the card is used on.
  codePage_ = std::make_unique<ScopedLegacyCodePage>(start_.cp932 ? LegacyCodePage::Cp932 : LegacyCodePage::Cp1252);
  // The titles are chosen to suit the code page set just before: Japanese ones for CP932, accented
  // Latin ones for CP1252.
  WriteFixtureCard(Card(), start_.cp932 ? japanese : latin, 3);
  WriteFixtureCard(dir_.Path("card2"), {{"Other", 1000, 2023, 12, 24, 8, 0}}, 1);
  for (const char* folder : {"pc", "pc/Ablage \xe4", "pc/録音"}) dir_.Folder(folder);
  WritePcmWave(dir_.Path("pc/take0.wav"), 22050, 4410);
  orv::DriveInfo writer;
  writer.root = dir_.Folder("cdrom") + "/";
  writer.device = "stdio:" + dir_.Path("disc.iso");
  writer.type = orv::DriveType::CdRom;
  const orv::DriveInfo card = SdCardDrive(Card());
  drives_ = std::make_unique<orv::ScopedDriveList>(
      std::vector<orv::DriveInfo>{card, SdCardDrive(dir_.Path("card2"), "VOICE2"), writer});
  orv::WriteProfileInt("Profile", "Card Code Page", start_.cp932 ? 932 : 1252);
  // A first run gets no stored settings beyond the card's code page; the drive comes from the
  // scripted dialog. Otherwise the profile is filled so that the window opens in the wanted state.
  if (start_.firstRun) {
    dialogs_.drives = {card.root};
  } else {
    orv::WriteProfileString("Profile", "Sound Drive", card.root);
    orv::WriteProfileInt("Profile", "Use Codec", 1);
    orv::WriteProfileInt("Profile", "Language", start_.language);
    orv::WriteProfileInt("Profile", "Kana Mode", start_.kanaMode);
    orv::WriteProfileInt("Profile", "Title Mode", start_.titleMode);
    orv::WriteProfileString("Profile", "VIEW_MODE", start_.viewMode == 4 ? "CONVERT"
                                                    : start_.viewMode == 3 ? "TRANS"
                                                                           : "CLOSETRANS");
  }
  warning_.nextMode = 3;

  // A fixed seed, so the start gives the same answers in every run of the same start state.
  Answering(0x5eed);
  if (!Launch()) return {0, "start", "the main window did not start"};
  // The profile names only three view modes, so modes 5 and 6 are reached by a command. A first
  // run has no stored mode and needs commands for 4 and 3 as well.
  if (start_.viewMode == 5) view_->OnCommand(10500);
  if (start_.viewMode == 6) view_->OnCommand(10293);
  if (start_.firstRun && start_.viewMode == 4) view_->OnCommand(10259);
  if (start_.firstRun && start_.viewMode == 3) view_->OnCommand(3278);
  if (start_.compact) view_->OnCommand(10299);
  Pump();

  // Taken after the start has settled, so whatever the start itself writes is not blamed on the
  // first step.
  Bytes card0 = ReadTree(Card());
  std::set<std::string> audio = WatchedAudio();
  // Paths that came from a successful import and are still there. They may go only through a
  // command that isn't a view command.
  std::set<std::string> imported;
  // The undo of the last command that changed the card: the card before it
  // and after it.
  std::optional<Bytes> undoBefore;
  // True while marks set earlier may still be written to a header. Until then a view step may
  // change audio files in place, but neither add nor remove files nor touch an index file.
  bool marksPending = false;
  if (figures_) ++figures_->walks;
  for (size_t i = 0; i < steps.size(); ++i) {
    Step step = steps[i];
    // Played as a restart so that the application is started again afterwards. b = 1 keeps the way
    // through the menu.
    if (step.kind == "cmd" && step.a == 57665) step = {"restart", 0, 1, step.answer};  // File, Exit
    const int at = static_cast<int>(i);
    Answering(step.answer);
    // Fixed by the step's number without drawing from rng_. An answer of 19 cancels command
    // dialogs (19 % 4 = 3), sets the year 2019 and cancels the missing-folder question (19 % 5 =
    // 4).
    dialogs_.commandDialogs = step.answer % 4 == 3 ? IDCANCEL : IDOK;
    dialogs_.dateYear = 2000 + static_cast<int>(step.answer % 30);
    dialogs_.noCardFolder = step.answer % 5 == 4 ? IDCANCEL : IDOK;
    if (!app_) {
      // The window closed and did not start again: the walk ends here.
      break;
    }
    const bool undoStep = (step.kind == "cmd" && IsUndoCommand(step.a)) ||
                          (step.kind == "key" && Keys()[step.a % Keys().size()].undo);
    const bool viewStep = (step.kind == "cmd" && IsViewCommand(step.a)) || step.kind == "row" ||
                          step.kind == "folder" || step.kind == "drive" || step.kind == "pc" ||
                          step.kind == "wav" || step.kind == "restart";
    const auto began = std::chrono::steady_clock::now();
    DoStep(step);
    if (figures_) ++figures_->steps;
    if (std::getenv("ORV_WALK_TRACE"))
      std::fprintf(stderr, "  step %d %s %d %d (mode %d, pane %d, play %d, selected %d, boxes %zu, shown %d, enabled %d): %lld ms\n",
                   at, step.kind.c_str(), step.a, step.b, e_ ? e_->GetViewMode() : -1, e_ ? e_->GetActiveKind() : -1,
                   e_ ? e_->GetPlayState() : -1, e_ ? e_->GetSelectedCount() : -1,
                   asked_.size(), frame_ && frame_->isVisible(), view_ && step.kind == "cmd" && view_->IsCommandEnabled(step.a),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - began)
                                              .count()));
    // Rule 2 needs the state from before this step, while marksPending itself is updated for this
    // step in between.
    const bool marksPendingBefore = marksPending;
    const Bytes card1 = ReadTree(Card());
    const bool changed = card1 != card0;
    const std::set<std::string> audio1 = WatchedAudio();
    auto fail = [&](const std::string& rule, const std::string& detail) {
      return Failure{at, rule, detail};
    };
    // 1. The card changes only through a command that changes it, and reads back whole.
    // Marks set on the position bar reach the recording's header later:
    // when playback stops or the bar shows another recording.
    if (changed && viewStep && !(marksPending && OnlyAudioChanged(card0, card1)))
      return fail("card changed by a step that changes no card", Describe(card0, card1));
    // Any change is taken as the pending marks having been written. The test below comes after it,
    // so a mark or undo step that changes the card leaves its own marks pending.
    if (changed) marksPending = false;
    if ((step.kind == "cmd" && (IsMarkCommand(step.a) || IsUndoCommand(step.a))) ||
        (step.kind == "key" && Keys()[step.a % Keys().size()].marks) || undoStep)
      marksPending = true;
    // Loading the whole card is needed only when its bytes differ from the last state, which was
    // already checked or is the start.
    if (changed)
      if (std::string problems = CheckCardReadsBack(Card()); !problems.empty())
        return fail("card does not read back", problems);
    // 2. Undo right after an undoable command: all or nothing.
    // (Marks set before reach the header at any time.)
    if (undoStep && undoBefore && changed && card1 != *undoBefore &&
        !(marksPendingBefore && OnlyAudioChanged(*undoBefore, card1)) && !SameButLengthStamps(*undoBefore, card1))
      return fail("undo left a mix", Describe(*undoBefore, card1));
    // 3. Audio goes only through a command; nothing imported is lost at close.
    bool yesToStaged = false;
    // Message 10610 answered with Yes allows staged recordings to go at a restart; without that
    // answer their loss is a failure.
    for (const auto& [id, answer] : asked_)
      if (id == 10610 && answer == IDYES) yesToStaged = true;
    // Walks the files present before the step and looks at those now gone. Files that appeared in
    // the step cannot break this rule.
    for (const std::string& path : audio) {
      if (audio1.count(path)) continue;
      if (imported.count(path))
        if (step.kind == "restart" || viewStep)
          return fail("imported recording lost", path + " went at " + step.kind);
      if (path.rfind(Card(), 0) == 0 && viewStep)
        return fail("recording lost", path + " went at " + step.kind);
      if (step.kind == "restart" && !yesToStaged && IsStaged(path))
        return fail("staged recording lost without asking", path);
    }
    if (std::getenv("ORV_WALK_TRACE"))
      for (const std::string& path : audio1)
        if (!audio.count(path)) std::fprintf(stderr, "    + %s\n", path.c_str());
    // What appeared in a successful import is the stored recording. The source file under incoming
    // is new as well, but it was written by Import itself and is left out.
    if (step.kind == "import" && lastImportOk_)
      for (const std::string& path : audio1)
        if (!audio.count(path) && path.find("/incoming/") == std::string::npos) imported.insert(path);
    // Forgets what a permitted command has removed. A file that later appears under the same path
    // from elsewhere is then not taken for an imported one.
    for (auto it = imported.begin(); it != imported.end();)
      it = audio1.count(*it) ? std::next(it) : imported.erase(it);
    // 5. and 6.
    if (std::string d = CheckDisplays(); !d.empty()) return fail("displays disagree", d);
    if (std::string d = CheckButtonsAndMenu(); !d.empty()) return fail("button and menu disagree", d);

    // What the next undo must bring back.
    // A pending undo after a command that changed the card is that
    // command's; a change from elsewhere (audio handed in) leaves an older
    // pending undo that no longer restores this card.
    if (undoStep || (changed && (step.kind != "cmd" && step.kind != "key")) ||
        (changed && !(e_ && e_->GetPendingUndoKind() != 0)))
      undoBefore.reset();
    else if (changed) undoBefore = card0;
    // A mark set or taken away is the pending undo now: its undo brings
    // back the card as it is (the marks reach the header later).
    const int pending = e_ ? e_->GetPendingUndoKind() : 0;
    // card1 and not card0 here: the mark may not be on the card yet, so the bytes after the step
    // are the ones its undo must restore. The pending kind is checked because the command may have
    // done nothing, leaving an older undo in place.
    if (((step.kind == "cmd" && IsMarkCommand(step.a)) ||
         (step.kind == "key" && Keys()[step.a % Keys().size()].marks)) &&
        (pending == kUndoMarks || pending == kUndoSectionStart || pending == kUndoSectionEnd))
      undoBefore = card1;
    // StopApp discards the undo history, so nothing from before a restart can be undone after it.
    if (step.kind == "restart") undoBefore.reset();
    // The next step is compared with this state, so each change is charged to the step in which it
    // was seen.
    card0 = card1;
    audio = audio1;
  }
  return {};
}

// --- Drawing -------------------------------------------------------------------------

// 0 through the menu, 1 through the button: the way the command has.
int WayOf(int id) {
  // Gives the b of a cmd step, which DoStep reads as 1 for the button. A command that has both a
  // button and a menu item under the same number goes through the button.
  static const std::set<int> buttons = [] {
    const std::vector<int> ids = view::ButtonIds();
    return std::set<int>(ids.begin(), ids.end());
  }();
  return buttons.count(id) ? 1 : 0;
}

// In ascending order, as AllCommands returns it. DrawSteps picks by index, so adding or removing a
// command changes the walks that seeds give.
std::vector<int> CommandList() {
  std::vector<int> out;
  for (int id : AllCommands())
    if (!IsExcluded(id)) out.push_back(id);
  return out;
}

}  // namespace

std::vector<int> AllCommands() {
  std::set<int> ids;
  CollectMenu(frame::MainMenu(), ids);
  for (int id : view::ButtonIds()) ids.insert(id);
  // Two set iterators in braces select the vector's range constructor, giving the ids sorted and
  // without duplicates.
  return {ids.begin(), ids.end()};
}

const std::vector<std::pair<int, const char*>>& ExcludedCommands() {
  static const std::vector<std::pair<int, const char*>> kExcluded = {
      {10250, "opens the manual in the desktop's viewer"},
      {10251, "opens the web page in a browser"},
      {10252, "runs the outside updater"},
  };
  return kExcluded;
}

// Pairs of a key and a number, with the flags written as 0 or 1. StartFromText reads the same
// keys, so a new field must be added to both.
std::string ToText(const StartState& s) {
  std::ostringstream o;
  o << "view " << s.viewMode << " lang " << s.language << " kana " << s.kanaMode << " title " << s.titleMode
    << " first " << s.firstRun << " cp932 " << s.cp932 << " de " << s.german << " compact " << s.compact;
  return o.str();
}

StartState StartFromText(const std::string& text) {
  StartState s;
  std::istringstream in(text);
  std::string key;
  int value = 0;
  // Order doesn't matter, unknown keys are skipped and missing ones keep the defaults of
  // StartState. Reading stops at the first value that isn't a number. "view 4 cp932 1" sets just
  // those two fields.
  while (in >> key >> value) {
    if (key == "view") s.viewMode = value;
    else if (key == "lang") s.language = value;
    else if (key == "kana") s.kanaMode = value;
    else if (key == "title") s.titleMode = value;
    else if (key == "first") s.firstRun = value;
    else if (key == "cp932") s.cp932 = value;
    else if (key == "de") s.german = value;
    else if (key == "compact") s.compact = value;
  }
  return s;
}

// One step reads like "cmd 1105 1 ff": kind, a, b and the answer in hex. Steps are joined by a
// semicolon and a blank.
std::string ToText(const std::vector<Step>& steps) {
  std::string out;
  for (const Step& s : steps) {
    if (!out.empty()) out += "; ";
    out += s.kind + " " + std::to_string(s.a) + " " + std::to_string(s.b) + " " + Hex(s.answer);
  }
  return out;
}

std::vector<Step> StepsFromText(const std::string& text) {
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ';')) {
    std::istringstream one(item);
    Step s;
    std::string answer;
    // An item with fewer than four fields is skipped, which also covers an empty one after a
    // trailing semicolon. A fourth field that doesn't begin with a hex number makes stoul throw.
    if (!(one >> s.kind >> s.a >> s.b >> answer)) continue;
    s.answer = static_cast<uint32_t>(std::stoul(answer, nullptr, 16));
    steps.push_back(s);
  }
  return steps;
}

StartState DrawStart(uint64_t seed) {
  // The multiplier and offset differ from those in DrawSteps, so one seed gives two unrelated
  // sequences. The standard fixes this engine's output, and plain modulo avoids the distributions,
  // whose results vary between libraries.
  std::mt19937_64 r(seed * 0x9E3779B97F4A7C15ull + 1);
  StartState s;
  static const int kViews[] = {2, 4, 3, 5, 6};
  // Each field takes the next number in turn. A draw inserted between them changes the start state
  // of nearly every seed; a new one belongs at the end.
  s.viewMode = kViews[r() % 5];
  s.language = r() % 2 ? 2 : 1;
  s.kanaMode = static_cast<int>(r() % 2);
  s.titleMode = static_cast<int>(r() % 2);
  s.firstRun = r() % 4 == 0;
  s.cp932 = r() % 2;
  s.german = r() % 2;
  s.compact = r() % 8 == 0;
  return s;
}

std::vector<Step> DrawSteps(uint64_t seed, int count) {
  std::mt19937_64 r(seed * 0xD1B54A32D192ED03ull + 7);
  // Fetched once, before the loop, as the commands don't change while drawing.
  const std::vector<int> commands = CommandList();
  // Commands that change a card, the modes and undo are drawn more often.
  static const int kChanges[] = {1110, 10264, 10268, 10268, 10272, 10278, 10278, 1105, 2540, 1085, 606,
                                 10270, 10276, 57634, 57637, 2535, 2530, 10266, 10267};
  // and so are the commands whose follow-ups below need them first.
  static const int kModes[] = {3099, 3098, 3099, 3098, 10295, 10296, 13630, 13631, 1145, 10259, 3278, 10293,
                               10294, 2000, 2005, 10500, 1005, 1005, 5025, 1055};
  static const int kUndo[] = {57643, 1115};
  std::vector<Step> steps;
  // The few steps after a change lean to mode switches and undo: a pending
  // undo across another pane, view or language.
  int afterChange = 0;
  // The few steps after some others lean to what only they make possible:
  // the transport and the marks while playing, the calendar's own
  // commands, unlocking what was locked, combining a selection of all or
  // one a Ctrl click made, dividing after the position moved into the
  // recording shown.
  static const std::map<std::string, std::vector<Step>> kFollowUps = {
      {"cmd 1005",
       {{"cmd", 1000}, {"cmd", 1010}, {"cmd", 1015}, {"cmd", 1020}, {"cmd", 1055}, {"cmd", 1060}, {"cmd", 1065},
        {"cmd", 1070}, {"cmd", 1075}, {"cmd", 1080}, {"key", 14}}},
      {"cmd 1055", {{"cmd", 1005}, {"key", 14}, {"cmd", 1060}, {"cmd", 1065}}},
      {"cmd 10293", {{"cmd", 2555}, {"cmd", 2560}, {"row", 0}}},
      {"cmd 2790", {{"cmd", 2555}, {"cmd", 2560}, {"row", 0}}},
      {"cmd 10270", {{"cmd", 10276}, {"cmd", 57643}}},
      {"cmd 5025", {{"cmd", 2540}, {"cmd", 3259}}},
      {"cmd 10500", {{"cmd", 2535}, {"cmd", 1150}, {"row", 0}}},
      {"row ctrl", {{"cmd", 2540}, {"cmd", 3259}, {"cmd", 57643}}},
      {"row", {{"key", 14}, {"cmd", 3260}, {"cmd", 1085}, {"cmd", 10270}, {"cmd", 5025}, {"cmd", 1005}}},
  };
  // Points into the static table above, so it stays valid through the loop. A new match replaces
  // it; steps without an entry leave it in place.
  const std::vector<Step>* follow = nullptr;
  int followLeft = 0;
  for (int i = 0; i < count; ++i) {
    Step s;
    s.answer = static_cast<uint32_t>(r());
    // While follow-ups are left, 60 in 100 steps come from the list. A miss costs none of them,
    // and the numbers are drawn only while a list is active.
    if (follow && followLeft > 0 && r() % 100 < 60) {
      --followLeft;
      const Step& next = (*follow)[r() % follow->size()];
      s.kind = next.kind;
      s.a = next.a;
      if (s.kind == "cmd") s.b = WayOf(s.a);
      // Below 16, so always a plain click that selects a single row.
      if (s.kind == "row") s.b = static_cast<int>(r() % 16);
      steps.push_back(s);
      // Skips the lookup at the end of the loop, so a follow-up neither starts a list of its own
      // nor counts against afterChange.
      continue;
    }
    int pick = static_cast<int>(r() % 100);
    if (afterChange > 0) {
      --afterChange;
      // Folds the draw into the ranges below: 0 to 44 become a mode (30 gives 40 + 6 = 46), 45 to
      // 79 an undo (50 gives 48), and 80 to 99 stay as they are. So 45 of 100 switch the mode and
      // 35 undo.
      pick = pick < 45 ? 40 + pick % 8 : pick < 80 ? 48 + pick % 5 : pick;
    }
    // The limits split 100 draws: 25 for any command, 15 for changes, 8 for modes, 5 for undo, 12
    // for rows, 8 for folders, 5 for keys, 3 for drives, 4 for PC folders, 3 for WAV files, 7 for
    // imports and 5 for restarts. The remapping above relies on modes being 40 to 47 and undo 48
    // to 52.
    if (pick < 25) {
      s.kind = "cmd";
      s.a = commands[r() % commands.size()];
      s.b = WayOf(s.a);
    } else if (pick < 40) {
      s.kind = "cmd";
      s.a = kChanges[r() % std::size(kChanges)];
      s.b = WayOf(s.a);
      afterChange = 4;
    } else if (pick < 48) {
      s.kind = "cmd";
      s.a = kModes[r() % std::size(kModes)];
      s.b = WayOf(s.a);
    } else if (pick < 53) {
      s.kind = "cmd";
      s.a = kUndo[r() % std::size(kUndo)];
      s.b = WayOf(s.a);
    } else if (pick < 65) {
      s.kind = "row";
      s.a = static_cast<int>(r() % 4);
      // 48 values give 16 row numbers for each of the three modifiers that DoStep reads from b.
      s.b = static_cast<int>(r() % 48);
    } else if (pick < 73) {
      s.kind = "folder";
      s.a = static_cast<int>(r() % 4);
      s.b = static_cast<int>(r() % 4);
    } else if (pick < 78) {
      s.kind = "key";
      s.a = static_cast<int>(r() % Keys().size());
    } else if (pick < 81) {
      s.kind = "drive";
      s.a = static_cast<int>(r() % 2);
      s.b = static_cast<int>(r() % 3);
    } else if (pick < 85) {
      s.kind = "pc";
      s.b = static_cast<int>(r() % 3);
    } else if (pick < 88) {
      s.kind = "wav";
      s.a = static_cast<int>(r() % 3);
      s.b = static_cast<int>(r() % 20);
    } else if (pick < 95) {
      s.kind = "import";
      s.a = static_cast<int>(r() % 2);
      s.b = static_cast<int>(r() % 60);
    } else {
      s.kind = "restart";
      s.b = static_cast<int>(r() % 2);
    }
    // A Ctrl click on a row (see DoStep) adds it to the selection.
    const bool ctrl = s.kind == "row" && (s.b / 16) % 3 == 1;
    // Commands are looked up by number, Ctrl clicks as "row ctrl" and the rest by kind, where only
    // plain and Shift clicks on a row have an entry.
    const auto it = kFollowUps.find(s.kind == "cmd" ? "cmd " + std::to_string(s.a) : ctrl ? "row ctrl" : s.kind);
    if (it != kFollowUps.end()) {
      follow = &it->second;
      // A row click gets a shorter run of follow-ups than a command.
      followLeft = s.kind == "row" ? 2 : 4;
    }
    steps.push_back(s);
  }
  return steps;
}

Failure Run(const StartState& start, const std::vector<Step>& steps, Figures* figures) {
  // Local, so its destructor has closed the window and restored the process before the caller goes
  // on. Repeated runs thus start from the same ground.
  Session session(start, figures);
  return session.Run(steps);
}

// Removes chunks of steps as long as the same rule still breaks, using smaller chunks when none
// can go. Each attempt is a complete walk, so maxRuns bounds the time; when it is reached, the
// shortest failing list so far is returned.
std::vector<Step> Shrink(const StartState& start, const std::vector<Step>& steps, const Failure& failure,
                         int maxRuns) {
  // Only the steps up to the failing one matter.
  std::vector<Step> current(steps.begin(), steps.begin() + std::min<size_t>(steps.size(), failure.step + 1));
  int runs = 0;
  auto stillFails = [&](const std::vector<Step>& candidate) {
    ++runs;
    const Failure f = Run(start, candidate);
    // Only the rule has to match. The detail may differ, since other paths or bytes can show the
    // same fault once steps are gone.
    return f && f.rule == failure.rule;
  };
  size_t chunks = 2;
  while (current.size() >= 2 && runs < maxRuns) {
    // Rounded up, so the chunks cover the whole list: 10 steps in 4 chunks give a size of 3, with
    // the last chunk holding one step.
    const size_t size = (current.size() + chunks - 1) / chunks;
    bool reduced = false;
    for (size_t begin = 0; begin < current.size() && runs < maxRuns; begin += size) {
      std::vector<Step> complement(current.begin(), current.begin() + begin);
      // The end of the removed chunk is clipped to the list, as the last chunk may be short.
      complement.insert(complement.end(), current.begin() + std::min(current.size(), begin + size), current.end());
      if (!complement.empty() && stillFails(complement)) {
        current = complement;
        // One chunk is gone, so one fewer keeps the chunk size about the same; never below 2,
        // since a single chunk would be the whole list.
        chunks = std::max<size_t>(chunks - 1, 2);
        reduced = true;
        break;
      }
    }
    if (!reduced) {
      // At this point the chunks were single steps and none could be left out, so the search ends.
      // Otherwise the number of chunks doubles, up to one for each step.
      if (chunks >= current.size()) break;
      chunks = std::min(current.size(), chunks * 2);
    }
  }
  return current;
}

// Draws and plays the walk of one seed and reports a failure on stderr. The returned Failure keeps
// the step and rule of the first run, with the start and the final step list appended to its
// detail.
Failure WalkSeed(uint64_t seed, int count, Figures* figures, bool shrink) {
  const StartState start = DrawStart(seed);
  const std::vector<Step> steps = DrawSteps(seed, count);
  std::fprintf(stderr, "walk seed %llu: %s\n", static_cast<unsigned long long>(seed), ToText(start).c_str());
  Failure failure = Run(start, steps, figures);
  if (!failure) return failure;
  if (figures) ++figures->failures;
  std::fprintf(stderr, "FAILED seed %llu after step %d: %s:%s\n", static_cast<unsigned long long>(seed),
               failure.step, failure.rule.c_str(), failure.detail.c_str());
  std::vector<Step> shortest = shrink ? Shrink(start, steps, failure) : steps;
  // Played once more so that the printed row shows the rule and detail belonging to the list
  // beside it. No figures are passed, so replays do not add to the counts.
  const Failure again = Run(start, shortest);
  std::fprintf(stderr, "  replay row: {\"%s\", \"%s\"},  // %s:%s\n", ToText(start).c_str(),
               ToText(shortest).c_str(), again.rule.c_str(), again.detail.c_str());
  failure.detail += "\n  start: " + ToText(start) + "\n  steps: " + ToText(shortest);
  return failure;
}

}  // namespace walker

// The whole main window on a fixture card, as the command tests drive it:
// the card at dir.Path("card") as the only drive and the Sound Drive, the
// program started on it in a view mode, and the folder and row choices a
// user makes in its panes.
#pragma once
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/test_support.h"
#include "platform/usb/simulated_recorder.h"
#include "platform/usb/usb_driver.h"
#include "shell/app.h"
#include "shell/tests/shell_fixture.h"

class CQuillcastView;

class MainWindowTest : public ::testing::Test {
 protected:
  // A fresh start: the shell's state, the recorder, the converter and the
  // profile reset, the card written at dir.Path("card") (rows in folder 1,
  // `folders` folders in all), then beforeUse, then the card made the only
  // drive and the Sound Drive.
  void SetUpCard(const std::vector<FixtureRecording>& rows, int folders,
                 const std::function<void()>& beforeUse = nullptr);
  // The sample recorder attached as "@".
  void AttachRecorder();
  // The main window in the view mode, on the card as it is now; with its
  // drive write-protected, or with the sample recorder attached; with a CD
  // writer beside the card when cdWriterDisc names its disc.
  void Start(const char* viewMode = "CLOSETRANS", bool writeProtected = false, bool recorder = false);
  // The window closed and everything Start and SetUpCard changed put back.
  void TearDown() override;

  // A drive chosen in the main pane's combo, as the user picks it.
  void ChooseDrive(const std::string& root);
  // A folder of a pane chosen, as a click on it does.
  void ShowFolder(int kind, int index);
  // Rows of a pane's list selected (kind 2: the PC pane's files), and that
  // list made the active one.
  void Select(int kind, std::vector<int> rows);
  // The PC pane on a folder below dir.
  void ShowPcFolder(const std::string& folder);
  // The titles a pane's list shows, in order.
  std::vector<std::string> ListTitles(int kind);
  // The CD view opened from the menu (its warning answered "never again"),
  // its pane given a card folder.
  void EnterCdView();
  // Rows of the main pane staged for the CD with the transfer button; the
  // CD pane is then the active one.
  void StageForCd(std::vector<int> rows);

  // The image file a CD writer writes to (libburn's "stdio:" pseudo-drive),
  // set before Start; empty: no CD writer.
  std::string cdWriterDisc;

  // The command line Start gives the program.
  QStringList arguments;
  orv::test::TempDir dir;
  orv::MessageBoxScript boxes;
  std::unique_ptr<orv::ScopedDriveList> drives;
  ScriptedDialogs dialogs;
  std::unique_ptr<CQuillcastApp> app;
  CQuillcastView* view = nullptr;
  CVoiceExplorer* e = nullptr;
  std::unique_ptr<orv::SimulatedRecorder> sim;
  std::unique_ptr<orv::ScopedUsbDriver> usb;
};

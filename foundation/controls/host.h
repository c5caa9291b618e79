// The calls the controls make up into the program that holds them (the
// controller, the wave editor, the time-position dialog, the compact
// player, the dictation profile editor). Each program registers its host;
// without a host these calls do nothing.
//
// Four programs link the control library: the main program, the dictation
// program and the speech and recorder libraries. Their copies differ only
// where the host's deliverable says so (HostFeatures).
#pragma once
#include <QPoint>

class CRepeatButton;
class CSkinSlider;
class MyHeaderCtrl;
class MyListBox;
class MyTimeEdit;

enum class Deliverable { MainProgram, Dictation, SpeechLibrary, RecorderLibrary };

struct HostFeatures {
  bool modalFlagGatesFocus;    // a skinned button takes the focus on hover only while no modal operation runs
  bool splitterCursors;        // the main view's splitter grips show sizing cursors
  bool namedBitmaps;           // buttons can take their bitmaps by the name in their text
  bool lowerGripUsesUpperArt;  // button 2580 shows the bitmaps of 2570
};
HostFeatures FeaturesOf(Deliverable deliverable);

class IControlsHost {
 public:
  virtual ~IControlsHost() = default;
  virtual Deliverable GetDeliverable() const = 0;

  // The controller's modal-operation flag (buttons then keep the focus where it is).
  virtual bool IsModalOperationRunning() { return false; }
  // The main view's splitters (grips 2570, 2580 and 2575).
  virtual void MoveUpperSplitter(int /*dx*/) {}
  virtual void MoveLowerSplitter(int /*dx*/) {}
  virtual void MoveHorizontalSplitter(int /*dy*/) {}
  // Heights of the upper and lower panes; false when there are none.
  virtual bool GetFolderHeights(int& /*upper*/, int& /*lower*/) { return false; }
  // The program's action routine of a press-and-hold button.
  virtual void DoRepeatAction(CRepeatButton& /*button*/, int /*pressed*/, int /*repeat*/) {}
  // Which list a header belongs to: 0 main recordings list, 1 second
  // recordings list, 3 CD staging list, 2 any other.
  virtual int HeaderKind(const MyHeaderCtrl& /*header*/) { return 2; }
  virtual void OnHeaderReleased(int /*kind*/) {}
  // Re-reads the rows of a recordings list before its column is sized.
  virtual void RefreshAllRows(int /*kind*/) {}
  // A time edit box was committed (Enter, Esc or leaving it).
  virtual void OnTimeEditChanged(MyTimeEdit& /*edit*/) {}
  // Renames the selected item of a list box in place.
  virtual void RenameListBoxItem(MyListBox& /*box*/) {}
  // The context menu of a slider's thumb, at a screen point.
  virtual void ShowSliderMenu(CSkinSlider& /*slider*/, QPoint /*screenPos*/) {}
  // Shows the main window again (after the compact player's closing animation).
  virtual void ShowMainWindow() {}
  // The user-interface language (2 Japanese).
  virtual int UiLanguage() { return 1; }
};

// The registered host, null when there is none.
IControlsHost* ControlsHost();
// Registers a host (null removes it); returns the one before.
IControlsHost* SetControlsHost(IControlsHost* host);
// The features of the registered host's program; without a host those of
// a program without a controller.
HostFeatures CurrentHostFeatures();

// Registers a host for the lifetime of a scope (tests, the gallery).
class ScopedControlsHost {
 public:
  explicit ScopedControlsHost(IControlsHost* host) : previous_(SetControlsHost(host)) {}
  ~ScopedControlsHost() { SetControlsHost(previous_); }
  ScopedControlsHost(const ScopedControlsHost&) = delete;
  ScopedControlsHost& operator=(const ScopedControlsHost&) = delete;

 private:
  IControlsHost* previous_;
};

// What the controller asks of the main view and of the dialogs it runs.
// The form view implements IExplorerView; tests give a fake one that
// records what was asked. The dialogs sit behind IExplorerDialogs so that
// decisions can be tested with scripted answers.
#pragma once
#include <array>
#include <string>

#include "media/conversion/converter_links.h"
#include "shell/layout.h"

class QWidget;
class CVoiceListCtrl;
class IColumnOwner;
class CVoiceDrive;
class CVoiceFolder;

class IExplorerView {
 public:
  virtual ~IExplorerView() = default;
  // The window the panes are children of.
  virtual QWidget* PaneParent() = 0;
  // The view's own controls by id (buttons, grips, sliders).
  virtual void PlaceControl(int id, const layout::Box& box) = 0;
  virtual void ShowControl(int id, bool show) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void FocusControl(int id) = 0;
  virtual void SetButtonBitmaps(int id, int normal, int pressed, int focus, int disabled) = 0;
  // The main window: its client size (the view's size; a maximised or
  // full-screen window keeps its own), fitted into the screen's work area.
  virtual void ResizeWindow(int width, int height) = 0;
  virtual void FitIntoWorkArea() = 0;
  // Menu items of the main menu by command.
  virtual void CheckMenuItem(int command, bool checked) = 0;
  virtual void DeleteMenuItem(int command) = 0;
  virtual void Redraw() = 0;
  // The effect level the view read from the profile.
  virtual int EffectLevel() = 0;
  // The position of a slider or spin control (331 speed, 332 effect level).
  virtual int GetControlPos(int /*id*/) { return 0; }
  virtual void SetControlPos(int /*id*/, int /*pos*/) {}
  // The main menu is made again from the texts now in force.
  virtual void RebuildMenu() {}
  // The view's buttons, tooltips and art from the language now in force.
  virtual void ReloadLanguage() {}
  // The calendar control is there.
  virtual bool HasCalendar() { return true; }
};

class IExplorerDialogs {
 public:
  virtual ~IExplorerDialogs() = default;
  // The drive-select dialog: IDOK with the chosen root.
  virtual int RunDriveSelect(std::string& root);
  // The names and readings of the four folders of a new SD_VOICE tree.
  virtual int RunFolderNames(std::array<std::string, 4>& names, std::array<std::string, 4>& readings);
  // The name and reading of a new first card folder on a root.
  virtual int RunNewCardFolder(const std::string& root, std::string& name, std::string& reading);
  // The codecs the user works with: IDOK with the bits and the default kind.
  // At the first start (firstStart) the dialog can only be confirmed.
  virtual int RunCodecChoice(int& useCodec, int& defaultKind, bool firstStart);
  // The column setup of a recordings list: IDOK when the columns changed.
  virtual int RunColumnSetup(int kind, IColumnOwner& list);
  // The dialogs of the commands on recordings and folders: IDOK or 1 when
  // the operation ran (see commands_edit.cpp).
  virtual int RunNewCardFolderNumber(int number, std::string& name, std::string& reading);
  virtual int RunNewPcFolder(const std::string& parentFolder, std::string& created);
  virtual int RunCombine(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive);
  virtual int RunDateChange(const std::string& root, CVoiceFolder* folder, int number);
  // The notice that the CD has no card folder: IDOK makes one in the staging folder.
  virtual int RunNoCardFolder();
  // The parent the dialogs open over.
  QWidget* parent = nullptr;
};

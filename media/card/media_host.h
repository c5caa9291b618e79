// What the card media asks of the program above it: the controller's panes,
// the attached recorder and the CD staging area. Each seam has a default
// that does nothing, so the media work on their own (tests, tools).
#pragma once
#include <memory>
#include <string>
#include <vector>

class CVoiceDrive;
class CVoiceFolder;

// A pane that shows a drive with a current folder, as the controller
// reports it before the drive is loaded again.
struct PaneFolderRef {
  int pane = 0;           // the controller's own pane id
  int folderNumber = 0;   // number of its current folder
  bool cdPane = false;    // the CD staging pane
};

class IMediaHost {
 public:
  virtual ~IMediaHost() = default;
  // The active pane is the CD staging pane.
  virtual bool IsCdPaneActive() { return false; }
  // The folder is the one shown in the CD staging pane.
  virtual bool IsCdPaneFolder(const CVoiceFolder* /*folder*/) { return false; }
  // A recorder is attached and opened.
  virtual bool IsRecorderAttached() { return false; }
  // Forget the current folder (a drive was asked for a folder it lacks).
  virtual void ClearCurrentFolder() {}
  // The panes that show this drive and have a current folder.
  virtual std::vector<PaneFolderRef> PanesShowing(const CVoiceDrive* /*drive*/) { return {}; }
  // After the drive was loaded again: the pane's current folder becomes
  // `folder` (null when its folder is gone: the pane then drops its rows),
  // its recording rows refer to it and its folder rows to the drive's folders.
  virtual void RepointPane(const PaneFolderRef& /*pane*/, CVoiceDrive& /*drive*/, CVoiceFolder* /*folder*/) {}
  // The CD staging folder (the folder whose SD_VOICE tree is staged for the
  // next CD); by default "Orvatell/CD Burning" in the work folder.
  virtual std::string CdStagingFolder();
  // The root of the CD writer's drive; empty when none is known.
  virtual std::string CdWriterRoot() { return {}; }
};

// The host in force (never null: a default host until one is installed).
IMediaHost& MediaHost();
// Installs a host (null: the default); returns the one before.
IMediaHost* SetMediaHost(IMediaHost* host);

// The attached recorder's folders come from the recorder access, which
// installs this factory.
class IRecorderFolders {
 public:
  virtual ~IRecorderFolders() = default;
  // RecorderType of the attached recorder (1, 4 or 8).
  virtual int GetRecorderType() = 0;
  // A folder object for the recorder folder at that index, opened with its
  // name and capacity.
  virtual std::unique_ptr<CVoiceFolder> CreateFolder(int index, const std::string& name, int capacity) = 0;
};

IRecorderFolders* RecorderFolders();
IRecorderFolders* SetRecorderFolders(IRecorderFolders* factory);

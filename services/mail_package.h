// Mail packages: a zip archive (".hvc") holding a one-folder card tree
// "Orv1MAIL/SD_VOICE/SD_VC001" with its order and index files and one voice
// file per recording, for sending recordings to another user.
//
// CMailExport copies the selected recordings of a pane into the tree in the
// work folder with the conversion engine, zips it beside the user's other
// files and opens the output folder. CMailImport checks and unpacks a
// package into its own extraction folder (emptied before and after) and
// copies the recordings of its card folder into the chosen card folder.
//
// What the user is asked goes through IMailExportUi and IMailImportUi, so
// the engine runs without widgets; the dialogs module installs the real ones.
#pragma once
#include <memory>
#include <string>

#include "media/conversion/converter_links.h"

class CVoiceDrive;
class CVoiceFolder;

namespace mail {

constexpr char kTopFolder[] = "Orv1MAIL";
constexpr char kExtractFolder[] = "Orv1MAIL_EXT";
constexpr char kPlayerName[] = "Orv1_VM1_Player.exe";

// The package's file name for a name the user typed: ".hvc" appended unless
// it already ends in ".HVC" in any case, then made a valid file name.
std::string PackageFileName(const std::string& name);

// Paths of the package tree below a work folder (ending in "/").
struct PackagePaths {
  std::string root;      // <work>/Orv1MAIL/
  std::string cardRoot;  // <work>/Orv1MAIL/SD_VOICE
  std::string folder;    // <work>/Orv1MAIL/SD_VOICE/SD_VC001
};
PackagePaths ExportPaths(const std::string& workFolder);

// The target kind of an export: 6 (the source's) but from the attached
// recorder its card form (1 -> 0, 4 -> 3, 8 -> 7).
int ExportTargetKind(const CVoiceDrive* sourceDrive);

}  // namespace mail

// What the export's save dialog answers.
struct MailSaveChoice {
  std::string outputFolder;
  std::string packageName;
  std::string archivePath;
  int attachPlayer = 0;
};

class IMailExportUi {
 public:
  virtual ~IMailExportUi() = default;
  // The package save dialog; false on Cancel.
  virtual bool AskSave(MailSaveChoice& choice) = 0;
  // Opens the output folder in the desktop's file manager; false when it could not.
  virtual bool OpenFolder(const std::string& folder) = 0;
};

// The recordings to export: one pane's drive and the selected rows.
struct MailSource {
  CVoiceDrive* drive = nullptr;
  CVoiceFolder* folder = nullptr;  // the folder the pane's list shows
  VoiceRows rows;
};

class CMailExport {
 public:
  static CMailExport& GetInstance();
  virtual ~CMailExport() = default;

  // 1 when the package was written and the output folder opened, else 0.
  int Run(const MailSource& source, IMailExportUi& ui);
  // Copies the player program beside the package; 1 on success.
  int CopyPlayer(const std::string& outputFolder);

  const std::string& GetPackageName() const { return m_strName; }
  void SetPackageName(const std::string& name) { m_strName = name; }
  const std::string& GetOutputFolder() const { return m_strFolder; }
  void SetOutputFolder(const std::string& folder) { m_strFolder = folder; }
  int GetAttachPlayer() const { return m_bAttach; }
  void SetAttachPlayer(int attach) { m_bAttach = attach; }
  // The player program to attach; empty when this system has none.
  static std::string PlayerPath();
  // Tests: where the player program is looked for (empty: the program folder).
  static void SetPlayerFolderForTest(const std::string& folder);

 private:
  std::string m_strName;
  std::string m_strFolder;
  int m_bAttach = 1;
};

class IMailImportUi {
 public:
  virtual ~IMailImportUi() = default;
  // The package-file dialog, seeded with the last path; false on Cancel.
  virtual bool AskPackage(std::string& path) = 0;
};

class CMailImport {
 public:
  static CMailImport& GetInstance();
  virtual ~CMailImport() = default;

  // The package-file dialog, then ImportPackage; 0 when cancelled.
  int Run(CVoiceDrive* targetDrive, CVoiceFolder* targetFolder, IMailImportUi& ui);
  // Copies the recordings of the package into the target folder; the
  // conversion engine's result, 0 when it stops earlier (after its message:
  // 10393 for a package that is damaged, hostile, larger than its bound or
  // holds no card folder; 10040 when the disk cannot hold it; 10045 when the
  // package cannot be opened or a file cannot be written).
  int ImportPackage(const std::string& path, CVoiceDrive* targetDrive, CVoiceFolder* targetFolder);
  // 1 when the package is an archive whose entries are safe to extract and
  // whose unpacked size is what recordings can be: at most 16 times the
  // package plus 16 MiB for index files (and never beyond 4 GiB).
  static int ValidatePackage(const std::string& path);
  // Removes what an import left in the extraction folder (at start).
  static void CleanExtractionFolder();
  // Whether an import into a pane is possible: not into the main pane while
  // it shows the calendar, not into the recorder or a write-protected drive,
  // and only with a current folder.
  static int CanImport(int listKind, int calendarMode, const std::string& currentPath,
                       const std::string& currentFolderPath);

  const std::string& GetLastPackagePath() const { return m_strLast; }
  void SetLastPackagePath(const std::string& path) { m_strLast = path; }
  // <work>/Orv1MAIL_EXT
  static std::string ExtractionFolder();

 private:
  std::string m_strLast;
};

// The remembered folder, name, attach flag and last imported package
// (section "Profile"), read when the main view is made and written when it goes.
void LoadMailProfile();
void SaveMailProfile();

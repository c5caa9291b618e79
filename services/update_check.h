// CUpdateCheck: looks for a newer release. It fetches a small version
// record over HTTPS, compares its version with the installed one, and when
// the user agrees downloads the installer and the updater program, checks
// both against the maker's signing key, copies the updater into the program
// folder and starts it on the installer.
//
// Everything downloaded is treated as hostile: HTTPS only (also on
// redirects), any answer but 2xx is a failure, sizes are capped, the version
// record must hold digits where it should, and no downloaded program is
// started unless its detached signature (address + ".sig") checks against
// the public key the program carries. Downloads go to a private (0700) folder.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/files.h"

class IProgress;

// The 32 bytes that matter of a version record.
struct VersionRecord {
  int major = 0, minor = 0;
  int64_t installerKb = 0;
  std::string Text() const;  // "%d.%03d"
};

// Reads a record's first 32 bytes; false when they are too few or a
// version or size byte is not a digit 0..9.
bool ParseVersionRecord(const std::string& bytes, VersionRecord& out);
// Compares two "%d.%03d" texts numerically (2.000 < 10.000); unreadable
// texts, and texts with a number beyond an int, count as 0.000.
int CompareVersions(const std::string& a, const std::string& b);

// The signing key: the maker's public key in PEM form (a setting overrides
// it, "Update"/"PublicKey", for tests and for a changed key).
std::string UpdatePublicKey();
// Whether signature (raw bytes) is a valid SHA-256 signature of the file by key.
bool VerifyFileSignature(const std::string& file, const std::string& signature, const std::string& publicKeyPem);

class CUpdateCheck {
 public:
  enum DownloadResult { kDownloaded = 0, kCancelled = 1, kFailed = 2 };

  virtual ~CUpdateCheck() = default;

  // <work>/Orvatell/Update/ (not created).
  static std::string GetUpdateFolder();
  // Creates it private to the user (0700); false when it cannot be made.
  // A check opens it once, through the work folder's handle, and makes,
  // reads and removes its files only through that handle.
  static bool CreateUpdateFolder();
  static int DeleteWorkFolder();
  // The installed version ("Version" of the machine key, else this build's).
  static std::string ReadInstalledVersion();

  // Downloads address into the update folder under the name after its last
  // "/" (at most maxBytes); localPath gets the file's path. The progress
  // window's Cancel is asked also while the server sends nothing, and every
  // download ends within its overall time limit.
  int Download(const std::string& address, std::string& localPath, IProgress* progress, int64_t maxBytes);
  int ReadVersionRecord(const std::string& path);
  const VersionRecord& Record() const { return m_record; }

  // The whole check; 1 when the updater was started.
  int Run(const std::string& recordAddress, const std::string& installerAddress, const std::string& updaterAddress,
          const std::string& installedVersion, const std::string& programFolder, const std::string& updaterPath);

  // The three server addresses (version record, installer, updater): the
  // language resources' strings 13651, 13650 and 13652, or 13654, 13653
  // and 13655 for a product that is not an IC recorder's (nonIc 1).
  static std::array<std::string, 3> ServerAddresses(int nonIc);
  static void SetAddressesForTest(std::array<std::string, 3> addresses);
  // Tests: the certificate authorities trusted (a PEM file; empty: the system's).
  static void SetCaFileForTest(const std::string& file);
  // Tests: every download's overall time limit in seconds (0: the normal
  // limit, 30 s plus one second per 16 KiB the download may bring).
  static void SetTimeLimitForTest(long seconds);
  // Tests: what starts the updater (default: a detached process); false when it did not start.
  static void SetStarterForTest(std::function<bool(const std::string& program, const std::string& argument)> starter);

 private:
  // Opens the update folder once for this check.
  bool OpenFolder();
  // Download into the update folder; name gets the file's name there
  // (empty when nothing was kept).
  int Fetch(const std::string& address, std::string& name, IProgress* progress, int64_t maxBytes);
  // A file of the update folder opened for reading, never through a link.
  int OpenDownloaded(const std::string& name) const;
  void RemoveDownloaded(std::string& name) const;
  // Downloads a file and its ".sig" and checks the signature on the file
  // opened once; fd keeps that open file (-1 when false).
  bool DownloadSigned(const std::string& address, std::string& name, IProgress* progress, int64_t maxBytes, int* fd);
  // Whether the update folder's path, walked again from the root through
  // folders only the user and root can change, leads to the file fd.
  bool PathStillLeadsTo(const std::string& name, int fd) const;

  VersionRecord m_record;
  bool m_bCancelled = false;
  orv::files::Fd m_folder;  // the update folder
  std::string m_strFolder;  // its path, ending in "/"
};

// Drives as mounted volumes: the mount point is the drive root. Each drive
// has a kind (SD card, fixed, removable, CD), a label, free bytes and write
// protection. Tests inject their own list.
//
// The mounted volumes are read once and again only after the kernel marks
// the process's mount table as changed, so asking for the list costs one
// poll of that mark while nothing is mounted or unmounted.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace orv {

enum class DriveType { Fixed, Removable, CdRom };

struct DriveInfo {
  std::string root;     // mount point, ending in "/"
  std::string device;   // "/dev/mmcblk0p1", empty when unknown
  std::string fsType;   // "vfat", "ext4", ...
  std::string label;
  DriveType type = DriveType::Fixed;
  bool sdCard = false;  // the medium is an SD card
  bool writeProtected = false;
};

// The mounted volumes that hold files (real block devices) with the extra
// drives and the user's home folder, or the injected list. Sorted by root.
std::vector<DriveInfo> ListDrives();
// The user's home folder as a fixed drive (its real path, ending in "/"):
// the one place a user without root rights may always write to, where the
// system drive of other systems stands. Root empty when there is none (no
// such folder, or the home is "/").
DriveInfo HomeDrive();
// Folders offered as drives besides the mounted volumes (a demo card the
// run command makes); an injected list replaces these too.
void SetExtraDrives(std::vector<DriveInfo> drives);
// The volume whose mount point is the deepest one holding `path`; false
// when none does.
bool FindDriveOf(const std::string& path, DriveInfo& out);
// The drive whose root is exactly `root` (trailing separators ignored).
bool FindDriveAt(const std::string& root, DriveInfo& out);
// Free bytes of the volume holding the path that the user may still write
// (the blocks kept for the system administrator left out); 0 when unknown.
uint64_t DriveFreeBytes(const std::string& path);

// The pieces a drive list is made of, for tests of the parsing.
// Lines of a mount table ("/proc/self/mounts" format, octal escapes).
struct MountEntry {
  std::string device, mountPoint, fsType, options;
};
std::vector<MountEntry> ParseMountTable(const std::string& text);
// Whether a block device ("/dev/mmcblk0p1", "mmcblk0") is an SD/MMC card,
// looked up in the sysfs folder given (normally "/sys").
bool IsSdCardDevice(const std::string& device, const std::string& sysRoot = "/sys");

// Replaces the system's list while it lives (tests); setting it up, changing
// it and ending it wake the running drive monitors as a mount would.
class ScopedDriveList {
 public:
  explicit ScopedDriveList(std::vector<DriveInfo> drives);
  ~ScopedDriveList();
  ScopedDriveList(const ScopedDriveList&) = delete;
  ScopedDriveList& operator=(const ScopedDriveList&) = delete;
  // Changes the injected list (a card inserted or removed).
  void Set(std::vector<DriveInfo> drives);

 private:
  std::vector<DriveInfo>* previous_;
  std::vector<DriveInfo> drives_;
};

// Tells the user-interface thread when drives come or go. While started it
// waits on the kernel's mark of a changed mount table (an exception event on
// /proc/self/mountinfo) and on changes of the extra or injected drives; no
// timer runs. Poll() can also be called directly.
class DriveMonitor : public QObject {
  Q_OBJECT
 public:
  explicit DriveMonitor(QObject* parent = nullptr);
  ~DriveMonitor() override;
  void Start();
  void Stop();
  bool started() const { return started_; }
  // Compares the drive list with the one seen last; emits drivesChanged
  // and returns true when it differs.
  bool Poll();
  const std::vector<DriveInfo>& Drives() const { return last_; }

 signals:
  void drivesChanged();

 private:
  int mountTable_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  bool started_ = false;
  std::vector<DriveInfo> last_;
};

}  // namespace orv

/*
 * Builds the list of drives from the kernel's mount table, sysfs and udev's label links, and tells
 * started monitors when it may have changed. ListDrives is the centre: it takes the injected list
 * alone, or the cached mounted volumes with the extra drives and the home folder, and sorts them
 * by root. Path lookups and DriveMonitor both go through it, so they agree on what exists.
 * Changing the injected or extra drives queues a Poll on each started monitor; a mount reaches the
 * monitor through its own descriptor.
 */
#include "platform/drives/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace orv {
namespace {

// Null means the system's list is in force; otherwise it points into the live ScopedDriveList that
// owns the vector.
std::vector<DriveInfo>* g_injected = nullptr;

// The mount table writes blanks and similar bytes as a backslash and three octal digits: "\040"
// gives 0*64 + 4*8 + 0 = 32, a blank. A backslash without three octal digits after it is kept as
// it stands.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + i + 1, field.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// An empty result means the path does not resolve; callers rely on that to fall back to the text
// they were given.
std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out = resolved;
  ::free(resolved);
  return out;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file that cannot be read gives an empty line, so a missing sysfs flag counts as not "1".
std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The sysfs folder of the whole disk a block device belongs to; empty when
// unknown.
std::string DiskFolder(const std::string& deviceName, const std::string& sysRoot) {
  std::string folder = RealPath(sysRoot + "/class/block/" + deviceName);
  if (folder.empty()) return {};
  // A partition's folder lies inside its disk's folder, and the flags read later belong to the
  // disk: ".../mmcblk0/mmcblk0p1" becomes ".../mmcblk0".
  if (Exists(folder + "/partition")) folder = folder.substr(0, folder.find_last_of('/'));
  return folder;
}

// Each link here is named after a label and leads to its device, so `device` must already be a
// resolved path to match.
std::string LabelOf(const std::string& device) {
  const std::string folder = "/dev/disk/by-label";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string label;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (RealPath(folder + "/" + entry->d_name) != device) continue;
    // udev escapes blanks and other bytes as \xNN.
    std::string name = entry->d_name;
    for (size_t i = 0; i < name.size(); ++i) {
      // "MY\x20CARD" reads "20" as hex 32, a blank. Checking both digits first keeps std::stoi
      // from throwing.
      if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() && std::isxdigit(uint8_t(name[i + 2])) &&
          std::isxdigit(uint8_t(name[i + 3]))) {
        label += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        label += name[i];
      }
    }
    break;
  }
  ::closedir(dir);
  return label;
}

// Compares whole items, so "ro" is not found in "errors=remount-ro".
bool HasOption(const std::string& options, const std::string& option) {
  std::stringstream in(options);
  std::string item;
  while (std::getline(in, item, ','))
    if (item == option) return true;
  return false;
}

std::vector<DriveInfo> SystemDrives() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<DriveInfo> drives;
  for (const MountEntry& mount : ParseMountTable(text.str())) {
    // Only sources under /dev/ pass, which drops proc, tmpfs and the like; squashfs images are
    // left out too.
    if (mount.device.rfind("/dev/", 0) != 0 || mount.fsType == "squashfs") continue;
    DriveInfo drive;
    // The table may name a link, but the sysfs and label lookups need the real device name.
    drive.device = RealPath(mount.device);
    if (drive.device.empty()) drive.device = mount.device;
    drive.fsType = mount.fsType;
    drive.root = mount.mountPoint;
    if (drive.root.empty() || drive.root.back() != '/') drive.root += '/';
    std::string name = BaseName(drive.device);
    std::string disk = DiskFolder(name, "/sys");
    drive.sdCard = IsSdCardDevice(drive.device);
    bool cd = name.rfind("sr", 0) == 0 || mount.fsType == "iso9660" || mount.fsType == "udf";
    // An SD card counts as removable whatever its sysfs flag says; a CD takes precedence over
    // both.
    bool removable = drive.sdCard || (!disk.empty() && ReadFirstLine(disk + "/removable") == "1");
    drive.type = cd ? DriveType::CdRom : removable ? DriveType::Removable : DriveType::Fixed;
    drive.writeProtected = HasOption(mount.options, "ro") || (!disk.empty() && ReadFirstLine(disk + "/ro") == "1");
    drive.label = LabelOf(drive.device);
    // A later mount on the same point hides the earlier one.
    auto same = std::find_if(drives.begin(), drives.end(), [&](const DriveInfo& d) { return d.root == drive.root; });
    if (same != drives.end()) *same = drive;
    else drives.push_back(drive);
  }
  return drives;
}

// The kernel marks this file with POLLPRI and POLLERR once for every change
// of the process's mount table; each open descriptor sees every mark once.
int OpenMountTable() { return ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC); }

// Whether the mount table changed since the descriptor last looked (the look
// takes the mark). Without a descriptor every look counts as a change.
bool MountTableChanged(int fd) {
  if (fd < 0) return true;
  pollfd mark{fd, POLLPRI, 0};
  int rc;
  do {
    rc = ::poll(&mark, 1, 0);
  } while (rc < 0 && errno == EINTR);
  // A failed poll counts as a change: reading again costs time, while a missed change would leave
  // a stale list.
  return rc < 0 || (rc > 0 && (mark.revents & (POLLPRI | POLLERR)) != 0);
}

// The mounted volumes, read again only after the mount table changed.
std::vector<DriveInfo> MountedDrives() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Opened before the first read, so a mount that happens during that read is still marked and
  // brings a fresh read on the next call.
  static const int mark = OpenMountTable();
  static std::optional<std::vector<DriveInfo>> drives;
  if (!drives || MountTableChanged(mark)) drives = SystemDrives();
  return *drives;
}

// The started monitors, woken when the extra or injected drives change.
std::mutex g_monitorsMutex;
std::set<DriveMonitor*>& Monitors() {
  static std::set<DriveMonitor*> monitors;
  return monitors;
}

// The queued call runs Poll in the monitor's own thread, after the current code has returned.
// started() is asked again there because Stop may come between queueing and delivery.
void WakeMonitors() {
  std::lock_guard lock(g_monitorsMutex);
  for (DriveMonitor* monitor : Monitors())
    QMetaObject::invokeMethod(
        monitor, [monitor] { if (monitor->started()) monitor->Poll(); }, Qt::QueuedConnection);
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

// Fields are split before they are unescaped, so an escaped blank cannot break a mount point in
// two. Lines with fewer than four fields are skipped.
std::vector<MountEntry> ParseMountTable(const std::string& text) {
  std::vector<MountEntry> entries;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    MountEntry entry;
    if (!(fields >> entry.device >> entry.mountPoint >> entry.fsType >> entry.options)) continue;
    entry.device = Unescape(entry.device);
    entry.mountPoint = Unescape(entry.mountPoint);
    entries.push_back(entry);
  }
  return entries;
}

// A name absent from sysfs is never a card, even if it begins with "mmcblk".
bool IsSdCardDevice(const std::string& device, const std::string& sysRoot) {
  std::string name = BaseName(device);
  if (name.empty() || !Exists(sysRoot + "/class/block/" + name)) return false;
  std::string disk = DiskFolder(name, sysRoot);
  return name.rfind("mmcblk", 0) == 0 || BaseName(disk).rfind("mmcblk", 0) == 0;
}

static std::vector<DriveInfo>& ExtraDrives() {
  static std::vector<DriveInfo> extra;
  return extra;
}

void SetExtraDrives(std::vector<DriveInfo> drives) {
  ExtraDrives() = std::move(drives);
  WakeMonitors();
}

DriveInfo HomeDrive() {
  DriveInfo home;
  const char* env = ::getenv("HOME");
  std::string folder = env && *env ? env : "";
  // HOME comes first; the password database answers only when it is unset or empty.
  if (folder.empty())
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) folder = pw->pw_dir;
  const std::string real = folder.empty() ? std::string() : RealPath(folder);
  struct stat st {};
  if (real.empty() || real == "/" || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return home;
  home.root = WithSlash(real);
  home.type = DriveType::Fixed;
  return home;
}

std::vector<DriveInfo> ListDrives() {
  std::vector<DriveInfo> drives = g_injected ? *g_injected : MountedDrives();
  if (!g_injected) {
    drives.insert(drives.end(), ExtraDrives().begin(), ExtraDrives().end());
    DriveInfo home = HomeDrive();
    // A home folder that is itself a mount point is already in the list and is not added twice.
    if (!home.root.empty() &&
        std::none_of(drives.begin(), drives.end(), [&](const DriveInfo& d) { return WithSlash(d.root) == home.root; }))
      drives.push_back(std::move(home));
  }
  // Poll compares lists position by position, so it depends on this order.
  std::sort(drives.begin(), drives.end(), [](const DriveInfo& a, const DriveInfo& b) { return a.root < b.root; });
  return drives;
}

bool FindDriveOf(const std::string& path, DriveInfo& out) {
  // A path that does not exist yet has no real path and is matched as written.
  std::string full = RealPath(path);
  if (full.empty()) full = path;
  full = WithSlash(full);
  size_t best = 0;
  bool found = false;
  for (const DriveInfo& drive : ListDrives()) {
    std::string root = WithSlash(drive.root);
    // Both sides end in "/", so "/media/card/" does not match "/media/card2/". For
    // "/media/card/inner/x/" the roots "/media/card/" (12 characters) and "/media/card/inner/"
    // (18) both match, and the longer wins.
    if (full.compare(0, root.size(), root) == 0 && root.size() >= best) {
      best = root.size();
      out = drive;
      found = true;
    }
  }
  return found;
}

bool FindDriveAt(const std::string& root, DriveInfo& out) {
  std::string wanted = WithSlash(root);
  std::string full = RealPath(root);
  for (const DriveInfo& drive : ListDrives()) {
    std::string candidate = WithSlash(drive.root);
    // Accepts the root as written or through a link, but not a folder below it.
    if (candidate == wanted || (!full.empty() && candidate == WithSlash(full))) {
      out = drive;
      return true;
    }
  }
  return false;
}

uint64_t DriveFreeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return 0;
  // f_bavail counts units of f_frsize; widening before the product keeps it from overflowing 32
  // bits.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// Remembers the list in force before, so these objects can nest; they must end in reverse order of
// creation.
ScopedDriveList::ScopedDriveList(std::vector<DriveInfo> drives) : previous_(g_injected), drives_(std::move(drives)) {
  g_injected = &drives_;
  WakeMonitors();
}

ScopedDriveList::~ScopedDriveList() {
  g_injected = previous_;
  WakeMonitors();
}

void ScopedDriveList::Set(std::vector<DriveInfo> drives) {
  // g_injected points at this member, so new contents take effect without touching the pointer.
  drives_ = std::move(drives);
  WakeMonitors();
}

// The list at construction is the baseline: the first Poll reports only what changed since then.
DriveMonitor::DriveMonitor(QObject* parent) : QObject(parent) { last_ = ListDrives(); }

DriveMonitor::~DriveMonitor() { Stop(); }

void DriveMonitor::Start() {
  if (started_) return;
  started_ = true;
  // The monitor needs its own descriptor: each one sees a mark once, and sharing the one in
  // MountedDrives would let either reader take the other's marks. If opening fails, only extra or
  // injected changes wake it.
  mountTable_ = OpenMountTable();
  if (mountTable_ >= 0) {
    notifier_ = new QSocketNotifier(mountTable_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Poll(); });
  }
  {
    std::lock_guard lock(g_monitorsMutex);
    Monitors().insert(this);
  }
  // What changed before the mark was watched.
  Poll();
}

void DriveMonitor::Stop() {
  if (!started_) return;
  started_ = false;
  {
    std::lock_guard lock(g_monitorsMutex);
    Monitors().erase(this);
  }
  // The notifier goes before the descriptor is closed, so the event loop never watches a closed
  // number.
  delete notifier_;
  notifier_ = nullptr;
  if (mountTable_ >= 0) ::close(mountTable_);
  mountTable_ = -1;
}

bool DriveMonitor::Poll() {
  std::vector<DriveInfo> now = ListDrives();
  // Label and file system are not compared, so a change in those alone updates last_ without a
  // signal.
  auto same = [](const DriveInfo& a, const DriveInfo& b) {
    return a.root == b.root && a.device == b.device && a.type == b.type && a.sdCard == b.sdCard &&
           a.writeProtected == b.writeProtected;
  };
  // The size test comes first because std::equal would read past the end of a shorter last_.
  bool changed = now.size() != last_.size() || !std::equal(now.begin(), now.end(), last_.begin(), same);
  // Stored before the signal, so a slot that calls Drives() sees the new list and a nested Poll
  // finds no change.
  last_ = std::move(now);
  if (changed) emit drivesChanged();
  return changed;
}

}  // namespace orv

/*
 * Checks the drive list from its parts up to the monitor: mount table text, SD card detection in a
 * made-up sysfs tree, lookups, the home folder and change signals. Lookup and monitor tests inject
 * their list through ScopedDriveList, so the machine's own mounts do not affect them. The system
 * list and home folder tests read the real mount table and therefore check only what holds on any
 * machine the suite expects.
 */
#include "platform/drives/drives.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "platform/testsupport/test_support.h"

using orv::DriveInfo;
using orv::DriveType;

namespace {
// Device, file system and label stay empty, as the lookups need only the root.
DriveInfo Drive(const std::string& root, DriveType type = DriveType::Fixed, bool sd = false) {
  DriveInfo drive;
  drive.root = root;
  drive.type = type;
  drive.sdCard = sd;
  return drive;
}
}  // namespace

// The text holds "\040", which must come out as a blank. "broken line" has two fields where four
// are needed, so two entries remain.
TEST(Drives, MountTableLinesAreSplitAndUnescaped) {
  auto entries = orv::ParseMountTable(
      "/dev/mmcblk0p1 /media/me/MY\\040CARD vfat rw,nosuid,uid=1000 0 0\n"
      "proc /proc proc rw 0 0\n"
      "broken line\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].device, "/dev/mmcblk0p1");
  EXPECT_EQ(entries[0].mountPoint, "/media/me/MY CARD");
  EXPECT_EQ(entries[0].fsType, "vfat");
  EXPECT_EQ(entries[1].mountPoint, "/proc");
}

TEST(Drives, AnSdCardIsAnMmcBlockDevice) {
  orv::test::TempDir sys;
  sys.Folder("class/block/mmcblk0/mmcblk0p1");
  sys.File("class/block/mmcblk0/mmcblk0p1/partition", "1\n");
  // Sysfs also links its class entries to the real folders. Resolving this link leads into the
  // disk's folder, and the "partition" file sends the search up to mmcblk0.
  std::filesystem::create_directory_symlink(sys.Path("class/block/mmcblk0/mmcblk0p1"), sys.Path("class/block/mmcblk0p1"));
  // Without a "partition" file this folder counts as its own disk, and its name does not begin
  // with "mmcblk".
  sys.Folder("class/block/sdb1");
  EXPECT_TRUE(orv::IsSdCardDevice("/dev/mmcblk0p1", sys.path()));
  EXPECT_TRUE(orv::IsSdCardDevice("/dev/mmcblk0", sys.path()));
  EXPECT_FALSE(orv::IsSdCardDevice("/dev/sdb1", sys.path()));
  EXPECT_FALSE(orv::IsSdCardDevice("/dev/mmcblk9", sys.path()));  // not in sysfs
}

TEST(Drives, AnInjectedListIsFoundByRootAndByPath) {
  orv::test::TempDir dir;
  std::string card = dir.Folder("card"), disk = dir.Folder("card/inner");
  orv::ScopedDriveList list({Drive(card + "/", DriveType::Removable, true), Drive(disk + "/")});
  DriveInfo found;
  ASSERT_TRUE(orv::FindDriveAt(card, found));
  EXPECT_TRUE(found.sdCard);
  // "x/y" is never made, so this also covers matching a path that cannot be resolved.
  ASSERT_TRUE(orv::FindDriveOf(disk + "/x/y", found));
  EXPECT_EQ(found.root, disk + "/");  // the deepest mount point wins
  ASSERT_TRUE(orv::FindDriveOf(card + "/SD_VOICE", found));
  EXPECT_EQ(found.type, DriveType::Removable);
  // A folder inside a drive is not a drive root, although FindDriveOf accepts it.
  EXPECT_FALSE(orv::FindDriveAt(card + "/SD_VOICE", found));
  EXPECT_GT(orv::DriveFreeBytes(card), 0u);
}

TEST(Drives, TheSystemListHoldsMountedVolumesAndTheHomeFolder) {
  const std::string home = orv::HomeDrive().root;
  ASSERT_FALSE(home.empty());  // every test run has a private home
  int homes = 0;
  for (const DriveInfo& drive : orv::ListDrives()) {
    EXPECT_EQ(drive.root.back(), '/');
    // The home entry may have no device, so only the others must come from /dev/.
    if (drive.root == home) ++homes;
    else EXPECT_EQ(drive.device.rfind("/dev/", 0), 0u) << drive.device;
  }
  EXPECT_EQ(homes, 1);
}

// The home folder stands where other systems have their system drive: a
// user without root rights, whose mounted volumes are all the system's,
// always has it. Its real path is the root, so paths below it find it.
TEST(Drives, TheHomeFolderIsAFixedDrive) {
  orv::test::TempDir dir;
  const std::string real = dir.Folder("me");
  std::filesystem::create_directory_symlink(real, dir.Path("link"));
  const std::string saved = ::getenv("HOME");
  // Each case pairs a HOME value with the root it must give: a link resolves to its target, while
  // a missing folder and "/" give no home drive.
  const struct {
    std::string home, root;
  } cases[] = {{real, real + "/"}, {dir.Path("link") + "/", real + "/"}, {dir.Path("gone"), ""}, {"/", ""}};
  for (const auto& c : cases) {
    ::setenv("HOME", c.home.c_str(), 1);
    const DriveInfo drive = orv::HomeDrive();
    EXPECT_EQ(drive.root, c.root) << c.home;
    const auto drives = orv::ListDrives();
    const bool listed =
        std::any_of(drives.begin(), drives.end(), [&](const DriveInfo& d) { return !c.root.empty() && d.root == c.root; });
    EXPECT_EQ(listed, !c.root.empty()) << c.home;
    if (c.root.empty()) continue;
    EXPECT_EQ(drive.type, DriveType::Fixed);
    DriveInfo found;
    ASSERT_TRUE(orv::FindDriveOf(real + "/SD_VOICE/SD_VC001", found)) << c.home;
    EXPECT_EQ(found.root, c.root);
    EXPECT_TRUE(orv::FindDriveAt(real, found));
  }
  ::setenv("HOME", saved.c_str(), 1);
  // HOME is valid again here, so a size of 1 shows that neither the home folder nor the mounted
  // volumes are added to an injected list.
  orv::ScopedDriveList list({Drive("/media/card/", DriveType::Removable, true)});
  EXPECT_EQ(orv::ListDrives().size(), 1u);  // an injected list is the whole list
}

// The monitor is never started, so nothing wakes it and each Poll call is the test's own. Three
// differ from the list before: card in, card write-protected, card out.
TEST(DriveMonitor, SignalsWhenACardComesAndGoes) {
  orv::ScopedDriveList list({Drive("/a/")});
  orv::DriveMonitor monitor;
  QSignalSpy spy(&monitor, &orv::DriveMonitor::drivesChanged);
  EXPECT_FALSE(monitor.Poll());
  list.Set({Drive("/a/"), Drive("/media/card/", DriveType::Removable, true)});
  EXPECT_TRUE(monitor.Poll());
  EXPECT_EQ(monitor.Drives().size(), 2u);
  EXPECT_FALSE(monitor.Poll());
  auto protectedCard = Drive("/media/card/", DriveType::Removable, true);
  protectedCard.writeProtected = true;
  list.Set({Drive("/a/"), protectedCard});
  EXPECT_TRUE(monitor.Poll());
  list.Set({Drive("/a/")});
  EXPECT_TRUE(monitor.Poll());
  EXPECT_EQ(spy.count(), 3);
}

TEST(DriveMonitor, WaitsForTheMountTableAndTheDriveListWithoutATimer) {
  orv::ScopedDriveList list({Drive("/a/")});
  orv::DriveMonitor monitor;
  QSignalSpy spy(&monitor, &orv::DriveMonitor::drivesChanged);
  // Start polls once itself, but the list equals the one taken at construction, so the spy stays
  // at 0.
  monitor.Start();
  EXPECT_TRUE(monitor.findChildren<QTimer*>().isEmpty());
  // It waits on the kernel's mark of the process's mount table.
  const auto notifiers = monitor.findChildren<QSocketNotifier*>();
  ASSERT_EQ(notifiers.size(), 1);
  QSocketNotifier* mark = notifiers[0];
  EXPECT_EQ(mark->type(), QSocketNotifier::Exception);
  EXPECT_TRUE(mark->isEnabled());
  // readlink adds no terminator; the zeroed buffer with one byte held back supplies it.
  char target[64] = {};
  const std::string fd = "/proc/self/fd/" + std::to_string(mark->socket());
  ASSERT_GT(::readlink(fd.c_str(), target, sizeof target - 1), 0);
  // /proc/self stands for the process's own number, which is what the link of the open descriptor
  // shows.
  EXPECT_EQ(std::string(target), "/proc/" + std::to_string(::getpid()) + "/mountinfo");

  // The mark alone makes it look again.
  list.Set({Drive("/a/"), Drive("/media/card/", DriveType::Removable, true)});
  // Stands in for the kernel: the notifier answers this event by emitting activated, which runs
  // Poll at once. The call queued by Set is still waiting at that point.
  QEvent marked(QEvent::SockAct);
  QCoreApplication::sendEvent(mark, &marked);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(monitor.Drives().size(), 2u);
  // A change of the list wakes it at the next turn of the event loop;
  // the one already seen is not told twice.
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 1);
  list.Set({Drive("/a/")});
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
  // The monitor is woken all the same, but its Poll finds the same injected list and stays silent.
  orv::SetExtraDrives({Drive("/demo/")});  // the injected list hides the extra drives
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
  // The extra drives are kept for the whole process, so they are cleared for the tests that
  // follow.
  orv::SetExtraDrives({});

  // Stopped, it hears nothing.
  monitor.Stop();
  EXPECT_TRUE(monitor.findChildren<QSocketNotifier*>().isEmpty());
  // Stop took the monitor out of the set of those to wake, so this change queues nothing for it.
  list.Set({Drive("/b/")});
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
}

#include "platform/drives/drives.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>

#include "platform/testsupport/test_support.h"

using orv::DriveInfo;
using orv::DriveType;

namespace {
DriveInfo Drive(const std::string& root, DriveType type = DriveType::Fixed, bool sd = false) {
  DriveInfo drive;
  drive.root = root;
  drive.type = type;
  drive.sdCard = sd;
  return drive;
}
}  // namespace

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
  std::filesystem::create_directory_symlink(sys.Path("class/block/mmcblk0/mmcblk0p1"), sys.Path("class/block/mmcblk0p1"));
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
  ASSERT_TRUE(orv::FindDriveOf(disk + "/x/y", found));
  EXPECT_EQ(found.root, disk + "/");  // the deepest mount point wins
  ASSERT_TRUE(orv::FindDriveOf(card + "/SD_VOICE", found));
  EXPECT_EQ(found.type, DriveType::Removable);
  EXPECT_FALSE(orv::FindDriveAt(card + "/SD_VOICE", found));
  EXPECT_GT(orv::DriveFreeBytes(card), 0u);
}

TEST(Drives, TheSystemListHoldsOnlyMountedVolumes) {
  for (const DriveInfo& drive : orv::ListDrives()) {
    EXPECT_EQ(drive.root.back(), '/');
    EXPECT_EQ(drive.device.rfind("/dev/", 0), 0u) << drive.device;
  }
}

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
  monitor.Start();
  EXPECT_TRUE(monitor.findChildren<QTimer*>().isEmpty());
  // It waits on the kernel's mark of the process's mount table.
  const auto notifiers = monitor.findChildren<QSocketNotifier*>();
  ASSERT_EQ(notifiers.size(), 1);
  QSocketNotifier* mark = notifiers[0];
  EXPECT_EQ(mark->type(), QSocketNotifier::Exception);
  EXPECT_TRUE(mark->isEnabled());
  char target[64] = {};
  const std::string fd = "/proc/self/fd/" + std::to_string(mark->socket());
  ASSERT_GT(::readlink(fd.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), "/proc/" + std::to_string(::getpid()) + "/mountinfo");

  // The mark alone makes it look again.
  list.Set({Drive("/a/"), Drive("/media/card/", DriveType::Removable, true)});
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
  orv::SetExtraDrives({Drive("/demo/")});  // the injected list hides the extra drives
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
  orv::SetExtraDrives({});

  // Stopped, it hears nothing.
  monitor.Stop();
  EXPECT_TRUE(monitor.findChildren<QSocketNotifier*>().isEmpty());
  list.Set({Drive("/b/")});
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
}

/*
 * Runs the copy limit check against temporary folders that pose as SD card, removable or fixed
 * drives, and compares its verdict and the prompts it raised with what is expected. A case builds
 * a KindDrive, installs a script that records and answers the prompts, calls Init with the drive,
 * the target kind and the counts by recording kind, and then asks about a folder number or a file
 * count. The script has to be in place before the question, because on removable drives the answer
 * can decide the verdict. The last test goes through the engine's factory, which is global and is
 * cleared again at the end.
 */
#include "operations/copy_limit.h"

#include <gtest/gtest.h>

#include "media/card/voice_drive.h"
#include "operations/notices.h"
#include "platform/drives/drives.h"
#include "platform/msgbox/msgbox.h"
#include "platform/testsupport/test_support.h"

namespace {

// A drive of a kind: a folder the injected drive list calls an SD card, a
// removable or a fixed volume.
struct KindDrive {
  // Declared first so that the folder outlives the list and the drive, as members are destroyed in
  // reverse order.
  orv::test::TempDir dir;
  std::unique_ptr<orv::ScopedDriveList> list;
  CVoiceDrive drive;
  explicit KindDrive(int kind) {
    orv::DriveInfo volume;
    volume.root = dir.path() + "/";
    // An SD card is listed as Removable too; only the sdCard flag tells it from a plain removable
    // drive.
    volume.type = kind == kDriveFixed ? orv::DriveType::Fixed : orv::DriveType::Removable;
    volume.sdCard = kind == kDriveSdCard;
    list = std::make_unique<orv::ScopedDriveList>(std::vector<orv::DriveInfo>{volume});
    drive.Load(dir.path());
  }
};

KindCounts Adpcm(int n) { return {n, 0, 0, 0}; }
KindCounts AdpcmAndTrc() { return {2, 0, 1, 0}; }
KindCounts TrcOnly() { return {0, 0, 3, 0}; }

}  // namespace

// The kind written to the target decides, not the kind read: TRC turned into ADPCM2 is refused in
// card folder 10, while ADPCM turned into TRC may go into folder 12. Folder 9 still takes ADPCM.
TEST(CopyLimits, FolderNumberByDriveKindAndContent) {
  struct Case {
    int driveKind, targetKind;
    KindCounts counts;
    int folder;
    bool allowed;
    std::vector<int> notices;
  } cases[] = {
      {kDriveSdCard, kCodecSameAsSource, AdpcmAndTrc(), 12, false, {kNoticeCopyLimitMixed}},
      {kDriveSdCard, kCodecSameAsSource, Adpcm(2), 12, false, {kNoticeCopyLimit}},
      {kDriveSdCard, kCodecSameAsSource, Adpcm(2), 9, true, {}},
      {kDriveSdCard, kCodecAdpcm2, TrcOnly(), 10, false, {kNoticeCopyLimit}},  // converted into ADPCM2
      {kDriveSdCard, kCodecSameAsSource, TrcOnly(), 12, true, {}},
      {kDriveSdCard, kCodecTrc, Adpcm(2), 12, true, {}},
      {kDriveRemovable, kCodecSameAsSource, AdpcmAndTrc(), 12, true, {kAskCopyLimitMixed}},
      {kDriveRemovable, kCodecSameAsSource, Adpcm(1), 3, true, {}},
      {kDriveFixed, kCodecAdpcm2, Adpcm(1), 500, true, {}},
  };
  for (const Case& c : cases) {
    KindDrive drive(c.driveKind);
    // Ends the test if the drive is not seen as the kind wanted, since the verdicts below would
    // then belong to another kind.
    ASSERT_EQ(drive.drive.GetKind(), c.driveKind);
    NoticeScript notices;
    CCopyLimitCheck check;
    check.Init(&drive.drive, c.targetKind, c.counts);
    EXPECT_EQ(check.CheckFolderNumber(c.folder), c.allowed) << c.driveKind << " folder " << c.folder;
    EXPECT_EQ(notices.shown(), c.notices) << c.driveKind << " folder " << c.folder;
  }
}

TEST(CopyLimits, ARemovableDriveAsksForTheFirstItemOnlyAndCancelStops) {
  KindDrive drive(kDriveRemovable);
  {
    NoticeScript notices;
    notices.Answer(IDOK);
    CCopyLimitCheck check;
    check.Init(&drive.drive, kCodecSameAsSource, Adpcm(3));
    EXPECT_TRUE(check.CheckFolderNumber(12));
    EXPECT_TRUE(check.CheckFolderNumber(12));
    EXPECT_EQ(notices.shown(), std::vector<int>{kAskCopyLimit});
  }
  NoticeScript notices;
  notices.Answer(IDCANCEL);
  CCopyLimitCheck check;
  check.Init(&drive.drive, kCodecSameAsSource, Adpcm(3));
  EXPECT_FALSE(check.CheckFolderNumber(12));
  // A new run asks again.
  check.Init(&drive.drive, kCodecSameAsSource, Adpcm(3));
  // The single scripted Cancel went to the question before, so this one gets the default answer
  // and passes.
  EXPECT_TRUE(check.CheckFolderNumber(12));
  EXPECT_EQ(notices.shown().size(), 2u);
}

// The total after the copy counts: with ADPCM on a card, 95 + 4 = 99 passes and 95 + 5 = 100 does
// not. For the other cases the bound is 999, so 998 + 1 passes and 999 + 1 is refused.
TEST(CopyLimits, FileCountByDriveKind) {
  struct Case {
    int driveKind, targetKind;
    KindCounts counts;
    int existing, adding;
    bool allowed;
    std::vector<int> messages;
  } cases[] = {
      {kDriveSdCard, kCodecSameAsSource, Adpcm(5), 95, 5, false, {10333}},
      {kDriveSdCard, kCodecSameAsSource, Adpcm(4), 95, 4, true, {}},
      {kDriveSdCard, kCodecSameAsSource, AdpcmAndTrc(), 99, 1, false, {10337}},
      {kDriveSdCard, kCodecTrc, Adpcm(1), 998, 1, true, {}},
      {kDriveSdCard, kCodecTrc, Adpcm(1), 999, 1, false, {12416}},  // the caller's message at 999 files
      {kDriveRemovable, kCodecSameAsSource, Adpcm(1), 99, 1, true, {10335}},  // asked, Yes by default
      {kDriveRemovable, kCodecSameAsSource, AdpcmAndTrc(), 150, 1, true, {10338}},
      {kDriveRemovable, kCodecSameAsSource, TrcOnly(), 150, 1, true, {}},
      {kDriveRemovable, kCodecTrc, TrcOnly(), 999, 1, false, {12416}},
      {kDriveFixed, kCodecAdpcm2, Adpcm(1), 998, 1, true, {}},
      {kDriveFixed, kCodecAdpcm2, Adpcm(1), 999, 1, false, {12416}},
  };
  for (const Case& c : cases) {
    KindDrive drive(c.driveKind);
    orv::MessageBoxScript boxes;
    CCopyLimitCheck check;
    check.Init(&drive.drive, c.targetKind, c.counts);
    EXPECT_EQ(check.CheckFileCount(c.existing, c.adding, 12416), c.allowed)
        << c.driveKind << ": " << c.existing << " + " << c.adding;
    EXPECT_EQ(boxes.ids(), c.messages) << c.driveKind << ": " << c.existing << " + " << c.adding;
  }
}

TEST(CopyLimits, TheRemovableFileCountQuestionIsAskedOncePerRun) {
  KindDrive drive(kDriveRemovable);
  orv::MessageBoxScript boxes;
  boxes.Answer(IDNO);
  CCopyLimitCheck check;
  check.Init(&drive.drive, kCodecAdpcm2, Adpcm(1));
  EXPECT_FALSE(check.CheckFileCount(120, 1, 10333));
  EXPECT_EQ(boxes.shown().at(0).type & MB_TYPEMASK, MB_YESNO);
  // The check remembers that it asked, not the answer: the No refused only the call before, and
  // this one passes without a box. A caller therefore has to stop at the first false.
  EXPECT_TRUE(check.CheckFileCount(121, 1, 10333));
  EXPECT_EQ(boxes.ids(), std::vector<int>{10335});
}

TEST(CopyLimits, TheEngineMakesTheseChecksOnceRegistered) {
  KindDrive drive(kDriveSdCard);
  EXPECT_EQ(dynamic_cast<CCopyLimitCheck*>(CreateCopyLimitCheck().get()), nullptr);
  RegisterCopyLimitCheck();
  auto check = CreateCopyLimitCheck();
  ASSERT_NE(dynamic_cast<CCopyLimitCheck*>(check.get()), nullptr);
  NoticeScript notices;
  // Empty counts are enough, because ADPCM2 as the target kind already brings the folder limit in.
  check->Init(&drive.drive, kCodecAdpcm2, {});
  EXPECT_FALSE(check->CheckFolderNumber(10));
  // The factory outlives the test, and the first expectation above needs it unregistered.
  SetCopyLimitFactory(nullptr);
}

/*
 * Decides whether a copy run may put its recordings into a folder, judging the folder's number and
 * its file count, and shows the refusal or question itself. Init stores the drive kind, target
 * kind and source counts that the later checks read, so it has to run first. Each check then
 * branches on the drive kind, and the asked flags carry over from one call to the next within a
 * run.
 */
#include "operations/copy_limit.h"

#include "foundation/messages.h"
#include "media/card/voice_drive.h"
#include "operations/notices.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int kMsgNoRoom = 10333;
constexpr int kMsgNoRoomMixed = 10337;
constexpr int kAskManyFiles = 10335;
constexpr int kAskManyFilesMixed = 10338;
}  // namespace

void CCopyLimitCheck::Init(CVoiceDrive* drive, int targetKind, const KindCounts& counts) {
  ICopyLimitCheck::Init(drive, targetKind, counts);
  m_nDriveKind = drive ? drive->GetKind() : kDriveFixed;
  m_strRoot = drive ? drive->GetRootPath() : std::string();
  m_bFolderAsked = 0;
  m_bFileCountAsked = 0;
}

bool CCopyLimitCheck::IsAdpcm2Result() const {
  return m_nTargetKind == kCodecAdpcm2 || (m_nTargetKind == kCodecSameAsSource && m_counts.adpcm > 0);
}

// Only selects the wording: whenever this is true, IsAdpcm2Result is true as well. With 2 ADPCM
// and 1 G726 source and the kind kept, the mixed text is shown.
bool CCopyLimitCheck::IsMixed() const {
  return m_nTargetKind == kCodecSameAsSource && m_counts.adpcm > 0 &&
         (m_counts.g726 > 0 || m_counts.trc > 0 || m_counts.strc > 0);
}

bool CCopyLimitCheck::CheckFolderNumber(int folderNumber) {
  switch (m_nDriveKind) {
    case kDriveSdCard: return CheckCardFolderNumber(folderNumber);
    case kDriveRemovable: return CheckRemovableFolderNumber(folderNumber);
    default: return true;
  }
}

bool CCopyLimitCheck::CheckCardFolderNumber(int folderNumber) {
  if (!IsAdpcm2Result() || folderNumber < kMaxAdpcm2Folder) return true;
  ShowNotice(IsMixed() ? kNoticeCopyLimitMixed : kNoticeCopyLimit);
  return false;
}

bool CCopyLimitCheck::CheckRemovableFolderNumber(int folderNumber) {
  // Folder 9 passes and 10 asks. Once the question was shown, later calls return true whatever the
  // answer was, so the caller has to act on the first false.
  if (m_bFolderAsked || !IsAdpcm2Result() || folderNumber < kMaxAdpcm2Folder) return true;
  int answer = ShowNotice(IsMixed() ? kAskCopyLimitMixed : kAskCopyLimit);
  m_bFolderAsked = 1;
  return answer == IDOK;
}

bool CCopyLimitCheck::CheckFileCount(int existing, int adding, int messageId) {
  int total = existing + adding;
  switch (m_nDriveKind) {
    case kDriveSdCard:
      // Tested before the ADPCM2 limit, so a full folder gets the caller's message: 990 + 9 = 999
      // passes, 990 + 10 does not.
      if (total >= kMaxFolderFiles) {
        ShowErrorMessage(messageId);
        return false;
      }
      if (IsAdpcm2Result() && total >= kMaxAdpcm2Files) {
        ShowErrorMessage(IsMixed() ? kMsgNoRoomMixed : kMsgNoRoom);
        return false;
      }
      return true;
    case kDriveRemovable: {
      if (total >= kMaxFolderFiles) {
        ShowErrorMessage(messageId);
        return false;
      }
      if (!IsAdpcm2Result() || total < kMaxAdpcm2Files || m_bFileCountAsked) return true;
      int answer = orv::ShowMessageBoxId(IsMixed() ? kAskManyFilesMixed : kAskManyFiles, MB_YESNO | MB_ICONQUESTION);
      m_bFileCountAsked = 1;
      return answer == IDYES;
    }
    case kDriveFixed:
      if (total >= kMaxFolderFiles) {
        ShowErrorMessage(messageId);
        return false;
      }
      return true;
    default: return true;
  }
}

void RegisterCopyLimitCheck() {
  SetCopyLimitFactory([] { return std::make_unique<CCopyLimitCheck>(); });
}

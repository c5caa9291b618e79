// The copy and paste of recordings between lists: the batches behind the
// arrow buttons, drag and drop and the recording clipboard, their checks of
// the target's limits and free space, and the copy of plain WAV files.
#include "media/conversion/converter_copy.h"

#include <sys/stat.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <filesystem>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_blocks.h"
#include "media/card/media_host.h"
#include "media/conversion/voice_copier.h"
#include "media/card/voice_folder.h"
#include "media/card/voice_drive.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

using conv::kMsgNoNumber;
using conv::kMsgNoSpace;
using conv::kMsgWriteProtected;
constexpr int kMsgRecorderToRecorder = 10107;
constexpr int kMsgCannotRestore = 10015;
constexpr int kMsgSkippedByDate = 10471;
constexpr int kPasteTitle = 10454, kPasteMessage = 10455;
constexpr int kRecorderFolderFiles = 99;
constexpr int kRecorderOnlyFolder = 4;  // a TRC recorder's folder that takes no pasted recordings

// g_copyHost points at this object until SetCopyHost installs another, so CopyHost() has an object
// to return without a null check.
ICopyHost g_defaultCopyHost;
ICopyHost* g_copyHost = &g_defaultCopyHost;

// The audio files (MOBnnn.VM1, any case) of a card folder.
std::set<std::string> AudioFilesOf(CVoiceFolder* folder) {
  std::set<std::string> names;
  std::string path = folder ? folder->GetPath(0) : std::string();
  if (path.empty()) return names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty set, because the iterator then starts at its
  // end.
  for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() == 10 && strncasecmp(name.c_str(), "MOB", 3) == 0 && strcasecmp(name.c_str() + 6, ".VM1") == 0)
      names.insert(name);
  }
  return names;
}

// The write batch of a copy into a card folder, and the audio files the
// copy adds: when the folder's index files cannot take their entries, the
// files go again, so that the card holds no audio that no index lists. An
// early return commits what was copied until then, the same way.
class CopyBatch {
 public:
  // Notes the audio files already in the folder, which is how RemoveAdded later tells the copy's
  // files from older ones. The batch must therefore be made before the first recording is copied.
  explicit CopyBatch(CVoiceFolder* folder) : m_batch(folder), m_pFolder(folder) {
    if (m_batch.IsOpen()) m_before = AudioFilesOf(m_pFolder);
  }
  ~CopyBatch() { Commit(); }
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;
  // Writes the collected index entries and takes the new audio away again if that fails. A batch
  // that is not open has nothing to write and counts as a success. The destructor calls this again
  // after an explicit Commit, so the IsOpen test decides whether the second call does anything.
  bool Commit() {
    if (!m_batch.IsOpen()) return true;
    if (m_batch.Commit()) return true;
    RemoveAdded();
    return false;
  }

 private:
  // Compares the folder with the names noted at the start: with MOB001.VM1 there before and
  // MOB001.VM1 and MOB002.VM1 there now, only MOB002.VM1 goes. The reload afterwards makes the
  // folder object drop the entries that could not be written.
  void RemoveAdded() {
    std::string path = m_pFolder->GetPath(0);
    for (const std::string& name : AudioFilesOf(m_pFolder)) {
      if (m_before.count(name)) continue;
      media::RemoveCardAudio(path + "/" + name);
    }
    m_pFolder->Reload();
  }
  CFolderWriteBatch m_batch;
  CVoiceFolder* m_pFolder;
  std::set<std::string> m_before;
};
UnsupportedCheck g_unsupportedCheck;

bool IsRecorderPath(const std::string& path) { return path == "@"; }

bool IsRecorderKindRequest(int kind) {
  return kind == kCodecAdpcm1 || kind == kCodecTrcRecorder || kind == kCodecStrcRecorder;
}

// Year 0 stands for a recording without a date and passes. 1980 and 2099 are still inside the
// range, 1979 and 2100 are not.
bool DateOutsideRecorderRange(const CVoiceInfo& info) {
  return info.m_nYear != 0 && (info.m_nYear < 1980 || info.m_nYear > 2099);
}

// The kind a row gets: its own for 6; a mono recording asked to become
// stereo TRC stays mono TRC.
int KindForRow(int requested, int sourceKind) {
  // The source's kind is returned as it is, without a change between card and recorder form;
  // TransferSelected settles that before it calls CopyItems. An ADPCM2 source asked to become STRC
  // gets TRC by the rules below, while a stereo source keeps the requested kind.
  if (requested == kCodecSameAsSource) return sourceKind;
  bool stereo = sourceKind == kCodecStrc || sourceKind == kCodecStrcRecorder;
  if (!stereo && requested == kCodecStrc) return kCodecTrc;
  if (!stereo && requested == kCodecStrcRecorder) return kCodecTrcRecorder;
  return requested;
}

// The folder new files go into, for the free-space and protection checks.
std::string TargetFolderPath(const CVoiceItem& target) {
  // A target without a folder, or with a folder that has no path, is checked by its root path
  // instead.
  std::string folder = target.m_pFolder ? target.m_pFolder->GetPath(0) : std::string();
  return folder.empty() ? target.m_strPath : folder;
}

// A recorder is not tested for protection at all. For other targets either the drive's own flag or
// the state of the path is enough to refuse, and without a drive only the path counts.
bool IsTargetWriteProtected(const CVoiceDrive* drive, const std::string& folder) {
  if (drive && drive->IsRecorder()) return false;
  return (drive && drive->IsWriteProtected()) || IsDriveWriteProtected(folder);
}

}  // namespace

bool ICopyHost::StopForUnsupported(const VoiceRows& rows) { return g_unsupportedCheck && g_unsupportedCheck(rows); }

ICopyHost& CopyHost() { return *g_copyHost; }

// Returns null when the default host was in place, so a caller can hand the result back later to
// restore what was there before. Only the pointer is kept, so the host must outlive its use here.
ICopyHost* SetCopyHost(ICopyHost* host) {
  ICopyHost* previous = g_copyHost == &g_defaultCopyHost ? nullptr : g_copyHost;
  g_copyHost = host ? host : &g_defaultCopyHost;
  return previous;
}

void SetUnsupportedCheck(UnsupportedCheck check) { g_unsupportedCheck = std::move(check); }

// Only the codec kinds are compared: two recordings of one kind with different modes still go to
// the copier. showProgress reaches the copier alone, as ConvertRecording has no such parameter.
int CConverter::CopyOrConvertOne(CVoiceItem& source, CVoiceItem& target, int showProgress) {
  if (source.m_info.m_nCodecKind == target.m_info.m_nCodecKind)
    return CVoiceCopier::GetInstance()->CopyRecording(source, target, showProgress ? &GetProgress() : nullptr,
                                                      showProgress);
  return ConvertRecording(source, target);
}

// Checks the target once, then takes each row through the same steps: read the source's record,
// derive the target's record and kind, let PrepareCopyTarget check limits and pick a number, then
// copy or convert. source and target are working objects that change with every row, so the caller
// finds the last row's values in them. Any return from inside the loop still commits the finished
// rows through the destructor of batch.
int CConverter::CopyItems(const VoiceRows* rows, CVoiceItem& source, CVoiceItem& target, CVoiceDrive* sourceDrive,
                          CVoiceDrive* targetDrive, int count, int targetKind, int showProgress, int noText) {
  m_nProcessed = 0;
  m_copiedPositions.clear();
  // The list of moved files belongs to one run, so PutBackMovedAudio has to be called before the
  // next CopyItems.
  m_moved.clear();
  if (rows && count > static_cast<int>(rows->size())) count = static_cast<int>(rows->size());
  KindCounts counts;
  CountByKind(rows, source, count, counts);
  if (!target.m_pFolder) return 0;
  // Recordings of the recorder go onto a card or a PC folder, never back
  // onto the recorder file by file.
  if (IsRecorderPath(source.m_strPath) && IsRecorderPath(target.m_strPath)) {
    ShowErrorMessage(kMsgRecorderToRecorder);
    return 0;
  }
  // PrepareCopyTarget reads the limits through m_pLimit while the batch runs. Each way out below
  // resets it, since a later single copy would otherwise be checked against this batch's drive and
  // counts.
  m_pLimit = CreateCopyLimitCheck();
  m_pLimit->Init(targetDrive, targetKind, counts);
  if (!m_pLimit->CheckFolderNumber(target.m_pFolder->GetNumber())) {
    m_pLimit.reset();
    return 0;
  }
  m_bSkippedByDate = 0;
  // The recordings' index entries reach the target's index and order files
  // in one write each (a move writes per recording: its sources go as
  // soon as each recording has arrived).
  CopyBatch batch(ConverterHost().IsDragMove() ? nullptr : target.m_pFolder);
  // warned keeps the TRC question to one per run, however many rows become TRC. cancelled leaves
  // the loop by break, so that the commit and the result after it are still reached.
  bool warned = false, cancelled = false;
  int sourceDriveKind = sourceDrive ? sourceDrive->GetKind() : kDriveFixed;
  int targetDriveKind = targetDrive ? targetDrive->GetKind() : kDriveFixed;
  int useCodec = ConverterHost().UseCodec();
  IProgress& progress = GetProgress();
  int handled = 0;
  for (int i = 0; i < count; ++i) {
    if (showProgress) {
      progress.SetCountPos(i);
      progress.SetPos(0);
    }
    int number = 0;
    if (rows) {
      // Each given row names its own folder, so the rows need not come from one folder. Without
      // rows, i is a position in the source folder and NumberAt turns it into a recording number.
      source.m_pFolder = (*rows)[i].folder;
      number = (*rows)[i].number;
    } else if (source.m_pFolder) {
      number = source.m_pFolder->NumberAt(i);
    }
    if (!source.m_pFolder) {
      m_pLimit.reset();
      return 0;
    }
    source.m_nNumber = number;
    source.m_pFolder->GetInfo(number, source.m_info);
    // The target's record begins as a copy of the source's, so the staged mark and the kind must
    // be set after this line. CopyOrConvertOne later compares the two kinds to choose between
    // copying and converting.
    target.m_info = source.m_info;
    target.m_info.m_bStaged = 0;
    int sourceKind = source.m_info.m_nCodecKind;
    int kind = KindForRow(targetKind, sourceKind);
    target.m_info.m_nCodecKind = kind;
    // The test looks at the requested kind, not at the row's resulting kind, so a request of 6 is
    // not filtered by date. It comes before PrepareCopyTarget, so a skipped row takes no number.
    // The run can still return 1; m_bSkippedByDate tells the caller about the skipped row.
    if (IsRecorderKindRequest(targetKind) && DateOutsideRecorderRange(source.m_info)) {
      m_bSkippedByDate = 1;
      continue;
    }
    if (!PrepareCopyTarget(source, sourceKind, number, target, targetDrive)) {
      m_pLimit.reset();
      return 0;
    }
    MakeDefaultTitles(target, sourceKind, source.m_info.m_nMode, sourceDriveKind, targetDriveKind);
    // Only the card forms of TRC ask; the recorder forms pass without a question. Declining ends
    // the whole run with 0, while rows copied earlier stay.
    if ((kind == kCodecTrc || kind == kCodecStrc) && !warned) {
      warned = true;
      if (!WarnBeforeTrc(targetDriveKind, kind, useCodec)) {
        m_pLimit.reset();
        return 0;
      }
    }
    if (showProgress) {
      if (!noText) progress.SetMessage(orv::LoadStr(CopyProgressText(counts, kind, targetDriveKind, useCodec)));
      // A cancel seen here stops before any audio of this row is written.
      if (progress.CheckCancel()) {
        cancelled = true;
        break;
      }
    }
    if (!CopyOrConvertOne(source, target, showProgress)) {
      m_pLimit.reset();
      return 0;
    }
    ++m_nProcessed;
    ++handled;
    // These are positions in the caller's list, not recording numbers, and they are noted only
    // when rows were given.
    if (rows) m_copiedPositions.push_back((*rows)[i].position);
    // Only the copier moves files; a conversion writes new ones and has nothing to put back. The
    // copier's list is read here, directly after the row, because it describes the recording just
    // handled.
    if (ConverterHost().IsDragMove() && sourceKind == kind) {
      const auto& files = CVoiceCopier::GetInstance()->GetMovedFiles();
      if (!files.empty()) m_moved.push_back({source.m_pFolder, number, target.m_pFolder, files});
    }
    if (showProgress) {
      // This row is complete and already counted, so a cancel here keeps it, though the run
      // returns 0.
      if (progress.CheckCancel()) {
        cancelled = true;
        break;
      }
      progress.SetPos(100);
      // The full bar stands for a tenth of a second before the next row sets it back to 0, which
      // adds about 5 seconds to 50 rows.
      orv::Clock().SleepMs(100);
    }
  }
  // Skipped rows are not in this count: 5 rows with one skipped for its date end at 4.
  if (showProgress) progress.SetCountPos(handled);
  m_pLimit.reset();
  // When the commit fails, the audio just added has been removed again, so no row may be reported
  // as copied.
  if (!batch.Commit()) {
    m_copiedPositions.clear();
    return 0;
  }
  return cancelled ? 0 : 1;
}

// For a card or PC folder this runs the limit checks, then the space check, then picks the number
// stored in target. CopyItems and PasteItems call it once per row after filling target.m_info; a 0
// ends their batch.
int CConverter::PrepareCopyTarget(CVoiceItem& source, int sourceKind, int sourceNumber, CVoiceItem& target,
                                  CVoiceDrive* targetDrive) {
  if (!target.m_pFolder || !source.m_pFolder) return 0;
  // A recorder folder with 98 recordings still takes one more, one with 99 is refused.
  // target.m_nNumber is left as it was on this path.
  if (IsRecorderPath(target.m_strPath)) {
    // The recorder numbers its recordings itself.
    if (target.m_pFolder->GetStoredCount() >= kRecorderFolderFiles) {
      ShowErrorMessage(kMsgNoNumber);
      return 0;
    }
    return 1;
  }
  // Outside a batch the checks are made for this one recording.
  std::unique_ptr<ICopyLimitCheck> own;
  ICopyLimitCheck* limit = m_pLimit.get();
  if (!limit) {
    own = CreateCopyLimitCheck();
    own->Init(targetDrive, kCodecSameAsSource, {});
    limit = own.get();
  }
  // A recording can be a chain of several files on a card, and every file counts against the
  // target's limit. A source in a recorder kind counts as one, and a chain length below 1 is
  // raised to 1.
  int pieces = IsRecorderKind(sourceKind) ? 1 : source.m_pFolder->ChainLength(sourceNumber);
  if (pieces < 1) pieces = 1;
  bool dragMove = ConverterHost().IsDragMove();
  int stored = target.m_pFolder->GetStoredCount();
  // The two branches make the same checks in a different order, which decides the one that refuses
  // first when both would. A drag move skips IsAllowed and the space check, but not the file
  // count.
  if (targetDrive && targetDrive->IsSdCard()) {
    if (!dragMove && !limit->IsAllowed()) return 0;
    if (!limit->CheckFileCount(stored, pieces, kMsgNoNumber)) return 0;
  } else {
    if (!limit->CheckFileCount(stored, pieces, kMsgNoNumber)) return 0;
    if (!dragMove && !limit->IsAllowed()) return 0;
  }
  if (!dragMove && !HasSpaceForCopy(source, pieces, TargetFolderPath(target))) {
    ShowErrorMessage(kMsgNoSpace);
    return 0;
  }
  // The number is taken last, so a recording refused by a check above uses none. Card numbers
  // start at 1, so 0 or less means that none was given.
  int number = target.m_pFolder->AllocateNumber();
  if (number <= 0) {
    ShowErrorMessage(kMsgNoNumber);
    return 0;
  }
  target.m_nNumber = number;
  return 1;
}

// Goes through the recordings noted by CopyItems and uses the reloaded source folder to see how
// each move ended. A number no longer listed there means the move is finished. For one still
// listed, the target is asked to take the move back first, and copying the files is the second
// resort. Without noted moves the result is 1.
int CConverter::PutBackMovedAudio() {
  bool all = true;
  for (const MovedRecording& moved : m_moved) {
    CVoiceFolder* folder = moved.folder;
    if (!folder) continue;
    // The caller has tried to delete source rows since the move, so the folder is read again
    // before its list decides anything.
    folder->Reload();
    CVoiceFolder* target = moved.target;
    if (folder->PositionOf(moved.number) < 0) {
      // It left the source: the move is whole, and the notes that could
      // have taken it back go.
      if (target) media::SettleCardAudio(target->GetPath(0));
      continue;
    }
    // The move is taken back: the recording leaves the target's index and
    // its files return.
    if (target && target->TakeBackUnfinishedMoves()) {
      target->Reload();
      bool back = true;
      // A successful take-back is not enough by itself: every file must exist under its old path,
      // else the copy below fills the gaps.
      for (const auto& file : moved.files) back = back && FileExists(file.first);
      if (back) continue;
    }
    // Else a copy of its files goes back, so that the source lists nothing
    // without its audio.
    for (const auto& [was, is] : moved.files) {
      // Files already back in place are left alone, so a partly successful take-back is completed
      // rather than repeated.
      if (FileExists(was)) continue;
      std::vector<uint8_t> bytes;
      if (!media::ReadWholeFile(is, bytes) || !media::ReplaceCardFile(was, bytes.data(), bytes.size())) {
        MessageBoxWithPath(kMsgCannotRestore, was);
        // The loop goes on after a failure, so the other files still get their chance and each one
        // that fails is named to the user.
        all = false;
      } else if (auto attributes = orv::GetFileAttributesOf(is)) {
        orv::SetFileAttributesOf(was, *attributes);
      }
    }
    // The files put back are listed: their notes go.
    media::SettleCardAudio(folder->GetPath(0));
  }
  // Once cleared, a second call finds nothing to do and returns 1.
  m_moved.clear();
  return all ? 1 : 0;
}

// Adds 1024 bytes for each file to the audio size when the target is a folder: 1,000,000 bytes in
// 3 files need 1,003,072. The free space must be larger than that; an exact fit is refused. For
// the recorder only the audio size counts, and a free size of 0 or less refuses every source.
int CConverter::HasSpaceForCopy(const CVoiceItem& source, int pieces, const std::string& targetPath) {
  uint64_t needed = source.m_info.m_nChainBytes > 0 ? static_cast<uint64_t>(source.m_info.m_nChainBytes) : 0;
  uint64_t free = 0;
  if (IsRecorderPath(targetPath)) {
    int64_t kb = RecorderTransfer().GetFreeKBytes();
    free = kb > 0 ? static_cast<uint64_t>(kb) * 1024 : 0;
  } else {
    needed += static_cast<uint64_t>(pieces > 0 ? pieces : 1) * 1024;
    free = conv::FreeBytesAt(targetPath);
    // The CD staging folder holds only what the disc can take.
    int64_t disc = ConverterHost().CdFreeBytes();
    // A negative disc size sets no limit. Otherwise the smaller of disc and file system counts,
    // and only for targets inside the staging folder.
    if (disc >= 0 && media::PathIsInside(targetPath, MediaHost().CdStagingFolder()))
      free = std::min(free, static_cast<uint64_t>(disc));
  }
  return free > needed ? 1 : 0;
}

// An empty selection is a success and returns before the drives are looked at. Protection is
// tested here because CopyItems does not test it. Progress is off, so CopyItems does not look for
// a cancel between rows.
int CConverter::CopySelectedToList(int targetListKind) {
  m_nProcessed = 0;
  ICopyHost& host = CopyHost();
  CopyPane from, to;
  if (!host.GetPane(host.ActiveVoicePane(), from) || !host.GetPane(targetListKind, to)) return 0;
  int n = static_cast<int>(from.selectedRows.size());
  if (n == 0) return 1;
  if (!from.drive || !to.drive) return 0;
  if (!to.selectedFolder) return 0;
  if (IsTargetWriteProtected(to.drive, to.selectedFolder->GetPath(0))) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  CVoiceItem source, target;
  source.m_pFolder = from.currentFolder;
  source.m_strPath = from.drive->GetRootPath();
  target.m_pFolder = to.selectedFolder;
  target.m_strPath = to.drive->GetRootPath();
  return CopyItems(&from.selectedRows, source, target, from.drive, to.drive, n, from.drive->GetRecorderType(), 0, 0);
}

int CConverter::TransferSelected(int direction) {
  ConverterWaitCursor wait;
  ICopyHost& host = CopyHost();
  // In view mode 5 the lower pane is the CD list, in other modes the second list. Direction 0 goes
  // from the main list to it, any other value the opposite way.
  int lower = host.GetViewMode() == 5 ? kListCd : kListSecond;
  CopyPane from, to;
  if (!host.GetPane(direction == 0 ? kListMain : lower, from) || !host.GetPane(direction == 0 ? lower : kListMain, to))
    return 0;
  m_nProcessed = 0;
  if (!from.drive || !to.drive) return 0;
  if (from.drive->IsRecorder() && to.drive->IsRecorder()) {
    ShowErrorMessage(kMsgRecorderToRecorder);
    return 0;
  }
  if (IsTargetWriteProtected(to.drive, to.selectedFolder ? to.selectedFolder->GetPath(0) : to.drive->GetRootPath())) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  if (host.StopForUnsupported(from.selectedRows)) return 0;
  if (!to.selectedFolder) return 0;
  CVoiceItem source, target;
  source.m_pFolder = from.currentFolder;
  source.m_strPath = from.drive->GetRootPath();
  target.m_pFolder = to.selectedFolder;
  target.m_strPath = to.drive->GetRootPath();
  // A recorder gets recordings in its own type without a question. For other targets the user
  // chooses; if the answer is to keep the kind and the source is a recorder, the recorder's type
  // is turned into its card form here, because KindForRow would pass 6 through unchanged.
  int kind = to.drive->GetRecorderType();
  if (!to.drive->IsRecorder()) {
    if (!AskTargetFormat(ConverterHost().UseCodec(), 0, kind)) return 0;
    if (from.drive->IsRecorder() && kind == kCodecSameAsSource) kind = CardKindOf(from.drive->GetRecorderType());
  }
  int n = static_cast<int>(from.selectedRows.size());
  if (n == 0) return 1;
  // The window opens only after the checks and the format question, so each return above can leave
  // without closing it.
  OpenProgress(1);
  IProgress& progress = GetProgress();
  progress.SetRange(0, 100);
  progress.SetCountRange(0, n);
  if (!CopyItems(&from.selectedRows, source, target, from.drive, to.drive, n, kind, 1, 0)) {
    CloseProgress();
    return 0;
  }
  progress.SetPos(100);
  progress.SetCountPos(n);
  orv::Clock().SleepMs(200);
  CloseProgress();
  // The notice about skipped dates waits until the window is closed and appears only after a
  // successful run.
  if (m_bSkippedByDate) orv::ShowMessageBoxId(kMsgSkippedByDate, MB_ICONINFORMATION);
  return 1;
}

// Works like CopyItems, but reads its rows and counts from the clipboard and finds the source
// folder by number. Clipboard mode 1 holds WAV files and goes to PasteWavFiles. On success the
// progress window stays open for the caller to close.
int CConverter::PasteItems(const ClipboardContent& clipboard, CVoiceItem& source, CVoiceItem& target,
                           CVoiceDrive* targetDrive, int count, int targetKind) {
  if (clipboard.mode == 1) return PasteWavFiles(clipboard, count);
  m_nProcessed = 0;
  CVoiceDrive* sourceDrive = clipboard.sourceDrive;
  // The folder the rows were copied from, and no other: a folder gone since
  // leaves nothing to paste.
  source.m_pFolder = sourceDrive ? sourceDrive->FolderWithNumber(clipboard.folderNumber) : nullptr;
  if (!source.m_pFolder || !target.m_pFolder) return 0;
  source.m_strPath = sourceDrive->GetRootPath();
  if (IsRecorderPath(source.m_strPath) && IsRecorderPath(target.m_strPath)) {
    ShowErrorMessage(kMsgRecorderToRecorder);
    return 0;
  }
  // The counts stored with the clipboard are used, so the limits and the recorder's accepted kinds
  // are checked before any row is read.
  m_pLimit = CreateCopyLimitCheck();
  m_pLimit->Init(targetDrive, targetKind, clipboard.counts);
  if (!m_pLimit->CheckFolderNumber(target.m_pFolder->GetNumber()) ||
      !CheckRecorderAccepts(target.m_strPath, targetDrive, clipboard.counts)) {
    m_pLimit.reset();
    return 0;
  }
  // Folder 4 of a TRC or STRC recorder refuses the paste without a message; other recorder types
  // are not held to this.
  if (IsRecorderPath(target.m_strPath) && targetDrive &&
      (targetDrive->GetRecorderType() == kRecorderTrc || targetDrive->GetRecorderType() == kRecorderStrc) &&
      target.m_pFolder->GetNumber() == kRecorderOnlyFolder) {
    m_pLimit.reset();
    return 0;
  }
  IProgress& progress = GetProgress();
  progress.SetTitle(orv::LoadStr(kPasteTitle));
  progress.SetMessage(orv::LoadStr(kPasteMessage));
  int sourceDriveKind = sourceDrive->GetKind();
  int targetDriveKind = targetDrive ? targetDrive->GetKind() : kDriveFixed;
  if (count > static_cast<int>(clipboard.rows.size())) count = static_cast<int>(clipboard.rows.size());
  bool cancelled = false;
  CopyBatch batch(ConverterHost().IsDragMove() ? nullptr : target.m_pFolder);
  for (int i = 0; i < count && !cancelled; ++i) {
    progress.SetPos(0);
    progress.SetCountPos(i);
    // clipboard.rows holds list positions, which become recording numbers only now, at the paste.
    int number = source.m_pFolder->NumberAt(clipboard.rows[i]);
    // The row is gone from the folder since it was copied (the recorder
    // numbers its recordings from 0, a card from 1).
    if (number < 0) continue;
    source.m_nNumber = number;
    source.m_pFolder->GetInfo(number, source.m_info);
    target.m_info = source.m_info;
    target.m_info.m_bStaged = 0;
    // Unlike KindForRow in CopyItems, this also moves a kept kind between its card and recorder
    // form, so it needs both the source's record and the two paths.
    TargetKindForSource(targetKind, source, target);
    int sourceKind = source.m_info.m_nCodecKind;
    if (!PrepareCopyTarget(source, sourceKind, number, target, targetDrive)) {
      m_pLimit.reset();
      return 0;
    }
    MakeDefaultTitles(target, sourceKind, source.m_info.m_nMode, sourceDriveKind, targetDriveKind);
    if (progress.CheckCancel()) {
      cancelled = true;
      break;
    }
    if (!CopyOrConvertOne(source, target, 1)) {
      m_pLimit.reset();
      return 0;
    }
    ++m_nProcessed;
    // The row just finished stays counted; the loop condition then ends the run before the next
    // one.
    if (progress.CheckCancel()) cancelled = true;
    progress.SetPos(100);
    orv::Clock().SleepMs(100);
  }
  m_pLimit.reset();
  // A failed commit is handled like a cancel: the window closes, a recorder target is aborted and
  // the result is 0.
  if (!batch.Commit()) cancelled = true;
  if (cancelled) {
    CloseProgress();
    if (IsRecorderPath(target.m_strPath)) RecorderTransfer().Abort();
    return 0;
  }
  progress.SetCountPos(count);
  return 1;
}

int CConverter::PasteWavFiles(const ClipboardContent& clipboard, int count) {
  std::string folder = ConverterHost().WaveListFolder();
  if (folder.empty()) return 0;
  IProgress& progress = GetProgress();
  progress.SetTitle(orv::LoadStr(kPasteTitle));
  progress.SetMessage(orv::LoadStr(kPasteMessage));
  if (count > static_cast<int>(clipboard.paths.size())) count = static_cast<int>(clipboard.paths.size());
  for (int i = 0; i < count; ++i) {
    progress.SetPos(0);
    progress.SetCountPos(i);
    // Cancel is looked for before and after each file. Files copied before it stay in the folder.
    if (progress.CheckCancel()) {
      CloseProgress();
      return 0;
    }
    if (!CopyWavIntoFolder(clipboard.paths[i], folder)) return 0;
    if (progress.CheckCancel()) {
      CloseProgress();
      return 0;
    }
    progress.SetPos(100);
    orv::Clock().SleepMs(100);
  }
  progress.SetCountPos(count);
  return 1;
}

int CConverter::CopyWavIntoFolder(const std::string& path, const std::string& folder) {
  // Only the last extension is dropped: "take.1.wav" gives the base "take.1", and a name already
  // in use becomes "take.1(n).wav".
  std::string base = std::filesystem::path(path).stem().string();
  std::string into = folder;
  RemoveTrailingBackslash(into);
  std::string target = into + "/" + UniqueWavName(into, base);
  return CopyFileWithProgress(path, target, 1);
}

int CConverter::CopyFileWithProgress(const std::string& sourcePath, const std::string& targetPath, int showProgress) {
  struct stat st {};
  if (::stat(sourcePath.c_str(), &st) != 0) return 0;
  std::error_code ec;
  // Source and target may be two spellings of one file, and copying it onto itself could destroy
  // it. A target that does not exist yet simply compares as different.
  if (std::filesystem::equivalent(sourcePath, targetPath, ec)) return 0;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A file exactly as large as the free space is refused. Unknown free space is reported as 0, so
  // it refuses every file, even an empty one.
  if (size >= conv::FreeBytesAt(targetPath)) {
    ShowErrorMessage(kMsgNoSpace);
    return 0;
  }
  IProgress& progress = GetProgress();
  // The callback runs as the copy advances, and returning false stops it. Without showProgress it
  // cannot be cancelled.
  return CopyFileInBlocks(sourcePath, targetPath, [&](int64_t done) {
    if (!showProgress) return true;
    // At 3,000,000 of 4,000,000 bytes this gives 75. The product is formed in 64 bits, so large
    // files do not overflow, and an empty file divides by 1.
    progress.SetPos(static_cast<int>(static_cast<uint64_t>(done) * 100 / (size ? size : 1)));
    return !progress.CheckCancel();
  });
}

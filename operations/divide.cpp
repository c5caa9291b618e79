#include "operations/divide.h"

#include <sys/stat.h>

#include <ctime>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/playback/play_stream.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/unsupported.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

constexpr int kMsgWriteProtected = 10044, kMsgNoNumber = 10334, kMsgAskMany = 10336, kMsgConfirm = 10033;
constexpr int kMsgDiskFull = 10040, kMsgWriteFailed = 10076;
constexpr int kTitleDivide = 10074, kTextDivide = 5;
constexpr int kListPc = 2;
constexpr size_t kPiece = 0x10000;

std::unique_ptr<CDivide> g_instance;

// The file error as the user sees it: the disk is full, or it could not be written.
void ShowWriteError() {
  int id = orv::MessageIdForSystemError(orv::LastError());
  ShowErrorMessage(id == kMsgDiskFull ? kMsgDiskFull : kMsgWriteFailed);
}

}  // namespace

namespace divide {

Framing FramingFor(int codecKind, int mode) {
  if (codecKind == kCodecTrc && mode == kModeSP) return {506, 22};
  if (codecKind == kCodecStrc && mode == kModeSP) return {506, 22};
  if (codecKind == kCodecStrc && mode == kModeHQ) return {480, 48};
  if (codecKind == kCodecStrc && mode != kModeFQ) return {506, 22};
  return {};
}

std::vector<uint8_t> FrameTail(const std::vector<uint8_t>& tail, int codecKind, int mode) {
  Framing framing = FramingFor(codecKind, mode);
  if (framing.trailer == 0) return tail;
  const size_t size = tail.size(), payload = static_cast<size_t>(framing.payload),
               trailer = static_cast<size_t>(framing.trailer);
  std::vector<uint8_t> out;
  out.reserve(size);
  size_t d = 0;
  for (int k = 0; d < size; ++k) {
    // A trailer where a payload should begin is the source's own: skip it.
    if (tail[d] >= 0xC0) d = std::min(size, d + trailer);
    size_t n = std::min(payload, size - d);
    out.insert(out.end(), tail.begin() + static_cast<ptrdiff_t>(d), tail.begin() + static_cast<ptrdiff_t>(d + n));
    d += n;
    if (d >= size) break;
    size_t m = std::min(trailer, size - d);
    if (k % 32 == 0 || k % 32 == 31)
      out.insert(out.end(), trailer, 0xFF);
    else
      out.insert(out.end(), tail.begin() + static_cast<ptrdiff_t>(d), tail.begin() + static_cast<ptrdiff_t>(d + m));
    d += m;
  }
  return out;
}

void AddSeconds(CVoiceInfo& date, int seconds) {
  std::tm t{};
  t.tm_year = date.m_nYear - 1900;
  t.tm_mon = date.m_nMonth - 1;
  t.tm_mday = date.m_nDay;
  t.tm_hour = date.m_nHour;
  t.tm_min = date.m_nMinute;
  t.tm_sec = date.m_nSecond + seconds;
  t.tm_isdst = -1;
  std::mktime(&t);
  date.m_nYear = t.tm_year + 1900;
  date.m_nMonth = t.tm_mon + 1;
  date.m_nDay = t.tm_mday;
  date.m_nHour = t.tm_hour;
  date.m_nMinute = t.tm_min;
  date.m_nSecond = t.tm_sec;
}

}  // namespace divide

CDivide* CDivide::GetInstance() {
  if (!g_instance) g_instance.reset(new CDivide());
  return g_instance.get();
}

void CDivide::DeleteInstance() { g_instance.reset(); }

CDivide::CDivide() {
  m_strWorkFolder = ::GetWorkFolder(0) + "Orvatell/Divide/";
  m_strBackupFolder = m_strWorkFolder + "Backup/";
  CreateFolderTree(m_strBackupFolder);
  CUndoManager::GetInstance()->SetOwner(kUndoDivide, this);
}

CDivide::~CDivide() {
  CUndoManager::GetInstance()->RemoveOwner(this);
  DeleteFolderTree(m_strWorkFolder);
}

void CDivide::Reset() {
  m_head.clear();
  m_head.shrink_to_fit();
  m_tail.clear();
  m_tail.shrink_to_fit();
  m_bCut = false;
}

bool CDivide::ReadHeadAndTail() {
  media::CardFileReader reader;
  if (!reader.Open(m_strCutPath)) return false;
  try {
    m_head.resize(static_cast<size_t>(m_split.headerSize));
    m_head.resize(reader.Read(m_head.data(), m_head.size()));
    if (!reader.SeekTo(int64_t(m_split.headerSize) + m_split.splitOffset)) return false;
    // Everything behind the split point, to the end of the file (a file
    // shorter than its record says ends the read; one longer keeps its rest).
    // Room for the record's tail and one piece more, so that the read that
    // finds the end needs no second buffer.
    const size_t expected = std::max<size_t>(static_cast<size_t>(std::max(m_split.bytesAfter, 0)), kPiece);
    m_tail.clear();
    m_tail.reserve(expected + kPiece);
    m_tail.resize(expected);
    size_t have = 0;
    for (;;) {
      if (have == m_tail.size()) m_tail.resize(m_tail.size() + kPiece);
      size_t got = reader.Read(m_tail.data() + have, m_tail.size() - have);
      if (got == 0) break;
      have += got;
    }
    m_tail.resize(have);
  } catch (const orv::MessageIdError&) {
    return false;
  }
  return static_cast<int>(m_head.size()) == m_split.headerSize;
}

bool CDivide::WriteNewPart() {
  // The record's audio behind the split point (what lies past it stays in
  // the tail only for the undo).
  size_t size = std::min(m_tail.size(), static_cast<size_t>(std::max(m_split.bytesAfter, 0)));
  std::vector<uint8_t> framed;
  const uint8_t* audio = m_tail.data();
  if (divide::FramingFor(m_record.m_nCodecKind, m_record.m_nMode).trailer) {
    framed = divide::FrameTail(std::vector<uint8_t>(m_tail.begin(), m_tail.begin() + static_cast<ptrdiff_t>(size)),
                               m_record.m_nCodecKind, m_record.m_nMode);
    audio = framed.data();
    size = framed.size();
  }
  media::CardFileWriter writer;
  if (!writer.Create(m_strNewPath) || !writer.Write(m_head.data(), m_head.size()) || !writer.Write(audio, size) ||
      !writer.Commit())
    return false;
  media::SetCardFileAttributes(m_strNewPath);
  return true;
}

bool CDivide::UpdateIndex() {
  CVoiceFolder& f = *m_pFolder;
  const SplitPoint& s = m_split;
  const int kind = m_record.m_nCodecKind, mode = m_record.m_nMode;
  const bool g726 = kind == kCodecG726;
  bool ok = true;
  // The first part.
  ok &= f.SetDataSize(s.fileNumber, kind == kCodecAdpcm2 ? s.headerSize + s.splitOffset : s.splitOffset) != 0;
  if (g726) {
    ok &= f.SetNextFile(s.fileNumber, 0) != 0;
    if (s.cutFile) ok &= f.SetG726Layout(s.fileNumber, mode, s.splitOffset) != 0;
    ok &= f.SetEntryType(s.fileNumber, s.fileNumber == m_nNumber ? 0 : 3) != 0;
  }
  ok &= f.SetLength(m_nNumber, s.msBefore) != 0;

  // The new part.
  CVoiceInfo part = m_record;
  part.m_nLength = s.msAfter;
  part.m_nDataSize = s.bytesAfter;
  part.m_nChainBytes = int64_t(s.headerSize) + s.bytesAfter;
  if (s.cutFile) {
    part.m_nNextFile = m_cutRecord.m_nNextFile;
  } else {
    CVoiceInfo existing;
    f.GetInfo(s.newNumber, existing);
    part.m_nNextFile = existing.m_nNextFile;
  }
  if (s.cutFile) ok &= f.AddEntry(s.newNumber, part, 0) != 0;
  if (kind == kCodecAdpcm2)
    ok &= f.SetDataSize(s.newNumber, s.headerSize + s.bytesAfter) != 0;
  else if (s.cutFile)
    ok &= f.SetDataSize(s.newNumber, s.bytesAfter) != 0;
  if (g726) {
    if (s.cutFile) {
      ok &= f.SetG726Layout(s.newNumber, mode, s.bytesAfter) != 0;
      ok &= f.SetNextFile(s.newNumber, m_cutRecord.m_nNextFile) != 0;
    } else {
      // The chain file that becomes the new recording takes the texts as
      // the card stores them.
      ok &= f.SetTexts(s.newNumber, m_record) != 0;
    }
  }
  // The whole length goes into the new part's first record before the
  // order file is rebuilt for the last time: its total counts it.
  ok &= f.SetLength(s.newNumber, s.msAfter) != 0;
  if (m_record.m_nYear != 0) {
    CVoiceInfo date = m_record;
    divide::AddSeconds(date, s.msBefore / 1000);
    ok &= f.SetDate(s.newNumber, date.m_nYear, date.m_nMonth, date.m_nDay, date.m_nHour, date.m_nMinute,
                    date.m_nSecond) != 0;
  }
  if (g726) {
    ok &= f.SetEntryType(s.newNumber, part.m_nNextFile ? 1 : 0) != 0;
    // The new file's entry was added at the end of the table: the files
    // after it in its chain (from the cut file's next on) move behind it,
    // so that the chain's entries follow each other from first to last.
    if (s.cutFile && m_cutRecord.m_nNextFile)
      ok &= f.MoveEntry(f.RawIndexOf(m_cutRecord.m_nNextFile), f.RawIndexOf(s.newNumber)) != 0;
  }
  // The new recording stands directly behind the divided one.
  if (auto* card = dynamic_cast<CSdVoiceFolder*>(&f)) {
    int from = card->PositionOf(s.newNumber), to = card->PositionOf(m_nNumber) + 1;
    if (from > to) {
      card->BeginOrder();
      for (int p = from; p > to; --p) card->MoveOrder(p, p + 1);  // 1-based: exchange with the one above
      ok &= card->CommitOrder() != 0;
    }
  }
  return ok;
}

bool CDivide::HasRoom() {
  // The new file (the header and the tail; none when a G.726 chain divides
  // at a file boundary), the index files written anew and the journal; the
  // old file is cut only afterwards.
  struct stat st {};
  std::vector<int64_t> files;
  if (m_split.cutFile) {
    const int64_t cutFile = ::stat(m_strCutPath.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    const int64_t tail = std::max<int64_t>(m_split.bytesAfter, cutFile - m_split.headerSize - m_split.splitOffset);
    files.push_back(m_split.headerSize + std::max<int64_t>(tail, 0));
  }
  return media::HasRoomForFolderChange(m_strFolderPath, files, m_split.newNumber);
}

int CDivide::Divide(const DivideRequest& r) {
  Reset();
  if (!r.folder || !r.drive || r.seconds <= r.barMinimum || r.seconds >= r.barMaximum || r.listKind == kListPc)
    return 0;
  if (r.drive->IsRecorder()) return 0;
  m_strCardRoot = r.drive->GetRootPath();
  if (r.drive->IsWriteProtected()) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  if (CheckUnsupportedFiles(VoiceRows{{r.folder, r.number, r.folder->PositionOf(r.number)}})) return 0;
  m_pFolder = r.folder;
  m_nNumber = r.number;
  m_nListRow = r.listRow;
  m_nPosition = r.folder->PositionOf(r.number);
  r.folder->GetInfo(r.number, m_record);
  if (r.folder->IsProtected(r.number)) return 0;

  int freeNumber = r.folder->AllocateNumber(), stored = r.folder->GetStoredCount();
  if ((freeNumber > 99 || stored + 1 > 99) && m_record.m_nCodecKind == kCodecAdpcm2) {
    if (r.drive->GetKind() == kDriveSdCard) {
      ShowErrorMessage(kMsgNoNumber);
      return 0;
    }
    if (r.drive->GetKind() == kDriveRemovable &&
        orv::ShowMessageBoxId(kMsgAskMany, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return 0;
  }
  if (freeNumber < 1) {
    ShowErrorMessage(kMsgNoNumber);
    return 0;
  }
  if (orv::ShowMessageBoxId(kMsgConfirm, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;

  CUndoManager::GetInstance()->Discard();
  DeleteFolderTree(m_strBackupFolder);
  bool saved = CUndoManager::GetInstance()->BackupFolderIndex(r.folder, m_strBackupFolder);

  // Where the division falls.
  std::unique_ptr<CVoiceStream> stream = CreatePlayStreamFor(m_record.m_nCodecKind);
  if (!stream) return 0;
  CVoiceItem item;
  item.m_strPath = m_strCardRoot;
  item.m_pFolder = r.folder;
  item.m_nNumber = r.number;
  item.m_info = m_record;
  stream->Init(item);
  m_split = SplitPoint{};
  if (!stream->GetRange(r.seconds * 1000, m_split)) return 0;
  stream.reset();
  m_strFolderPath = r.folder->GetPath(m_record.m_bStaged);
  RemoveTrailingBackslash(m_strFolderPath);
  m_strCutPath = media::CardEntryPath(m_strFolderPath, media::VoiceFileName(m_split.fileNumber));
  m_strNewPath = m_strFolderPath + "/" + media::VoiceFileName(m_split.newNumber);
  r.folder->GetInfo(m_split.fileNumber, m_cutRecord);

  // Room for everything the divide writes, before it writes anything.
  if (!HasRoom()) {
    ShowErrorMessage(kMsgDiskFull);
    return 0;
  }

  std::unique_ptr<IProgress> progress = CreateProgress(nullptr, false);
  if (progress) {
    progress->SetTitle(orv::LoadStr(kTitleDivide));
    progress->SetMessage(orv::LoadStr(kTextDivide));
    // Two steps on one bar: the new file, then the index change.
    progress->SetRange(0, 100);
    progress->SetCountRange(0, 2);
    progress->SetFileIndex(0);
    progress->SetPos(0);
  }
  auto fail = [&](bool tell) {
    // Nothing reached the index files: the new file goes, and the card is
    // as it was (taking it back needs no room).
    if (tell) ShowWriteError();
    if (m_split.cutFile) media::RemoveCardAudio(m_strNewPath);
    m_pFolder->Reload();
    if (progress) progress->Close();
    Reset();
    return 0;
  };
  if (m_split.cutFile) {
    // The new file first: until the index lists it, it is not there for
    // anyone, and the old file is still whole.
    if (!ReadHeadAndTail() || !WriteNewPart()) return fail(true);
    if (progress) progress->SetPos(100);
    if (progress && progress->CheckCancel()) return fail(false);
  }
  if (progress) {
    progress->SetFileIndex(1);
    progress->SetPos(0);
  }
  {
    // The index changes and the cut of the old file are one change: the
    // old file is cut once both index files are in place, and a failed cut
    // takes them back.
    CFolderWriteBatch batch(r.folder);
    bool ok = UpdateIndex();
    auto* card = dynamic_cast<CSdVoiceFolder*>(r.folder);
    if (m_split.cutFile && card)
      card->CutAudioOnCommit(m_split.fileNumber, int64_t(m_split.headerSize) + m_split.splitOffset);
    if (!ok) batch.Abandon();
    if (!ok || !batch.Commit()) return fail(true);
  }
  m_bCut = m_split.cutFile != 0;
  if (progress) {
    progress->SetPos(100);
    orv::Clock().SleepMs(200);
    progress->Close();
  }
  if (saved)
    CUndoManager::GetInstance()->SetType(kUndoDivide);
  else
    Reset();
  return 1;
}

bool CDivide::Undo() {
  // The cut file gets its tail back and the index its backup as one
  // change: the tail is appended once the journal says how to cut it back,
  // and a failure or a kill before both index files are back cuts it back.
  // The new file goes with its record.
  const int64_t at = int64_t(m_split.headerSize) + m_split.splitOffset;
  auto adjust = [&](int, media::FolderChange& change) {
    if (!m_bCut) return;
    change.cuts.push_back({m_strCutPath, at, false});
    change.beforeFiles = [&] {
      std::optional<unsigned> attributes = orv::GetFileAttributesOf(m_strCutPath);
      orv::SetFileAttributesOf(m_strCutPath, orv::kAttrNormal);
      media::CardFileWriter writer;
      bool ok = writer.OpenInPlace(m_strCutPath) && writer.SeekTo(at) && writer.Write(m_tail.data(), m_tail.size()) &&
                writer.TruncateHere() && writer.Commit();
      const int error = orv::LastError();
      if (attributes) orv::SetFileAttributesOf(m_strCutPath, *attributes);
      orv::SetLastError(error);
      return ok;
    };
  };
  if (!RestoreCardFolders(m_strCardRoot, m_strBackupFolder, {m_pFolder.Number()}, adjust)) {
    if (m_pFolder) m_pFolder->Reload();
    return false;
  }
  if (m_pFolder) m_pFolder->Reload();
  Reset();
  return true;
}

void CDivide::Discard() {
  DeleteFolderTree(m_strBackupFolder);
  Reset();
}

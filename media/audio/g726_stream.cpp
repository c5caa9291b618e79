/*
 * Presents a chain of card files as one continuous run of blocks for reading, writing and
 * splitting. Positions are byte offsets over the whole chain, sync words included; FindFile turns
 * one into a file and a place within it, and OpenAt and GetRange build on that. A recording is
 * written by StartWrite, then Write, which rolls over to a new file at the limit, then Finish;
 * Delete takes an unfinished chain back. m_nBytes and m_nCurrent serve both directions, so reading
 * and writing must not be mixed.
 */
#include "media/audio/g726_stream.h"

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/commit_journal.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"

namespace {
constexpr int kMsgCannotOpen = 10058;
constexpr int kMsgNoNumber = 10030;
constexpr int kMsgCannotRestore = 10015;
constexpr uint8_t kSyncLP[4] = {0xFF, 0xF0, 0x66, 0x00};
constexpr uint8_t kSyncSP[4] = {0xFF, 0xF0, 0xCA, 0x00};

// The message for the last system error, or "cannot be read or written".
void ShowLastFileError() {
  int id = orv::MessageIdForSystemError(orv::LastError());
  ShowErrorMessage(id ? id : orv::kMsgAccessDenied);
}
}  // namespace

int CG726Stream::Init(CVoiceItem& item) {
  m_pItem = &item;
  const bool lp = item.m_info.m_nMode == kModeLP;
  // A block is the 4-byte sync word plus 200 or 400 bytes of codes and lasts 100 ms, as 404 bytes
  // at 4040 a second show. The file limit is therefore 1028160 bytes in LP and 2036160 otherwise.
  m_nBlockSize = lp ? 204 : 404;
  m_dByteRate = lp ? 2040 : 4040;
  m_nSampleRate = 8000;
  m_nFileLimit = int64_t{m_nBlockSize} * kBlocksPerFile;
  m_nFirst = m_nCurrent = item.m_nNumber;
  m_strPath = VoicePathOf(m_nFirst);
  m_nEnd = item.m_info.m_nChainBytes;
  // With both counters at 0, a Read without a Seek before it opens the chain at its start.
  m_nPosition = m_nChainOffset = m_nBytes = 0;
  m_strBackupFolder = GetWorkFolder(0) + "Orvatell/G726Data/Backup/";
  return m_nSampleRate;
}

int CG726Stream::RateToMode(int /*rate*/) { return kModeSP; }
int CG726Stream::ModeToRate(int /*mode*/) { return 8000; }

int CG726Stream::FindFile(int64_t offset, bool stopAtFileEnd, int& number, CVoiceInfo& format, int64_t& inFile,
                          int64_t& fileStart) {
  if (!m_pItem || !m_pItem->m_pFolder || offset < 0) return 0;
  number = m_nFirst;
  fileStart = 0;
  std::bitset<kMaxLinks + 1> seen;
  for (int links = 0;; ++links) {
    // A link outside 1 to 999 ends the search silently; it also keeps the bitset index below in
    // range.
    if (number < 1 || number > kMaxLinks) return 0;
    // A chain that comes back to one of its files would play forever.
    if (seen.test(static_cast<size_t>(number)) || links >= kMaxLinks) {
      orv::ShowMessageBox("Link ptr error\n");
      return 0;
    }
    seen.set(static_cast<size_t>(number));
    format = CVoiceInfo();
    m_pItem->m_pFolder->GetFormat(number, format);
    const int64_t size = std::max(format.m_nDataSize, 0);
    // The flag decides who owns an offset on a file boundary. With files of 1000 and 500 bytes,
    // offset 1000 is byte 0 of the second file when reading, but the end of the first when
    // stopAtFileEnd is set, as GetRange needs to see the boundary.
    if (stopAtFileEnd ? offset <= size : offset < size) {
      inFile = offset;
      return 1;
    }
    offset -= size;
    fileStart += size;
    if (format.m_nNextFile == 0) return 0;
    number = format.m_nNextFile;
  }
}

int CG726Stream::OpenAt(int64_t offset) {
  int number = 0;
  CVoiceInfo format;
  int64_t inFile = 0, fileStart = 0;
  if (!FindFile(offset, false, number, format, inFile, fileStart)) return 0;
  m_reader.Close();
  m_strPath = VoicePathOf(number);
  if (m_strPath.empty() || !m_reader.Open(m_strPath)) {
    int error = orv::LastError();
    // A busy file gives 0 without a message; other errors are shown.
    if (error != EBUSY && error != ETXTBSY) ShowErrorMessage(kMsgCannotOpen);
    return 0;
  }
  if (!m_reader.SeekTo(int64_t{format.m_nHeaderSize} + inFile)) {
    m_reader.Close();
    return 0;
  }
  // Set only after the seek has worked, so that m_nBytes and m_nChainOffset describe a file that
  // is really open. m_nChainOffset is where the next file of the chain begins.
  m_nCurrent = number;
  m_nChainOffset = fileStart + format.m_nDataSize;
  m_nBytes = format.m_nDataSize - inFile;
  return 1;
}

int CG726Stream::StartRead(int ms) { return Seek(ms); }

int CG726Stream::Seek(int ms) {
  int64_t p = ReadPosition(ms);
  if (p > m_nEnd) return 0;
  m_nPosition = p;
  return OpenAt(p);
}

int CG726Stream::Read(uint8_t* buffer, int /*fillTrailer*/) {
  // The current file is used up, so the search runs again from the chain offset of its end, which
  // lands on byte 0 of the next file. Past the last file OpenAt fails and the read ends with 0.
  if (m_nBytes <= 0 && !OpenAt(m_nChainOffset)) return 0;
  size_t got = m_reader.Read(buffer, static_cast<size_t>(std::min<int64_t>(m_nBlockSize, m_nBytes)));
  m_nBytes -= static_cast<int64_t>(got);
  // m_nBytes drops by what was read from the file, but the caller gets no more than is left up to
  // m_nEnd.
  int64_t count = std::clamp<int64_t>(m_nEnd - m_nPosition, 0, static_cast<int64_t>(got));
  m_nPosition += count;
  return static_cast<int>(count);
}

void CG726Stream::Close() { m_reader.Close(); }

int CG726Stream::Backup() {
  m_bIndexWasAbsent = false;
  DeleteFolderTree(m_strBackupFolder);
  if (!CreateFolderTree(m_strBackupFolder)) return 0;
  const std::string folder = m_pItem->m_pFolder->GetPath(m_pItem->m_info.m_bStaged);
  for (const char* name : {media::kPlmName, media::kTkmName}) {
    std::string source = media::CardEntryPath(folder, name);
    if (name == media::kTkmName && !FileExists(source)) {
      // Restore needs this to tell an index that the write created, which it must remove, from one
      // whose copy is missing.
      m_bIndexWasAbsent = true;  // a folder without recordings may have none yet
      continue;
    }
    std::vector<uint8_t> bytes;
    if (!media::ReadWholeFile(source, bytes) ||
        !media::ReplaceCardFile(m_strBackupFolder + name, bytes.data(), bytes.size()))
      return 0;
  }
  return 1;
}

int CG726Stream::Restore() {
  int result = 1;
  const std::string folder = m_pItem->m_pFolder->GetPath(m_pItem->m_info.m_bStaged);
  for (const char* name : {media::kPlmName, media::kTkmName}) {
    std::string backup = m_strBackupFolder + name, target = media::CardEntryPath(folder, name);
    if (!FileExists(backup)) {
      if (name == media::kTkmName && m_bIndexWasAbsent && FileExists(target)) {
        orv::SetFileAttributesOf(target, orv::kAttrNormal);
        ::unlink(target.c_str());
      }
      continue;
    }
    auto attributes = orv::GetFileAttributesOf(target);
    // Attributes that cannot be read count as read-only, which skips the last step for that file.
    bool wasReadOnly = !attributes || (*attributes & orv::kAttrReadOnly);
    orv::SetFileAttributesOf(target, orv::kAttrNormal);
    std::vector<uint8_t> bytes;
    if (!media::ReadWholeFile(backup, bytes) || !media::ReplaceCardFile(target, bytes.data(), bytes.size())) {
      MessageBoxWithPath(kMsgCannotRestore, target);
      result = 0;
      // Goes on to the other file, so one failure does not keep both from being put back.
      continue;
    }
    if (!wasReadOnly) SetFileReadOnly(target, 0);
  }
  return result;
}

bool CG726Stream::CreateFile(int number) {
  std::string path = VoicePathOf(number);
  if (path.empty() || !m_writer.Create(path)) {
    ShowErrorMessage(kMsgCannotOpen);
    return false;
  }
  m_strPath = path;
  // Noted only once the file could be created, so Delete does not remove a file this chain did not
  // make.
  m_written.push_back(number);
  m_nBytes = 0;
  return true;
}

bool CG726Stream::CommitCurrent() {
  if (!m_writer.Commit()) return false;
  unsigned attributes = orv::kAttrArchive | orv::kAttrHidden;
  if (m_pItem->m_info.m_bProtected) attributes |= orv::kAttrReadOnly;
  // The attributes come after the commit, when the file is in place under m_strPath, which
  // CreateFile set.
  orv::SetFileAttributesOf(m_strPath, attributes);
  return true;
}

int CG726Stream::StartWrite() {
  m_written.clear();
  m_nBytes = m_nEarlierBytes = 0;
  m_nStarted = 0;
  m_nCurrent = m_nFirst;
  if (!m_pItem || !m_pItem->m_pFolder) {
    ShowErrorMessage(kMsgCannotOpen);
    return 0;
  }
  // The chain's index entries are written together when it is finished:
  // the batch writes the index files whole or not at all, so nothing needs
  // saving. A folder that writes every change at once has its index files
  // saved first; without them a failed write could not be undone.
  m_bIndexWasAbsent = false;
  m_bBatch = m_pItem->m_pFolder->BeginWrites() != 0;
  m_bBackedUp = !m_bBatch;
  if (m_bBackedUp && !Backup()) {
    ShowLastFileError();
    DeleteFolderTree(m_strBackupFolder);
    m_bBackedUp = false;
    return 0;
  }
  if (!CreateFile(m_nFirst)) {
    // Closes the batch opened above; left open, it would outlive this failed start.
    if (m_bBatch) m_pItem->m_pFolder->AbandonWrites();
    m_bBatch = false;
    DeleteFolderTree(m_strBackupFolder);
    m_bBackedUp = false;
    return 0;
  }
  return 1;
}

int CG726Stream::RollOver() {
  CVoiceInfo& info = m_pItem->m_info;
  CVoiceFolder* folder = m_pItem->m_pFolder;
  info.m_nChainBytes = info.m_nDataSize = static_cast<int>(m_nBytes);
  info.m_nHeaderSize = info.m_nNextFile = 0;
  // A later file gets its own length in ms: a full SP file gives 2036160 * 100 / 404 = 504000. The
  // first file's entry stands for the whole recording, and Finish sets its length once the total
  // is known.
  if (m_nCurrent != m_nFirst) info.m_nLength = static_cast<int>(m_nBytes * 100 / m_nBlockSize);
  if (!CommitCurrent()) media::ThrowFileError();
  // The entry is added with no next file, and the link is set below once a number has been
  // allocated. Type 1 marks the chain's first file, 2 a middle one.
  if (!folder->AddEntry(m_nCurrent, info, m_nCurrent == m_nFirst ? 1 : 2)) return 0;
  int next = folder->AllocateNumber();
  if (next <= 0) {
    ShowErrorMessage(kMsgNoNumber);
    return 0;
  }
  info.m_nNextFile = next;
  if (!folder->SetNextFile(m_nCurrent, next)) return 0;
  ++m_nStarted;
  // Must come before CreateFile, which sets m_nBytes back to 0.
  m_nEarlierBytes += m_nBytes;
  m_nCurrent = next;
  return CreateFile(next) ? 1 : 0;
}

int CG726Stream::Write(const uint8_t* data, int bytes) {
  if (!m_writer.IsOpen() || bytes < 0) return 0;
  // Checked before the block is written, so a recording that fills a file exactly does not start
  // an empty one after it.
  if (m_nBytes >= m_nFileLimit && !RollOver()) return 0;
  const uint8_t* sync = m_pItem->m_info.m_nMode == kModeLP ? kSyncLP : kSyncSP;
  if (!m_writer.Write(sync, 4) || !m_writer.Write(data, static_cast<size_t>(bytes))) media::ThrowFileError();
  // Counts the sync word too, because sizes, offsets and the file limit are all in whole blocks of
  // 204 or 404 bytes.
  m_nBytes += 4 + bytes;
  return 1;
}

int CG726Stream::Finish() {
  if (!m_writer.IsOpen() || !CommitCurrent()) return 0;
  CVoiceInfo& info = m_pItem->m_info;
  CVoiceFolder* folder = m_pItem->m_pFolder;
  info.m_nHeaderSize = info.m_nNextFile = 0;
  int type = kEntrySingle;
  // Without a rollover the item's sizes and length stay as the caller set them, and the entry is a
  // single file.
  if (m_nStarted > 0) {
    info.m_nChainBytes = info.m_nDataSize = static_cast<int>(m_nBytes);
    info.m_nLength = static_cast<int>(m_nBytes * 100 / m_nBlockSize);
    type = kEntryChainLast;
  }
  if (!folder->AddEntry(m_nCurrent, info, type)) return 0;
  // The first file's entry gets the length of the whole chain: 2036160 earlier bytes plus 4040 in
  // the last SP file make 505000 ms.
  if (!folder->SetLength(m_nFirst, static_cast<int>((m_nEarlierBytes + m_nBytes) * 100 / m_nBlockSize))) return 0;
  folder->Rebuild();
  if (m_bBatch) {
    // Cleared before the commit, so that a Delete after a failed commit reloads the folder instead
    // of abandoning a batch that has already been handed over.
    m_bBatch = false;
    if (!folder->CommitWrites()) return 0;
  }
  DeleteFolderTree(m_strBackupFolder);
  m_bBackedUp = false;
  return 1;
}

int CG726Stream::Delete() {
  m_reader.Close();
  // Asked before Abandon, so the loop can still tell a current file that was being written from
  // one already committed, which has to be removed.
  const bool currentOpen = m_writer.IsOpen();
  m_writer.Abandon();
  for (int number : m_written) {
    if (number == m_nCurrent && currentOpen) continue;  // never put in place
    media::RemoveCardAudio(VoicePathOf(number));
  }
  m_written.clear();
  if (m_pItem && m_pItem->m_pFolder) {
    if (m_bBatch) {
      // Nothing of the chain reached the index files: drop it from memory.
      m_bBatch = false;
      m_pItem->m_pFolder->AbandonWrites();
    } else {
      // The index files as the card holds them: put back from their copy
      // when this chain wrote them entry by entry.
      if (m_bBackedUp) Restore();
      m_pItem->m_pFolder->Reload();
    }
    m_bBackedUp = false;
  }
  return 1;
}

int CG726Stream::GetRange(int ms, SplitPoint& split) {
  int64_t p = ReadPosition(ms);
  if (p > m_nEnd) return 0;
  int number = 0;
  CVoiceInfo format;
  int64_t inFile = 0, fileStart = 0;
  if (!FindFile(p, true, number, format, inFile, fileStart)) return 0;
  // On a boundary between two files nothing has to be cut: the second part simply starts with the
  // next file. Inside a file a new number is allocated for the bytes after the split.
  const bool atFileEnd = inFile >= format.m_nDataSize;
  if (atFileEnd && format.m_nNextFile == 0) return 0;  // the end of the recording
  m_nPosition = p;
  split.fileNumber = number;
  split.headerSize = format.m_nHeaderSize;
  split.splitOffset = static_cast<int32_t>(inFile);
  split.msBefore = MsForBytes(p);
  split.msAfter = m_pItem->m_info.m_nLength - split.msBefore;
  if (atFileEnd) {
    split.cutFile = 0;
    split.newNumber = format.m_nNextFile;
  } else {
    split.cutFile = 1;
    split.newNumber = m_pItem->m_pFolder->AllocateNumber();
    split.bytesAfter = static_cast<int32_t>(format.m_nDataSize - inFile);
  }
  return 1;
}

int64_t CG726Stream::SizeForMs(int ms) {
  // Adds 1024 bytes for each file begun, rounding up by 504 s: 504000 ms counts as one file,
  // 504001 ms as two, and zero or negative times as none.
  return SplitPosition(ms) + (int64_t{std::max(ms, 0)} + 503999) / 504000 * 1024;
}

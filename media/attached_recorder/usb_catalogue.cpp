/*
 * Lists the files of an attached recorder, describes them, streams their data, and adds, deletes
 * and protects them, all through one transport. The base class keeps the counts, entries and
 * transfer state and turns exceptions into an abort and a return value; the V1 and V2 classes
 * supply the sector layouts and block handling of the old and new generations. SetGeneration comes
 * first, LoadFolder must fill a folder before GetInfo or StartRead can use it, and StartRead must
 * succeed before Read delivers anything.
 */
#include "media/attached_recorder/usb_catalogue.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "foundation/messages.h"
#include "media/card/index_text.h"
#include "media/attached_recorder/usb_transport.h"
#include "platform/errors/errors.h"

using orv::MessageIdError;

namespace {
// Shown when starting a transfer fails with an exception that carries no message id of its own.
constexpr int kMsgException = 10113;
// Distance in bytes between records in a record sector; three of them take 504 bytes.
constexpr size_t kRecordSize = 168;
constexpr int kPaceBlocks = 960;
// The text part of a title block; the two kind bytes follow directly after it.
constexpr size_t kTitleBytes = 32;
constexpr size_t kStoredTextChars = 34;

// Being noreturn, it lets the voting functions end without a value when no two copies agree.
[[noreturn]] void BadValue() { throw MessageIdError(usb::kMsgRecorderError); }

// Takes the value that at least two of three copies share, the copies lying back to back. Copies
// 5, 7, 7 give 7; copies 5, 6, 7 have no majority and throw.
template <typename T>
T VoteOf(const uint8_t* copies, T (*load)(const uint8_t*)) {
  const size_t n = sizeof(T);
  T c0 = load(copies), c1 = load(copies + n), c2 = load(copies + 2 * n);
  if (c0 == c1) return c0;
  if (c1 == c2) return c1;
  if (c2 == c0) return c2;
  BadValue();
}

uint8_t Load8(const uint8_t* p) { return p[0]; }
// Low byte first whatever the host's byte order: 34 12 gives 0x1234.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before the shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t Load32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// The result points into the caller's buffer, so it must be used before that sector is read again.
const uint8_t* VoteBlock(const uint8_t* copies, size_t n) {
  const uint8_t *c0 = copies, *c1 = copies + n, *c2 = copies + 2 * n;
  if (std::memcmp(c0, c1, n) == 0) return c0;
  if (std::memcmp(c1, c2, n) == 0) return c1;
  if (std::memcmp(c2, c0, n) == 0) return c2;
  BadValue();
}

// Values read from a recorder can yield a negative or huge size; it becomes 0 or INT_MAX instead
// of wrapping.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); }

// The first n characters of a UTF-8 text.
void CutChars(std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes, 10xxxxxx, do not count as characters, so the cut falls on a lead byte.
    // Cutting "aéb" to 2 characters stops at the b and keeps 3 bytes; a shorter text stays as it
    // is.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == n) {
      text.resize(i);
      return;
    }
  }
}

}  // namespace

uint8_t CMajorityVote::Vote8(const uint8_t* copies) { return VoteOf<uint8_t>(copies, Load8); }
uint16_t CMajorityVote::Vote16(const uint8_t* copies) { return VoteOf<uint16_t>(copies, Load16); }
uint32_t CMajorityVote::Vote32(const uint8_t* copies) { return VoteOf<uint32_t>(copies, Load32); }
// The vote is on whole blocks, not single bytes: if each copy has a different damaged byte, no two
// match and the vote throws.
const uint8_t* CMajorityVote::Vote34(const uint8_t* copies) { return VoteBlock(copies, 34); }
const uint8_t* CMajorityVote::Vote38(const uint8_t* copies) { return VoteBlock(copies, 38); }

template <size_t N>
const uint8_t* CUsbSector<N>::At(size_t offset, size_t size) const {
  // Written as a subtraction because offset + size could wrap around. For N = 512, offset 500
  // leaves 12 bytes, so a request for 114 throws.
  if (offset > N || size > N - offset) BadValue();
  return m_bytes.data() + offset;
}

// At is defined in this source file, so the sizes used elsewhere must be instantiated here; a new
// sector size needs a line of its own.
template class CUsbSector<512>;
template class CUsbSector<1024>;
template class CUsbSector<1536>;

namespace usb {

// Offsets count 32-byte units. For generation 10, start 4, end 20 and 3 clusters the size is 16 *
// 32 + 2048 * 2 = 4608. The end may lie below the start when there are several clusters; the first
// term is then negative and the sum still holds.
int64_t OldDataSize(int generation, int startOffset, int endOffsetPlusOne, int clusterCount) {
  const int64_t clusterBytes = generation <= 1 ? 1024 : 2048;
  return int64_t{endOffsetPlusOne - startOffset} * 32 + clusterBytes * (int64_t{clusterCount} - 1);
}

// The end offset is inclusive. For type 4, mode 0, offsets 0 to 23 and 2 units this gives 22 * 24
// + 528 = 1056. The unit count is widened before 1 is taken off, so a count of 0 gives -1 units
// rather than a huge number.
int64_t NewDataSize(int recorderType, int modeCode, int startOffset, int endOffset, uint32_t unitCount) {
  int64_t unit = 512, frame = 16;
  // Type 1 keeps 512 and 16 whatever the mode code says.
  if (recorderType != 1) {
    switch (modeCode) {
      case 0:
      case 8: unit = 528, frame = 22; break;
      case 1: unit = 512, frame = 18; break;
      case 2: unit = 512, frame = 24; break;
      case 9: unit = 512, frame = 36; break;
      default: unit = 528, frame = 48; break;
    }
  }
  return frame * (int64_t{endOffset} - startOffset + 1) + unit * (int64_t{unitCount} - 1);
}

// Parts 100 and 20 give 120 for old generation 1, 240 for later old ones, 960 for generation 32
// and 1920 for the other new ones.
int64_t FreeKBytes(bool newGeneration, int generation, int partA, int partB) {
  const int64_t sum = int64_t{partA} + partB;
  if (!newGeneration) return generation >= 2 ? sum * 2 : sum;
  return sum * (generation == 32 ? 8 : 16);
}

// The same mode has a different code per codec kind: kModeSP is 0 for kCodecTrcRecorder, 8 for
// kCodecStrcRecorder and 1 for the rest. A mode that is not named falls to the last code of its
// group.
int ModeCodeOf(int codecKind, int mode) {
  const int code = mode == kModeSP ? 0 : mode == kModeFQ ? 1 : 2;
  if (codecKind == kCodecTrcRecorder) return code;
  if (codecKind == kCodecStrcRecorder) return code + 8;
  return mode == kModeLP ? 0 : mode == kModeSP ? 1 : 2;
}

// The reverse of ModeCodeOf. A code that fits no group leaves mode as the caller had it. The code
// indexes a table and so must not be negative; FillCommon keeps it within 0 to 15.
void KindAndModeOf(int recorderType, int modeCode, int& codecKind, int& mode) {
  codecKind = recorderType;
  if (recorderType == 1) {
    mode = modeCode == 0 ? kModeLP : modeCode == 1 ? kModeSP : kModeHQ;
    return;
  }
  static constexpr int kTrcModes[3] = {kModeSP, kModeFQ, kModeHQ};
  // Codes 0 to 2 mean the same codec on types 4 and 8, so the kind set from the recorder type is
  // replaced here.
  if (modeCode <= 2) {
    codecKind = kCodecTrcRecorder;
    mode = kTrcModes[modeCode];
  } else if (recorderType == 8 && modeCode >= 8 && modeCode <= 10) {
    mode = kTrcModes[modeCode - 8];
  }
}

}  // namespace usb

CUsbCatalogue::CUsbCatalogue(CUsbTransport& transport) : m_transport(transport) {}

CUsbCatalogue::~CUsbCatalogue() = default;

// Sizes, free space and parameter layout depend on both values, so this must run before the first
// header is read.
void CUsbCatalogue::SetGeneration(int generation) {
  m_nGeneration = generation;
  m_nRecorderType = m_transport.GetRecorderType();
}

// The recorder is told to stop before the message is shown.
void CUsbCatalogue::Fail(int id) {
  m_transport.Abort();
  ShowErrorMessage(id);
}

int CUsbCatalogue::Refresh() {
  try {
    m_nFreeKBytes = ClampToInt(ReadHeader());
    return 1;
  } catch (const MessageIdError& error) {
    // Free space from an earlier read must not outlive a failed one.
    m_nFreeKBytes = 0;
    Fail(error.id());
    return 0;
  }
}

// Updates the count without touching the loaded entries, so a folder can have a count while
// nothing in it is loaded. Returns -1 for a bad folder or a failed read, which keeps failure apart
// from an empty folder.
int CUsbCatalogue::ReadFolderCount(int folder) {
  if (folder < 0 || folder >= FolderCount()) return -1;
  try {
    ReadHeader();
    m_nCounts[folder] = DescriptorCount(folder);
    return m_nCounts[folder];
  } catch (const MessageIdError& error) {
    m_nFreeKBytes = 0;
    Fail(error.id());
    return -1;
  }
}

int CUsbCatalogue::LoadFolder(int folder) {
  if (folder < 0 || folder >= FolderCount()) return 0;
  // The loaded count stays 0 until entries and protection flags are complete, so a failure halfway
  // leaves a folder that reads as empty.
  m_nLoaded[folder] = 0;
  m_entries[folder].fill(CUsbEntry{});
  try {
    ReadHeader();
    const int count = DescriptorCount(folder);
    m_nCounts[folder] = count;
    ReadEntries(folder, count);
    // Protection is kept in the header's folder descriptor, not in the file records, so it is
    // added after ReadEntries.
    for (int i = 0; i < count; ++i) m_entries[folder][i].isProtected = DescriptorProtected(folder, i);
    m_nLoaded[folder] = count;
    return 1;
  } catch (const MessageIdError& error) {
    m_entries[folder].fill(CUsbEntry{});
    Fail(error.id());
    return 0;
  }
}

int CUsbCatalogue::DescriptorCount(int folder) const {
  // The count comes from the recorder; the limit keeps it within the fixed entry arrays.
  return std::min<int>(m_header.Byte(DescriptorOffset(folder)), kMaxEntries);
}

int CUsbCatalogue::DescriptorTableSector(int folder) const { return m_header.Word(DescriptorOffset(folder) + 42); }

bool CUsbCatalogue::DescriptorProtected(int folder, int file) const {
  // Eight files share one bit byte, and these bytes lie 3 apart. File 10 uses the second one, at
  // +6, and its bit 2.
  const uint8_t bits = m_header.Byte(DescriptorOffset(folder) + 3 + static_cast<size_t>(file / 8) * 3);
  return (bits >> (file % 8)) & 1;
}

// Reads the fields both generations share; only their offsets differ, and those come from the
// layout. A field that lies outside the sector or has no majority throws, so the entry may be left
// partly filled, and LoadFolder then clears it.
template <size_t N>
void CUsbCatalogue::FillCommon(const CUsbSector<N>& sector, size_t at, const RecordLayout& layout,
                               CUsbEntry& entry) const {
  entry.startSector = sector.Word(at + layout.startSector);
  entry.endSector = sector.Word(at + layout.endSector);
  // Length in seconds: 12 minutes and 5 seconds give 725. GetInfo turns it into milliseconds.
  entry.length = sector.Word(at + layout.minutes) * 60 + sector.Byte(at + layout.seconds);
  entry.year = sector.Word(at + layout.year);
  entry.month = sector.Byte(at + layout.month);
  entry.day = sector.Byte(at + layout.day);
  entry.hour = sector.Byte(at + layout.hour);
  entry.minute = sector.Byte(at + layout.minute);
  entry.modeCode = sector.Byte(at + layout.mode) & 0x0F;
  const uint8_t* title = layout.titleBlock == 38 ? Vote38(sector.At(at + layout.title, 3 * 38))
                                                 : Vote34(sector.At(at + layout.title, 3 * 34));
  // The entry's title is 32 raw bytes with no terminator added, so readers must pass the length
  // along.
  std::memcpy(entry.title, title, kTitleBytes);
  entry.kind[0] = title[32];
  entry.kind[1] = title[33];
}

void CUsbCatalogue::GetInfo(int folder, int file, CVoiceInfo& info) const {
  if (folder < 0 || folder >= kFolders || file < 0 || file >= m_nLoaded[folder]) {
    // A file that is not loaded yields blank info, but the folder title belongs to the caller and
    // survives the reset.
    const std::string folderTitle = info.m_strFolderTitle;
    info = CVoiceInfo();
    info.m_strFolderTitle = folderTitle;
    return;
  }
  const CUsbEntry& entry = m_entries[folder][file];
  const std::string text = media::DecodeStoredZ(reinterpret_cast<const uint8_t*>(entry.title), kTitleBytes);
  info.m_strTitle.clear();
  info.m_strTitle2.clear();
  info.m_strReading.clear();
  const uint8_t k0 = entry.kind[0], k1 = entry.kind[1];
  // These two bytes are the ones BuildParameters sets at 38 and 39: the first marks a title, the
  // second a reading.
  if (k0 == 1 && k1 == 0) {
    info.m_nNameForm = 3;
    const size_t slash = text.find('\\');
    // Without a backslash find gives npos, and substr then takes the whole text. With one, the
    // text is split there and the backslash is dropped.
    info.m_strTitle = text.substr(0, slash);
    if (slash != std::string::npos) info.m_strTitle2 = text.substr(slash + 1);
  } else if (k0 == 0 && k1 == 1) {
    info.m_nNameForm = 4;
    info.m_strReading = text;
  } else {
    info.m_nNameForm = 5;
    info.m_strTitle = text;
  }
  info.m_nLength = entry.length * 1000;
  info.m_nYear = entry.year;
  info.m_nMonth = entry.month;
  info.m_nDay = entry.day;
  info.m_nHour = entry.hour;
  info.m_nMinute = entry.minute;
  info.m_nSecond = 0;
  info.m_bProtected = entry.isProtected;
  info.m_nDataSize = entry.dataSize;
  info.m_nChainBytes = entry.dataSize;
  info.m_nHeaderSize = 0;
  info.m_nNextFile = 0;
  info.m_nReadingMark = kMarkNone;
  info.m_bStaged = 0;
  usb::KindAndModeOf(m_nRecorderType, entry.modeCode, info.m_nCodecKind, info.m_nMode);
}

// Fills the 64-byte block sent after a file's data: date at 0, text at 6, kind at 38 and 39, then
// flag and mode. It also shortens the title and reading in info, so the caller's copy changes.
void CUsbCatalogue::BuildParameters(CVoiceInfo& info, uint8_t* block) const {
  std::memset(block, 0, 64);
  // Year 0 means no date, and the six bytes stay zero. The year goes low byte first: 2005 is D5
  // 07.
  if (info.m_nYear != 0) {
    block[0] = static_cast<uint8_t>(info.m_nYear);
    block[1] = static_cast<uint8_t>(info.m_nYear >> 8);
    block[2] = static_cast<uint8_t>(info.m_nMonth);
    block[3] = static_cast<uint8_t>(info.m_nDay);
    block[4] = static_cast<uint8_t>(info.m_nHour);
    block[5] = static_cast<uint8_t>(info.m_nMinute);
  }
  const bool hasTitle = !info.m_strTitle.empty(), hasReading = !info.m_strReading.empty();
  const std::string* text = nullptr;
  // With just one text present, that one is sent. A reading alone on a generation below 32 sends
  // neither text nor kind mark.
  if (hasTitle != hasReading) {
    if (hasTitle) {
      text = &info.m_strTitle;
      block[38] = 1;
    } else if (m_nGeneration >= 32) {
      text = &info.m_strReading;
      block[39] = 1;
    }
  } else if (g_bKanaMode || m_nGeneration < 32) {
    text = &info.m_strTitle;
    block[38] = 1;
  } else {
    text = &info.m_strReading;
    block[39] = 1;
  }
  if (text) {
    // A text still as a card index stored it goes over as those bytes.
    const StoredTexts& s = info.m_stored;
    // A text unchanged since it was read is sent as its stored bytes, which spares it a decode and
    // encode that might not give the same bytes back.
    const bool asRead = s.Known() && (text == &info.m_strTitle ? info.m_strTitle == s.readTitle
                                                                 : info.m_strReading == s.readReading);
    // Either way the block ends before a character that does not fit whole.
    const std::string stored = media::CutStored(
        asRead ? std::string(text == &info.m_strTitle ? s.title1 : s.reading) : media::EncodeStored(*text, kTitleBytes),
        kTitleBytes);
    std::memcpy(block + 6, stored.data(), std::min(stored.size(), kTitleBytes));
  }
  // The cut has to follow the comparison above, as a shortened text would no longer equal the one
  // that was read.
  CutChars(info.m_strTitle, kStoredTextChars);
  CutChars(info.m_strReading, kStoredTextChars);
  const size_t at = m_nGeneration <= 15 ? 44 : 40;
  block[at] = info.m_bProtected ? 1 : 0;
  block[at + 1] = static_cast<uint8_t>(usb::ModeCodeOf(info.m_nCodecKind, info.m_nMode));
}

int CUsbCatalogue::AddEntry(CVoiceInfo& info) {
  uint8_t block[64];
  BuildParameters(info, block);
  try {
    // The flush pushes out the pending audio bytes first; the parameter block may only follow
    // finished data.
    m_transport.WriteBulk(nullptr, 0);
    m_transport.WriteParameters(block);
    return 1;
  } catch (const MessageIdError& error) {
    Fail(error.id());
    return 0;
  }
}

int CUsbCatalogue::DeleteEntry(int folder, int file) {
  // Checked against the count, not the loaded entries, so a folder that was only counted can be
  // deleted from. Folder -1, which the transport takes as delete all, is refused here.
  if (folder < 0 || folder >= FolderCount() || file < 0 || file >= m_nCounts[folder]) return 0;
  if (!m_transport.DeleteFile(folder, file)) return 0;
  m_nCounts[folder]--;
  auto& entries = m_entries[folder];
  if (file < m_nLoaded[folder]) {
    // Runs only after the recorder has deleted the file. With 5 entries loaded, deleting file 1
    // moves 2..4 down to 1..3 and blanks slot 4.
    std::move(entries.begin() + file + 1, entries.begin() + m_nLoaded[folder], entries.begin() + file);
    entries[--m_nLoaded[folder]] = CUsbEntry{};
  }
  return 1;
}

int CUsbCatalogue::SetProtect(int folder, int file, int on) {
  if (folder < 0 || folder >= FolderCount() || file < 0 || file >= m_nCounts[folder]) return 0;
  if (!m_transport.SetProtect(folder, file, on)) return 0;
  // The stored flag follows the recorder, and only where the entry is loaded.
  if (file < m_nLoaded[folder]) m_entries[folder][file].isProtected = on ? 1 : 0;
  return 1;
}

int CUsbCatalogue::IsProtected(int folder, int file) const {
  if (folder < 0 || folder >= kFolders || file < 0 || file >= m_nLoaded[folder]) return 0;
  return m_entries[folder][file].isProtected;
}

// Looks at loaded entries only, so 0 can also mean that the folder has not been loaded.
int CUsbCatalogue::FolderHasProtected(int folder) const {
  if (folder < 0 || folder >= kFolders) return 0;
  for (int i = 0; i < m_nLoaded[folder]; ++i)
    if (m_entries[folder][i].isProtected) return 1;
  return 0;
}

// The entries themselves stay in memory, but a loaded count of 0 hides them from every lookup.
void CUsbCatalogue::ClearCounts() {
  for (int folder = 0; folder < kFolders; ++folder) {
    m_nCounts[folder] = 0;
    m_nLoaded[folder] = 0;
  }
}

int CUsbCatalogue::StartRead(int folder, int file) {
  // With both block counts at 0, a Read after a failed start returns 0 at once.
  m_nBlocksRead = m_nBlocksTotal = m_nBytesRead = m_nDataSize = 0;
  if (folder < 0 || folder >= kFolders || file < 0 || file >= m_nLoaded[folder]) {
    Fail(usb::kMsgRecorderError);
    return 0;
  }
  // A copy, so reloading the folder or deleting a file cannot change the entry under a running
  // transfer.
  m_reading = m_entries[folder][file];
  try {
    StartTransfer(m_reading);
    return static_cast<int>(m_nDataSize);
  } catch (const MessageIdError& error) {
    m_nBlocksTotal = 0;
    Fail(error.id());
  } catch (const std::exception&) {
    m_nBlocksTotal = 0;
    Fail(kMsgException);
  }
  return 0;
}

// Returns the bytes delivered, 0 at the end of the file and -1 on failure. A failure zeroes the
// total, so later calls return 0; no message is shown here.
int CUsbCatalogue::Read(uint8_t* buffer, int blocks) {
  if (m_nBlocksRead >= m_nBlocksTotal) return 0;
  try {
    return ReadBlocks(buffer, blocks);
  } catch (const std::exception&) {
    m_nBlocksTotal = 0;
    m_transport.Abort();
  }
  return -1;
}

void CUsbCatalogue::PaceTransfer(int64_t blocksRead) {
  // Acts at 960, 1920 and so on; a recorder that is not ready then ends the transfer by an
  // exception.
  if (blocksRead % kPaceBlocks != 0) return;
  int state = 0;
  if (!m_transport.WaitReady(state)) BadValue();
}

// Old generation.

int64_t CUsbCatalogueV1::ReadHeader() {
  m_transport.ReadSector(1, 0, m_header.data());
  if (m_header.Byte(0) != 0x0A) BadValue();
  return usb::FreeKBytes(false, m_nGeneration, m_header.Word(27), m_header.Word(33));
}

void CUsbCatalogueV1::ReadEntries(int folder, int count) {
  // Offsets are relative to the record. Byte fields take 3 bytes and word fields 6, room for three
  // copies of each.
  static constexpr RecordLayout kLayout{0, 9, 18, 24, 27, 33, 36, 39, 42, 45, 54, 38};
  m_transport.ReadSector(2, DescriptorTableSector(folder), m_table.data());
  if (m_table.Byte(0) != 0x0B) BadValue();
  m_nRecordSector = -1;
  for (int i = 0; i < count; ++i) {
    // Sector numbers start at 3, 6 bytes apart, and slots at 597, 3 apart. As 597 = 3 + 99 * 6,
    // the first list has room for 99 files. File 2 uses offsets 15 and 603.
    const int sector = m_table.Word(3 + static_cast<size_t>(i) * 6);
    const int slot = m_table.Byte(597 + static_cast<size_t>(i) * 3);
    if (slot > 2) BadValue();
    if (sector != m_nRecordSector) {
      // Files often share a record sector, so it is read again only when the number changes. The
      // mark is cleared during the read, so a buffer that failed its check does not count as
      // loaded.
      m_nRecordSector = -1;
      m_transport.ReadSector(2, sector, m_records.data());
      if (m_records.Byte(0) != 0x0C) BadValue();
      m_nRecordSector = sector;
    }
    const size_t at = 3 + static_cast<size_t>(slot) * kRecordSize;
    CUsbEntry& entry = m_entries[folder][i];
    FillCommon(m_records, at, kLayout, entry);
    entry.startOffset = m_records.Byte(at + 6);
    // The record holds the offset after the last unit. A stored 0 becomes -1, which StartTransfer
    // rejects.
    entry.lastOffset = m_records.Byte(at + 15) - 1;
    entry.clusterCount = m_records.Word(at + 48);
    entry.dataSize =
        ClampToInt(usb::OldDataSize(m_nGeneration, entry.startOffset, entry.lastOffset + 1, entry.clusterCount));
  }
}

void CUsbCatalogueV1::StartTransfer(const CUsbEntry& entry) {
  const int64_t k = BlocksPerCluster(), s = entry.startOffset, l = entry.lastOffset;
  if (l > 63) throw MessageIdError(usb::kMsgTransferFailed);
  // The file runs from unit S of its first cluster to unit L of its last;
  // units are counted from the start of the first cluster, where the
  // transfer starts.
  m_nFirstUnit = s;
  // With k = 4, s = 20, l = 5 and 2 clusters, the last unit is 64 + 5 = 69, the size is 50 * 32 =
  // 1600 bytes, and 4 + 0 + 1 = 5 blocks are read.
  m_nLastUnit = k * 16 * (entry.clusterCount - 1) + l;
  if (l < 0 || s > 63 || entry.clusterCount < 1 || m_nLastUnit < m_nFirstUnit) BadValue();
  m_nDataSize = (m_nLastUnit - m_nFirstUnit + 1) * 32;
  const int64_t blocks = k * (entry.clusterCount - 1) + l / 16 + 1;
  m_nTransferMode = 0;
  m_transport.StartRead(entry.startSector, static_cast<uint32_t>(blocks), 0);
  m_nBlocksTotal = blocks;
}

int CUsbCatalogueV1::ReadBlocks(uint8_t* buffer, int blocks) {
  int out = 0;
  for (int delivered = 0; delivered < blocks && m_nBlocksRead < m_nBlocksTotal;) {
    uint8_t* place = buffer + out;
    // The whole block lands in the buffer before it is trimmed, so the buffer needs room for the
    // requested number of full 512-byte blocks.
    m_transport.ReadBlock(place);
    const int64_t first = m_nBlocksRead * 16;
    PaceTransfer(++m_nBlocksRead);
    // The units of this block that belong to the file: none in the blocks
    // before its start, a tail of the first, a head of the last.
    const int64_t lo = std::max(m_nFirstUnit, first), hi = std::min(m_nLastUnit + 1, first + 16);
    // A block before the file's start is not counted as delivered; otherwise a call could return 0
    // in mid-file, which looks like the end. With first unit 20, block 0 is skipped, and block 1
    // keeps units 20 to 31, 384 bytes moved down from offset 128.
    if (hi <= lo) continue;
    const size_t bytes = static_cast<size_t>(hi - lo) * 32;
    std::memmove(place, place + (lo - first) * 32, bytes);
    out += static_cast<int>(bytes);
    ++delivered;
  }
  m_nBytesRead += out;
  return out;
}

// New generation.

int64_t CUsbCatalogueV2::ReadHeader() {
  m_transport.ReadSector(1, 0, m_header.data());
  return usb::FreeKBytes(true, m_nGeneration, m_header.Word(24), m_header.Word(30));
}

// Files name their sector by a code, looked up in a table that fills the header after the last
// folder descriptor. Code 194 is index 2, 12 bytes into it; a code outside the table throws.
int CUsbCatalogueV2::SectorForCode(int code) const {
  const size_t table = DescriptorOffset(FolderCount());
  const int entries = static_cast<int>((512 - table) / 6);
  const int index = code - 192;
  if (index < 0 || index >= entries) BadValue();
  return m_header.Word(table + static_cast<size_t>(index) * 6);
}

void CUsbCatalogueV2::ReadEntries(int folder, int count) {
  static constexpr RecordLayout kLayout{0, 12, 24, 30, 33, 39, 42, 45, 48, 51, 66, 34};
  m_transport.ReadTriple(DescriptorTableSector(folder), m_table.data());
  m_nRecordSector = m_nRecordPart = -1;
  for (int i = 0; i < count; ++i) {
    // Each 512-byte part of the table holds 33 files of 9 bytes. File 40 is the eighth of the
    // second part, at 512 + 63 = 575.
    const size_t at = static_cast<size_t>(i / 33) * 512 + static_cast<size_t>(i % 33) * 9;
    const int sector = SectorForCode(m_table.Byte(at));
    const int part = m_table.Byte(at + 3), record = m_table.Byte(at + 6);
    if (part > 2 || record > 2) BadValue();
    // The buffer holds one part of one sector, so both numbers must match for it to be reused.
    if (sector != m_nRecordSector || part != m_nRecordPart) {
      m_nRecordSector = -1;
      m_transport.ReadCopy(sector, part, m_records.data());
      m_nRecordSector = sector;
      m_nRecordPart = part;
    }
    const size_t r = static_cast<size_t>(record) * kRecordSize;
    CUsbEntry& entry = m_entries[folder][i];
    FillCommon(m_records, r, kLayout, entry);
    entry.startPart = m_records.Byte(r + 6);
    entry.startOffset = m_records.Byte(r + 9);
    entry.endPart = m_records.Byte(r + 18);
    entry.endOffset = m_records.Byte(r + 21);
    entry.unitCount = m_records.Dword(r + 54);
    entry.dataSize = ClampToInt(
        usb::NewDataSize(m_nRecorderType, entry.modeCode, entry.startOffset, entry.endOffset, entry.unitCount));
  }
}

void CUsbCatalogueV2::StartTransfer(const CUsbEntry& entry) {
  if (entry.endOffset > 31) throw MessageIdError(usb::kMsgTransferFailed);
  // Computed afresh because entry.dataSize is already clamped, which would hide a negative or
  // oversized result from the check below.
  const int64_t size =
      usb::NewDataSize(m_nRecorderType, entry.modeCode, entry.startOffset, entry.endOffset, entry.unitCount);
  if (entry.startOffset > 31 || entry.unitCount < 1 || size <= 0 || size > INT_MAX) BadValue();
  // Type 1 transfers use mode 0 whatever code the record holds.
  m_nTransferMode = m_nRecorderType == 1 ? 0 : entry.modeCode;
  m_nDataSize = size;
  m_transport.StartFileRead(entry.startSector, entry.unitCount, entry.startPart, m_nTransferMode);
  m_nBlocksTotal = entry.unitCount;
}

int CUsbCatalogueV2::ReadBlocks(uint8_t* buffer, int blocks) {
  int out = 0;
  for (int delivered = 0; delivered < blocks && m_nBlocksRead < m_nBlocksTotal && m_nBytesRead < m_nDataSize;
       ++delivered) {
    uint8_t* place = buffer + out;
    const int got = m_transport.ReadBlock(place);
    // Taken before the count goes up, so the first block is unit 0.
    const int64_t unit = m_nBlocksRead;
    PaceTransfer(++m_nBlocksRead);
    int64_t bytes = 0;
    if (m_nRecorderType == 1) {
      // 16-byte units: the file starts at the start offset of its first
      // block and ends after the end offset of its last.
      const int low = unit == 0 ? m_reading.startOffset : 0;
      const int high = unit == m_nBlocksTotal - 1 ? m_reading.endOffset : 31;
      // A file within one block, offsets 4 to 9, gives 6 * 16 = 96 bytes, moved down from offset
      // 64. An end before the start gives 0 bytes.
      bytes = std::max(0, high - low + 1) * 16;
      std::memmove(place, place + low * 16, static_cast<size_t>(bytes));
    } else {
      // Other types are not shifted; the last block is cut to what is left. A size of 1000 with
      // 528-byte blocks delivers 528 and then 472.
      bytes = std::min<int64_t>(got, m_nDataSize - m_nBytesRead);
    }
    m_nBytesRead += bytes;
    out += static_cast<int>(bytes);
  }
  return out;
}

/*
 * Builds the fixed header of a voice file, carries index marks between that header and a
 * CVoiceItem, and converts between times and block-aligned byte positions. Loading fills both
 * m_marks and m_loadedMarks, and an unforced save compares the two to skip needless writes, so
 * load before saving. Saving may first lengthen a short header, which changes the file, then the
 * folder's index, then the item's own sizes, in that order.
 */
#include "media/audio/voice_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/messages.h"
#include "media/card/card_files.h"
#include "media/card/media_host.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"

using namespace voice_header;

namespace {

constexpr int kMsgCannotOpenPath = 10002;
constexpr int kMsgAccess = 10045;
constexpr char kMaker[] = "Halvorine SD Voice";

// The same mode has a different code for each kind: kModeSP gives 0 for TRC, 8 for STRC and 1
// otherwise. A mode not tested for gets the last code of its row.
int ModeCode(int kind, int mode) {
  switch (kind) {
    case kCodecTrc: return mode == kModeSP ? 0 : mode == kModeFQ ? 1 : 2;
    case kCodecStrc: return mode == kModeSP ? 8 : mode == kModeFQ ? 9 : 10;
    default: return mode == kModeLP ? 0 : mode == kModeSP ? 1 : 2;
  }
}

// Writes a copy of the file whose header is `newHeader` bytes long: the
// first bytes of the old header, zeros up to the new size, then the audio
// that followed the old header. The copy replaces the file when complete.
bool RewriteWithHeader(const std::string& path, int oldHeader, int newHeader) {
  media::CardFileReader in;
  media::CardFileWriter out;
  if (!in.Open(path) || !out.Create(path)) return false;
  try {
    std::vector<uint8_t> buffer(65536);
    size_t kept = in.Read(buffer.data(), static_cast<size_t>(std::min(oldHeader, newHeader)));
    // Clears whatever the read did not fill: when a header grows from 0 to 512, nothing is kept
    // and all 512 bytes become zero.
    std::fill(buffer.begin() + static_cast<long>(kept), buffer.begin() + newHeader, 0);
    if (!out.Write(buffer.data(), static_cast<size_t>(newHeader)) || !in.SeekTo(oldHeader)) return false;
    while (size_t got = in.Read(buffer.data(), buffer.size()))
      if (!out.Write(buffer.data(), got)) return false;
  } catch (const orv::MessageIdError&) {
    return false;
  }
  in.Close();
  return out.Commit();
}

// The -1 of a failed stat lies below any valid header size, so the caller's single comparison also
// rejects a missing file.
int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

void BuildVoiceHeader(int kind, int mode, uint8_t* header) {
  std::memset(header, 0, kSize);
  header[0] = 2;
  std::memcpy(header + kMakerOffset, kMaker, sizeof kMaker - 1);
  const char* codec = (kind == kCodecTrc || kind == kCodecStrc) ? "TRC" : "ADPCM2";
  std::memcpy(header + kCodecOffset, codec, std::strlen(codec));
  header[34] = 1;
  header[kModeOffset] = static_cast<uint8_t>(ModeCode(kind == kCodecTrc || kind == kCodecStrc ? kind : kCodecAdpcm2, mode));
}

bool WriteVoiceHeader(media::CardFileWriter& file, int kind, int mode) {
  uint8_t header[kSize];
  BuildVoiceHeader(kind, mode, header);
  return file.Write(header, kSize);
}

int ReadVoiceHeaderMarks(const std::string& path, CVoiceItem& item) {
  item.m_marks.fill(0);
  item.m_loadedMarks.fill(0);
  media::CardFileReader file;
  if (!file.Open(path)) {
    if (!MediaHost().IsCdPaneActive()) MessageBoxWithPath(kMsgCannotOpenPath, path);
    return 0;
  }
  // A file without a header (a G.726 file as recorded) holds no marks.
  if (item.m_info.m_nHeaderSize < kLengthOffset + 4) return 1;
  // Spans offsets 48 to 115, 64 bytes of marks and then the 4-byte length, so one read fetches
  // both.
  uint8_t bytes[kLengthOffset + 4 - kMarksOffset];
  size_t got = 0;
  try {
    if (!file.SeekTo(kMarksOffset)) media::ThrowFileError();
    got = file.Read(bytes, sizeof bytes);
  } catch (const orv::MessageIdError&) {
    ShowErrorMessage(kMsgAccess);
    return 0;
  }
  if (got < sizeof bytes) return 1;  // cut short: no marks
  int64_t stored = media::GetBE32(bytes + (kLengthOffset - kMarksOffset));
  int64_t expected = item.m_info.m_nLength;
  // Both bounds are exclusive: for a length of 60000, a stored 59001 is accepted and 59000 is not.
  // Rejected marks stay at zero.
  if (stored > expected - 1000 && stored < expected + 1000) {
    for (int i = 0; i < kMarkCount; ++i) item.m_marks[i] = media::GetBE32(bytes + 4 * i);
  }
  // Done even when the marks were rejected, so an unforced save writes only after a mark has
  // changed.
  item.m_loadedMarks = item.m_marks;
  return 1;
}

int WriteVoiceHeaderMarks(const std::string& path, CVoiceItem& item, int force) {
  if (!force && item.m_marks == item.m_loadedMarks) return 1;
  CVoiceInfo& info = item.m_info;
  const int header = info.m_nHeaderSize;
  if (header < 0 || FileSizeOf(path) < header) return 0;  // a damaged record or file
  // An earlier protect() may have left the file read-only, so that is lifted before writing. Every
  // return from here on must call protect() first.
  orv::SetFileAttributesOf(path, orv::kAttrNormal);
  auto protect = [&] {
    unsigned attributes = orv::kAttrArchive | orv::kAttrHidden;
    if (info.m_nCodecKind != kCodecG726 || info.m_bProtected) attributes |= orv::kAttrReadOnly;
    orv::SetFileAttributesOf(path, attributes);
  };
  if (header < kSize) {
    const int growth = kSize - header;
    // Only the ADPCM2 data size grows with the header: lengthening from 0 adds 512 to it, while
    // other kinds keep theirs.
    const int dataSize = info.m_nCodecKind == kCodecAdpcm2 ? info.m_nDataSize + growth : info.m_nDataSize;
    if (!item.m_pFolder || !RewriteWithHeader(path, header, kSize)) {
      const int error = orv::LastError();
      protect();
      if (error == EROFS) ShowErrorMessage(orv::kMsgWriteProtected);
      return 0;
    }
    if (!item.m_pFolder->SetSizes(item.m_nNumber, kSize, dataSize, info.m_nLength)) {
      // The index keeps the old layout: so does the file.
      RewriteWithHeader(path, kSize, header);
      protect();
      return 0;
    }
    // The item is updated only once file and index both have the new layout, so a failed step
    // leaves info describing the old one.
    info.m_nHeaderSize = kSize;
    info.m_nDataSize = dataSize;
    info.m_nChainBytes += growth;
  }
  uint8_t marks[4 * kMarkCount], length[4];
  for (int i = 0; i < kMarkCount; ++i) media::PutBE32(marks + 4 * i, item.m_marks[i]);
  media::PutBE32(length, static_cast<uint32_t>(info.m_nLength));
  media::CardFileWriter file;
  bool ok = file.OpenInPlace(path) && file.WriteAt(kMarksOffset, marks, sizeof marks) &&
            file.WriteAt(kLengthOffset, length, sizeof length) && file.Commit();
  // Taken before protect(), whose own file calls could replace the error.
  const int error = orv::LastError();
  protect();
  if (!ok) {
    // A write-protected card says so; other failures are the caller's to tell.
    if (error == EROFS) ShowErrorMessage(orv::kMsgWriteProtected);
    return 0;
  }
  item.m_loadedMarks = item.m_marks;
  return 1;
}

// A negative ms counts as 0. At 4000 bytes per second with blocks of 36, 100 ms gives 400, and
// dropping the remainder of 4 leaves 396.
int64_t CVoiceStream::ReadPosition(int ms) const {
  if (m_nBlockSize <= 0) return 0;
  int64_t p = static_cast<int64_t>(std::floor(std::max(ms, 0) * m_dByteRate / 1000));
  return p - p % m_nBlockSize;
}

// Rounds up where ReadPosition rounds down: the same 400 becomes 435 / 36 = 12 blocks, or 432. An
// exact multiple is unchanged.
int64_t CVoiceStream::SplitPosition(int ms) const {
  if (m_nBlockSize <= 0) return 0;
  int64_t p = static_cast<int64_t>(std::max(ms, 0) * m_dByteRate / 1000);
  return (p + m_nBlockSize - 1) / m_nBlockSize * m_nBlockSize;
}

int CVoiceStream::MsForBytes(int64_t bytes) const {
  // A byte count read from a damaged file can be anything: the result is
  // clamped to what a millisecond count can hold before it is converted.
  if (m_dByteRate <= 0 || bytes <= 0) return 0;
  const double ms = static_cast<double>(bytes) / m_dByteRate * 1000;
  constexpr double kMost = std::numeric_limits<int>::max();
  return ms >= kMost ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

std::string CVoiceStream::VoicePathOf(int number) const {
  if (!m_pItem || !m_pItem->m_pFolder) return {};
  std::string folder = m_pItem->m_pFolder->GetPath(m_pItem->m_info.m_bStaged);
  if (folder.empty()) return {};
  return media::CardEntryPath(folder, media::VoiceFileName(number));
}

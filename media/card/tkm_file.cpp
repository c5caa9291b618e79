#include "media/card/tkm_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/codepage.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/codec_modes.h"
#include "media/card/index_text.h"
#include "media/card/media_host.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"

namespace {

constexpr int kMsgCannotOpen = 10058;
constexpr int kMsgAccess = 10045;

// Record offsets.
constexpr size_t kOffMarker1 = 0, kOffNumber = 2, kOffState = 4, kOffNext = 6, kOffRecordSize = 8,
                 kOffLength = 12, kOffFamily = 17, kOffRate = 18, kOffCode = 19, kOffMagic = 20,
                 kOffTitleLanguage = 36, kOffReadingMark = 38, kOff512 = 40, kOff16 = 54, kOffHeaderSize = 60,
                 kOffDataSize = 64, kOffSegments = 68, kOffFirstBlocks = 72, kOffLastBlocks = 74,
                 kOffMiddleBlocks = 76, kOffSegmentMs = 78, kOffDate = 81, kOffTitleArea = 256,
                 kOffMarker2 = 512, kOffSegments2 = 516, kOffSegmentTable = 520;
constexpr size_t kTitleAreaSize = 256;
constexpr size_t kMaxTitleBytes = 200;
constexpr size_t kMaxReadingBytes = 250;
constexpr int kFamilyG726 = 8, kFamilyOther = 15;
constexpr int kBlocksPerSegment = 20;

bool IsJapanese() { return g_nUiLanguage == kUiJapanese; }

int Bcd(int value) {
  value = std::abs(value) % 100;
  return ((value / 10) << 4) | (value % 10);
}
int FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

int G726BlockSize(int mode) { return mode == kModeLP ? 204 : 404; }

// The codec and mode code at offset 19.
uint8_t CodeOf(int kind, int mode) {
  switch (CardKindOf(kind)) {
    case kCodecAdpcm2: return mode == kModeLP ? 0x00 : mode == kModeSP ? 0x04 : 0x08;
    case kCodecG726: return 0x80;
    case kCodecStrc: return mode == kModeSP ? 0xA0 : mode == kModeFQ ? 0xA4 : 0xA8;
    default: return mode == kModeSP ? 0x20 : mode == kModeFQ ? 0x24 : 0x28;
  }
}

// The G.726 segment fields for a file of `bytes` bytes.
void StoreG726Segments(uint8_t* rec, int mode, int bytes) {
  const int s = G726BlockSize(mode);
  const int S = kBlocksPerSegment * s;
  if (bytes < 0) bytes = 0;
  // In 64 bits: a size near the largest int would overflow on rounding up.
  int count = static_cast<int>((int64_t{bytes} + S - 1) / S);
  int rest = bytes % S;
  int last = rest ? rest / s : kBlocksPerSegment;
  int first = kBlocksPerSegment;
  if (count == 0) first = last = 0;
  if (count == 1) {
    first = bytes / s;
    last = 0;
  }
  if (count > TkmFile::kMaxSegments) count = TkmFile::kMaxSegments;
  media::PutBE32(rec + kOffSegments, count);
  media::PutBE16(rec + kOffFirstBlocks, first);
  media::PutBE16(rec + kOffLastBlocks, last);
  media::PutBE16(rec + kOffMiddleBlocks, kBlocksPerSegment);
  media::PutBE16(rec + kOffSegmentMs, 2000);
  media::PutBE32(rec + kOffSegments2, count);
  std::memset(rec + kOffSegmentTable, 0, TkmFile::kRecordSize - kOffSegmentTable);
  for (int i = 0; i < count; ++i) {
    int value = i == 0 ? s * first : (i == count - 1 ? s * last : S);
    media::PutBE16(rec + kOffSegmentTable + 2 * i, value);
  }
}

// The stored texts of a record's title area, as bytes.
struct TitleArea {
  std::string_view whole;    // title form only: the stored title, second part included
  std::string_view title;    // title form only; outside Japanese the part before "\"
  std::string_view title2;   // outside Japanese the part after the first "\"
  std::string_view reading;
  bool readingOnly = false;
};

// The first "\\" of a stored title that is a character of its own, in
// the card's code page: under 932 the scan steps over double-byte
// characters, so the second byte of a Shift-JIS character (often 0x5C)
// never splits a title; under 1252 every byte is a character, so a title
// ending in an accented letter (0xE0 to 0xFF, as Shift-JIS lead bytes are)
// still splits at the separator after it.
size_t FindTitleSeparator(std::string_view title) {
  const std::string text(title);
  const TextEncoding encoding = LegacyTextEncoding();
  for (size_t i = 0; i < text.size(); i += CharLengthAt(text, i, encoding))
    if (text[i] == '\\') return i;
  return std::string_view::npos;
}

// The title area's 256 bytes.
TitleArea ReadTitleAreaAt(const uint8_t* bytes) {
  const char* area = reinterpret_cast<const char*>(bytes);
  TitleArea out;
  if (area[0] == 1) {
    const void* end = std::memchr(area + 1, 0, kTitleAreaSize - 1);
    size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - (area + 1)) : kTitleAreaSize - 1;
    out.whole = out.title = std::string_view(area + 1, length);
    if (!IsJapanese()) {
      size_t slash = FindTitleSeparator(out.title);
      if (slash != std::string_view::npos) {
        out.title2 = out.title.substr(slash + 1);
        out.title = out.title.substr(0, slash);
      }
    }
  }
  out.readingOnly = area[0] == 0 && area[1] == 1;
  // The reading follows the first 0, 1 pair (in the title form the title's
  // terminator and a 0 come before the 1; in the reading-only form the pair
  // opens the area).
  for (size_t i = out.whole.empty() ? 0 : 1 + out.whole.size(); i <= 251; ++i) {
    if (area[i] == 0 && area[i + 1] == 1) {
      const char* start = area + i + 2;
      size_t room = kTitleAreaSize - (i + 2);
      const void* end = std::memchr(start, 0, room);
      size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - start) : room;
      out.reading = std::string_view(start, length);
      break;
    }
  }
  return out;
}


std::string Decode(std::string_view bytes) {
  return media::DecodeStored(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The texts of a title area into the info: decoded, and as stored.
void ReadTextsOfArea(const uint8_t* titleArea, CVoiceInfo& info) {
  TitleArea area = ReadTitleAreaAt(titleArea);
  info.m_nNameForm = area.readingOnly ? kNameFormReadingOnly : kNameFormTitle;
  info.m_strTitle = Decode(area.title);
  info.m_strTitle2 = Decode(area.title2);
  info.m_strReading = Decode(area.reading);
  StoredTexts& stored = info.m_stored;
  stored.area.assign(reinterpret_cast<const char*>(titleArea), kTitleAreaSize);
  stored.title = area.whole;
  stored.title1 = area.title;
  stored.title2 = area.title2;
  stored.reading = area.reading;
  stored.readTitle = info.m_strTitle;
  stored.readTitle2 = info.m_strTitle2;
  stored.readReading = info.m_strReading;
}

// The texts of a whole record.
void ReadTexts(const uint8_t* rec, CVoiceInfo& info) { ReadTextsOfArea(rec + kOffTitleArea, info); }

// Writes the title form: 1, the title, 0, 0, 1, the reading (both already
// cut to their room).
void WriteTitleForm(uint8_t* area, const std::string& title, const std::string& reading) {
  std::memset(area, 0, kTitleAreaSize);
  area[0] = 1;
  std::memcpy(area + 1, title.data(), title.size());
  size_t at = 1 + title.size() + 2;
  area[at++] = 1;
  std::memcpy(area + at, reading.data(), reading.size());
}

void WriteReadingOnlyForm(uint8_t* area, const std::string& reading) {
  std::memset(area, 0, kTitleAreaSize);
  area[1] = 1;
  std::memcpy(area + 2, reading.data(), reading.size());
}

std::string JoinTitle(const std::string& title, const std::string& title2) {
  return title2.empty() ? title : title + "\\" + title2;
}

// The title area of a record made from `info`. A text still as it was read
// from a card index keeps its stored bytes; only a changed text is encoded.
// A text longer than its room is cut before the first character that does
// not fit whole, carried or encoded. All three as read, in the same form, copy the area whole.
// False when a changed text has no form in the code page (the area then
// holds it with question marks and must not be written).
bool ComposeTitleArea(const CVoiceInfo& info, bool readingOnly, uint8_t* area) {
  const StoredTexts& s = info.m_stored;
  const bool known = s.Known();
  const bool sameTitle = known && info.m_strTitle == s.readTitle;
  const bool sameTitle2 = known && info.m_strTitle2 == s.readTitle2;
  const bool sameReading = known && info.m_strReading == s.readReading;
  if (sameTitle && sameTitle2 && sameReading && readingOnly == (s.area[0] == 0 && s.area[1] == 1)) {
    std::memcpy(area, s.area.data(), kTitleAreaSize);
    return true;
  }
  bool storable = true;
  auto encode = [&storable](const std::string& text) {
    if (!CanStoreInLegacy(text)) storable = false;
    return media::EncodeStored(text, 4 * kTitleAreaSize);
  };
  auto reading = [&](size_t room) {
    return media::CutStored(sameReading ? std::string(s.reading) : encode(info.m_strReading), room);
  };
  if (readingOnly) {
    WriteReadingOnlyForm(area, reading(kMaxReadingBytes));
    return storable;
  }
  std::string title;
  if (sameTitle && sameTitle2) {
    title = media::CutStored(s.title, kMaxTitleBytes);
  } else {
    title = JoinTitle(sameTitle ? s.title1 : encode(info.m_strTitle), sameTitle2 ? s.title2 : encode(info.m_strTitle2));
    title = media::CutStored(title, kMaxTitleBytes);
  }
  WriteTitleForm(area, title, reading(kMaxReadingBytes - title.size()));
  return storable;
}

// Whether a record made from `info` takes the reading-only form.
bool WantsReadingOnly(const CVoiceInfo& info) {
  return IsJapanese() && CardKindOf(info.m_nCodecKind) == kCodecG726 && info.m_nNameForm == kNameFormReadingOnly;
}

// The reading mark of a record made from `info`.
int MarkFor(const CVoiceInfo& info) {
  if (info.m_strReading.empty()) return 0;
  return info.m_nReadingMark ? info.m_nReadingMark : (IsJapanese() ? kMarkJapanese : 0);
}

// The user's locale, as the environment names it ("zh_TW.UTF-8" -> "zh_TW").
std::string UserLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      std::string locale = value;
      return locale.substr(0, locale.find_first_of(".@"));
    }
  }
  return {};
}

}  // namespace

int ReadingMarkFor(int markRequest) {
  if (markRequest == 0) return kMarkJapanese;
  std::string locale = UserLocale();
  if (locale == "zh_TW" || locale == "zh_HK" || locale == "ms_MY") return kMarkTraditionalChinese;
  if (locale == "zh_CN" || locale == "zh_SG") return kMarkSimplifiedChinese;
  return markRequest == kMarkSimplifiedChinese ? kMarkSimplifiedChinese : kMarkJapanese;
}

namespace {

void ClearToAbsent(CVoiceInfo& info) {
  std::string folderTitle = std::move(info.m_strFolderTitle);
  info = CVoiceInfo();
  info.m_strFolderTitle = std::move(folderTitle);
}

}  // namespace

TkmFile::TkmFile() { ForgetAudioFacts(); }

bool TkmFile::RecordInUse(const std::vector<uint8_t>& bytes, int n) {
  if (n < 1 || n > kMaxNumber || static_cast<size_t>(n) * kRecordSize > bytes.size()) return false;
  std::string titles;
  const Parsed p = Parse(bytes.data() + static_cast<size_t>(n - 1) * kRecordSize, titles);
  return p.marked && (p.state & 7) <= kEntryChainLast;
}

void TkmFile::ForgetAudioFacts() {
  m_bStagedKnown = false;
  m_unreadable.clear();
  m_sizes.clear();
  m_names.Reset();
}

int64_t TkmFile::AudioSize(int n) {
  if (!IsValidNumber(n)) return -1;
  if (m_sizes.size() < static_cast<size_t>(n)) m_sizes.resize(std::max<size_t>(n, m_records.size()), -2);
  int64_t& size = m_sizes[n - 1];
  if (size != -2) return size;
  struct stat st {};
  // As in IsUnreadable: the upper-case name first, the listing after.
  bool present = ::stat(m_names.UpperPath(n).c_str(), &st) == 0;
  if (!present && errno == ENOENT) present = m_names.Has(n) && ::stat(m_names.PathOf(n).c_str(), &st) == 0;
  return size = present && S_ISREG(st.st_mode) ? st.st_size : -1;
}

int TkmFile::SetName(const std::string& folder) {
  m_names.SetFolder(folder);
  return CNamedValue::SetName(folder);
}

std::string TkmFile::FilePath() const { return media::CardEntryPath(m_strName, media::kTkmName); }

int TkmFile::Exists() const { return FileExists(FilePath()); }

void TkmFile::Load() {
  std::string path = FilePath();
  ForgetAudioFacts();
  if (!FileExists(path)) {
    std::vector<uint8_t>().swap(m_buffer);
    m_bRaw = false;
    m_records.clear();
    m_titles.clear();
    m_nLoadedSize = 0;
    m_bLoaded = 0;
    return;
  }
  // One buffer serves every load of the thread (a card's folders one after
  // the other); only the parsed records stay.
  thread_local std::vector<uint8_t> scratch;
  size_t length = 0;
  bool openFailed = false;
  // No record lies past number 999: a longer file (damaged) is read that
  // far, reported, and never written over.
  bool ok = media::ReadFileInto(path, scratch, length, &openFailed, kMaxIndexBytes + 1);
  if (openFailed) {
    // The file is there but cannot be opened.
    media::ReportCardFileFault(kMsgCannotOpen, path);
    return;
  }
  if (length > kMaxIndexBytes) {
    length = kMaxIndexBytes;
    ok = false;
  }
  ParseAll(scratch.data(), length);
  std::vector<uint8_t>().swap(m_buffer);
  m_bRaw = false;
  m_bLoaded = 1;
  if (!ok) media::ReportCardFileFault(kMsgAccess, path);
  else media::CardFileLoaded(path);
}

TkmFile::Parsed TkmFile::Parse(const uint8_t* rec, std::string& titles) {
  Parsed p;
  p.marked = rec[kOffMarker1] == 'M' && rec[kOffMarker1 + 1] == '4' && rec[kOffMarker2] == 'M' &&
             rec[kOffMarker2 + 1] == '5';
  p.family = rec[kOffFamily];
  p.rate = rec[kOffRate];
  p.code = rec[kOffCode];
  p.state = static_cast<uint16_t>(media::GetBE16(rec + kOffState));
  p.next = static_cast<uint16_t>(media::GetBE16(rec + kOffNext));
  p.readingMark = static_cast<uint16_t>(media::GetBE16(rec + kOffReadingMark));
  p.length = media::GetBE32(rec + kOffLength);
  p.headerSize = media::GetBE32(rec + kOffHeaderSize);
  p.dataSize = media::GetBE32(rec + kOffDataSize);
  p.g726DataSize = G726DataSize(rec);
  std::memcpy(p.date, rec + kOffDate, sizeof p.date);
  const uint8_t* area = rec + kOffTitleArea;
  size_t used = kTitleAreaSize;
  while (used > 0 && area[used - 1] == 0) --used;
  p.titleAt = static_cast<uint32_t>(titles.size());
  p.titleLength = static_cast<uint16_t>(used);
  titles.append(reinterpret_cast<const char*>(area), used);
  return p;
}

void TkmFile::ParseAll(const uint8_t* bytes, size_t size) {
  // Exactly as many as the file holds: a vector that grew would keep its
  // spare room for as long as the card is shown.
  std::vector<Parsed> records;
  records.reserve(size / kRecordSize);
  std::string titles;
  for (size_t at = 0; at + kRecordSize <= size; at += kRecordSize) records.push_back(Parse(bytes + at, titles));
  titles.shrink_to_fit();
  m_records = std::move(records);
  m_titles = std::move(titles);
  m_nLoadedSize = size;
}

void TkmFile::ParseFromBuffer(int n) {
  const uint8_t* rec = RecordBytes(n);
  if (!rec) return;
  if (m_records.size() < static_cast<size_t>(n)) m_records.resize(n);
  // The area it had stays in m_titles unused until the next load.
  m_records[n - 1] = Parse(rec, m_titles);
}

bool TkmFile::EnsureRaw() {
  if (m_bRaw) return true;
  if (!m_bLoaded) return false;
  const std::string path = FilePath();
  std::vector<uint8_t> bytes;
  size_t length = 0;
  if (FileExists(path) && (!media::ReadFileInto(path, bytes, length, nullptr, kMaxIndexBytes + 1) ||
                           length > kMaxIndexBytes)) {
    ShowErrorMessage(kMsgAccess);
    return false;
  }
  bytes.resize(length);
  // What the change starts from is the file as it is now.
  m_buffer = std::move(bytes);
  m_bRaw = true;
  ParseAll(m_buffer.data(), m_buffer.size());
  return true;
}

const TkmFile::Parsed* TkmFile::Record(int n) const {
  if (!m_bLoaded || !IsValidNumber(n) || static_cast<size_t>(n) > m_records.size()) return nullptr;
  return &m_records[n - 1];
}

bool TkmFile::HasRecord(int n) const {
  const Parsed* p = Record(n);
  return p && p->marked;
}

const uint8_t* TkmFile::RecordBytes(int n) const {
  if (!m_bRaw || !m_bLoaded || !IsValidNumber(n) || static_cast<size_t>(n) * kRecordSize > m_buffer.size())
    return nullptr;
  return m_buffer.data() + static_cast<size_t>(n - 1) * kRecordSize;
}

uint8_t* TkmFile::EditRecord(int n) {
  EnsureLoaded();
  if (!m_bLoaded || !IsValidNumber(n) || !EnsureRaw()) return nullptr;
  size_t end = static_cast<size_t>(n) * kRecordSize;
  if (m_buffer.size() < end) m_buffer.resize(end, 0);
  return m_buffer.data() + end - kRecordSize;
}

int TkmFile::WriteRecords(const std::vector<int>& numbers, size_t size) {
  // The queries see the change at once, inside a batch too.
  for (int n : numbers) ParseFromBuffer(n);
  if (size != std::string::npos && m_records.size() > size / kRecordSize) m_records.resize(size / kRecordSize);
  if (InBatch()) {
    for (int n : numbers)
      if (IsValidNumber(n)) m_pending.set(n);
    if (size != std::string::npos) m_cut = std::min(m_cut, size);
    ForgetAudioFacts();
    return 1;
  }
  return WriteMerged(numbers, size);
}

void TkmFile::BeginBatch() {
  if (m_points.empty()) {
    m_pending.reset();
    m_cut = std::string::npos;
  }
  // A point keeps the file's bytes to go back to.
  EnsureLoaded();
  EnsureRaw();
  m_points.push_back({m_buffer, m_bRaw, m_bLoaded, m_pending, m_cut});
}

void TkmFile::KeepBatch() {
  if (m_points.size() > 1) m_points.pop_back();
}

void TkmFile::AbandonBatch() {
  if (m_points.empty()) return;
  BatchPoint& point = m_points.back();
  m_buffer = std::move(point.buffer);
  m_bRaw = point.raw;
  m_bLoaded = point.loaded;
  if (m_bRaw) ParseAll(m_buffer.data(), m_buffer.size());
  else if (!m_bLoaded) m_records.clear();
  m_pending = point.pending;
  m_cut = point.cut;
  m_points.pop_back();
  ForgetAudioFacts();
}

int TkmFile::TakeBatch(std::vector<uint8_t>& now, bool& existed, std::vector<uint8_t>& next, bool& changed) {
  changed = false;
  existed = Exists() != 0;
  m_points.clear();
  std::vector<int> numbers;
  for (int n = 1; n <= kMaxNumber; ++n)
    if (m_pending.test(static_cast<size_t>(n))) numbers.push_back(n);
  size_t cut = m_cut;
  m_pending.reset();
  m_cut = std::string::npos;
  // Nothing changed, or a batch that made a file only to take it back.
  if ((numbers.empty() && cut == std::string::npos) || (!existed && m_buffer.empty())) return 1;
  if (!Merge(numbers, std::string::npos, &now, cut, next)) return 0;
  ForgetAudioFacts();
  changed = true;
  return 1;
}

bool TkmFile::Merge(const std::vector<int>& numbers, size_t size, std::vector<uint8_t>* before, size_t cutFirst,
                    std::vector<uint8_t>& content) {
  std::string path = FilePath();
  content.clear();
  if (FileExists(path) && !media::ReadWholeFile(path, content)) {
    // What is on the card cannot be read: leave it as it is.
    ShowErrorMessage(kMsgAccess);
    Load();
    return false;
  }
  if (before) *before = content;
  if (cutFirst < content.size()) content.resize(cutFirst);
  for (int n : numbers) {
    const uint8_t* rec = RecordBytes(n);
    if (!rec) continue;
    size_t offset = static_cast<size_t>(n - 1) * kRecordSize;
    if (content.size() < offset + kRecordSize) content.resize(offset + kRecordSize, 0);
    std::memcpy(content.data() + offset, rec, kRecordSize);
  }
  if (size != std::string::npos && size < content.size()) content.resize(size);
  return true;
}

int TkmFile::WriteMerged(const std::vector<int>& numbers, size_t size) {
  std::vector<uint8_t> content;
  if (!Merge(numbers, size, nullptr, std::string::npos, content)) return 0;
  media::WriteFailure failure;
  ForgetAudioFacts();
  if (media::ReplaceCardFile(FilePath(), content.data(), content.size(), &failure)) return 1;
  ReportWriteFailure(numbers.empty() ? 0 : numbers.front(), failure, orv::LastError());
  // The record in memory goes back to what the file holds.
  Load();
  return 0;
}

void TkmFile::ReportWriteFailure(int n, media::WriteFailure failure, int error) {
  if (failure == media::WriteFailure::Open) {
    // Denied access is told by the caller's checks.
    if (error != EACCES && error != EPERM) ShowErrorMessage(media::MessageForWriteFailure(failure, error));
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "TkmFile::Write(%d)", n);
    orv::ShowMessageBox(text);
    ShowErrorMessage(media::MessageForWriteFailure(failure, error));
  }
}

int TkmFile::Write(int n, const uint8_t* record) {
  if (!IsValidNumber(n) || !record) return 0;
  EnsureLoaded();
  if (!m_bLoaded) {
    // No file yet: the buffer starts empty; the write creates the file.
    m_buffer.clear();
    m_bRaw = true;
    m_records.clear();
    m_bLoaded = 1;
  }
  uint8_t copy[kRecordSize];
  std::memcpy(copy, record, kRecordSize);
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  std::memcpy(rec, copy, kRecordSize);
  return WriteEdited(n);
}

void TkmFile::BuildRecord(int n, const CVoiceInfo& info, uint8_t* rec) { ComposeRecord(n, info, rec); }

bool TkmFile::ComposeRecord(int n, const CVoiceInfo& info, uint8_t* rec) {
  using namespace media;
  std::memset(rec, 0, kRecordSize);
  const int kind = CardKindOf(info.m_nCodecKind);
  const bool g726 = kind == kCodecG726;
  rec[kOffMarker1] = 'M';
  rec[kOffMarker1 + 1] = '4';
  PutBE16(rec + kOffNumber, n);
  PutBE32(rec + kOffRecordSize, kRecordSize);
  PutBE32(rec + kOffLength, info.m_nLength);
  rec[kOffFamily] = g726 ? kFamilyG726 : kFamilyOther;
  rec[kOffRate] = g726 ? (info.m_nMode == kModeLP ? 16 : 32) : 1;
  rec[kOffCode] = CodeOf(kind, info.m_nMode);
  PutBE32(rec + kOffMagic, g726 ? 0 : 0x8045);
  PutBE16(rec + kOffTitleLanguage, IsJapanese() ? 2 : 1);
  PutBE16(rec + kOffReadingMark, MarkFor(info));
  PutBE32(rec + kOff512, 512);
  PutBE16(rec + kOff16, 16);
  PutBE32(rec + kOffHeaderSize, info.m_nHeaderSize);
  PutBE32(rec + kOffDataSize, info.m_nDataSize);
  if (g726) PutBE16(rec + kOffSegmentMs, 2000);
  if (info.m_nYear) {
    rec[kOffDate] = Bcd(info.m_nYear / 100);
    rec[kOffDate + 1] = Bcd(info.m_nYear);
    rec[kOffDate + 2] = Bcd(info.m_nMonth);
    rec[kOffDate + 3] = Bcd(info.m_nDay);
    rec[kOffDate + 4] = Bcd(info.m_nHour);
    rec[kOffDate + 5] = Bcd(info.m_nMinute);
    rec[kOffDate + 6] = Bcd(info.m_nSecond);
  }
  const bool storable = ComposeTitleArea(info, WantsReadingOnly(info), rec + kOffTitleArea);
  rec[kOffMarker2] = 'M';
  rec[kOffMarker2 + 1] = '5';
  if (g726) StoreG726Segments(rec, info.m_nMode, info.m_nDataSize);
  return storable;
}

bool TkmFile::CanStoreTexts(const CVoiceInfo& info) {
  uint8_t area[kTitleAreaSize];
  return ComposeTitleArea(info, WantsReadingOnly(info), area);
}

int TkmFile::AddRecord(int n, const CVoiceInfo& info) {
  if (!IsValidNumber(n)) return 0;
  uint8_t record[kRecordSize];
  if (!ComposeRecord(n, info, record)) {
    // Refused before anything is written: never a title of question marks.
    media::ReportNotStorable();
    return 0;
  }
  int ok = Write(n, record);
  if (!InBatch()) Load();
  return ok;
}

bool TkmFile::CollectChain(int n, Follow how, std::vector<int>& files) {
  files.clear();
  EnsureLoaded();
  if (!IsValidNumber(n)) return false;
  std::bitset<kMaxNumber + 1> seen;
  for (int current = n;;) {
    if (seen.test(current)) return false;  // a loop
    seen.set(current);
    files.push_back(current);
    const Parsed* rec = Record(current);
    if (!rec) return true;
    int next = rec->next;
    bool go = next != 0;
    if (how == Follow::WhileChained) {
      int type = rec->state & 7;
      go = go && (type == kEntryChainFirst || type == kEntryChainMiddle);
    } else if (how == Follow::WhileG726) {
      go = go && (rec->family & 0x0F) == kFamilyG726;
    }
    if (!go) return true;
    if (!IsValidNumber(next)) return false;
    current = next;
  }
}

int TkmFile::DeleteChain(int n, int follow) {
  EnsureLoaded();
  if (!m_bLoaded || !IsValidNumber(n) || !EnsureRaw()) return 0;
  std::vector<int> changed;
  int result = 1;
  std::array<bool, kMaxNumber + 1> seen{};
  for (int current = n; current != 0;) {
    if (!IsValidNumber(current) || seen[current]) {
      result = 0;
      break;
    }
    seen[current] = true;
    uint8_t* rec = EditRecord(current);
    int next = static_cast<int>(media::GetBE16(rec + kOffNext));
    media::PutBE16(rec + kOffState, kEntryDeleted);
    media::PutBE16(rec + kOffNext, 0);
    changed.push_back(current);
    if (!follow) break;
    current = next;
  }
  // Cut a trailing run of deleted or free records off the file.
  size_t records = m_buffer.size() / kRecordSize;
  size_t keep = records;
  if (m_buffer.size() % kRecordSize == 0) {
    while (keep > 0) {
      int type = media::GetBE16(m_buffer.data() + (keep - 1) * kRecordSize + kOffState) & 7;
      if (type != kEntryDeleted && type != kEntryFree) break;
      --keep;
    }
  }
  size_t size = keep < records ? keep * kRecordSize : std::string::npos;
  if (!WriteRecords(changed, size)) return 0;
  if (size != std::string::npos) m_buffer.resize(size);
  return result;
}

int TkmFile::SetState(int n, int state) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  if (media::GetBE16(rec + kOffState) == static_cast<unsigned>(state) && HasRecord(n)) return 1;
  media::PutBE16(rec + kOffState, static_cast<unsigned>(state));
  return WriteEdited(n);
}

int TkmFile::SetNext(int n, int next) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  media::PutBE16(rec + kOffNext, static_cast<unsigned>(next));
  return WriteEdited(n);
}

int TkmFile::SetLength(int n, int ms) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  media::PutBE32(rec + kOffLength, static_cast<uint32_t>(ms));
  return WriteEdited(n);
}

int TkmFile::SetDataSize(int n, int bytes) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  media::PutBE32(rec + kOffDataSize, static_cast<uint32_t>(bytes));
  return WriteEdited(n);
}

int TkmFile::SetSizes(int n, int header, int data, int ms) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  media::PutBE32(rec + kOffHeaderSize, static_cast<uint32_t>(header));
  media::PutBE32(rec + kOffDataSize, static_cast<uint32_t>(data));
  media::PutBE32(rec + kOffLength, static_cast<uint32_t>(ms));
  return WriteEdited(n);
}

int TkmFile::SetProtect(int n, int on) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  unsigned state = media::GetBE16(rec + kOffState);
  unsigned changed = on ? (state | kProtectedBit) : (state & ~kProtectedBit);
  if (changed == state && HasRecord(n)) return 1;
  media::PutBE16(rec + kOffState, changed);
  return WriteEdited(n);
}

int TkmFile::SetDate(int n, int year, int month, int day, int hour, int minute, int second) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  uint8_t* d = rec + kOffDate;
  d[0] = Bcd(year / 100);
  d[1] = Bcd(year);
  d[2] = Bcd(month);
  d[3] = Bcd(day);
  d[4] = Bcd(hour);
  d[5] = Bcd(minute);
  d[6] = Bcd(second);
  return WriteEdited(n);
}

int TkmFile::SetG726Layout(int n, int mode, int bytes) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  StoreG726Segments(rec, mode, bytes);
  media::PutBE32(rec + kOffLength, static_cast<uint32_t>(bytes / G726BlockSize(mode) * 100));
  return WriteEdited(n);
}

int TkmFile::SetTitle(int n, const std::string& text, int isTitle, int isPart2, int markRequest) {
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  if (!media::CheckStorable(text)) return 0;
  // The parts not replaced keep their stored bytes.
  CVoiceInfo texts;
  ReadTexts(rec, texts);
  if (isTitle && !isPart2) texts.m_strTitle = text;
  else if (isTitle) texts.m_strTitle2 = text;
  else texts.m_strReading = text;
  ComposeTitleArea(texts, false, rec + kOffTitleArea);
  if (isTitle) media::PutBE16(rec + kOffTitleLanguage, IsJapanese() ? 2 : 1);
  else media::PutBE16(rec + kOffReadingMark, IsJapanese() ? ReadingMarkFor(markRequest) : 0);
  return WriteEdited(n);
}

int TkmFile::SetTexts(int n, const CVoiceInfo& info) {
  uint8_t area[kTitleAreaSize];
  if (!ComposeTitleArea(info, WantsReadingOnly(info), area)) {
    media::ReportNotStorable();
    return 0;
  }
  uint8_t* rec = EditRecord(n);
  if (!rec) return 0;
  std::memcpy(rec + kOffTitleArea, area, kTitleAreaSize);
  media::PutBE16(rec + kOffTitleLanguage, IsJapanese() ? 2 : 1);
  // Carried bytes keep their mark; a typed reading takes the interface's.
  const bool readingAsRead = info.m_stored.Known() && info.m_strReading == info.m_stored.readReading;
  const int mark = readingAsRead || info.m_strReading.empty() ? MarkFor(info) : IsJapanese() ? kMarkJapanese : 0;
  media::PutBE16(rec + kOffReadingMark, mark);
  return WriteEdited(n);
}

std::string TkmFile::GetStoredTexts(int n) {
  EnsureLoaded();
  // The bytes as the file holds them, read for this.
  if (!HasRecord(n) || !EnsureRaw() || !RecordBytes(n)) return {};
  const char* rec = reinterpret_cast<const char*>(RecordBytes(n));
  std::string bytes(4 + kTitleAreaSize, '\0');
  std::memcpy(bytes.data(), rec + kOffTitleLanguage, 4);
  std::memcpy(bytes.data() + 4, rec + kOffTitleArea, kTitleAreaSize);
  return bytes;
}

int TkmFile::SetStoredTexts(int n, const std::string& bytes) {
  if (bytes.size() != 4 + kTitleAreaSize) return 0;
  EnsureLoaded();
  if (!HasRecord(n)) return 0;
  uint8_t* rec = EditRecord(n);
  std::memcpy(rec + kOffTitleLanguage, bytes.data(), 4);
  std::memcpy(rec + kOffTitleArea, bytes.data() + 4, kTitleAreaSize);
  return WriteEdited(n);
}

int TkmFile::GetNext(int n, int& next) {
  EnsureLoaded();
  const Parsed* rec = HasRecord(n) ? Record(n) : nullptr;
  next = rec ? rec->next : 0;
  return rec ? 1 : 0;
}

int TkmFile::GetLength(int n) {
  EnsureLoaded();
  if (!HasRecord(n)) return 0;
  return static_cast<int>(Record(n)->length);
}

int TkmFile::IsProtected(int n) {
  EnsureLoaded();
  if (!HasRecord(n)) return 0;
  return (Record(n)->state & kProtectedBit) ? 1 : 0;
}

int TkmFile::GetState(int n) {
  EnsureLoaded();
  if (!HasRecord(n)) return -1;
  return static_cast<int>(Record(n)->state);
}

int TkmFile::GetDate(int n, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  EnsureLoaded();
  year = month = day = hour = minute = second = 0;
  if (!HasRecord(n)) return 0;
  const uint8_t* d = Record(n)->date;
  year = FromBcd(d[0]) * 100 + FromBcd(d[1]);
  month = FromBcd(d[2]);
  day = FromBcd(d[3]);
  hour = FromBcd(d[4]);
  minute = FromBcd(d[5]);
  second = FromBcd(d[6]);
  return 1;
}

int TkmFile::G726DataSize(const uint8_t* rec) {
  uint32_t count = media::GetBE32(rec + kOffSegments);
  if (count > static_cast<uint32_t>(kMaxSegments)) return -1;
  int s = G726BlockSize(rec[kOffRate] == 16 ? kModeLP : kModeSP);
  int first = static_cast<int>(media::GetBE16(rec + kOffFirstBlocks));
  int last = static_cast<int>(media::GetBE16(rec + kOffLastBlocks));
  switch (count) {
    case 0: return 0;
    case 1: return first * s;
    case 2: return (first + last) * s;
    default: return (first + last + kBlocksPerSegment * static_cast<int>(count - 2)) * s;
  }
}

void TkmFile::GetFormat(int n, CVoiceInfo& info) {
  EnsureLoaded();
  if (!m_bLoaded) return;
  info.m_nLength = info.m_nHeaderSize = info.m_nNextFile = info.m_nMode = info.m_nDataSize = 0;
  info.m_nCodecKind = kCodecUnknown;
  if (!HasRecord(n)) return;
  const Parsed& rec = *Record(n);
  // A record of a kind this program cannot use still tells its length,
  // header size and link; only the kind and mode say it is unsupported.
  int next = rec.next;
  info.m_nLength = static_cast<int>(rec.length);
  info.m_nHeaderSize = static_cast<int>(rec.headerSize);
  info.m_nDataSize = static_cast<int>(rec.dataSize);
  if (next > kMaxNumber) return;  // a link that is no file number
  info.m_nNextFile = next;
  int kind = kCodecUnknown, mode = 0, dataSize = static_cast<int>(rec.dataSize);
  int family = rec.family & 0x0F;
  if (family == kFamilyG726) {
    mode = rec.rate == 16 ? kModeLP : kModeSP;
    dataSize = rec.g726DataSize;
    if (dataSize >= 0) kind = kCodecG726;
  } else if (family == kFamilyOther) {
    int top = rec.code & 0xE0, bits = rec.code & 0x1C;
    int candidate = top == 0x00 ? kCodecAdpcm2 : top == 0x20 ? kCodecTrc : top == 0xA0 ? kCodecStrc : kCodecUnknown;
    if (candidate == kCodecAdpcm2) mode = bits == 0 ? kModeLP : bits == 4 ? kModeSP : bits == 8 ? kModeHQ : -1;
    else mode = bits == 0 ? kModeSP : bits == 4 ? kModeFQ : bits == 8 ? kModeHQ : -1;
    if (candidate != kCodecUnknown && mode >= 0 && IsUnreadable(n) == 0) kind = candidate;
  }
  if (kind == kCodecUnknown) return;  // the data size stays as stored at offset 64
  info.m_nCodecKind = kind;
  info.m_nMode = mode;
  info.m_nDataSize = dataSize;
}

int TkmFile::GetInfo(int n, CVoiceInfo& info) {
  EnsureLoaded();
  if (!m_bLoaded) return 0;
  if (!HasRecord(n)) {
    ClearToAbsent(info);
    return 0;
  }
  GetFormat(n, info);
  const Parsed& rec = *Record(n);
  uint8_t areaBytes[kTitleAreaSize] = {};
  std::memcpy(areaBytes, m_titles.data() + rec.titleAt, rec.titleLength);
  ReadTextsOfArea(areaBytes, info);
  if (rec.date[0] == 0) {
    info.m_nYear = info.m_nMonth = info.m_nDay = info.m_nHour = info.m_nMinute = info.m_nSecond = 0;
  } else {
    GetDate(n, info.m_nYear, info.m_nMonth, info.m_nDay, info.m_nHour, info.m_nMinute, info.m_nSecond);
  }
  info.m_bProtected = (rec.state & kProtectedBit) ? 1 : 0;
  info.m_nReadingMark = static_cast<int>(rec.readingMark);
  if (!CollectChain(n, Follow::WhileChained, m_chain)) {
    // A chain that loops or leaves the folder cannot be played.
    info.m_nCodecKind = kCodecUnknown;
    info.m_nNextFile = 0;
    info.m_nChainBytes = 0;
    info.m_bStaged = 0;
    return 1;
  }
  info.m_nChainBytes = SizeOfFiles(m_chain);
  info.m_bStaged = 0;
  if (info.m_nChainBytes == 0) {
    info.m_nChainBytes = GetStagedChainBytes(n);
    info.m_bStaged = info.m_nChainBytes > 0 ? 1 : 0;
  }
  return 1;
}

namespace {
// Sum of the files' sizes; 0 when one is missing.
int64_t SumFileSizes(const std::vector<std::string>& paths) {
  int64_t total = 0;
  for (const auto& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    total += st.st_size;
  }
  return total;
}
}  // namespace

int64_t TkmFile::SizeOfFiles(const std::vector<int>& files) {
  int64_t total = 0;
  for (int file : files) {
    int64_t size = AudioSize(file);
    if (size < 0) return 0;
    total += size;
  }
  return total;
}

int64_t TkmFile::GetChainBytes(int n) {
  std::vector<int> files;
  if (!CollectChain(n, Follow::WhileChained, files)) return 0;
  return SizeOfFiles(files);
}

const std::string& TkmFile::StagedFolder() {
  if (!m_bStagedKnown) {
    m_bStagedKnown = true;
    m_strStagedFolder.clear();
    IMediaHost& host = MediaHost();
    std::string rest;
    if (media::PathIsInside(m_strName, host.CdStagingFolder(), &rest) && !rest.empty()) {
      std::string writer = host.CdWriterRoot();
      if (!writer.empty()) {
        AppendBackslash(writer);
        m_strStagedFolder = writer + rest;
      }
    }
  }
  return m_strStagedFolder;
}

int64_t TkmFile::GetStagedChainBytes(int n) {
  if (!m_bLoaded) return 0;
  const std::string& folder = StagedFolder();
  if (folder.empty()) return 0;
  std::vector<int> files;
  if (!CollectChain(n, Follow::WhileChained, files)) return 0;
  std::vector<std::string> paths;
  for (int file : files) paths.push_back(media::CardEntryPath(folder, media::VoiceFileName(file)));
  return SumFileSizes(paths);
}

int TkmFile::IsUnreadable(int n) {
  if (!IsValidNumber(n)) return 0;
  if (m_unreadable.size() < static_cast<size_t>(n)) m_unreadable.resize(std::max<size_t>(n, m_records.size()), -1);
  if (m_sizes.size() < static_cast<size_t>(n)) m_sizes.resize(std::max<size_t>(n, m_records.size()), -2);
  int8_t& cached = m_unreadable[n - 1];
  if (cached >= 0) return cached;
  uint8_t header[512] = {};
  orv::SetLastError(0);
  int64_t size = -1;
  // The name as the recorder writes it first; the folder is listed only
  // when that is not there (a name in other case, or no file).
  long got = media::ReadFileHead(m_names.UpperPath(n), header, sizeof header, &size);
  if (got < 0 && orv::LastError() == ENOENT) {
    if (!m_names.Has(n)) return cached = 0;  // no file: nothing to judge
    orv::SetLastError(0);
    got = media::ReadFileHead(m_names.PathOf(n), header, sizeof header, &size);
  }
  m_sizes[n - 1] = size;
  if (got < 0) return cached = 0;
  if (got < static_cast<long>(sizeof header) && orv::LastError() != 0) {
    ShowErrorMessage(kMsgAccess);
    return 0;
  }
  const char* name = reinterpret_cast<const char*>(header + 26);
  bool known = got >= 34 && (std::memcmp(name, "ADPCM2", 7) == 0 || std::memcmp(name, "TRC", 4) == 0);
  return cached = known ? 0 : 1;
}

/*
 * Keeps the order file of a card folder as one byte buffer and edits its table of entries in
 * place. An entry holds a type above a number, and a recording can span a run of entries. After
 * SetEntry, Recount renews m_listed, while Rebuild renews the header counts and free entries as
 * well; Save then writes the file or, within a batch, only marks it changed. Reordering works on
 * the copy m_order between BeginOrder and CommitOrder. Positions count listed recordings, raw
 * indexes count table entries.
 */
#include "media/card/plm_file.h"

#include <algorithm>
#include <cstring>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/index_text.h"
#include "media/card/tkm_file.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"

namespace {

constexpr int kMsgCannotOpen = 10058;
constexpr int kMsgAccess = 10045;
constexpr int kMsgOrderFull = 10333;

constexpr size_t kOffRecordings = 32, kOffMarker2 = 36, kOffFiles = 40, kOffTotal = 44, kOffLanguageA = 52,
                 kOffMarkB = 54, kOffNameA = 56, kOffNameB = 88, kOffTail = 2510;
constexpr size_t kNameBytes = 32;
// The language mark of name A, the mark of name B and the two names.
constexpr size_t kStoredNamesSize = kOffNameB + kNameBytes - kOffLanguageA;
constexpr int kLastIndex = CPlmFile::kEntries - 1;  // 998

unsigned TableEntry(const uint8_t* table, int index) { return media::GetBE16(table + 2 * index); }

bool EndsRun(unsigned entry) {
  return entry != 0 && (CPlmFile::TypeOf(entry) == kEntrySingle || CPlmFile::TypeOf(entry) == kEntryChainLast);
}

}  // namespace

CPlmFile::CPlmFile() : m_buffer(kFileSize, 0), m_order(kOrderSize, 0) {}

std::string CPlmFile::FilePath() const { return media::CardEntryPath(m_strName, media::kPlmName); }

int CPlmFile::Exists() const { return FileExists(FilePath()); }

void CPlmFile::Load() {
  std::vector<uint8_t> data;
  bool openFailed = false;
  bool ok = media::ReadWholeFile(FilePath(), data, &openFailed);
  if (openFailed) {
    media::ReportCardFileFault(kMsgCannotOpen, FilePath());
    return;
  }
  // Judged before the resize, which pads or cuts the data to kFileSize so that the fixed offsets
  // can be read even from a damaged file.
  bool wellFormed = ok && IsWellFormed(data);
  data.resize(kFileSize, 0);
  m_buffer = std::move(data);
  m_bLoaded = 1;
  m_bDamaged = wellFormed ? 0 : 1;
  Recount();
  if (!wellFormed) media::ReportCardFileFault(kMsgAccess, FilePath());
  else media::CardFileLoaded(FilePath());
}

bool CPlmFile::IsWellFormed(const std::vector<uint8_t>& bytes) {
  const uint8_t* p = bytes.data();
  return bytes.size() == kFileSize && p[0] == 'M' && p[1] == '1' && std::memcmp(p + 4, "SD-VOICE", 8) == 0 &&
         p[kOffMarker2] == 'M' && p[kOffMarker2 + 1] == '2';
}

// Index kEntries is allowed too: it is the value just behind the table that DeleteAt shifts in.
unsigned CPlmFile::EntryAt(int index) const {
  if (index < 0 || index > kEntries) return 0;
  return TableEntry(m_buffer.data() + kOrderOffset, index);
}

// Writes the bytes only. The caller keeps index inside the table and calls Recount or Rebuild once
// its edits are done, or m_listed would point at the wrong entries.
void CPlmFile::SetEntry(int index, unsigned value) { media::PutBE16(m_buffer.data() + kOrderOffset + 2 * index, value); }

void CPlmFile::Recount() {
  m_listed.clear();
  for (int i = 0; i < kEntries; ++i)
    if (IsListed(EntryAt(i))) m_listed.push_back(i);
  m_nUsed = static_cast<int>(m_listed.size());
}

void CPlmFile::RevertToFile() {
  std::vector<uint8_t> data;
  if (!media::ReadWholeFile(FilePath(), data)) return;
  data.resize(kFileSize, 0);
  m_buffer = std::move(data);
  Recount();
}

// Within a batch, 1 means only that the change is noted; nothing is on the card until whoever ends
// the batch writes it.
int CPlmFile::Save() {
  if (m_bDamaged) {
    // Never write over an order file that could not be read whole.
    ShowErrorMessage(kMsgAccess);
    RevertToFile();
    return 0;
  }
  if (InBatch()) {
    m_bDirty = true;
    return 1;
  }
  return WriteNow();
}

int CPlmFile::WriteNow() {
  media::WriteFailure failure;
  if (media::ReplaceCardFile(FilePath(), m_buffer.data(), kFileSize, &failure)) return 1;
  ShowErrorMessage(media::MessageForWriteFailure(failure, orv::LastError()));
  // What is in memory goes back to what the file holds.
  RevertToFile();
  return 0;
}

// Batches nest: each call stacks a full copy of the buffer and the flags, and the outermost starts
// with nothing marked as changed.
void CPlmFile::BeginBatch() {
  if (m_points.empty()) m_bDirty = false;
  m_points.push_back({m_buffer, m_bLoaded, m_bDamaged, m_bDirty});
}

// An inner batch gives up its own point and its changes join the outer one. The outermost point
// stays, so everything can still be abandoned until TakeBatch.
void CPlmFile::KeepBatch() {
  if (m_points.size() > 1) m_points.pop_back();
}

void CPlmFile::AbandonBatch() {
  if (m_points.empty()) return;
  BatchPoint& point = m_points.back();
  m_buffer = std::move(point.buffer);
  m_bLoaded = point.loaded;
  m_bDamaged = point.damaged;
  m_bDirty = point.dirty;
  m_points.pop_back();
  Recount();
}

// Drops the points without writing; true tells the caller that a Save was held back and the buffer
// still has to be written.
bool CPlmFile::TakeBatch() {
  m_points.clear();
  const bool changed = m_bDirty;
  m_bDirty = false;
  return changed;
}

int CPlmFile::Create() {
  std::fill(m_buffer.begin(), m_buffer.end(), 0);
  uint8_t* p = m_buffer.data();
  const bool japanese = g_nUiLanguage == kUiJapanese;
  p[0] = 'M';
  p[1] = '1';
  std::memcpy(p + 4, "SD-VOICE", 8);
  media::PutBE16(p + 12, 16);
  media::PutBE16(p + 28, 16);
  p[kOffMarker2] = 'M';
  p[kOffMarker2 + 1] = '2';
  media::PutBE16(p + 48, 16);
  media::PutBE16(p + kOffLanguageA, japanese ? 2 : 1);
  media::PutBE16(p + kOffMarkB, japanese ? kMarkJapanese : 0);
  for (int i = 0; i < kEntries; ++i) SetEntry(i, 0xA000 + (i + 1));
  m_bLoaded = 1;
  // Without this a file that loaded damaged could not be replaced, as Save would refuse it.
  m_bDamaged = 0;
  Recount();
  return Save();
}

int CPlmFile::GetUsedCount() {
  EnsureLoaded();
  return m_nUsed;
}

// Gives the count of occupied entries that Rebuild last put in the header, so it can differ from
// GetUsedCount, which counts listed ones.
int CPlmFile::GetStoredCount() {
  if (!m_bLoaded && !Exists()) return 0;
  EnsureLoaded();
  return m_bLoaded ? static_cast<int>(media::GetBE16(m_buffer.data() + kOffFiles)) : 0;
}

std::string CPlmFile::GetTitle(int nameA) {
  if (!m_bLoaded && !Exists()) return {};
  EnsureLoaded();
  if (!m_bLoaded) return {};
  return media::DecodeStoredZ(m_buffer.data() + (nameA ? kOffNameA : kOffNameB), kNameBytes);
}

int CPlmFile::SetTitle(const std::string& text, int nameA) {
  EnsureLoaded();
  if (!m_bLoaded || !media::CheckStorable(text)) return 0;
  std::string stored = media::EncodeStored(text, kNameBytes);
  uint8_t* name = m_buffer.data() + (nameA ? kOffNameA : kOffNameB);
  std::memset(name, 0, kNameBytes);
  std::memcpy(name, stored.data(), stored.size());
  if (nameA) media::PutBE16(m_buffer.data() + kOffLanguageA, g_nUiLanguage == kUiJapanese ? 2 : 1);
  else media::PutBE16(m_buffer.data() + kOffMarkB, kMarkJapanese);
  return Save();
}

// Hands out 68 raw bytes (88 + 32 - 52), marks and both names together, so that SetStoredNames can
// put them back without a code page conversion.
std::string CPlmFile::GetStoredNames() {
  if (!m_bLoaded && !Exists()) return {};
  EnsureLoaded();
  if (!m_bLoaded) return {};
  const char* names = reinterpret_cast<const char*>(m_buffer.data()) + kOffLanguageA;
  return std::string(names, kStoredNamesSize);
}

int CPlmFile::SetStoredNames(const std::string& bytes) {
  if (bytes.size() != kStoredNamesSize) return 0;
  EnsureLoaded();
  if (!m_bLoaded) return 0;
  std::memcpy(m_buffer.data() + kOffLanguageA, bytes.data(), kStoredNamesSize);
  return Save();
}

int CPlmFile::NumberAt(int position) {
  EnsureLoaded();
  if (position < 0 || position >= static_cast<int>(m_listed.size())) return -1;
  int number = NumberOf(EntryAt(m_listed[position]));
  return number >= 1 && number <= TkmFile::kMaxNumber ? number : -1;
}

int CPlmFile::PositionOf(int number) {
  EnsureLoaded();
  for (size_t i = 0; i < m_listed.size(); ++i)
    if (NumberOf(EntryAt(m_listed[i])) == number) return static_cast<int>(i);
  return -1;
}

// Free entries match too, since they carry numbers as well; 0 is skipped as no entry.
int CPlmFile::RawIndexOf(int number) {
  EnsureLoaded();
  if (number < 1) return -1;
  for (int i = 0; i < kEntries; ++i)
    if (EntryAt(i) != 0 && NumberOf(EntryAt(i)) == number) return i;
  return -1;
}

// Only the first capacity entries are looked at, and the answer never exceeds capacity. With 1, 2
// and 4 occupied and capacity 4 it is 3; with 1 to 4 occupied it is -1.
int CPlmFile::FirstFreeNumber(int capacity) {
  EnsureLoaded();
  capacity = std::clamp(capacity, 0, kEntries);
  std::array<bool, kEntries + 1> used{};
  for (int i = 0; i < capacity; ++i) {
    unsigned entry = EntryAt(i);
    int number = NumberOf(entry);
    if (IsOccupied(entry) && number >= 1 && number <= kEntries) used[number] = true;
  }
  for (int number = 1; number <= capacity; ++number)
    if (!used[number]) return number;
  return -1;
}

int CPlmFile::Insert(int number, int capacity, int type) {
  EnsureLoaded();
  if (!m_bLoaded || number < 1 || number > TkmFile::kMaxNumber || type < 0 || type > 3) return 0;
  capacity = std::clamp(capacity, 1, kEntries);
  int lastOccupied = -1;
  for (int i = 0; i < capacity; ++i)
    if (IsOccupied(EntryAt(i))) lastOccupied = i;
  // The new entry goes behind the last occupied one and gaps before it are not filled, so with
  // capacity 99 an occupied index 98 means full.
  if (lastOccupied == capacity - 1) {
    orv::ShowMessageBoxId(kMsgOrderFull, MB_ICONHAND);
    return 0;
  }
  // Type 3 and number 12 give 3 * 8192 + 12 = 24588; a number below 8192 leaves the type bits
  // alone.
  SetEntry(lastOccupied + 1, static_cast<unsigned>(type) * 8192 + number);
  Rebuild();
  return Save();
}

int CPlmFile::SetType(int number, int type) {
  int index = RawIndexOf(number);
  if (index < 0 || type < 0 || type > 7) return 0;
  SetEntry(index, static_cast<unsigned>(type) * 8192 + number);
  Rebuild();
  return Save();
}

// Turns chain middle and last entries at start to the end of the range, one at a time: middle,
// last, single, single becomes single, single, middle, last. The limit of end - start turns keeps
// a range of nothing but such entries from going round forever.
int CPlmFile::MoveRange(int start, int end) {
  EnsureLoaded();
  if (!m_bLoaded || start < 0 || end > kLastIndex || start >= end) return 0;
  for (int moves = 0; moves < end - start; ++moves) {
    unsigned entry = EntryAt(start);
    if (entry == 0 || (TypeOf(entry) != kEntryChainMiddle && TypeOf(entry) != kEntryChainLast)) break;
    for (int i = start; i < end; ++i) SetEntry(i, EntryAt(i + 1));
    SetEntry(end, entry);
  }
  Rebuild();
  return Save();
}

int CPlmFile::ListedIndex(const uint8_t* table, int position) {
  if (position < 0) return -1;
  for (int i = 0, seen = 0; i < kEntries; ++i) {
    if (!IsListed(TableEntry(table, i))) continue;
    if (seen++ == position) return i;
  }
  return -1;
}

// A chain without its last part runs on to the next entry that ends a run, or to the table's last
// index.
int CPlmFile::RunEnd(const uint8_t* table, int index) {
  for (int i = index; i < kEntries; ++i)
    if (EndsRun(TableEntry(table, i))) return i;
  return kLastIndex;
}

int CPlmFile::InsertPlaceholder(int position) {
  EnsureLoaded();
  if (!m_bLoaded) return 0;
  const uint8_t* table = m_buffer.data() + kOrderOffset;
  int index = ListedIndex(table, position);
  if (index < 0) {
    // After the last listed recording, in the first entry no file uses.
    int start = m_listed.empty() ? 0 : RunEnd(table, m_listed.back()) + 1;
    for (int i = start; i < kEntries && index < 0; ++i)
      if (!IsOccupied(EntryAt(i))) index = i;
  }
  // The shift drops the last entry: never a recording's.
  if (index < 0 || IsOccupied(EntryAt(kLastIndex))) {
    orv::ShowMessageBoxId(kMsgOrderFull, MB_ICONHAND);
    return 0;
  }
  for (int i = kLastIndex; i > index; --i) SetEntry(i, EntryAt(i - 1));
  SetEntry(index, kPlaceholder);
  Recount();
  return Save();
}

int CPlmFile::RemoveRun(int position, bool takeTail) {
  EnsureLoaded();
  if (!m_bLoaded) return 0;
  const uint8_t* table = m_buffer.data() + kOrderOffset;
  int start = ListedIndex(table, position);
  if (start < 0) return 0;
  int length = RunEnd(table, start) - start + 1;
  // DeleteAt also shifts the 0 behind the table in, leaving one empty entry.
  int last = takeTail ? kEntries : kLastIndex;
  // For a run at 4 to 6, RemoveAt moves 7 to 998 down to 4 to 995 and frees 996 to 998; DeleteAt
  // moves 7 to 999 down to 4 to 996 and frees 997 and 998.
  for (int i = start; i + length <= last; ++i) SetEntry(i, EntryAt(i + length));
  for (int i = std::max(start, last - length + 1); i <= kLastIndex; ++i) SetEntry(i, kFreeTail);
  Rebuild();
  return Save();
}

int CPlmFile::RemoveAt(int position) { return RemoveRun(position, false); }
int CPlmFile::DeleteAt(int position) { return RemoveRun(position, true); }

void CPlmFile::BeginOrder() {
  EnsureLoaded();
  std::memcpy(m_order.data(), m_buffer.data() + kOrderOffset, kOrderSize);
}

// a and b are 1-based positions in either order. The two runs change places, and what lies between
// them stays between, shifted when their lengths differ.
void CPlmFile::MoveOrder(int a, int b) {
  if (a == b) return;
  uint8_t* table = m_order.data();
  int first = ListedIndex(table, std::min(a, b) - 1), second = ListedIndex(table, std::max(a, b) - 1);
  if (first < 0 || second < 0) return;
  int firstEnd = RunEnd(table, first), secondEnd = RunEnd(table, second);
  // An unfinished chain can reach into the second run; the copy below needs the two apart.
  if (firstEnd >= second) return;
  std::vector<uint8_t> moved;
  moved.insert(moved.end(), table + 2 * second, table + 2 * (secondEnd + 1));
  moved.insert(moved.end(), table + 2 * (firstEnd + 1), table + 2 * second);
  moved.insert(moved.end(), table + 2 * first, table + 2 * (firstEnd + 1));
  std::memcpy(table + 2 * first, moved.data(), moved.size());
}

// BeginOrder must have filled m_order, and table edits made since then are overwritten. Moving
// entries changes no count or length, so Recount is enough.
int CPlmFile::CommitOrder() {
  std::memcpy(m_buffer.data() + kOrderOffset, m_order.data(), kOrderSize);
  Recount();
  return Save();
}

// Changes memory only; callers follow it with Save. Lengths come from m_pTkm, and without it the
// total is 0.
int CPlmFile::Rebuild() {
  EnsureLoaded();
  if (!m_bLoaded) return 0;
  std::array<bool, kEntries + 1> used{};
  int highest = 0, files = 0, recordings = 0;
  int64_t total = 0;
  for (int i = 0; i < kEntries; ++i) {
    unsigned entry = EntryAt(i);
    if (!IsOccupied(entry)) continue;
    ++files;
    int number = NumberOf(entry);
    if (number < 1 || number > kEntries) continue;  // no file of this folder
    used[number] = true;
    highest = std::max(highest, number);
    if (IsListed(entry)) {
      total += m_pTkm ? m_pTkm->GetLength(number) : 0;
      ++recordings;
    }
  }
  // Free entries take the lowest unused numbers in turn, marked 0x8000 up to the highest number in
  // use and 0xA000 above it. With 1, 2 and 4 in use they become 0x8003, 0xA005, 0xA006 and so on.
  int cursor = 1;
  for (int i = 0; i < kEntries; ++i) {
    if (!IsFree(EntryAt(i))) continue;
    while (cursor <= kEntries && used[cursor]) ++cursor;
    if (cursor > kEntries) break;
    used[cursor] = true;
    SetEntry(i, (cursor > highest ? 0xA000u : 0x8000u) + cursor);
  }
  uint8_t* p = m_buffer.data();
  media::PutBE16(p + kOffTail, 0);
  media::PutBE16(p + kOffRecordings, recordings);
  media::PutBE16(p + kOffFiles, files);
  media::PutBE32(p + kOffTotal, static_cast<uint32_t>(total));
  Recount();
  return 1;
}

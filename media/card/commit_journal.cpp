#include "media/card/commit_journal.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/plm_file.h"
#include "media/card/tkm_file.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"

namespace media {

namespace {
constexpr int kMsgFolderDisagrees = 13671;
constexpr size_t kRecord = 1024;
constexpr uint8_t kMagicV1[4] = {'O', 'R', 'V', 'J'};
constexpr uint8_t kMagic[4] = {'O', 'R', 'V', '2'};
// The old index files while a change puts new ones in place.
constexpr char kIndexAsideName[] = "SD_VOICE.TKM.ORVOLD", kOrderAsideName[] = "SD_VOICE.PLM.ORVOLD";
constexpr uint32_t kPair = 1, kIndexChanges = 2, kIndexExisted = 4, kOrderChanges = 8, kOrderExisted = 16;

// Journals are read, changed and written whole, one at a time.
std::recursive_mutex g_lock;

void PutBE64(std::vector<uint8_t>& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  PutBE32(b, v);
  out.insert(out.end(), b, b + 4);
}
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

struct Cursor {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool Has(size_t n) const { return at + n <= bytes.size(); }
  uint32_t U32() {
    uint32_t v = GetBE32(bytes.data() + at);
    at += 4;
    return v;
  }
  uint64_t U64() {
    uint64_t v = uint64_t(U32()) << 32;
    return v | U32();
  }
  // A name in the folder, or (path) any path.
  bool Text(std::string& out, bool path = false) {
    if (!Has(4)) return false;
    uint32_t size = U32();
    if (size > 4096 || !Has(size)) return false;
    out.assign(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + size));
    at += size;
    return path || (out.size() <= 255 && out.find('/') == std::string::npos && out != "." && out != "..");
  }
};

// What a journal holds. Names are file names in the folder.
struct Note {
  std::string name;
  int64_t size = 0;
  std::string from;  // where a moved file came from (empty: made here)
};
struct Cut {
  std::string name;
  int64_t length = 0;
  bool onNew = true;
  uint32_t attributes = 0;  // the file's before the change (0: unknown)
};
struct Journal {
  uint32_t flags = 0;
  uint64_t oldIndex = 0, newIndex = 0, oldOrder = 0, newOrder = 0;
  std::vector<Note> notes;
  std::vector<Cut> cuts;
  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  bool Empty() const { return !Has(kPair) && notes.empty() && cuts.empty(); }
};

std::vector<uint8_t> Serialize(const Journal& j) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutU32(out, j.flags);
  for (uint64_t digest : {j.oldIndex, j.newIndex, j.oldOrder, j.newOrder}) PutBE64(out, digest);
  PutU32(out, static_cast<uint32_t>(j.notes.size()));
  for (const Note& note : j.notes) {
    PutText(out, note.name);
    PutBE64(out, static_cast<uint64_t>(note.size));
    PutText(out, note.from);
  }
  PutU32(out, static_cast<uint32_t>(j.cuts.size()));
  for (const Cut& cut : j.cuts) {
    PutText(out, cut.name);
    PutBE64(out, static_cast<uint64_t>(cut.length));
    PutU32(out, cut.onNew ? 1 : 0);
    PutU32(out, cut.attributes);
  }
  PutBE64(out, Digest(out.data(), out.size()));
  return out;
}

bool Parse(const std::vector<uint8_t>& bytes, Journal& j) {
  Cursor c{bytes};
  if (!c.Has(4 + 4 + 32 + 4 + 8) || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
  if (Digest(bytes.data(), bytes.size() - 8) != Cursor{bytes, bytes.size() - 8}.U64()) return false;
  c.at = 4;
  j.flags = c.U32();
  j.oldIndex = c.U64(), j.newIndex = c.U64(), j.oldOrder = c.U64(), j.newOrder = c.U64();
  for (uint32_t count = c.U32(); count > 0; --count) {
    Note note;
    if (!c.Text(note.name) || !c.Has(8)) return false;
    note.size = static_cast<int64_t>(c.U64());
    if (!c.Text(note.from, true)) return false;
    j.notes.push_back(note);
  }
  if (!c.Has(4)) return false;
  for (uint32_t count = c.U32(); count > 0; --count) {
    Cut cut;
    if (!c.Text(cut.name) || !c.Has(16)) return false;
    cut.length = static_cast<int64_t>(c.U64());
    cut.onNew = c.U32() != 0;
    cut.attributes = c.U32();
    j.cuts.push_back(cut);
  }
  return c.at + 8 == bytes.size();
}

std::string JournalPath(const std::string& folder) { return CardEntryPath(folder, kJournalName); }
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

void TellDisagreement(const std::string& folder) {
  std::string text;
  FormatMessageWithPath(text, kMsgFolderDisagrees, NameOf(folder));
  orv::ShowMessageBoxText(kMsgFolderDisagrees, text, MB_ICONHAND);
}

void RemoveFile(const std::string& path) {
  orv::SetFileAttributesOf(path, orv::kAttrNormal);
  ::unlink(path.c_str());
}

bool IsDirectoryPath(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

// A card folder: SD_VOICE/SD_VCnnn (backups of one elsewhere are not).
bool IsCardFolder(const std::string& folder) {
  const std::string parent = FolderOf(folder);
  return strncasecmp(NameOf(folder).c_str(), "SD_VC", 5) == 0 && strcasecmp(NameOf(parent).c_str(), kSdVoiceName) == 0;
}

enum class Kind { None, Current, Earlier, Unreadable };

Kind ReadJournal(const std::string& folder, Journal& j, std::vector<uint8_t>* raw = nullptr) {
  j = Journal();
  const std::string path = JournalPath(folder);
  if (!FileExists(path)) return Kind::None;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return Kind::Unreadable;
  if (Parse(bytes, j)) return Kind::Current;
  j = Journal();
  if (raw) *raw = bytes;
  return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagicV1, 4) == 0 ? Kind::Earlier : Kind::Unreadable;
}

// Writes the journal whole, or removes it when nothing is left in it.
bool WriteJournal(const std::string& folder, const Journal& j) {
  const std::string path = JournalPath(folder);
  if (j.Empty()) {
    if (FileExists(path)) RemoveFile(path);
    return true;
  }
  std::vector<uint8_t> bytes = Serialize(j);
  return ReplaceCardFile(path, bytes.data(), bytes.size());
}

// Where a note says a file of `folder` came from, when a file may go back
// there: an audio file's name in a card folder, by a plain absolute path,
// on the same card, or on another card whose index lists that number (a
// recording waiting for its audio). A journal is read from the card like
// any of its files, so a note naming any other place (a journal made to
// write elsewhere on the computer) moves nothing.
bool TrustedOrigin(const std::string& folder, const std::string& from) {
  if (from.size() < 2 || from[0] != '/') return false;
  for (size_t at = 1; at <= from.size();) {
    const size_t end = std::min(from.find('/', at), from.size());
    const std::string part = from.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  const std::string origin = FolderOf(from);
  const int number = VoiceNumberOf(NameOf(from));
  if (number == 0 || !IsCardFolder(origin)) return false;
  if (FolderOf(origin) == FolderOf(folder)) return true;
  const CardListing listing = ListingOfFolder(origin);
  return !listing.all && listing.Lists(number);
}

// A file moved here whose card folder of origin still lists it there
// while it is gone from there: the move has not taken the recording out of
// its old folder yet (or was stopped before it could).
bool OriginStillLists(const std::string& folder, const Note& note) {
  if (!TrustedOrigin(folder, note.from)) return false;
  struct stat st {};
  if (::lstat(note.from.c_str(), &st) == 0 || errno != ENOENT) return false;
  const std::string origin = FolderOf(note.from);
  if (!FileExists(CardEntryPath(origin, kPlmName))) return false;
  return ListingOfFolder(origin).Lists(VoiceNumberOf(NameOf(note.from)));
}

enum class Orphans {
  Keep,        // notes of files no index lists stay
  Remove,      // such files of their noted size go (a moved one back where it came from)
  ReturnMoved  // only moved ones go back; the notes of the others stay
};

// Drops the notes of files that are gone or listed (a moved file's note
// stays while its old folder still lists it); the others are dealt with as
// `orphans` says.
void SettleNotes(const std::string& folder, Journal& j, Orphans orphans) {
  if (j.notes.empty()) return;
  const CardListing listing = ListingOfFolder(folder);
  std::vector<Note> kept;
  for (const Note& note : j.notes) {
    const std::string path = CardEntryPath(folder, note.name);
    const int64_t size = SizeOf(path);
    if (size < 0) continue;
    if (listing.Lists(VoiceNumberOf(note.name))) {
      if (OriginStillLists(folder, note)) kept.push_back(note);
      continue;
    }
    const bool moved = !note.from.empty() && TrustedOrigin(folder, note.from);
    if (orphans == Orphans::Keep || (orphans == Orphans::ReturnMoved && !moved)) {
      kept.push_back(note);
    } else if (size == note.size && moved) {
      // A moved file goes back where it came from, when that is free; a
      // copy of one still there (a move between cards copies) goes.
      struct stat st {};
      if (::lstat(note.from.c_str(), &st) != 0 && errno == ENOENT && IsDirectoryPath(FolderOf(note.from))) {
        KillPoint();
        ::rename(path.c_str(), note.from.c_str());
      } else if (SizeOf(note.from) == size) {
        KillPoint();
        RemoveFile(path);
      }
    } else if (size == note.size) {
      KillPoint();
      RemoveFile(path);
    }
  }
  j.notes = std::move(kept);
}

// The old file set aside back in its place, with the attributes of a card
// file.
bool RenameBack(const std::string& aside, const std::string& path) {
  if (FileExists(path)) orv::SetFileAttributesOf(path, orv::kAttrNormal);
  if (!RenameStep(aside, path)) return false;
  SetCardFileAttributes(path);
  return true;
}

uint64_t DigestOfFile(const std::string& path, bool& present) {
  std::vector<uint8_t> bytes;
  present = FileExists(path);
  if (present && !ReadWholeFile(path, bytes)) return 0;
  return Digest(bytes.data(), bytes.size());
}

// The change of the pair is whole: both files as it made them, nothing
// set aside, nothing to cut.
bool PairIsDone(const std::string& folder, const Journal& j) {
  if (!j.cuts.empty()) return false;
  for (const char* aside : {kIndexAsideName, kOrderAsideName})
    if (FileExists(CardEntryPath(folder, aside))) return false;
  bool indexThere = false, orderThere = false;
  const uint64_t index = DigestOfFile(CardEntryPath(folder, kTkmName), indexThere);
  const uint64_t order = DigestOfFile(CardEntryPath(folder, kPlmName), orderThere);
  return (!j.Has(kIndexChanges) || (indexThere && index == j.newIndex)) &&
         (!j.Has(kOrderChanges) || (orderThere && order == j.newOrder));
}

// Puts the pair of a journal right: the old index back when it is new
// beside the old order file, the cuts of the state the pair is in, the old
// files set aside removed. The journal then holds notes only.
JournalCheck ResolvePair(const std::string& folder, Journal& j, bool writable) {
  const std::string indexPath = CardEntryPath(folder, kTkmName), orderPath = CardEntryPath(folder, kPlmName);
  const std::string indexAside = CardEntryPath(folder, kIndexAsideName);
  const std::string orderAside = CardEntryPath(folder, kOrderAsideName);
  JournalCheck result = JournalCheck::None;
  auto refuse = [&] {
    TellDisagreement(folder);
    return JournalCheck::Refused;
  };
  // A kill between the two renames of a replacement left the old file aside only.
  for (const auto& [path, aside] : {std::pair(indexPath, indexAside), std::pair(orderPath, orderAside)}) {
    if (FileExists(path) || !FileExists(aside)) continue;
    if (!writable || !RenameBack(aside, path)) return refuse();
    result = JournalCheck::Repaired;
  }
  bool indexThere = false, orderThere = false;
  const uint64_t index = DigestOfFile(indexPath, indexThere), order = DigestOfFile(orderPath, orderThere);
  bool indexNew = j.Has(kIndexChanges) && indexThere && index == j.newIndex;
  bool indexOld = !j.Has(kIndexChanges) || (j.Has(kIndexExisted) ? indexThere && index == j.oldIndex : !indexThere);
  const bool orderNew = j.Has(kOrderChanges) && orderThere && order == j.newOrder;
  const bool orderOld = !j.Has(kOrderChanges) || (j.Has(kOrderExisted) ? orderThere && order == j.oldOrder : !orderThere);
  if (j.Has(kIndexChanges) && j.Has(kOrderChanges) && orderOld && !indexOld) {
    // Only the interrupted change explains the new index beside the old
    // order file: the index goes back to what it was.
    if (!indexNew || !writable) return refuse();
    bool asideThere = false;
    if (FileExists(indexAside)) {
      if (DigestOfFile(indexAside, asideThere) != j.oldIndex || !RenameBack(indexAside, indexPath)) return refuse();
    } else if (j.Has(kIndexExisted) || (::unlink(indexPath.c_str()) != 0 && errno != ENOENT)) {
      return refuse();
    }
    indexOld = true, indexNew = false;
    result = JournalCheck::Repaired;
  }
  if (!writable) return result;
  const bool pairNew = (!j.Has(kIndexChanges) || indexNew) && (!j.Has(kOrderChanges) || orderNew);
  const bool pairOld = indexOld && orderOld;
  for (const Cut& cut : j.cuts) {
    // A kill while the file was changed where it lies left it without its
    // attributes.
    const std::string path = CardEntryPath(folder, cut.name);
    if (pairNew != pairOld && cut.onNew == pairNew) CutCardFile(path, cut.length);
    if (cut.attributes != 0) orv::SetFileAttributesOf(path, cut.attributes);
  }
  for (const std::string& aside : {indexAside, orderAside})
    if (FileExists(aside)) RemoveFile(aside);
  j.flags = 0;
  j.cuts.clear();
  return result;
}

// Journals of an earlier version: the pair only, with the old order file
// and the old index records to put the index back from.
struct JournalV1 {
  bool indexExisted = false;
  uint32_t oldIndexSize = 0;
  uint64_t oldIndexDigest = 0, newIndexDigest = 0, newOrderDigest = 0;
  std::vector<uint8_t> oldOrder;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;  // record index -> old bytes
};

bool ParseV1(const std::vector<uint8_t>& bytes, JournalV1& j) {
  Cursor c{bytes};
  if (!c.Has(4 + 4 + 4 + 24 + 4) || std::memcmp(bytes.data(), kMagicV1, 4) != 0) return false;
  c.at = 4;
  j.indexExisted = c.U32() != 0;
  j.oldIndexSize = c.U32();
  j.oldIndexDigest = c.U64();
  j.newIndexDigest = c.U64();
  j.newOrderDigest = c.U64();
  uint32_t orderSize = c.U32();
  if (!c.Has(orderSize)) return false;
  j.oldOrder.assign(bytes.begin() + static_cast<ptrdiff_t>(c.at), bytes.begin() + static_cast<ptrdiff_t>(c.at + orderSize));
  c.at += orderSize;
  if (!c.Has(4)) return false;
  uint32_t count = c.U32();
  for (uint32_t i = 0; i < count; ++i) {
    if (!c.Has(4 + kRecord)) return false;
    uint32_t index = c.U32();
    j.records.emplace_back(index, std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(c.at),
                                                       bytes.begin() + static_cast<ptrdiff_t>(c.at + kRecord)));
    c.at += kRecord;
  }
  return c.at == bytes.size();
}

JournalCheck CheckJournalV1(const std::string& folder, const std::vector<uint8_t>& bytes, bool writable) {
  const std::string path = JournalPath(folder);
  JournalV1 j;
  if (!ParseV1(bytes, j)) {
    if (!writable) return JournalCheck::None;
    TellDisagreement(folder);
    return JournalCheck::Refused;
  }
  std::vector<uint8_t> index, order;
  const std::string indexPath = CardEntryPath(folder, kTkmName), orderPath = CardEntryPath(folder, kPlmName);
  const bool indexThere = FileExists(indexPath);
  if ((indexThere && !ReadWholeFile(indexPath, index)) || !ReadWholeFile(orderPath, order)) {
    TellDisagreement(folder);
    return JournalCheck::Refused;
  }
  const uint64_t indexDigest = Digest(index.data(), index.size());
  const bool orderOld = order == j.oldOrder;
  const bool indexOld = indexThere ? j.indexExisted && indexDigest == j.oldIndexDigest : !j.indexExisted;
  const bool indexNew = indexThere && indexDigest == j.newIndexDigest;
  if (!orderOld || indexOld) {
    // The commit went through (the order file is written last), or never
    // reached the index, or others have written the folder since: the pair
    // is consistent as it is.
    if (writable) RemoveFile(path);
    return JournalCheck::None;
  }
  if (!indexNew || !writable) {
    TellDisagreement(folder);
    return JournalCheck::Refused;
  }
  std::vector<uint8_t> old = index;
  old.resize(j.oldIndexSize, 0);
  for (const auto& [r, record] : j.records) {
    size_t at = size_t(r) * kRecord;
    if (at >= old.size()) continue;
    std::memcpy(old.data() + at, record.data(), std::min(kRecord, old.size() - at));
  }
  if (j.indexExisted && Digest(old.data(), old.size()) != j.oldIndexDigest) {
    TellDisagreement(folder);
    return JournalCheck::Refused;
  }
  bool ok = j.indexExisted ? ReplaceCardFile(indexPath, old.data(), old.size())
                           : (::unlink(indexPath.c_str()) == 0 || errno == ENOENT);
  if (!ok) {
    TellDisagreement(folder);
    return JournalCheck::Refused;
  }
  RemoveFile(path);
  return JournalCheck::Repaired;
}

// Replaces one index file (with keepOld, the old one kept aside); records
// what failed.
bool ReplaceIndexFile(const std::string& path, const std::vector<uint8_t>& bytes, FolderChange& change,
                      FolderChange::Step step, bool keepOld) {
  WriteFailure failure = WriteFailure::None;
  if (ReplaceCardFile(path, bytes.data(), bytes.size(), &failure, keepOld ? path + kAsideSuffix : std::string()))
    return true;
  change.failure = failure;
  change.error = orv::LastError();
  change.failed = step;
  return false;
}

// The new file back to the old one set aside (none when there was none).
bool PutBack(const std::string& path, bool hadOld) {
  if (!hadOld) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  return RenameBack(path + kAsideSuffix, path);
}
}  // namespace

CardListing ListingOf(const std::vector<uint8_t>* index, const std::vector<uint8_t>& order) {
  CardListing listing;
  if (!CPlmFile::IsWellFormed(order)) {
    listing.all = true;
    return listing;
  }
  for (int n = 1; index && n <= TkmFile::kMaxNumber; ++n)
    if (TkmFile::RecordInUse(*index, n)) listing.listed.set(static_cast<size_t>(n));
  for (int i = 0; i < CPlmFile::kEntries; ++i) {
    const unsigned entry = GetBE16(order.data() + CPlmFile::kOrderOffset + 2 * i);
    if (CPlmFile::IsOccupied(entry) && CPlmFile::NumberOf(entry) <= 999)
      listing.listed.set(static_cast<size_t>(CPlmFile::NumberOf(entry)));
  }
  return listing;
}

CardListing ListingOfFolder(const std::string& folder) {
  std::vector<uint8_t> index, order;
  const std::string indexPath = CardEntryPath(folder, kTkmName);
  const bool indexThere = FileExists(indexPath);
  if (!ReadWholeFile(CardEntryPath(folder, kPlmName), order) || (indexThere && !ReadWholeFile(indexPath, index))) {
    CardListing all;
    all.all = true;
    return all;
  }
  return ListingOf(indexThere ? &index : nullptr, order);
}

bool NoteCardAudio(const std::string& path, int64_t size, const std::string& from) {
  const std::string folder = FolderOf(path), name = NameOf(path);
  if (VoiceNumberOf(name) == 0 || !IsCardFolder(folder)) return true;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Journal j;
  const Kind kind = ReadJournal(folder, j);
  // A journal this version cannot add to is left for the load to settle.
  if (kind == Kind::Earlier || kind == Kind::Unreadable) return (orv::SetLastError(EIO), false);
  auto same = [&](const Note& note) { return strcasecmp(note.name.c_str(), name.c_str()) == 0; };
  auto it = std::find_if(j.notes.begin(), j.notes.end(), same);
  if (it != j.notes.end() && it->size == size && it->from == from) return true;
  if (it != j.notes.end()) it->size = size, it->from = from;
  else j.notes.push_back({name, size, from});
  return WriteJournal(folder, j);
}

void RemoveCardAudio(const std::string& path) {
  RemoveFile(path);
  SettleCardAudio(FolderOf(path));
}

void SettleCardAudio(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Journal j;
  if (ReadJournal(folder, j) != Kind::Current || j.notes.empty()) return;
  // A change that could not be put back is left whole for the next load;
  // one whose last journal write failed once it was whole is done.
  if (j.Has(kPair) && !PairIsDone(folder, j)) return;
  const size_t before = j.notes.size();
  const bool pair = j.Has(kPair);
  j.flags = 0;
  SettleNotes(folder, j, Orphans::Keep);
  if (pair || j.notes.size() != before) WriteJournal(folder, j);
}

std::vector<int> UnfinishedMoves(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Journal j;
  std::vector<int> numbers;
  if (ReadJournal(folder, j) != Kind::Current || j.Has(kPair)) return numbers;
  const CardListing listing = ListingOfFolder(folder);
  for (const Note& note : j.notes) {
    const int n = VoiceNumberOf(note.name);
    if (n != 0 && !listing.all && listing.Lists(n) && SizeOf(CardEntryPath(folder, note.name)) == note.size &&
        OriginStillLists(folder, note))
      numbers.push_back(n);
  }
  return numbers;
}

void ReturnMovedAudio(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Journal j;
  if (ReadJournal(folder, j) != Kind::Current || j.notes.empty() || j.Has(kPair)) return;
  SettleNotes(folder, j, Orphans::ReturnMoved);
  WriteJournal(folder, j);
}

bool CommitFolderChange(const std::string& folder, FolderChange& c) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  using Step = FolderChange::Step;
  const std::string indexPath = CardEntryPath(folder, kTkmName), orderPath = CardEntryPath(folder, kPlmName);
  // A change left half done before (one that could not be put back) is
  // settled first: this one starts from a pair that agrees.
  Journal j;
  std::vector<uint8_t> raw;
  Kind kind = ReadJournal(folder, j, &raw);
  if (kind == Kind::Earlier && CheckJournalV1(folder, raw, true) != JournalCheck::Refused) kind = Kind::None;
  const bool settled = kind == Kind::Current && !(j.Has(kPair) && ResolvePair(folder, j, true) == JournalCheck::Refused);
  const bool single = !(c.indexChanges && c.orderChanges) && c.doomed.empty() && c.cuts.empty() && !c.beforeFiles;
  if (!single && kind != Kind::None && !settled) {
    // A journal that cannot be settled is left for the user to see to.
    c.failed = Step::Journal;
    c.error = EIO;
    return false;
  }
  if (single) {
    // One file: its replacement is whole by itself.
    if (c.indexChanges && !ReplaceIndexFile(indexPath, c.newIndex, c, Step::Index, false)) return false;
    if (c.orderChanges && !ReplaceIndexFile(orderPath, c.newOrder, c, Step::Order, false)) return false;
    if (settled) {
      SettleNotes(folder, j, Orphans::Keep);
      WriteJournal(folder, j);
    }
    return true;
  }
  const Journal before = j;
  j.flags = kPair | (c.indexChanges ? kIndexChanges : 0) | (c.orderChanges ? kOrderChanges : 0) |
            (c.indexExisted ? kIndexExisted : 0) | (c.orderExisted ? kOrderExisted : 0);
  j.oldIndex = Digest(c.oldIndex.data(), c.oldIndex.size());
  j.newIndex = Digest(c.newIndex.data(), c.newIndex.size());
  j.oldOrder = Digest(c.oldOrder.data(), c.oldOrder.size());
  j.newOrder = Digest(c.newOrder.data(), c.newOrder.size());
  for (const std::string& path : c.doomed)
    if (int64_t size = SizeOf(path); size >= 0) j.notes.push_back({NameOf(path), size, {}});
  for (const AudioCut& cut : c.cuts)
    j.cuts.push_back({NameOf(cut.path), cut.length, cut.onNew, orv::GetFileAttributesOf(cut.path).value_or(0)});
  if (!WriteJournal(folder, j)) {
    c.failed = Step::Journal;
    c.failure = WriteFailure::Write;
    c.error = orv::LastError();
    return false;
  }
  auto cutAll = [&](bool onNew) {
    bool ok = true;
    for (const AudioCut& cut : c.cuts)
      if (cut.onNew == onNew && ok && !CutCardFile(cut.path, cut.length)) ok = false;
    return ok;
  };
  bool ok = true, audioChanged = false, indexDone = false, orderDone = false;
  const bool hadIndex = FileExists(indexPath), hadOrder = FileExists(orderPath);
  if (c.beforeFiles) {
    audioChanged = true;
    if (!c.beforeFiles()) ok = false, c.failed = Step::Audio, c.error = orv::LastError();
  }
  if (ok && c.indexChanges) ok = indexDone = ReplaceIndexFile(indexPath, c.newIndex, c, Step::Index, true);
  if (ok && c.orderChanges) ok = orderDone = ReplaceIndexFile(orderPath, c.newOrder, c, Step::Order, true);
  if (ok && !cutAll(true)) ok = false, c.failed = Step::Audio, c.error = orv::LastError();
  if (!ok) {
    // Back as it was: the order file first and the index last, so that a
    // kill in between leaves what the next load mends.
    const int error = orv::LastError();
    bool back = (!orderDone || PutBack(orderPath, hadOrder)) && (!indexDone || PutBack(indexPath, hadIndex)) &&
                (!audioChanged || cutAll(false));
    orv::SetLastError(error);
    if (!back) {
      c.stuck = true;
      return false;
    }
    WriteJournal(folder, before);
    return false;
  }
  // The change is in place: what it gave up goes, then what was set aside.
  for (const std::string& path : c.doomed) {
    if (!FileExists(path)) continue;
    KillPoint();
    RemoveFile(path);
  }
  for (const std::string& path : {indexPath, orderPath})
    if (FileExists(path + kAsideSuffix)) RemoveFile(path + kAsideSuffix);
  j.flags = 0;
  j.cuts.clear();
  SettleNotes(folder, j, Orphans::Keep);
  WriteJournal(folder, j);
  return true;
}

int64_t RoomForFolderChange(const std::string& folder, const std::vector<int64_t>& newAudio, int64_t indexSize) {
  int64_t room = 0;
  for (int64_t size : newAudio) room += CardBlocksFor(folder, size);
  room += CardBlocksFor(folder, indexSize) + CardBlocksFor(folder, static_cast<int64_t>(CPlmFile::kFileSize));
  // The journal (a note for each new file and a few files given up),
  // written beside the one before.
  const int64_t journal = 512 + 64 * static_cast<int64_t>(newAudio.size() + 8);
  return room + 2 * CardBlocksFor(folder, journal);
}

bool HasRoomForFolderChange(const std::string& folder, const std::vector<int64_t>& newAudio, int64_t highestRecord) {
  struct stat st {};
  const std::string index = CardEntryPath(folder, kTkmName);
  const int64_t indexSize = ::stat(index.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  return static_cast<int64_t>(CardFreeBytes(folder)) >=
         RoomForFolderChange(folder, newAudio, std::max(indexSize, highestRecord * TkmFile::kRecordSize));
}

uint64_t Digest(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
  return h ^ size;
}

JournalCheck CheckCommitJournal(const std::string& folder, bool writable) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Journal j;
  std::vector<uint8_t> raw;
  switch (ReadJournal(folder, j, &raw)) {
    case Kind::None:
      return JournalCheck::None;
    case Kind::Earlier:
      return CheckJournalV1(folder, raw, writable);
    case Kind::Unreadable:
      // Journals are put in place whole: one that does not read is not ours
      // to judge.
      if (!writable) return JournalCheck::None;
      TellDisagreement(folder);
      return JournalCheck::Refused;
    case Kind::Current:
      break;
  }
  JournalCheck result = j.Has(kPair) ? ResolvePair(folder, j, writable) : JournalCheck::None;
  if (result == JournalCheck::Refused || !writable) return result;
  SettleNotes(folder, j, Orphans::Remove);
  // What is left notes files moved here whose old folder still lists them
  // (TakeBackUnfinishedMoves of the folder sees to them).
  WriteJournal(folder, j);
  return result;
}

}  // namespace media

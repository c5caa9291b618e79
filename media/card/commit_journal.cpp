#include "media/card/commit_journal.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/card/plm_file.h"
#include "media/card/tkm_file.h"
#include "platform/attributes/attributes.h"
#include "platform/msgbox/msgbox.h"

namespace media {

namespace {
constexpr int kMsgFolderDisagrees = 13671;
constexpr size_t kRecord = 1024;
constexpr uint8_t kMagic[4] = {'O', 'R', 'V', 'J'};

void PutBE64(std::vector<uint8_t>& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  PutBE32(b, v);
  out.insert(out.end(), b, b + 4);
}

// What a journal holds, read back.
struct Journal {
  bool indexExisted = false;
  uint32_t oldIndexSize = 0;
  uint64_t oldIndexDigest = 0, newIndexDigest = 0, newOrderDigest = 0;
  std::vector<uint8_t> oldOrder;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;  // record index -> old bytes
};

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
};

bool ParseJournal(const std::vector<uint8_t>& bytes, Journal& j) {
  Cursor c{bytes};
  if (!c.Has(4 + 4 + 4 + 24 + 4) || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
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

std::string JournalPath(const std::string& folder) { return CardEntryPath(folder, kJournalName); }

void TellDisagreement(const std::string& folder) {
  std::string name = folder.substr(folder.find_last_of('/') + 1);
  std::string text;
  FormatMessageWithPath(text, kMsgFolderDisagrees, name);
  orv::ShowMessageBoxText(kMsgFolderDisagrees, text, MB_ICONHAND);
}

void RemoveFile(const std::string& path) {
  orv::SetFileAttributesOf(path, orv::kAttrNormal);
  ::unlink(path.c_str());
}
}  // namespace

namespace {
std::mutex g_flightLock;

std::string FlightPath() { return GetWorkFolder(0) + "Orvatell/InFlight"; }

struct Note {
  int64_t size;
  std::string path;
};

std::vector<Note> ReadNotes() {
  std::vector<Note> notes;
  std::ifstream in(FlightPath());
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    notes.push_back({std::atoll(line.substr(0, tab).c_str()), line.substr(tab + 1)});
  }
  return notes;
}

void WriteNotes(const std::vector<Note>& notes) {
  const std::string path = FlightPath();
  if (notes.empty()) {
    ::unlink(path.c_str());
    return;
  }
  CreateFolderTree(path.substr(0, path.find_last_of('/') + 1));
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const Note& note : notes) out << note.size << '\t' << note.path << '\n';
    if (!out) return;
  }
  std::rename(temp.c_str(), path.c_str());
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// The number of a MOBnnn.VM1 name (any case), else 0.
int VoiceNumberOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() != 10 || strncasecmp(name.c_str(), "MOB", 3) != 0 || strcasecmp(name.c_str() + 6, ".VM1") != 0)
    return 0;
  for (size_t i = 3; i < 6; ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  return std::atoi(name.substr(3, 3).c_str());
}

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
}  // namespace

bool IndexMentions(TkmFile& index, CPlmFile& order, int n) {
  // Files that cannot be read whole prove nothing: everything counts as listed.
  order.GetUsedCount();
  if (!order.IsLoaded() || order.IsDamaged() || (index.Exists() && (index.GetState(n), !index.IsLoaded())))
    return true;
  int state = index.GetState(n);
  if (state >= 0 && (state & 7) <= kEntryChainLast) return true;
  for (int i = 0; i < TkmFile::kMaxNumber; ++i) {
    unsigned entry = order.EntryAt(i);
    if (CPlmFile::IsOccupied(entry) && CPlmFile::NumberOf(entry) == n) return true;
  }
  return false;
}

void NoteAudioInFlight(const std::string& path, int64_t size) {
  if (VoiceNumberOf(path) == 0) return;
  // Card folders only (SD_VOICE/SD_VCnnn; backups of them elsewhere are not).
  std::string folder = FolderOf(path);
  std::string folderName = folder.substr(folder.find_last_of('/') + 1);
  std::string parent = FolderOf(folder);
  std::string parentName = parent.substr(parent.find_last_of('/') + 1);
  if (strncasecmp(folderName.c_str(), "SD_VC", 5) != 0 || strcasecmp(parentName.c_str(), kSdVoiceName) != 0) return;
  std::lock_guard<std::mutex> hold(g_flightLock);
  std::vector<Note> notes = ReadNotes();
  for (Note& note : notes)
    if (note.path == path) {
      note.size = size;
      WriteNotes(notes);
      return;
    }
  notes.push_back({size, path});
  WriteNotes(notes);
}

int SettleAudioInFlight(const std::string& folder, const std::function<bool(int)>& mentioned, bool removeOrphans) {
  std::lock_guard<std::mutex> hold(g_flightLock);
  std::vector<Note> notes = ReadNotes(), kept;
  int removed = 0;
  bool changed = false;
  for (const Note& note : notes) {
    if (FolderOf(note.path) != folder) {
      kept.push_back(note);
      continue;
    }
    const int64_t size = SizeOf(note.path);
    if (size < 0 || mentioned(VoiceNumberOf(note.path))) {
      changed = true;
      continue;
    }
    if (!removeOrphans) {
      kept.push_back(note);
      continue;
    }
    changed = true;
    if (size == note.size) {
      RemoveFile(note.path);
      ++removed;
    }
  }
  if (changed) WriteNotes(kept);
  return removed;
}

uint64_t Digest(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
  return h ^ size;
}

bool WriteCommitJournal(const std::string& folder, bool indexExisted, const std::vector<uint8_t>& oldIndex,
                        const std::vector<uint8_t>& newIndex, const std::vector<uint8_t>& oldOrder,
                        const std::vector<uint8_t>& newOrder) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutU32(out, indexExisted ? 1 : 0);
  PutU32(out, static_cast<uint32_t>(oldIndex.size()));
  PutBE64(out, Digest(oldIndex.data(), oldIndex.size()));
  PutBE64(out, Digest(newIndex.data(), newIndex.size()));
  PutBE64(out, Digest(newOrder.data(), newOrder.size()));
  PutU32(out, static_cast<uint32_t>(oldOrder.size()));
  out.insert(out.end(), oldOrder.begin(), oldOrder.end());
  // The old bytes of every record the commit changes (zeros past the old end).
  std::vector<std::pair<uint32_t, const uint8_t*>> changed;
  const size_t records = (std::max(oldIndex.size(), newIndex.size()) + kRecord - 1) / kRecord;
  std::vector<uint8_t> zero(kRecord, 0), padded;
  for (size_t r = 0; r < records; ++r) {
    const size_t at = r * kRecord;
    auto slice = [&](const std::vector<uint8_t>& v, std::vector<uint8_t>& buf) -> const uint8_t* {
      if (at + kRecord <= v.size()) return v.data() + at;
      buf.assign(kRecord, 0);
      if (at < v.size()) std::memcpy(buf.data(), v.data() + at, v.size() - at);
      return buf.data();
    };
    std::vector<uint8_t> a, b;
    const uint8_t* before = slice(oldIndex, a);
    const uint8_t* after = slice(newIndex, b);
    if (std::memcmp(before, after, kRecord) == 0) continue;
    changed.emplace_back(static_cast<uint32_t>(r), nullptr);
    padded.insert(padded.end(), before, before + kRecord);
  }
  PutU32(out, static_cast<uint32_t>(changed.size()));
  for (size_t i = 0; i < changed.size(); ++i) {
    PutU32(out, changed[i].first);
    out.insert(out.end(), padded.begin() + static_cast<ptrdiff_t>(i * kRecord),
               padded.begin() + static_cast<ptrdiff_t>((i + 1) * kRecord));
  }
  return ReplaceCardFile(JournalPath(folder), out.data(), out.size());
}

void RemoveCommitJournal(const std::string& folder) {
  std::string path = JournalPath(folder);
  if (FileExists(path)) RemoveFile(path);
}

JournalCheck CheckCommitJournal(const std::string& folder, bool writable) {
  const std::string path = JournalPath(folder);
  if (!FileExists(path)) return JournalCheck::None;
  std::vector<uint8_t> bytes, index, order;
  Journal j;
  if (!ReadWholeFile(path, bytes) || !ParseJournal(bytes, j)) {
    // Journals are put in place whole: one that does not read is not ours
    // to judge.
    if (!writable) return JournalCheck::None;
    TellDisagreement(folder);
    return JournalCheck::Refused;
  }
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
  // The new index beside the old order file: only the interrupted commit
  // explains it. The index goes back to what it was.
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

}  // namespace media

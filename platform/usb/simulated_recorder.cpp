/*
 * Plays a USB voice recorder in memory: it keeps recordings in folders, builds the catalogue
 * sectors from them whenever one is read, and serves the handle, control and pipe calls a driver
 * makes. A control request changes the shared State and its outcome shows only in the status
 * polled afterwards; output is then taken from the read pipe, or data is fed to the write pipe. An
 * upload becomes a file only after its data, two further write commands, a parameter block and an
 * empty packet have come in that order. Faults, scripted statuses and catalogue patches can be set
 * to disturb these steps. The public methods that touch changing state take the mutex, and State's
 * own methods rely on it being held.
 */
#include "platform/usb/simulated_recorder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>

namespace orv {
namespace {

// Status states.
constexpr uint8_t kStateBusy = 16;
constexpr uint8_t kStateReady = 223;
// Sticks once reported: every command but an abort is then ignored. A new attachment clears it as
// well.
constexpr uint8_t kStateError = 224;
// What an abort settles to; a fresh or newly attached recorder reports ready instead.
constexpr uint8_t kStateIdle = 255;

// Commands (byte 9 of a request).
constexpr uint8_t kCmdRead = 0x81;
constexpr uint8_t kCmdWrite = 0x82;
constexpr uint8_t kCmdStatus = 0x83;
constexpr uint8_t kCmdAbort = 0x84;
constexpr uint8_t kCmdDelete = 0x85;
constexpr uint8_t kCmdProtect = 0x86;
// The command byte a ping is matched as by FailControl (it carries no request).
constexpr int kPingCommand = -2;

constexpr size_t kRequestHeader = 16;
constexpr size_t kPart = 512;
constexpr int kMaxFiles = 99;
constexpr uint8_t kFiller = 0xEE;  // bytes of a cluster or unit around a file
// One value for each copy, all different, so that corrupted copies of one value disagree with each
// other as well as with an intact copy.
constexpr uint8_t kCorruptXor[3] = {0x5A, 0xA5, 0x3C};

// Sector numbers of the catalogue and where data begins.
constexpr int kOldTableSector = 8;      // + 2 x folder
constexpr int kOldRecordSector = 64;    // + slot / 3
constexpr int kOldDataSector = 1024;
constexpr int kNewTableSector = 16;     // + folder
constexpr int kNewRecordSector = 41;    // + 2 x (code - 192)
constexpr int kNewDataSector = 256;
constexpr int kFirstCode = 192;
// The header has no sector number. A request names sectors with 16 bits, so -1 cannot meet one of
// them.
constexpr int kSectorKeyHeader = -1;

// Catalogue layout.
constexpr int kRecordSize = 168;
constexpr int kOldFreeA = 27, kOldFreeB = 33, kOldDescriptors = 135;
constexpr int kNewFreeA = 24, kNewFreeB = 30, kNewDescriptors = 54;
constexpr int kDescriptorSize = 48;
// The sector list takes 6 bytes for each of at most 99 files from byte 3, so it ends at 3 + 594 =
// 597, where the slot list starts.
constexpr int kOldTableRecordSectors = 3, kOldTableSlots = 597;
constexpr int kOldRecords = 3;
// Three parts of 33 entries hold exactly the 99 files a folder may have.
constexpr int kNewTableEntries = 33, kNewTableEntrySize = 9;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  // The top byte is widened before the shift; as an int, a byte of 0x80 or more would be shifted
  // into the sign bit.
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Writes a field stored three times: `size` bytes a copy, little-endian.
void PutTriple(std::vector<uint8_t>& sector, size_t at, int size, uint32_t value) {
  // 0x1234 with size 2 becomes 34 12 34 12 34 12. Above four bytes the low byte of the value fills
  // the whole field, since a shift by 32 or more is undefined for a 32-bit value.
  for (int c = 0; c < 3; ++c)
    for (int b = 0; b < size; ++b)
      sector.at(at + static_cast<size_t>(c * size + b)) = static_cast<uint8_t>(size > 4 ? value : value >> (8 * b));
}

void PutTripleBytes(std::vector<uint8_t>& sector, size_t at, const uint8_t* bytes, int size) {
  // Only the start of a copy is checked against the sector, so the caller must choose a place
  // where all three copies fit.
  for (int c = 0; c < 3; ++c) std::memcpy(&sector.at(at + static_cast<size_t>(c * size)), bytes, static_cast<size_t>(size));
}

// A new-generation unit: 528 bytes for types 4 and 8 in modes 0, 8 and 10.
size_t UnitBytes(int type, int mode) {
  // Has to agree with `whole` in ShapeOf: Shape cuts the data by that figure and NextStreamChunk
  // finds it again by this one.
  return type != 1 && (mode == 0 || mode == 8 || mode == 10) ? 528 : 512;
}

// Bytes a unit counts and bytes an end-offset step counts, new generation.
struct UnitShape {
  int whole;
  // Pieces need not fill a unit: 528 / 22 is exactly 24, but 28 pieces of 18 make 504 and leave 8
  // of the 512 bytes over.
  int piece;
};
UnitShape ShapeOf(int type, int mode) {
  if (type == 1) return {512, 16};
  switch (mode) {
    case 0:
    case 8: return {528, 22};
    case 1: return {512, 18};
    case 2: return {512, 24};
    case 9: return {512, 36};
    // Shape asks only after ModeFits has agreed, so of the modes left this can only be 10.
    default: return {528, 48};
  }
}

bool ModeFits(int type, int mode) {
  // The range is what the four mode bits of a written parameter block can hold.
  if (type == 1) return mode >= 0 && mode <= 15;
  if (mode >= 0 && mode <= 2) return true;
  return type == 8 && mode >= 8 && mode <= 10;
}

// Bytes of audio a second, for lengths reckoned from the data.
double ByteRate(int type, int mode) {
  // Follows from the packing of the samples: 5000 a second at four to a byte give 1250, 8000 and
  // 16000 at two to a byte give 4000 and 8000.
  if (type == 1) return mode == 0 ? 1250 : mode == 1 ? 4000 : 8000;
  switch (mode) {
    case 0: return 105325.0 / 192;
    case 1: return 6400.0 / 7;
    case 2: return 12800.0 / 7;
    case 8: return 210925.0 / 192;
    case 9: return 12800.0 / 7;
    default: return 78975.0 / 22;
  }
}

struct Request {
  uint8_t command = 0;
  uint16_t value = 0;
  uint16_t parameter = 0;
  // Points into the caller's buffer, so a Request must not outlive the Control call that parsed
  // it.
  const uint8_t* tail = nullptr;
  size_t tailSize = 0;
};

// The driver passes on only requests shaped as its requests.
bool ParseRequest(const uint8_t* in, size_t size, Request& r) {
  if (!in || size < kRequestHeader) return false;
  if (Get16(in) != 0x0020 || Get32(in + 4) != 2 || in[8] != 0) return false;
  r.command = in[9];
  r.value = Get16(in + 10);
  r.parameter = Get16(in + 12);
  r.tail = in + kRequestHeader;
  r.tailSize = size - kRequestHeader;
  // The length tells the kinds of read apart: none for the header, 2 for one part of a sector, 4
  // for a sector by offset or an old file stream, 5 for a new file stream.
  if (r.command == kCmdRead) return r.tailSize == 0 || r.tailSize == 2 || r.tailSize == 4 || r.tailSize == 5;
  return r.tailSize == 0;
}

// Control and Read want a ReadPipe handle and Write a WritePipe handle; an Interface handle can be
// opened and closed but passes for none of these.
enum class HandleKind { Interface, ReadPipe, WritePipe };

struct OpenHandle {
  HandleKind kind;
  // Compared with the State's epoch, which grows at every detachment, so a handle from before
  // stays dead after the recorder is attached again.
  int epoch;  // the attachment it was opened in
};

// A change laid over a catalogue sector each time it is built. It is tied to a place and not to a
// file: when a record's slot is used again, the patch applies to the new file.
struct Patch {
  int sector;  // kSectorKeyHeader or a sector number
  int offset;
  int size;
  // True writes `value` into all three copies; false flips bits in the copies that `mask` names.
  bool set;
  uint32_t value;
  unsigned mask;
};

// A fault that strikes once. Setting it again replaces what was armed before.
struct Arm {
  bool armed = false;
  // -1 matches every call.
  int command = -1;
  int skip = 0;
  // True when this call is the one to fail (and disarms).
  bool Fires(int callCommand) {
    // Calls with another command do not use up `skip`. Set(0x81, 2) lets two read commands pass,
    // fails the third and leaves later ones alone.
    if (!armed || (command != -1 && command != callCommand)) return false;
    if (skip > 0) {
      --skip;
      return false;
    }
    armed = false;
    return true;
  }
  void Set(int cmd, int skipCount) {
    armed = true;
    command = cmd;
    skip = std::max(0, skipCount);
  }
};

// An upload walks through these in order: write command 0x100 + folder gives Data, 0x200
// Announced, 0x300 ExpectBlock, the 64-byte parameter block BlockReceived, and an empty packet
// stores the file and returns to None. The pipe refuses packets in None and Announced.
enum class WritePhase { None, Data, Announced, ExpectBlock, BlockReceived };

}  // namespace

// A stored file: its content and where the recorder keeps it.
struct StoredFile {
  SimRecording rec;
  uint32_t first = 0;  // first cluster (old) or unit (new) of the data area
  uint32_t count = 0;  // clusters (old) or units (new)
  int endOffset = 0;   // old: last unit in the last cluster; new: last piece in the last unit
  // Unique over all folders and kept while the file exists, even when its number in the folder
  // changes.
  int slot = 0;        // record slot of the catalogue
};

struct SimulatedRecorder::State {
  int generation = 0;
  bool isNew = false;
  int type = 1;
  int folderCount = 4;
  int clusterBlocks = 4;   // old generation
  uint32_t capacity = 0;   // clusters (old) or units (new)
  int slotCount = 0;
  // The position in a folder is the file number less one.
  std::vector<std::vector<StoredFile>> folders;
  std::vector<bool> slotUsed;

  // Device.
  bool attached = true;
  int epoch = 0;
  // Calls still let through before the recorder vanishes; 0 makes the next one find it gone, -1
  // means no detachment is pending.
  int detachAfter = -1;
  std::map<UsbHandle, OpenHandle> handles;
  // Only counts up, so a closed handle is not mistaken for a later one.
  UsbHandle nextHandle = 1;

  // Status.
  uint8_t settled = kStateReady;
  // Busy answers still owed before `settled` shows; Settle refills it from busyPolls.
  int busyLeft = 0;
  int busyPolls = 0;
  bool stalled = false;
  // Scripted answers, given before any other state and without using up busyLeft.
  std::deque<uint8_t> queued;

  // What a pipe read delivers next.
  std::vector<uint8_t> sectorBytes;  // catalogue bytes being read
  size_t sectorPos = 0;
  bool streaming = false;            // a file read
  int64_t streamNext = 0;            // sector (old) or unit index (new)
  uint32_t streamLeft = 0;
  size_t streamUnit = 512;
  // The block being handed out. A read shorter than what is left takes only its share, and the
  // next read goes on from chunkPos.
  std::vector<uint8_t> chunk;
  size_t chunkPos = 0;

  // Writing.
  WritePhase phase = WritePhase::None;
  int writeFolder = 0;
  std::vector<uint8_t> writeData;
  uint8_t params[64] = {};

  // Faults.
  Arm failControl, failRead, failWrite, shortStatus, reportError;
  size_t shortStatusBytes = 0;
  std::vector<Patch> patches;

  // Log.
  std::vector<RequestRecord> requests;
  std::vector<size_t> packets;
  int statusReads = 0;

  // ---- Geometry ----
  int UnitsPerCluster() const { return clusterBlocks * 16; }
  int ClusterBytes() const { return clusterBlocks * 512; }

  int64_t FirstSectorOf(const StoredFile& f) const {
    // Three new units share a sector number: unit 7 lies in sector 256 + 2 = 258, and the record
    // names the remainder 1 separately. In the old layout, cluster 3 of four blocks starts at 1024
    // + 12 = 1036.
    return isNew ? kNewDataSector + f.first / 3 : kOldDataSector + static_cast<int64_t>(f.first) * clusterBlocks;
  }

  int RecordSectorOf(int slot) const {
    return isNew ? kNewRecordSector + 2 * (slot / 9) : kOldRecordSector + slot / kOldRecords;
  }
  // Byte offset of a slot's record within its sector.
  int RecordOffsetOf(int slot) const {
    // New slot 16 is in sector 41 + 2 = 43, third part, second record: 2 x 512 + 168 = 1192. Old
    // slot 16 is in sector 69 at 3 + 168 = 171. FolderTable splits the slot the same way, and the
    // two must stay in step.
    return isNew ? static_cast<int>((slot % 9 / 3) * kPart) + slot % 3 * kRecordSize : 3 + slot % kOldRecords * kRecordSize;
  }
  int TableSectorOf(int folder) const { return isNew ? kNewTableSector + folder : kOldTableSector + 2 * folder; }
  int SectorTableStart() const { return kNewDescriptors + folderCount * kDescriptorSize; }

  uint32_t UsedUnits() const {
    uint32_t used = 0;
    for (const auto& folder : folders)
      for (const auto& f : folder) used += f.count;
    return used;
  }

  uint32_t FreeKBytes() const {
    uint32_t freeUnits = capacity - std::min(capacity, UsedUnits());
    // A new unit counts as half a KB even where it holds 528 bytes. The old product is widened
    // first so that it cannot overflow 32 bits.
    uint64_t kb = isNew ? freeUnits / 2 : static_cast<uint64_t>(freeUnits) * ClusterBytes() / 1024;
    // Header divides by this same factor, so both must change together. The result is rounded down
    // to a multiple of it and capped at what two 16-bit halves can tell.
    uint32_t factor = isNew ? (generation == 32 ? 8 : 16) : (generation >= 2 ? 2 : 1);
    uint64_t parts = std::min<uint64_t>(kb / factor, 2 * 0xFFFF);
    return static_cast<uint32_t>(parts * factor);
  }

  // ---- Content ----

  // Pads the data as the catalogue counts it and works out the file's
  // extent; false when the recording cannot be held.
  bool Shape(SimRecording& rec, StoredFile& f) const {
    // From here on the recording itself is altered: the title is cut to 32 bytes and the data
    // padded, so Files returns the padded form.
    if (!ModeFits(type, rec.modeCode)) return false;
    if (rec.title.size() > 32) rec.title.resize(32);
    auto& data = rec.data;
    if (!isNew) {
      if (rec.startOffset < 0 || rec.startOffset >= UnitsPerCluster()) return false;
      // Old data counts in units of 32 bytes and a file has at least one: 33 bytes become 64, and
      // no data becomes 32 zeros.
      data.resize(std::max<size_t>(32, (data.size() + 31) / 32 * 32), 0);
      uint64_t units = rec.startOffset + data.size() / 32;
      // With 64 units a cluster, a start offset of 10 and 2000 bytes (63 units after padding) make
      // 73 units: two clusters, the last used unit being number 8.
      f.count = static_cast<uint32_t>((units + UnitsPerCluster() - 1) / UnitsPerCluster());
      f.endOffset = static_cast<int>((units - 1) % UnitsPerCluster());
    } else if (type == 1) {
      if (rec.startOffset < 0 || rec.startOffset >= 32) return false;
      data.resize(std::max<size_t>(16, (data.size() + 15) / 16 * 16), 0);
      uint64_t pieces = rec.startOffset + data.size() / 16;
      // A start offset of 30 and 40 bytes (3 pieces of 16 after padding) make 33 pieces: two
      // units, with piece 0 the last one in the second.
      f.count = static_cast<uint32_t>((pieces + 31) / 32);
      f.endOffset = static_cast<int>((pieces - 1) % 32);
    } else {
      // These types keep no start offset; their audio begins with its first unit.
      if (rec.startOffset != 0) return false;
      UnitShape shape = ShapeOf(type, rec.modeCode);
      size_t units = std::max<size_t>(1, (data.size() + shape.whole - 1) / shape.whole);
      size_t rest = data.size() - std::min(data.size(), (units - 1) * shape.whole);
      size_t pieces = std::max<size_t>(1, (rest + shape.piece - 1) / shape.piece);
      // The bytes after the last whole piece of a unit cannot be named by an end offset, so data
      // reaching into them opens another unit. In mode 1, 1020 bytes leave 508 for the second
      // unit; 29 pieces of 18 would need 522, so the file gets three units and 1024 + 18 bytes.
      if (pieces * shape.piece > static_cast<size_t>(shape.whole)) ++units, pieces = 1;
      data.resize((units - 1) * shape.whole + pieces * shape.piece, 0xFF);
      f.count = static_cast<uint32_t>(units);
      f.endOffset = static_cast<int>(pieces - 1);
    }
    // A negative length asks for one worked out from the padded data and rounded to the nearest
    // second. 6000 bytes at 4000 a second give 2.
    if (rec.seconds < 0)
      rec.seconds = static_cast<int>(static_cast<double>(data.size()) / ByteRate(type, rec.modeCode) + 0.5);
    return true;
  }

  // First place in the data area where `count` clusters or units fit.
  bool Place(StoredFile& f) const {
    std::vector<std::pair<uint32_t, uint32_t>> taken;
    for (const auto& folder : folders)
      for (const auto& g : folder) taken.emplace_back(g.first, g.first + g.count);
    // Sorted by start, the files can be walked once, with `at` as the end of everything passed so
    // far. A file is held in one piece, so free space in scattered gaps does not add up.
    std::sort(taken.begin(), taken.end());
    uint32_t at = 0;
    for (const auto& [begin, end] : taken) {
      // With 0..4 and 6..10 taken, a count of 2 lands at 4 and a count of 3 at 10. The first test
      // keeps the unsigned difference from wrapping.
      if (begin >= at && begin - at >= f.count) break;
      at = std::max(at, end);
    }
    if (at > capacity || capacity - at < f.count) return false;
    f.first = at;
    return true;
  }

  bool Add(int folder, SimRecording rec) {
    if (folder < 0 || folder >= folderCount || folders[folder].size() >= kMaxFiles) return false;
    StoredFile f;
    // Shape must come first because Place needs the count it works out. Nothing in the State
    // changes until every check has passed, so a refused file leaves no trace.
    if (!Shape(rec, f) || !Place(f)) return false;
    auto free = std::find(slotUsed.begin(), slotUsed.end(), false);
    // Slots are shared by all folders and can run out before the folders are full: a new recorder
    // with five folders has 324 of them.
    if (free == slotUsed.end()) return false;
    *free = true;
    f.slot = static_cast<int>(free - slotUsed.begin());
    f.rec = std::move(rec);
    folders[folder].push_back(std::move(f));
    return true;
  }

  void Remove(int folder, int file) {
    // The indexes must be valid. Files behind the removed one move up a number but keep their
    // slots and their place in the data area.
    slotUsed[folders[folder][file].slot] = false;
    folders[folder].erase(folders[folder].begin() + file);
  }

  // ---- Catalogue sectors ----

  void PutDescriptor(std::vector<uint8_t>& s, int at, int folder) const {
    const auto& files = folders[folder];
    PutTriple(s, at, 1, static_cast<uint32_t>(files.size()));
    // 13 bytes give 104 protection bits, enough for 99 files. Stored three times they take 39
    // bytes after the count's 3, and the table's sector number takes 6 more, which makes the 48
    // bytes of a descriptor.
    for (int byte = 0; byte < 13; ++byte) {
      uint32_t bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        size_t i = static_cast<size_t>(byte * 8 + bit);
        // The tenth file has index 9 and so bit 1 of byte 1.
        if (i < files.size() && files[i].rec.isProtected) bits |= 1u << bit;
      }
      PutTriple(s, at + 3 + byte * 3, 1, bits);
    }
    PutTriple(s, at + 42, 2, static_cast<uint32_t>(TableSectorOf(folder)));
  }

  std::vector<uint8_t> Header() const {
    std::vector<uint8_t> s(kPart, 0);
    PutTriple(s, 0, 1, 0x0A);
    uint32_t factor = isNew ? (generation == 32 ? 8 : 16) : (generation >= 2 ? 2 : 1);
    uint32_t parts = FreeKBytes() / factor;
    uint32_t b = parts / 2;  // the free space is told in two halves
    // The first field takes the odd part: 10 KB free at factor 2 are 5 parts, told as 3 and 2. A
    // reader has to add the two fields.
    PutTriple(s, isNew ? kNewFreeA : kOldFreeA, 2, parts - b);
    PutTriple(s, isNew ? kNewFreeB : kOldFreeB, 2, b);
    const int descriptors = isNew ? kNewDescriptors : kOldDescriptors;
    for (int f = 0; f < folderCount; ++f) PutDescriptor(s, descriptors + f * kDescriptorSize, f);
    if (isNew) {
      int codes = (static_cast<int>(kPart) - SectorTableStart()) / 6;
      // Entry j belongs to code 192 + j of the folder tables and names the sector that holds slots
      // 9j to 9j + 8.
      for (int j = 0; j < codes; ++j) PutTriple(s, SectorTableStart() + j * 6, 2, static_cast<uint32_t>(RecordSectorOf(j * 9)));
    }
    return s;
  }

  std::vector<uint8_t> FolderTable(int folder) const {
    const auto& files = folders[folder];
    std::vector<uint8_t> s(isNew ? 3 * kPart : 2 * kPart, 0);
    if (!isNew) PutTriple(s, 0, 1, 0x0B);
    for (size_t i = 0; i < files.size(); ++i) {
      int slot = files[i].slot;
      if (isNew) {
        // File index 40 in slot 16 goes to 512 + 7 x 9 = 575 and is told as code 193, part 2,
        // record 1.
        size_t at = i / kNewTableEntries * kPart + i % kNewTableEntries * kNewTableEntrySize;
        PutTriple(s, at, 1, static_cast<uint32_t>(kFirstCode + slot / 9));
        PutTriple(s, at + 3, 1, static_cast<uint32_t>(slot % 9 / 3));
        PutTriple(s, at + 6, 1, static_cast<uint32_t>(slot % 3));
      } else {
        // File index 4 in slot 16 has sector 69 at byte 27 here, and its place 1 within that
        // sector at 597 + 12 = 609.
        PutTriple(s, kOldTableRecordSectors + i * 6, 2, static_cast<uint32_t>(RecordSectorOf(slot)));
        PutTriple(s, kOldTableSlots + i * 3, 1, static_cast<uint32_t>(slot % kOldRecords));
      }
    }
    return s;
  }

  void PutRecord(std::vector<uint8_t>& s, const StoredFile& f) const {
    const SimRecording& r = f.rec;
    const size_t at = static_cast<size_t>(RecordOffsetOf(f.slot));
    const int64_t start = FirstSectorOf(f);
    uint8_t title[38] = {};
    std::memcpy(title, r.title.data(), std::min<size_t>(32, r.title.size()));
    title[32] = r.titleKind0;
    title[33] = r.titleKind1;
    const int o = isNew ? 6 : 0;  // the new record has a part before each offset
    PutTriple(s, at + 0, 2, static_cast<uint32_t>(start));
    if (isNew) {
      uint32_t last = f.first + f.count - 1;
      // The remainder that the sector number drops. For first unit 7 and a count of 3, the start
      // is sector 258 part 1, and the last unit, 9, is sector 259 part 0.
      PutTriple(s, at + 6, 1, f.first % 3);
      PutTriple(s, at + 9, 1, static_cast<uint32_t>(r.startOffset));
      PutTriple(s, at + 12, 2, kNewDataSector + last / 3);
      PutTriple(s, at + 18, 1, last % 3);
      PutTriple(s, at + 21, 1, static_cast<uint32_t>(f.endOffset));
    } else {
      // The sector of the last used unit, at 16 units a sector. Two clusters of four blocks from
      // cluster 0 with end offset 8 end in sector 1024 + 4 + 0 = 1028.
      int64_t end = start + static_cast<int64_t>(f.count - 1) * clusterBlocks + f.endOffset / 16;
      PutTriple(s, at + 6, 1, static_cast<uint32_t>(r.startOffset));
      PutTriple(s, at + 9, 2, static_cast<uint32_t>(end));
      // The old record tells how many units of the last cluster are used, one more than the index;
      // the new record above stores the index itself.
      PutTriple(s, at + 15, 1, static_cast<uint32_t>(f.endOffset + 1));
    }
    PutTriple(s, at + o + 18, 2, static_cast<uint32_t>(r.seconds / 60));
    PutTriple(s, at + o + 24, 1, static_cast<uint32_t>(r.seconds % 60));
    PutTriple(s, at + o + 27, 2, r.year);
    PutTriple(s, at + o + 33, 1, r.month);
    PutTriple(s, at + o + 36, 1, r.day);
    PutTriple(s, at + o + 39, 1, r.hour);
    PutTriple(s, at + o + 42, 1, r.minute);
    PutTriple(s, at + o + 45, 1, r.modeCode);
    if (isNew) {
      PutTriple(s, at + 54, 4, f.count);
      // 32 title bytes and the two kind bytes, three times, fill the record exactly: 66 + 102 =
      // 168. A longer field would run into the next slot.
      PutTripleBytes(s, at + 66, title, 34);
    } else {
      PutTriple(s, at + 48, 2, f.count);
      // The four bytes after the kinds stay zero; 54 + 3 x 38 again ends at 168.
      PutTripleBytes(s, at + 54, title, 38);
    }
  }

  // A catalogue sector as the recorder holds it (patches applied); 0xFF
  // where nothing is kept.
  std::vector<uint8_t> Sector(int key) const {
    std::vector<uint8_t> s;
    if (key == kSectorKeyHeader) {
      s = Header();
    } else {
      for (int f = 0; f < folderCount && s.empty(); ++f)
        if (key == TableSectorOf(f)) s = FolderTable(f);
      // One sector holds the records of several slots, and these may belong to files of different
      // folders, so all files are looked through.
      for (const auto& folder : folders)
        for (const auto& f : folder) {
          if (RecordSectorOf(f.slot) != key) continue;
          if (s.empty()) {
            s.assign(isNew ? 3 * kPart : 2 * kPart, 0);
            if (!isNew) PutTriple(s, 0, 1, 0x0C);
          }
          PutRecord(s, f);
        }
      if (s.empty()) s.assign(isNew ? 3 * kPart : 2 * kPart, 0xFF);
    }
    // Applied in the order they were added, so a later patch works on the result of an earlier
    // one. The stored recordings are not touched.
    for (const Patch& p : patches) {
      if (p.sector != key) continue;
      for (int c = 0; c < 3; ++c)
        for (int b = 0; b < p.size; ++b) {
          size_t at = static_cast<size_t>(p.offset + c * p.size + b);
          // A field may reach past the end of the sector; those bytes are dropped.
          if (at >= s.size()) continue;
          if (p.set) s[at] = static_cast<uint8_t>(p.size > 4 ? p.value : p.value >> (8 * b));
          else if (p.mask & (1u << c)) s[at] ^= kCorruptXor[c];
        }
    }
    return s;
  }

  // ---- File data ----

  const StoredFile* FileAt(int64_t index) const {
    if (index < 0) return nullptr;
    for (const auto& folder : folders)
      for (const auto& f : folder)
        if (index >= f.first && index < static_cast<int64_t>(f.first) + f.count) return &f;
    // Space between and behind the files belongs to none.
    return nullptr;
  }

  // `size` bytes of a file's stored region from `at`: filler before its
  // first byte (the start offset) and after its last.
  void CopyRegion(const StoredFile& f, size_t lead, size_t at, uint8_t* out, size_t size) const {
    const auto& data = f.rec.data;
    for (size_t i = 0; i < size; ++i) {
      size_t pos = at + i;
      out[i] = pos >= lead && pos - lead < data.size() ? data[pos - lead] : kFiller;
    }
  }

  // The next block or unit of the file read.
  void NextStreamChunk() {
    // Stays 0xFF where no file lies. The stream follows the data area and not one file, so a
    // request that is too long runs on into whatever is stored next.
    chunk.assign(streamUnit, 0xFF);
    chunkPos = 0;
    if (!isNew) {
      int64_t block = streamNext - kOldDataSector;
      if (block >= 0) {
        if (const StoredFile* f = FileAt(block / clusterBlocks)) {
          // Block 5 at four blocks a cluster is in cluster 1; for a file starting there it is the
          // second block, byte 512 of its region.
          size_t at = static_cast<size_t>(block - static_cast<int64_t>(f->first) * clusterBlocks) * 512;
          CopyRegion(*f, static_cast<size_t>(f->rec.startOffset) * 32, at, chunk.data(), streamUnit);
        }
      }
    } else if (const StoredFile* f = FileAt(streamNext)) {
      // The file's own mode decides how its units are laid out, while streamUnit comes from the
      // mode the request named. Where they differ, a unit is cut short or filled up to the
      // requested size.
      size_t unit = type == 1 ? 512 : UnitBytes(type, f->rec.modeCode);
      size_t lead = type == 1 ? static_cast<size_t>(f->rec.startOffset) * 16 : 0;
      size_t at = static_cast<size_t>(streamNext - f->first) * unit;
      CopyRegion(*f, lead, at, chunk.data(), std::min(unit, streamUnit));
      if (streamUnit > unit) std::fill(chunk.begin() + static_cast<long>(unit), chunk.end(), kFiller);
    }
    ++streamNext;
    // Must not be called with nothing left, or the unsigned count would wrap; Read makes sure
    // through HasOutput.
    --streamLeft;
  }

  bool HasOutput() const {
    return chunkPos < chunk.size() || sectorPos < sectorBytes.size() || (streaming && streamLeft > 0);
  }

  void ClearOutput() {
    sectorBytes.clear();
    sectorPos = 0;
    chunk.clear();
    chunkPos = 0;
    streaming = false;
    streamLeft = 0;
  }

  // ---- Status ----

  void Settle(uint8_t state) {
    settled = state;
    // With busyPolls at 2, the next polls answer 16, 16 and then the new state.
    busyLeft = busyPolls;
  }

  void Fail() {
    ClearOutput();
    phase = WritePhase::None;
    settled = kStateError;
    // An error shows at the next poll, without the busy answers that Settle would put before it.
    busyLeft = 0;
  }

  uint8_t NextStatus() {
    if (!queued.empty()) {
      uint8_t state = queued.front();
      queued.pop_front();
      return state;
    }
    // After the parameter block the recorder stays busy until the closing empty packet arrives.
    // Neither this nor a stall counts down busyLeft.
    if (stalled || phase == WritePhase::BlockReceived) return kStateBusy;
    if (busyLeft > 0) {
      --busyLeft;
      return kStateBusy;
    }
    return settled;
  }

  // ---- Commands ----

  void Abort() {
    ClearOutput();
    phase = WritePhase::None;
    writeData.clear();
    Settle(kStateIdle);
  }

  bool ParseFileNumber(uint16_t parameter, int& folder, int& file) const {
    // The folder is in the high byte counted from 0, the file in the low byte counted from 1:
    // 0x0203 is folder 2, index 2. A low byte of 0 gives -1 and is refused.
    folder = parameter >> 8;
    file = (parameter & 0xFF) - 1;
    return folder < folderCount && file >= 0 && file < static_cast<int>(folders[folder].size());
  }

  // Starts what a read command asks for; false for a request the device
  // does not take.
  bool StartRead(const Request& r) {
    ClearOutput();
    if (r.value == 0x100 && r.tailSize == 0) {
      sectorBytes = Sector(kSectorKeyHeader);
      return true;
    }
    if (r.value == 0 && r.tailSize == 4) {
      uint16_t offset = Get16(r.tail), length = Get16(r.tail + 2);
      if ((offset != 0 && offset != 512) || length != 512) return false;
      std::vector<uint8_t> s = Sector(r.parameter);
      // An old recorder delivers one 512-byte part. A new one delivers two, so offset 0 gives
      // bytes 0 to 1023 and offset 512 gives bytes 512 to 1535.
      size_t take = isNew ? 2 * kPart : kPart;
      size_t end = std::min(s.size(), offset + take);
      sectorBytes.assign(s.begin() + offset, s.begin() + static_cast<long>(end));
      return true;
    }
    if (r.value == 0 && r.tailSize == 2) {
      uint8_t part = r.tail[0], count = r.tail[1];
      if (part > 2 || count != 1) return false;
      std::vector<uint8_t> s = Sector(r.parameter);
      // Old sectors are built with two parts; this adds a third of 0xFF, so part 2 can be copied
      // out as well.
      s.resize(3 * kPart, 0xFF);
      sectorBytes.assign(s.begin() + part * kPart, s.begin() + (part + 1) * kPart);
      return true;
    }
    if (!isNew && r.value == 0x200 && r.tailSize == 4) {
      streaming = true;
      streamNext = r.parameter;
      streamLeft = Get32(r.tail);
      streamUnit = 512;
      return true;
    }
    if (isNew && r.value >= 0x200 && r.value < 0x210 && r.tailSize == 5) {
      if (r.tail[4] > 2) return false;
      streaming = true;
      // The reverse of how PutRecord splits a unit number: sector 258 part 1 is unit 7. A sector
      // below 256 gives a negative index, which FileAt answers with no file.
      streamNext = (static_cast<int64_t>(r.parameter) - kNewDataSector) * 3 + r.tail[4];
      streamLeft = Get32(r.tail);
      streamUnit = UnitBytes(type, r.value - 0x200);
      return true;
    }
    return false;
  }

  bool StartWrite(const Request& r) {
    // Accepted in any phase, so an upload can be started afresh; data gathered before is dropped.
    // A full folder is refused here, before any data is sent.
    if (r.value >= 0x100 && r.value < 0x100 + folderCount) {
      int folder = r.value - 0x100;
      if (folders[folder].size() >= kMaxFiles) return false;
      writeFolder = folder;
      writeData.clear();
      phase = WritePhase::Data;
      return true;
    }
    if (r.value == 0x200 && phase == WritePhase::Data) {
      phase = WritePhase::Announced;
      return true;
    }
    if (r.value == 0x300 && phase == WritePhase::Announced) {
      phase = WritePhase::ExpectBlock;
      return true;
    }
    return false;
  }

  // The file written, as its parameter block describes it.
  bool StoreWrittenFile() {
    SimRecording rec;
    rec.year = Get16(params);
    rec.month = params[2];
    rec.day = params[3];
    rec.hour = params[4];
    rec.minute = params[5];
    const char* text = reinterpret_cast<const char*>(params + 6);
    // A title of all 32 bytes has no terminating zero, so the search for one must be bounded.
    rec.title.assign(text, strnlen(text, 32));
    rec.titleKind0 = params[38];
    rec.titleKind1 = params[39];
    // The protection and mode bytes lie four bytes earlier in the block of a new recorder.
    rec.isProtected = params[isNew ? 40 : 44] != 0;
    rec.modeCode = params[isNew ? 41 : 45] & 0x0F;
    // The block's length is not taken from the driver; Shape works it out from the data.
    rec.seconds = -1;
    rec.data = std::move(writeData);
    // A moved-from vector may hold anything, so it is emptied explicitly.
    writeData.clear();
    return Add(writeFolder, std::move(rec));
  }

  bool Command(const Request& r) {
    switch (r.command) {
      case kCmdRead: return StartRead(r);
      case kCmdWrite: return StartWrite(r);
      case kCmdAbort: return true;
      case kCmdDelete: {
        if (r.value == 0x102 && r.parameter == 1) {
          for (int f = 0; f < folderCount; ++f)
            while (!folders[f].empty()) Remove(f, static_cast<int>(folders[f].size()) - 1);
          return true;
        }
        int folder, file;
        if (r.value != 0x100 || !ParseFileNumber(r.parameter, folder, file)) return false;
        Remove(folder, file);
        return true;
      }
      case kCmdProtect: {
        int folder, file;
        if ((r.value != 0x100 && r.value != 0) || !ParseFileNumber(r.parameter, folder, file)) return false;
        // Value 0x100 sets the protection and 0 lifts it.
        folders[folder][file].rec.isProtected = r.value == 0x100;
        return true;
      }
      default: return false;
    }
  }

  void SendRequest(const Request& r) {
    // Tested before anything else, so even an abort can be made to end in an error.
    if (reportError.Fires(r.command)) {
      Fail();
      return;
    }
    if (r.command == kCmdAbort) {
      Abort();
      return;
    }
    if (r.command == kCmdStatus || settled == kStateError) return;  // only an abort ends the error
    // A new command ends a transfer that was not finished.
    if (r.command != kCmdWrite && phase != WritePhase::None) phase = WritePhase::None;
    // The outcome goes into the status alone; the driver's call has succeeded either way.
    if (Command(r)) Settle(kStateReady);
    else Fail();
  }

  // The sector and offset a field lies at, for the patches.
  bool Locate(const SimTriple& field, int& sector, int& offset) const {
    if (field.size <= 0 || field.offset < 0) return false;
    offset = field.offset;
    switch (field.area) {
      case SimArea::Header: sector = kSectorKeyHeader; return true;
      case SimArea::FolderTable:
        if (field.folder < 0 || field.folder >= folderCount) return false;
        sector = TableSectorOf(field.folder);
        return true;
      case SimArea::Record: {
        if (field.folder < 0 || field.folder >= folderCount) return false;
        const auto& files = folders[field.folder];
        if (field.file < 0 || field.file >= static_cast<int>(files.size())) return false;
        sector = RecordSectorOf(files[field.file].slot);
        // A record field is given relative to its record, so the place of the file's slot is
        // added. The slot is looked up now, when the patch is made, and not when it is applied.
        offset += RecordOffsetOf(files[field.file].slot);
        return true;
      }
    }
    return false;
  }

  // ---- Handles ----

  // Counts the call against a pending detachment; false when the device is gone.
  bool Present() {
    // DetachAfter(2) lets two calls pass and makes the third find the recorder gone. Callers ask
    // this before other checks, so calls that fail for another reason count too.
    if (detachAfter == 0) {
      detachAfter = -1;
      Gone();
    } else if (detachAfter > 0) {
      --detachAfter;
    }
    return attached;
  }

  void Gone() {
    attached = false;
    // Invalidates every handle opened so far. Files, patches and the log survive the detachment.
    ++epoch;
    ClearOutput();
    phase = WritePhase::None;
    writeData.clear();
  }

  bool Valid(UsbHandle h, HandleKind kind) const {
    auto it = handles.find(h);
    return it != handles.end() && it->second.kind == kind && it->second.epoch == epoch && attached;
  }
};

int RecorderTypeOfGeneration(int generation) {
  if (generation <= 47) return 1;
  return generation <= 63 ? 4 : 8;
}

SimulatedRecorder::SimulatedRecorder(const SimRecorderContent& content) : s_(std::make_unique<State>()) {
  State& s = *s_;
  if (content.generation < 0 || content.generation > 255) throw std::invalid_argument("generation byte out of range");
  s.generation = content.generation;
  s.isNew = content.generation > 15;
  s.type = s.isNew ? RecorderTypeOfGeneration(content.generation) : 1;
  s.folderCount = s.type == 1 ? 4 : 5;
  s.clusterBlocks = content.generation <= 1 ? 2 : 4;
  // A capacity of 0 chooses the default for the generation.
  uint64_t capacityKB = content.capacityKB ? content.capacityKB : (s.isNew ? 65536 : 16384);
  if (s.isNew) {
    // Sector numbers are stored in two bytes, so the data area ends below sector 65536: at most
    // 65280 x 3 = 195840 units.
    s.capacity = static_cast<uint32_t>(std::min<uint64_t>(capacityKB * 2, (65536 - kNewDataSector) * 3));
    // One code for each 6 bytes left in the header, nine slots a code. Five folders start the
    // table at 294 and give 36 codes and 324 slots; four start it at 246 and give 44 codes and 396
    // slots. folderCount must be set before this.
    s.slotCount = (static_cast<int>(kPart) - s.SectorTableStart()) / 6 * 9;
  } else {
    s.capacity = static_cast<uint32_t>(
        std::min<uint64_t>(capacityKB * 1024 / s.ClusterBytes(), (65536 - kOldDataSector) / s.clusterBlocks));
    // An old recorder has four folders of at most 99 files, so 495 slots cannot run out.
    s.slotCount = 5 * kMaxFiles;
  }
  s.slotUsed.assign(static_cast<size_t>(s.slotCount), false);
  s.folders.resize(static_cast<size_t>(s.folderCount));
  if (content.folders.size() > static_cast<size_t>(s.folderCount))
    throw std::invalid_argument("more folders than the recorder has");
  for (size_t f = 0; f < content.folders.size(); ++f)
    for (const SimRecording& rec : content.folders[f])
      if (!s.Add(static_cast<int>(f), rec))
        throw std::invalid_argument("recording " + std::to_string(s.folders[f].size() + 1) + " of folder " +
                                    std::to_string(f + 1) + " does not fit the recorder");
}

SimulatedRecorder::~SimulatedRecorder() = default;

std::vector<std::string> SimulatedRecorder::EnumerateInterfaces(const std::string& interfaceClass) {
  std::lock_guard lock(mutex_);
  if (!s_->Present() || interfaceClass != kRecorderInterfaceClass) return {};
  return {kInterfacePath};
}

UsbHandle SimulatedRecorder::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  State& s = *s_;
  if (!s.Present()) return kInvalidUsbHandle;
  const std::string base = kInterfacePath;
  HandleKind kind;
  if (path == base) kind = HandleKind::Interface;
  else if (path == base + kReadPipeName) kind = HandleKind::ReadPipe;
  else if (path == base + kWritePipeName) kind = HandleKind::WritePipe;
  else return kInvalidUsbHandle;
  UsbHandle h = s.nextHandle++;
  s.handles[h] = {kind, s.epoch};
  return h;
}

void SimulatedRecorder::Close(UsbHandle handle) {
  std::lock_guard lock(mutex_);
  // Works for an unknown handle and for a detached recorder, and does not count towards a pending
  // detachment.
  s_->handles.erase(handle);
}

bool SimulatedRecorder::Control(UsbHandle handle, uint32_t code, const uint8_t* in, size_t inSize, uint8_t* out,
                                size_t outSize, size_t* returned) {
  std::lock_guard lock(mutex_);
  State& s = *s_;
  if (returned) *returned = 0;
  // Logged before any check, so requests that fail and calls on a dead handle appear in the log
  // too.
  s.requests.push_back({code, in ? std::vector<uint8_t>(in, in + inSize) : std::vector<uint8_t>{}});
  if (!s.Present() || !s.Valid(handle, HandleKind::ReadPipe)) return false;
  Request r;
  bool shaped = ParseRequest(in, inSize, r);
  // Neither -2 nor -3 is a command byte. A malformed request counts as -3, so a fault armed for
  // every command still catches it.
  if (s.failControl.Fires(code == kUsbPing ? kPingCommand : shaped ? r.command : -3)) return false;
  switch (code) {
    case kUsbPing: {
      if (!out || outSize < 4) return false;
      const uint8_t answer[4] = {1, 0, 0, 0};
      std::memcpy(out, answer, 4);
      if (returned) *returned = 4;
      return true;
    }
    case kUsbReadStatus: {
      if (!shaped || r.command != kCmdStatus || !out || outSize < 2) return false;
      ++s.statusReads;
      // The state is used up even when the reply is cut short below, so the next poll sees the one
      // after it.
      const uint8_t reply[2] = {s.NextStatus(), static_cast<uint8_t>(s.generation)};
      const size_t size = s.shortStatus.Fires(-1) ? s.shortStatusBytes : 2;
      std::memcpy(out, reply, size);
      if (returned) *returned = size;
      return true;
    }
    case kUsbSendRequest:
      if (!shaped) return false;
      s.SendRequest(r);
      // True even when the recorder refuses the command; that shows as the error state at the next
      // poll.
      return true;
    default: return false;
  }
}

bool SimulatedRecorder::Read(UsbHandle handle, uint8_t* buffer, size_t size, size_t* got) {
  std::lock_guard lock(mutex_);
  State& s = *s_;
  if (got) *got = 0;
  if (!s.Present() || !s.Valid(handle, HandleKind::ReadPipe) || !buffer) return false;
  // The armed fault is asked first, so a read with nothing to deliver still counts against its
  // skip.
  if (s.failRead.Fires(-1) || !s.HasOutput()) return false;
  if (s.chunkPos >= s.chunk.size()) {
    if (s.sectorPos < s.sectorBytes.size()) {
      size_t n = std::min(kPart, s.sectorBytes.size() - s.sectorPos);
      s.chunk.assign(s.sectorBytes.begin() + static_cast<long>(s.sectorPos),
                     s.sectorBytes.begin() + static_cast<long>(s.sectorPos + n));
      s.chunkPos = 0;
      s.sectorPos += n;
    } else {
      s.NextStreamChunk();
    }
  }
  // A call returns bytes of one chunk at most. Reading 100 bytes of a 512-byte chunk leaves 412
  // for later, and a buffer of 2000 still gets no more than the chunk holds.
  size_t n = std::min(size, s.chunk.size() - s.chunkPos);
  std::memcpy(buffer, s.chunk.data() + s.chunkPos, n);
  s.chunkPos += n;
  if (got) *got = n;
  return true;
}

bool SimulatedRecorder::Write(UsbHandle handle, const uint8_t* data, size_t size, size_t* written) {
  std::lock_guard lock(mutex_);
  State& s = *s_;
  if (written) *written = 0;
  // A null pointer is accepted with size 0, because an upload ends with an empty packet.
  if (!s.Present() || !s.Valid(handle, HandleKind::WritePipe) || (size && !data)) return false;
  if (s.failWrite.Fires(-1) || s.phase == WritePhase::None || s.phase == WritePhase::Announced) return false;
  s.packets.push_back(size);
  switch (s.phase) {
    case WritePhase::Data: s.writeData.insert(s.writeData.end(), data, data + size); break;
    case WritePhase::ExpectBlock:
      if (size != sizeof s.params) {
        s.Fail();
        break;
      }
      std::memcpy(s.params, data, size);
      s.phase = WritePhase::BlockReceived;
      break;
    case WritePhase::BlockReceived:
      if (size != 0) {
        s.Fail();
        break;
      }
      // Reset before storing, since the recorder answers busy for as long as the phase is
      // BlockReceived.
      s.phase = WritePhase::None;
      if (s.StoreWrittenFile()) s.Settle(kStateReady);
      else s.Fail();
      break;
    default: break;
  }
  // The packet counts as delivered even when its content was refused; the driver learns of that
  // from the status.
  if (written) *written = size;
  return true;
}

// These four read values fixed in the constructor and so need no lock.
int SimulatedRecorder::Generation() const { return s_->generation; }
bool SimulatedRecorder::IsNewGeneration() const { return s_->isNew; }
int SimulatedRecorder::RecorderType() const { return s_->type; }
int SimulatedRecorder::FolderCount() const { return s_->folderCount; }

std::vector<SimRecording> SimulatedRecorder::Files(int folder) const {
  std::lock_guard lock(mutex_);
  std::vector<SimRecording> out;
  if (folder < 0 || folder >= s_->folderCount) return out;
  for (const auto& f : s_->folders[folder]) out.push_back(f.rec);
  return out;
}

uint32_t SimulatedRecorder::FreeKBytes() const {
  std::lock_guard lock(mutex_);
  return s_->FreeKBytes();
}

bool SimulatedRecorder::AddFile(int folder, const SimRecording& recording) {
  std::lock_guard lock(mutex_);
  return s_->Add(folder, recording);
}

void SimulatedRecorder::FailControl(int command, int skip) {
  std::lock_guard lock(mutex_);
  // -1 stands for every control call and kPingCommand for the ping. The call fails without
  // reaching the recorder, so its state does not change.
  s_->failControl.Set(command, skip);
}

void SimulatedRecorder::FailRead(int skip) {
  std::lock_guard lock(mutex_);
  s_->failRead.Set(-1, skip);
}

void SimulatedRecorder::FailWrite(int skip) {
  std::lock_guard lock(mutex_);
  s_->failWrite.Set(-1, skip);
}

void SimulatedRecorder::ShortStatus(int bytes, int skip) {
  std::lock_guard lock(mutex_);
  s_->shortStatus.Set(-1, skip);
  // A complete reply has two bytes, so a short one has 0 or 1.
  s_->shortStatusBytes = static_cast<size_t>(std::clamp(bytes, 0, 1));
}

void SimulatedRecorder::ReportError(int command) {
  std::lock_guard lock(mutex_);
  // Unlike FailControl, the call itself succeeds and the recorder then reports the error state.
  s_->reportError.Set(command, 0);
}

void SimulatedRecorder::SetStalled(bool stalled) {
  std::lock_guard lock(mutex_);
  s_->stalled = stalled;
}

void SimulatedRecorder::SetBusyPolls(int polls) {
  std::lock_guard lock(mutex_);
  // Takes effect at the next command that settles; busy answers already owed stay as they are.
  s_->busyPolls = std::max(0, polls);
}

void SimulatedRecorder::QueueStatus(const std::vector<uint8_t>& states) {
  std::lock_guard lock(mutex_);
  s_->queued.insert(s_->queued.end(), states.begin(), states.end());
}

void SimulatedRecorder::Detach() {
  std::lock_guard lock(mutex_);
  s_->Gone();
}

void SimulatedRecorder::DetachAfter(int operations) {
  std::lock_guard lock(mutex_);
  s_->detachAfter = std::max(0, operations);
}

void SimulatedRecorder::Attach() {
  std::lock_guard lock(mutex_);
  // The files are those from before, but handles must be opened again, as the epoch is not set
  // back.
  s_->attached = true;
  s_->detachAfter = -1;
  s_->Settle(kStateReady);
}

bool SimulatedRecorder::IsAttached() const {
  std::lock_guard lock(mutex_);
  return s_->attached;
}

void SimulatedRecorder::SetTriple(const SimTriple& field, uint32_t value) {
  std::lock_guard lock(mutex_);
  int sector, offset;
  // A field that cannot be located, such as one of a file that does not exist, is passed over
  // silently.
  if (s_->Locate(field, sector, offset)) s_->patches.push_back({sector, offset, field.size, true, value, 0});
}

void SimulatedRecorder::CorruptTriple(const SimTriple& field, unsigned copyMask) {
  std::lock_guard lock(mutex_);
  int sector, offset;
  // Bit 0 names the first copy. A mask of 5 on a one-byte 0x0A gives 0x50, 0x0A and 0x36, so only
  // the middle copy keeps its value.
  if (s_->Locate(field, sector, offset)) s_->patches.push_back({sector, offset, field.size, false, 0, copyMask & 7});
}

void SimulatedRecorder::ClearPatches() {
  std::lock_guard lock(mutex_);
  s_->patches.clear();
}

std::vector<SimulatedRecorder::RequestRecord> SimulatedRecorder::Requests() const {
  std::lock_guard lock(mutex_);
  return s_->requests;
}

std::vector<size_t> SimulatedRecorder::WritePackets() const {
  std::lock_guard lock(mutex_);
  return s_->packets;
}

int SimulatedRecorder::StatusReads() const {
  std::lock_guard lock(mutex_);
  return s_->statusReads;
}

void SimulatedRecorder::ClearLog() {
  std::lock_guard lock(mutex_);
  // Only the record of past calls goes; armed faults, queued statuses and patches stay in force.
  s_->requests.clear();
  s_->packets.clear();
  s_->statusReads = 0;
}

}  // namespace orv

// A voice recorder attached by USB, simulated behind the driver interface.
// It keeps folders of recordings and answers the recorder's requests at
// once: its catalogue sectors in either generation (every field stored
// three times), status replies, file reads, the write sequence with its
// parameter block, delete with renumbering, delete-all, protect and the
// free capacity. Tests and the setting describe its content; tests inject
// faults and read what it holds (the ground truth) and what it was sent.
//
// What the device does, as the program sees it:
//  - Status (0x22000C with command 0x83): byte 0 the state, byte 1 the
//    generation byte. After each command the state is busy (16) for
//    SetBusyPolls() replies, then ready (223); in the error state (224) the
//    device ignores every command but an abort; an abort leaves the state
//    idle (255) until the next command. Queued states (QueueStatus) come
//    first.
//  - Catalogue reads: command 0x81 value 0x100 gives the 512-byte header;
//    value 0 with offset and length gives 512 bytes of a table sector from
//    the offset (the new generation gives 1024 bytes, the offset onwards);
//    value 0 with part and count gives one 512-byte part. A sector that
//    holds nothing reads as 0xFF.
//  - File reads, old generation: value 0x200 streams the block count of
//    512-byte blocks from the start sector, cluster after cluster. A file
//    starts at the first sector of its first cluster; its bytes begin at
//    unit S (32 bytes a unit) of that cluster and end after unit L of its
//    last cluster; the bytes around them are filler (0xEE).
//  - File reads, new generation: value 0x200 + transfer mode streams the
//    unit count of units from (start sector, start part), three parts to a
//    sector; a unit is 528 bytes for types 4 and 8 in transfer modes 0, 8
//    and 10, else 512. A type-1 file's bytes begin at piece S (16 bytes) of
//    its first unit; TRC files begin at their first unit.
//  - Reads deliver what the last command made ready, at most `size` bytes
//    and never past the end of the current sector part or unit; a read with
//    nothing ready fails.
//  - Writing: 0x82 value 0x100 + folder (parameter: transfer mode) opens a
//    file; packets on the write pipe are its data; 0x82 value 0x200, then
//    0x300 announce the 64-byte parameter block, which comes as one packet
//    followed by a zero-length packet; only then is the file stored (last
//    in its folder, padded to the catalogue's granularity) and the state
//    ready. An abort before that drops the file.
//  - Delete (0x85) removes the file and moves the later ones down; delete
//    all removes every file of every folder; protect (0x86) sets or clears
//    the file's bit. The device itself does not refuse protected files.
//    A folder, file or value out of range is an error state.
//  - Requests that are not shaped as the driver's requests (header words,
//    length per command) make the control call fail.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/usb_driver.h"

namespace orv {

// One recording on the simulated recorder.
struct SimRecording {
  std::string title;  // stored bytes, at most 32
  uint8_t titleKind0 = 1, titleKind1 = 0;
  uint16_t year = 0;  // 0: no date
  uint8_t month = 0, day = 0, hour = 0, minute = 0;
  int seconds = 0;         // length; -1 reckons it from the data and mode
  uint8_t modeCode = 1;    // the recorder's mode code
  bool isProtected = false;
  // Start of the data in its first cluster (old generation, 32-byte units)
  // or unit (new generation type 1, 16-byte pieces); 0 for TRC files.
  int startOffset = 0;
  std::vector<uint8_t> data;  // the file's bytes as the recorder holds them
};

struct SimRecorderContent {
  int generation = 50;      // status byte 1; 15 or less is the old generation
  uint32_t capacityKB = 0;  // 0: 16 MB (old generation) or 64 MB (new)
  // Up to four folders (type 1) or five (types 4 and 8); missing ones are empty.
  std::vector<std::vector<SimRecording>> folders;
};

// The catalogue areas a fault can be put in.
enum class SimArea {
  Header,       // offsets in the 512-byte header sector
  FolderTable,  // offsets in the folder's table sector (1024 or 1536 bytes)
  Record,       // offsets in the file's 168-byte record
};

// Where a field stored three times lies: `size` bytes a copy, copies at
// offset, offset + size and offset + 2 x size.
struct SimTriple {
  SimArea area = SimArea::Header;
  int folder = 0;  // FolderTable, Record
  int file = 0;    // Record: the file's number at the time of the call
  int offset = 0;
  int size = 1;
};

class SimulatedRecorder : public IUsbDriver {
 public:
  // The content is normalised as the recorder would store it: texts cut to
  // 32 bytes, data padded to the catalogue's granularity, lengths reckoned.
  // Content that does not fit (more than 99 files in a folder, more folders
  // than the type has, no room) throws std::invalid_argument.
  explicit SimulatedRecorder(const SimRecorderContent& content);
  ~SimulatedRecorder() override;

  // IUsbDriver.
  std::vector<std::string> EnumerateInterfaces(const std::string& interfaceClass) override;
  UsbHandle Open(const std::string& path) override;
  void Close(UsbHandle handle) override;
  bool Control(UsbHandle handle, uint32_t code, const uint8_t* in, size_t inSize, uint8_t* out,
               size_t outSize, size_t* returned) override;
  bool Read(UsbHandle handle, uint8_t* buffer, size_t size, size_t* got) override;
  bool Write(UsbHandle handle, const uint8_t* data, size_t size, size_t* written) override;

  // The interface path EnumerateInterfaces reports.
  static constexpr char kInterfacePath[] = "sim:/recorder0";

  // ---- What the recorder holds (the ground truth) ----
  int Generation() const;
  bool IsNewGeneration() const;
  int RecorderType() const;  // 1, 4 or 8
  int FolderCount() const;   // 4 for type 1, else 5
  // The files of a folder as stored (data padded as the catalogue counts it).
  std::vector<SimRecording> Files(int folder) const;
  // Free capacity as the header reports it, in KB.
  uint32_t FreeKBytes() const;
  // Adds a file at the end of a folder (as the recorder would record it);
  // false when the folder is full or there is no room.
  bool AddFile(int folder, const SimRecording& recording);

  // ---- Faults ----
  // The next control call (skipping `skip` matching ones) fails; `command`
  // limits it to requests carrying that command byte (0x83: status reads),
  // -1 to any call, ping included.
  void FailControl(int command = -1, int skip = 0);
  // The next pipe read / write (after `skip` of them) fails.
  void FailRead(int skip = 0);
  void FailWrite(int skip = 0);
  // The next status reply (after `skip` of them) holds only `bytes`
  // bytes (0 or 1); the rest of the caller's buffer is left as it was.
  void ShortStatus(int bytes = 0, int skip = 0);
  // The next command carrying `command` (-1: any) puts the device into
  // its error state.
  void ReportError(int command = -1);
  // Status replies stay busy while set (aborts too).
  void SetStalled(bool stalled);
  // Busy replies after each command (default 0).
  void SetBusyPolls(int polls);
  // States the next status replies give, before anything else.
  void QueueStatus(const std::vector<uint8_t>& states);
  // The device goes away now, or after `operations` more driver calls;
  // every handle fails from then on and nothing is enumerated. Attach
  // brings it back (handles must be opened again).
  void Detach();
  void DetachAfter(int operations);
  void Attach();
  bool IsAttached() const;
  // Copies of a stored field: SetTriple writes `value` into all three;
  // CorruptTriple changes the copies in `copyMask` (bit c for copy c), each
  // to a different wrong value. Both last until ClearPatches; they follow
  // the sector, not the file, once set.
  void SetTriple(const SimTriple& field, uint32_t value);
  void CorruptTriple(const SimTriple& field, unsigned copyMask);
  void ClearPatches();

  // ---- What the recorder was sent ----
  struct RequestRecord {
    uint32_t code = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<RequestRecord> Requests() const;
  // Sizes of the packets written on the write pipe (0: zero-length packet).
  std::vector<size_t> WritePackets() const;
  int StatusReads() const;
  void ClearLog();

 private:
  struct State;
  mutable std::mutex mutex_;
  std::unique_ptr<State> s_;
};

// The recorder type a generation byte stands for: 1 up to 47, 4 from 48 to
// 63, 8 from 64 (the old generation, 15 or less, is always type 1).
int RecorderTypeOfGeneration(int generation);

// Recorder audio of a mode code: `seconds` of a tone, coded with the
// recorder's codec for that type and mode and laid out in its blocks
// (ADPCM1 for type 1; TRC or STRC for types 4 and 8).
std::vector<uint8_t> MakeRecorderAudio(int recorderType, int modeCode, double seconds, double toneHz = 440);

// A simulated recorder from a description file (JSON, see
// docs/architecture.md). Null with `*error` set when the file cannot be
// read or describes something the recorder cannot hold.
std::unique_ptr<SimulatedRecorder> LoadSimulatedRecorder(const std::string& path, std::string* error);

}  // namespace orv

/*
 * Exchanges commands, status and audio data with an attached recorder through one shared transport
 * object. The usual path is a CUsbRequest sent by a control call, status polls until the recorder
 * leaves its busy range, then data through the pipes. Polled replies also refresh the generation
 * and recorder type, which together with the transfer mode decide the packet size. OpenPipes has
 * to succeed before requests are sent, and a start method has to run before ReadBlock or
 * WriteBulk. Most failures are thrown; GetGeneration, DeleteFile and SetProtect turn them into a
 * message and a 0.
 */
#include "media/attached_recorder/usb_transport.h"

#include <cstdio>
#include <cstring>

#include "foundation/messages.h"
#include "platform/clock/clock.h"
#include "platform/errors/errors.h"

using orv::MessageIdError;

namespace usb {
int RecorderTypeForGeneration(int generation) {
  if (generation < 48) return 1;
  return generation < 64 ? 4 : 8;
}
}  // namespace usb

namespace {
constexpr int kHalfBlock = 256;
constexpr int kLargePacket = 528;
constexpr int kClosePauseMs = 1000;
constexpr int kPingPauseMs = 100;
constexpr int kParameterPolls = 10;

[[noreturn]] void TransferFailed() { throw MessageIdError(usb::kMsgTransferFailed); }
}  // namespace

CUsbRequest::CUsbRequest(uint8_t command, uint16_t value, uint16_t parameter) {
  m_bytes[0] = 0x20;
  m_bytes[4] = 2;
  m_bytes[9] = command;
  m_bytes[10] = static_cast<uint8_t>(value);
  m_bytes[11] = static_cast<uint8_t>(value >> 8);
  m_bytes[12] = static_cast<uint8_t>(parameter);
  m_bytes[13] = static_cast<uint8_t>(parameter >> 8);
}

// A byte beyond the 21st is dropped without notice. The fixed part takes 16, which leaves five for
// the tail, and StartFileRead uses them all: four for the unit count, one for the part.
CUsbRequest& CUsbRequest::Tail8(uint8_t v) {
  if (m_nLength < kMaxLength) m_bytes[m_nLength++] = v;
  return *this;
}

CUsbRequest& CUsbRequest::Tail16(uint16_t v) { return Tail8(static_cast<uint8_t>(v)).Tail8(static_cast<uint8_t>(v >> 8)); }

CUsbRequest& CUsbRequest::Tail32(uint32_t v) {
  return Tail16(static_cast<uint16_t>(v)).Tail16(static_cast<uint16_t>(v >> 16));
}

CUsbTransport& CUsbTransport::GetInstance() {
  static CUsbTransport* transport = new CUsbTransport;
  return *transport;
}

CUsbTransport::~CUsbTransport() = default;

void CUsbTransport::ResetForTest() {
  CloseHandles();
  m_bNewGeneration = false;
  m_nRecorderType = 1;
  m_state[0] = m_state[1] = 0;
  m_nTransferMode = 0;
  m_nPending = 0;
  m_nWritten = 0;
}

int CUsbTransport::GetDevicePath(std::string& path) {
  orv::IUsbDriver& driver = orv::UsbDriver();
  for (const std::string& candidate : driver.EnumerateInterfaces(orv::kRecorderInterfaceClass)) {
    std::printf("Attempting to open %s\n", candidate.c_str());
    orv::UsbHandle handle = driver.Open(candidate);
    if (handle == orv::kInvalidUsbHandle) {
      std::printf("FAILED to open %s\n", candidate.c_str());
      continue;
    }
    driver.Close(handle);
    path = candidate;
    return 1;
  }
  return 0;
}

orv::UsbHandle CUsbTransport::OpenPipe(const std::string& devicePath, const char* pipeName) {
  return orv::UsbDriver().Open(devicePath + pipeName);
}

int CUsbTransport::OpenPipes() {
  // Handles of an earlier connection may belong to a device that went away.
  CloseHandles();
  std::string path;
  if (!GetDevicePath(path)) return 0;
  m_hWrite = OpenPipe(path, orv::kWritePipeName);
  if (m_hWrite == orv::kInvalidUsbHandle) return 0;
  m_hRead = OpenPipe(path, orv::kReadPipeName);
  return m_hRead != orv::kInvalidUsbHandle ? 1 : 0;
}

void CUsbTransport::CloseHandles() {
  orv::IUsbDriver& driver = orv::UsbDriver();
  if (m_hWrite != orv::kInvalidUsbHandle) driver.Close(m_hWrite);
  if (m_hRead != orv::kInvalidUsbHandle) driver.Close(m_hRead);
  m_hRead = m_hWrite = orv::kInvalidUsbHandle;
}

int CUsbTransport::ClosePipes() {
  // The pause lets a recorder settle after its pipes closed; with none open
  // (no recorder found) there is nothing to wait for.
  const bool wasOpen = m_hWrite != orv::kInvalidUsbHandle || m_hRead != orv::kInvalidUsbHandle;
  CloseHandles();
  if (wasOpen) orv::Clock().SleepMs(kClosePauseMs);
  return 1;
}

int CUsbTransport::Ping() {
  uint8_t reply[4] = {};
  size_t returned = 0;
  // The call's success alone is the answer; the four reply bytes are not examined.
  if (!orv::UsbDriver().Control(m_hRead, orv::kUsbPing, nullptr, 0, reply, sizeof reply, &returned)) return 0;
  orv::Clock().SleepMs(kPingPauseMs);
  return 1;
}

void CUsbTransport::Send(const CUsbRequest& request) {
  size_t returned = 0;
  if (!orv::UsbDriver().Control(m_hRead, orv::kUsbSendRequest, request.data(), request.size(), nullptr, 0, &returned))
    TransferFailed();
}

int CUsbTransport::PollOnce(uint8_t reply[2]) {
  CUsbRequest request(usb::kCmdStatus, 0, 0);
  reply[0] = 0x12;
  reply[1] = 0x34;
  size_t returned = 0;
  // A reply of fewer than two bytes leaves the filler in place, which
  // would read as "busy" for ever: it is a failed call.
  if (!orv::UsbDriver().Control(m_hRead, orv::kUsbReadStatus, request.data(), request.size(), reply, 2, &returned) ||
      returned < 2)
    TransferFailed();
  return reply[0];
}

// The waiting loops call this for busy replies too, so packet sizes follow the latest status. The
// two bounds are separate: generation 20 counts as new but is still type 1, while generation 50 is
// new and type 4.
void CUsbTransport::KeepStatus(const uint8_t reply[2]) {
  m_state[0] = reply[0];
  m_state[1] = reply[1];
  m_bNewGeneration = reply[1] > 15;
  m_nRecorderType = usb::RecorderTypeForGeneration(reply[1]);
}

void CUsbTransport::CheckError(int state) {
  if (state >= usb::kStateErrorMin && state <= usb::kStateErrorMax) {
    Abort();
    throw MessageIdError(usb::kMsgRecorderError);
  }
}

void CUsbTransport::ReadStatus() {
  uint8_t reply[2];
  for (int poll = 0; poll < usb::kMaxPolls; ++poll) {
    if (poll) orv::Clock().SleepMs(usb::kPollIntervalMs);
    int state = PollOnce(reply);
    KeepStatus(reply);
    // Error states also lie above the busy range, so they must be sorted out before the next test
    // would take them for ready.
    CheckError(state);
    if (state > usb::kStateBusyMax) return;
  }
  TransferFailed();
}

int CUsbTransport::WaitReady(int& state) {
  uint8_t reply[2];
  for (int poll = 0; poll < usb::kMaxPolls; ++poll) {
    if (poll) orv::Clock().SleepMs(usb::kPollIntervalMs);
    state = PollOnce(reply);
    KeepStatus(reply);
    if (state <= usb::kStateBusyMax) continue;
    if (state >= usb::kStateErrorMin && state <= usb::kStateErrorMax) {
      Abort();
      return 0;
    }
    return 1;
  }
  TransferFailed();
}

// Calls the driver directly because Send and PollOnce throw, while this runs inside catch blocks
// and just before CheckError throws. Its replies stay in a local array and bypass KeepStatus, so
// the state that caused the abort remains readable. A failed call or a short reply ends the wait
// early.
void CUsbTransport::Abort() {
  const uint8_t kept[2] = {m_state[0], m_state[1]};
  CUsbRequest abort(usb::kCmdAbort, 0, 0);
  CUsbRequest status(usb::kCmdStatus, 0, 0);
  orv::IUsbDriver& driver = orv::UsbDriver();
  size_t returned = 0;
  if (driver.Control(m_hRead, orv::kUsbSendRequest, abort.data(), abort.size(), nullptr, 0, &returned)) {
    for (int poll = 0; poll < usb::kMaxPolls; ++poll) {
      if (poll) orv::Clock().SleepMs(usb::kPollIntervalMs);
      uint8_t reply[2] = {0x12, 0x34};
      if (!driver.Control(m_hRead, orv::kUsbReadStatus, status.data(), status.size(), reply, 2, &returned) ||
          returned < 2 || reply[0] == usb::kStateIdle)
        break;
    }
  }
  m_state[0] = kept[0];
  m_state[1] = kept[1];
}

int CUsbTransport::GetGeneration(int& generation) {
  try {
    ReadStatus();
    generation = m_state[1];
    return 1;
  } catch (const MessageIdError& error) {
    Abort();
    ShowErrorMessage(error.id());
    generation = 0;
    return 0;
  }
}

// The parameter holds the folder in its high byte and the file, counted from 1, in its low byte:
// folder 2, file 4 gives 2 * 256 + 5 = 517, or 0x0205. File must stay below 255, or the addition
// carries into the folder byte.
int CUsbTransport::DeleteFile(int folder, int file) {
  try {
    if (folder < 0)
      Send(CUsbRequest(usb::kCmdDelete, 0x102, 1));
    else
      Send(CUsbRequest(usb::kCmdDelete, 0x100, static_cast<uint16_t>(folder * 256 + file + 1)));
    for (int round = 0;; ++round) {
      if (round == usb::kMaxPolls) TransferFailed();
      if (round) orv::Clock().SleepMs(usb::kPollIntervalMs);
      ReadStatus();
      // ReadStatus already returns at 221 or 222, but the deletion counts as complete only above
      // 222, at 223 or 255. Until then the status is read again, for up to 1000 rounds.
      if (m_state[0] > usb::kStateDone) return 1;
    }
  } catch (const MessageIdError& error) {
    Abort();
    ShowErrorMessage(error.id());
    return 0;
  }
}

int CUsbTransport::SetProtect(int folder, int file, int on) {
  try {
    Send(CUsbRequest(usb::kCmdProtect, on ? 0x100 : 0, static_cast<uint16_t>(folder * 256 + file + 1)));
    ReadStatus();
    return 1;
  } catch (const MessageIdError& error) {
    Abort();
    ShowErrorMessage(error.id());
    return 0;
  }
}

void CUsbTransport::ReadPipe(uint8_t* buffer, size_t size) {
  size_t got = 0;
  if (!orv::UsbDriver().Read(m_hRead, buffer, size, &got) || got != size) TransferFailed();
}

void CUsbTransport::ReadSector(int form, int sector, uint8_t* buffer) {
  if (form == 1) {
    Send(CUsbRequest(usb::kCmdRead, 0x100, 0));
    ReadStatus();
    ReadPipe(buffer, kHalfBlock);
    ReadPipe(buffer + kHalfBlock, kHalfBlock);
    return;
  }
  const uint16_t s = static_cast<uint16_t>(sector);
  Send(CUsbRequest(usb::kCmdRead, 0, s).Tail16(0).Tail16(512));
  ReadStatus();
  ReadPipe(buffer, kHalfBlock);
  ReadPipe(buffer + kHalfBlock, kHalfBlock);
  // The ReadStatus above has just refreshed this flag. A new recorder delivers all 1024 bytes for
  // the first request; an older one has to be asked again for the second 512.
  if (!m_bNewGeneration) {
    Send(CUsbRequest(usb::kCmdRead, 0, s).Tail16(512).Tail16(512));
    ReadStatus();
  }
  ReadPipe(buffer + 512, kHalfBlock);
  ReadPipe(buffer + 512 + kHalfBlock, kHalfBlock);
}

void CUsbTransport::ReadCopy(int sector, int part, uint8_t* buffer) {
  Send(CUsbRequest(usb::kCmdRead, 0, static_cast<uint16_t>(sector)).Tail8(static_cast<uint8_t>(part)).Tail8(1));
  ReadStatus();
  ReadPipe(buffer, kHalfBlock);
  ReadPipe(buffer + kHalfBlock, kHalfBlock);
}

void CUsbTransport::ReadTriple(int sector, uint8_t* buffer) {
  for (int part = 0; part < 3; ++part) ReadCopy(sector, part, buffer + part * 512);
}

void CUsbTransport::StartRead(int startSector, uint32_t blockCount, int mode) {
  m_nTransferMode = mode;
  Send(CUsbRequest(usb::kCmdRead, 0x200, static_cast<uint16_t>(startSector)).Tail32(blockCount));
  ReadStatus();
}

void CUsbTransport::StartFileRead(int startSector, uint32_t unitCount, int startPart, int mode) {
  m_nTransferMode = mode;
  // Here the mode also travels in the request, added to the value: mode 8 gives 0x208.
  Send(CUsbRequest(usb::kCmdRead, static_cast<uint16_t>(0x200 + mode), static_cast<uint16_t>(startSector))
           .Tail32(unitCount)
           .Tail8(static_cast<uint8_t>(startPart)));
  ReadStatus();
}

// Needs both the type from the last kept status and the mode of the current transfer. Type 4 in
// mode 8 uses 528-byte packets, type 4 in mode 2 does not, and type 1 does not in any mode.
bool CUsbTransport::LargePackets() const {
  return (m_nRecorderType == 4 || m_nRecorderType == 8) &&
         (m_nTransferMode == 0 || m_nTransferMode == 8 || m_nTransferMode == 10);
}

int CUsbTransport::BlockSize() const { return LargePackets() ? kLargePacket : 512; }

int CUsbTransport::ReadBlock(uint8_t* buffer) {
  if (LargePackets()) {
    ReadPipe(buffer, kLargePacket);
    return kLargePacket;
  }
  ReadPipe(buffer, kHalfBlock);
  ReadPipe(buffer + kHalfBlock, kHalfBlock);
  return 512;
}

// The folder is added to the value, so folder 3 gives 0x103. Bytes pending from an earlier write
// are not touched here; WriteBulk with a negative count clears them.
void CUsbTransport::StartWrite(int folder, int mode) {
  m_nTransferMode = mode;
  Send(CUsbRequest(usb::kCmdWrite, static_cast<uint16_t>(0x100 + folder), static_cast<uint16_t>(mode)));
  ReadStatus();
}

int CUsbTransport::PacketSize() const { return LargePackets() ? kLargePacket : kHalfBlock; }

void CUsbTransport::WritePacket(const uint8_t* data, size_t size) {
  size_t written = 0;
  if (!orv::UsbDriver().Write(m_hWrite, data, size, &written) || written != size) TransferFailed();
}

// Gathers input of any length into packets of p bytes. With p 256, 200 bytes pending and 700 new
// ones, 56 bytes complete the first packet, two more go straight from the caller's memory, and 132
// stay pending. The recorder type and transfer mode must not change between calls, since the code
// relies on fewer than p bytes being pending.
int CUsbTransport::WriteBulk(const uint8_t* bytes, int count) {
  const int p = PacketSize();
  // A zero-length packet after every 512 bytes when a recorder that takes
  // 528-byte packets is sent 256-byte ones.
  const bool splitSectors = (m_nRecorderType == 4 || m_nRecorderType == 8) && p == kHalfBlock;
  auto wholePacket = [&](const uint8_t* data) {
    WritePacket(data, static_cast<size_t>(p));
    m_nWritten += p;
    if (splitSectors && m_nWritten % 512 == 0) WritePacket(nullptr, 0);
  };
  if (count < 0) {
    m_nPending = 0;
    m_nWritten = 0;
    return 0;
  }
  if (count == 0) {
    const int pending = m_nPending;
    m_nPending = 0;
    if (pending > 0) {
      WritePacket(m_packet, static_cast<size_t>(pending));
      m_nWritten += pending;
    }
    // A last packet that fills whole 64-byte USB packets does not show where the transfer ends, so
    // an empty one follows: 128 pending bytes need it, 100 do not. A flush with nothing pending
    // also sends the empty packet.
    if (pending % 64 == 0 || pending == kLargePacket) WritePacket(nullptr, 0);
    return 1;
  }
  if (m_nPending + count < p) {
    std::memcpy(m_packet + m_nPending, bytes, static_cast<size_t>(count));
    m_nPending += count;
    return 1;
  }
  const int fill = p - m_nPending;
  std::memcpy(m_packet + m_nPending, bytes, static_cast<size_t>(fill));
  m_nPending = 0;
  wholePacket(m_packet);
  bytes += fill;
  count -= fill;
  for (; count >= p; bytes += p, count -= p) wholePacket(bytes);
  std::memcpy(m_packet, bytes, static_cast<size_t>(count));
  m_nPending = count;
  return 1;
}

void CUsbTransport::WriteParameters(const uint8_t* block) {
  uint8_t reply[2];
  for (int poll = 0;; ++poll) {
    // Ten polls with nine pauses allow about 0.9 seconds. The wait is stricter than ReadStatus,
    // which would accept 221 or 222; here only 223 or 255 will do.
    if (poll == kParameterPolls) TransferFailed();
    if (poll) orv::Clock().SleepMs(usb::kPollIntervalMs);
    int state = PollOnce(reply);
    KeepStatus(reply);
    CheckError(state);
    if (state > usb::kStateDone) break;
  }
  Send(CUsbRequest(usb::kCmdWrite, 0x200, 0));
  ReadStatus();
  Send(CUsbRequest(usb::kCmdWrite, 0x300, 0));
  // The block follows its request at once, without a status read between them. Being exactly 64
  // bytes, it needs the empty packet to mark its end.
  WritePacket(block, 64);
  WritePacket(nullptr, 0);
  ReadStatus();
}

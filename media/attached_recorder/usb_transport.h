// The lowest layer between the program and the voice recorder attached by
// USB: the driver's two pipes, command requests and status through control
// codes, data through pipe reads and writes. Failures travel as
// orv::MessageIdError carrying 10079 (the transfer failed: a control call,
// read or write failed, a short reply, or the recorder stayed busy) or
// 10080 (the recorder reported an error; an abort is sent first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/usb/usb_driver.h"

namespace usb {
constexpr int kMsgTransferFailed = 10079;
constexpr int kMsgRecorderError = 10080;

// Commands of the request record.
enum Command : uint8_t {
  kCmdRead = 0x81,
  kCmdWrite = 0x82,
  kCmdStatus = 0x83,
  kCmdAbort = 0x84,
  kCmdDelete = 0x85,
  kCmdProtect = 0x86,
};

// Status byte 0: 0..220 busy, 221..223 ready, 224..254 error, 255 idle.
constexpr int kStateBusyMax = 220;
constexpr int kStateDone = 222;  // above it: the last command has completed
constexpr int kStateErrorMin = 224, kStateErrorMax = 254;
constexpr int kStateIdle = 255;

// Polls of one wait, 100 ms apart; the first poll does not wait.
constexpr int kMaxPolls = 1000;
constexpr int kPollIntervalMs = 100;

// RecorderType from the generation byte.
int RecorderTypeForGeneration(int generation);
}  // namespace usb

// One request record (little-endian): 0x0020, reserved, 2, 0, command,
// value, parameter, reserved, then the command's tail; 16 to 21 bytes.
class CUsbRequest {
 public:
  static constexpr size_t kMaxLength = 21;
  CUsbRequest(uint8_t command, uint16_t value, uint16_t parameter);
  CUsbRequest& Tail8(uint8_t v);
  CUsbRequest& Tail16(uint16_t v);
  CUsbRequest& Tail32(uint32_t v);
  const uint8_t* data() const { return m_bytes; }
  size_t size() const { return m_nLength; }

 private:
  uint8_t m_bytes[kMaxLength] = {};
  size_t m_nLength = 16;
};

class CUsbTransport {
 public:
  static CUsbTransport& GetInstance();
  virtual ~CUsbTransport();
  CUsbTransport(const CUsbTransport&) = delete;
  CUsbTransport& operator=(const CUsbTransport&) = delete;

  // The first device interface of the recorder's driver class that opens;
  // 1 with its path, else 0.
  int GetDevicePath(std::string& path);
  orv::UsbHandle OpenPipe(const std::string& devicePath, const char* pipeName);
  // The write pipe, then the read pipe; 1 when both opened.
  int OpenPipes();
  // Closes what is open and, when a pipe was open, pauses a second; 1.
  int ClosePipes();
  bool IsOpen() const { return m_hRead != orv::kInvalidUsbHandle; }
  // Presence test; 1 when the recorder answers.
  int Ping();

  // Polls the status until the recorder is no longer busy. An error state
  // aborts and throws 10080; a recorder busy past the poll limit, a failed
  // call or a short reply throws 10079.
  void ReadStatus();
  // Polls while the recorder is busy and reports the last state. 0 after an
  // abort when that state is an error, else 1. Throws 10079 as ReadStatus.
  int WaitReady(int& state);
  // Sends the abort command and waits, within the poll limit, until the
  // recorder is idle. Never throws; the kept status bytes stay as they were.
  void Abort();

  // The generation byte from a status read; 0 after showing the message
  // when the read failed.
  int GetGeneration(int& generation);
  // Deletes one file (folder and file from 0), or every file with folder
  // -1; 1, or 0 after showing the message.
  int DeleteFile(int folder, int file);
  int SetProtect(int folder, int file, int on);

  // Form 1: the header sector (512 bytes); form 2: a table sector (1024).
  void ReadSector(int form, int sector, uint8_t* buffer);
  // The three 512-byte parts of a sector (1536 bytes), or one part.
  void ReadTriple(int sector, uint8_t* buffer);
  void ReadCopy(int sector, int part, uint8_t* buffer);
  // Start a file transfer of the old generation (blocks from the start
  // sector) or of the new one (units from the start sector and part).
  void StartRead(int startSector, uint32_t blockCount, int mode);
  void StartFileRead(int startSector, uint32_t unitCount, int startPart, int mode);
  // One data packet into buffer (room for 528 bytes); its size.
  int ReadBlock(uint8_t* buffer);
  // Size of the data packets of the current transfer: 528 or 512.
  int BlockSize() const;

  void StartWrite(int folder, int mode);
  // Count -1 resets the write state, 0 flushes the last packet (and a
  // zero-length packet where the recorder needs one); else buffers bytes
  // and writes whole packets.
  int WriteBulk(const uint8_t* bytes, int count);
  // The 64-byte parameter block of a new file, once the recorder is done
  // with the data.
  void WriteParameters(const uint8_t* block);

  int GetRecorderType() const { return m_nRecorderType; }
  bool IsNewGeneration() const { return m_bNewGeneration; }
  int GetState() const { return m_state[0]; }
  int GetTransferMode() const { return m_nTransferMode; }

  // Forgets everything (pipes closed without the pause); for tests.
  void ResetForTest();

 private:
  CUsbTransport() = default;
  void CloseHandles();
  void Send(const CUsbRequest& request);
  // One status call; throws 10079 when it fails or the reply is short.
  int PollOnce(uint8_t reply[2]);
  void KeepStatus(const uint8_t reply[2]);
  // An error state: abort, then 10080.
  void CheckError(int state);
  void ReadPipe(uint8_t* buffer, size_t size);
  void WritePacket(const uint8_t* data, size_t size);
  int PacketSize() const;
  bool LargePackets() const;

  orv::UsbHandle m_hRead = orv::kInvalidUsbHandle;
  orv::UsbHandle m_hWrite = orv::kInvalidUsbHandle;
  bool m_bNewGeneration = false;
  int m_nRecorderType = 1;
  uint8_t m_state[2] = {0, 0};
  int m_nTransferMode = 0;

  uint8_t m_packet[528] = {};
  int m_nPending = 0;
  int64_t m_nWritten = 0;
};

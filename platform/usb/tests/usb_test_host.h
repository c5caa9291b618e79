// A minimal host for the simulator's tests: requests as the driver takes
// them, status reads, pipe reads, and walks through the catalogue sectors
// of either generation by the stored layout.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/usb/simulated_recorder.h"

namespace orv::usbtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Req(uint8_t command, uint16_t value, uint16_t parameter, const Bytes& tail = {}) {
  Bytes r(16, 0);
  r[0] = 0x20, r[4] = 2, r[9] = command;
  r[10] = static_cast<uint8_t>(value), r[11] = static_cast<uint8_t>(value >> 8);
  r[12] = static_cast<uint8_t>(parameter), r[13] = static_cast<uint8_t>(parameter >> 8);
  r.insert(r.end(), tail.begin(), tail.end());
  return r;
}

inline Bytes Le(uint32_t value, int size) {
  Bytes b;
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return b;
}

inline uint32_t At(const Bytes& s, size_t at, int size) {
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(s.at(at + i)) << (8 * i);
  return v;
}

// A field stored three times: its copies must agree; the value of copy 0.
inline uint32_t Triple(const Bytes& s, size_t at, int size) {
  uint32_t c0 = At(s, at, size), c1 = At(s, at + size, size), c2 = At(s, at + 2 * size, size);
  EXPECT_EQ(c0, c1) << "copy 1 at " << at;
  EXPECT_EQ(c0, c2) << "copy 2 at " << at;
  return c0;
}

// Data patterned by position, so that any misplaced byte shows.
inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return b;
}

class Host {
 public:
  explicit Host(SimulatedRecorder& sim) : sim_(sim) { Open(); }

  void Open() {
    auto paths = sim_.EnumerateInterfaces(kRecorderInterfaceClass);
    ASSERT_EQ(paths.size(), 1u);
    read_ = sim_.Open(paths[0] + kReadPipeName);
    write_ = sim_.Open(paths[0] + kWritePipeName);
  }
  UsbHandle ReadPipe() const { return read_; }
  UsbHandle WritePipe() const { return write_; }

  bool Send(const Bytes& request) {
    size_t n = 0;
    return sim_.Control(read_, kUsbSendRequest, request.data(), request.size(), nullptr, 0, &n);
  }
  // The state byte, or -1 when the call failed; `size` gets the reply's length.
  int Status(size_t* size = nullptr, int* generation = nullptr) {
    Bytes r = Req(0x83, 0, 0);
    uint8_t out[2] = {0x12, 0x34};
    size_t n = 0;
    if (!sim_.Control(read_, kUsbReadStatus, r.data(), r.size(), out, sizeof out, &n)) return -1;
    if (size) *size = n;
    if (generation) *generation = out[1];
    return out[0];
  }
  // `size` bytes in reads of `step`; stops early at a failed or empty read.
  Bytes Read(size_t size, size_t step = 256) {
    Bytes out(size);
    size_t done = 0;
    while (done < size) {
      size_t got = 0;
      if (!sim_.Read(read_, out.data() + done, std::min(step, size - done), &got) || got == 0) break;
      done += got;
    }
    out.resize(done);
    return out;
  }
  bool Write(const Bytes& data) {
    size_t n = 0;
    return sim_.Write(write_, data.data(), data.size(), &n);
  }

  Bytes Header() { return Fetch(Req(0x81, 0x100, 0), 512); }
  Bytes Part(int sector, int part) {
    return Fetch(Req(0x81, 0, static_cast<uint16_t>(sector), {static_cast<uint8_t>(part), 1}), 512);
  }
  // An old-generation table sector: two requests of 512 bytes.
  Bytes OldSector(int sector) {
    Bytes s = Fetch(Req(0x81, 0, static_cast<uint16_t>(sector), {0, 0, 0, 2}), 512);
    Bytes second = Fetch(Req(0x81, 0, static_cast<uint16_t>(sector), {0, 2, 0, 2}), 512);
    s.insert(s.end(), second.begin(), second.end());
    return s;
  }
  Bytes NewSector(int sector) {
    Bytes s;
    for (int p = 0; p < 3; ++p) {
      Bytes part = Part(sector, p);
      s.insert(s.end(), part.begin(), part.end());
    }
    return s;
  }

  // The header's descriptor of a folder.
  size_t DescriptorAt(int folder) const { return sim_.IsNewGeneration() ? 54 + folder * 48 : 135 + folder * 48; }

  // The 168 bytes of file `file`'s record in folder `folder`, found through
  // the header, the folder table and (new generation) the sector table.
  Bytes Record(int folder, int file) {
    Bytes header = Header();
    int tableSector = static_cast<int>(Triple(header, DescriptorAt(folder) + 42, 2));
    if (!sim_.IsNewGeneration()) {
      Bytes table = OldSector(tableSector);
      int sector = static_cast<int>(Triple(table, 3 + file * 6, 2));
      int slot = static_cast<int>(Triple(table, 597 + file * 3, 1));
      Bytes records = OldSector(sector);
      return Bytes(records.begin() + 3 + slot * 168, records.begin() + 3 + (slot + 1) * 168);
    }
    Bytes table = NewSector(tableSector);
    size_t at = file / 33 * 512 + file % 33 * 9;
    int code = static_cast<int>(Triple(table, at, 1));
    int part = static_cast<int>(Triple(table, at + 3, 1));
    int record = static_cast<int>(Triple(table, at + 6, 1));
    size_t sectorTable = DescriptorAt(sim_.FolderCount());
    int sector = static_cast<int>(Triple(header, sectorTable + (code - 192) * 6, 2));
    Bytes bytes = Part(sector, part);
    return Bytes(bytes.begin() + record * 168, bytes.begin() + (record + 1) * 168);
  }

 private:
  Bytes Fetch(const Bytes& request, size_t size) {
    EXPECT_TRUE(Send(request));
    EXPECT_EQ(Status(), 223);
    return Read(size);
  }

  SimulatedRecorder& sim_;
  UsbHandle read_ = kInvalidUsbHandle, write_ = kInvalidUsbHandle;
};

}  // namespace orv::usbtest

// The attached recorder's own catalogue: a header sector with the free
// capacity and one descriptor per folder, a folder table per folder, and
// file records. Every field is stored three times and decoded by a
// two-of-three vote. Two device generations lay the sectors out
// differently (CUsbCatalogueV1 for generation bytes up to 15, CUsbCatalogueV2
// above). Every number read from the recorder is checked before it indexes
// anything; a value out of range, like an undecidable vote, is message
// 10080.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "media/card/voice_info.h"

class CUsbTransport;

// Decoders of a field stored as three consecutive copies: copy 0 when
// copies 0 and 1 agree, copy 1 when 1 and 2 agree, copy 2 when 2 and 0
// agree; otherwise orv::MessageIdError 10080. Values are little-endian.
class CMajorityVote {
 public:
  static uint8_t Vote8(const uint8_t* copies);
  static uint16_t Vote16(const uint8_t* copies);
  static uint32_t Vote32(const uint8_t* copies);
  // Blocks of 34 or 38 bytes compared whole; the agreeing copy.
  static const uint8_t* Vote34(const uint8_t* copies);
  static const uint8_t* Vote38(const uint8_t* copies);
};

// A raw sector buffer whose triple-stored fields are read by offset; a field
// that does not lie wholly in the buffer is 10080, never a read past it.
template <size_t N>
class CUsbSector : public CMajorityVote {
 public:
  uint8_t* data() { return m_bytes.data(); }
  const uint8_t* data() const { return m_bytes.data(); }
  uint8_t Byte(size_t offset) const { return Vote8(At(offset, 3)); }
  uint16_t Word(size_t offset) const { return Vote16(At(offset, 6)); }
  uint32_t Dword(size_t offset) const { return Vote32(At(offset, 12)); }
  const uint8_t* At(size_t offset, size_t size) const;

 private:
  std::array<uint8_t, N> m_bytes{};
};

// One file of a recorder folder as its record describes it. Offsets of the
// old generation are in 32-byte units of a cluster; of the new generation
// in the units of the mode (16 bytes for ADPCM, a frame for TRC).
struct CUsbEntry {
  char title[32] = {};
  uint8_t kind[2] = {};
  int length = 0;  // seconds
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  int isProtected = 0;
  int dataSize = 0;  // bytes
  int modeCode = 0;
  int startSector = 0, endSector = 0;
  // old generation
  int clusterCount = 0, startOffset = 0, lastOffset = 0;
  // new generation
  uint32_t unitCount = 0;
  int startPart = 0, endPart = 0, endOffset = 0;
};

class CUsbCatalogue : public CMajorityVote {
 public:
  static constexpr int kFolders = 5;
  static constexpr int kMaxEntries = 99;

  explicit CUsbCatalogue(CUsbTransport& transport);
  virtual ~CUsbCatalogue();
  CUsbCatalogue(const CUsbCatalogue&) = delete;
  CUsbCatalogue& operator=(const CUsbCatalogue&) = delete;

  // Reads the header and the free capacity; 1, or 0 after showing the
  // message (the free capacity is then 0).
  virtual int Refresh();
  // Reads the folder's count and table and fills its entries (at most 99);
  // 1, or 0 after showing the message.
  virtual int LoadFolder(int folder);
  // Reads the header again; the folder's file count (at most 99), or -1
  // after showing the message.
  virtual int ReadFolderCount(int folder);
  // Starts the transfer of a file; its data size in bytes, or 0 after
  // aborting and showing the message.
  virtual int StartRead(int folder, int file);
  // Reads up to `blocks` data blocks of the open file into buffer (room for
  // blocks x 528 bytes) and returns the file's bytes among them, laid one
  // after the other from the buffer's start; 0 at the end, -1 after a
  // transfer error (the recorder is aborted; the caller tells the user, so
  // that one failed transfer is one message).
  virtual int Read(uint8_t* buffer, int blocks);

  void SetGeneration(int generation);
  int GetGeneration() const { return m_nGeneration; }
  int GetRecorderType() const { return m_nRecorderType; }
  // The record of a loaded entry; a file that is not loaded leaves the
  // record unsupported (kind 5).
  void GetInfo(int folder, int file, CVoiceInfo& info) const;
  // Flushes the written data and sends the parameter block of the new file.
  // The caller's title and reading are cut to 34 characters. 1, or 0 after
  // aborting and showing the message.
  int AddEntry(CVoiceInfo& info);
  int DeleteEntry(int folder, int file);
  int SetProtect(int folder, int file, int on);
  int IsProtected(int folder, int file) const;
  int FolderHasProtected(int folder) const;
  int GetFreeKBytes() const { return m_nFreeKBytes; }
  void ClearCounts();
  // Folders the recorder has: 4 for RecorderType 1, else 5.
  int FolderCount() const { return m_nRecorderType == 1 ? 4 : 5; }

  // The 64-byte parameter block for a record; exposed for tests.
  void BuildParameters(CVoiceInfo& info, uint8_t* block) const;

 protected:
  using Header = CUsbSector<512>;

  // Reads the header sector, checks it and returns its free capacity in KB.
  virtual int64_t ReadHeader() = 0;
  // Offset of a folder's 48-byte descriptor in the header.
  virtual size_t DescriptorOffset(int folder) const = 0;
  // Fills the first `count` entries of the folder.
  virtual void ReadEntries(int folder, int count) = 0;
  // Starts the file's transfer and resets the reading state.
  virtual void StartTransfer(const CUsbEntry& entry) = 0;
  // Reads blocks as Read describes; throws the message id on failure.
  virtual int ReadBlocks(uint8_t* buffer, int blocks) = 0;

  // Descriptor fields of the header last read.
  int DescriptorCount(int folder) const;
  int DescriptorTableSector(int folder) const;
  bool DescriptorProtected(int folder, int file) const;
  // Fills the common fields of an entry from a record's triple-stored fields.
  // `at` is the record's offset in its sector; offsets of the generation.
  struct RecordLayout {
    size_t startSector, endSector, minutes, seconds, year, month, day, hour, minute, mode, title;
    size_t titleBlock;  // 38 or 34
  };
  template <size_t N>
  void FillCommon(const CUsbSector<N>& sector, size_t at, const RecordLayout& layout, CUsbEntry& entry) const;
  // Waits for the recorder after every 960th block of a transfer; an
  // error state is 10080.
  void PaceTransfer(int64_t blocksRead);
  // Aborts the recorder and shows the message.
  void Fail(int id);

  CUsbTransport& m_transport;
  int m_nCounts[kFolders] = {};
  int m_nLoaded[kFolders] = {};  // entries filled by the last LoadFolder
  int m_nFreeKBytes = 0;
  std::array<std::array<CUsbEntry, kMaxEntries>, kFolders> m_entries{};
  int m_nGeneration = 0;
  int m_nRecorderType = 1;
  Header m_header;
  bool m_bHeaderRead = false;

  // The open file.
  int64_t m_nBlocksRead = 0;
  int64_t m_nBlocksTotal = 0;
  int64_t m_nBytesRead = 0;
  int64_t m_nDataSize = 0;
  int m_nTransferMode = 0;
  CUsbEntry m_reading;
};

class CUsbCatalogueV1 : public CUsbCatalogue {
 public:
  using CUsbCatalogue::CUsbCatalogue;
  // Blocks of 512 bytes per cluster: 2 for generation bytes 0 and 1, else 4.
  int BlocksPerCluster() const { return m_nGeneration <= 1 ? 2 : 4; }

 protected:
  int64_t ReadHeader() override;
  size_t DescriptorOffset(int folder) const override { return 135 + static_cast<size_t>(folder) * 48; }
  void ReadEntries(int folder, int count) override;
  void StartTransfer(const CUsbEntry& entry) override;
  int ReadBlocks(uint8_t* buffer, int blocks) override;

 private:
  CUsbSector<1024> m_table;
  CUsbSector<1024> m_records;
  int m_nRecordSector = -1;  // the record sector now in m_records
  int64_t m_nFirstUnit = 0;  // the file's first and last 32-byte unit
  int64_t m_nLastUnit = 0;   // counted from its first cluster
};

class CUsbCatalogueV2 : public CUsbCatalogue {
 public:
  using CUsbCatalogue::CUsbCatalogue;

 protected:
  int64_t ReadHeader() override;
  size_t DescriptorOffset(int folder) const override { return 54 + static_cast<size_t>(folder) * 48; }
  void ReadEntries(int folder, int count) override;
  void StartTransfer(const CUsbEntry& entry) override;
  int ReadBlocks(uint8_t* buffer, int blocks) override;

 private:
  // The sector a sector code names in the header's sector table.
  int SectorForCode(int code) const;

  CUsbSector<1536> m_table;
  CUsbSector<512> m_records;
  int m_nRecordSector = -1;
  int m_nRecordPart = -1;
};

namespace usb {
// Data size of a file of the old generation: (end offset - start offset) x
// 32 + cluster bytes x (clusters - 1), end offset counted past the last
// unit. Below 0 for a record that describes no data.
int64_t OldDataSize(int generation, int startOffset, int endOffsetPlusOne, int clusterCount);
// Data size of a file of the new generation.
int64_t NewDataSize(int recorderType, int modeCode, int startOffset, int endOffset, uint32_t unitCount);
// Free capacity in KB from the header's two parts.
int64_t FreeKBytes(bool newGeneration, int generation, int partA, int partB);
// The recorder's mode code of a recording's kind and mode, and back.
int ModeCodeOf(int codecKind, int mode);
// Kind and mode of a mode code on a recorder type; the mode is left as it
// was for codes the type does not know.
void KindAndModeOf(int recorderType, int modeCode, int& codecKind, int& mode);
}  // namespace usb

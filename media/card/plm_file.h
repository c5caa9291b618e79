// The card folder's order file SD_VOICE.PLM: 2560 big-endian bytes with the
// folder's two names, its counts and total length, and the play order of
// its files as a table of 999 entries. The recorder lists and plays a
// folder in this order.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/filetree.h"

class TkmFile;

class CPlmFile : public CNamedValue {
 public:
  static constexpr size_t kFileSize = 2560;
  static constexpr int kEntries = 999;
  static constexpr size_t kOrderOffset = 512;
  static constexpr size_t kOrderSize = kFileSize - kOrderOffset;  // the working copy
  static constexpr unsigned kPlaceholder = 0x03E8;                // type 0, number 1000
  static constexpr unsigned kFreeTail = 0xA3E8;                   // type 5, number 1000

  CPlmFile();
  std::string FilePath() const;
  // The folder's index for lengths (not owned).
  void SetIndex(TkmFile* tkm) { m_pTkm = tkm; }

  void Load() override;
  int IsLoaded() const { return m_bLoaded; }
  // The file was read but is not a whole, well-formed order file: it is
  // listed as far as it can be and never written over.
  int IsDamaged() const { return m_bDamaged; }
  // Writes the buffer; 1 on success. Inside a write batch the write waits
  // for CommitBatch.
  int Save();

  // Write batch, nesting as the index file's (TkmFile::BeginBatch).
  void BeginBatch();
  void KeepBatch();
  void AbandonBatch();
  int InBatch() const { return m_points.empty() ? 0 : 1; }
  // Ends the outermost batch without writing: true when it changed the
  // buffer (the caller writes Buffer(), and on failure loads the file again).
  bool TakeBatch();
  // Whether the open batch changed the buffer (what the commit writes).
  bool BatchChanged() const { return m_bDirty; }
  const std::vector<uint8_t>& Buffer() const { return m_buffer; }
  // A new, empty order file; 1 on success.
  int Create();
  int Exists() const;
  void Recount();

  int GetUsedCount();
  int GetStoredCount();
  std::string GetTitle(int nameA);
  int SetTitle(const std::string& text, int nameA);
  // The folder's two names and their language marks as the file holds
  // them, to put back exactly (empty when the file cannot be read); 1 when
  // they were written back.
  std::string GetStoredNames();
  int SetStoredNames(const std::string& bytes);

  // Positions are 0-based among the listed entries.
  int NumberAt(int position);       // -1 when none or not a file number
  int PositionOf(int number);       // -1 when none
  int RawIndexOf(int number);       // -1 when none
  int FirstFreeNumber(int capacity);  // -1 when all are used
  int Insert(int number, int capacity, int type);
  int SetType(int number, int type);
  int MoveRange(int start, int end);
  int InsertPlaceholder(int position);
  int RemoveAt(int position);
  int DeleteAt(int position);
  void BeginOrder();
  // Exchanges the runs at 1-based positions a and b in the working copy.
  void MoveOrder(int a, int b);
  int CommitOrder();
  int Rebuild();

  // Raw access (tests, backups).
  unsigned EntryAt(int index) const;
  const uint8_t* Bytes() const { return m_buffer.data(); }

  // Whether bytes are a whole order file with its markers.
  static bool IsWellFormed(const std::vector<uint8_t>& bytes);

  // Entry helpers.
  static int TypeOf(unsigned entry) { return static_cast<int>(entry >> 13); }
  static int NumberOf(unsigned entry) { return static_cast<int>(entry & 0x1FFF); }
  static bool IsListed(unsigned entry) { return entry != 0 && TypeOf(entry) <= 1; }
  static bool IsOccupied(unsigned entry) { return entry != 0 && TypeOf(entry) <= 3; }
  static bool IsFree(unsigned entry) { return entry != 0 && (TypeOf(entry) == 4 || TypeOf(entry) == 5); }

 private:
  void SetEntry(int index, unsigned value);
  // Index of the listed entry at a position in a table; -1 when none.
  static int ListedIndex(const uint8_t* table, int position);
  // Last index of the run that starts at `index`.
  static int RunEnd(const uint8_t* table, int index);
  int RemoveRun(int position, bool takeTail);
  // The buffer read again from the file, silently (after a refused write).
  void RevertToFile();

  int m_nUsed = 0;
  std::vector<uint8_t> m_buffer;
  TkmFile* m_pTkm = nullptr;
  std::vector<uint8_t> m_order;  // the working copy
  std::vector<int> m_listed;      // table index of each listed entry, in order
  int m_bDamaged = 0;
  struct BatchPoint {
    std::vector<uint8_t> buffer;
    int loaded = 0;
    int damaged = 0;
    bool dirty = false;
  };
  std::vector<BatchPoint> m_points;
  bool m_bDirty = false;  // the batch changed the buffer
  int WriteNow();
};

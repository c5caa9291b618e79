// The G.726 recording of a card folder: a chain of files MOBnnn.VM1 of at
// most 5040 blocks (504 s) each, linked through the card index. Reading
// walks the chain; writing starts a new file at the limit and records every
// finished file in the folder at once. The folder's index files are copied
// to a backup before writing so that a failed write can be rolled back.
#pragma once
#include <vector>

#include "media/card/card_files.h"
#include "media/audio/voice_stream.h"

class CG726Stream : public CVoiceStream {
 public:
  static constexpr int kBlocksPerFile = 5040;
  static constexpr int kMaxLinks = 999;

  int Init(CVoiceItem& item) override;
  int RateToMode(int rate) override;
  int ModeToRate(int mode) override;
  int StartRead(int ms) override;
  int Seek(int ms) override;
  int Read(uint8_t* buffer, int fillTrailer) override;
  void Close() override;
  int StartWrite() override;
  int Write(const uint8_t* data, int bytes) override;
  int Finish() override;
  int Delete() override;
  int GetRange(int ms, SplitPoint& split) override;
  int64_t SizeForMs(int ms) override;

  // Opens the chain file holding the offset (counted over the audio of
  // all files) and positions it there; 0 past the chain's end or when the
  // chain is broken.
  int OpenAt(int64_t offset);
  // Copies the folder's order and index files into the backup folder; 1
  // when both were copied.
  int Backup();
  // Copies the backed-up files back into the folder; 1 when all were.
  int Restore();
  const std::string& GetBackupFolder() const { return m_strBackupFolder; }

 private:
  // The chain file holding `offset`: its number and format, and the offset
  // within it. 0 past the end (a last file whose audio ends at or before
  // the offset) or for a broken chain (reported once).
  int FindFile(int64_t offset, bool stopAtFileEnd, int& number, CVoiceInfo& format, int64_t& inFile,
               int64_t& fileStart);
  // Finishes the file being written: puts it in place with its attributes.
  bool CommitCurrent();
  bool CreateFile(int number);
  int RollOver();

  int64_t m_nChainOffset = 0;   // reading: chain offset of the current file's end
  int m_nCurrent = 0;
  int m_nFirst = 0;
  int64_t m_nBytes = 0;         // reading: left in the current file; writing: written into it
  int64_t m_nFileLimit = 0;
  int m_nStarted = 0;           // writing: files started after the first
  std::vector<int> m_written;   // writing: the chain's files so far, in order
  std::string m_strBackupFolder;
  int64_t m_nEarlierBytes = 0;  // writing: bytes of the chain's earlier files
  bool m_bIndexWasAbsent = false;
  bool m_bBatch = false;  // writing: the folder's write batch for the chain is open
  bool m_bBackedUp = false;  // writing outside a batch: the index files were saved first
  media::CardFileReader m_reader;
  media::CardFileWriter m_writer;
};

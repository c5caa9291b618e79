// The card folder's index file SD_VOICE.TKM: one 1024-byte big-endian
// record per file number (MOBnnn.VM1), with state, chain link, length,
// codec and mode, date, title texts and the G.726 segment table. The
// recorder reads and writes the same file.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/filetree.h"
#include "media/card/card_files.h"
#include "media/card/voice_info.h"

// Entry types of the state word (bits 0-2) and of the order entries.
enum EntryType : int {
  kEntrySingle = 0,
  kEntryChainFirst = 1,
  kEntryChainMiddle = 2,
  kEntryChainLast = 3,
  kEntryDeleted = 4,
  kEntryFree = 5,
};

// The code-page mark of a reading set in the Japanese interface: by the
// user's locale traditional (133) or simplified Chinese (132), else the
// mark asked for (0 and 131 give 131).
int ReadingMarkFor(int markRequest);

class TkmFile : public CNamedValue {
 public:
  static constexpr int kRecordSize = 1024;
  static constexpr int kMaxNumber = 999;
  // The longest index: record 999 ends there.
  static constexpr size_t kMaxIndexBytes = static_cast<size_t>(kMaxNumber) * kRecordSize;
  static constexpr int kMaxSegments = 252;
  static constexpr unsigned kProtectedBit = 0x100;

  TkmFile();
  int SetName(const std::string& folder);
  std::string FilePath() const;

  // Reads the whole file. A missing file leaves the object unloaded.
  void Load() override;
  int IsLoaded() const { return m_bLoaded; }
  // Whether the file exists.
  int Exists() const;

  // Writes record n (1024 bytes) into the file. 1 on success; 0 on failure,
  // after which the in-memory record is read back from the file.
  int Write(int n, const uint8_t* record);
  // A fresh record from `info`, written and read back.
  int AddRecord(int n, const CVoiceInfo& info);
  // Marks n (and with follow its chain) deleted and cuts trailing deleted
  // records off the file. 0 when the chain runs past 999 links or a link is
  // not a file number, or when writing failed.
  int DeleteChain(int n, int follow);

  // Change fields of record n and write it; 1 on success.
  int SetState(int n, int state);
  int SetNext(int n, int next);
  int SetLength(int n, int ms);
  int SetDataSize(int n, int bytes);
  int SetSizes(int n, int header, int data, int ms);
  int SetProtect(int n, int on);
  int SetDate(int n, int year, int month, int day, int hour, int minute, int second);
  int SetG726Layout(int n, int mode, int bytes);
  // Replaces the title (isTitle set, isPart2 clear), its second part (both
  // set) or the reading (isTitle clear); UTF-8 text. The stored bytes of
  // the parts not replaced are kept as they are. A text the card's code page
  // cannot hold is refused with a message (0).
  int SetTitle(int n, const std::string& text, int isTitle, int isPart2, int markRequest);
  // Writes the texts of `info` into record n as a new record would take
  // them: the stored bytes of every text still as read, only changed texts
  // encoded. A changed text the code page cannot hold is refused with a
  // message before anything changes (0).
  int SetTexts(int n, const CVoiceInfo& info);
  // The bytes of record n's texts (title language, reading mark and the
  // title area), empty when the record is absent; and putting them back.
  std::string GetStoredTexts(int n);
  int SetStoredTexts(int n, const std::string& bytes);

  // Queries; an absent record answers 0.
  int GetNext(int n, int& next);
  int GetLength(int n);
  int IsProtected(int n);
  int GetDate(int n, int& year, int& month, int& day, int& hour, int& minute, int& second);
  // The state word of n; -1 when the record is absent.
  int GetState(int n);
  // Length, header size, next, kind, mode and data size. An absent record
  // gives kind 5 with all numbers 0; a record of a kind this program cannot
  // use gives kind 5 with its length, header size and next (0 when the link
  // names no file number).
  void GetFormat(int n, CVoiceInfo& info);
  // The whole record; 0 when nothing is loaded or the record is absent
  // (the info then describes an unsupported recording).
  int GetInfo(int n, CVoiceInfo& info);
  // Bytes of all files of the recording; 0 when one is missing or the chain
  // is broken.
  int64_t GetChainBytes(int n);
  // The same on the CD writer's drive, for a folder in the CD staging area.
  int64_t GetStagedChainBytes(int n);
  // 1 when the audio file's header names no known codec (cached per load).
  int IsUnreadable(int n);

  // The files of n's recording in chain order. How far to follow:
  enum class Follow { Links, WhileChained, WhileG726 };
  // False for a loop, a link that is no file number, or more than 999 links.
  bool CollectChain(int n, Follow how, std::vector<int>& files);

  // Write batch. While one is open, changed records stay in memory and are
  // only noted; CommitBatch writes them into the file in one replacement.
  // Batches nest: BeginBatch inside a batch marks a point that AbandonBatch
  // goes back to and KeepBatch folds into the batch around it.
  void BeginBatch();
  void KeepBatch();
  void AbandonBatch();
  int InBatch() const { return m_points.empty() ? 0 : 1; }
  // Ends the outermost batch without writing: `now` the file as it is on
  // the card (existed: whether there is one) and `next` the file with the
  // batch's records in it, for the caller to write; changed is false when
  // the batch changed nothing. 0 when the file cannot be read (told; the
  // records are read back from it).
  int TakeBatch(std::vector<uint8_t>& now, bool& existed, std::vector<uint8_t>& next, bool& changed);
  // Tells why the file could not be replaced (n: the record written).
  static void ReportWriteFailure(int n, media::WriteFailure failure, int error);

  // Size of the file as loaded (and as changed since).
  size_t LoadedSize() const { return m_bRaw ? m_buffer.size() : m_nLoadedSize; }
  // Audio file path of n in this folder.
  std::string VoicePath(int n) { return m_names.PathOf(n); }

  // Whether record n of an index file's bytes lies wholly in them, carries
  // both markers and is a file in use (a recording or a file of a chain).
  static bool RecordInUse(const std::vector<uint8_t>& bytes, int n);

  // Builds the record AddRecord writes (tests compare it byte for byte).
  static void BuildRecord(int n, const CVoiceInfo& info, uint8_t* record);
  // The same; false when a changed text has no form in the code page.
  static bool ComposeRecord(int n, const CVoiceInfo& info, uint8_t* record);
  // Whether a record made from `info` can hold its texts (the texts still
  // as read always can; a changed one needs a form in the code page).
  static bool CanStoreTexts(const CVoiceInfo& info);
  // Data size of a G.726 file from its segment fields; -1 when damaged.
  static int G726DataSize(const uint8_t* record);

 private:
  // What the queries read of a record, taken from its bytes at load and
  // after each change: a card of 99 folders of 999 recordings keeps these,
  // not 1024 bytes a recording.
  struct Parsed {
    bool marked = false;  // both record markers are there
    uint8_t family = 0, rate = 0, code = 0;
    uint16_t state = 0, next = 0, readingMark = 0;
    uint32_t length = 0, headerSize = 0, dataSize = 0;
    int32_t g726DataSize = -1;
    uint8_t date[7] = {};
    // The title area up to its last byte that is not 0, in m_titles.
    uint32_t titleAt = 0;
    uint16_t titleLength = 0;
  };
  // Record bytes as parsed, the title area appended to `titles`.
  static Parsed Parse(const uint8_t* record, std::string& titles);

  bool IsValidNumber(int n) const { return n >= 1 && n <= kMaxNumber; }
  bool HasRecord(int n) const;
  // Record n as parsed; null when absent.
  const Parsed* Record(int n) const;
  // Parses what the file's bytes hold (all of them, or record n).
  void ParseAll(const uint8_t* bytes, size_t size);
  void ParseFromBuffer(int n);
  // The file's bytes in m_buffer, read when they are not there; false (and
  // the message shown) when the file cannot be read.
  bool EnsureRaw();
  // Record n of m_buffer; null when absent.
  const uint8_t* RecordBytes(int n) const;
  // Record n in the buffer, the buffer grown to hold it; null when no file
  // is loaded or n is no file number.
  uint8_t* EditRecord(int n);
  // Writes the given records of the buffer (and cuts the file to `size`
  // when that is not npos) into the file, replacing it whole.
  // Inside a batch the records are only noted.
  int WriteRecords(const std::vector<int>& numbers, size_t size);
  int WriteMerged(const std::vector<int>& numbers, size_t size);
  // The file as it is on the card with the given records of the buffer in
  // it (cut to `size` when that is not npos). before, when given, receives
  // the file as it was; cutFirst, when not npos, cuts the file before the
  // records go in. False when the file cannot be read (told, reloaded).
  bool Merge(const std::vector<int>& numbers, size_t size, std::vector<uint8_t>* before, size_t cutFirst,
             std::vector<uint8_t>& content);
  int WriteEdited(int n) { return WriteRecords({n}, std::string::npos); }

  // What the audio files told since the index was last read or written:
  // forgotten together with the listing of the folder.
  void ForgetAudioFacts();
  // Size of audio file n; -1 when it is missing.
  int64_t AudioSize(int n);
  // Sum of the files' sizes; 0 when one is missing.
  int64_t SizeOfFiles(const std::vector<int>& files);
  // Where this folder's recordings lie on the CD when the folder is in the
  // CD staging area; empty otherwise.
  const std::string& StagedFolder();

  std::vector<Parsed> m_records;  // by number - 1, as many as the file holds
  std::string m_titles;           // the records' title areas, one after the other
  size_t m_nLoadedSize = 0;
  // The file's bytes: only while a change is made (m_bRaw), empty otherwise.
  std::vector<uint8_t> m_buffer;
  bool m_bRaw = false;
  // A batch's state at a point it can go back to.
  struct BatchPoint {
    std::vector<uint8_t> buffer;
    bool raw = false;
    int loaded = 0;
    std::bitset<kMaxNumber + 1> pending;
    size_t cut = std::string::npos;
  };
  std::vector<BatchPoint> m_points;
  std::bitset<kMaxNumber + 1> m_pending;  // records changed in the batch
  size_t m_cut = std::string::npos;       // shortest size the batch cut the file to
  // By number - 1, grown to the numbers asked about.
  std::vector<int8_t> m_unreadable;  // -1 not yet known
  std::vector<int64_t> m_sizes;      // -2 not yet known, -1 missing
  std::vector<int> m_chain;                  // scratch for chain walks
  bool m_bStagedKnown = false;
  std::string m_strStagedFolder;
  media::VoiceFileNames m_names;
};

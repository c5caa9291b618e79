// The folder interface through which panes, controller, conversion and
// operations see a folder of recordings, and the card folder SD_VCnnn that
// implements it over its index and order files.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "media/card/plm_file.h"
#include "media/card/tkm_file.h"
#include "media/card/voice_info.h"

// n is a file number; positions are 0-based places in the folder's order.
// Every operation has a default that does nothing.
class CVoiceFolder {
 public:
  // Every folder object is known while it lives (see CFolderRef).
  CVoiceFolder();
  CVoiceFolder(const CVoiceFolder& other);
  CVoiceFolder& operator=(const CVoiceFolder& other) = default;
  virtual ~CVoiceFolder();
  virtual int AllocateNumber() { return 0; }
  virtual std::string GetTitle(int /*nameA*/) { return {}; }
  virtual std::string GetPath(int /*staged*/) { return {}; }
  virtual int GetCount() { return 0; }
  virtual int GetStoredCount() { return 0; }
  virtual void GetInfo(int /*n*/, CVoiceInfo& /*info*/) {}
  virtual void GetFormat(int /*n*/, CVoiceInfo& /*info*/) {}
  virtual int NumberAt(int /*position*/) { return 0; }
  virtual int AddEntry(int /*n*/, const CVoiceInfo& /*info*/, int /*type*/) { return 1; }
  virtual void SetProtect(int /*n*/, int /*on*/) {}
  virtual void DeleteEntry(int /*n*/, int /*honourProtection*/) {}
  // Recordings moved into this folder from a card folder that still lists
  // them (a move stopped before it took them out there) leave this
  // folder's index, and their files go back; 0 when that could not be
  // written (the folder is then as it was).
  virtual int TakeBackUnfinishedMoves() { return 1; }
  virtual int DeleteFolder() { return 1; }
  virtual int CountProtected() { return 0; }
  virtual int IsProtected(int /*n*/) { return 0; }
  // 1 when the text was written.
  virtual int SetTitle(int /*n*/, const std::string& /*text*/, int /*isTitle*/, int /*isPart2*/,
                       int /*markRequest*/) {
    return 0;
  }
  // The texts of a record made from `info` (stored bytes kept for the texts
  // still as read); 1 when written.
  virtual int SetTexts(int /*n*/, const CVoiceInfo& /*info*/) { return 0; }
  // The stored bytes of n's texts, to put back exactly (empty: the folder
  // keeps none); 1 when they were written back.
  virtual std::string GetStoredTexts(int /*n*/) { return {}; }
  virtual int SetStoredTexts(int /*n*/, const std::string& /*bytes*/) { return 0; }
  virtual int SetFolderTitle(const std::string& /*text*/, int /*nameA*/) { return 0; }
  // The stored bytes of the folder's names, to put back exactly (empty: the
  // folder keeps none); 1 when they were written back.
  virtual std::string GetStoredFolderTitles() { return {}; }
  virtual int SetStoredFolderTitles(const std::string& /*bytes*/) { return 0; }
  virtual int SetNextFile(int /*n*/, int /*next*/) { return 1; }
  virtual int SetSizes(int /*n*/, int /*header*/, int /*data*/, int /*ms*/) { return 1; }
  virtual int GetNameKind(int /*n*/) { return 0; }
  virtual void FindFirstPresent() {}
  virtual int Rebuild() { return 0; }
  virtual int CreateFolder(const std::string& /*path*/, const std::string& /*nameA*/, const std::string& /*nameB*/,
                           int /*exists*/) {
    return 1;
  }
  virtual int SetEntryType(int /*n*/, int /*type*/) { return 1; }
  virtual int SetLength(int /*n*/, int /*ms*/) { return 1; }
  virtual int SetDataSize(int /*n*/, int /*bytes*/) { return 1; }
  virtual void GetDate(int /*n*/, int& /*year*/, int& /*month*/, int& /*day*/, int& /*hour*/, int& /*minute*/,
                       int& /*second*/) {}
  virtual int SetDate(int /*n*/, int /*year*/, int /*month*/, int /*day*/, int /*hour*/, int /*minute*/,
                      int /*second*/) {
    return 1;
  }
  virtual int SetG726Layout(int /*n*/, int /*mode*/, int /*bytes*/) { return 1; }
  // -1 when the number is not listed.
  virtual int PositionOf(int /*n*/) { return -1; }
  virtual int MoveEntry(int /*start*/, int /*end*/) { return 1; }
  virtual void Reload() {}
  virtual int ChainLength(int /*n*/) { return 0; }
  // -1 when no entry has the number.
  virtual int RawIndexOf(int /*n*/) { return -1; }

  // Write batch: an operation on several recordings opens one, and while it
  // is open the folder's index and order files change in memory only (reads
  // see the changes); CommitWrites writes each file once, whole. A failed
  // commit leaves both files as they were before the batch and the folder
  // reads them again. Batches nest: an inner one commits into the one
  // around it, and abandoning it goes back to where it began; abandoning
  // the outermost drops every change. Audio files a deletion gives up are
  // removed only once the commit has written the files that let them go.
  // BeginWrites answers 0 for a folder that writes every change at once
  // (it then opened nothing).
  virtual int BeginWrites() { return 0; }
  virtual int CommitWrites() { return 1; }
  virtual void AbandonWrites() {}
  virtual int WriteBatchDepth() const { return 0; }

  int GetNumber() const { return m_nNumber; }
  int IsDevice() const { return m_bDevice; }
  int GetCapacity() const { return m_nCapacity; }
  // Position of the first recording whose files lie in the folder itself.
  int GetCursor() const { return m_nCursor; }

 protected:
  int m_nCursor = 0;
  int m_bDevice = 0;
  int m_nCapacity = 0;
  int m_nNumber = 0;
};

// A folder as the card knows it (its path and number; for a recorder
// folder, its number) rather than one folder object: a drive loaded again
// (View > Refresh, a device change) destroys its folder objects and makes
// new ones, so what keeps a folder past such a reload (a pending undo)
// keeps a reference and asks it for the object that stands for the folder
// now: the one it was made from while that lives, else a living one for
// the same folder, else none.
class CFolderRef {
 public:
  CFolderRef() = default;
  CFolderRef(CVoiceFolder* folder);  // NOLINT: a folder is its own reference
  CFolderRef& operator=(CVoiceFolder* folder) { return *this = CFolderRef(folder); }
  CVoiceFolder* Get() const;
  operator CVoiceFolder*() const { return Get(); }  // NOLINT
  CVoiceFolder* operator->() const { return Get(); }
  // Whether it was made from a folder (found now or not).
  bool IsSet() const { return m_bSet; }
  int Number() const { return m_nNumber; }
  const std::string& Path() const { return m_strPath; }

 private:
  bool Matches(CVoiceFolder* folder) const;
  mutable CVoiceFolder* m_pLast = nullptr;
  std::string m_strPath;
  int m_nNumber = 0;
  int m_bDevice = 0;
  bool m_bSet = false;
};

// One write batch of a folder for a scope: what is not committed or
// abandoned by hand is committed when the scope ends (the operation's
// finished changes stay, as when every change was written at once).
class CFolderWriteBatch {
 public:
  explicit CFolderWriteBatch(CVoiceFolder* folder) : m_pFolder(folder), m_bOpen(folder && folder->BeginWrites()) {}
  ~CFolderWriteBatch() { Commit(); }
  CFolderWriteBatch(const CFolderWriteBatch&) = delete;
  CFolderWriteBatch& operator=(const CFolderWriteBatch&) = delete;
  // 1 when written (or when the folder keeps no batches).
  int Commit() {
    if (!m_bOpen) return 1;
    m_bOpen = false;
    return m_pFolder->CommitWrites();
  }
  void Abandon() {
    if (m_bOpen) m_pFolder->AbandonWrites();
    m_bOpen = false;
  }
  bool IsOpen() const { return m_bOpen; }
  CVoiceFolder* Folder() const { return m_pFolder; }

 private:
  CVoiceFolder* m_pFolder;
  bool m_bOpen;
};

class CSdVoiceFolder : public CVoiceFolder {
 public:
  CSdVoiceFolder();
  // Binds the object to a card folder; the index files are read on first use.
  void Open(int number, const std::string& path, int capacity);

  int AllocateNumber() override;
  std::string GetTitle(int nameA) override;
  std::string GetPath(int staged) override;
  int GetCount() override;
  int GetStoredCount() override;
  void GetInfo(int n, CVoiceInfo& info) override;
  void GetFormat(int n, CVoiceInfo& info) override;
  int NumberAt(int position) override;
  int AddEntry(int n, const CVoiceInfo& info, int type) override;
  void SetProtect(int n, int on) override;
  void DeleteEntry(int n, int honourProtection) override;
  int TakeBackUnfinishedMoves() override;
  int DeleteFolder() override;
  int CountProtected() override;
  int IsProtected(int n) override;
  int SetTitle(int n, const std::string& text, int isTitle, int isPart2, int markRequest) override;
  int SetTexts(int n, const CVoiceInfo& info) override { return m_tkm.SetTexts(n, info); }
  std::string GetStoredTexts(int n) override { return m_tkm.GetStoredTexts(n); }
  int SetStoredTexts(int n, const std::string& bytes) override { return m_tkm.SetStoredTexts(n, bytes); }
  int SetFolderTitle(const std::string& text, int nameA) override;
  std::string GetStoredFolderTitles() override { return m_plm.GetStoredNames(); }
  int SetStoredFolderTitles(const std::string& bytes) override { return m_plm.SetStoredNames(bytes); }
  int SetNextFile(int n, int next) override;
  int SetSizes(int n, int header, int data, int ms) override;
  int GetNameKind(int n) override;
  void FindFirstPresent() override;
  int Rebuild() override;
  int CreateFolder(const std::string& path, const std::string& nameA, const std::string& nameB, int exists) override;
  int SetEntryType(int n, int type) override;
  int SetLength(int n, int ms) override;
  int SetDataSize(int n, int bytes) override;
  void GetDate(int n, int& year, int& month, int& day, int& hour, int& minute, int& second) override;
  int SetDate(int n, int year, int month, int day, int hour, int minute, int second) override;
  int SetG726Layout(int n, int mode, int bytes) override;
  int PositionOf(int n) override;
  int MoveEntry(int start, int end) override;
  void Reload() override;
  int ChainLength(int n) override;
  int RawIndexOf(int n) override;
  int BeginWrites() override;
  int CommitWrites() override;
  void AbandonWrites() override;
  int WriteBatchDepth() const override { return static_cast<int>(m_removalMarks.size()); }

  void BeginOrder() { m_plm.BeginOrder(); }
  void MoveOrder(int a, int b) { m_plm.MoveOrder(a, b); }
  int CommitOrder() { return m_plm.CommitOrder(); }
  int InsertOrderEntry(int position) { return m_plm.InsertPlaceholder(position); }
  // Inside a write batch: audio file n is cut to `length` bytes once the
  // commit has put both index files in place (a cut that fails takes the
  // commit back).
  void CutAudioOnCommit(int n, int64_t length);
  int DeleteOrderEntry(int position) { return m_plm.DeleteAt(position); }

  TkmFile& Index() { return m_tkm; }
  CPlmFile& Order() { return m_plm; }

 private:
  CPlmFile m_plm;
  TkmFile m_tkm;
  std::string m_strPath;
  std::array<int, TkmFile::kMaxNumber> m_nameKinds{};
  // Audio files of deleted recordings, removed once the batch is written,
  // and files cut then (cut: the length; -1 for a removal). Each open batch
  // remembers how many were queued when it began.
  struct AfterCommit {
    int number;
    std::string path;
    int64_t cut;
  };
  std::vector<AfterCommit> m_afterCommit;
  std::vector<size_t> m_removalMarks;
  // The deletion inside an open batch; false when nothing was changed or a
  // change failed half way (the batch is then to be abandoned).
  bool DeleteInBatch(int n, int honourProtection);
};

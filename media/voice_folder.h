// The folder interface through which panes, controller, conversion and
// operations see a folder of recordings, and the card folder SD_VCnnn that
// implements it over its index and order files.
#pragma once
#include <array>
#include <string>

#include "media/plm_file.h"
#include "media/tkm_file.h"
#include "media/voice_info.h"

// n is a file number; positions are 0-based places in the folder's order.
// Every operation has a default that does nothing.
class CVoiceFolder {
 public:
  virtual ~CVoiceFolder() = default;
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
  virtual int DeleteFolder() { return 1; }
  virtual int CountProtected() { return 0; }
  virtual int IsProtected(int /*n*/) { return 0; }
  virtual void SetTitle(int /*n*/, const std::string& /*text*/, int /*isTitle*/, int /*isPart2*/,
                        int /*markRequest*/) {}
  virtual void SetFolderTitle(const std::string& /*text*/, int /*nameA*/) {}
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
  int DeleteFolder() override;
  int CountProtected() override;
  int IsProtected(int n) override;
  void SetTitle(int n, const std::string& text, int isTitle, int isPart2, int markRequest) override;
  void SetFolderTitle(const std::string& text, int nameA) override;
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

  void BeginOrder() { m_plm.BeginOrder(); }
  void MoveOrder(int a, int b) { m_plm.MoveOrder(a, b); }
  int CommitOrder() { return m_plm.CommitOrder(); }
  int InsertOrderEntry(int position) { return m_plm.InsertPlaceholder(position); }
  int DeleteOrderEntry(int position) { return m_plm.DeleteAt(position); }

  TkmFile& Index() { return m_tkm; }
  CPlmFile& Order() { return m_plm; }

 private:
  CPlmFile m_plm;
  TkmFile m_tkm;
  std::string m_strPath;
  std::array<int, TkmFile::kMaxNumber> m_nameKinds{};
};

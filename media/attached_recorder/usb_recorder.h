// The program's one handle on the voice recorder attached by USB, and its
// folders as the drive "@" shows them. The recorder opens and closes the
// connection, picks the catalogue generation from the recorder's status and
// forwards folder and file operations to the catalogue or the transport.
// Without a connection every operation answers 0 (or nothing) quietly;
// failures of the layers below are shown there and arrive here as 0.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "media/attached_recorder/usb_catalogue.h"
#include "media/card/voice_folder.h"

class CUsbTransport;

class CUsbRecorder {
 public:
  // Made on first use, never destroyed. Making it installs the factory of
  // the recorder's folders for the drive "@".
  static CUsbRecorder& GetInstance();
  // Closes the connection without the pause and forgets the state; tests.
  static void ResetForTest();
  virtual ~CUsbRecorder();
  CUsbRecorder(const CUsbRecorder&) = delete;
  CUsbRecorder& operator=(const CUsbRecorder&) = delete;

  // With recheck set a presence test (closing when it fails), else Connect.
  int Open(int recheck);
  // Opens the pipes, tests presence and reads the generation byte; 1 with a
  // fresh catalogue of that generation. 0, closed, when a step failed.
  int Connect();
  void Close();
  bool IsConnected() const { return m_catalogue != nullptr; }

  int Refresh();
  int Reread() { return Refresh(); }
  void RefreshOnce();
  int IsFolderLoaded(int folder);
  void SetFolderLoaded(int folder, int flag);
  int GetEntryCount(int folder);
  void GetInfo(int folder, int file, CVoiceInfo& info);
  int DeleteFile(int folder, int file, int honourProtection);
  int SetProtect(int folder, int file, int on);
  int IsProtected(int folder, int file);
  // Whether any folder holds a protected file. Every folder is loaded
  // first; when one cannot be, the answer is 1 (protected files cannot be
  // ruled out).
  int HasProtected();
  int DeleteAll();
  // The file's data size in bytes, 0 when it could not be started.
  int StartRead(int folder, int file);
  // Bytes of the file in the next blocks (see CUsbCatalogue::Read); 0 at
  // the end, -1 after a transfer error.
  int Read(uint8_t* buffer, int blocks);
  // Starts writing a new file into the folder; throws the message id.
  int StartWrite(int folder, int mode);
  int Write(const uint8_t* bytes, int count);
  // Completes the written file with its parameter block; 1, or 0 after the
  // message was shown.
  int AddEntry(CVoiceInfo& info);
  void Abort();

  int GetRecorderType() const;
  int GetModelFlag() const { return m_bModel; }
  int GetFreeKBytes() const;
  int GetGeneration() const { return m_catalogue ? m_catalogue->GetGeneration() : 0; }
  CUsbCatalogue* Catalogue() { return m_catalogue.get(); }

 private:
  CUsbRecorder();

  CUsbTransport& m_transport;
  std::unique_ptr<CUsbCatalogue> m_catalogue;
  bool m_bRefreshed = false;
  std::array<int, CUsbCatalogue::kFolders> m_loaded{};
  int m_bModel = 0;
};

// One folder of the attached recorder (index 0 to 4). Files are numbered
// by their place in the folder, from 0.
class CUsbFolder : public CVoiceFolder {
 public:
  CUsbFolder();
  void Init(int index, const std::string& title, int capacity);

  int AllocateNumber() override;
  std::string GetTitle(int nameA) override;
  int GetCount() override;
  int GetStoredCount() override;
  void GetInfo(int n, CVoiceInfo& info) override;
  int NumberAt(int position) override { return position; }
  int AddEntry(int n, const CVoiceInfo& info, int type) override;
  void SetProtect(int n, int on) override;
  void DeleteEntry(int n, int honourProtection) override;
  int DeleteFolder() override { return 1; }
  int CountProtected() override { return 0; }
  int IsProtected(int n) override;
  int SetFolderTitle(const std::string& text, int nameA) override;
  int SetNextFile(int, int) override { return 1; }
  int GetNameKind(int n) override;
  void FindFirstPresent() override { m_nCursor = 0; }
  int Rebuild() override { return 1; }
  int SetEntryType(int, int) override { return 1; }
  int SetLength(int, int) override { return 1; }
  int SetDataSize(int, int) override { return 1; }
  // Recordings are numbered by their place in the folder.
  int PositionOf(int n) override { return n >= 0 && n < GetCount() ? n : -1; }
  int MoveEntry(int, int) override { return 1; }
  int ChainLength(int) override { return 1; }
  int RawIndexOf(int) override { return 0; }

 private:
  std::string m_strTitle;
  CUsbRecorder& m_recorder;
  std::array<int, 999> m_nameForms{};
};

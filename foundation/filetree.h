// The work folder and the helpers that walk, measure, copy and delete
// folder trees, copy one file with a progress window, and test WAV files.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

// The work folder last determined; ends in "/".
extern std::string g_strWorkFolder;

// The system's temporary folder stand-in: a private per-user folder
// (mode 0700) below the XDG cache folder, in its full form, ending in "/".
// Empty when it cannot be made.
std::string GetSystemTempFolder();
// The work folder: the profile value "Profile"/"TempPath" when set and
// systemOnly is 0, else the system's temporary folder (kept in
// g_strWorkFolder only when systemOnly is 0).
std::string GetWorkFolder(int systemOnly = 0);
void SetWorkFolder(const std::string& path);
void DeleteWaveEditWorkFolder();

// What a long file operation reports to and asks of its progress window.
// The progress dialog implements it; tests pass their own.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void SetTitle(const std::string&) {}
  virtual void SetMessage(const std::string&) {}
  virtual void SetRange(int /*low*/, int /*high*/) {}
  virtual void SetPos(int) {}
  virtual void SetCountRange(int /*low*/, int /*high*/) {}
  virtual void SetCountPos(int) {}
  // With one bar and a count range: which step of the count the bar's
  // position belongs to (the bar shows the whole run).
  virtual void SetFileIndex(int /*index*/) {}
  virtual void SetStep(int) {}
  virtual void StepIt() {}
  // Lets pending events through; true (once) when Cancel was pressed.
  virtual bool CheckCancel() { return false; }
  virtual void Close() {}
};

// Makes the progress window the file helpers open themselves (the skinned
// progress dialog registers itself; without one the copy runs silently).
using ProgressFactory = std::function<std::unique_ptr<IProgress>(QWidget* parent, bool twoBars)>;
void SetProgressFactory(ProgressFactory factory);
std::unique_ptr<IProgress> CreateProgress(QWidget* parent, bool twoBars);

// Folder trees. Links are never followed: a link is removed or copied as
// the link itself and never walked into.
// 1 when the folder and everything below it is gone (or never existed);
// 0 at the first entry that cannot be listed or removed.
int DeleteFolderTree(const std::string& folder);
uint64_t GetFolderTreeSize(const std::string& folder);
// Files below the folder whose name ends in "1" (the card's .VM1 files).
int CountVoiceFilesInTree(const std::string& folder);
// Copies source into target (created hidden when missing; the files keep
// their mode and times), stepping
// progress once per file whose name ends in "1"; 0 on a failure, on Cancel,
// when a folder cannot be listed, or when target lies inside source.
int CopyFolderTree(const std::string& source, const std::string& target, IProgress* progress);
// 1 when any file below the folder is not a PCM WAV file.
int FolderHasNonPcmFiles(const std::string& folder);

// Copies one file in 64 KiB blocks with a progress window; the copy keeps
// the source's mode and times. The copy is written beside the target and renamed over it only when complete, so a
// cancel or failure leaves the old target untouched and no partial file.
// Source and target naming the same file is refused.
int CopyOneFileWithProgress(const std::string& source, const std::string& target, QWidget* parent);
// Free bytes of the disk holding the path; 0 when unknown.
uint64_t GetDiskFreeBytes(const std::string& path);
// 1 when the file is a RIFF WAVE whose "fmt " chunk is of PCM samples: tag
// 1, or the extensible tag with a PCM extension.
int IsPcmWaveFile(const std::string& path);
// The extension of an extensible "fmt " record (the bytes behind cbSize:
// valid bits per sample, channel mask, sub-format) says plain PCM samples:
// it is whole, the sub-format is PCM and the valid bits fit in the sample.
bool IsExtensiblePcmExtension(uint16_t bitsPerSample, const uint8_t* extension, size_t size);

// Base of the card's index files: the folder they belong to and whether
// they were read yet.
class CNamedValue {
 public:
  CNamedValue() = default;
  virtual ~CNamedValue() = default;
  virtual void Load() {}
  int SetName(const std::string& path) {
    m_strName = path;
    return 1;
  }
  const std::string& GetName() const { return m_strName; }
  void EnsureLoaded() {
    if (!m_bLoaded) Load();
  }

 protected:
  std::string m_strName;
  int m_bLoaded = 0;
};

// The main window's own copy and paste of recordings (mode 0) and of PC
// WAV files (mode 1), apart from the system clipboard. A copy remembers the
// recordings by folder and file number; the paste finds each again in its
// folder as it is then and leaves out, with a message, what is no longer
// there.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "media/conversion/converter_links.h"
#include "media/card/voice_info.h"

class CVoiceDrive;
class CVoiceFolder;

enum ClipboardMode : int { kClipRecordings = 0, kClipWaveFiles = 1 };

class CVoiceClipboard {
 public:
  static constexpr int kMaxEntries = 999;
  static CVoiceClipboard* GetInstance();
  static void DeleteInstance();
  virtual ~CVoiceClipboard() = default;

  // Mode 0, empty.
  void Reset();
  // Empties the clipboard (after a paste, or when a card folder is deleted).
  void Clear();

  // Recordings of a voice pane (ListKind 0, 1 or 3): the selected rows in
  // list order (the first 999), from the pane's drive. 1 when something
  // was copied.
  int Copy(const VoiceRows& rows, CVoiceDrive* drive);
  // WAV files of the PC pane (the first 999); the paste button then follows
  // whether their folder is writable.
  int CopyWaveFiles(const std::vector<std::string>& paths, const std::string& folder);
  // Pastes into a voice pane's folder (the target item's path and folder)
  // or, with listKind 2, into the PC WAV list's folder. 1 when the paste
  // ran, 0 when refused.
  int Paste(int listKind, CVoiceItem& target, CVoiceDrive* targetDrive);

  int GetMode() const { return m_nMode; }
  int GetCount() const { return static_cast<int>(m_mode0.size() + m_paths.size()); }
  // The state of the paste button the last copy or paste left.
  bool IsPasteEnabled() const { return m_bPasteEnabled; }
  const KindCounts& GetCounts() const { return m_counts; }

 private:
  CVoiceClipboard() = default;
  int m_nMode = kClipRecordings;
  std::vector<int> m_mode0;  // file numbers in the source folder, in copy order
  std::vector<std::string> m_paths;
  CVoiceDrive* m_pSourceDrive = nullptr;
  int m_nSourceFolderNumber = 0;
  std::string m_strSourceRoot;
  KindCounts m_counts;
  bool m_bPasteEnabled = false;
};

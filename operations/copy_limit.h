// The recorder's limits on the folder that recordings are copied, moved,
// pasted or imported into. A folder holds at most 999 files. ADPCM2
// recordings play only from card folders 1 to 9 holding fewer than 100
// files: on an SD card these limits refuse, on a removable drive they ask
// once per run, on a fixed drive only the 999-file limit applies.
#pragma once
#include <string>

#include "media/conversion/converter_links.h"

class CCopyLimitCheck : public ICopyLimitCheck {
 public:
  static constexpr int kMaxFolderFiles = 1000;  // refused from this total on
  static constexpr int kMaxAdpcm2Files = 100;
  static constexpr int kMaxAdpcm2Folder = 10;   // ADPCM2 folders are numbered below this

  // Binds the run to the destination drive, the kind the results get (6:
  // the source's) and the counts of what is transferred; clears the asked flags.
  void Init(CVoiceDrive* drive, int targetKind, const KindCounts& counts) override;
  // Whether recordings may go into the folder of that number.
  bool CheckFolderNumber(int folderNumber) override;
  // Whether the folder can take `adding` files beside the `existing` ones;
  // messageId is the error at the 999-file limit.
  bool CheckFileCount(int existing, int adding, int messageId) override;
  bool IsAllowed() override { return true; }

  // The result is ADPCM2: the target kind is 0, or the source's kind is
  // kept and ADPCM recordings are among the items.
  bool IsAdpcm2Result() const;
  // The source's kind is kept and ADPCM recordings are mixed with others.
  bool IsMixed() const;

 private:
  bool CheckCardFolderNumber(int folderNumber);
  bool CheckRemovableFolderNumber(int folderNumber);

  int m_nDriveKind = kDriveFixed;
  std::string m_strRoot;
  int m_bFolderAsked = 0;
  int m_bFileCountAsked = 0;
};

// Makes the engine's copy, paste and import runs use these limits.
void RegisterCopyLimitCheck();

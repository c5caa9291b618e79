// What the folder benchmarks time: a folder's listing as the recordings
// list shows it, and the least any load must do for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/card/card_files.h"
#include "media/card/voice_folder.h"

namespace bench {

// Every recording's record and chain bytes, in the folder's order.
inline int64_t ListFolder(CVoiceFolder& folder) {
  int64_t total = 0;
  int count = folder.GetCount();
  for (int position = 0; position < count; ++position) {
    CVoiceInfo info;
    folder.GetInfo(folder.NumberAt(position), info);
    total += info.m_nChainBytes + static_cast<int64_t>(info.m_strTitle.size());
  }
  return total;
}

// The floor of a load: read the index and order files, and open every audio
// file MOB001.VM1 .. to read its header (is its codec known) and its size.
inline int64_t ReadFolderFloor(const std::string& folder, int recordings) {
  std::vector<uint8_t> tkm, plm;
  media::ReadWholeFile(folder + "/" + media::kTkmName, tkm);
  media::ReadWholeFile(folder + "/" + media::kPlmName, plm);
  int64_t total = static_cast<int64_t>(tkm.size() + plm.size());
  uint8_t header[512];
  for (int n = 1; n <= recordings; ++n) {
    int64_t size = 0;
    total += media::ReadFileHead(folder + "/" + media::VoiceFileName(n), header, sizeof header, &size) + size;
  }
  return total;
}

}  // namespace bench

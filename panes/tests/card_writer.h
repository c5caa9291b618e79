// Card folders with recordings, written with the media code: for the pane
// tests and the panes gallery.
#pragma once
#include <string>
#include <vector>

#include "media/card/voice_info.h"

namespace panetest {

// One recording: its record and the size of its audio.
struct Take {
  std::string title;
  int lengthMs = 1000;
  int mode = kModeSP;
  int year = 2024, month = 5, day = 17, hour = 9, minute = 30;
  int kind = kCodecAdpcm2;
  int protectedFlag = 0;
  int dataSize = 1024;
};

// root/SD_VOICE/SD_VCnnn (root ends in "/").
std::string CardFolderPath(const std::string& root, int number);
// Creates the card folder with its index files and the recordings in order.
std::string WriteCardFolder(const std::string& root, int number, const std::string& name,
                            const std::vector<Take>& takes);

}  // namespace panetest

// Audio handed back by the companion libraries arrives at the view as an
// ImportWaveEvent (the recorder library sends it itself; the speech
// library's callback is turned into one here). A batch of the speech
// library carries its files and titles in a LibraryAudioEvent.
#pragma once
#include <string>
#include <vector>

#include "recorder/recorder_api.h"
#include "shell/explorer.h"

class LibraryAudioEvent : public ImportWaveEvent {
 public:
  explicit LibraryAudioEvent(int wParam) : ImportWaveEvent(wParam, std::string()) {}
  std::vector<std::string> batchPaths, firstTitles, secondTitles;  // wParam 1
};

// The event's files and titles as the controller takes them.
CVoiceExplorer::IncomingAudio IncomingAudioOf(const ImportWaveEvent& event);

// The microphone recorder library's entry, as the main program calls it:
// it loads libHalvorine_Tapewell.so from the program folder with dlopen,
// finds RunRecorder by name and calls it with a RecorderParams it owns for
// the length of the call. The recorder window runs modally and hands its
// recording back by sending an ImportWaveEvent to the host view.
#pragma once
#include <QEvent>
#include <QObject>
#include <string>

struct RecorderParams {
  QObject* hostView = nullptr;   // receiver of ImportWaveEvent
  int pcPane = 0;                // the first eight fields are those of the
  std::string targetFolder;      // text-to-speech library's parameters, so
  std::string wavName;           // that one builder serves both; the
  std::string firstCardName;     // recorder does not read them
  std::string secondCardName;
  int uiLanguage = 1;
  int codecFlags = 0;
  std::string recordFolder;      // folder of the recording file (empty: the private work folder)
  int showGuide = 0;             // non-zero: the operation guide opens with the window
  int guideMessageType = 1;      // 1 every time, 2 the first time, 3 never
  std::string resourceLibrary;   // the language's bundle ".../resources/<Language>/Halvorine_TapewellRes.rcc"
};

// WM_IMPORT_WAVE (WM_APP + 0x44), sent to the host view; the view sets
// `result`: 0 when it took the audio, -1 when the user cancelled.
constexpr int kImportWaveMessage = 0x8000 + 0x44;
constexpr QEvent::Type kImportWaveEvent = static_cast<QEvent::Type>(QEvent::User + 0x44);

class ImportWaveEvent : public QEvent {
 public:
  ImportWaveEvent(int wParam, std::string path) : QEvent(kImportWaveEvent), wParam(wParam), path(std::move(path)) {}
  int wParam;        // 2: the recorder library's WAV file
  std::string path;  // its path
  int result = -1;
};

// The library's one export.
extern "C" int RunRecorder(RecorderParams* params);
using RunRecorderFn = int (*)(RecorderParams*);

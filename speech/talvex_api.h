// What the main program and the text-to-speech library Halvorine_Talvex
// share: the entry point, its parameter record and the audio hand-back.
// Plain C types only, as the library is loaded at run time (dlopen) and
// keeps its own copies of everything else.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The working area of the speech dialog; the caller keeps it between calls.
enum TalvexMode { TALVEX_MODE_TEXT = 1, TALVEX_MODE_STUDY = 2, TALVEX_MODE_DOCUMENTS = 3 };

// WM_IMPORT_WAVE: audio handed back to the main program's view.
//   kind 0: data is the zero-terminated UTF-8 path of one WAV file;
//   kind 1: data is a TalvexWaveBatch.
// The answer is 0 when the view took the recordings and -1 when the user
// cancelled; the view deletes the WAV files it imported.
#define TALVEX_WM_IMPORT_WAVE 0x8044

typedef struct TalvexWaveBatch {
  int count;
  const char* const* paths;         // full paths of the WAV files, in speaking order
  const char* const* firstTitles;   // per file, the first title of the recording
  const char* const* secondTitles;  // per file, the second title
} TalvexWaveBatch;

// The main program's view as the library reaches it.
typedef struct TalvexHost {
  void* context;
  // Sent (synchronously) as WM_IMPORT_WAVE.
  int (*importWave)(void* context, int kind, const void* data);
} TalvexHost;

// Fields in the order of the record the main program builds; strings are
// UTF-8 and belong to the caller for the length of the call.
typedef struct TalvexParams {
  TalvexHost* hostWindow;        // receiver of WM_IMPORT_WAVE (may be null)
  int pcPane;                    // not used by the library
  const char* targetFolder;      // not used by the library
  const char* waveFileName;      // not used by the library
  const char* firstCardName;     // not used by the library
  const char* secondCardName;    // not used by the library
  int uiLanguage;                // 1..7; 2 Japanese
  int codecFlags;                // not used by the library
  const char* fileToOpen;        // a study file, or empty
  int loadAtStart;               // load a sample text or study file, or the file to open, at start
  const char* resourceLibrary;   // the language bundle of the library ("<folder>/Halvorine_TalvexRes.rcc")
} TalvexParams;

// Runs the speech dialog modally. *mode holds the mode to open in and
// receives the mode current when the dialog closed. The result is the
// dialog's modal result.
typedef int (*RunTalvexFn)(int* mode, TalvexParams* params);

#ifdef __cplusplus
}
#endif

// Values the whole main program shares (the application, the controller,
// the view and the panes read them).
#pragma once
#include <string>

#include "foundation/strings.h"  // g_nUiLanguage, the user-interface language in force
#include "media/card/voice_info.h"    // g_bKanaMode
// Which title field lists show with a language other than Japanese (0 the
// title, 1 its second part). The Japanese Kana Mode is g_bKanaMode (media).
extern int g_nTitleMode;
// The study file given with "-hlf", empty otherwise.
extern std::string g_strStudyFile;
// 1 when the language's string 10347 is not "IC".
extern int g_bNonIcVariant;
// Codecs the user works with: 1 ADPCM2, 2 G.726, 4 TRC; 0 not chosen yet.
extern int g_nUseCodec;
// A usable CD writer was found at start.
extern int g_bCdWriterReady;
// The controller finished its initialisation: device changes, drive
// refreshes and the view's timers act only from then on.
extern int g_bExplorerReady;
// Channels of the recording played (1 or 2).
extern int g_nPlayChannels;
// While set, selecting a folder keeps the pending undo.
extern int g_bKeepUndo;
// Keeps the pending undo (when asked to) through the refreshes that would
// drop it, for as long as it lives.
class KeepUndo {
 public:
  explicit KeepUndo(bool keep = true) : before_(g_bKeepUndo) {
    if (keep) g_bKeepUndo = 1;
  }
  ~KeepUndo() { g_bKeepUndo = before_; }
  KeepUndo(const KeepUndo&) = delete;
  KeepUndo& operator=(const KeepUndo&) = delete;

 private:
  int before_;
};
// The drive poll came while the program was busy and runs later.
extern int g_bTimer2Pending;
// The main window is closing.
extern int g_bClosing;
// Sizes of the main view (profile values of the same names).
extern int g_nViewWidth, g_nViewHeight;       // WIDTH, HEIGHT
extern int g_nFolderWidth1, g_nFolderWidth2;  // FOLDER_WIDTH1, FOLDER_WIDTH2
extern int g_nFolderHeight1, g_nFolderHeight2;  // FOLDER_HEIGHT1, FOLDER_HEIGHT2
// Profile "SPEECH_DEFAULT_TEXT".
extern int g_bSpeechDefaultText;

// Tests: every value back to its start.
void ResetShellGlobalsForTest();

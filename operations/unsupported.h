// Recordings the program cannot handle (any codec kind but 0, 1, 2, 3, 4, 7
// and 8) must not be played, edited, copied, combined, divided, re-dated,
// deleted or exported. Before such an operation its caller asks about the
// rows it will touch; when one of them cannot be handled, a notice is
// shown and the operation stops.
#pragma once
#include "media/conversion/converter_links.h"

// The rows of a recordings list as the check reads them: each row's
// folder, its file number (through the calendar's row table where the list
// uses one) and its position.
class IVoiceRowList {
 public:
  virtual ~IVoiceRowList() = default;
  // The selected rows in selection order.
  virtual VoiceRows SelectedRows() = 0;
  virtual VoiceRows AllRows() = 0;
};

enum class UnsupportedVerdict {
  GoOn,           // every row can be handled
  Stop,           // notice 127: none of the rows is ADPCM or G.726
  StopAmongAdpcm  // notice 128: ADPCM or G.726 recordings are among them
};
// What the rows call for (no notice shown).
UnsupportedVerdict JudgeUnsupported(const VoiceRows& rows);

// 1 = stop the operation (the notice was shown), 0 = go on.
int CheckUnsupportedFiles(const VoiceRows& rows);
int CheckUnsupportedFiles(IVoiceRowList& list, int selectedOnly);
inline int CheckUnsupportedSelected(IVoiceRowList& list) { return CheckUnsupportedFiles(list, 1); }
inline int CheckUnsupportedAll(IVoiceRowList& list) { return CheckUnsupportedFiles(list, 0); }

/*
 * Sums up the codec kinds of a set of rows as a verdict, then turns that verdict into a notice and
 * a 1 or 0 for the caller.
 */
#include "operations/unsupported.h"

#include "media/card/voice_folder.h"
#include "operations/notices.h"

UnsupportedVerdict JudgeUnsupported(const VoiceRows& rows) {
  int adpcmOrG726 = 0, unsupported = 0;
  for (const VoiceRow& row : rows) {
    // A row without a folder counts as nothing, so an empty list or one of only such rows gives
    // GoOn.
    if (!row.folder) continue;
    CVoiceInfo info;
    row.folder->GetInfo(row.number, info);
    switch (info.m_nCodecKind) {
      case kCodecAdpcm2:
      case kCodecAdpcm1:
      case kCodecG726: ++adpcmOrG726; break;
      case kCodecTrc:
      // These kinds can be handled but are not counted: one of them beside an unsupported row
      // still gives Stop, while a G.726 row there gives StopAmongAdpcm.
      case kCodecTrcRecorder:
      case kCodecStrc:
      case kCodecStrcRecorder: break;
      default: ++unsupported;
    }
  }
  if (!unsupported) return UnsupportedVerdict::GoOn;
  return adpcmOrG726 ? UnsupportedVerdict::StopAmongAdpcm : UnsupportedVerdict::Stop;
}

int CheckUnsupportedFiles(const VoiceRows& rows) {
  switch (JudgeUnsupported(rows)) {
    case UnsupportedVerdict::GoOn: return 0;
    case UnsupportedVerdict::Stop: ShowNotice(kNoticeUnsupported); return 1;
    case UnsupportedVerdict::StopAmongAdpcm: ShowNotice(kNoticeUnsupportedMixed); return 1;
  }
  return 1;
}

int CheckUnsupportedFiles(IVoiceRowList& list, int selectedOnly) {
  return CheckUnsupportedFiles(selectedOnly ? list.SelectedRows() : list.AllRows());
}

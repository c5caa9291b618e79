/*
 * Holds constant tables of sample rate, block size and byte rate for each codec kind and mode, and
 * answers lookups from them. The rate, size and byte-rate getters all go through
 * GetCodecModeFormat, which picks a table by kind and then a column by mode. The remaining
 * functions turn kinds and modes into names and map card kinds to recorder kinds and back.
 */
#include "media/card/codec_modes.h"

#include "media/card/voice_info.h"

int g_bKanaMode = 1;

namespace {

// One kind: its format in HQ, SP, LP and FQ, after the recorder's fallbacks.
struct KindFormats {
  CodecModeFormat hq, sp, lp, fq;
};

// The ".0" keeps the division in floating point: 409600.0 / 51 is about 8031.37, while integer
// division would give 8031 and put a position one hour in about 1340 bytes short.
constexpr KindFormats kAdpcm2{{16000, 512, 409600.0 / 51}, {8000, 512, 204800.0 / 51},
                              {6400, 512, 81920.0 / 51}, {16000, 512, 409600.0 / 51}};
constexpr KindFormats kAdpcm1{{16000, 512, 8000}, {8000, 512, 4000}, {5000, 512, 1250}, {16000, 512, 8000}};
constexpr KindFormats kG726{{8000, 404, 4040}, {8000, 404, 4040}, {8000, 204, 2040}, {8000, 404, 4040}};
constexpr KindFormats kTrcCard{{12000, 512, 12800.0 / 7}, {8000, 528, 211200.0 / 383},
                               {12000, 512, 12800.0 / 7}, {8000, 512, 6400.0 / 7}};
constexpr KindFormats kTrcRecorder{{12000, 512, 12800.0 / 7}, {8000, 528, 105325.0 / 192},
                                   {12000, 512, 12800.0 / 7}, {8000, 512, 6400.0 / 7}};
constexpr KindFormats kStrcCard{{12000, 528, 25344.0 / 7}, {8000, 528, 422400.0 / 383},
                                {12000, 528, 25344.0 / 7}, {8000, 512, 12800.0 / 7}};
// Blocks here are twice the size of the card kind's (1056 against 528, 1024 against 512), so card
// and recorder sizes can't be interchanged.
constexpr KindFormats kStrcRecorder{{12000, 1056, 78975.0 / 22}, {8000, 1056, 210925.0 / 192},
                                    {12000, 1056, 78975.0 / 22}, {8000, 1024, 12800.0 / 7}};

const KindFormats* FormatsOf(int kind) {
  switch (kind) {
    case kCodecAdpcm2: return &kAdpcm2;
    case kCodecAdpcm1: return &kAdpcm1;
    case kCodecG726: return &kG726;
    case kCodecTrc: return &kTrcCard;
    case kCodecTrcRecorder: return &kTrcRecorder;
    case kCodecStrc: return &kStrcCard;
    case kCodecStrcRecorder: return &kStrcRecorder;
    default: return nullptr;
  }
}

}  // namespace

CodecModeFormat GetCodecModeFormat(int codecKind, int mode) {
  const KindFormats* formats = FormatsOf(codecKind);
  // An unknown kind gives a zero block size and byte rate, so check before dividing by either.
  if (!formats) return {};
  switch (mode) {
    case kModeSP: return formats->sp;
    case kModeLP: return formats->lp;
    case kModeFQ: return formats->fq;
    // An unknown mode gets the HQ format here, although RecModeName shows it as "LP".
    default: return formats->hq;
  }
}

int SampleRateOf(int codecKind, int mode) { return GetCodecModeFormat(codecKind, mode).sampleRate; }
int BlockSizeOf(int codecKind, int mode) { return GetCodecModeFormat(codecKind, mode).blockSize; }
double ByteRateOf(int codecKind, int mode) { return GetCodecModeFormat(codecKind, mode).byteRate; }

const char* CodecKindName(int codecKind) {
  switch (codecKind) {
    case kCodecAdpcm2: return "ADPCM2";
    case kCodecAdpcm1: return "ADPCM1";
    case kCodecG726: return "G.726";
    case kCodecTrc:
    case kCodecTrcRecorder: return "TRC";
    case kCodecStrc:
    case kCodecStrcRecorder: return "STRC";
    default: return "UNKNOWN";
  }
}

const char* RecModeName(int mode) {
  switch (mode) {
    case kModeHQ: return "HQ";
    case kModeSP: return "SP";
    case kModeFQ: return "FQ";
    default: return "LP";
  }
}

int RecorderKindOf(int cardKind) {
  // Adding 1 relies on each recorder kind directly following its card kind; G.726 and kinds
  // already on the recorder side pass through unchanged.
  return (cardKind == kCodecAdpcm2 || cardKind == kCodecTrc || cardKind == kCodecStrc) ? cardKind + 1 : cardKind;
}

int CardKindOf(int recorderKind) {
  return (recorderKind == kCodecAdpcm1 || recorderKind == kCodecTrcRecorder || recorderKind == kCodecStrcRecorder)
             ? recorderKind - 1
             : recorderKind;
}

bool IsRecorderKind(int codecKind) {
  return codecKind == kCodecAdpcm1 || codecKind == kCodecTrcRecorder || codecKind == kCodecStrcRecorder;
}

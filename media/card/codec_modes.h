// The one table that ties a codec kind and a recording mode to a sample
// rate, a block (or frame) size and the byte rate positions are counted in.
#pragma once

struct CodecModeFormat {
  int sampleRate = 0;   // Hz
  int blockSize = 0;    // bytes
  double byteRate = 0;  // bytes per second of audio, for positions
};

// The format of a kind in a mode. Modes a kind does not use fall back as the
// recorder does (for example TRC mode 2 is HQ, ADPCM2 mode 3 is HQ). Kinds
// without audio of their own (5, 6, unknown values) give all zero.
CodecModeFormat GetCodecModeFormat(int codecKind, int mode);
int SampleRateOf(int codecKind, int mode);
int BlockSizeOf(int codecKind, int mode);
double ByteRateOf(int codecKind, int mode);

// "ADPCM2", "ADPCM1", "G.726", "TRC", "STRC" or "UNKNOWN".
const char* CodecKindName(int codecKind);
// "HQ", "SP", "LP", "FQ"; any other value is shown as "LP".
const char* RecModeName(int mode);
// The kind the attached recorder uses for a card kind (0->1, 3->4, 7->8),
// and back; other kinds are returned unchanged.
int RecorderKindOf(int cardKind);
int CardKindOf(int recorderKind);
// Whether the recording lies on the attached recorder.
bool IsRecorderKind(int codecKind);

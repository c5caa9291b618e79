// The engine object and the small services its operations share: the
// codec and stream pairs, block sizes and modes, the progress window and
// its texts, the question before a file is replaced, the TRC warning and
// the cleaning of file names.
#include "media/conversion/converter.h"

#include <cstdio>
#include <cstring>

#include "foundation/codepage.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "media/audio/card_streams.h"
#include "media/audio/codec.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter_blocks.h"
#include "media/audio/g726_stream.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/audio/wave_file.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

using namespace conv;

namespace {
// Owns the one engine object. GetInstance makes it on the first call, and it lives until
// ResetForTest or the end of the program, so a pointer from GetInstance must not be kept across a
// reset.
std::unique_ptr<CConverter> g_converter;

bool IsAdpcmKind(int kind) { return kind == kCodecAdpcm2 || kind == kCodecAdpcm1; }

// The card and recorder variants of a codec share one counter. A kind outside the four families is
// counted nowhere, so the counters can add up to less than the number of recordings looked at.
void AddToFamily(int kind, KindCounts& counts) {
  switch (kind) {
    case kCodecAdpcm2:
    case kCodecAdpcm1: ++counts.adpcm; break;
    case kCodecG726: ++counts.g726; break;
    case kCodecTrc:
    case kCodecTrcRecorder: ++counts.trc; break;
    case kCodecStrc:
    case kCodecStrcRecorder: ++counts.strc; break;
    default: break;
  }
}

// The "Use Codec" values that name exactly one codec.
bool IsSingleCodec(int useCodec) { return useCodec == 1 || useCodec == 2 || useCodec == 4; }
}  // namespace

// The message type decides how often WarnBeforeTrc asks; 1, the default, asks each time.
CConverter::CConverter() { m_nMessageType = orv::GetProfileInt("Profile", "Message Type", 1); }

CConverter::~CConverter() {
  ReleaseCodecs();
  CloseProgress();
}

CConverter* CConverter::GetInstance() {
  if (!g_converter) g_converter = std::make_unique<CConverter>();
  return g_converter.get();
}

// The next GetInstance builds a new object, which reads the message type from the profile again.
void CConverter::ResetForTest() { g_converter.reset(); }

// Card kinds get a file stream made here, while the streams of the attached recorder come from
// RecorderTransfer. For any other kind, kCodecSameAsSource included, both pointers keep what they
// held, so the kind has to be resolved first (see TargetKindForSource).
void CConverter::CreateCodecPair(int kind, std::unique_ptr<CCodec>& codec, std::unique_ptr<CVoiceStream>& stream) {
  switch (kind) {
    case kCodecAdpcm2:
      codec = std::make_unique<CMl2302Codec>();
      stream = std::make_unique<CVm1Stream>();
      break;
    case kCodecAdpcm1:
      codec = std::make_unique<CAdpcmCodec>();
      stream = RecorderTransfer().CreateStream(kind);
      break;
    case kCodecG726:
      codec = std::make_unique<CMl2302G726Codec>();
      stream = std::make_unique<CG726Stream>();
      break;
    case kCodecTrc:
      codec = std::make_unique<CTrcCodec>();
      stream = std::make_unique<CTrcFileStream>();
      break;
    case kCodecTrcRecorder:
      codec = std::make_unique<CTrcCodec>();
      stream = RecorderTransfer().CreateStream(kind);
      break;
    case kCodecStrc:
      codec = std::make_unique<CTrcStereoCodec>();
      stream = std::make_unique<CTrcStereoFileStream>();
      break;
    case kCodecStrcRecorder:
      codec = std::make_unique<CTrcStereoCodec>();
      stream = RecorderTransfer().CreateStream(kind);
      break;
    default: break;
  }
}

void CConverter::ReleaseCodecs() {
  m_pSourceCodec.reset();
  m_pTargetCodec.reset();
  m_pSourceStream.reset();
  m_pTargetStream.reset();
}

// Without an open window the calls go to a shared silent object, so an operation can report its
// progress without testing for a window. A reference to a real window ends with CloseProgress or
// the next OpenProgress.
IProgress& CConverter::GetProgress() {
  static IProgress silent;
  return m_progress ? *m_progress : silent;
}

// An earlier window is closed first, so two never stand at once. m_busy is set after that, because
// CloseProgress clears it.
void CConverter::OpenProgress(int twoBars) {
  CloseProgress();
  m_progress = CreateProgress(nullptr, twoBars != 0);
  m_busy.emplace();
}

void CConverter::SetupProgress(int targetKind, int count, int twoBars, int showTitle) {
  OpenProgress(twoBars);
  if (showTitle) m_progress->SetTitle(orv::LoadStr(kMsgTitle));
  // Every target kind that is neither G.726 nor ADPCM gets the TRC text here.
  int message = targetKind == kCodecG726 ? kMsgProgressG726 : IsAdpcmKind(targetKind) ? kMsgProgressAdpcm : kMsgProgressTrc;
  m_progress->SetMessage(orv::LoadStr(message));
  m_progress->SetRange(0, 100);
  m_progress->SetCountRange(0, count);
}

// May be called with no window open; the destructor and OpenProgress rely on that.
void CConverter::CloseProgress() {
  if (m_progress) {
    m_progress->Close();
    m_progress.reset();
  }
  m_busy.reset();
}

// A fixed target kind is taken as it is. With "same as source" the codec stays but has to suit the
// place: a recording from the recorder gets the card kind, one going to the recorder the recorder
// kind, and one between two drives keeps its kind. Both paths must be filled in before the call.
void CConverter::TargetKindForSource(int targetKind, const CVoiceItem& source, CVoiceItem& target) {
  if (targetKind != kCodecSameAsSource) {
    target.m_info.m_nCodecKind = targetKind;
    return;
  }
  int kind = source.m_info.m_nCodecKind;
  if (source.m_strPath == "@") kind = CardKindOf(kind);
  else if (target.m_strPath == "@") kind = RecorderKindOf(kind);
  target.m_info.m_nCodecKind = kind;
}

// Gives the recording mode after a conversion, since not every mode carries over between codecs.
// From ADPCM or G.726 to TRC, LP becomes SP and the other modes stay; from TRC to ADPCM, FQ
// becomes HQ while LP stays LP. Going to G.726 from another codec, or from G.726 to ADPCM, gives
// SP whatever the source mode. Within one codec family the mode is kept.
int CConverter::TargetMode(int sourceKind, int sourceMode, int targetKind) {
  const bool spOrLp = sourceMode == kModeSP || sourceMode == kModeLP;
  if (IsAdpcmKind(sourceKind)) {
    if (targetKind == kCodecG726) return kModeSP;
    if (IsTrcKind(targetKind)) return spOrLp ? kModeSP : sourceMode;
  } else if (sourceKind == kCodecG726) {
    if (IsAdpcmKind(targetKind)) return kModeSP;
    if (IsTrcKind(targetKind)) return spOrLp ? kModeSP : sourceMode;
  } else if (IsTrcKind(sourceKind)) {
    if (IsAdpcmKind(targetKind)) return sourceMode == kModeFQ ? kModeHQ : sourceMode;
    if (targetKind == kCodecG726) return kModeSP;
  }
  return sourceMode;
}

int CConverter::SamplesPerBlock(int kind, int mode) {
  const bool lp = mode == kModeLP;
  switch (kind) {
    case kCodecAdpcm2: return lp ? 2040 : 1020;
    case kCodecAdpcm1: return lp ? 2048 : 1024;
    case kCodecG726: return 800;
    case kCodecTrc:
    // HQ and LP share the last value; only SP and FQ have their own.
    case kCodecTrcRecorder: return mode == kModeSP ? 7680 : mode == kModeFQ ? 4480 : 3360;
    case kCodecStrc:
    case kCodecStrcRecorder: return mode == kModeSP ? 3840 : mode == kModeFQ ? 2240 : 1760;
    default: return mode;
  }
}

// Counts either the given rows or, when rows is null, the first `count` positions of the item's
// folder. The counters are cleared first, so results of several calls do not add up.
void CConverter::CountByKind(const VoiceRows* rows, const CVoiceItem& item, int count, KindCounts& counts) {
  counts = KindCounts();
  for (int i = 0; i < count; ++i) {
    // A fresh record for each pass: it starts as an unsupported kind, so a folder whose GetInfo
    // fills in nothing adds to no counter instead of repeating the previous recording's kind.
    CVoiceInfo info;
    if (rows) {
      if (static_cast<size_t>(i) >= rows->size()) break;
      const VoiceRow& row = (*rows)[static_cast<size_t>(i)];
      // A row without a folder is passed over and the rest still count, whereas a missing item
      // folder below ends the count.
      if (!row.folder) continue;
      row.folder->GetInfo(row.number, info);
    } else {
      if (!item.m_pFolder) break;
      // The loop runs over positions, but GetInfo wants a file number, hence NumberAt.
      item.m_pFolder->GetInfo(item.m_pFolder->NumberAt(i), info);
    }
    AddToFamily(info.m_nCodecKind, counts);
  }
}

// One recording of an unsuitable family refuses the whole set. An ADPCM recorder takes ADPCM only,
// a TRC recorder mono TRC only, and a stereo recorder both TRC families. The error is shown here,
// so a caller that gets 0 need not report it.
int CConverter::CheckRecorderAccepts(const std::string& targetPath, const CVoiceDrive* drive,
                                     const KindCounts& counts) {
  if (targetPath != "@" || !drive) return 1;
  bool refused = false;
  switch (drive->GetRecorderType()) {
    case kRecorderAdpcm: refused = counts.g726 || counts.trc || counts.strc; break;
    case kRecorderTrc: refused = counts.adpcm || counts.g726 || counts.strc; break;
    case kRecorderStrc: refused = counts.adpcm || counts.g726; break;
    default: break;
  }
  if (!refused) return 1;
  ShowErrorMessage(kMsgRecorderRefuses);
  return 0;
}

// One G.726 file holds at most 504000 ms, and the division rounds up: 504000 ms gives 1007999 /
// 504000 = 1 file, 504001 ms gives 2. The sum is 64-bit because a long playing time plus 503999
// could overflow an int. Returns 0 when the wave file cannot be read, and 1 for other targets
// without opening it.
int CConverter::CountG726Pieces(const std::string& wavPath, int targetKind) {
  if (targetKind != kCodecG726) return 1;
  CWaveFile wave;
  int ms = 0;
  if (!wave.GetInfo(wavPath, ms)) return 0;
  // A readable file needs at least one file, even when it holds no audio.
  return std::max(1, static_cast<int>((int64_t{ms} + 503999) / 504000));
}

void CConverter::SanitizeFileName(std::string& text) { MakeValidFileName(text); }

// Picks the message number of the progress text, 0 when there is none for the combination.
int CConverter::CopyProgressText(const KindCounts& c, int targetKind, int driveKind, int useCodec) {
  // 10327 needs at least one recording and none of a kind foreign to the target; a stereo target
  // also accepts mono TRC. Three ADPCM recordings going to kCodecAdpcm1 give 10327, but one G.726
  // among them gives 10328.
  auto recorderRule = [&]() {
    switch (targetKind) {
      case kCodecAdpcm1: return c.adpcm > 0 && !c.g726 && !c.trc && !c.strc ? 10327 : 10328;
      case kCodecTrcRecorder: return c.trc > 0 && !c.strc && !c.adpcm && !c.g726 ? 10327 : 10324;
      case kCodecStrcRecorder: return (c.trc > 0 || c.strc > 0) && !c.adpcm && !c.g726 ? 10327 : 10324;
      default: return 0;
    }
  };
  // With a single codec set, the setting decides for drives and the target kind for the recorder.
  // Otherwise the target kind decides alone.
  if (IsSingleCodec(useCodec)) {
    if (driveKind == kDriveRecorder) return recorderRule();
    if (driveKind != kDriveSdCard && driveKind != kDriveFixed && driveKind != kDriveRemovable) return 0;
    return useCodec == 4 ? 10324 : useCodec == 1 ? 10328 : 10329;
  }
  switch (targetKind) {
    case kCodecAdpcm2: return 10328;
    case kCodecG726: return 10329;
    case kCodecTrc:
    case kCodecStrc: return 10324;
    default: return recorderRule();
  }
}

// Follows the same order of decisions as CopyProgressText, but without counts, so a recorder
// target has one text per codec.
int CConverter::ImportProgressText(int targetKind, int driveKind, int useCodec) {
  auto recorderRule = [&]() {
    // The int{} gives all returns of the lambda the same type, which its deduced return type
    // requires.
    if (targetKind == kCodecAdpcm1) return int{kMsgProgressAdpcm};
    if (targetKind == kCodecTrcRecorder || targetKind == kCodecStrcRecorder) return int{kMsgProgressTrc};
    return 0;
  };
  if (IsSingleCodec(useCodec)) {
    if (driveKind == kDriveRecorder) return recorderRule();
    if (driveKind != kDriveSdCard && driveKind != kDriveFixed && driveKind != kDriveRemovable) return 0;
    return useCodec == 4 ? kMsgProgressTrc : useCodec == 1 ? kMsgProgressAdpcm : kMsgProgressG726;
  }
  if (IsAdpcmKind(targetKind)) return kMsgProgressAdpcm;
  if (targetKind == kCodecG726) return kMsgProgressG726;
  return IsTrcKind(targetKind) ? kMsgProgressTrc : 0;
}

// Passes on the message box's answer unchanged. Yes, no and cancel have to be told apart by the
// caller; it is not a 1 or 0 result like that of WarnBeforeTrc.
int CConverter::ConfirmOverwrite(const std::string& path) {
  std::string text;
  FormatMessageWithPath(text, kMsgOverwrite, path);
  return orv::ShowMessageBoxText(kMsgOverwrite, text, MB_YESNOCANCEL | MB_ICONQUESTION);
}

// Returns 1 when the operation may go on, also when no warning was due. Type 1 warns each time,
// type 2 only while m_bWarnPending is set, and any other type not at all.
int CConverter::WarnBeforeTrc(int driveKind, int targetKind, int useCodec) {
  const bool due = m_nMessageType == 1 || (m_nMessageType == 2 && m_bWarnPending);
  const bool trcOnCard = targetKind == kCodecTrc || targetKind == kCodecStrc;
  const bool cardDrive = driveKind == kDriveSdCard || driveKind == kDriveRemovable;
  // Tests one bit of the setting, so a combination such as 6 passes as well as 4 alone.
  if (!due || !(useCodec & 4) || !trcOnCard || !cardDrive) return 1;
  std::string text = orv::LoadStr(driveKind == kDriveSdCard ? kMsgTrcWarnCard : kMsgTrcWarnRemovable);
  int choice = m_nMessageType;
  bool yes = ConversionChooser().ConfirmTrcWarning(text, choice);
  // The choice is kept and written to the profile even when the user answers no.
  m_nMessageType = choice;
  if (choice == 2) m_bWarnPending = 0;
  orv::WriteProfileInt("Profile", "Message Type", choice);
  return yes ? 1 : 0;
}

// Settings 1 and 2 leave one card format and are answered without asking; any other setting, 4
// included, goes to the chooser. A 0 means that no format was chosen.
int CConverter::AskTargetFormat(int useCodec, int preset, int& format) {
  if (useCodec == 1) {
    format = kCodecAdpcm2;
    return 1;
  }
  if (useCodec == 2) {
    format = kCodecG726;
    return 1;
  }
  return ConversionChooser().ChooseTargetFormat(useCodec, preset, format) ? 1 : 0;
}

// Fills in missing names when a recording leaves the recorder, or leaves an SD card for a fixed or
// removable drive; names already present stay. The target's codec kind must be set beforehand,
// because both the mode and the name depend on it.
void CConverter::MakeDefaultTitles(CVoiceItem& target, int sourceKind, int sourceMode, int sourceDriveKind,
                                   int targetDriveKind) {
  const bool fromRecorder = sourceDriveKind == kDriveRecorder && targetDriveKind != kDriveRecorder;
  const bool offTheCard =
      sourceDriveKind == kDriveSdCard && targetDriveKind != kDriveSdCard && targetDriveKind != kDriveRecorder;
  if (!fromRecorder && !offTheCard) return;
  // The name shows the mode after conversion: an LP recording turned into G.726 is named as SP.
  const int mode = TargetMode(sourceKind, sourceMode, target.m_info.m_nCodecKind);
  if (target.m_info.m_strTitle.empty()) target.m_info.m_strTitle = MakeRecordingName(target.m_info, mode, 1);
  if (g_nUiLanguage == kUiJapanese && target.m_info.m_strReading.empty()) {
    // The full-width form where the card's code page has it, else the plain one.
    std::string reading = MakeRecordingName(target.m_info, mode, 0);
    target.m_info.m_strReading = CanStoreInLegacy(reading) ? reading : MakeRecordingName(target.m_info, mode, 1);
  }
}

// Joins codec, mode and date with underscores. 5 March 2024, 14:07 reads "05/03/2024 14:07", or
// "2024.03.05 14:07" in the Japanese interface; a year of 0 leaves "-". Seconds are left out, so
// recordings from the same minute can get equal names. The slashes and colons are not allowed in
// Windows file names, so the result needs cleaning before it is used as one.
std::string MakeRecordingName(const CVoiceInfo& info, int mode, int plain) {
  const int kind = info.m_nCodecKind;
  const char* codec = IsAdpcmKind(kind) ? "ADPCM2" : kind == kCodecG726 ? "G.726" : IsTrcKind(kind) ? "TRC" : "";
  char date[64] = "-";
  if (info.m_nYear != 0) {
    if (g_nUiLanguage == kUiJapanese)
      std::snprintf(date, sizeof date, "%04d.%02d.%02d %02d:%02d", info.m_nYear, info.m_nMonth, info.m_nDay,
                    info.m_nHour, info.m_nMinute);
    else
      std::snprintf(date, sizeof date, "%02d/%02d/%04d %02d:%02d", info.m_nDay, info.m_nMonth, info.m_nYear,
                    info.m_nHour, info.m_nMinute);
  }
  std::string name = std::string(codec) + "_" + RecModeName(mode) + "_" + date;
  return plain ? name : ToFullWidth(name);
}

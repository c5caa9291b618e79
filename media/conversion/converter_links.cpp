/*
 * Holds the replaceable sides of the conversion engine as file-level pointers, with getters that
 * look up the current one at each call and setters that swap it. Installed objects are borrowed,
 * not owned, so they must stay alive until replaced. Copy limits work differently: a factory is
 * stored, and each request makes a new check that the caller owns. The rate and codec tables here
 * also feed the default chooser's answers.
 */
#include "media/conversion/converter_links.h"

#include "foundation/messages.h"
#include "media/card/voice_drive.h"
#include "platform/settings/settings.h"

namespace {
constexpr int kMaxFolderFiles = 1000;

IConversionChooser g_defaultChooser;
IConversionChooser* g_chooser = &g_defaultChooser;
CopyLimitFactory g_limitFactory;
IRecorderTransfer g_noRecorder;
IRecorderTransfer* g_recorder = &g_noRecorder;
// Stays null until a host is installed, so the setter can return the old value as it is.
IConverterHost* g_host = nullptr;

template <class T>
T* Install(T*& slot, T* value, T* fallback) {
  // Reports the fallback as null, so handing the result back to the setter restores the earlier
  // state, default included.
  T* previous = slot == fallback ? nullptr : slot;
  slot = value ? value : fallback;
  return previous;
}
}  // namespace

int RateSlotOf(int mode) {
  switch (mode) {
    case kModeLP: return kRateLP;
    case kModeSP: return kRateSP;
    case kModeHQ: return kRateHQ;
    default: return kRateFQ;
  }
}

const std::vector<int>& OfferedRates(int slot) {
  static const std::vector<int> lp{8000}, sp{11025, 8000}, fq{22050, 16000, 11025, 8000}, hq{22050, 16000, 11025};
  switch (slot) {
    case kRateLP: return lp;
    case kRateSP: return sp;
    case kRateHQ: return hq;
    default: return fq;
  }
}

// LP lists a single rate, so entry 1 would be past its end; for SP, FQ and HQ entry 1 gives 8000,
// 16000 and 16000.
int DefaultRateEntry(int slot) { return slot == kRateLP ? 0 : 1; }

int PresetTargetFormat(int useCodec, int nonIc) {
  static constexpr int kIcOrder[][2] = {{4, kCodecTrc}, {1, kCodecAdpcm2}, {2, kCodecG726}};
  static constexpr int kNonIcOrder[][2] = {{2, kCodecG726}, {4, kCodecTrc}, {1, kCodecAdpcm2}};
  // The table's order decides, not the bit values: bits 6 (2 and 4) give TRC, or G.726 with nonIc
  // set.
  for (const auto& [bit, format] : nonIc ? kNonIcOrder : kIcOrder)
    if (useCodec & bit) return format;
  return -1;
}

bool IConversionChooser::ChooseTargetFormat(int useCodec, int preset, int& format) {
  if (preset == 0) {
    format = kCodecSameAsSource;
    return true;
  }
  int chosen = PresetTargetFormat(useCodec, 0);
  // With no codec bit set this answers like a cancelled dialog and leaves format untouched.
  if (chosen < 0) return false;
  format = chosen;
  return true;
}

bool IConversionChooser::ChooseExportRates(const RateRequest& request, RateChoice& choice) {
  for (int slot = 0; slot < 4; ++slot) {
    choice.rates[slot] = OfferedRates(slot)[static_cast<size_t>(DefaultRateEntry(slot))];
    choice.bits[slot] = 16;
  }
  choice.name = request.proposedName;
  return true;
}

bool IConversionChooser::ConfirmTrcWarning(const std::string& /*text*/, int& /*reminderMode*/) { return true; }

IConversionChooser& ConversionChooser() { return *g_chooser; }
IConversionChooser* SetConversionChooser(IConversionChooser* chooser) {
  return Install(g_chooser, chooser, &g_defaultChooser);
}

void ICopyLimitCheck::Init(CVoiceDrive* drive, int targetKind, const KindCounts& counts) {
  m_pDrive = drive;
  m_nTargetKind = targetKind;
  m_counts = counts;
}

bool ICopyLimitCheck::CheckFileCount(int existing, int adding, int messageId) {
  // With 990 files present, adding 9 passes and adding 10 is refused.
  if (existing + adding < kMaxFolderFiles) return true;
  ShowErrorMessage(messageId);
  return false;
}

void SetCopyLimitFactory(CopyLimitFactory factory) { g_limitFactory = std::move(factory); }

std::unique_ptr<ICopyLimitCheck> CreateCopyLimitCheck() {
  if (g_limitFactory) {
    // A factory that returns null falls through to the default check, so the result is never null.
    if (auto check = g_limitFactory()) return check;
  }
  return std::make_unique<ICopyLimitCheck>();
}

IRecorderTransfer& RecorderTransfer() { return *g_recorder; }
IRecorderTransfer* SetRecorderTransfer(IRecorderTransfer* transfer) {
  return Install(g_recorder, transfer, &g_noRecorder);
}

CVoiceItem& IConverterHost::CurrentItem() { return m_current; }
int IConverterHost::UseCodec() { return orv::GetProfileInt("Profile", "Use Codec", 0); }

IConverterHost& ConverterHost() {
  static IConverterHost defaultHost;
  return g_host ? *g_host : defaultHost;
}

IConverterHost* SetConverterHost(IConverterHost* host) {
  IConverterHost* previous = g_host;
  g_host = host;
  return previous;
}

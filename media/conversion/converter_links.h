// What the conversion engine asks of the program around it, each through a
// small interface with a default, so that the engine runs on its own (tests,
// tools) and the widgets, the controller, the copy limits and the recorder
// access plug in when the program starts:
//  - IConversionChooser: the output-format, sample-rate and TRC warning
//    dialogs; the default takes each dialog's default choice;
//  - ICopyLimitCheck: the recorder's limits on a destination folder; the
//    default refuses only a folder that would pass 999 files;
//  - IRecorderTransfer: streams, free space and abort of the attached
//    recorder; the default has no recorder;
//  - IConverterHost: the controller's panes, selections and current
//    recording; the default has none.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/card/voice_info.h"
#include "media/audio/voice_stream.h"

class CVoiceDrive;

// ---- Dialogs ----

// Places of the export rate table, one per RecMode.
enum RateSlot : int { kRateLP = 0, kRateSP = 1, kRateFQ = 2, kRateHQ = 3 };
// The slot of a recording's mode: LP, SP, HQ, and FQ for any other value.
int RateSlotOf(int mode);

// What the rate dialog is prepared with.
struct RateRequest {
  int rowCount = 0;
  std::array<int, 4> present{};  // by RateSlot: a selected row has that mode
  std::string proposedName;      // one row: the file name proposed
};

// What it answers: a rate and bit count per slot, and the file name typed
// for one row.
struct RateChoice {
  std::array<int, 4> rates{8000, 8000, 16000, 16000};
  std::array<int, 4> bits{16, 16, 16, 16};
  std::string name;
};

// Rates the dialog offers per slot, in its order, and the entry preselected:
// LP 8000 (entry 0); SP 11025, 8000 (entry 1); FQ 22050, 16000, 11025, 8000
// (entry 1); HQ 22050, 16000, 11025 (entry 1).
const std::vector<int>& OfferedRates(int slot);
int DefaultRateEntry(int slot);

// The format the second format dialog preselects for the "Use Codec" bits
// (1 ADPCM2, 2 G.726, 4 TRC): the first in use of TRC, ADPCM2, G.726, or
// with nonIc set of G.726, TRC, ADPCM2; -1 when none is in use.
int PresetTargetFormat(int useCodec, int nonIc);

class IConversionChooser {
 public:
  virtual ~IConversionChooser() = default;
  // The format of new recordings: with preset 0 the dialog that also offers
  // "same as the source" (6) and starts on it; otherwise the dialog without
  // it, starting on PresetTargetFormat. False when cancelled.
  virtual bool ChooseTargetFormat(int useCodec, int preset, int& format);
  // Rates of exported files (and the name for one row). False when cancelled.
  virtual bool ChooseExportRates(const RateRequest& request, RateChoice& choice);
  // The Yes/No warning before TRC recordings are written, with its
  // reminder choice (1 always, 2 once per run, 3 never) in and out. True for Yes.
  virtual bool ConfirmTrcWarning(const std::string& text, int& reminderMode);
};

// The chooser in force (never null: the default until one is installed).
IConversionChooser& ConversionChooser();
// Installs a chooser (null: the default); returns the one before.
IConversionChooser* SetConversionChooser(IConversionChooser* chooser);

// ---- Copy limits ----

// Recordings to transfer, by family: ADPCM (kinds 0, 1), G.726 (2), TRC
// (3, 4), STRC (7, 8).
struct KindCounts {
  int adpcm = 0, g726 = 0, trc = 0, strc = 0;
};

// The recorder's limits on a destination folder, made for one copy or
// import run. Each check shows its own message when it refuses.
class ICopyLimitCheck {
 public:
  virtual ~ICopyLimitCheck() = default;
  virtual void Init(CVoiceDrive* drive, int targetKind, const KindCounts& counts);
  virtual bool CheckFolderNumber(int /*folderNumber*/) { return true; }
  // existing files in the folder plus those to add; messageId is shown at
  // the folder's 999-file limit.
  virtual bool CheckFileCount(int existing, int adding, int messageId);
  virtual bool IsAllowed() { return true; }

 protected:
  CVoiceDrive* m_pDrive = nullptr;
  int m_nTargetKind = kCodecSameAsSource;
  KindCounts m_counts;
};

using CopyLimitFactory = std::function<std::unique_ptr<ICopyLimitCheck>()>;
// The copy-limit rules install their factory; null goes back to the default.
void SetCopyLimitFactory(CopyLimitFactory factory);
std::unique_ptr<ICopyLimitCheck> CreateCopyLimitCheck();

// ---- The attached recorder ----

class IRecorderTransfer {
 public:
  virtual ~IRecorderTransfer() = default;
  // A stream for a recorder kind (1, 4, 8); null when none can be made.
  virtual std::unique_ptr<CVoiceStream> CreateStream(int /*kind*/) { return nullptr; }
  // Free space on the recorder in KB.
  virtual int64_t GetFreeKBytes() { return 0; }
  // Ends a running transfer (after an error or a cancel).
  virtual void Abort() {}
};

IRecorderTransfer& RecorderTransfer();
IRecorderTransfer* SetRecorderTransfer(IRecorderTransfer* transfer);

// ---- The controller ----

// A row of a recordings list as the engine needs it: its folder, its file
// number (already resolved through the calendar's row table) and its row
// position in the list.
struct VoiceRow {
  CVoiceFolder* folder = nullptr;
  int number = 0;
  int position = 0;
};
using VoiceRows = std::vector<VoiceRow>;

class IConverterHost {
 public:
  virtual ~IConverterHost() = default;
  // The selected rows of the main recordings list, in selection order.
  virtual VoiceRows SelectedMainRows() { return {}; }
  // The main pane's drive and current folder (null when none).
  virtual CVoiceDrive* MainDrive() { return nullptr; }
  virtual CVoiceFolder* MainFolder() { return nullptr; }
  // The PC folder chosen in the folder tree, and the folder the PC WAV list shows.
  virtual std::string PcTreeFolder() { return {}; }
  virtual std::string WaveListFolder() { return {}; }
  // Full paths of the selected rows of the PC WAV list.
  virtual std::vector<std::string> SelectedWaveFiles() { return {}; }
  // The PC WAV list gained a file, or lost the row of a file name.
  virtual void AddWaveFile(const std::string& /*path*/) {}
  virtual void RemoveWaveRow(const std::string& /*name*/) {}
  // The controller's current recording (path = drive root, folder, number, record).
  virtual CVoiceItem& CurrentItem();
  virtual int IsWaveEditorOpen() { return 0; }
  // A drag between voice panes moves the recordings.
  virtual int IsDragMove() { return 0; }
  // The drive of the current recording (null when none).
  virtual CVoiceDrive* CurrentDrive() { return nullptr; }
  // 1 when the selection of the main list holds a recording the program
  // cannot handle (after telling the user): the operation stops.
  virtual int CheckUnsupportedSelected() { return 0; }
  // Free bytes of the disc in the CD writer; -1 when unknown.
  virtual int64_t CdFreeBytes() { return -1; }
  // The "Use Codec" bits (profile "Profile"/"Use Codec").
  virtual int UseCodec();
  virtual void SetWaitCursor(bool /*on*/) {}

 private:
  CVoiceItem m_current;
};

IConverterHost& ConverterHost();

// Keeps the host's wait cursor up while it lives.
struct ConverterWaitCursor {
  ConverterWaitCursor() { ConverterHost().SetWaitCursor(true); }
  ~ConverterWaitCursor() { ConverterHost().SetWaitCursor(false); }
  ConverterWaitCursor(const ConverterWaitCursor&) = delete;
  ConverterWaitCursor& operator=(const ConverterWaitCursor&) = delete;
};
IConverterHost* SetConverterHost(IConverterHost* host);

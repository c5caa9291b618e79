// CConverter: the process-wide conversion and transfer engine. Every
// operation that moves audio between a card, the attached recorder and PC
// files goes through it: export of recordings to WAV, import of WAV files
// into recordings, conversion of a recording into another codec kind, and
// the copy and paste of recordings between lists. It runs on the user-
// interface thread; long operations report to a progress window (an
// IProgress) and stop when it is cancelled.
//
// Whatever fails or is cancelled leaves no trace: no partial file, the
// folder's index and order files as they were, the source untouched, and a
// WAV file that an export was to replace back under its name.
#pragma once
#include <exception>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/busy.h"
#include "foundation/filetree.h"
#include "media/conversion/converter_links.h"
#include "media/card/voice_folder.h"
#include "media/card/voice_info.h"

class CCodec;
class CVoiceStream;
class CPcmConverter;
class CVoiceDrive;
struct ClipboardContent;

// Export rates and bits by RateSlot, and which slots a selection uses.
struct ExportRateTable {
  std::array<int, 4> present{};
  std::array<int, 4> rates{8000, 8000, 16000, 16000};
  std::array<int, 4> bits{16, 16, 16, 16};
};

class CConverter {
 public:
  CConverter();
  virtual ~CConverter();
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;

  // The engine, made on first use.
  static CConverter* GetInstance();
  // Tests: drops the engine (the next GetInstance makes a fresh one).
  static void ResetForTest();

  // ---- Core ----

  // The stream and codec pair of a kind (0 ADPCM2, 1 ADPCM1, 2 G.726, 3 TRC,
  // 4 recorder TRC, 7 STRC, 8 recorder STRC); the recorder's streams come
  // from RecorderTransfer(). Kinds without a pair leave both unchanged.
  void CreateCodecPair(int kind, std::unique_ptr<CCodec>& codec, std::unique_ptr<CVoiceStream>& stream);
  // Releases the source and target pairs.
  void ReleaseCodecs();

  // The open progress window (a silent one when none is open).
  IProgress& GetProgress();
  // Opens the progress window: title 10396 when showTitle, the message for
  // the target kind, ranges 0..100 and 0..count. The program is busy while
  // it is open.
  void SetupProgress(int targetKind, int count, int twoBars, int showTitle);
  // Opens the progress window without texts (the operations set their own).
  void OpenProgress(int twoBars);
  void CloseProgress();
  bool IsProgressOpen() const { return m_progress != nullptr; }

  int GetProcessedCount() const { return m_nProcessed; }
  // The list positions of the rows the last CopyItems run copied and kept
  // (rows skipped for their date, or lost with a failed batch, are not here).
  const std::vector<int>& GetCopiedPositions() const { return m_copiedPositions; }

  // Stores the kind a copy of source gets into target's record: the target
  // kind itself, or for 6 the source's kind moved between the card and the
  // recorder's form as the two ends need.
  static void TargetKindForSource(int targetKind, const CVoiceItem& source, CVoiceItem& target);
  static int TargetMode(int sourceKind, int sourceMode, int targetKind);
  // 16-bit samples handed to the encoder per call when converting.
  static int SamplesPerBlock(int kind, int mode);
  // Counts the recordings by family: the first count of rows when given,
  // else the rows 0..count-1 of the template item's folder.
  static void CountByKind(const VoiceRows* rows, const CVoiceItem& item, int count, KindCounts& counts);
  // 0 (after message 10341) when the target is the recorder and its type
  // cannot hold a counted family; else 1.
  static int CheckRecorderAccepts(const std::string& targetPath, const CVoiceDrive* drive,
                                  const KindCounts& counts);
  // G.726 files a WAV file needs (ceil(ms / 504000)) for kind 2, 0 when it
  // cannot be read; 1 for any other kind.
  static int CountG726Pieces(const std::string& wavPath, int targetKind);
  // Each \ / : ; * ? " < > | and each control code (1..31, 127) becomes "_".
  static void SanitizeFileName(std::string& text);
  // Progress message ids (0 for none).
  static int CopyProgressText(const KindCounts& counts, int targetKind, int driveKind, int useCodec);
  static int ImportProgressText(int targetKind, int driveKind, int useCodec);
  // Yes (6), No (7) or Cancel (2) to replacing the file.
  int ConfirmOverwrite(const std::string& path);
  // 0 when the user declines the TRC warning, else 1.
  int WarnBeforeTrc(int driveKind, int targetKind, int useCodec);
  // The format of new recordings: ADPCM2 (0) or G.726 (2) without asking
  // when only that codec is in use; else the chooser's answer. 0 cancelled.
  int AskTargetFormat(int useCodec, int preset, int& format);

  // ---- Conversion into another codec kind ----

  // Converts source into a new recording described by target (its folder,
  // allocated number and a copy of the source's record with the target
  // kind); fills the target's mode, sizes and index entry. 1 or 0.
  int ConvertRecording(CVoiceItem& source, CVoiceItem& target);
  // Decodes, resamples and re-encodes; bytes written or -1. `values`: the
  // 16-bit values (all channels) the written audio holds.
  int64_t Transcode(CVoiceItem& source, CVoiceItem& target, CPcmConverter* converter, int64_t& values);
  // Moves TRC frames between TRC kinds without coding them again; bytes
  // written or -1, with the values the written frames decode to.
  int64_t RepackTrcFrames(CVoiceItem& source, CVoiceItem& target, int64_t& values);
  int HasSpaceForConversion(const CVoiceItem& source, CVoiceItem& target);
  // Gives recordings leaving the card or the recorder a readable title.
  void MakeDefaultTitles(CVoiceItem& target, int sourceKind, int sourceMode, int sourceDriveKind,
                         int targetDriveKind);

  // ---- Export to WAV ----

  // Decodes the item's recording into a 16-bit PCM WAV file. bitsPerFrame
  // covers all channels (32 for 16-bit stereo). With limited only the first
  // `seconds` are written; with append the samples follow those of the
  // existing file. An existing file is replaced only after the user agreed
  // (No: 1 with m_bSkippedExisting, nothing written). Uses the source pair
  // the caller made, else makes and releases its own. The progress window
  // must be open; it is closed on failure or cancel. 1 or 0.
  int ExportToWav(const std::string& path, CVoiceItem& item, int rate, int bitsPerFrame, int channels, int append,
                  int limited, int seconds);
  // The selected rows of the main list into the PC WAV list's folder.
  int ExportSelectedToWav();
  // The controller's current recording into path at its own rate.
  int ExportCurrentToWav(const std::string& path);
  // Fills the rate table (and the name for one row) from the rate dialog; 0 cancelled.
  int AskExportRates(const VoiceRows& rows, const std::string& wavFolder);
  // "%03d<title><date>" made unique in the folder, with ".wav".
  std::string MakeExportName(const CVoiceItem& item, int index, const std::string& folder);
  // "base.wav", else "base(n).wav" with the first free n.
  static std::string UniqueWavName(const std::string& folder, const std::string& base);
  static int HasSpaceForWav(const std::string& path, int rate, int bitsPerFrame, int channels, int ms);

  // ---- Import of WAV files ----

  // Encodes a PCM WAV file into a new recording with that file number in
  // the item's folder. 1 when written or skipped for its date
  // (m_bSkippedByDate), 0 on failure or cancel. The progress window must be
  // open; it is closed on failure or cancel.
  int ConvertWavToRecording(const std::string& wavPath, CVoiceItem& item, int number, int modeFromRate,
                            int keepChannels);
  // The selected files of the PC WAV list into the main pane's folder.
  int ImportWavFiles();
  // One file (or a list) handed over by the speech or recorder library into
  // the controller's current folder.
  int ImportLibraryWave(const std::string& path, int kind, int channels, int mode, const std::string& text1,
                        const std::string& text2);
  int ImportLibraryWaveList(const std::vector<std::string>& paths, int kind, int channels, int mode,
                            const std::vector<std::string>& texts1, const std::vector<std::string>& texts2);
  // The wave editor's file as a new recording beside the current one.
  int SaveWavToCurrent(const std::string& path);
  // A copy of a WAV file in another format; no message. 1 or 0.
  int ResampleWavFile(const std::string& source, const std::string& target, int rate, int bits, int channels);
  int HasSpaceForImport(CVoiceItem& item, int ms);
  // The titles of an imported WAV file: base name and "FromWAV_date_rate_bits".
  static std::string ImportTitleText(int year, int month, int day, int rate, int bits);
  // 8000 -> "8", 44100 -> "441", 22050 -> "2205", 11025 -> "11025".
  static std::string RateText(int rate);

  // ---- Copy and paste between lists (beside the copier, converter_copy.cpp) ----

  // The same kind is copied file by file (CVoiceCopier), another kind
  // converted. 1 or 0.
  int CopyOrConvertOne(CVoiceItem& source, CVoiceItem& target, int showProgress);
  // Copies count recordings (the rows given, in their order, else the
  // first count of the source item's folder) into the target item's folder
  // as targetKind (6: each keeps its kind). With showProgress the open
  // progress window follows and can cancel; with noText its message stays.
  // 1 when every row was handled, 0 when a check refused, an item failed or
  // the user cancelled; rows done before stay.
  int CopyItems(const VoiceRows* rows, CVoiceItem& source, CVoiceItem& target, CVoiceDrive* sourceDrive,
                CVoiceDrive* targetDrive, int count, int targetKind, int showProgress, int noText);
  // A drop of the active voice pane's selection on the folder list of the
  // pane of that list kind: copied without progress and without asking.
  int CopySelectedToList(int targetListKind);
  // After a drag move (the audio of each recording went into the target
  // folder first, and the target lists it) the caller deletes the source
  // rows. A recording the source still lists then (the delete failed or
  // stopped) leaves the target again and its audio goes back; when the
  // target cannot be written, its audio is copied back from the target, so
  // that no row is left without its audio (it is then in both folders). 1
  // when every such file came back (10015 names one that did not).
  int PutBackMovedAudio();
  // The arrow buttons: the selection of pane 0 into the folder selected in
  // the lower pane (direction 0) or back (1).
  int TransferSelected(int direction);
  // Pastes the recording clipboard into the target item's folder; the
  // progress window must be open.
  int PasteItems(const ClipboardContent& clipboard, CVoiceItem& source, CVoiceItem& target, CVoiceDrive* targetDrive,
                 int count, int targetKind);
  // The clipboard's PC files into the PC WAV list's folder.
  int PasteWavFiles(const ClipboardContent& clipboard, int count);
  // One WAV file into a folder under a name not yet used there.
  int CopyWavIntoFolder(const std::string& path, const std::string& folder);
  // Copies a file whole or not at all (a cancel or failure leaves no file).
  int CopyFileWithProgress(const std::string& source, const std::string& target, int showProgress);
  // The checks before one recording is copied, and the target's number. 1 or 0.
  int PrepareCopyTarget(CVoiceItem& source, int sourceKind, int sourceNumber, CVoiceItem& target,
                        CVoiceDrive* targetDrive);
  // Whether the target folder (the recorder for "@") has room for the
  // source's files.
  int HasSpaceForCopy(const CVoiceItem& source, int pieces, const std::string& targetPath);

  // ---- State the operations read ----

  const ExportRateTable& RateTable() const { return m_rates; }
  const std::string& ExportName() const { return m_strExportName; }
  int IsSkippedByDate() const { return m_bSkippedByDate; }
  int IsSkippedExisting() const { return m_bSkippedExisting; }
  int IsReplacedExisting() const { return m_bReplacedExisting; }
  int GetMessageType() const { return m_nMessageType; }

 protected:
  // The import of ImportLibraryWave (single: one file named by the save
  // sheet) and of ImportLibraryWaveList (a list with its own titles).
  int ImportHandedOver(const std::vector<std::string>& paths, int kind, int channels, int mode,
                       const std::vector<std::string>& texts1, const std::vector<std::string>& texts2, bool single);

  // After an exception in a transfer between streams: aborts the recorder
  // when it takes part, closes the progress window, deletes what the target
  // stream wrote, closes the source and shows the failure's message. -1.
  int64_t AbandonTransfer(const CVoiceItem& source, const CVoiceItem& target, std::exception_ptr failure);

  // Source and target pairs, owned; null when none.
  std::unique_ptr<CCodec> m_pSourceCodec;
  std::unique_ptr<CVoiceStream> m_pSourceStream;
  std::unique_ptr<CCodec> m_pTargetCodec;
  std::unique_ptr<CVoiceStream> m_pTargetStream;
  // The progress window while an operation runs, and the busy state with it.
  std::unique_ptr<IProgress> m_progress;
  std::optional<CBusyGuard> m_busy;
  ExportRateTable m_rates;
  std::string m_strExportName;
  // The copy limits of the running copy or import batch.
  std::unique_ptr<ICopyLimitCheck> m_pLimit;
  int m_bWarnPending = 1;
  int m_nMessageType = 1;  // ReminderMode of the TRC warning
  int m_nProcessed = 0;
  std::vector<int> m_copiedPositions;
  // What the running or last drag move took out of its source folders.
  struct MovedRecording {
    CFolderRef folder;
    int number = 0;
    CFolderRef target;  // the folder it was moved into
    std::vector<std::pair<std::string, std::string>> files;  // (was, is)
  };
  std::vector<MovedRecording> m_moved;
  int m_bSkippedByDate = 0;
  int m_bSkippedExisting = 0;
  int m_bReplacedExisting = 0;
};

// "CODEC_MODE_date" of a record: "ADPCM2", "G.726" or "TRC", the mode name,
// and "dd/mm/yyyy hh:mm" (Japanese interface "yyyy.mm.dd hh:mm"), "-"
// without a date; with plain 0 in full-width characters.
std::string MakeRecordingName(const CVoiceInfo& info, int mode, int plain);

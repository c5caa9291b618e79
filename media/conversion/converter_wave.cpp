// Export of recordings to WAV files, import of WAV files into recordings,
// and WAV to WAV in another format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/codepage.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/audio/codec.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_blocks.h"
#include "media/audio/pcm_converter.h"
#include "media/card/tkm_file.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/audio/wave_file.h"
#include "platform/clock/clock.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

using namespace conv;

namespace {

// Bytes set aside for one coded block in ExportToWav. The stream decides how much of it each read
// fills, as the call passes 0 for its second argument.
constexpr int kStreamBuffer = 8192;
// Counted in 16-bit values, not bytes: the room for what one coded block decodes to. The size of
// ExportToWav's conversion buffer is derived from it too.
constexpr int kSampleBuffer = 44000;
// Bytes asked for per read in ResampleWavFile, which sizes its input and output buffers from this
// number.
constexpr int kResampleRead = 8400;
constexpr int kImportReadBytes = 32768;
// Upper bound for following m_nNextFile, so that a chain that loops back on itself still ends.
constexpr int kMaxChainLinks = 999;
// Room left for "(n).wav" behind an export name, in bytes.
constexpr size_t kMaxExportBaseBytes = 200;


// The message for a WAV file that cannot be read or used.
void ShowWaveRefusal(const CWaveFile& wave) {
  // An id of 0 means the reader named no particular reason, and the general text is shown instead.
  int id = wave.GetFailureMessage();
  ShowErrorMessage(id ? id : kMsgWaveUnusable);
}

// The file's last-write time in local time; false when it cannot be read.
bool FileDate(const std::string& path, std::tm& local) {
  // The time comes from the file system, not from the WAV contents. localtime_r fills the caller's
  // own struct, so no static buffer is shared.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  time_t when = st.st_mtime;
  return localtime_r(&when, &local) != nullptr;
}

std::string BaseNameOf(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
  // as the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  // Just the last extension goes: "a.b.wav" gives "a.b". A name whose last dot comes first, such
  // as ".wav", is kept whole, so the result is not empty for it.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Whether a title can hold the character: the card's code page has it, and
// it is not stored as the "\" that parts a stored title from its second
// title (the yen sign is that byte under Shift-JIS).
bool StorableChar(const std::string& ch) { return CanStoreInLegacy(ch) && ToLegacy(ch) != "\\"; }

// The text with each character a title cannot hold (StorableChar) replaced
// by "_" (a byte that is no UTF-8 counts as one character); `changed` is set
// when one was.
std::string StorableText(const std::string& utf8, bool& changed) {
  std::string kept;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence: 0xE3 has the top bits 1110 and so means
    // three bytes. A stray continuation byte such as 0x81 matches no pattern and counts as one.
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut off by the end of the text is taken one byte at a time; this also keeps the
    // next loop from reading past the end.
    if (i + n > utf8.size()) n = 1;
    // A byte that is no continuation (10xxxxxx) breaks the sequence. Setting n to 1 also ends this
    // loop, and the following bytes are then judged anew on their own.
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) n = 1;
    const std::string ch = utf8.substr(i, n);
    if (StorableChar(ch)) {
      kept += ch;
    } else {
      kept += '_';
      // The flag is set but not cleared here, so one flag can gather the result of several calls,
      // as ImportHandedOver does for its two texts.
      changed = true;
    }
    i += n;
  }
  return kept;
}

// Tells once, after an import, which files' recordings were titled with
// "_" in place of characters the card's code page cannot hold.
void SayReplacedTitles(const std::vector<std::string>& names) {
  if (!names.empty()) MessageBoxWithList(kMsgTitlesReplaced, names, MB_OK | MB_ICONINFORMATION);
}

bool EndsWithWav(const std::string& name) {
  // Keeps the substr start below from wrapping round for names shorter than the extension.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".wav";
}

// Cuts UTF-8 text to at most `bytes` without splitting a character.
void CutUtf8(std::string& text, size_t bytes) {
  if (text.size() <= bytes) return;
  // text[at] is the first byte to be dropped. While it is a continuation byte the cut would fall
  // inside a character, so it moves back to the lead byte. With a limit of 200 and a three-byte
  // character at 199 to 201, the text is cut to 199 bytes.
  size_t at = bytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
}

bool IsWriteProtectedTarget(CVoiceDrive* drive, CVoiceFolder* folder) {
  // The drive's own answer comes first. For a recorder it is also the last word; for other drives
  // the folder's path is checked as well. With neither a drive nor a folder the target counts as
  // writable.
  if (drive && drive->IsWriteProtected()) return true;
  if (drive && drive->IsRecorder()) return false;
  return folder && IsDriveWriteProtected(folder->GetPath(0));
}

// Encoder block sizes of a WAV import (16-bit values per call).
int ImportBlockValues(int kind, int mode) {
  switch (kind) {
    case kCodecAdpcm2: return 2040;
    case kCodecAdpcm1: return 2048;
    case kCodecG726: return 800;
    case kCodecTrc:
    // The division comes first and drops any part of a frame, so a block is a whole number of
    // frames, each standing for 160 values. With a frame size of 24, 528 bytes would give 22
    // frames and 3520 values.
    case kCodecTrcRecorder: return (mode == kModeSP ? 528 : 512) / TrcFormatOf(mode).frameSize * 160;
    case kCodecStrc:
    case kCodecStrcRecorder:
      return (mode == kModeFQ ? 512 : 528) / TrcFormatOf(mode).frameSize * 160;
    default: return 2048;
  }
}

}  // namespace

// ---- Export ----

int CConverter::HasSpaceForWav(const std::string& path, int rate, int bitsPerFrame, int /*channels*/, int ms) {
  // bitsPerFrame covers all channels together, which is why the channel count is not used. The
  // 64-bit product is formed before dividing by 1000, to keep precision without overflow. Three
  // seconds of 16-bit mono at 8000 Hz need 2 * 8000 * 3000 / 1000 + 46 = 48046 bytes, and the free
  // space must be greater than that.
  const int64_t needed = 46 + int64_t{bitsPerFrame / 8} * rate * std::max(ms, 0) / 1000;
  return static_cast<int64_t>(FreeBytesAt(path)) > needed ? 1 : 0;
}

std::string CConverter::UniqueWavName(const std::string& folder, const std::string& base) {
  // Tries "base.wav", then "base(1).wav", "base(2).wav" and so on. The name is merely found free,
  // not reserved, so the file has to be created by the caller.
  std::string name = base + ".wav";
  for (int n = 1; FileExists(folder + "/" + name); ++n) name = base + "(" + std::to_string(n) + ").wav";
  return name;
}

// Joins a three-digit position, the title and the date. Index 4, title "Memo" and 7 March 2005
// give "005Memo20050307.wav" in the Japanese interface and "005Memo07032005.wav" in the others; a
// recording without a year gives "005Memo-.wav".
std::string CConverter::MakeExportName(const CVoiceItem& item, int index, const std::string& folder) {
  const CVoiceInfo& info = item.m_info;
  std::string title = info.m_strTitle.empty() ? orv::LoadStr(kMsgUntitled) : info.m_strTitle;
  SanitizeFileName(title);
  // The cut follows the sanitizing, so it applies to the title as it will be used, and precedes
  // the joining, so the position and the date are kept in full.
  CutUtf8(title, kMaxExportBaseBytes);
  char prefix[16], date[32] = "-";
  std::snprintf(prefix, sizeof prefix, "%03d", index + 1);
  if (info.m_nYear != 0) {
    if (g_nUiLanguage == kUiJapanese)
      std::snprintf(date, sizeof date, "%04d%02d%02d", info.m_nYear, info.m_nMonth, info.m_nDay);
    else
      std::snprintf(date, sizeof date, "%02d%02d%04d", info.m_nDay, info.m_nMonth, info.m_nYear);
  }
  return UniqueWavName(folder, prefix + title + date);
}

// Decodes one recording block by block into a WAV file, converting when the target format differs.
// Returns 1 when the file was written, and also when the user chose to keep an existing file
// (m_bSkippedExisting tells them apart); 0 means failure or cancel, which ends a caller's batch.
// `seconds` counts only when `limited` is set.
int CConverter::ExportToWav(const std::string& path, CVoiceItem& item, int rate, int bitsPerFrame, int channels,
                            int append, int limited, int seconds) {
  // The space check needs the length that will be written: the limit if there is one, else the
  // length of the recording in milliseconds.
  const int ms = limited ? seconds * 1000 : item.m_info.m_nLength;
  if (!HasSpaceForWav(path, rate, bitsPerFrame, channels, ms)) {
    ShowErrorMessage(kMsgNoSpace);
    return 0;
  }
  // A codec the caller has already created is used and left for the caller to release. A pair made
  // here is released on every way out through `release`.
  const bool ownPair = !m_pSourceCodec;
  if (ownPair) CreateCodecPair(StreamKind(item.m_info.m_nCodecKind, item), m_pSourceCodec, m_pSourceStream);
  auto release = [this, ownPair] {
    if (ownPair) {
      m_pSourceCodec.reset();
      m_pSourceStream.reset();
    }
  };
  // The channel count is checked here because the code below divides by it.
  if (!m_pSourceCodec || !m_pSourceStream || channels < 1 || !m_pSourceCodec->InitDecoder(item.m_info.m_nMode)) {
    release();
    return 0;
  }
  CVoiceStream& stream = *m_pSourceStream;
  // Init has to come before the converter is chosen, since it returns the rate at which this
  // recording decodes.
  const int recordingRate = stream.Init(item);
  const int outBits = bitsPerFrame / channels;
  const int decodedChannels = ChannelsOf(item.m_info.m_nCodecKind);
  std::unique_ptr<CPcmConverter> converter;
  // Decoded samples are 16-bit. Without a converter they go to the file unchanged, so rate, sample
  // size and channel count must all match.
  if (recordingRate != rate || outBits != 16 || decodedChannels != channels) {
    converter = std::make_unique<CPcmConverter>();
    converter->Setup(recordingRate, decodedChannels, 16, rate, channels, outBits);
  }
  if (!stream.StartRead(0)) {
    release();
    return 0;
  }
  // The progress total: the data of every file of the chain.
  int64_t total = 0;
  if (item.m_pFolder) {
    int number = item.m_nNumber;
    // A long recording can be spread over several numbered files, each naming the next; 0 ends the
    // chain.
    for (int links = 0; number != 0 && links < kMaxChainLinks; ++links) {
      CVoiceInfo info;
      item.m_pFolder->GetInfo(number, info);
      total += std::max(info.m_nDataSize, 0);
      number = info.m_nNextFile;
    }
  }
  // The total is the divisor of the percentage below and so must not be 0.
  if (total == 0) total = 1;
  if (!append && FileExists(path)) {
    // The new file replaces the old one only once it is complete, so the
    // old one stays in place until then and whatever happens.
    switch (ConfirmOverwrite(path)) {
      case IDYES: m_bReplacedExisting = 1; break;
      case IDNO:
        stream.Close();
        release();
        // Keeping the old file counts as success, so a batch goes on with its next recording. The
        // caller reads this flag to leave the file list alone.
        m_bSkippedExisting = 1;
        return 1;
      default:
        stream.Close();
        release();
        return 0;
    }
  }
  CWaveFile wave;
  enum { kGoing, kEnded, kReadError, kWriteError, kCancelled } state = kGoing;
  int message = 0;
  if (!wave.Create(path, rate, bitsPerFrame, channels, append)) {
    // No return here: with the state no longer kGoing the read loop is passed over, and the common
    // clean-up below closes the stream and shows the message.
    state = kWriteError;
    message = MessageForLastError(kMsgConvertError);
  }
  // The limit in bytes of output, not of coded input: 5 seconds of 16-bit mono at 8000 Hz are 2 *
  // 8000 * 5 = 80000 bytes.
  const int64_t limit = int64_t{bitsPerFrame / 8} * rate * seconds;
  std::vector<uint8_t> block(kStreamBuffer);
  std::vector<int16_t> decoded(kSampleBuffer);
  std::vector<int16_t> converted;
  if (converter) {
    // How many values come out for one decoded value. From 8000 Hz mono to 44100 Hz stereo that is
    // 5.5125 * 2 = 11.025, so the buffer needs about 485100 values for 44000 decoded ones. A ratio
    // below 1 is raised to 1, and 64 values are kept spare.
    const double ratio = static_cast<double>(rate) / std::max(recordingRate, 1) * channels / decodedChannels;
    converted.resize(static_cast<size_t>(kSampleBuffer * std::max(ratio, 1.0)) + 64);
  }
  int64_t readCount = 0, written = 0;
  try {
    while (state == kGoing) {
      const int got = stream.Read(block.data(), 0);
      if (got < 0) {
        state = kReadError;
        break;
      }
      // A limited export ends before the whole chain is read, so its share of the total would say
      // little and the bar is not moved.
      if (!limited) {
        readCount += got;
        GetProgress().SetPos(static_cast<int>(readCount * 100 / total));
      }
      if (got == 0) {
        state = kEnded;
        break;
      }
      // Decode returns a number of 16-bit values, hence the factor 2 for bytes. After conversion
      // the size of a value follows outBits: one byte at 8 bits, two at 16.
      int count = m_pSourceCodec->Decode(block.data(), decoded.data(), got);
      const void* out = decoded.data();
      int64_t bytes = int64_t{count} * 2;
      if (converter && count > 0) {
        count = converter->Convert(decoded.data(), converted.data(), count);
        out = converted.data();
        bytes = int64_t{count} * (outBits / 8);
      }
      // Cuts the last block to fit: with a limit of 80000 and 79000 bytes written, a block of 4000
      // is cut to 1000.
      if (limited) bytes = std::min(bytes, limit - written);
      if (bytes > 0 && wave.Write(out, static_cast<int>(bytes)) != bytes) {
        state = kWriteError;
        message = MessageForLastError(kMsgConvertError);
        break;
      }
      written += bytes;
      // The limit is tested before cancel, so an export that has just reached its full length
      // still counts as complete.
      if (limited && written >= limit) state = kEnded;
      else if (GetProgress().CheckCancel()) state = kCancelled;
    }
  } catch (...) {
    // The path "@" stands for a recorder rather than a mounted drive; its running transfer has to
    // be broken off before the stream is closed.
    if (item.m_strPath == "@") RecorderTransfer().Abort();
    state = kReadError;
    message = MessageForFailure(std::current_exception());
  }
  stream.Close();
  // Only a complete run is finished. A failure at this last step turns success into a write error,
  // so the file is then dropped like any other failed one.
  if (state == kEnded && !wave.FinishWrite()) {
    state = kWriteError;
    message = MessageForLastError(kMsgConvertError);
  }
  if (state == kEnded) {
    if (!limited) GetProgress().SetPos(100);
    release();
    return 1;
  }
  // Nothing of this export stays: the new file (with an appended one's old
  // samples) is removed; the file there is as it was.
  wave.Close();
  CloseProgress();
  release();
  // A cancelled export falls through both tests and ends without a message.
  if (state == kReadError) ShowErrorMessage(message ? message : kMsgConvertError);
  else if (state == kWriteError) ShowErrorMessage(message);
  return 0;
}

int CConverter::AskExportRates(const VoiceRows& rows, const std::string& wavFolder) {
  // Marks which rate slots occur among the selected recordings, so the choice can be offered for
  // those. The marks of an earlier export are cleared first.
  m_rates.present.fill(0);
  for (const VoiceRow& row : rows) {
    if (!row.folder) continue;
    CVoiceInfo info;
    row.folder->GetInfo(row.number, info);
    m_rates.present[static_cast<size_t>(RateSlotOf(info.m_nMode))] = 1;
  }
  RateRequest request;
  request.rowCount = static_cast<int>(rows.size());
  request.present = m_rates.present;
  if (rows.size() == 1 && rows[0].folder) {
    // This is a reference to the host's own current item, so a single selected recording becomes
    // the current one even if the user then cancels the choice.
    CVoiceItem& current = ConverterHost().CurrentItem();
    current.m_pFolder = rows[0].folder;
    current.m_nNumber = rows[0].number;
    rows[0].folder->GetInfo(rows[0].number, current.m_info);
    request.proposedName = MakeExportName(current, rows[0].position, wavFolder);
  }
  RateChoice choice;
  if (!ConversionChooser().ChooseExportRates(request, choice)) return 0;
  m_rates.rates = choice.rates;
  m_rates.bits = choice.bits;
  // The chosen name is kept for a single recording; with several, ExportSelectedToWav makes a name
  // for each. The extension is recognised in any case, so "memo.WAV" does not become
  // "memo.WAV.wav".
  if (rows.size() == 1) {
    m_strExportName = choice.name;
    if (!EndsWithWav(m_strExportName)) m_strExportName += ".wav";
  }
  return 1;
}

// Exports the selected recordings one after another and stops at the first failure or cancel;
// files completed before that stay. An empty selection is a success with nothing done.
int CConverter::ExportSelectedToWav() {
  m_nProcessed = 0;
  IConverterHost& host = ConverterHost();
  ConverterWaitCursor wait;
  const VoiceRows rows = host.SelectedMainRows();
  const int n = static_cast<int>(rows.size());
  if (n == 0) return 1;
  if (IsDriveWriteProtected(host.PcTreeFolder())) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  if (host.CheckUnsupportedSelected()) return 0;
  const std::string wavFolder = host.WaveListFolder();
  if (!AskExportRates(rows, wavFolder)) return 0;
  CVoiceItem item;
  item.m_pFolder = host.MainFolder();
  if (CVoiceDrive* drive = host.MainDrive()) item.m_strPath = drive->GetRootPath();
  OpenProgress(1);
  m_progress->SetTitle(orv::LoadStr(kMsgTransferTitle));
  m_progress->SetMessage(orv::LoadStr(kMsgExporting));
  m_progress->SetRange(0, 100);
  m_progress->SetCountRange(0, n);
  for (int i = 0; i < n; ++i) {
    const VoiceRow& row = rows[static_cast<size_t>(i)];
    GetProgress().SetCountPos(i);
    item.m_pFolder = row.folder;
    item.m_nNumber = row.number;
    // The item is reused for every row. Clearing it keeps details of the previous recording out
    // when a row has no folder to read from.
    item.m_info = CVoiceInfo();
    if (row.folder) row.folder->GetInfo(row.number, item.m_info);
    std::string name = n == 1 ? m_strExportName : MakeExportName(item, i, wavFolder);
    // Needed for the name the user typed, which has not passed through MakeExportName.
    SanitizeFileName(name);
    const std::string path = wavFolder + "/" + name;
    // With the pair created here, ExportToWav does not take ownership of it, and this loop
    // releases it after each recording. A new pair is needed each time because the codec kind can
    // differ between rows.
    CreateCodecPair(StreamKind(item.m_info.m_nCodecKind, item), m_pSourceCodec, m_pSourceStream);
    const int channels = ChannelsOf(item.m_info.m_nCodecKind);
    const size_t slot = static_cast<size_t>(RateSlotOf(item.m_info.m_nMode));
    // ExportToWav sets these flags but does not clear them, so they must be reset for each file.
    m_bSkippedExisting = m_bReplacedExisting = 0;
    if (!ExportToWav(path, item, m_rates.rates[slot], m_rates.bits[slot] * channels, channels, 0, 0, 5)) {
      CloseProgress();
      ReleaseCodecs();
      return 0;
    }
    // A recording whose existing file was kept is counted too.
    ++m_nProcessed;
    ReleaseCodecs();
    // The list already has a row for a replaced file. It is taken out before the file is added
    // again, so the file is not listed twice.
    if (m_bReplacedExisting) host.RemoveWaveRow(name);
    if (!m_bSkippedExisting) host.AddWaveFile(path);
  }
  GetProgress().SetPos(100);
  GetProgress().SetCountPos(n);
  orv::Clock().SleepMs(200);
  CloseProgress();
  return 1;
}

int CConverter::ExportCurrentToWav(const std::string& path) {
  IConverterHost& host = ConverterHost();
  ConverterWaitCursor wait;
  if (FileExists(path)) {
    // Protection is lifted first so that the old file can be removed. Once it is gone, ExportToWav
    // finds nothing at this path and does not ask about overwriting.
    SetFileProtected(path, 0);
    ::unlink(path.c_str());
  }
  CVoiceItem& item = host.CurrentItem();
  CreateCodecPair(StreamKind(item.m_info.m_nCodecKind, item), m_pSourceCodec, m_pSourceStream);
  if (!m_pSourceStream) {
    ReleaseCodecs();
    return 0;
  }
  OpenProgress(0);
  m_progress->SetTitle(orv::LoadStr(kMsgTitle));
  m_progress->SetMessage(orv::LoadStr(kMsgExportingCurrent));
  m_progress->SetRange(0, 100);
  // The export keeps the rate of the recording's own mode, at 16 bits and with its own channels.
  const int rate = m_pSourceStream->ModeToRate(item.m_info.m_nMode);
  const int channels = ChannelsOf(item.m_info.m_nCodecKind);
  if (!ExportToWav(path, item, rate, 16 * channels, channels, 0, 0, 5)) {
    CloseProgress();
    ReleaseCodecs();
    return 0;
  }
  GetProgress().SetPos(100);
  orv::Clock().SleepMs(200);
  CloseProgress();
  ReleaseCodecs();
  return 1;
}

// ---- Import ----

std::string CConverter::RateText(int rate) {
  // Drops a zero ending in the largest step that fits: 8000 gives "8", 44100 gives "441", 22050
  // gives "2205" and 11025 stays as it is. The text is a label and cannot be turned back into a
  // rate.
  int shown = rate;
  if (rate % 1000 == 0) shown = rate / 1000;
  else if (rate % 100 == 0) shown = rate / 100;
  else if (rate % 10 == 0) shown = rate / 10;
  return std::to_string(shown);
}

std::string CConverter::ImportTitleText(int year, int month, int day, int rate, int bits) {
  char text[96];
  // A file of 7 March 2005 at 44100 Hz and 16 bits gives "FromWAV_20050307_441_16".
  std::snprintf(text, sizeof text, "FromWAV_%04d%02d%02d_%s_%d", year, month, day, RateText(rate).c_str(), bits);
  return text;
}

int CConverter::HasSpaceForImport(CVoiceItem& item, int ms) {
  // The size of the coded data depends on codec and mode, so the target stream works it out; it
  // must have been created and initialised before this call.
  if (!m_pTargetStream) return 0;
  const int64_t needed = m_pTargetStream->SizeForMs(ms);
  int64_t free;
  // A recorder reports its space in kilobytes through the transfer. For a drive it is measured at
  // the folder, or at the drive's root when there is no folder.
  if (item.m_strPath == "@") free = RecorderTransfer().GetFreeKBytes() * 1024;
  else free = static_cast<int64_t>(FreeBytesAt(item.m_pFolder ? item.m_pFolder->GetPath(0) : item.m_strPath));
  return free > needed ? 1 : 0;
}

// Codes one WAV file into the recording `number`, which the caller has already allocated, and
// enters it in the folder. The caller sets the codec kind and titles, and the mode too unless
// modeFromRate is set. Returns 1 on success and for a file skipped for its date
// (m_bSkippedByDate); the progress window then stays open for the caller. On 0 it has been closed
// and the codecs released.
int CConverter::ConvertWavToRecording(const std::string& wavPath, CVoiceItem& item, int number, int modeFromRate,
                                      int keepChannels) {
  auto fail = [this](bool closeProgress) {
    if (closeProgress) CloseProgress();
    ReleaseCodecs();
    return 0;
  };
  CWaveFile wave;
  int fileChannels = 0;
  if (!wave.GetFormat(wavPath, fileChannels)) {
    ShowWaveRefusal(wave);
    return fail(true);
  }
  int kind = item.m_info.m_nCodecKind;
  // The codec follows the file's channels: a stereo file moves kCodecTrc to kCodecStrc unless
  // keepChannels is set, and a mono file moves the recorder's stereo kind to its mono one. This
  // must be settled before StreamKind and before the codec pair is created.
  if (kind == kCodecTrc && !keepChannels && fileChannels == 2) kind = kCodecStrc;
  if (kind == kCodecStrcRecorder && fileChannels == 1) kind = kCodecTrcRecorder;
  kind = StreamKind(kind, item);
  item.m_info.m_nCodecKind = kind;
  CreateCodecPair(kind, m_pTargetCodec, m_pTargetStream);
  if (!m_pTargetCodec || !m_pTargetStream) return fail(true);

  std::tm date{};
  if (!FileDate(wavPath, date)) return fail(true);
  CVoiceInfo& info = item.m_info;
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  info.m_nYear = date.tm_year + 1900;
  info.m_nMonth = date.tm_mon + 1;
  info.m_nDay = date.tm_mday;
  info.m_nHour = date.tm_hour;
  info.m_nMinute = date.tm_min;
  info.m_nSecond = date.tm_sec;
  info.m_bProtected = 0;
  // A file dated outside 1980 to 2099 is passed over before anything is written. It returns 1, so
  // a batch carries on, and the caller learns of it through the flag.
  if (info.m_nYear != 0 && (info.m_nYear < 1980 || info.m_nYear > 2099)) {
    m_bSkippedByDate = 1;
    ReleaseCodecs();
    return 1;
  }

  int64_t dataOffset = 0, dataSize = 0;
  int rate = 0, bits = 0, channels = 0, ms = 0;
  // Only PCM of 8 or 16 bits with some audio can be coded; anything else
  // is refused before a recording is begun.
  if (!wave.GetDataInfo(wavPath, dataOffset, dataSize) || !wave.Open(wavPath, rate, bits, channels, ms)) {
    ShowWaveRefusal(wave);
    return fail(true);
  }
  // An empty data part makes no recording. From here on dataSize is above 0, which the percentage
  // in the loop relies on as its divisor.
  if (dataSize <= 0) {
    ShowErrorMessage(kMsgWaveUnusable);
    return fail(true);
  }
  info.m_nLength = ms;
  item.m_nNumber = number;
  // Number, length and mode are filled in before Init below, which receives the whole item and
  // returns the rate the recording will have. That rate then decides whether the input has to be
  // converted.
  if (modeFromRate) info.m_nMode = m_pTargetStream->RateToMode(rate);
  const int mode = info.m_nMode;
  const int targetChannels = ChannelsOf(kind);
  const int recordingRate = m_pTargetStream->Init(item);
  const bool convert = !(recordingRate == rate && bits == 16 && channels == targetChannels);
  if (!HasSpaceForImport(item, ms)) {
    ShowErrorMessage(kMsgNoSpace);
    return fail(true);
  }
  std::unique_ptr<CPcmConverter> converter;
  double step = 1;
  if (convert) {
    converter = std::make_unique<CPcmConverter>();
    // The step is used below as input frames per output frame: about 5.5 from 44100 Hz to 8000 Hz,
    // and 0.5 from 8000 Hz to 16000 Hz.
    step = converter->Setup(rate, channels, bits, recordingRate, targetChannels, 16);
  }
  if (!m_pTargetCodec->InitEncoder(mode) || !m_pTargetStream->StartWrite()) return fail(true);

  const int blockValues = ImportBlockValues(kind, mode);
  conv::BlockWriter writer(*m_pTargetCodec, *m_pTargetStream, kind, mode, blockValues);
  // Input per read: what makes at least one block of output, and no less
  // than 32 KB, so that an hour is not read in tiny pieces.
  const int frameBytes = bits / 8 * channels;
  const int outFrames = blockValues / targetChannels;
  // For 16-bit stereo at 44100 Hz going to 8000 Hz mono in blocks of 2048 values, one block takes
  // 5.5125 * 2048 = 11289 frames. 32 KB are 8192 frames of 4 bytes, so the larger number, 11289,
  // is read.
  const int wanted = std::max(convert ? static_cast<int>(step * outFrames) : outFrames, kImportReadBytes / frameBytes);
  // Never more than the file holds: a short file gets a short buffer.
  const int64_t dataFrames = dataSize / frameBytes + 1;
  // dataFrames is at least 1 because of the 1 added to it, so the lower bound of the clamp does
  // not exceed the upper one. Reads are in whole frames, which keeps the channels in step from one
  // read to the next.
  const int inFrames = static_cast<int>(std::clamp<int64_t>(wanted, 1, std::min<int64_t>(CPcmConverter::kMaxSamples, dataFrames)));
  const int readBytes = inFrames * frameBytes;
  std::vector<uint8_t> input(static_cast<size_t>(2 * readBytes + 16));
  // A step below 1 yields more frames than it takes: at 0.5 the output is twice the input. A
  // larger step is treated as 1, so the buffer is not smaller than the input. It stays empty
  // without conversion, as the input then goes straight to the writer.
  std::vector<int16_t> output(
      convert ? static_cast<size_t>((inFrames / std::min(converter->GetStep(), 1.0) + 64) * targetChannels) : 0);
  enum { kGoing, kEnded, kReadError, kWriteError, kCancelled } state = kGoing;
  int message = kMsgConvertError;
  int64_t readTotal = 0;
  try {
    while (state == kGoing) {
      const int got = wave.Read(input.data(), readBytes);
      if (got < 0) {
        state = kReadError;
        break;
      }
      readTotal += got;
      if (got < 1) {
        // At the end of the input the writer is flushed, so values it still holds, too few for a
        // full block, are written as well. Total() is read after this.
        state = writer.Flush() ? kEnded : kWriteError;
        break;
      }
      const int16_t* pcm = reinterpret_cast<const int16_t*>(input.data());
      int count = got / 2;
      if (converter) {
        count = converter->Convert(input.data(), output.data(), got / 2);
        pcm = output.data();
      }
      if (!writer.Push(pcm, count)) {
        state = kWriteError;
        break;
      }
      GetProgress().SetPos(static_cast<int>(readTotal * 100 / dataSize));
      if (GetProgress().CheckCancel()) state = kCancelled;
    }
  } catch (...) {
    if (item.m_strPath == "@") RecorderTransfer().Abort();
    // An exception from the writing side ends up here too. Using kReadError keeps its message,
    // since the message of a kWriteError is replaced below.
    state = kReadError;
    message = MessageForFailure(std::current_exception());
  }
  if (state == kWriteError) message = MessageForLastError(kMsgConvertError);
  if (state == kEnded) {
    GetProgress().SetPos(100);
    const int64_t total = writer.Total();
    const int header = IsHeaderless(kind) ? 0 : 512;
    info.m_nHeaderSize = header;
    // For kCodecAdpcm2 the stored data size includes the header, for the other kinds it does not:
    // 10000 coded bytes behind a 512-byte header are stored as 10512 or as 10000. The chain's
    // bytes include the header in either case.
    info.m_nDataSize = static_cast<int>(kind == kCodecAdpcm2 ? total + header : total);
    info.m_nChainBytes = total + header;
    // Marks the recording as the last link; ExportToWav stops following a chain at 0.
    info.m_nNextFile = 0;
    wave.Close();
    // The recording is finished first and entered in the folder after that, so a failed finish
    // leaves no entry behind. A kCodecG726 recording is not entered here.
    if (!m_pTargetStream->Finish()) {
      state = kWriteError;
      message = MessageForLastError(kMsgConvertError);
    } else if (kind == kCodecG726 || !item.m_pFolder || item.m_pFolder->AddEntry(number, info, 0)) {
      ReleaseCodecs();
      return 1;
    } else {
      state = kWriteError;
      message = 0;  // the folder said why
    }
  }
  CloseProgress();
  // Must come before fail(), which releases the codecs and with them this stream. The partly
  // written recording is removed after errors and after a cancel alike.
  m_pTargetStream->Delete();
  wave.Close();
  if (state != kCancelled && message) ShowErrorMessage(message);
  return fail(false);
}

// Imports the WAV files selected in the list into the open folder, stopping at the first failure
// or cancel. Recordings made before that stay, and the notice about replaced characters is given
// on that way out as well.
int CConverter::ImportWavFiles() {
  m_nProcessed = 0;
  IConverterHost& host = ConverterHost();
  ConverterWaitCursor wait;
  const std::vector<std::string> files = host.SelectedWaveFiles();
  const int n = static_cast<int>(files.size());
  if (n == 0) return 1;
  CVoiceFolder* folder = host.MainFolder();
  CVoiceDrive* drive = host.MainDrive();
  if (!folder || !drive) return 0;
  CVoiceItem item;
  item.m_pFolder = folder;
  item.m_strPath = drive->GetRootPath();
  item.m_info.m_bStaged = 0;
  if (IsWriteProtectedTarget(drive, folder)) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  const bool recorder = item.m_strPath == "@";
  const int useCodec = host.UseCodec();
  int kind = 0;
  if (recorder) {
    // A recorder fixes the codec by its type; for other drives the user is asked, from among the
    // codecs in use.
    kind = drive->GetRecorderType();
  } else if ((useCodec & 7) == 0) {
    // No codec to write with: the user is told where to choose one.
    ShowErrorMessage(kMsgNoCodecInUse);
    return 0;
  } else if (!AskTargetFormat(useCodec, 1, kind)) {
    return 0;
  }
  if (recorder && (kind == kCodecTrcRecorder || kind == kCodecStrcRecorder) && folder->GetNumber() == 4) return 0;
  m_pLimit = CreateCopyLimitCheck();
  m_pLimit->Init(drive, kind, KindCounts());
  // Files whose recordings got "_" for characters the card cannot hold; the
  // user hears of them once, however the import ends.
  std::vector<std::string> replaced;
  // The list is captured by reference, so a call from inside the loop reports the titles gathered
  // up to then. The 0 it returns is the result of the whole import.
  auto end = [this, &replaced] {
    CloseProgress();
    m_pLimit.reset();
    ReleaseCodecs();
    SayReplacedTitles(replaced);
    return 0;
  };
  if (!m_pLimit->CheckFolderNumber(folder->GetNumber())) return end();
  OpenProgress(1);
  const int text = ImportProgressText(kind, drive->GetKind(), useCodec);
  m_progress->SetMessage(text ? orv::LoadStr(text) : std::string());
  m_progress->SetTitle(orv::LoadStr(kMsgTransferTitle));
  m_progress->SetRange(0, 100);
  m_progress->SetCountRange(0, n);
  m_bSkippedByDate = 0;
  for (int i = 0; i < n; ++i) {
    const std::string& path = files[static_cast<size_t>(i)];
    GetProgress().SetCountPos(i);
    // One WAV file can need several stored files, so the limit check below is given the pieces and
    // not simply one. A count of 0 means that the file cannot be used.
    const int pieces = CountG726Pieces(path, kind);
    if (pieces == 0) {
      CWaveFile wave;
      int ms = 0;
      // Called for its failure: it leaves the reason in `wave`, from which the message is then
      // taken.
      wave.GetInfo(path, ms);
      ShowWaveRefusal(wave);
      return end();
    }
    // Checked again for each file, because the number of stored files grows as the import goes on.
    if (!m_pLimit->CheckFileCount(folder->GetStoredCount(), pieces, kMsgNoNumber) || !m_pLimit->IsAllowed())
      return end();
    const int number = folder->AllocateNumber();
    if (number <= 0) {
      ShowErrorMessage(kMsgNoNumber);
      return end();
    }
    std::tm date{};
    CWaveFile wave;
    int rate = 0, bits = 0, channels = 0, ms = 0;
    if (!FileDate(path, date)) return end();
    // Opened here for the rate and bits that go into the generated title. ConvertWavToRecording
    // opens the file again itself.
    if (!wave.Open(path, rate, bits, channels, ms)) {
      ShowWaveRefusal(wave);
      return end();
    }
    wave.Close();
    bool renamed = false;
    const std::string base = StorableText(BaseNameOf(path), renamed);
    const std::string generated =
        ImportTitleText(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, rate, bits);
    CVoiceInfo& info = item.m_info;
    // Set again for every file: ConvertWavToRecording changes the kind in the item for a stereo
    // file, and the next file may be mono.
    info.m_nCodecKind = kind;
    info.m_strTitle2.clear();
    info.m_strReading.clear();
    // In the Japanese interface the generated text is the title and the file name its reading; in
    // the others the file name is the title and the generated text the second title. Fields left
    // over from the previous file were cleared above.
    if (g_nUiLanguage == kUiJapanese) {
      info.m_strTitle = generated;
      info.m_strReading = base;
      info.m_nReadingMark = ReadingMarkFor(kMarkJapanese);
    } else {
      info.m_strTitle = base;
      info.m_strTitle2 = generated;
      info.m_nReadingMark = kMarkNone;
    }
    // The warning is given once, at the first file; declining it ends the import.
    if (i == 0 && (kind == kCodecTrc || kind == kCodecStrc) && !WarnBeforeTrc(drive->GetKind(), kind, useCodec))
      return end();
    // A file skipped for its date made no recording to name.
    const int skippedBefore = m_bSkippedByDate;
    // Cleared so that after the call the flag speaks for this file alone. The earlier value is
    // merged back below: if file 1 was skipped and file 2 was not, 0 | 1 still leads to the notice
    // at the end.
    m_bSkippedByDate = 0;
    if (!ConvertWavToRecording(path, item, number, 1, 0)) return end();
    if (renamed && !m_bSkippedByDate) replaced.push_back(path.substr(path.find_last_of('/') + 1));
    m_bSkippedByDate |= skippedBefore;
    ++m_nProcessed;
  }
  GetProgress().SetPos(100);
  GetProgress().SetCountPos(n);
  orv::Clock().SleepMs(200);
  CloseProgress();
  ReleaseCodecs();
  m_pLimit.reset();
  if (m_bSkippedByDate) orv::ShowMessageBoxId(kMsgSkippedByDate, MB_OK | MB_ICONINFORMATION);
  SayReplacedTitles(replaced);
  return 1;
}

int CConverter::ImportLibraryWave(const std::string& path, int kind, int channels, int mode,
                                  const std::string& text1, const std::string& text2) {
  // Passing true marks a single file: its title is the second text outside the Japanese interface,
  // and its channels do not change the codec in ConvertWavToRecording.
  return ImportHandedOver({path}, kind, channels, mode, {text1}, {text2}, true);
}

int CConverter::ImportLibraryWaveList(const std::vector<std::string>& paths, int kind, int channels, int mode,
                                      const std::vector<std::string>& texts1,
                                      const std::vector<std::string>& texts2) {
  return ImportHandedOver(paths, kind, channels, mode, texts1, texts2, false);
}

int CConverter::ImportHandedOver(const std::vector<std::string>& paths, int kind, int channels, int mode,
                                 const std::vector<std::string>& texts1, const std::vector<std::string>& texts2,
                                 bool single) {
  IConverterHost& host = ConverterHost();
  ConverterWaitCursor wait;
  // A copy, so the host's current item keeps its own details while this one is filled anew for
  // each file.
  CVoiceItem item = host.CurrentItem();
  CVoiceFolder* folder = item.m_pFolder;
  CVoiceDrive* drive = host.CurrentDrive();
  if (!folder) return 0;
  if (IsWriteProtectedTarget(drive, folder)) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  const int driveKind = drive ? drive->GetKind() : kDriveFixed;
  const int useCodec = host.UseCodec();
  m_pLimit = CreateCopyLimitCheck();
  m_pLimit->Init(drive, kind, KindCounts());
  // The texts handed over (often the names of the files they were made
  // from) whose characters the card cannot hold got "_"; said once.
  std::vector<std::string> replaced;
  auto end = [this, &replaced] {
    CloseProgress();
    m_pLimit.reset();
    ReleaseCodecs();
    SayReplacedTitles(replaced);
    return 0;
  };
  if (!m_pLimit->CheckFolderNumber(folder->GetNumber())) return end();
  // An empty list is a success. Just the limit check has been created by now, so nothing else is
  // cleaned up.
  if (paths.empty()) {
    m_pLimit.reset();
    return 1;
  }
  if (item.m_strPath == "@" && (kind == kCodecTrcRecorder || kind == kCodecStrcRecorder) && folder->GetNumber() == 4)
    return end();
  OpenProgress(single ? 0 : 1);
  m_progress->SetTitle(orv::LoadStr(kMsgTitle));
  m_progress->SetMessage(orv::LoadStr(kMsgSaving));
  m_progress->SetRange(0, 100);
  m_progress->SetCountRange(0, static_cast<int>(paths.size()));
  int done = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Once some files are stored, a different text is used, as the list has then been taken over
    // in part.
    const int tooMany = done ? kMsgNoNumberLater : kMsgNoNumber;
    const int pieces = CountG726Pieces(paths[i], kind);
    if (pieces == 0) {
      CWaveFile wave;
      int ms = 0;
      wave.GetInfo(paths[i], ms);
      ShowWaveRefusal(wave);
      return end();
    }
    if (!m_pLimit->CheckFileCount(folder->GetStoredCount(), pieces, tooMany) || !m_pLimit->IsAllowed()) return end();
    const int number = folder->AllocateNumber();
    if (number <= 0) {
      ShowErrorMessage(tooMany);
      return end();
    }
    if (channels == 2 && kind == kCodecTrc) kind = kCodecStrc;
    // A new recording: nothing of the recording the window shows is taken
    // along, only the texts handed over.
    CVoiceInfo& info = item.m_info;
    info = CVoiceInfo();
    info.m_nCodecKind = kind;
    info.m_nMode = mode;
    // A list of texts shorter than the list of files is allowed; the missing ones count as empty.
    // The conditional makes a temporary string, which lives as long as this reference.
    const std::string& givenFirst = i < texts1.size() ? texts1[i] : std::string();
    const std::string& givenSecond = i < texts2.size() ? texts2[i] : std::string();
    bool renamed = false;
    const std::string first = StorableText(givenFirst, renamed);
    const std::string second = StorableText(givenSecond, renamed);
    // One file brings the save sheet's names (the title second); a list
    // brings a title and a second text per file (the speech library's
    // document names and study pairs).
    if (g_nUiLanguage == kUiJapanese) {
      info.m_strTitle = first;
      info.m_strReading = second;
      // The mark is set for a single file that really has a reading; for a list it keeps the
      // default of the cleared info.
      if (single && !second.empty()) info.m_nReadingMark = ReadingMarkFor(kMarkJapanese);
    } else if (single) {
      info.m_strTitle = second;
      info.m_strTitle2 = first;
    } else {
      info.m_strTitle = first;
      info.m_strTitle2 = second;
    }
    if (i == 0 && (kind == kCodecTrc || kind == kCodecStrc) && !WarnBeforeTrc(driveKind, kind, useCodec))
      return end();
    // The mode comes from the caller and not from the file's rate.
    if (!ConvertWavToRecording(paths[i], item, number, 0, single ? 1 : 0)) return end();
    if (renamed) {
      // Named by its title as handed over: the save sheet's comes second.
      const std::string& title = single ? givenSecond : givenFirst;
      // If the title itself is empty, the other text names the recording in the notice.
      replaced.push_back(title.empty() ? (single ? givenFirst : givenSecond) : title);
    }
    ++done;
    GetProgress().SetPos(100);
    GetProgress().SetCountPos(static_cast<int>(i) + 1);
  }
  CloseProgress();
  m_pLimit.reset();
  ReleaseCodecs();
  SayReplacedTitles(replaced);
  return 1;
}

int CConverter::SaveWavToCurrent(const std::string& path) {
  IConverterHost& host = ConverterHost();
  ConverterWaitCursor wait;
  // The copy keeps the codec kind, mode and texts of the current recording. As
  // ConvertWavToRecording is called without modeFromRate, the new one is coded in the same mode
  // under a number of its own.
  CVoiceItem item = host.CurrentItem();
  if (!item.m_pFolder) return 0;
  OpenProgress(0);
  m_progress->SetTitle(orv::LoadStr(kMsgTitle));
  m_progress->SetMessage(orv::LoadStr(kMsgSaving));
  m_progress->SetRange(0, 100);
  const int number = item.m_pFolder->AllocateNumber();
  if (number <= 0) {
    ShowErrorMessage(host.IsWaveEditorOpen() ? kMsgNoNumberEditor : kMsgNoNumber);
    ReleaseCodecs();
    CloseProgress();
    return 0;
  }
  // On failure ConvertWavToRecording has already released the codecs.
  if (!ConvertWavToRecording(path, item, number, 0, 0)) {
    CloseProgress();
    return 0;
  }
  GetProgress().SetPos(100);
  CloseProgress();
  ReleaseCodecs();
  return 1;
}

int CConverter::ResampleWavFile(const std::string& source, const std::string& target, int rate, int bits,
                                int channels) {
  CWaveFile in, out;
  int64_t dataOffset = 0, dataSize = 0;
  int inRate = 0, inBits = 0, inChannels = 0, ms = 0;
  // The wanted format and the source are both checked before the target is created, so a source
  // that cannot be read leaves the target path untouched.
  if (channels < 1 || bits < 8 || !in.GetDataInfo(source, dataOffset, dataSize) ||
      !in.Open(source, inRate, inBits, inChannels, ms))
    return 0;
  if (!out.Create(target, rate, bits * channels, channels, 0)) return 0;
  const bool same = rate == inRate && bits == inBits && channels == inChannels;
  std::unique_ptr<CPcmConverter> converter;
  int64_t needed = dataSize + dataOffset;
  double ratio = 1;
  if (!same) {
    converter = std::make_unique<CPcmConverter>();
    converter->Setup(inRate, inChannels, inBits, rate, channels, bits);
    // Ratio of output bytes to input bytes. From 44100 Hz stereo to 8000 Hz mono, both 16-bit, it
    // is 0.1814 * 0.5, so 1000000 bytes become about 90700. The source's data offset is added as
    // an allowance for the header.
    ratio = static_cast<double>(rate) / inRate * bits / inBits * channels / inChannels;
    needed = static_cast<int64_t>(static_cast<double>(dataSize) * ratio) + dataOffset;
  }
  if (static_cast<int64_t>(FreeBytesAt(target)) <= needed) return 0;
  OpenProgress(0);
  m_progress->SetTitle(orv::LoadStr(kMsgTitle));
  m_progress->SetMessage(orv::LoadStr(kMsgSaving));
  m_progress->SetRange(0, 100);
  std::vector<uint8_t> input(2 * kResampleRead + 16);
  // 16-bit samples the input can become: widened 8-bit input, a higher
  // rate, a second channel.
  const double growth = static_cast<double>(rate) / inRate * channels / inChannels;
  // From 8000 Hz mono to 16000 Hz stereo the growth is 4, giving 33600 values and 64 spare. When
  // the output is smaller than the input, the factor stays at 1.
  std::vector<int16_t> output(static_cast<size_t>(kResampleRead * std::max(growth, 1.0)) + 64);
  int64_t readTotal = 0;
  bool ok = true;
  for (;;) {
    // Shows what was handled up to the previous read; the lower bound of 1 avoids a division by
    // zero for an empty data part.
    GetProgress().SetPos(static_cast<int>(readTotal * 100 / std::max<int64_t>(dataSize, 1)));
    const int got = in.Read(input.data(), kResampleRead);
    // A negative result is a failure and 0 the normal end. Both leave the loop, but only the first
    // clears `ok`.
    if (got < 0) ok = false;
    if (got < 1) break;
    readTotal += got;
    const void* data = input.data();
    int bytes = got;
    if (converter) {
      const int count = converter->Convert(input.data(), output.data(), got / 2);
      data = output.data();
      // The converter returns a number of values, which take one byte each at 8 bits and two
      // otherwise.
      bytes = count * (bits == 8 ? 1 : 2);
    }
    if (out.Write(data, bytes) != bytes || GetProgress().CheckCancel()) {
      ok = false;
      break;
    }
  }
  in.Close();
  // The target is finished only after an undisturbed run. If that fails too, `ok` turns false and
  // the file is closed unfinished, just as after a cancel.
  ok = ok && out.FinishWrite();
  if (!ok) out.Close();
  if (ok) GetProgress().SetPos(100);
  CloseProgress();
  return ok ? 1 : 0;
}

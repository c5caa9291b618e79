/*
 * Joins two recordings of one codec and mode into a new one in the same card folder. Init takes
 * the rows and settings; Combine then checks that the card can take the result, decodes both parts
 * into one work WAV file, evens out their levels and saves the undo copies. It encodes the WAV or,
 * where the sources allow it, copies their coded blocks straight over. The new entry and the
 * deletion of the sources go through one write batch. Undo puts the folder back from the backup.
 * Throughout, m_nOrder 2 means the second row is played first.
 */
#include "operations/combiner.h"

#include "foundation/codepage.h"

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <vector>
#include <set>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/card/index_text.h"
#include "media/card/tkm_file.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"
#include "media/audio/wave_file.h"
#include "operations/unsupported.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

namespace {

constexpr int kMsgWriteProtected = 10044, kMsgWorkProtected = 10045, kMsgFull = 10414, kMsgAskFull = 10415;
constexpr int kMsgWriteFailed = 10076, kMsgNoRoom = 10040;
constexpr int kTextCombine = 10321, kTitleCombine = 10391;
constexpr int kG726FileMs = 504000;

std::unique_ptr<CCombiner> g_instance;

}  // namespace

namespace combine {

Levels MatchLevels(int peak1, int64_t length1, int peak2, int64_t length2) {
  Levels levels;
  // A silent or empty part has no level to match: both stay as they are,
  // and silence is never turned into noise.
  if (peak1 <= 0 || peak2 <= 0 || length1 <= 0 || length2 <= 0) return levels;
  // Both peaks move to their mean, which is no higher than the louder one, so scaling cannot clip.
  // Peaks of 20000 and 10000 give 15000, that is factors 0.75 and 1.5. Where the truncated mean
  // equals a peak, as with 3 and 4, that factor is exactly 1 and the part is left alone.
  int mean = (peak1 + peak2) / 2;
  levels.first = double(mean) / peak1;
  levels.second = double(mean) / peak2;
  return levels;
}

// Bytes left for one text beside the other. In language 2 a text may take 200 until the other
// passes 50, then they share 250: 80 bytes there leave 170, in other languages 119. The result
// drops below zero when the other text alone overruns the total.
int TitleLimit(int otherBytes, int uiLanguage) {
  if (uiLanguage == 2) return std::min(200, 250 - otherBytes);
  return 199 - otherBytes;
}

}  // namespace combine

CCombiner* CCombiner::GetInstance() {
  if (!g_instance) g_instance.reset(new CCombiner());
  return g_instance.get();
}

void CCombiner::DeleteInstance() { g_instance.reset(); }

CCombiner::CCombiner() {
  m_strWorkFolder = ::GetWorkFolder(0) + "Orvatell/Combine/";
  m_strBackupFolder = m_strWorkFolder + "Backup/";
  m_strWorkFile = m_strWorkFolder + "combine.wav";
  CreateFolderTree(m_strBackupFolder);
  CUndoManager::GetInstance()->SetOwner(kUndoCombine, this);
}

// The owner is withdrawn first, so that the undo manager is not left with an object being
// destroyed; the backups then go with the work folder.
CCombiner::~CCombiner() {
  CUndoManager::GetInstance()->RemoveOwner(this);
  DeleteFolderTree(m_strWorkFolder);
}

// Kind and mode must agree because later steps read them from one record for the whole result.
bool CCombiner::CanCombine(const CVoiceDrive* drive, bool folderSelected, const VoiceRows& rows) {
  if (!drive || drive->GetRootPath().empty() || drive->IsRecorder() || drive->IsWriteProtected()) return false;
  if (!folderSelected || rows.size() != 2) return false;
  CVoiceInfo info[2];
  for (int i = 0; i < 2; ++i) {
    if (!rows[static_cast<size_t>(i)].folder || rows[static_cast<size_t>(i)].number < 1) return false;
    rows[static_cast<size_t>(i)].folder->GetInfo(rows[static_cast<size_t>(i)].number, info[i]);
    if (info[i].m_nCodecKind == kCodecUnknown) return false;
  }
  return info[0].m_nCodecKind == info[1].m_nCodecKind && info[0].m_nMode == info[1].m_nMode;
}

void CCombiner::Init(const VoiceRows& rows, CVoiceFolder* folder, CVoiceDrive* drive) {
  m_pFolder = folder;
  m_pDrive = drive;
  m_nLanguage = g_nUiLanguage;
  m_strFolderPath = folder ? folder->GetPath(0) : std::string();
  RemoveTrailingBackslash(m_strFolderPath);
  m_bProtected = false;
  for (size_t i = 0; i < 2 && i < rows.size(); ++i) {
    m_positions[i] = rows[i].position;
    m_numbers[i] = rows[i].number;
    m_records[i] = CVoiceInfo{};
    folder->GetInfo(rows[i].number, m_records[i]);
    const CVoiceInfo& r = m_records[i];
    // m_first and m_second pair with m_strTextA and m_strTextB in NewTexts: reading and title in
    // language 2, title and m_strTitle2 otherwise.
    m_first[i] = m_nLanguage == 2 ? r.m_strReading : r.m_strTitle;
    m_second[i] = m_nLanguage == 2 ? r.m_strTitle : r.m_strTitle2;
    if (folder->IsProtected(rows[i].number)) m_bProtected = true;
  }
  m_nOrder = orv::GetProfileInt("Combine", "Combine Order", 1) == 2 ? 2 : 1;
  m_bDeleteAfter = orv::GetProfileInt("Combine", "Delete After", 1) ? 1 : 0;
  if (m_bProtected) m_bDeleteAfter = 0;
  m_nSuccess = 0;
  m_nNewNumber = 0;
  m_newFiles.clear();
  m_bSourcesDeleted = false;
}

int CCombiner::GetTitleLimit(const std::string& other) const {
  // The card counts the bytes of its code page, not of UTF-8.
  return combine::TitleLimit(static_cast<int>(LegacyLength(other, CurrentLegacyCodePage())), m_nLanguage);
}

// Up to 999 files fit, but ADPCM2 recordings past 99 are refused on an SD card and need the user's
// consent on a removable drive; other kinds and drives pass. With 98 stored, one more file makes
// 99 and passes at once if the free number is also 99 or lower; with 99 stored, the codec and
// drive decide. A free number below 1 means none is left.
bool CCombiner::CheckFileLimit(int filesNeeded) {
  int freeNumber = m_pFolder->AllocateNumber(), stored = m_pFolder->GetStoredCount();
  if (freeNumber >= 1 && stored + filesNeeded <= 999) {
    if (freeNumber <= 99 && stored + filesNeeded <= 99) return true;
    if (m_records[0].m_nCodecKind == kCodecAdpcm2 && m_pDrive) {
      if (m_pDrive->GetKind() == kDriveSdCard) {
        ShowErrorMessage(kMsgFull);
        return false;
      }
      if (m_pDrive->GetKind() == kDriveRemovable)
        return orv::ShowMessageBoxId(kMsgAskFull, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    return true;
  }
  ShowErrorMessage(kMsgFull);
  return false;
}

bool CCombiner::CheckCapacity() {
  int files = 1;
  // Rounds up: 600 s and 500 s give (1100000 + 503999) / 504000 = 3 files, while exactly 504 s
  // gives 1.
  if (m_records[0].m_nCodecKind == kCodecG726)
    files = (m_records[0].m_nLength + m_records[1].m_nLength + kG726FileMs - 1) / kG726FileMs;
  return CheckFileLimit(files);
}

// The result of unlink is ignored, so this may run when there is no work file yet.
void CCombiner::Cleanup() {
  orv::SetFileAttributesOf(m_strWorkFile, orv::kAttrNormal);
  ::unlink(m_strWorkFile.c_str());
}

// Empties the folder first, so that it holds only the state before this combine. On false the
// caller drops the partial copies with Discard.
bool CCombiner::Backup() {
  // The index files always (the undo puts them back whole), the sources
  // when they are to go.
  DeleteFolderTree(m_strBackupFolder);
  CUndoManager& undo = *CUndoManager::GetInstance();
  undo.SetCardRoot(m_pDrive ? m_pDrive->GetRootPath() : std::string());
  if (!undo.BackupFolderIndex(m_pFolder, m_strBackupFolder)) return false;
  if (m_bDeleteAfter)
    for (int n : m_numbers)
      if (!undo.BackupRecordingChain(m_pFolder, n, m_strBackupFolder)) return false;
  return true;
}

bool CCombiner::DecodeParts() {
  CConverter& engine = *CConverter::GetInstance();
  CVoiceItem item;
  item.m_strPath = m_pDrive ? m_pDrive->GetRootPath() : std::string();
  item.m_pFolder = m_pFolder;
  int64_t length1 = 0;
  int peak1 = 0;
  CWaveFile wave;
  for (int p = 0; p < 2; ++p) {
    int which = m_nOrder == 2 ? 1 - p : p;
    item.m_nNumber = m_numbers[static_cast<size_t>(which)];
    m_pFolder->GetInfo(item.m_nNumber, item.m_info);
    int kind = item.m_info.m_nCodecKind;
    int channels = kind == kCodecStrc || kind == kCodecStrcRecorder ? 2 : 1;
    int rate = SampleRateOf(kind, item.m_info.m_nMode);
    engine.GetProgress().SetFileIndex(p);
    if (!engine.ExportToWav(m_strWorkFile, item, rate, 16 * channels, channels, p == 1, 0, 0)) return false;
    // File size less the offset of the audio, so the bytes of all parts decoded so far; after the
    // second pass the growth over length1 is the second part.
    int64_t data = wave.SeekFile(m_strWorkFile, 0, 2) - wave.GetDataOffset(m_strWorkFile);
    if (p == 0) {
      length1 = data;
      peak1 = length1 > 0 ? wave.GetPeak(m_strWorkFile, 0, length1) : 0;
    } else {
      int64_t length2 = data - length1;
      int peak2 = length2 > 0 ? wave.GetPeak(m_strWorkFile, length1, data) : 0;
      combine::Levels levels = combine::MatchLevels(peak1, length1, peak2, length2);
      int mean = (peak1 + peak2) / 2;
      if (levels.first != 1 && !wave.ScaleRange(m_strWorkFile, 0, length1, peak1, mean)) return false;
      if (levels.second != 1 && !wave.ScaleRange(m_strWorkFile, length1, data, peak2, mean)) return false;
      m_bJoinBlocks = CanJoinBlocks(levels);
    }
    orv::Clock().SleepMs(200);  // the bar shows the part done
  }
  return true;
}

std::string CCombiner::SourcePath(int which) const {
  return media::CardEntryPath(m_strFolderPath, media::VoiceFileName(m_numbers[static_cast<size_t>(which)]));
}

// Copying coded blocks spares the audio a second encoding, but is right only when the result is
// the plain sum of both files: no rescaling, one file each, the same 512-byte header and the same
// block size.
bool CCombiner::CanJoinBlocks(const combine::Levels& levels) const {
  if (levels.first != 1 || levels.second != 1) return false;
  const CVoiceInfo &a = m_records[0], &b = m_records[1];
  if (a.m_nCodecKind != kCodecAdpcm2 || b.m_nCodecKind != kCodecAdpcm2 || a.m_nMode != b.m_nMode) return false;
  const int block = GetCodecModeFormat(kCodecAdpcm2, a.m_nMode).blockSize;
  if (block <= 0) return false;
  int64_t total = 0;
  for (int p = 0; p < 2; ++p) {
    const int which = m_nOrder == 2 ? 1 - p : p;
    const CVoiceInfo& r = m_records[static_cast<size_t>(which)];
    // m_nDataSize counts the header, so it is taken off here and added back once in JoinBlocks.
    const int64_t audio = int64_t{r.m_nDataSize} - r.m_nHeaderSize;
    if (r.m_nNextFile != 0 || r.m_nHeaderSize != 512 || audio < 0) return false;
    // The first part must end on a whole block, or the second would be
    // read out of step with its blocks.
    if (p == 0 && audio % block != 0) return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(SourcePath(which), ec);
    // A file shorter than its entry says would make the copy run dry, so the WAV is encoded
    // instead.
    if (ec || static_cast<int64_t>(size) < r.m_nDataSize) return false;
    total += audio;
  }
  return total + 512 <= INT32_MAX;
}

// Writes one fresh header and then the audio of both sources without theirs. item arrives with the
// texts and date Combine set; the sizes and length are filled in here.
int CCombiner::JoinBlocks(CVoiceItem& item) {
  const std::string target = media::CardEntryPath(m_strFolderPath, media::VoiceFileName(m_nNewNumber));
  CVoiceInfo& info = item.m_info;
  media::CardFileWriter out;
  if (!out.Create(target) || !WriteVoiceHeader(out, kCodecAdpcm2, info.m_nMode)) return 0;
  std::vector<uint8_t> buffer(0x10000);
  int64_t total = 0;
  int length = 0;
  for (int p = 0; p < 2; ++p) {
    const int which = m_nOrder == 2 ? 1 - p : p;
    const CVoiceInfo& r = m_records[static_cast<size_t>(which)];
    media::CardFileReader in;
    if (!in.Open(SourcePath(which)) || !in.SeekTo(r.m_nHeaderSize)) return 0;
    for (int64_t left = int64_t{r.m_nDataSize} - r.m_nHeaderSize; left > 0;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
      const size_t got = in.Read(buffer.data(), want);
      // A read may give less than asked, and the loop goes on from there; no bytes at all while
      // some are still due is a failure.
      if (got == 0 || !out.Write(buffer.data(), got)) return 0;
      left -= static_cast<int64_t>(got);
      total += static_cast<int64_t>(got);
    }
    length += r.m_nLength;
  }
  // The file is committed before it gets an entry, so the index does not list audio that is
  // incomplete.
  if (!out.Commit()) return 0;
  SetFileProtected(target, 1);
  info.m_nCodecKind = kCodecAdpcm2;
  info.m_nHeaderSize = 512;
  info.m_nDataSize = static_cast<int>(total + 512);
  info.m_nChainBytes = total + 512;
  info.m_nNextFile = 0;
  info.m_nLength = length;
  if (m_pFolder->AddEntry(m_nNewNumber, info, 0)) return 1;
  media::RemoveCardAudio(target);
  return 0;
}

// Follows m_nNextFile from the new recording: 12 linked to 13, which has 0, gives 12 and 13. The
// seen set ends a chain that loops back, and the range test ends it at 0.
std::vector<int> CCombiner::NewFiles() {
  std::vector<int> files;
  std::set<int> seen;
  for (int n = m_nNewNumber; n >= 1 && n <= 999 && seen.insert(n).second;) {
    files.push_back(n);
    CVoiceInfo info;
    m_pFolder->GetInfo(n, info);
    n = info.m_nNextFile;
  }
  return files;
}

CVoiceInfo CCombiner::NewTexts() const {
  CVoiceInfo info = m_records[m_nOrder == 2 ? 1 : 0];
  info.m_bProtected = 0;
  if (m_nLanguage == 2) {
    info.m_strReading = m_strTextA;
    info.m_strTitle = m_strTextB;
  } else {
    info.m_strTitle = m_strTextA;
    info.m_strTitle2 = m_strTextB;
    info.m_strReading.clear();
  }
  return info;
}

// Returns 1 only when the batch was committed. The checks down to HasRoom come before the old work
// file is removed and the earlier undo is given up, so a refusal costs neither.
int CCombiner::Combine() {
  m_nSuccess = 0;
  if (!m_pFolder || !m_pDrive) return 0;
  const std::string root = m_pDrive->GetRootPath();
  if (root.empty() || m_pDrive->IsRecorder()) return 0;
  if (m_pDrive->IsWriteProtected()) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  if (IsDriveWriteProtected(m_strWorkFolder)) {
    ShowErrorMessage(kMsgWorkProtected);
    return 0;
  }
  VoiceRows rows{{m_pFolder, m_numbers[0], m_positions[0]}, {m_pFolder, m_numbers[1], m_positions[1]}};
  if (CheckUnsupportedFiles(rows)) return 0;
  // The texts of the new recording: the first recording's as the card
  // stores them, a text the user changed encoded. One the card's code page
  // cannot hold is refused before anything is written.
  const CVoiceInfo texts = NewTexts();
  if (!TkmFile::CanStoreTexts(texts)) {
    media::ReportNotStorable();
    return 0;
  }
  // The new recording is made while the sources are still there: it needs
  // its own room even with Delete After.
  if (!CheckCapacity()) return 0;
  // And room on the card for everything the combine writes, before it
  // writes anything.
  if (!HasRoom()) {
    ShowErrorMessage(kMsgNoRoom);
    return 0;
  }

  CreateFolderTree(m_strWorkFolder);
  Cleanup();
  CConverter& engine = *CConverter::GetInstance();
  const int kind = m_records[0].m_nCodecKind;
  engine.SetupProgress(kind, 3, 0, 0);
  engine.GetProgress().SetMessage(orv::LoadStr(kTextCombine));
  engine.GetProgress().SetTitle(orv::LoadStr(kTitleCombine));
  m_bJoinBlocks = false;
  if (!DecodeParts()) {
    engine.CloseProgress();
    Cleanup();
    return 0;  // nothing on the card has changed
  }
  // The earlier undo is given up only once decoding has succeeded, just before Backup makes the
  // copies for this one.
  CUndoManager::GetInstance()->Discard();
  if (!Backup()) {
    engine.CloseProgress();
    ShowErrorMessage(kMsgWriteFailed);
    Discard();
    Cleanup();
    return 0;
  }

  // The sources still hold their numbers here, so the new recording gets one of its own. A number
  // below 1 skips the encoding and ends as a failure.
  m_nNewNumber = m_pFolder->AllocateNumber();
  CVoiceItem item;
  item.m_strPath = root;
  item.m_pFolder = m_pFolder;
  item.m_info = texts;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  item.m_info.m_nYear = local.tm_year + 1900, item.m_info.m_nMonth = local.tm_mon + 1, item.m_info.m_nDay = local.tm_mday;
  item.m_info.m_nHour = local.tm_hour, item.m_info.m_nMinute = local.tm_min, item.m_info.m_nSecond = local.tm_sec;
  engine.GetProgress().SetFileIndex(2);
  engine.GetProgress().SetPos(0);
  bool ok = false;
  {
    // The new recording, its texts and the sources' deletion reach the
    // index files as one change: a failure or a kill anywhere leaves the
    // card as it was or combined.
    CFolderWriteBatch batch(m_pFolder);
    // DeleteEntry returns nothing, so a write that fails in it can be noticed only by a rise in
    // this counter, which is compared again after the deletions.
    const uint64_t failures = media::GetWriteCounters().failures;
    int encoded = 0;
    if (m_nNewNumber >= 1)
      encoded = m_bJoinBlocks ? JoinBlocks(item) : engine.ConvertWavToRecording(m_strWorkFile, item, m_nNewNumber, 0, 0);
    if (encoded) {
      // Noted at once, so that the failure branch knows which audio files to remove.
      m_newFiles = NewFiles();
      ok = m_pFolder->SetTexts(m_nNewNumber, texts) != 0;
      // The sources go only now that the new recording is in place; the later row first.
      if (ok && m_bDeleteAfter) {
        int later = m_positions[0] > m_positions[1] ? 0 : 1;
        m_pFolder->DeleteEntry(m_numbers[static_cast<size_t>(later)], 1);
        m_pFolder->DeleteEntry(m_numbers[static_cast<size_t>(1 - later)], 1);
      }
      ok = ok && media::GetWriteCounters().failures == failures;
    }
    if (!ok) batch.Abandon();
    ok = ok && batch.Commit() != 0;
  }
  engine.CloseProgress();
  Cleanup();
  // The choices are kept for the next time even when the combine failed.
  orv::WriteProfileInt("Combine", "Combine Order", m_nOrder);
  orv::WriteProfileInt("Combine", "Delete After", m_bDeleteAfter);
  if (!ok) {
    // Nothing reached the index files: whatever the coding left goes, and
    // the card is as it was (taking it back needs no room).
    std::set<int> sources(m_numbers.begin(), m_numbers.end());
    for (int n : m_newFiles)
      if (!sources.count(n)) media::RemoveCardAudio(media::CardEntryPath(m_strFolderPath, media::VoiceFileName(n)));
    // The folder object may still hold parts of the failed change, so it is read again from the
    // card.
    if (CVoiceFolder* folder = m_pFolder) folder->Reload();
    m_newFiles.clear();
    Discard();
    ShowErrorMessage(kMsgWriteFailed);
    return 0;
  }
  m_bSourcesDeleted = m_bDeleteAfter != 0;
  m_nSuccess = 1;
  CUndoManager::GetInstance()->SetType(kUndoCombine);
  return 1;
}

bool CCombiner::HasRoom() {
  // The new recording holds both parts' audio in their kind and mode, with
  // a block more for each part's end; G.726 in files of at most 504 s.
  const int kind = m_records[0].m_nCodecKind, mode = m_records[0].m_nMode;
  // Blocks under 512 bytes count as 512, so the fixed part is at least 512 + 2 x 512 = 1536 bytes.
  int64_t audio = 512 + 2 * int64_t{std::max(BlockSizeOf(kind, mode), 512)};
  for (const CVoiceInfo& r : m_records) audio += std::max<int64_t>(r.m_nChainBytes, 0);
  std::vector<int64_t> files{audio};
  int count = 1;
  if (kind == kCodecG726) count = std::max(1, (m_records[0].m_nLength + m_records[1].m_nLength + kG726FileMs - 1) / kG726FileMs);
  for (int i = 1; i < count; ++i) files.push_back(1);  // a block more for each further file's end
  // The last number the files would take: 12 free and 3 files give 14.
  const int64_t highest = int64_t{std::max(m_pFolder->AllocateNumber(), 1)} + count - 1;
  return media::HasRoomForFolderChange(m_strFolderPath, files, highest);
}

// Without a folder there is nothing to take back, which counts as success. A failed restore
// returns before the work folder is deleted, so this method leaves the copies in place for another
// try.
bool CCombiner::Undo() {
  if (!m_pFolder.IsSet()) return true;
  bool ok = CUndoManager::GetInstance()->RestoreFolderFiles(m_pDrive ? m_pDrive->GetRootPath() : std::string(),
                                                            m_strBackupFolder);
  if (!ok) return false;
  // The restore took the new recording's files away with its record.
  if (CVoiceFolder* folder = m_pFolder) folder->Reload();
  m_newFiles.clear();
  m_bSourcesDeleted = false;
  DeleteFolderTree(m_strWorkFolder);
  CreateFolderTree(m_strBackupFolder);
  return true;
}

void CCombiner::Discard() { DeleteFolderTree(m_strBackupFolder); }

/*
 * Holds one copy at a time, either file numbers of card recordings or paths of WAV files, with the
 * mode telling which. Copying only notes where things are; Paste looks the recordings up again and
 * hands the work to the converter, between SetupProgress and CloseProgress. A paste that ran
 * empties the clipboard, so each copy can be pasted once.
 */
#include "operations/voice_clipboard.h"

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_copy.h"
#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"
#include "operations/unsupported.h"

namespace {
constexpr int kMsgWriteProtected = 10044, kMsgLeftOut = 10735;
std::unique_ptr<CVoiceClipboard> g_instance;

// The card kinds the copy limits count; the recorder's own are not.
void CountKind(int kind, KindCounts& counts) {
  switch (kind) {
    case kCodecAdpcm2: ++counts.adpcm; break;
    case kCodecG726: ++counts.g726; break;
    case kCodecTrc: ++counts.trc; break;
    case kCodecStrc: ++counts.strc; break;
    default: break;
  }
}
}  // namespace

CVoiceClipboard* CVoiceClipboard::GetInstance() {
  if (!g_instance) g_instance.reset(new CVoiceClipboard());
  return g_instance.get();
}

// Pointers from an earlier GetInstance are dead after this; the next call makes a new, empty
// clipboard.
void CVoiceClipboard::DeleteInstance() { g_instance.reset(); }

void CVoiceClipboard::Reset() {
  Clear();
  m_nMode = kClipRecordings;
}

// Leaves the mode and the paste button's state alone, so the callers set those themselves.
void CVoiceClipboard::Clear() {
  m_mode0.clear();
  m_paths.clear();
  m_pSourceDrive = nullptr;
  m_nSourceFolderNumber = 0;
  m_counts = {};
}

int CVoiceClipboard::CopyWaveFiles(const std::vector<std::string>& paths, const std::string& folder) {
  Clear();
  m_nMode = kClipWaveFiles;
  // Of 1200 paths the first 999 are kept and the rest dropped without a message.
  m_paths.assign(paths.begin(), paths.begin() + std::min<size_t>(paths.size(), kMaxEntries));
  m_bPasteEnabled = !IsDriveWriteProtected(folder);
  return 1;
}

int CVoiceClipboard::Copy(const VoiceRows& rows, CVoiceDrive* drive) {
  Clear();
  m_nMode = kClipRecordings;
  // Clear has already run, so a refused copy also loses what was copied before.
  if (!drive || rows.empty() || !rows[0].folder) return 0;
  if (CheckUnsupportedFiles(rows)) return 0;
  m_pSourceDrive = drive;
  m_strSourceRoot = drive->GetRootPath();
  m_nSourceFolderNumber = rows[0].folder->GetNumber();
  size_t n = std::min<size_t>(rows.size(), kMaxEntries);
  for (size_t i = 0; i < n; ++i) {
    const VoiceRow& row = rows[i];
    m_mode0.push_back(row.number);
    CVoiceInfo info;
    row.folder->GetInfo(row.number, info);
    CountKind(info.m_nCodecKind, m_counts);
  }
  m_bPasteEnabled = !drive->IsWriteProtected();
  return 1;
}

int CVoiceClipboard::Paste(int listKind, CVoiceItem& target, CVoiceDrive* targetDrive) {
  // The PC list takes only WAV files and the other lists only recordings; a mismatch returns 0 and
  // keeps the content.
  if (listKind == kListPc ? m_nMode != kClipWaveFiles : m_nMode != kClipRecordings) return 0;
  if (GetCount() == 0) return 0;
  CConverter& engine = *CConverter::GetInstance();
  if (listKind == kListPc) {
    ClipboardContent content;
    content.mode = kClipWaveFiles;
    content.paths = m_paths;
    engine.SetupProgress(kCodecSameAsSource, static_cast<int>(m_paths.size()), 1, 0);
    engine.PasteWavFiles(content, static_cast<int>(m_paths.size()));
    engine.CloseProgress();
    Clear();
    m_bPasteEnabled = false;
    return 1;
  }
  // Refusing before Clear keeps the copy, so it can still be pasted into another drive.
  if (targetDrive && targetDrive->IsWriteProtected()) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  // The recordings as they are now: found again by number in their folder.
  CVoiceFolder* folder = m_pSourceDrive ? m_pSourceDrive->FolderWithNumber(m_nSourceFolderNumber) : nullptr;
  ClipboardContent content;
  content.mode = kClipRecordings;
  content.sourceDrive = m_pSourceDrive;
  content.folderNumber = m_nSourceFolderNumber;
  bool leftOut = false;
  for (int number : m_mode0) {
    // With 3, 5 and 8 copied and 5 deleted since, the rows get the positions of 3 and 8, and the
    // message comes once after the loop. If the folder is gone, every number is left out.
    int position = folder ? folder->PositionOf(number) : -1;
    if (position < 0) {
      leftOut = true;
      continue;
    }
    CVoiceInfo info;
    folder->GetInfo(number, info);
    // Counted afresh rather than taken from m_counts, so recordings left out do not count.
    CountKind(info.m_nCodecKind, content.counts);
    content.rows.push_back(position);
  }
  if (leftOut) ShowErrorMessage(kMsgLeftOut);
  if (!content.rows.empty()) {
    CVoiceItem source;
    source.m_strPath = m_strSourceRoot;
    source.m_pFolder = folder;
    int count = static_cast<int>(content.rows.size());
    engine.SetupProgress(kCodecSameAsSource, count, 1, 0);
    engine.PasteItems(content, source, target, targetDrive, count, kCodecSameAsSource);
    engine.CloseProgress();
  }
  // Reached even when no recording was found: the clipboard is emptied and the answer is still 1.
  Clear();
  m_bPasteEnabled = false;
  return 1;
}

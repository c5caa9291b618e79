/*
 * Titles a selection of recordings in one run and can take the whole run back as one undo step.
 * Prepare has to come first, because it stores the context that the runs read. The number, date
 * and intro methods each pass a lambda to the private Apply, which handles backup, write batches,
 * progress and commit, while the lambda makes the titles of one row. UndoChange and DiscardChange
 * later work on the backup folder and the touched folders that the last run left behind.
 */
#include "services/dictation/auto_title.h"

#include <algorithm>
#include <memory>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/audio/codec.h"
#include "media/conversion/converter.h"
#include "media/conversion/converter_blocks.h"
#include "media/card/voice_folder.h"
#include "media/audio/voice_stream.h"
#include "platform/resources/resources.h"
#include "services/dictation/dictation_link.h"
#include "services/dictation/dictator.h"
#include "services/dictation/file_dictation.h"

namespace {

// The format has to hold exactly one int conversion. With "Intro Text %03d", 7 gives "Intro Text
// 007"; snprintf cuts a result longer than 95 bytes.
std::string Numbered(const char* format, int n) {
  char text[96];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

constexpr int kMsgWriteFailed = 10076;
constexpr const char* kIntroText = "Intro Text %03d";
constexpr const char* kIntroTextJapanese = "イントロテキスト %03d";

}  // namespace

CAutoTitle* CAutoTitle::s_instance = nullptr;

CAutoTitle* CAutoTitle::GetInstance() {
  if (!s_instance) s_instance = new CAutoTitle;
  return s_instance;
}

void CAutoTitle::DeleteInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CAutoTitle::CAutoTitle() {
  m_strWorkFolder = ::GetWorkFolder() + "Orvatell/AutoTitle/";
  m_strBackupFolder = m_strWorkFolder + "Backup/";
  m_strIntroFolder = m_strWorkFolder + "Intro/";
}

// Leaves the undo manager first, since Apply may have registered this object as the owner of a
// pending undo. Clearing s_instance lets GetInstance build a new object even when this one was not
// deleted through DeleteInstance.
CAutoTitle::~CAutoTitle() {
  CUndoManager::GetInstance()->RemoveOwner(this);
  if (s_instance == this) s_instance = nullptr;
}

// Year 0 stands for "no date" and gives "-", which ApplyDateTitles tests for. For 5 March 2024,
// 9:07, language 2 gives "2024.03.05 09:07" and the others "05/03/2024 09:07".
std::string CAutoTitle::FormatDate(int year, int month, int day, int hour, int minute, int uiLanguage) {
  if (year == 0) return "-";
  char text[64];
  if (uiLanguage == 2) std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d", year, month, day, hour, minute);
  else std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", day, month, year, hour, minute);
  return text;
}

// Starts the dictator only to ask for the name and shuts it down again before the name is
// examined. The language is found by searching for a word in that name, so 3 means just "neither
// Japanese nor Chinese", and 0 means there was no name.
int CAutoTitle::GetRecognizerLanguage() {
  CDictator* dictator = CDictator::GetInstance();
  dictator->Initialize(nullptr);
  std::string name = dictator->GetDefaultRecognizerName();
  dictator->Uninitialize();
  if (name.empty()) return 0;
  if (name.find("Japanese") != std::string::npos) return 1;
  if (name.find("Chinese") != std::string::npos) return 2;
  return 3;
}

// One undated recording is enough for false; an empty selection gives true.
bool CAutoTitle::AllSelectedHaveDates() const {
  for (const AutoTitleRow& row : m_context.rows) {
    CVoiceInfo info;
    if (row.folder) row.folder->GetInfo(row.number, info);
    if (info.m_nYear == 0) return false;
  }
  return true;
}

std::vector<std::string> CAutoTitle::Prepare(const AutoTitleContext& context) {
  // The backup of a pending undo stays as it is: a dialog that is cancelled
  // or refuses its texts must not take that undo away. Otherwise the
  // backup folder starts empty (the apply drops a pending one first).
  m_context = context;
  if (CUndoManager::GetInstance()->GetType() != kUndoAutoTitles) {
    DeleteFolderTree(m_strBackupFolder);
    CreateFolderTree(m_strBackupFolder);
  }
  const int language = GetRecognizerLanguage();
  // Intro titles need a writable speech key. Under the Japanese interface any recogniser result
  // passes, even 0; under the others only 3 does.
  m_bRecognizerUsable =
      CDictationLink::GetInstance()->CanWriteSpeechKey() && (context.uiLanguage == 2 || language == 3);
  m_bAllDated = AllSelectedHaveDates();
  std::vector<std::string> dates;
  for (const AutoTitleRow& row : m_context.rows) {
    // A row without a folder adds no text, so the result can be shorter than the selection and its
    // positions need not match the row indexes.
    if (!row.folder) continue;
    CVoiceInfo info;
    row.folder->GetInfo(row.number, info);
    dates.push_back(FormatDate(info.m_nYear, info.m_nMonth, info.m_nDay, info.m_nHour, info.m_nMinute, context.uiLanguage));
  }
  return dates;
}

// Runs in two phases: the loop backs up each folder's index and collects titles in batches, then
// the batches are committed or abandoned together. Cancelling ends only the loop, so titles made
// up to that point are still committed and can be undone.
void CAutoTitle::Apply(const std::function<bool(size_t, const AutoTitleRow&, const CVoiceInfo&)>& write, bool intro) {
  CUndoManager* undo = CUndoManager::GetInstance();
  // The old undo has to go first: DiscardChange deletes the backup folder, which is then created
  // again for this run's copies.
  undo->Discard();
  CreateFolderTree(m_strBackupFolder);
  // Indexed by folder number, with null for a folder not touched; 1000 entries cover the numbers 1
  // to 999.
  m_touched.assign(1000, nullptr);
  // Kept apart from m_context, because a later Prepare replaces the context while this undo may
  // still be pending.
  m_strUndoRoot = m_context.driveRoot;
  CConverter* engine = CConverter::GetInstance();
  std::unique_ptr<IProgress> own;
  const int count = static_cast<int>(m_context.rows.size());
  // Hands out the window to report to: the converter's own for intro runs, otherwise one created
  // on first use. Callers go through the lambda each time instead of keeping the reference, since
  // the converter's window may have been closed in between.
  auto progress = [&]() -> IProgress& {
    if (intro) {
      // A failed export closes the engine's window: it is opened again.
      if (!engine->IsProgressOpen()) {
        engine->OpenProgress(0);
        engine->GetProgress().SetTitle(orv::LoadStr(kMsgProgressTitle));
        engine->GetProgress().SetMessage(orv::LoadStr(5));
        engine->GetProgress().SetRange(0, count);
      }
      return engine->GetProgress();
    }
    if (!own) {
      own = CreateProgress(nullptr, false);
      // A plain IProgress stands in when no window can be created, so the loop needs no null
      // check.
      if (!own) own = std::make_unique<IProgress>();
      own->SetTitle(orv::LoadStr(kMsgProgressTitle));
      own->SetMessage(orv::LoadStr(5));
      own->SetRange(0, count);
      own->SetCountRange(0, 1);
      own->SetPos(0);
      own->SetStep(1);
    }
    return *own;
  };
  if (intro) CreateFolderTree(m_strIntroFolder);
  // The titles of each folder wait in a write batch and reach its index in
  // one write at the end, once every folder's index is copied for undo.
  bool backedUp = true;
  std::vector<CVoiceFolder*> batches;
  int processed = 0;
  m_nTitled = 0;
  for (size_t i = 0; i < m_context.rows.size(); ++i) {
    progress().SetPos(static_cast<int>(i));
    if (progress().CheckCancel()) break;
    const AutoTitleRow& row = m_context.rows[i];
    if (!row.folder) continue;
    ++processed;
    const int folderNumber = row.folder->GetNumber();
    if (folderNumber >= 1 && folderNumber <= 999) m_touched[static_cast<size_t>(folderNumber)] = row.folder;
    // A folder gets one batch however many of its rows are selected: rows in folders 3, 3 and 5
    // open two batches.
    if (std::find(batches.begin(), batches.end(), row.folder) == batches.end()) {
      row.folder->BeginWrites();
      batches.push_back(row.folder);
    }
    // The call stands left of && so that it is still made after an earlier failure. A single
    // failure keeps backedUp false to the end of the run.
    backedUp = undo->BackupFolderIndex(row.folder, m_strBackupFolder) && backedUp;
    CVoiceInfo info;
    row.folder->GetInfo(row.number, info);
    // A protected recording keeps its titles, but it has already counted as processed and its
    // folder is already backed up and in a batch.
    if (info.m_bProtected || row.folder->IsProtected(row.number)) continue;
    if (write(i, row, info)) ++m_nTitled;
  }
  progress().SetPos(processed);
  if (intro) {
    engine->CloseProgress();
    DeleteFolderTree(m_strIntroFolder);
  } else if (own) {
    own->Close();
  }
  // Without a copy of every folder's index the titles could not be taken
  // back: none is written. A folder whose index cannot be written leaves
  // the others as they were too (those written go back from the copies).
  bool written = backedUp;
  // Remembers which folders reached the card. If 3, 5 and 7 are batched and 5 fails, 3 is restored
  // from its copy and 7 is abandoned unwritten.
  std::vector<int> committed;
  for (CVoiceFolder* folder : batches) {
    if (!written) {
      folder->AbandonWrites();
    } else if (folder->CommitWrites()) {
      committed.push_back(folder->GetNumber());
    } else {
      written = false;
    }
  }
  if (!backedUp) ShowErrorMessage(kMsgWriteFailed);
  if (written) {
    // With no row processed there is nothing to take back, so no undo is recorded.
    if (processed > 0) {
      undo->SetOwner(kUndoAutoTitles, this);
      undo->SetType(kUndoAutoTitles);
    }
    return;
  }
  // Only the folders already written need their copies back, but each batched folder is reloaded,
  // because titles may have been set in it during the loop.
  if (backedUp && !committed.empty()) RestoreCardFolders(m_strUndoRoot, m_strBackupFolder, committed);
  for (CVoiceFolder* folder : batches) folder->Reload();
  m_nTitled = 0;
}

// The number advances only when a title is made, so skipped rows leave no gap: from 5, with the
// second of three rows protected, the others get 5 and 6. It is joined without a space, so "Memo"
// becomes "Memo5".
void CAutoTitle::ApplyNumberTitles(int start, const std::string& first, const std::string& second) {
  const bool japanese = m_context.uiLanguage == 2;
  int next = start;
  Apply(
      [&](size_t, const AutoTitleRow& row, const CVoiceInfo&) {
        const std::string a = first + std::to_string(next), b = second + std::to_string(next);
        ++next;
        if (japanese) {
          row.folder->SetTitle(row.number, a, 1, 0, 0);
          row.folder->SetTitle(row.number, b, 0, 0, 0);
        } else {
          row.folder->SetTitle(row.number, a, 1, 1, 0);
          row.folder->SetTitle(row.number, b, 1, 0, 0);
        }
        return true;
      },
      false);
}

void CAutoTitle::ApplyDateTitles(const std::string& first, const std::string& second) {
  const bool japanese = m_context.uiLanguage == 2;
  Apply(
      [&](size_t, const AutoTitleRow& row, const CVoiceInfo& info) {
        const std::string date =
            FormatDate(info.m_nYear, info.m_nMonth, info.m_nDay, info.m_nHour, info.m_nMinute, m_context.uiLanguage);
        // An undated recording keeps its titles and is not counted in Titled().
        if (date == "-") return false;
        if (japanese) {
          row.folder->SetTitle(row.number, first + date, 1, 0, 0);
          row.folder->SetTitle(row.number, second + date, 0, 0, 0);
        } else {
          row.folder->SetTitle(row.number, first + date, 1, 1, 0);
          row.folder->SetTitle(row.number, second + date, 1, 0, 0);
        }
        return true;
      },
      false);
}

// Both profile checks come before the progress window and before Apply, so 0 means no title or
// pending undo was touched. 1 means only that the run took place; a cancelled or failed run
// returns it too.
int CAutoTitle::ApplyIntroTitles(int seconds) {
  CDictationLink* link = CDictationLink::GetInstance();
  if (!link->HasRecoProfiles()) {
    DictationPrompts().ShowNoProfile(link->parentWindow);
    return 0;
  }
  if (!link->ConfirmProfile()) return 0;
  CConverter* engine = CConverter::GetInstance();
  // Opened before the recogniser is queried; Apply then finds this window open and goes on using
  // it.
  engine->OpenProgress(0);
  engine->GetProgress().SetTitle(orv::LoadStr(kMsgProgressTitle));
  engine->GetProgress().SetMessage(orv::LoadStr(5));
  engine->GetProgress().SetRange(0, static_cast<int>(m_context.rows.size()));
  const int language = GetRecognizerLanguage();
  const bool japanese = m_context.uiLanguage == 2;
  // One item serves all rows: the drive root stays, and the lambda overwrites folder, number and
  // info for each.
  CVoiceItem item;
  item.m_strPath = m_context.driveRoot;
  Apply(
      [&](size_t i, const AutoTitleRow& row, const CVoiceInfo& info) {
        item.m_pFolder = row.folder;
        item.m_nNumber = row.number;
        item.m_info = info;
        const std::string words = ExportIntro(static_cast<int>(i) + 1, item, seconds);
        // The fixed text counts by list row, the WAV file by place in the selection. If the first
        // selected recording is in list row 11, it is exported as 000001.wav but titled "Intro
        // Text 012".
        const int index = row.row + 1;
        std::string shown;
        // The recognised words and the fixed text swap places depending on the recogniser: here
        // the words take the second title call, in the branch below the first. shown has to follow
        // the same choice, or the list would display the other title.
        if (japanese && (language == 1 || language == 2)) {
          const std::string fixed = Numbered(kIntroText, index);
          row.folder->SetTitle(row.number, fixed, 1, 0, 0);
          row.folder->SetTitle(row.number, words, 0, 0, language == 2 ? 132 : 0);
          shown = m_context.kanaMode ? fixed : words;
        } else if (japanese) {
          const std::string fixed = Numbered(kIntroTextJapanese, index);
          row.folder->SetTitle(row.number, words, 1, 0, 0);
          row.folder->SetTitle(row.number, fixed, 0, 0, 0);
          shown = m_context.kanaMode ? words : fixed;
        } else {
          const std::string fixed = Numbered(kIntroText, index);
          row.folder->SetTitle(row.number, words, 1, 0, 0);
          row.folder->SetTitle(row.number, fixed, 1, 1, 0);
          shown = m_context.titleMode ? fixed : words;
        }
        if (m_context.showTitle) m_context.showTitle(row.row, shown);
        if (m_context.storeTitles) {
          CVoiceInfo written;
          // Read back from the folder, so the callback gets the titles as the folder holds them,
          // not the strings passed in. The batch is still open at this point.
          row.folder->GetInfo(row.number, written);
          m_context.storeTitles(row, written);
        }
        return true;
      },
      true);
  return 1;
}

// Any failure gives an empty string, and the caller then still writes the numbered text beside it.
std::string CAutoTitle::ExportIntro(int index, CVoiceItem& item, int seconds) {
  char name[32];
  std::snprintf(name, sizeof name, "%06d.wav", index);
  const std::string path = m_strIntroFolder + name;
  CConverter* engine = CConverter::GetInstance();
  std::unique_ptr<CCodec> codec;
  std::unique_ptr<CVoiceStream> stream;
  const int kind = item.m_info.m_nCodecKind;
  if (kind == 5 || kind == 6) return {};  // nothing to decode
  engine->CreateCodecPair(conv::StreamKind(kind, item), codec, stream);
  if (!stream) return {};
  // The codec and stream are created only to learn the rate for the export, and both are released
  // before it starts.
  const int rate = stream->Init(item);
  stream.reset();
  codec.reset();
  if (rate <= 0 || !engine->ExportToWav(path, item, rate, 16, 1, 0, 1, seconds)) return {};
  // The WAV file stays in the intro folder after this; Apply deletes the whole folder when its
  // loop is done.
  std::string text = CFileDictation::GetInstance()->RecognizeFile(path);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The files go back first and the folders are reloaded after, so that they read the restored
// indexes. The reload happens even when the restore failed. The pointers in m_touched have to be
// still alive here.
bool CAutoTitle::UndoChange(int) {
  bool ok = CUndoManager::GetInstance()->RestoreFolderFiles(m_strUndoRoot, m_strBackupFolder);
  for (CVoiceFolder* folder : m_touched)
    if (folder) folder->Reload();
  return ok;
}

void CAutoTitle::DiscardChange(int) { DeleteFolderTree(m_strBackupFolder); }

#include "media/card/voice_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <unordered_set>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/card/media_host.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"

namespace {
constexpr int kMsgCannotOpen = 10058, kMsgAccess = 10045, kMsgNotPutBack = 10015;

bool ValidNumber(int n) { return n >= 1 && n <= TkmFile::kMaxNumber; }

// Name A shows outside the Japanese interface and with Kana Mode on.
int ShowsNameA() { return g_nUiLanguage != kUiJapanese || g_bKanaMode ? 1 : 0; }
}  // namespace

namespace {
// The folder objects alive now.
std::mutex g_liveMutex;
std::unordered_set<const CVoiceFolder*>& LiveFolders() {
  static auto* live = new std::unordered_set<const CVoiceFolder*>();
  return *live;
}
}  // namespace

CVoiceFolder::CVoiceFolder() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  LiveFolders().insert(this);
}

CVoiceFolder::CVoiceFolder(const CVoiceFolder& other)
    : m_nCursor(other.m_nCursor), m_bDevice(other.m_bDevice), m_nCapacity(other.m_nCapacity), m_nNumber(other.m_nNumber) {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  LiveFolders().insert(this);
}

CVoiceFolder::~CVoiceFolder() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  LiveFolders().erase(this);
}

CFolderRef::CFolderRef(CVoiceFolder* folder) : m_pLast(folder) {
  if (!folder) return;
  m_bSet = true;
  m_nNumber = folder->GetNumber();
  m_bDevice = folder->IsDevice();
  if (!m_bDevice) m_strPath = folder->GetPath(0);
}

bool CFolderRef::Matches(CVoiceFolder* folder) const {
  return folder->GetNumber() == m_nNumber && folder->IsDevice() == m_bDevice &&
         (m_bDevice || folder->GetPath(0) == m_strPath);
}

CVoiceFolder* CFolderRef::Get() const {
  if (!m_pLast) return nullptr;
  std::vector<CVoiceFolder*> candidates;
  {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    if (LiveFolders().count(m_pLast)) candidates.push_back(m_pLast);
    for (const CVoiceFolder* folder : LiveFolders())
      if (folder != m_pLast) candidates.push_back(const_cast<CVoiceFolder*>(folder));
  }
  // The object it was made from first (an object made since at the same
  // address counts when it stands for the same folder).
  for (CVoiceFolder* folder : candidates)
    if (Matches(folder)) return m_pLast = folder;
  return nullptr;
}

CSdVoiceFolder::CSdVoiceFolder() { m_bDevice = 0; }

void CSdVoiceFolder::Open(int number, const std::string& path, int capacity) {
  m_nNumber = number;
  m_strPath = path;
  while (m_strPath.size() > 1 && m_strPath.back() == '/') m_strPath.pop_back();
  m_nCapacity = capacity;
  m_plm.SetName(m_strPath);
  m_tkm.SetName(m_strPath);
  m_plm.SetIndex(&m_tkm);
  m_nameKinds.fill(0);
}

int CSdVoiceFolder::AllocateNumber() { return m_plm.FirstFreeNumber(m_nCapacity); }

std::string CSdVoiceFolder::GetTitle(int nameA) { return m_plm.GetTitle(nameA); }

std::string CSdVoiceFolder::GetPath(int staged) {
  if (!staged) return m_strPath;
  IMediaHost& host = MediaHost();
  std::string rest;
  if (!media::PathIsInside(m_strPath, host.CdStagingFolder(), &rest) || rest.empty()) return {};
  std::string writer = host.CdWriterRoot();
  if (writer.empty()) return {};
  AppendBackslash(writer);
  return writer + rest;
}

int CSdVoiceFolder::GetCount() { return m_plm.GetUsedCount(); }

int CSdVoiceFolder::GetStoredCount() { return m_plm.GetStoredCount(); }

void CSdVoiceFolder::GetInfo(int n, CVoiceInfo& info) {
  info.m_strFolderTitle = GetTitle(ShowsNameA());
  m_tkm.GetInfo(n, info);
}

void CSdVoiceFolder::GetFormat(int n, CVoiceInfo& info) { m_tkm.GetFormat(n, info); }

int CSdVoiceFolder::NumberAt(int position) { return m_plm.NumberAt(position); }

int CSdVoiceFolder::AddEntry(int n, const CVoiceInfo& info, int type) {
  if (!ValidNumber(n) || !m_plm.Exists() || (m_plm.GetUsedCount() != 0 && !m_tkm.Exists())) {
    ShowErrorMessage(kMsgCannotOpen);
    return 0;
  }
  // The record and the order entry are written as one change: a batch of
  // their own, or inside the caller's a point to go back to, so that a
  // refused entry leaves no index record the order file does not list.
  BeginWrites();
  if (!m_tkm.AddRecord(n, info) || !m_tkm.SetState(n, type) || !m_plm.Insert(n, m_nCapacity, type)) {
    AbandonWrites();
    return 0;
  }
  SetProtect(n, info.m_bProtected);
  return CommitWrites();
}

void CSdVoiceFolder::SetProtect(int n, int on) {
  m_tkm.SetProtect(n, on);
  CVoiceInfo format;
  m_tkm.GetFormat(n, format);
  if (format.m_nCodecKind != kCodecG726) return;
  std::vector<int> files;
  m_tkm.CollectChain(n, TkmFile::Follow::Links, files);
  for (int file : files) SetFileReadOnly(m_tkm.VoicePath(file), on);
}

void CSdVoiceFolder::DeleteEntry(int n, int honourProtection) {
  if (m_removalMarks.empty()) {
    // The order entry, the records and the audio go as one change.
    BeginWrites();
    if (DeleteInBatch(n, honourProtection))
      CommitWrites();
    else
      AbandonWrites();
    return;
  }
  DeleteInBatch(n, honourProtection);
}

bool CSdVoiceFolder::DeleteInBatch(int n, int honourProtection) {
  if (!ValidNumber(n)) return false;
  if (honourProtection && IsProtected(n)) return false;
  if (MediaHost().IsCdPaneActive()) {
    CVoiceInfo info;
    GetInfo(n, info);
    if (info.m_bStaged) return false;
  }
  std::vector<int> files;
  if (!m_tkm.CollectChain(n, TkmFile::Follow::Links, files)) return false;  // a broken chain: touch nothing
  // The audio goes only once both index files no longer know the
  // recording: a full card must not be left listing a recording without
  // its audio. A batch half changed is put back by whoever abandons it.
  int position = m_plm.PositionOf(n);
  if (position >= 0 && !m_plm.RemoveAt(position)) return false;
  if (!m_tkm.DeleteChain(n, 1)) return false;
  for (int file : files) m_afterCommit.push_back({file, m_tkm.VoicePath(file), -1});
  m_nameKinds[n - 1] = 0;
  return true;
}

int CSdVoiceFolder::TakeBackUnfinishedMoves() {
  const std::vector<int> numbers = media::UnfinishedMoves(m_strPath);
  if (numbers.empty()) return 1;
  // Each moved file leaves the index on its own (the files of a chain were
  // each moved and noted); the files stay until no index lists them.
  BeginWrites();
  for (int n : numbers) {
    const int position = m_plm.PositionOf(n);
    if ((position >= 0 && !m_plm.RemoveAt(position)) || !m_tkm.DeleteChain(n, 0)) {
      AbandonWrites();
      return 0;
    }
  }
  if (!CommitWrites()) return 0;
  media::ReturnMovedAudio(m_strPath);
  return 1;
}

void CSdVoiceFolder::CutAudioOnCommit(int n, int64_t length) {
  if (ValidNumber(n) && !m_removalMarks.empty()) m_afterCommit.push_back({n, m_tkm.VoicePath(n), length});
}

int CSdVoiceFolder::BeginWrites() {
  m_tkm.BeginBatch();
  m_plm.BeginBatch();
  m_removalMarks.push_back(m_afterCommit.size());
  return 1;
}

void CSdVoiceFolder::AbandonWrites() {
  if (m_removalMarks.empty()) return;
  m_tkm.AbandonBatch();
  m_plm.AbandonBatch();
  m_afterCommit.resize(m_removalMarks.back());
  m_removalMarks.pop_back();
}

int CSdVoiceFolder::CommitWrites() {
  if (m_removalMarks.empty()) return 1;
  m_removalMarks.pop_back();
  if (!m_removalMarks.empty()) {
    m_tkm.KeepBatch();
    m_plm.KeepBatch();
    return 1;
  }
  std::vector<AfterCommit> after = std::move(m_afterCommit);
  m_afterCommit.clear();
  media::FolderChange change;
  if (!m_tkm.TakeBatch(change.oldIndex, change.indexExisted, change.newIndex, change.indexChanges)) {
    // The index file is as it was; so is the order file, read again.
    m_plm.TakeBatch();
    m_plm.Load();
    return 0;
  }
  change.orderChanges = m_plm.TakeBatch();
  if (change.orderChanges) {
    change.orderExisted = m_plm.Exists() != 0;
    if (change.orderExisted && !media::ReadWholeFile(m_plm.FilePath(), change.oldOrder)) {
      ShowErrorMessage(kMsgAccess);
      m_tkm.Load();
      m_plm.Load();
      return 0;
    }
    change.newOrder = m_plm.Buffer();
  }
  for (const AfterCommit& file : after) {
    if (file.cut >= 0) {
      change.cuts.push_back({file.path, file.cut, true});
      continue;
    }
    // A number deleted and used again in the batch keeps its new file.
    int state = m_tkm.GetState(file.number);
    if (FileExists(file.path) && (state < 0 || (state & 7) == kEntryDeleted || (state & 7) == kEntryFree))
      change.doomed.push_back(file.path);
  }
  if (!media::CommitFolderChange(m_strPath, change)) {
    // Each file is as it was (or, when even that failed, the journal stays
    // for the next load and the user hears of it).
    using Step = media::FolderChange::Step;
    if (change.failed == Step::Index)
      TkmFile::ReportWriteFailure(0, change.failure, change.error);
    else if (change.failed == Step::Order || change.failed == Step::Journal)
      ShowErrorMessage(media::MessageForWriteFailure(change.failure, change.error));
    if (change.stuck) MessageBoxWithPath(kMsgNotPutBack, m_tkm.FilePath());
    m_tkm.Load();
    m_plm.Load();
    return 0;
  }
  return 1;
}

int CSdVoiceFolder::DeleteFolder() { return DeleteFolderTree(m_strPath); }

int CSdVoiceFolder::CountProtected() {
  int count = 0, listed = GetCount();
  for (int position = 0; position < listed; ++position) {
    int n = NumberAt(position);
    if (n < 0) return 0;
    count += IsProtected(n);
  }
  return count;
}

int CSdVoiceFolder::IsProtected(int n) { return m_tkm.IsProtected(n); }

int CSdVoiceFolder::SetTitle(int n, const std::string& text, int isTitle, int isPart2, int markRequest) {
  return m_tkm.SetTitle(n, text, isTitle, isPart2, markRequest);
}

int CSdVoiceFolder::SetFolderTitle(const std::string& text, int nameA) { return m_plm.SetTitle(text, nameA); }

int CSdVoiceFolder::SetNextFile(int n, int next) { return m_tkm.SetNext(n, next); }

int CSdVoiceFolder::SetSizes(int n, int header, int data, int ms) { return m_tkm.SetSizes(n, header, data, ms); }

int CSdVoiceFolder::GetNameKind(int n) {
  CVoiceInfo info;
  GetInfo(n, info);
  if (ValidNumber(n)) m_nameKinds[n - 1] = info.m_nNameForm;
  return info.m_nNameForm;
}

void CSdVoiceFolder::FindFirstPresent() {
  m_nCursor = 0;
  if (!MediaHost().IsCdPaneFolder(this)) return;
  int count = GetCount();
  m_nCursor = count;
  for (int position = 0; position < count; ++position) {
    CVoiceInfo info;
    GetInfo(NumberAt(position), info);
    if (!info.m_bStaged) {
      m_nCursor = position;
      return;
    }
  }
}

int CSdVoiceFolder::Rebuild() {
  if (!m_plm.Rebuild()) return 0;
  return m_plm.Save();
}

int CSdVoiceFolder::CreateFolder(const std::string& path, const std::string& nameA, const std::string& nameB,
                                 int exists) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A new folder is filled under a name no listing shows and appears with
  // both index files in it, or not at all.
  media::CardFolderMaker maker;
  std::string at = folder;
  if (!exists) {
    std::string parent = folder.substr(0, folder.find_last_of('/'));
    if (!parent.empty() && !FileExists(parent)) CreateFolderTree(parent);
    if (!maker.Create(folder)) return 0;
    at = maker.Path();
  }
  TkmFile tkm;
  tkm.SetName(at);
  CPlmFile plm;
  plm.SetName(at);
  plm.SetIndex(&tkm);
  if (!plm.Create() || !plm.SetTitle(nameA, 1) || !plm.SetTitle(nameB, 0)) return 0;
  if (!media::ReplaceCardFile(media::CardEntryPath(at, media::kTkmName), nullptr, 0)) {
    ShowErrorMessage(kMsgCannotOpen);
    return 0;
  }
  if (!exists) {
    if (!maker.Commit()) {
      ShowErrorMessage(media::MessageForWriteFailure(media::WriteFailure::Write, orv::LastError()));
      return 0;
    }
    // The files keep the recorder's attributes under their final names.
    for (const char* name : {media::kPlmName, media::kTkmName})
      orv::SetFileAttributesOf(media::CardEntryPath(folder, name),
                               orv::kAttrArchive | orv::kAttrHidden | orv::kAttrReadOnly);
  }
  orv::SetFileAttributesOf(folder, orv::kAttrHidden | orv::kAttrReadOnly);
  if (folder == m_strPath) Reload();
  return 1;
}

int CSdVoiceFolder::SetEntryType(int n, int type) {
  // The record's state and its order entry change as one change.
  BeginWrites();
  if (!m_tkm.SetState(n, type) || !m_plm.SetType(n, type)) {
    AbandonWrites();
    return 0;
  }
  return CommitWrites();
}

int CSdVoiceFolder::SetLength(int n, int ms) { return m_tkm.SetLength(n, ms); }

int CSdVoiceFolder::SetDataSize(int n, int bytes) { return m_tkm.SetDataSize(n, bytes); }

void CSdVoiceFolder::GetDate(int n, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  m_tkm.GetDate(n, year, month, day, hour, minute, second);
}

int CSdVoiceFolder::SetDate(int n, int year, int month, int day, int hour, int minute, int second) {
  return m_tkm.SetDate(n, year, month, day, hour, minute, second);
}

int CSdVoiceFolder::SetG726Layout(int n, int mode, int bytes) { return m_tkm.SetG726Layout(n, mode, bytes); }

int CSdVoiceFolder::PositionOf(int n) { return m_plm.PositionOf(n); }

int CSdVoiceFolder::MoveEntry(int start, int end) { return m_plm.MoveRange(start, end); }

void CSdVoiceFolder::Reload() {
  m_plm.Load();
  m_tkm.Load();
}

int CSdVoiceFolder::ChainLength(int n) {
  std::vector<int> files;
  m_tkm.CollectChain(n, TkmFile::Follow::WhileG726, files);
  return static_cast<int>(files.size());
}

int CSdVoiceFolder::RawIndexOf(int n) { return m_plm.RawIndexOf(n); }

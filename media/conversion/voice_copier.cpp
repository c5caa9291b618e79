#include "media/conversion/voice_copier.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/card/commit_journal.h"
#include "media/conversion/converter_links.h"
#include "media/card/voice_folder.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"

namespace {

constexpr int kMsgNoNumber = 10333;
constexpr int kMsgCannotRestore = 10015;
constexpr int kMsgCannotOpen = 10002;

std::unique_ptr<CVoiceCopier> g_copier;

void RemoveFile(const std::string& path) {
  orv::SetFileAttributesOf(path, orv::kAttrNormal);
  ::unlink(path.c_str());
}

// Writes bytes into a new file at path (replacing one there).
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  media::CardFileWriter writer;
  return writer.Create(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

}  // namespace

int CopyFileInBlocks(const std::string& from, const std::string& to, const std::function<bool(int64_t)>& step) {
  int readMessage = 0;
  switch (media::CopyUserFile(from, to, step, &readMessage)) {
    case media::FileCopyFailure::None:
      return 1;
    case media::FileCopyFailure::Open:
      MessageBoxWithPath(kMsgCannotOpen, from);
      return 0;
    case media::FileCopyFailure::Read:
      ShowErrorMessage(readMessage);
      return 0;
    case media::FileCopyFailure::Stopped:
      return 0;
    case media::FileCopyFailure::Create:
    case media::FileCopyFailure::Write:
      break;
  }
  ShowErrorMessage(0);
  return 0;
}

CVoiceCopier* CVoiceCopier::GetInstance() {
  if (!g_copier) g_copier = std::make_unique<CVoiceCopier>();
  return g_copier.get();
}

void CVoiceCopier::DeleteInstance() { g_copier.reset(); }

CVoiceCopier::CVoiceCopier() : m_strWorkFolder(::GetWorkFolder() + "Orvatell/Copy/") {
  CreateFolderTree(m_strWorkFolder);
}

CVoiceCopier::~CVoiceCopier() = default;

int CVoiceCopier::CopyRecording(CVoiceItem& sourceItem, CVoiceItem& targetItem, IProgress* progress,
                                int showProgress) {
  m_pProgress = progress;
  m_bShowProgress = showProgress && progress;
  m_handled.clear();
  m_pTargetFolder = targetItem.m_pFolder;
  m_moved.clear();
  // Files of the attached recorder are never copied file by file.
  if (!sourceItem.m_pFolder || !m_pTargetFolder || sourceItem.m_strPath == "@" || targetItem.m_strPath == "@")
    return 0;
  m_strTargetFolderPath = m_pTargetFolder->GetPath(0);
  if (m_strTargetFolderPath.empty()) return 0;
  m_bMove = ConverterHost().IsDragMove();
  m_nBytesToCopy = sourceItem.m_info.m_nChainBytes;
  m_nBytesCopied = 0;
  if (m_bShowProgress) {
    m_pProgress->SetRange(0, 100);
    m_pProgress->SetPos(0);
  }
  // A folder that batches its writes keeps the index and order files as
  // they are until the whole chain arrived; one that does not is backed up.
  m_bBatch = m_pTargetFolder->BeginWrites() != 0;
  m_bBackedUp = false;
  if (!m_bBatch) {
    if (!BackupIndexFiles()) {
      DeleteFolderTree(m_strWorkFolder);
      return 0;
    }
    m_bBackedUp = true;
  }

  // The caller's items keep naming the recording and its first new file.
  CVoiceItem source = sourceItem;
  CVoiceItem target = targetItem;
  std::vector<bool> seen(kMaxChainFiles + 1, false);
  for (int count = 0;; ) {
    int next = source.m_info.m_nNextFile;
    bool first = count == 0;
    int state = next ? (first ? 1 : 2) : (first ? 0 : 3);
    target.m_info.m_nNextFile = 0;
    if (source.m_nNumber >= 1 && source.m_nNumber <= kMaxChainFiles) seen[source.m_nNumber] = true;
    if (!CopyOneFile(source, target, state)) {
      Rollback();
      return 0;
    }
    ++count;
    if (!next) break;
    // A link out of range, back into the chain or past 999 files is a
    // damaged index: copy nothing of it.
    if (next < 1 || next > kMaxChainFiles || seen[next] || count >= kMaxChainFiles) {
      ShowErrorMessage(orv::kMsgAccessDenied);
      Rollback();
      return 0;
    }
    int number = m_pTargetFolder->AllocateNumber();
    if (number <= 0) {
      ShowErrorMessage(kMsgNoNumber);
      Rollback();
      return 0;
    }
    if (!m_pTargetFolder->SetNextFile(target.m_nNumber, number)) {
      Rollback();
      return 0;
    }
    source.m_nNumber = next;
    source.m_pFolder->GetInfo(next, source.m_info);
    target.m_nNumber = number;
    target.m_info = source.m_info;
    target.m_info.m_bStaged = 0;
  }
  if (m_bBatch) {
    // A failed write has already put the folder back as it was.
    m_bBatch = false;
    if (!m_pTargetFolder->CommitWrites()) {
      Rollback();
      return 0;
    }
  }
  Finish();
  return 1;
}

int CVoiceCopier::BackupIndexFiles() {
  DeleteFolderTree(m_strWorkFolder);
  if (!CreateFolderTree(m_strWorkFolder)) {
    ShowErrorMessage(0);
    return 0;
  }
  for (auto [name, existed] : {std::pair{media::kPlmName, &m_orderExisted}, std::pair{media::kTkmName, &m_indexExisted}}) {
    std::string path = media::CardEntryPath(m_strTargetFolderPath, name);
    *existed = FileExists(path);
    if (!*existed) continue;
    std::vector<uint8_t> bytes;
    if (!media::ReadWholeFile(path, bytes) || !WriteFile(m_strWorkFolder + name, bytes)) {
      // Without the backup a failure could not be undone: copy nothing.
      ShowErrorMessage(0);
      return 0;
    }
  }
  return 1;
}

void CVoiceCopier::RestoreIndexFiles() {
  for (auto [name, existed] : {std::pair{media::kPlmName, m_orderExisted}, std::pair{media::kTkmName, m_indexExisted}}) {
    std::string path = media::CardEntryPath(m_strTargetFolderPath, name);
    bool ok = true;
    if (existed) {
      // An index the copy never got to change stays untouched.
      std::vector<uint8_t> bytes, now;
      ok = media::ReadWholeFile(m_strWorkFolder + name, bytes) &&
           ((media::ReadWholeFile(path, now) && now == bytes) ||
            media::ReplaceCardFile(path, bytes.data(), bytes.size()));
    } else if (FileExists(path)) {
      RemoveFile(path);
      ok = !FileExists(path);
    }
    if (!ok) MessageBoxWithPath(kMsgCannotRestore, path);
  }
}

int CVoiceCopier::CopyOneFile(const CVoiceItem& source, const CVoiceItem& target, int state) {
  std::string sourceFolder = source.m_pFolder->GetPath(source.m_info.m_bStaged);
  if (sourceFolder.empty()) return 0;
  std::string from = media::CardEntryPath(sourceFolder, media::VoiceFileName(source.m_nNumber));
  std::string to = media::CardEntryPath(m_strTargetFolderPath, media::VoiceFileName(target.m_nNumber));
  Arrival how = Arrival::Copied;
  if (m_bMove) {
    // Until the target lists it, the file is noted as one that goes back.
    struct stat moving {};
    const bool noted = ::stat(from.c_str(), &moving) != 0 || media::NoteCardAudio(to, moving.st_size, from);
    if (!noted) {
      ShowErrorMessage(0);
      return 0;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
      how = Arrival::Moved;
      struct stat st {};
      if (::stat(to.c_str(), &st) == 0) m_nBytesCopied += st.st_size;
      ShowBytes(m_nBytesCopied);
    } else if (errno == EXDEV) {
      // Another file system: copy now; the source goes with the source's
      // row (until then a stop leaves the recording on both).
      if (!CopyFileChunked(from, to)) return 0;
      how = Arrival::CopiedForMove;
    } else if (errno == ENOENT) {
      MessageBoxWithPath(kMsgCannotOpen, from);
      return 0;
    } else {
      orv::SaveErrno();
      ShowErrorMessage(0);
      return 0;
    }
  } else if (!CopyFileChunked(from, to)) {
    return 0;
  }
  m_handled.push_back({from, to, how});
  return m_pTargetFolder->AddEntry(target.m_nNumber, target.m_info, state) ? 1 : 0;
}

int CVoiceCopier::CopyFileChunked(const std::string& from, const std::string& to) {
  int64_t before = m_nBytesCopied;
  if (!CopyFileInBlocks(from, to, [this, before](int64_t done) {
        m_nBytesCopied = before + done;
        ShowBytes(m_nBytesCopied);
        return !(m_bShowProgress && m_pProgress->CheckCancel());
      }))
    return 0;
  media::SetCardFileAttributes(to);
  return 1;
}

void CVoiceCopier::ShowBytes(int64_t done) {
  if (!m_bShowProgress) return;
  // A record claiming no bytes still shows progress instead of dividing by 0.
  int64_t total = m_nBytesToCopy > 0 ? m_nBytesToCopy : 1;
  int64_t pos = done * 100 / total;
  m_pProgress->SetPos(static_cast<int>(pos > 100 ? 100 : pos));
}

void CVoiceCopier::Rollback() {
  for (auto it = m_handled.rbegin(); it != m_handled.rend(); ++it) {
    if (it->how == Arrival::Moved) {
      if (::rename(it->target.c_str(), it->source.c_str()) != 0) MessageBoxWithPath(kMsgCannotRestore, it->source);
    } else {
      media::RemoveCardAudio(it->target);
    }
  }
  m_handled.clear();
  if (m_bBatch) {
    m_pTargetFolder->AbandonWrites();
    m_bBatch = false;
  } else if (m_bBackedUp) {
    RestoreIndexFiles();
    m_pTargetFolder->Reload();
  }
  media::SettleCardAudio(m_strTargetFolderPath);  // the notes of files taken back
  DeleteFolderTree(m_strWorkFolder);
}

void CVoiceCopier::Finish() {
  m_moved.clear();
  for (const Handled& file : m_handled)
    if (file.how != Arrival::Copied) m_moved.emplace_back(file.source, file.target);
  m_handled.clear();
  DeleteFolderTree(m_strWorkFolder);
}

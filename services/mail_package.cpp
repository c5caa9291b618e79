#include "services/mail_package.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <memory>

#include "foundation/filetree.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/strings.h"
#include "media/card/codec_modes.h"
#include "media/conversion/converter.h"
#include "media/card/voice_drive.h"
#include "operations/unsupported.h"
#include "platform/archive/archive.h"
#include "platform/attributes/attributes.h"
#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"
#include "platform/settings/settings.h"

namespace {

constexpr int kMsgNoSpace = 10040;
constexpr int kMsgWriteProtected = 10044;
constexpr int kMsgBadPackage = 10393;
constexpr int kMsgCannotCopy = 10045, kMsgFolderNotOpened = 13712;
constexpr int kMsgShortRecordings = 10394;

std::string g_playerFolderForTest;

// A package holds recordings, which are compressed sound that the archive
// can shrink only a little, and small index files: it never honestly
// unpacks to more than this many times its own size plus the index files.
constexpr uint64_t kMaxExpansion = 16;
constexpr uint64_t kIndexAllowance = 16ull << 20;

// The archive limits for one package file.
orv::archive::Limits PackageLimits(const std::string& path) {
  orv::archive::Limits limits;
  struct stat st {};
  const uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  limits.max_total_bytes = std::min<uint64_t>(limits.max_total_bytes, size * kMaxExpansion + kIndexAllowance);
  return limits;
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// The message for a write in the package's own folders that failed.
int PackageWriteMessage() { return IsDiskFull(orv::LastError()) ? kMsgNoSpace : kMsgCannotCopy; }

// The message for an archive that could not be unpacked: the reason, not a guess.
int MessageFor(const orv::archive::ArchiveResult& r) {
  using E = orv::archive::ArchiveError;
  switch (r.error) {
    case E::kWriteFailed: return IsDiskFull(r.system_error) ? kMsgNoSpace : kMsgCannotCopy;
    case E::kCannotOpen: return kMsgCannotCopy;
    default: return kMsgBadPackage;
  }
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Runs the conversion engine's copy with its progress window open.
int CopyWithProgress(const VoiceRows* rows, CVoiceItem& source, CVoiceItem& target, CVoiceDrive* sourceDrive,
                     CVoiceDrive* targetDrive, int count, int targetKind, int titleId, int messageId) {
  CConverter* engine = CConverter::GetInstance();
  engine->SetupProgress(kCodecSameAsSource, count, 0, 1);
  engine->GetProgress().SetTitle(orv::LoadStr(titleId));
  engine->GetProgress().SetMessage(orv::LoadStr(messageId));
  int result = engine->CopyItems(rows, source, target, sourceDrive, targetDrive, count, targetKind, 1, 1);
  engine->CloseProgress();
  return result;
}

// Whether a packaged recording's files hold the audio its record claims:
// its data size and its length (within a second) against the bytes behind
// the headers. A record of a kind the engine cannot read is left to the
// copy, which refuses it on its own.
bool HoldsTheAudioItClaims(CVoiceFolder& folder, int n, const CVoiceInfo& info) {
  auto* card = dynamic_cast<CSdVoiceFolder*>(&folder);
  const double byteRate = ByteRateOf(info.m_nCodecKind, info.m_nMode);
  if (!card || byteRate <= 0) return true;
  auto sizeOf = [&](int file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(card->Index().VoicePath(file), ec);
    return ec ? int64_t{-1} : static_cast<int64_t>(size);
  };
  int64_t held = 0, claimed = 0;
  if (info.m_nCodecKind == kCodecG726) {
    // Every file of the chain has a record of its own.
    std::vector<int> files;
    if (!card->Index().CollectChain(n, TkmFile::Follow::WhileChained, files)) return false;
    for (int file : files) {
      CVoiceInfo part;
      folder.GetFormat(file, part);
      const int64_t size = sizeOf(file);
      if (size < 0 || part.m_nHeaderSize < 0 || part.m_nDataSize < 0 || size < part.m_nHeaderSize) return false;
      held += size - part.m_nHeaderSize;
      claimed += part.m_nDataSize;
    }
  } else {
    // A card file's data size counts its header for ADPCM2 only.
    if (info.m_nHeaderSize < 0 || info.m_nChainBytes < info.m_nHeaderSize) return false;
    held = info.m_nChainBytes - info.m_nHeaderSize;
    claimed = int64_t{info.m_nDataSize} - (info.m_nCodecKind == kCodecAdpcm2 ? info.m_nHeaderSize : 0);
  }
  if (claimed > held || info.m_nLength < 0) return false;
  return info.m_nLength <= static_cast<double>(held) / byteRate * 1000 + 1000;
}

}  // namespace

namespace mail {

std::string PackageFileName(const std::string& name) {
  std::string file = name;
  if (file.size() < 4 || Upper(file.substr(file.size() - 4)) != ".HVC") file += ".hvc";
  MakeValidFileName(file);
  return file;
}

PackagePaths ExportPaths(const std::string& workFolder) {
  PackagePaths p;
  p.root = WithSlash(workFolder) + kTopFolder + "/";
  p.cardRoot = p.root + "SD_VOICE";
  p.folder = p.cardRoot + "/SD_VC001";
  return p;
}

int ExportTargetKind(const CVoiceDrive* drive) {
  if (!drive || !drive->IsRecorder()) return kCodecSameAsSource;
  switch (drive->GetRecorderType()) {
    case 1: return 0;
    case 4: return 3;
    case 8: return 7;
    default: return kCodecSameAsSource;
  }
}

}  // namespace mail

// ---- Export ----

CMailExport& CMailExport::GetInstance() {
  static CMailExport instance;
  return instance;
}

void CMailExport::SetPlayerFolderForTest(const std::string& folder) { g_playerFolderForTest = folder; }

std::string CMailExport::PlayerPath() {
  const std::string folder = g_playerFolderForTest.empty() ? GetProgramFolder() : WithSlash(g_playerFolderForTest);
  const std::string path = folder + mail::kPlayerName;
  return FileExists(path) ? path : std::string();
}

int CMailExport::CopyPlayer(const std::string& outputFolder) {
  const std::string player = PlayerPath();
  if (player.empty()) {
    orv::ShowMessageBox("Can't find Orv1_VM1_Player.exe", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  const std::string target = WithSlash(outputFolder) + mail::kPlayerName;
  if (!CopyOneFileWithProgress(player, target, nullptr)) {
    MessageBoxWithPath(kMsgCannotCopy, target);
    return 0;
  }
  return 1;
}

int CMailExport::Run(const MailSource& source, IMailExportUi& ui) {
  if (source.rows.empty() || !source.drive) return 0;
  if (CheckUnsupportedFiles(source.rows)) return 0;
  const mail::PackagePaths paths = mail::ExportPaths(GetWorkFolder());
  MailSaveChoice choice{m_strFolder, m_strName, {}, m_bAttach};
  // A package tree left by an earlier export would be packed with this one.
  DeleteFolderTree(paths.root);
  if (!ui.AskSave(choice)) return 0;
  m_strFolder = choice.outputFolder;
  m_strName = choice.packageName;
  m_bAttach = choice.attachPlayer;

  // Whatever happens below, the package tree goes again.
  struct TreeGuard {
    std::string root;
    ~TreeGuard() { DeleteFolderTree(root); }
  } guard{paths.root};
  if (!CreateFolderTree(paths.folder)) {
    ShowErrorMessage(PackageWriteMessage());
    return 0;
  }
  orv::SetFileAttributesOf(paths.root, orv::kAttrHidden);
  CVoiceDrive package;
  package.Load(paths.root);
  CVoiceFolder* folder = package.GetFolder(0);
  bool made = false;
  {
    // The card layer's words are about a card; the user hears of the
    // package's folder once, in the package's words.
    orv::HeldMessageBoxes held;
    made = folder && folder->CreateFolder(paths.folder, "", "", 1);
    held.Drop();
  }
  if (!made) {
    ShowErrorMessage(PackageWriteMessage());
    return 0;
  }
  CVoiceItem from, to;
  from.m_strPath = source.drive->GetRootPath();
  from.m_pFolder = source.folder ? source.folder : source.rows.front().folder;
  to.m_strPath = package.GetRootPath();
  to.m_pFolder = folder;
  const int count = static_cast<int>(source.rows.size());
  const int copied = CopyWithProgress(&source.rows, from, to, source.drive, &package, count,
                                      mail::ExportTargetKind(source.drive), 10462, 10463);
  // A package with only some of the recordings would go out as if complete.
  if (!copied || CConverter::GetInstance()->GetProcessedCount() < count || folder->GetCount() < count) return 0;

  const orv::archive::ArchiveResult zipped =
      orv::archive::CreateFromFolder(choice.archivePath, GetWorkFolder(), mail::kTopFolder);
  if (!zipped) {
    // A full disk says so; any other failure names the package.
    if (IsDiskFull(zipped.system_error)) ShowErrorMessage(kMsgNoSpace);
    else MessageBoxWithPath(kMsgCannotCopy, choice.archivePath);
    return 0;
  }
  if (m_bAttach && !CopyPlayer(m_strFolder)) return 0;
  if (!ui.OpenFolder(m_strFolder)) {
    // The package is there; only the folder window could not be shown.
    MessageBoxWithPath(kMsgFolderNotOpened, choice.archivePath);
    return 0;
  }
  return 1;
}

// ---- Import ----

CMailImport& CMailImport::GetInstance() {
  static CMailImport instance;
  return instance;
}

std::string CMailImport::ExtractionFolder() { return WithSlash(GetWorkFolder()) + mail::kExtractFolder; }

int CMailImport::ValidatePackage(const std::string& path) {
  return orv::archive::Validate(path, PackageLimits(path)) ? 1 : 0;
}

void CMailImport::CleanExtractionFolder() { DeleteFolderTree(ExtractionFolder()); }

int CMailImport::CanImport(int listKind, int calendarMode, const std::string& currentPath,
                           const std::string& currentFolderPath) {
  if (listKind == 0 && calendarMode) return 0;
  if (currentPath.empty() || currentPath == "@") return 0;
  if (IsDriveWriteProtected(currentPath)) return 0;
  return currentFolderPath.empty() ? 0 : 1;
}

int CMailImport::Run(CVoiceDrive* targetDrive, CVoiceFolder* targetFolder, IMailImportUi& ui) {
  std::string path = m_strLast;
  if (!ui.AskPackage(path)) return 0;
  m_strLast = path;
  return ImportPackage(path, targetDrive, targetFolder);
}

int CMailImport::ImportPackage(const std::string& path, CVoiceDrive* targetDrive, CVoiceFolder* targetFolder) {
  if (!targetDrive || !targetFolder) return 0;
  if (targetDrive->IsWriteProtected()) {
    ShowErrorMessage(kMsgWriteProtected);
    return 0;
  }
  const orv::archive::Limits limits = PackageLimits(path);
  std::vector<orv::archive::EntryInfo> entries;
  if (!orv::archive::List(path, &entries, limits)) {
    ShowErrorMessage(kMsgBadPackage);
    return 0;
  }
  // The extraction folder holds this package only: emptied before, and
  // removed on every way out, so an older package's files are never taken.
  const std::string ext = ExtractionFolder();
  struct ExtractionGuard {
    std::string folder;
    ~ExtractionGuard() { DeleteFolderTree(folder); }
  } guard{ext};
  if (!DeleteFolderTree(ext)) {
    ShowErrorMessage(kMsgCannotCopy);
    return 0;
  }
  uint64_t claimed = 0;
  for (const auto& e : entries) claimed += e.size;
  const uint64_t free = GetDiskFreeBytes(WithSlash(GetWorkFolder()));
  if (free > 0 && claimed > free) {
    ShowErrorMessage(kMsgNoSpace);
    return 0;
  }
  const orv::archive::ArchiveResult extracted = orv::archive::ExtractAll(path, ext, limits);
  if (!extracted) {
    ShowErrorMessage(MessageFor(extracted));
    return 0;
  }
  std::string sourceRoot;
  for (const char* top : {"OR3MAIL", "QC2MAIL", mail::kTopFolder}) {
    sourceRoot = ext + "/" + top;
    if (FileExists(sourceRoot)) break;
  }
  CVoiceDrive package;
  package.Load(sourceRoot + "/");
  CVoiceFolder* folder = package.GetFolder(0);
  if (!folder) {
    ShowErrorMessage(kMsgBadPackage);  // no card folder: not a package of recordings
    return 0;
  }
  // Each recording is checked against its audio before it is added: one
  // whose record claims more than its files hold is left out, by name.
  VoiceRows rows;
  std::string refused;
  const int count = folder->GetCount();
  for (int position = 0; position < count; ++position) {
    const int n = folder->NumberAt(position);
    CVoiceInfo info;
    folder->GetInfo(n, info);
    if (HoldsTheAudioItClaims(*folder, n, info))
      rows.push_back({folder, n, position});
    else
      refused += "\n" + (info.m_strTitle.empty() ? media::VoiceFileName(n) : info.m_strTitle);
  }
  if (!refused.empty()) {
    std::string text = orv::LoadStr(kMsgShortRecordings);
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, refused);
    orv::ShowMessageBoxText(kMsgShortRecordings, text, MB_OK | MB_ICONEXCLAMATION);
    if (rows.empty()) return 0;
  }
  CVoiceItem from, to;
  from.m_strPath = package.GetRootPath();
  from.m_pFolder = folder;
  to.m_strPath = targetDrive->GetRootPath();
  to.m_pFolder = targetFolder;
  return CopyWithProgress(&rows, from, to, &package, targetDrive, static_cast<int>(rows.size()), kCodecSameAsSource,
                          10464, 10465);
}

// ---- Remembered values ----

void LoadMailProfile() {
  // Nothing remembered yet: the user's documents folder and the default
  // package name.
  auto remembered = [](const char* value, const std::string& fallback) {
    const std::string text = orv::GetProfileString("Profile", value, "");
    return text.empty() ? fallback : text;
  };
  const std::string documents = GetMyDocumentsFolder();
  CMailExport& out = CMailExport::GetInstance();
  out.SetOutputFolder(remembered("HVC SaveFolder", documents));
  out.SetAttachPlayer(orv::GetProfileInt("Profile", "HVC SaveMailUtil", 1) == 1 ? 1 : 0);
  out.SetPackageName(remembered("HVC Filename", orv::LoadStr(10456)));
  CMailImport::GetInstance().SetLastPackagePath(remembered("Import HVC Filename", documents));
}

void SaveMailProfile() {
  CMailExport& out = CMailExport::GetInstance();
  orv::WriteProfileString("Profile", "HVC SaveFolder", out.GetOutputFolder());
  orv::WriteProfileInt("Profile", "HVC SaveMailUtil", out.GetAttachPlayer());
  orv::WriteProfileString("Profile", "HVC Filename", out.GetPackageName());
  orv::WriteProfileString("Profile", "Import HVC Filename", CMailImport::GetInstance().GetLastPackagePath());
}

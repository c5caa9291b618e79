// Recognition-profile packages (.hud): a zip of the profile's data files
// and three files the export makes beside them, all relative to the user's
// data folder: Speech/Files/reginfo.dat (the profile's token), username.txt
// (its name) and keyname.txt (its token's path, Speech/RecoProfiles/Tokens/
// {GUID}). An import takes nothing from a package but the profile's own
// data files, which land only in that profile's file folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "platform/archive/archive.h"
#include "platform/asr/asr.h"
#include "services/dictation/dictator.h"

using orv::asr::ProfileStore;

namespace {

constexpr const char* kRegInfo = "Speech/Files/reginfo.dat";
constexpr const char* kUserName = "Speech/Files/username.txt";
constexpr const char* kKeyName = "Speech/Files/keyname.txt";
constexpr const char* kUnpackPrefix = "hud-";

bool WriteWhole(const std::string& path, const std::string& bytes) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  bool ok = f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
  return ok && f.flush();
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  bytes = f.readAll().toStdString();
  return true;
}

// The token id named by keyname.txt: "Speech/RecoProfiles/Tokens/{GUID}"
// ('\' or '/', any case), nothing else.
std::string TokenIdOfKey(std::string key) {
  for (char& c : key)
    if (c == '\\') c = '/';
  const std::string prefix = orv::asr::ProfileTokensPath();
  if (key.size() <= prefix.size() ||
      QString::fromStdString(key.substr(0, prefix.size())).compare(QString::fromStdString(prefix), Qt::CaseInsensitive) != 0)
    return {};
  std::string id = key.substr(prefix.size());
  return orv::asr::IsValidTokenId(id) ? id : std::string();
}

}  // namespace

bool CDictator::ExportUserFile(const std::string& profileName, const std::string& packagePath) {
  std::string id;
  if (!FindRecoProfileToken(profileName, id)) return false;
  const std::string base = orv::asr::DataFolder();
  std::string list;
  CollectProfileFiles(id, list);
  std::vector<std::string> files = SplitFileList(list);
  std::string token;
  if (!ReadWhole(ProfileStore::TokenFile(id), token)) return false;
  if (!CreateFolderTree(base + "Speech/Files")) return false;
  bool ok = WriteWhole(base + kRegInfo, token) && WriteWhole(base + kUserName, profileName) &&
            WriteWhole(base + kKeyName, orv::asr::ProfileKeyPath(id));
  if (ok) {
    files.insert(files.end(), {kRegInfo, kUserName, kKeyName});
    ok = orv::CZipArchiver::GetInstance().AddFiles(files, packagePath, base) == 1;
  }
  // The three files are removed whatever happened.
  for (const char* extra : {kRegInfo, kUserName, kKeyName}) QFile::remove(QString::fromStdString(base + extra));
  return ok;
}

bool CDictator::ImportUserFile(const std::string& packagePath, bool& nameInUse, bool replace) {
  namespace ar = orv::archive;
  nameInUse = false;
  const std::string base = orv::asr::DataFolder();
  ar::Limits limits;
  limits.max_entries = 1000;
  limits.max_total_bytes = 512ull << 20;
  // Every entry is checked before anything is read: a package with a name
  // that climbs out, a link or an oversized entry is refused whole.
  std::vector<ar::EntryInfo> entries;
  if (!ar::List(packagePath, &entries, limits)) return false;

  std::string name, key, token;
  bool found = false;
  if (!ar::ReadEntry(packagePath, kUserName, &name, &found, 4096) || !found || name.empty()) return false;
  if (!ar::ReadEntry(packagePath, kKeyName, &key, &found, 4096) || !found || key.empty()) return false;
  if (!ar::ReadEntry(packagePath, kRegInfo, &token, &found, 1 << 20) || !found || token.empty()) return false;
  const std::string id = TokenIdOfKey(key);
  if (id.empty()) return false;

  // A profile of that name, or the same profile, is there already.
  std::string existing;
  const bool nameTaken = FindRecoProfileToken(name, existing);
  if (nameTaken || ProfileStore::Exists(id)) {
    nameInUse = true;
    if (!replace) return false;
  }

  // Unpack into a private folder, then take the profile's own files. The
  // folder goes through handles, whatever depth the package made.
  const std::string work = GetWorkFolder() + "OrvatellV1/";
  CreateFolderTree(work);
  QTemporaryDir unpack(QString::fromStdString(work + kUnpackPrefix + "XXXXXX"));
  unpack.setAutoRemove(false);
  struct UnpackGuard {
    std::string folder;
    ~UnpackGuard() {
      if (!folder.empty()) DeleteFolderTree(folder);
    }
  } guard{unpack.isValid() ? unpack.path().toStdString() : std::string()};
  if (!unpack.isValid() || !ar::ExtractAll(packagePath, unpack.path().toStdString(), limits)) return false;
  const std::string fileFolder = "Speech/Files/" + id + "/";
  std::vector<std::string> dataFiles;
  for (const ar::EntryInfo& e : entries) {
    std::string clean;
    if (e.is_folder || !ar::IsSafeEntryName(e.name, &clean)) continue;
    if (clean.rfind(fileFolder, 0) == 0 && clean.size() > fileFolder.size()) dataFiles.push_back(clean);
  }

  if (nameInUse) {
    // The user chose to replace it: the old one goes first.
    if (nameTaken) {
      std::string oldName = ProfileStore::Description(existing).value_or(name);
      if (!RemoveRecoProfile(oldName)) return false;
    }
    if (ProfileStore::Exists(id)) {
      CollectProfileFiles(id, m_strRemovedFiles);
      if (!ProfileStore::Remove(id)) return false;
    }
    DeleteProfileFiles();
  }

  // The token: the package's values, with only its real data files listed.
  const std::string tokenFolder = base + orv::asr::ProfileKeyPath(id);
  auto undo = [&] {
    DeleteFolderTree(tokenFolder);
    DeleteFolderTree(base + fileFolder);
    return false;
  };
  if (!CreateFolderTree(tokenFolder) || !WriteWhole(ProfileStore::TokenFile(id), token)) return undo();
  {
    QSettings ini(QString::fromStdString(ProfileStore::TokenFile(id)), QSettings::IniFormat);
    ini.remove("Files");
    ini.setValue("Description/Default", QString::fromStdString(name));
    ini.sync();
    if (ini.status() != QSettings::NoError) return undo();
  }
  for (const std::string& file : dataFiles) {
    const std::string target = base + file;
    if (!CreateFolderTree(QFileInfo(QString::fromStdString(target)).absolutePath().toStdString())) return undo();
    QFile::remove(QString::fromStdString(target));
    if (!QFile::rename(unpack.filePath(QString::fromStdString(file)), QString::fromStdString(target)) ||
        !ProfileStore::AddDataFile(id, file))
      return undo();
  }
  if (!ProfileStore::Description(id)) return undo();
  return true;
}

void CDictator::CleanImportFolders() {
  const QDir work(QString::fromStdString(GetWorkFolder() + "OrvatellV1"));
  for (const QString& name : work.entryList({QString(kUnpackPrefix) + "*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
    DeleteFolderTree(work.filePath(name).toStdString());
}

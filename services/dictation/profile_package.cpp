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
#include <set>

#include "foundation/filetree.h"
#include "foundation/paths.h"
#include "platform/archive/archive.h"
#include "platform/asr/asr.h"
#include "platform/asr/profile_swap.h"
#include "platform/settings/settings.h"
#include "services/dictation/dictator.h"

using orv::asr::ProfileStore;

namespace {

constexpr const char* kRegInfo = "Speech/Files/reginfo.dat";
constexpr const char* kUserName = "Speech/Files/username.txt";
constexpr const char* kKeyName = "Speech/Files/keyname.txt";
constexpr const char* kUnpackPrefix = "hud-";

bool WriteWhole(const std::string& path, const std::string& bytes) { return orv::ReplaceFileContents(path, bytes); }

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

// True when the matrix fits an installed recogniser's model; with none
// installed it cannot be judged here and is kept (the recogniser checks it
// again whenever it opens the profile).
bool AdaptationFits(const std::string& path) {
  const std::vector<orv::asr::RecognizerInfo> recognizers = orv::asr::ListRecognizers();
  if (recognizers.empty()) return true;
  for (const orv::asr::RecognizerInfo& r : recognizers)
    if (orv::asr::CheckAdaptation(r.id, path) == orv::asr::AdaptationFault::None) return true;
  return false;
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
  m_nImportWarning = 0;
  // A swap an earlier import left half done is settled first.
  RecoverImports();
  ar::Limits limits;
  limits.max_entries = 1000;
  limits.max_total_bytes = 512ull << 20;
  // Every entry is checked before anything is read: a package with a name
  // that climbs out, a link or an oversized entry is refused whole, and so
  // is one that holds a file twice (under the same name or one that comes
  // to the same path), which no export makes.
  std::vector<ar::EntryInfo> entries;
  if (!ar::List(packagePath, &entries, limits)) return false;
  std::set<std::string> seen;
  for (const ar::EntryInfo& e : entries) {
    std::string clean;
    if (!e.is_folder && (!ar::IsSafeEntryName(e.name, &clean) || !seen.insert(clean).second)) return false;
  }

  std::string name, key, token;
  bool found = false;
  if (!ar::ReadEntry(packagePath, kUserName, &name, &found, 4096) || !found || name.empty()) return false;
  if (!ar::ReadEntry(packagePath, kKeyName, &key, &found, 4096) || !found || key.empty()) return false;
  if (!ar::ReadEntry(packagePath, kRegInfo, &token, &found, 1 << 20) || !found || token.empty()) return false;
  const std::string id = TokenIdOfKey(key);
  if (id.empty()) return false;

  // A profile of that name, or the same profile, is there already: false
  // when it may not be replaced.
  auto inUse = [&](std::string& existing, bool& nameTaken) {
    nameTaken = FindRecoProfileToken(name, existing);
    if (nameTaken || ProfileStore::Exists(id)) nameInUse = true;
    return !nameInUse || replace;
  };
  std::string existing;
  bool nameTaken = false;
  if (!inUse(existing, nameTaken)) return false;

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

  // The new profile is made whole in a staging folder of the data folder
  // (so that putting it in place is a rename): its token, with the
  // package's values and only its real data files listed, and those files.
  // Until it is complete the store is not touched.
  orv::asr::ProfileSwap swap;
  if (!swap.IsValid()) return false;
  const std::string keyPath = orv::asr::ProfileKeyPath(id);
  const QString stagedToken = QString::fromStdString(swap.StagedPath(keyPath) + "/token.ini");
  if (!QDir().mkpath(QFileInfo(stagedToken).absolutePath()) || !WriteWhole(stagedToken.toStdString(), token))
    return false;
  std::vector<std::string> taken;
  for (const std::string& file : dataFiles) {
    const QString from = unpack.filePath(QString::fromStdString(file));
    if (!QFileInfo(from).isFile()) return false;
    // An adaptation that does not fit the recogniser here is not taken: the
    // profile comes in without it and the caller tells the user.
    if (QFileInfo(QString::fromStdString(file)).fileName() == "mllr_matrix" && !AdaptationFits(from.toStdString())) {
      m_nImportWarning = kMsgAdaptationRefused;
      continue;
    }
    const QString to = QString::fromStdString(swap.StagedPath(file));
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::rename(from, to)) return false;
    taken.push_back(file);
  }
  {
    // A token that is no settings file is a damaged package.
    QSettings ini(stagedToken, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return false;
    ini.remove("Files");
    ini.setValue("Description/Default", QString::fromStdString(name));
    for (size_t i = 0; i < taken.size(); ++i)
      ini.setValue("Files/" + QString::number(i), QString::fromStdString(taken[i]));
    ini.sync();
    if (ini.status() != QSettings::NoError) return false;
  }
  {
    QSettings check(stagedToken, QSettings::IniFormat);
    if (check.status() != QSettings::NoError ||
        check.value("Description/Default").toString() != QString::fromStdString(name))
      return false;
  }

  // Now the old profile makes way: its token and data files are moved aside
  // (into the staging folder) and the new ones moved in. The store is held
  // meanwhile, so what makes way is looked up again: another program may
  // have changed the profiles since.
  orv::asr::ProfileStoreLock store(true);
  if (!inUse(existing, nameTaken)) return false;
  std::vector<std::string> oldIds;
  if (nameTaken) oldIds.push_back(existing);
  if (ProfileStore::Exists(id) && id != existing) oldIds.push_back(id);
  for (const std::string& old : oldIds) {
    std::string list;
    CollectProfileFiles(old, list);
    swap.MoveAside(orv::asr::ProfileKeyPath(old));
    for (const std::string& file : SplitFileList(list)) swap.MoveAside(file);
  }
  // Whatever else lies where the new profile goes makes way too.
  swap.MoveAside(keyPath);
  for (const std::string& file : taken) swap.MoveAside(file);
  swap.MoveIn(keyPath);
  for (const std::string& file : taken) swap.MoveIn(file);
  if (!swap.Commit()) return false;

  for (const std::string& old : oldIds)
    if (old != id && m_strProfile == old) m_strProfile = ProfileStore::DefaultId();
  return true;
}

void CDictator::CleanImportFolders() {
  const QDir work(QString::fromStdString(GetWorkFolder() + "OrvatellV1"));
  for (const QString& name : work.entryList({QString(kUnpackPrefix) + "*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
    DeleteFolderTree(work.filePath(name).toStdString());
}

void CDictator::RecoverImports() { orv::asr::RecoverProfileSwaps(); }

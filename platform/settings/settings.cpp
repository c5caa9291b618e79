/*
 * Keeps registry-style keys in INI files through QSettings, and replaces whole files by renaming a
 * finished copy over them. A key path is cut into a file and a group inside it; Open caches one
 * key object per root and path string, and the profile functions reach the application's key
 * through that cache. Single reads and writes sync QSettings with the file, which is how processes
 * see each other's values. ReplaceAll and ReplaceFileContents share WriteBeside and RenameInto
 * instead. One mutex guards the cache and the application's key path, but not the QSettings
 * objects.
 */
#include "platform/settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/errors/errors.h"
#include "platform/files/files.h"
#include "platform/files/write_faults.h"

namespace orv {
namespace {

// Both slashes separate and empty parts are dropped, so "\A\\B/" gives A and B, and an empty path
// gives no parts.
std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Section and entry names may hold characters QSettings reads as separators.
QString Escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    // The percent sign is escaped too, so that a name already holding "%2F" survives: it is stored
    // as "%252F", which Unescape turns back into "%2F".
    if (c == '%') out += "%25";
    else if (c == '/') out += "%2F";
    else if (c == '\\') out += "%5C";
    else out += c;
  }
  return QString::fromStdString(out);
}

std::string Unescape(const QString& name) {
  std::string in = name.toStdString(), out;
  for (size_t i = 0; i < in.size(); ++i) {
    // Only the three codes that Escape writes are decoded; another percent sign is copied as it
    // stands. The index skips past a decoded code, so its result is not decoded a second time.
    if (in[i] == '%' && i + 2 < in.size()) {
      std::string code = in.substr(i + 1, 2);
      if (code == "25") { out += '%'; i += 2; continue; }
      if (code == "2F") { out += '/'; i += 2; continue; }
      if (code == "5C") { out += '\\'; i += 2; continue; }
    }
    out += in[i];
  }
  return out;
}

// Parts are escaped before joining, so a slash in the result is always a separator. No parts give
// an empty string, which callers take to mean the whole file.
QString GroupPath(const std::vector<std::string>& parts) {
  QString group;
  for (const auto& part : parts) {
    if (!group.isEmpty()) group += '/';
    group += Escape(part);
  }
  return group;
}

// The file part of a key path: "Software\Org\App" -> Org/App; a shorter
// or other path uses its first two components.
struct KeyLocation {
  QString file;   // relative, without ".conf"
  std::vector<std::string> group;
};

// For "Software\Halvorine\Orvatell\Speech", first is 1 and end is 3: the file is
// "Halvorine/Orvatell" and the group holds "Speech". Only the two spellings tested here are
// skipped; "software" would count as a component of the file name.
KeyLocation Locate(const std::string& path) {
  auto parts = SplitKeyPath(path);
  size_t fileParts = 2;
  size_t first = 0;
  if (!parts.empty() && (parts[0] == "Software" || parts[0] == "SOFTWARE")) first = 1;
  KeyLocation loc;
  size_t end = std::min(parts.size(), first + fileParts);
  for (size_t i = first; i < end; ++i) {
    if (!loc.file.isEmpty()) loc.file += '/';
    loc.file += Escape(parts[i]);
  }
  // Reached for an empty path or for "Software" alone, which leave no component to name a file.
  if (loc.file.isEmpty()) loc.file = "Default";
  for (size_t i = end; i < parts.size(); ++i) loc.group.push_back(parts[i]);
  return loc;
}

QString ConfigRoot(SettingsRoot root) {
  if (root == SettingsRoot::LocalMachine) {
    const char* dirs = getenv("XDG_CONFIG_DIRS");
    // The first folder of the list is taken: "/etc/a:/etc/b" gives "/etc/a". Without a colon, find
    // returns npos and substr keeps the whole string.
    std::string first = dirs && *dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "/etc/xdg";
    return QString::fromStdString(first);
  }
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

constexpr size_t kWriteBlock = 64 * 1024;

// A failed step of a writer: errno kept as the thread's last error.
bool FailStep(int fd = -1, const std::string& temp = {}) {
  // Read before the cleanup below, because close and unlink may overwrite errno. A zero becomes
  // EIO, so that a failure always carries a reason.
  const int error = errno ? errno : EIO;
  if (fd >= 0) ::close(fd);
  if (!temp.empty()) ::unlink(temp.c_str());
  errno = error;
  SaveErrno();
  return false;
}

// A new file beside `path` holding `bytes`, synced; its name, or "" when it
// could not be written whole (it is then removed, the reason kept as the
// last error). Making the file and each block written are write steps.
std::string WriteBeside(const std::string& path, const char* bytes, size_t size, int mode = -1) {
  std::string temp = path + ".orvtmp-XXXXXX";
  // The comma operator runs FailStep for its effect and returns the empty string that callers test
  // for.
  if (WriteStepFails()) return FailStep(), std::string();
  // mkstemp fills in the X characters in place, so temp holds the real name from here on. Being in
  // the same folder as the target, the file can later be renamed over it.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return FailStep(), std::string();
  struct stat st {};
  // mkstemp makes the file accessible to its owner alone, so the permissions have to be set: the
  // given mode, else those of the existing file, else 0644.
  if (mode < 0) mode = ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0644;
  ::fchmod(fd, static_cast<mode_t>(mode));
  while (size > 0) {
    if (WriteStepFails()) return FailStep(fd, temp), std::string();
    // A short write only advances the pointer by what was taken. With full writes, 150000 bytes go
    // out as 65536, 65536 and 18928.
    const size_t block = std::min(size, kWriteBlock);
    ssize_t put = ::write(fd, bytes, block);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes sets no errno, so one is supplied; otherwise a stale value would be
      // reported.
      if (put == 0) errno = EIO;
      return FailStep(fd, temp), std::string();
    }
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd) != 0) return FailStep(fd, temp), std::string();
  if (::close(fd) != 0) return FailStep(-1, temp), std::string();
  return temp;
}

// Puts the finished file in place of `path` (a write step); on failure the
// file beside is removed and `path` stays as it was.
bool RenameInto(const std::string& temp, const std::string& path) {
  // An injected fault skips the rename. The rename itself swaps the name in one step, so a reader
  // finds either the old file or the new one.
  if (WriteStepFails() || ::rename(temp.c_str(), path.c_str()) != 0) return FailStep(-1, temp);
  files::SyncFolderOf(path);
  return true;
}

// Guards g_keys and g_appKey. It is not recursive, so a function holding it must not call Open or
// AppProfile.
std::mutex g_mutex;
// Keyed by the root and the path string as given, so two spellings of one path get separate
// objects over the same file. Entries stay until ResetSettingsForTest.
std::map<std::pair<int, std::string>, std::shared_ptr<SettingsKey>> g_keys;
std::string g_appKey = "Software\\Halvorine\\Orvatell";

}  // namespace

// The QSettings object covers the whole file, while group is this key's place inside it, empty
// when the key is the file itself.
struct SettingsKey::Impl {
  std::unique_ptr<QSettings> settings;
  std::vector<std::string> group;

  // With the group "Speech", a sub of "Tokens\One" gives "Speech/Tokens/One"; an empty sub gives
  // the key's own group.
  QString Group(const std::string& sub) const {
    auto parts = group;
    for (auto& p : SplitKeyPath(sub)) parts.push_back(p);
    return GroupPath(parts);
  }
  // Unlike sub, the name is not split: its slashes are escaped, so it stays one entry. A leading
  // slash is avoided when there is no group.
  QString Entry(const std::string& sub, const std::string& name) const {
    QString g = Group(sub);
    return g.isEmpty() ? Escape(name) : g + '/' + Escape(name);
  }
  QVariant Read(const std::string& sub, const std::string& name) const {
    // Without this sync, a value written by another process since the last access would be missed.
    settings->sync();
    return settings->value(Entry(sub, name));
  }
  bool Write(const std::string& sub, const std::string& name, const QVariant& v) {
    settings->setValue(Entry(sub, name), v);
    // setValue only changes memory; the sync writes the file, and the status after it tells
    // whether that worked.
    settings->sync();
    return settings->status() == QSettings::NoError;
  }
};

SettingsKey::SettingsKey(SettingsRoot root, std::string path)
    : root_(root), path_(std::move(path)), impl_(std::make_unique<Impl>()) {
  KeyLocation loc = Locate(path_);
  impl_->group = loc.group;
  QString file = ConfigRoot(root) + "/" + loc.file + ".conf";
  impl_->settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// Defined here, where Impl is complete, because the unique_ptr in the header needs the full type
// to delete it.
SettingsKey::~SettingsKey() = default;

std::shared_ptr<SettingsKey> SettingsKey::Open(SettingsRoot root, const std::string& path) {
  std::lock_guard lock(g_mutex);
  auto& slot = g_keys[{static_cast<int>(root), path}];
  // The constructor is private, so make_shared cannot call it. The lock is held throughout, so two
  // threads opening the same path get the same object.
  if (!slot) slot.reset(new SettingsKey(root, path));
  return slot;
}

std::string SettingsKey::FilePath() const { return impl_->settings->fileName().toStdString(); }

std::optional<std::string> SettingsKey::GetString(const std::string& sub, const std::string& name) const {
  QVariant v = impl_->Read(sub, name);
  if (!v.isValid()) return std::nullopt;
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  // QSettings reads an unquoted INI value with commas as a list; joining it again gives "a,b" back
  // as one text.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',').toStdString();
  return v.toString().toStdString();
}

// Parses the stored text, so numbers kept as strings work too. Surrounding blanks are ignored;
// text that is not a whole decimal number, or does not fit 64 bits, gives nullopt, the same as a
// missing value.
std::optional<int64_t> SettingsKey::GetInt(const std::string& sub, const std::string& name) const {
  auto text = GetString(sub, name);
  if (!text) return std::nullopt;
  bool ok = false;
  qlonglong n = QString::fromStdString(*text).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

std::optional<std::vector<uint8_t>> SettingsKey::GetBinary(const std::string& sub, const std::string& name) const {
  QVariant v = impl_->Read(sub, name);
  if (!v.isValid()) return std::nullopt;
  QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool SettingsKey::SetString(const std::string& sub, const std::string& name, const std::string& value) {
  // Machine keys are refused here, before the settings object is touched; the other changing
  // methods do the same.
  if (!IsWritable()) return false;
  return impl_->Write(sub, name, QString::fromStdString(value));
}

bool SettingsKey::SetInt(const std::string& sub, const std::string& name, int64_t value) {
  if (!IsWritable()) return false;
  // Stored as decimal text, which is the form GetInt parses and GetString can return directly.
  return impl_->Write(sub, name, QString::number(value));
}

bool SettingsKey::SetBinary(const std::string& sub, const std::string& name, const std::vector<uint8_t>& value) {
  if (!IsWritable()) return false;
  return impl_->Write(sub, name,
                      QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
}

bool SettingsKey::DeleteValue(const std::string& sub, const std::string& name) {
  if (!IsWritable()) return false;
  impl_->settings->remove(impl_->Entry(sub, name));
  impl_->settings->sync();
  return impl_->settings->status() == QSettings::NoError;
}

bool SettingsKey::DeleteSubKey(const std::string& sub) {
  if (!IsWritable()) return false;
  QString group = impl_->Group(sub);
  // Loads entries that another process added, so that the removal covers them as well.
  impl_->settings->sync();
  // An empty group means the key owns the whole file, so everything in it goes.
  if (group.isEmpty()) impl_->settings->clear();
  else impl_->settings->remove(group);
  impl_->settings->sync();
  return impl_->settings->status() == QSettings::NoError;
}

std::vector<SettingsKey::Value> SettingsKey::Values(const std::string& sub) const {
  std::vector<Value> values;
  QSettings& s = *impl_->settings;
  s.sync();
  QString group = impl_->Group(sub);
  // The settings object is shared by all users of this key, and an open group shifts every path
  // given to it. Each beginGroup therefore needs its endGroup before Entry paths are used again.
  if (!group.isEmpty()) s.beginGroup(group);
  for (const QString& key : s.childKeys()) {
    QVariant v = s.value(key);
    Value value;
    value.name = Unescape(key);
    QByteArray bytes;
    if (v.typeId() == QMetaType::QByteArray) {
      // The flag keeps bytes and text apart, so that SetValue can store a copy in the same form.
      value.binary = true;
      bytes = v.toByteArray();
    } else if (v.typeId() == QMetaType::QStringList) {
      bytes = v.toStringList().join(',').toUtf8();
    } else {
      bytes = v.toString().toUtf8();
    }
    value.data.assign(bytes.begin(), bytes.end());
    values.push_back(std::move(value));
  }
  if (!group.isEmpty()) s.endGroup();
  return values;
}

std::vector<std::string> SettingsKey::SubKeys(const std::string& sub) const {
  std::vector<std::string> keys;
  QSettings& s = *impl_->settings;
  s.sync();
  QString group = impl_->Group(sub);
  if (!group.isEmpty()) s.beginGroup(group);
  for (const QString& g : s.childGroups()) keys.push_back(Unescape(g));
  if (!group.isEmpty()) s.endGroup();
  return keys;
}

bool SettingsKey::Exists() const { return !Values("").empty() || !SubKeys("").empty(); }

bool SettingsKey::SetValue(const std::string& sub, const Value& value) {
  if (value.binary) return SetBinary(sub, value.name, value.data);
  return SetString(sub, value.name, std::string(value.data.begin(), value.data.end()));
}

// Builds the expected contents in memory, changes a copy of the file, compares the copy with the
// expectation and only then renames it. Until the rename, the live file is only read.
bool SettingsKey::ReplaceAll(const std::vector<std::pair<std::string, Value>>& values) {
  if (!IsWritable()) return false;
  QSettings& live = *impl_->settings;
  live.sync();
  const std::string file = FilePath();
  const QString group = impl_->Group("");
  auto toVariant = [](const Value& value) {
    QByteArray bytes(reinterpret_cast<const char*>(value.data.data()), static_cast<qsizetype>(value.data.size()));
    return value.binary ? QVariant(bytes) : QVariant(QString::fromUtf8(bytes));
  };
  // The file as it must read afterwards: its other keys as they are, this
  // key's as given.
  std::map<QString, QVariant> expected;
  // Keeps the entries outside this key. The slash in the prefix test matters: for the group
  // "Speech", "Speech/Rate" is left out but "SpeechOld/Rate" stays. With an empty group nothing is
  // kept, since the whole file is replaced.
  for (const QString& k : live.allKeys())
    if (!group.isEmpty() && k != group && !k.startsWith(group + '/')) expected[k] = live.value(k);
  // If two items name the same entry the last one wins, as it does with setValue below, so the
  // comparison still holds.
  for (const auto& [sub, value] : values) expected[impl_->Entry(sub, value.name)] = toVariant(value);

  // A copy of the file beside it, changed into the new settings.
  QByteArray old;
  struct stat before {};
  const bool existed = ::stat(file.c_str(), &before) == 0;
  if (existed) {
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) return false;
    old = in.readAll();
    // A size that differs from the one stat saw means a short read or a file changed meanwhile; a
    // copy of it could lose entries.
    if (old.size() != before.st_size) return false;
  } else if (!QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath())) {
    return false;
  }
  const std::string temp = WriteBeside(file, old.constData(), static_cast<size_t>(old.size()));
  if (temp.empty()) return false;
  bool ok;
  {
    // Scoped so that this object is gone before the file is checked and renamed.
    QSettings next(QString::fromStdString(temp), QSettings::IniFormat);
    if (group.isEmpty()) next.clear();
    else next.remove(group);
    for (const auto& [sub, value] : values) next.setValue(impl_->Entry(sub, value.name), toVariant(value));
    next.sync();
    ok = next.status() == QSettings::NoError;
  }
  // Read back through a name of its own (no cached copy): a file cut short
  // by a full disk can still be reported as written.
  const std::string check = temp + "-check";
  ok = ok && ::link(temp.c_str(), check.c_str()) == 0;
  if (ok) {
    {
      QSettings reread(QString::fromStdString(check), QSettings::IniFormat);
      const QStringList keys = reread.allKeys();
      // Equal counts, together with each key found and equal, show that nothing is missing, extra
      // or altered.
      ok = static_cast<size_t>(keys.size()) == expected.size();
      for (const QString& k : keys) {
        auto it = expected.find(k);
        ok = ok && it != expected.end() && reread.value(k) == it->second;
      }
    }
    ::unlink(check.c_str());
  }
  if (ok) {
    // QSettings wrote after the sync in WriteBeside, so the file is synced again before it takes
    // the target's place.
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  if (!ok || !RenameInto(temp, file)) {
    ::unlink(temp.c_str());
    return false;
  }
  // The live settings read the file again when its size or time changed;
  // a file written within the same tick keeps a time of its own.
  struct stat after {};
  if (existed && ::stat(file.c_str(), &after) == 0 && after.st_size == before.st_size &&
      after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec / 1000000 == before.st_mtim.tv_nsec / 1000000) {
    timespec times[2] = {after.st_atim, after.st_mtim};
    // Index 1 is the modification time; the access time in index 0 is kept.
    times[1].tv_sec += 1;
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  }
  live.sync();
  return true;
}

bool SettingsKey::Sync() {
  impl_->settings->sync();
  return impl_->settings->status() == QSettings::NoError;
}

void SetApplicationKey(const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_appKey = path;
}

// The reference stays valid because the cache owns the key; ResetSettingsForTest ends that, so do
// not hold it across a reset.
SettingsKey& AppProfile() {
  std::string key;
  {
    // The path is copied and the lock released first, because Open locks the same mutex and would
    // deadlock.
    std::lock_guard lock(g_mutex);
    key = g_appKey;
  }
  return *SettingsKey::Open(SettingsRoot::CurrentUser, key);
}

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
  auto v = AppProfile().GetInt(section, entry);
  // Values are parsed as 64 bits, so "99999999999" is seen to be out of range and gives the
  // default instead of a truncated number.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return defaultValue;
  return static_cast<int>(*v);
}

std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue) {
  auto v = AppProfile().GetString(section, entry);
  return v ? *v : defaultValue;
}

bool WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  return AppProfile().SetInt(section, entry, value);
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
  return AppProfile().SetString(section, entry, value);
}

std::optional<std::vector<uint8_t>> GetProfileBinary(const std::string& section, const std::string& entry) {
  return AppProfile().GetBinary(section, entry);
}

bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::vector<uint8_t>& data) {
  return AppProfile().SetBinary(section, entry, data);
}

std::string GetMachineString(const std::string& keyPath, const std::string& name) {
  auto value = SettingsKey::Open(SettingsRoot::LocalMachine, keyPath)->GetString("", name);
  // A stored empty string counts as missing, so it too leads to the fallback for "exec".
  if (value && !value->empty()) return *value;
  if (name == "exec") {
    // The program file of the installed suite: this process's own file.
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  }
  return {};
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes, int mode) {
  const std::string temp = WriteBeside(path, bytes.data(), bytes.size(), mode);
  return !temp.empty() && RenameInto(temp, path);
}

void ResetSettingsForTest() {
  // Keys still held through a shared_ptr live on, but the next Open builds a new object.
  std::lock_guard lock(g_mutex);
  g_keys.clear();
  g_appKey = "Software\\Halvorine\\Orvatell";
}

}  // namespace orv

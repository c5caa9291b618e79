/*
 * Keeps track of which recogniser and profile are in use, and manages the stored profiles. Callers
 * mostly name these by description, which is looked up, ignoring case, to get the id that the
 * store works with. Initialize takes up the stored defaults; Reset changes them and returns to the
 * old ones on failure. Removing a profile notes its data files in m_strRemovedFiles, and they stay
 * on disk until DeleteProfileFiles runs. Microphone setup and voice training are shown by the
 * owner window, reached through its DisplayUI method.
 */
#include "services/dictation/dictator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include "foundation/system.h"
#include "platform/asr/asr.h"
#include "services/dictation/input_level.h"

using orv::asr::ProfileStore;

namespace {

// Compares as QString, so that case is also ignored for letters outside ASCII.
bool SameName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The first of (id, description) whose description is the name.
bool FindByName(const std::vector<std::pair<std::string, std::string>>& list, const std::string& name,
                std::string& tokenId) {
  for (const auto& [id, description] : list)
    if (SameName(description, name)) {
      tokenId = id;
      return true;
    }
  return false;
}

// The window that asks shows the panel (see VoiceTraining).
bool DisplayPanel(QObject* owner, const char* panel) {
  // Stays false when the owner is null, has no invokable DisplayUI with this signature, or answers
  // false. The direct connection makes the call wait for the panel; a queued one could not give
  // back a result.
  bool shown = false;
  if (!owner || !QMetaObject::invokeMethod(owner, "DisplayUI", Qt::DirectConnection, Q_RETURN_ARG(bool, shown),
                                           Q_ARG(QString, QString::fromLatin1(panel))))
    return false;
  return shown;
}

}  // namespace

bool InitComOnce() { return true; }

CDictator* CDictator::s_instance = nullptr;

CDictator* CDictator::GetInstance() {
  if (!s_instance) s_instance = new CDictator;
  return s_instance;
}

void CDictator::DeleteInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CDictator::~CDictator() {
  ReleaseRecognizer();
  if (s_instance == this) s_instance = nullptr;
}

bool CDictator::Initialize(QObject* owner) {
  m_pOwner = owner;
  return InitComOnce() && CreateRecognizer();
}

// Only the ids are noted here. Without a default recogniser nothing is changed and the result is
// false.
bool CDictator::CreateRecognizer() {
  std::string id = orv::asr::DefaultRecognizerId();
  if (id.empty()) return false;
  m_strRecognizer = id;
  m_strProfile = ProfileStore::DefaultId();
  m_bRecognizer = true;
  return true;
}

bool CDictator::ReleaseRecognizer() {
  m_pLive.reset();
  m_bRecognizer = false;
  // This works after m_bRecognizer is cleared, because switching off is done before
  // SetLevelMonitor tests for a recogniser. Its result is then false and is ignored.
  SetLevelMonitor(false);
  m_strRecognizer.clear();
  return true;
}

// Without a recogniser the result is false even for switching off, although the monitor is stopped
// all the same. Switching on twice keeps the running monitor.
bool CDictator::SetLevelMonitor(bool on) {
  if (!on) {
    m_bLevelMonitor = false;
    m_pLevel.reset();
    m_nAudioLevel = 0;
  }
  if (!m_bRecognizer) return false;
  if (on && !m_bLevelMonitor) {
    m_bLevelMonitor = true;
    m_pLevel = std::make_unique<CInputLevel>();
    m_pLevel->Start(orv::asr::AudioInputName());  // no input: the level stays 0
  }
  return true;
}

int CDictator::GetAudioLevel() {
  // Without a monitor the stored level is returned, which SetLevelMonitor(false) has set to 0.
  if (m_pLevel) m_nAudioLevel = m_pLevel->TakePeakPercent();
  return m_nAudioLevel;
}

// Empty both when no recogniser is in use and when its id is no longer found.
std::string CDictator::GetRecognizerName() const {
  if (!m_bRecognizer) return {};
  auto r = orv::asr::FindRecognizer(m_strRecognizer);
  return r ? r->description : std::string();
}

std::string CDictator::GetDefaultRecognizerName() const {
  auto r = orv::asr::FindRecognizer(orv::asr::DefaultRecognizerId());
  return r ? r->description : std::string();
}

std::vector<std::pair<std::string, std::string>> CDictator::ListRecognizers() const {
  std::vector<std::pair<std::string, std::string>> list;
  for (const auto& r : orv::asr::ListRecognizers()) list.emplace_back(r.id, r.description);
  return list;
}

// A profile without a description is left out, so the functions that look up by name cannot find
// it either.
std::vector<std::pair<std::string, std::string>> CDictator::ListProfiles() const {
  std::vector<std::pair<std::string, std::string>> list;
  for (const std::string& id : ProfileStore::List())
    if (auto d = ProfileStore::Description(id)) list.emplace_back(id, *d);
  return list;
}

// If two profiles share a name, the first in the store's order wins. tokenId is not touched when
// none matches.
bool CDictator::FindRecoProfileToken(const std::string& name, std::string& tokenId) const {
  return FindByName(ListProfiles(), name, tokenId);
}

bool CDictator::FindRecognizerToken(const std::string& name, std::string& tokenId) const {
  return FindByName(ListRecognizers(), name, tokenId);
}

// Case does not make a name different: with "Anna" present, "anna" is not free.
bool CDictator::IsProfileNameFree(const std::string& name) const {
  std::string id;
  return !FindRecoProfileToken(name, id);
}

bool CDictator::SetRecoProfileByName(const std::string& name, bool makeDefault) {
  std::string id;
  if (!FindRecoProfileToken(name, id)) return false;
  // A failure to store the default returns before m_strProfile changes, so the profile in use
  // stays as it was.
  if (makeDefault && !ProfileStore::SetDefaultId(id)) return false;
  m_strProfile = id;
  return true;
}

bool CDictator::Reset(const std::string& recognizerName, const std::string& profileName) {
  // The old defaults must be read before the chain below, which overwrites them.
  const std::string oldRecognizer = orv::asr::DefaultRecognizerId(), oldProfile = ProfileStore::DefaultId();
  if (!ReleaseRecognizer()) return false;
  std::string recognizer, profile;
  // The order matters, as CreateRecognizer reads both defaults. If the recogniser is found but the
  // profile name is not, the default recogniser has already changed, which is why the failure path
  // writes the old ids back. The level monitor is off after Reset, whatever the result.
  bool ok = FindRecognizerToken(recognizerName, recognizer) && orv::asr::SetDefaultRecognizerId(recognizer) &&
            FindRecoProfileToken(profileName, profile) && ProfileStore::SetDefaultId(profile) && CreateRecognizer();
  if (ok) return true;
  // Back to what there was, so the program is never left without a recogniser.
  if (!oldRecognizer.empty()) orv::asr::SetDefaultRecognizerId(oldRecognizer);
  if (!oldProfile.empty()) ProfileStore::SetDefaultId(oldProfile);
  CreateRecognizer();
  return false;
}

// Creates the profile, names it, makes it the default and then runs both panels. If either panel
// is refused, the profile is removed again. A null owner skips the panels.
bool CDictator::AddRecoProfile(QObject* owner, const std::string& name) {
  const std::string lang = orv::asr::UserLanguageValueName();
  std::string id = ProfileStore::Create();
  if (id.empty()) return false;
  std::string recognizer = GetRecognizerName();
  if (recognizer.empty()) recognizer = GetDefaultRecognizerName();
  // With a recogniser described as "Model", the name "Anna" is stored as "Anna(Model)".
  const std::string full = recognizer.empty() ? name : name + "(" + recognizer + ")";
  bool ok = ProfileStore::SetValue(id, lang, full) && ProfileStore::SetValue(id, "Default", full) &&
            ProfileStore::SetDefaultId(id);
  if (!ok) {
    ProfileStore::Remove(id);
    return false;
  }
  m_strProfile = id;
  // The new profile is set up for the user's microphone and voice.
  if (owner && (!MicSetup(owner) || !VoiceTraining(owner))) {
    ProfileStore::Remove(id);
    // Read again after the removal, because the default had been pointed at the profile just
    // removed.
    m_strProfile = ProfileStore::DefaultId();
    return false;
  }
  return true;
}

// The id stays the same, so the default and m_strProfile still refer to this profile. The new name
// is stored as given, without the recogniser's name that AddRecoProfile appends.
bool CDictator::RenameRecoProfile(const std::string& oldName, const std::string& newName) {
  std::string id;
  if (!FindRecoProfileToken(oldName, id)) return false;
  return ProfileStore::SetValue(id, orv::asr::UserLanguageValueName(), newName) &&
         ProfileStore::SetValue(id, "Default", newName);
}

bool CDictator::RemoveRecoProfile(const std::string& name) {
  std::string id;
  if (!FindRecoProfileToken(name, id)) return false;
  // Must come before Remove, since the file names are read from the profile's entry in the store.
  CollectProfileFiles(id, m_strRemovedFiles);
  if (!ProfileStore::Remove(id)) return false;
  if (m_strProfile == id) m_strProfile = ProfileStore::DefaultId();
  return true;
}

// Takes what stands between pairs of quotes and ignores the rest. For "ab" "c without its last
// quote, the first pair is at 0 and 3 and gives ab; the search goes on from 4, finds the quote at
// 5 without a partner and stops.
std::vector<std::string> CDictator::SplitFileList(const std::string& list) {
  std::vector<std::string> entries;
  size_t at = 0;
  for (;;) {
    size_t open = list.find('"', at);
    if (open == std::string::npos) break;
    size_t close = list.find('"', open + 1);
    if (close == std::string::npos) break;  // no complete entry left
    entries.push_back(list.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return entries;
}

// Returns the cleaned path relative to the data folder, or an empty string if it leads outside
// Speech/Files.
std::string CDictator::SafeProfileFilePath(const std::string& relative) {
  if (relative.empty() || relative.front() == '/') return {};
  // Cleaning resolves the '..' parts before the prefix is tested: "Speech/Files/x/../../../a"
  // becomes "a" and is refused. It also drops a trailing slash, so the folder Speech/Files itself
  // does not pass.
  QString clean = QDir::cleanPath(QString::fromStdString(relative));
  if (!clean.startsWith("Speech/Files/") || clean.contains("/../") || clean.endsWith("/..")) return {};
  std::string path = clean.toStdString();
  // No part of it may be a link that leads elsewhere.
  const std::string base = orv::asr::DataFolder();
  QFileInfo target(QString::fromStdString(base + path));
  QString canonicalBase = QFileInfo(QString::fromStdString(base + "Speech/Files")).canonicalFilePath();
  // Links are resolved for the file's folder, not for the file itself, so a caller that deletes
  // must deal with a link as the last part.
  QString canonicalFolder = target.absoluteDir().canonicalPath();
  if (canonicalBase.isEmpty() || canonicalFolder.isEmpty()) return path;  // nothing there to touch
  // The added slash keeps out a neighbour such as "Files2", whose path also begins with that of
  // "Files".
  if (canonicalFolder != canonicalBase && !canonicalFolder.startsWith(canonicalBase + "/")) return {};
  return path;
}

// Appends to the list, so the files of several removed profiles gather in one. Paths that are
// refused or name no existing file are left out. The quoted form is the one SplitFileList reads.
bool CDictator::CollectProfileFiles(const std::string& tokenId, std::string& list) const {
  const std::string base = orv::asr::DataFolder();
  for (const std::string& file : ProfileStore::DataFiles(tokenId)) {
    std::string safe = SafeProfileFilePath(file);
    if (safe.empty() || !QFileInfo(QString::fromStdString(base + safe)).isFile()) continue;
    list += "\"" + safe + "\" ";
  }
  return true;
}

bool CDictator::DeleteProfileFiles() {
  const std::string base = orv::asr::DataFolder();
  for (const std::string& entry : SplitFileList(m_strRemovedFiles)) {
    // The path is tested again because links and folders may have changed since the list was made.
    std::string safe = SafeProfileFilePath(entry);
    if (safe.empty()) continue;
    QFileInfo info(QString::fromStdString(base + safe));
    // isFile follows links and is true for a link to a file, so links need their own test.
    if (info.isFile() && !info.isSymLink()) QFile::remove(info.filePath());
    // The profile's own folder goes when it is empty.
    QDir(info.absolutePath()).rmdir(info.absolutePath());
  }
  // The list is emptied whether or not each file could be deleted; a second call finds nothing to
  // do.
  m_strRemovedFiles.clear();
  return true;
}

bool CDictator::VoiceTraining(QObject* owner, int* why) {
  // No reason code is worked out here: why is set to 0 even when the result is false.
  if (why) *why = 0;
  return DisplayPanel(owner, "UserTraining");
}

bool CDictator::MicSetup(QObject* owner) { return DisplayPanel(owner, "MicTraining"); }

// made is written only when the result is true, and gives the time the adaptation file was last
// modified.
bool CDictator::HasAdaptation(const std::string& profileName, QDateTime* made) const {
  std::string id;
  if (!FindRecoProfileToken(profileName, id)) return false;
  const std::string file = orv::asr::AdaptationFile(id);
  if (file.empty()) return false;
  if (made) *made = QFileInfo(QString::fromStdString(orv::asr::DataFolder() + file)).lastModified();
  return true;
}

bool CDictator::IsAdaptationUsed(const std::string& profileName) const {
  std::string id;
  return FindRecoProfileToken(profileName, id) && orv::asr::IsAdaptationUsed(id);
}

bool CDictator::SetAdaptationUsed(const std::string& profileName, bool use) {
  std::string id;
  return FindRecoProfileToken(profileName, id) && orv::asr::SetAdaptationUsed(id, use);
}

bool CDictator::ClearAdaptation(const std::string& profileName) {
  std::string id;
  if (!FindRecoProfileToken(profileName, id)) return false;
  const std::string file = orv::asr::AdaptationFile(id);
  // Having nothing to clear counts as success.
  if (file.empty()) return true;
  // Only a file inside the profiles' file folder is deleted; the entry goes either way.
  const std::string safe = SafeProfileFilePath(file);
  if (!safe.empty()) {
    QFileInfo info(QString::fromStdString(orv::asr::DataFolder() + safe));
    // A link goes itself; what it points to is left alone.
    if ((info.isFile() || info.isSymLink()) && !QFile::remove(info.filePath())) return false;
  }
  // The entry goes last, so a file that could not be deleted keeps its entry and the call can be
  // repeated. A file already gone does not prevent the entry's removal.
  return orv::asr::ProfileStore::RemoveDataFile(id, file);
}

// The owner is not used, as this opens the recording level control instead of one of the owner's
// panels.
bool CDictator::AudioInputSetting(QObject*) { return OpenRecordingLevelControl(); }

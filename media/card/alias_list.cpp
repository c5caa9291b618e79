/*
 * Keeps a list of aliases, each with a name, a path and a shown flag, and stores it as a text file
 * of three lines per entry. GetInstance makes the one list on first use and a static slot owns it.
 * Changes stay in memory until Save writes the whole list. Lookups among the shown entries go
 * through Shown, which counts past the hidden ones. The voice folder checks at the end do not use
 * the entries; they look into the card folders themselves.
 */
#include "media/card/alias_list.h"

#include <strings.h>

#include <QStandardPaths>
#include <QString>
#include <fstream>

#include "foundation/paths.h"
#include "media/card/card_files.h"
#include "media/card/voice_drive.h"
#include "platform/settings/settings.h"

namespace {

// A static inside a function is built on first use, so the list can be asked for during the
// start-up of other static objects.
std::unique_ptr<CAliasList>& ListSlot() {
  static std::unique_ptr<CAliasList> list;
  return list;
}

std::function<void()>& Editor() {
  static std::function<void()> editor;
  return editor;
}

// The rest is set only on a match. "aliasname:Card" with the prefix "AliasName:" gives "Card";
// blanks after the colon are kept.
bool StartsWithNoCase(const std::string& line, const char* prefix, std::string& rest) {
  size_t length = std::char_traits<char>::length(prefix);
  if (line.size() < length || ::strncasecmp(line.c_str(), prefix, length) != 0) return false;
  rest = line.substr(length);
  return true;
}

// Whether the card folder holds a listed recording (for protected: a
// protected one). A folder without an order file holds none.
bool FolderLists(const std::string& path, bool protectedOnly) {
  CSdVoiceFolder folder;
  folder.Open(0, path, CVoiceDrive::kMaxFolders);
  if (!folder.Order().Exists()) return false;
  int count = folder.GetCount();
  if (!protectedOnly) return count > 0;
  for (int position = 0; position < count; ++position) {
    // Positions without a positive recording number are passed over before the protection is asked
    // for.
    int n = folder.NumberAt(position);
    if (n > 0 && folder.IsProtected(n)) return true;
  }
  return false;
}

}  // namespace

std::string CAliasList::DefaultFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
         "/Halvorine/alias.dat";
}

CAliasList& CAliasList::GetInstance() {
  auto& list = ListSlot();
  if (!list) list.reset(new CAliasList(DefaultFilePath()));
  return *list;
}

// The old list is destroyed here, so references taken from GetInstance before this call are no
// longer valid.
void CAliasList::ResetForTest(const std::string& filePath) { ListSlot().reset(new CAliasList(filePath)); }

void CAliasList::Load() {
  std::ifstream in(m_strFile);
  // A file that cannot be opened leaves the entries in memory as they are; they are cleared only
  // once there is something to read.
  if (!in) return;
  m_entries.clear();
  AliasEntry current;
  std::string line, rest;
  auto next = [&](std::string& out) {
    if (!std::getline(in, out)) return false;
    // Lines ending in CR LF read the same as those ending in LF. Without this the path would keep
    // the CR and "TRUE" would not match.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
  };
  while (next(line)) {
    // Lines outside an entry are skipped until the next name line, which is where an entry starts.
    if (!StartsWithNoCase(line, "AliasName:", rest)) continue;
    current.name = rest;
    // A line without its prefix keeps the previous entry's value.
    if (next(line) && StartsWithNoCase(line, "AliasPath:", rest)) current.path = rest;
    if (next(line) && StartsWithNoCase(line, "AliasShow:", rest)) current.shown = ::strcasecmp(rest.c_str(), "TRUE") == 0;
    // The entry gets its own copy, since the next round goes on changing the current one.
    m_entries.push_back(std::make_shared<AliasEntry>(current));
  }
}

int CAliasList::Save() {
  std::string folder = m_strFile.substr(0, m_strFile.find_last_of('/'));
  if (!folder.empty() && !FileExists(folder)) CreateFolderTree(folder);
  std::string text;
  for (const auto& entry : m_entries) {
    text += "AliasName:" + entry->name + "\n";
    text += "AliasPath:" + entry->path + "\n";
    text += std::string("AliasShow:") + (entry->shown ? "TRUE" : "FALSE") + "\n";
  }
  // Written whole beside the old list, then put in its place.
  return orv::ReplaceFileContents(m_strFile, text) ? 1 : 0;
}

void CAliasList::AddEntry(const std::string& name, const std::string& path, int shown) {
  // The flag is stored as 0 or 1 whatever nonzero value comes in. Names and paths already in the
  // list are accepted again; HasName and HasPath tell the caller beforehand.
  m_entries.push_back(std::make_shared<AliasEntry>(AliasEntry{name, path, shown ? 1 : 0}));
}

std::string CAliasList::GetPath(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return m_entries[static_cast<size_t>(index)]->path;
}

int CAliasList::HasName(const std::string& name) const {
  // Every letter's case is ignored, not only ASCII's.
  const QString wanted = QString::fromStdString(name);
  for (const auto& entry : m_entries)
    if (QString::fromStdString(entry->name).compare(wanted, Qt::CaseInsensitive) == 0) return 1;
  return 0;
}

int CAliasList::HasPath(const std::string& path) const {
  // "/card/" and "/card" count as the same path, while a lone "/" stays as it is. Unlike names,
  // paths are compared with their case.
  auto trimmed = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  for (const auto& entry : m_entries)
    if (trimmed(entry->path) == trimmed(path)) return 1;
  return 0;
}

int CAliasList::GetShownCount() const {
  int count = 0;
  for (const auto& entry : m_entries) count += entry->shown ? 1 : 0;
  return count;
}

void CAliasList::SetShown(int index, int shown) {
  if (index >= 0 && index < GetCount()) m_entries[static_cast<size_t>(index)]->shown = shown ? 1 : 0;
}

// The number drops only at shown entries, because the flag is tested first. With flags 1, 0, 1 the
// number 1 finds the third entry and 2 finds none. The pointer belongs to the list and lasts only
// as long as its entry.
const AliasEntry* CAliasList::Shown(int n) const {
  if (n < 0) return nullptr;
  for (const auto& entry : m_entries)
    if (entry->shown && n-- == 0) return entry.get();
  return nullptr;
}

std::string CAliasList::GetShownName(int n) const {
  const AliasEntry* entry = Shown(n);
  return entry ? entry->name : std::string();
}

std::string CAliasList::GetShownPath(int n) const {
  const AliasEntry* entry = Shown(n);
  return entry ? entry->path : std::string();
}

void CAliasList::EditAliases() {
  // Without a registered editor the call does nothing.
  if (Editor()) Editor()();
}

void CAliasList::SetAliasEditor(std::function<void()> editor) { Editor() = std::move(editor); }

int CAliasList::HasVoiceFolders(const std::string& root) const {
  // The drive is loaded afresh from the root on each call, and the search ends at the first folder
  // with a listed recording.
  CVoiceDrive drive;
  drive.Load(root);
  for (int index = 0; index < drive.GetFolderCount(); ++index)
    if (FolderLists(drive.GetFolder(index)->GetPath(0), false)) return 1;
  return 0;
}

int CAliasList::FolderHasProtected(const std::string& path) const { return FolderLists(path, true) ? 1 : 0; }

// PC folders registered under a name of the user's own and shown among the
// drives, kept in the text file alias.dat.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AliasEntry {
  std::string name;
  std::string path;
  int shown = 1;
};
using AliasEntries = std::vector<std::shared_ptr<AliasEntry>>;

class CAliasList {
 public:
  static CAliasList& GetInstance();
  // Tests: a fresh list on the given file.
  static void ResetForTest(const std::string& filePath);

  // alias.dat in the user's configuration folder.
  static std::string DefaultFilePath();
  const std::string& FilePath() const { return m_strFile; }

  void Load();
  // 1 when the whole list was written.
  int Save();
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // The list shares its entries with the copy.
  void GetEntries(AliasEntries& out) const { out = m_entries; }
  void SetEntries(const AliasEntries& entries) { m_entries = entries; }
  void AddEntry(const std::string& name, const std::string& path, int shown);
  std::string GetPath(int index) const;
  // Names compare without regard to case; paths exactly (POSIX paths).
  int HasName(const std::string& name) const;
  int HasPath(const std::string& path) const;
  int GetShownCount() const;
  void SetShown(int index, int shown);
  std::string GetShownName(int n) const;
  std::string GetShownPath(int n) const;
  // Runs the card-folder list dialog (installed by the dialog's module).
  void EditAliases();
  static void SetAliasEditor(std::function<void()> editor);
  // 1 when any card folder below root lists a recording.
  int HasVoiceFolders(const std::string& root) const;
  // 1 when the card folder at path lists a protected recording.
  int FolderHasProtected(const std::string& path) const;

 private:
  explicit CAliasList(std::string filePath) : m_strFile(std::move(filePath)) {}
  const AliasEntry* Shown(int n) const;

  std::string m_strFile;
  AliasEntries m_entries;
};

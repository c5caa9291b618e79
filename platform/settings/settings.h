// Settings in place of the registry and the profile functions.
//
// A key such as "Software\Halvorine\Orvatell" is one INI file under the XDG
// config folder ("Halvorine/Orvatell.conf"); the key's subkeys are the
// file's sections (nested ones as "A/B"), its values the entries. The
// profile functions read the values of one section of the application's key.
// Every read first picks up what another process wrote, and every write is
// on disk before it returns, so two programs can share values.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {

enum class SettingsRoot { CurrentUser, LocalMachine };

class SettingsKey {
 public:
  // A key by its registry-style path (backslashes). Machine keys are read
  // from the system-wide configuration and are read-only.
  static std::shared_ptr<SettingsKey> Open(SettingsRoot root, const std::string& path);

  ~SettingsKey();

  const std::string& path() const { return path_; }
  SettingsRoot root() const { return root_; }
  // The INI file that holds this key.
  std::string FilePath() const;
  bool IsWritable() const { return root_ == SettingsRoot::CurrentUser; }

  // Values of this key or of one of its subkeys (sub may be "" or "A\B").
  std::optional<std::string> GetString(const std::string& sub, const std::string& name) const;
  std::optional<int64_t> GetInt(const std::string& sub, const std::string& name) const;
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& sub, const std::string& name) const;
  bool SetString(const std::string& sub, const std::string& name, const std::string& value);
  bool SetInt(const std::string& sub, const std::string& name, int64_t value);
  bool SetBinary(const std::string& sub, const std::string& name, const std::vector<uint8_t>& value);
  bool DeleteValue(const std::string& sub, const std::string& name);
  // Removes a subkey with all its values and subkeys ("" empties this key).
  bool DeleteSubKey(const std::string& sub);

  // A value as stored, with its kind, for copying keys.
  struct Value {
    std::string name;
    bool binary = false;            // bytes, else text
    std::vector<uint8_t> data;      // the text's bytes or the binary data
  };
  std::vector<Value> Values(const std::string& sub) const;
  std::vector<std::string> SubKeys(const std::string& sub) const;
  // Whether the key is there: it holds a value or a subkey (the settings
  // files keep no empty key).
  bool Exists() const;
  bool SetValue(const std::string& sub, const Value& value);
  // Replaces every value and subkey of this key with `values` (subkey and
  // value) in one step: the new settings file is built beside the old one,
  // read back and checked, and renamed into its place. False, with nothing
  // changed, when any of it fails (a full disk among others).
  bool ReplaceAll(const std::vector<std::pair<std::string, Value>>& values);

  // Writes pending changes and reads what other processes wrote.
  bool Sync();

 private:
  SettingsKey(SettingsRoot root, std::string path);
  struct Impl;
  SettingsRoot root_;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

// The application's own key, by default "Software\Halvorine\Orvatell".
// A program sets its key once at start; the libraries run inside the main
// program and use its key.
void SetApplicationKey(const std::string& path);
SettingsKey& AppProfile();

// The framework's profile functions over the application's key.
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue = {});
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
std::optional<std::vector<uint8_t>> GetProfileBinary(const std::string& section, const std::string& entry);
bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::vector<uint8_t>& data);

// Machine-wide values; "exec" under "Software\Halvorine\Orvatell" is the
// folder the program is installed in.
std::string GetMachineString(const std::string& keyPath, const std::string& name);

// Writes `bytes` to a new file beside `path`, syncs it and renames it over
// `path`, so that a failure or a kill at any moment leaves the old file as
// it was (a link at `path` is replaced, never written through). False on
// failure, with the reason as the last error. The file gets `mode`, or with
// -1 the old file's permissions (0644 for a new one). Making the file, each
// block written and the rename are write steps (fault injection).
bool ReplaceFileContents(const std::string& path, const std::string& bytes, int mode = -1);

// Drops cached keys (tests that change the XDG folders call it).
void ResetSettingsForTest();

}  // namespace orv

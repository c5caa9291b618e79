/*
 * Covers what the program needs from its desktop: choosing the Qt platform, holding a
 * single-instance lock, copying, saving and restoring settings keys, and opening a mixer. A save
 * walks the key into a text body with WriteKey and closes it with a count and hash from
 * SavedKeyEndLine. A restore runs the other way, with ParseSavedKey checking the whole file before
 * the stored settings are touched. The instance lock lives in a global, so it outlasts the call
 * that took it.
 */
#include "foundation/system.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/paths.h"
#include "platform/attributes/attributes.h"

// Filled by CreateSingleInstanceMutex only when the lock was acquired.
orv::NamedLock g_hSingleInstanceMutex;

namespace {

// ParseSavedKey compares this line exactly, so changing it makes files saved earlier unreadable.
constexpr const char* kSaveHeader = "Orvatell settings key 1";

// The version this system reports: NT family 10.0, no service pack.
constexpr int kMajor = 10, kMinor = 0, kServicePack = 0;

// Tabs separate fields and newlines end lines in the saved file, so neither may appear raw inside
// a field. The loop reads unsigned char; as signed values, UTF-8 bytes would be below 0x20 and be
// escaped too.
std::string EscapeField(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c == 0x7F) {
      // Backslash, x, two digits and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Undoes EscapeField and refuses an escape it does not know or one cut off by the end. On false,
// out may hold part of the text.
bool UnescapeField(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        // Both digits must be present: in a field that is just \x01, i is 1 at the x and i + 2 is
        // 3, the last index of four.
        if (i + 2 >= text.size()) return false;
        unsigned value = 0;
        if (std::sscanf(text.substr(i + 1, 2).c_str(), "%2X", &value) != 1) return false;
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string Hex(const std::vector<uint8_t>& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Empty text is valid and gives empty data, so a binary value without bytes survives a save and
// restore. On false, out may be partly filled.
bool Unhex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  out.clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

// Saved files carry this result, so a change to either constant or to the order of the two steps
// makes existing files fail the check. The product wraps modulo 2^64 by design of unsigned
// arithmetic.
uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// An empty side adds no separator, so children of the top key get "A" and not "\A".
std::string JoinSub(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "\\" + b;
}

// Writes a "k" line before the values it owns, then descends into the children. Paths are relative
// to the saved key, whose own line has an empty path. Only values add to count, not keys.
void WriteKey(orv::SettingsKey& key, const std::string& sub, std::string& body, size_t& count) {
  body += "k\t" + EscapeField(sub) + "\n";
  for (const auto& value : key.Values(sub)) {
    if (value.binary) body += "b\t" + EscapeField(value.name) + "\t" + Hex(value.data) + "\n";
    else body += "s\t" + EscapeField(value.name) + "\t" + EscapeField(std::string(value.data.begin(), value.data.end())) + "\n";
    ++count;
  }
  for (const auto& child : key.SubKeys(sub)) WriteKey(key, JoinSub(sub, child), body, count);
}

struct SavedValue {
  std::string sub;
  orv::SettingsKey::Value value;
};

// Reads and checks a saved key whole; false for anything damaged.
bool ParseSavedKey(const std::string& text, std::vector<SavedValue>& values, std::vector<std::string>& keys) {
  std::string header = std::string(kSaveHeader) + "\n";
  if (text.compare(0, header.size(), header) != 0) return false;
  // Searches from the back because a value line can contain the same letters, as a name ending in
  // "end" does before its tab. The mark must also start a line.
  size_t endLine = text.rfind("end\t");
  if (endLine == std::string::npos || endLine < header.size() || text[endLine - 1] != '\n') return false;
  std::string body = text.substr(0, endLine);
  unsigned long long count = 0, hash = 0;
  char tail = 0;
  // The third conversion takes the newline after the hash, and the size test then demands that
  // nothing follows it.
  if (std::sscanf(text.c_str() + endLine, "end\t%llu\t%llx%c", &count, &hash, &tail) != 3 || tail != '\n' ||
      text.size() != text.find('\n', endLine) + 1)
    return false;
  // The hash covers the header and every line before the end line, the same text SaveRegKeyToFile
  // hashes.
  if (hash != Fnv1a(body)) return false;

  std::istringstream lines(body.substr(header.size()));
  std::string line, current;
  bool haveKey = false;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    // Adds the part after the last tab even when it is empty, so an empty value still gives three
    // fields.
    fields.push_back(line.substr(start));
    if (fields[0] == "k" && fields.size() == 2) {
      if (!UnescapeField(fields[1], current)) return false;
      keys.push_back(current);
      // A value line is accepted only after a key line, since it belongs to the key named last.
      haveKey = true;
    } else if ((fields[0] == "s" || fields[0] == "b") && fields.size() == 3 && haveKey) {
      SavedValue saved;
      saved.sub = current;
      if (!UnescapeField(fields[1], saved.value.name)) return false;
      saved.value.binary = fields[0] == "b";
      if (saved.value.binary) {
        if (!Unhex(fields[2], saved.value.data)) return false;
      } else {
        std::string data;
        if (!UnescapeField(fields[2], data)) return false;
        saved.value.data.assign(data.begin(), data.end());
      }
      values.push_back(std::move(saved));
    } else {
      return false;
    }
  }
  // A file with no key line at all is refused, as is one whose value count differs from the end
  // line.
  return values.size() == count && haveKey;
}

}  // namespace

// A lower part counts only when the higher ones are equal: asked for 5.0, 10 differs from 5 and
// the answer is 1 at once. The first two arguments play no part.
int IsWindowsVersionAtLeast(int /*major9x*/, int /*minor9x*/, int majorNT, int minorNT, int servicePack) {
  if (kMajor != majorNT) return kMajor > majorNT;
  if (kMinor != minorNT) return kMinor > minorNT;
  return kServicePack >= servicePack;
}

// The version test here holds for 10.0, so useGlobal alone decides. Testing and creating must pass
// the same flag, or they look at two different locks.
std::string SingleInstanceLockName(const std::string& name, int useGlobal) {
  return (useGlobal && IsWindowsVersionAtLeast(9, 0, 5, 0, 0)) ? "Global\\" + name : name;
}

// Must run before the QApplication is created, because Qt reads the variable then. A value already
// set is left alone, even an empty one.
bool SelectGraphicalPlatform(const char* programName) {
  if (getenv("QT_QPA_PLATFORM")) return true;
  if (getenv("WAYLAND_DISPLAY")) {
    // Qt tries the entries in order, so X11 remains as the fallback when the Wayland plugin cannot
    // start.
    setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
  } else if (getenv("DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    std::fprintf(stderr, "%s needs a graphical desktop (X11 or Wayland); none was found.\n", programName);
    return false;
  }
  return true;
}

// Only asks and takes nothing. Another process can take the lock right after, so the result of
// CreateSingleInstanceMutex is the one to decide on.
bool TestSingleInstanceMutex(const std::string& name, int useGlobal) {
  return orv::NamedLock::IsHeld(SingleInstanceLockName(name, useGlobal));
}

// Returns 0 when this process now holds the lock, 1 when another holder has it and -1 when the
// attempt failed.
int CreateSingleInstanceMutex(const std::string& name, int useGlobal) {
  std::string full = SingleInstanceLockName(name, useGlobal);
  orv::NamedLock lock;
  switch (lock.TryAcquire(full)) {
    case orv::LockResult::Acquired:
      g_hSingleInstanceMutex = std::move(lock);
      return 0;
    case orv::LockResult::HeldElsewhere:
      return 1;
    case orv::LockResult::Failed:
      break;
  }
  return -1;
}

// Changes nothing; it answers 1 for these two names and 0 for others, whether asked to enable or
// disable.
int EnablePrivilege(const std::string& name, int /*enable*/) {
  return name == "SeBackupPrivilege" || name == "SeRestorePrivilege";
}

// Returns 0 on success and 1 at the first value that cannot be written; values copied before that
// stay in the target.
int CopyRegValues(orv::SettingsKey& source, const std::string& subKey, orv::SettingsKey& target,
                  const std::string& targetSub) {
  for (const auto& value : source.Values(subKey))
    if (!target.SetValue(targetSub, value)) return 1;
  return 0;
}

// Copies the subkeys below sourceSub at every depth, but not the values directly in sourceSub;
// CopyRegValues handles those. The target comes first here and second in CopyRegValues, and both
// have the same type, so the compiler will not notice a swap.
int CopyRegTree(orv::SettingsKey& target, const std::string& targetSub, orv::SettingsKey& source,
                const std::string& sourceSub) {
  for (const auto& child : source.SubKeys(sourceSub)) {
    std::string from = JoinSub(sourceSub, child), to = JoinSub(targetSub, child);
    if (int rc = CopyRegValues(source, from, target, to)) return rc;
    if (int rc = CopyRegTree(target, to, source, from)) return rc;
  }
  return 0;
}

// The text must be complete, header included, since the hash is taken over all of it. The longest
// line is 42 characters, well within the buffer.
std::string SavedKeyEndLine(const std::string& text, size_t values) {
  char end[64];
  std::snprintf(end, sizeof end, "end\t%zu\t%016llx\n", values, static_cast<unsigned long long>(Fnv1a(text)));
  return end;
}

int SaveRegKeyToFile(orv::SettingsRoot root, const std::string& subKey, const std::string& path) {
  if (subKey.empty() || path.empty()) return 0;
  auto key = orv::SettingsKey::Open(root, subKey);
  // A key that is not there is not saved as an empty one: nothing is
  // written and a file already at the path stays as it is.
  if (!key->Exists()) return 0;
  std::string body = std::string(kSaveHeader) + "\n";
  size_t count = 0;
  WriteKey(*key, "", body, count);
  // Has to follow WriteKey, which fills both the body and the count.
  const std::string end = SavedKeyEndLine(body, count);
  // The earlier file stays until the new one is complete beside it.
  if (!orv::ReplaceFileContents(path, body + end)) return 0;
  orv::SetFileAttributesOf(path, orv::kAttrNormal);
  return 1;
}

int RestoreRegKeyFromFile(orv::SettingsRoot root, const std::string& subKey, const std::string& path) {
  if (subKey.empty() || path.empty()) return 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<SavedValue> values;
  std::vector<std::string> keys;
  // Damaged input ends here, before the key is opened, so the present settings stay as they are.
  if (!ParseSavedKey(text, values, keys)) return 0;

  auto key = orv::SettingsKey::Open(root, subKey);
  if (!key->IsWritable()) return 0;
  // Two programs import profile packages; one restore at a time.
  orv::NamedLock lock;
  if (lock.Acquire("RegRestoreKey") != orv::LockResult::Acquired) return 0;
  // All or nothing: the new settings replace the old in one step.
  std::vector<std::pair<std::string, orv::SettingsKey::Value>> replacement;
  // Moves each value out, so the parsed list must not be used after this loop.
  for (auto& saved : values) replacement.emplace_back(saved.sub, std::move(saved.value));
  return key->ReplaceAll(replacement) ? 1 : 0;
}

namespace {
// The mixers that can show the recording levels, with the arguments that open them there.
struct LevelControl {
  const char* program;
  QStringList arguments;
};
// Returns the first program found in the order listed, or an empty path. The arguments are set
// only on a hit, and may be null when just the presence matters.
QString FindLevelControl(QStringList* arguments) {
  const LevelControl controls[] = {{"pavucontrol", {"--tab=4"}}, {"gnome-control-center", {"sound"}}};
  for (const LevelControl& c : controls) {
    const QString path = QStandardPaths::findExecutable(c.program);
    if (path.isEmpty()) continue;
    if (arguments) *arguments = c.arguments;
    return path;
  }
  return {};
}
}  // namespace

bool HasRecordingLevelControl() { return !FindLevelControl(nullptr).isEmpty(); }

// Looks the program up again and starts it detached, so it keeps running after this process ends.
// True means the process started, not that its window appeared.
bool OpenRecordingLevelControl() {
  QStringList arguments;
  const QString path = FindLevelControl(&arguments);
  return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

#include "platform/asr/profile_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include "platform/asr/asr.h"
#include "platform/files/files.h"
#include "platform/settings/settings.h"

namespace orv::asr {

namespace {

constexpr const char* kStagingPrefix = ".import-";
constexpr const char* kStaged = "staged";
constexpr const char* kRollback = "rollback";
constexpr const char* kDone = "done";
constexpr const char* kUndone = "undone";

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string SpeechFolder() { return DataFolder() + "Speech"; }

// --- The store's lock --------------------------------------------------------------

std::recursive_mutex g_storeMutex;
int g_storeDepth = 0;
orv::files::Fd g_storeFd;
bool g_storeExclusive = false;

orv::files::Fd LockFile(const std::string& path, int how) {
  orv::files::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return {};
  int r;
  while ((r = ::flock(fd.get(), how)) != 0 && errno == EINTR) {
  }
  if (r == 0) return fd;
  return {};
}

// --- Steps ----------------------------------------------------------------------------

std::function<bool()> g_stepHook;

// Thrown when the tests' hook stops a swap or a recovery.
struct Stopped {};

void Step() {
  if (g_stepHook && !g_stepHook()) throw Stopped{};
}

// --- The staging folder's files ----------------------------------------------------

struct Plan {
  std::vector<std::string> aside, in;
};

bool Present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A path relative to the data folder, with no part that leads elsewhere.
bool IsPlainRelative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  for (const QString& part : Q(path).split('/'))
    if (part.isEmpty() || part == "." || part == "..") return false;
  return true;
}

// The recorded state: "" when none is written yet, "?" when it cannot be read.
std::string ReadState(const std::string& folder) {
  const std::string path = folder + "/state";
  if (!Present(path)) return {};
  QFile f(Q(path));
  return f.open(QIODevice::ReadOnly) ? f.read(64).toStdString() : "?";
}

bool WriteState(const std::string& folder, const char* state) { return ReplaceFileContents(folder + "/state", state); }

bool WritePlan(const std::string& folder, const Plan& plan) {
  QByteArray text;
  for (const auto& [kind, paths] : {std::pair{'A', &plan.aside}, std::pair{'I', &plan.in}})
    for (const std::string& path : *paths) {
      text += kind;
      text += ' ';
      text += QByteArray::fromStdString(path).toPercentEncoding("/");
      text += '\n';
    }
  return ReplaceFileContents(folder + "/plan", text.toStdString());
}

bool ReadPlan(const std::string& folder, Plan& plan) {
  QFile f(Q(folder + "/plan"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const std::string path = QByteArray::fromPercentEncoding(line.mid(2)).toStdString();
    if (line.size() < 3 || line[1] != ' ' || !IsPlainRelative(path)) return false;
    if (line[0] == 'A' && plan.in.empty())
      plan.aside.push_back(path);
    else if (line[0] == 'I')
      plan.in.push_back(path);
    else
      return false;
  }
  return true;
}

std::string ParentOf(const std::string& path) {
  std::string parent, leaf;
  orv::files::SplitLast(path, &parent, &leaf);
  return parent;
}

// --- Moves ------------------------------------------------------------------------------

// Renames `from` to `to`, never over something that is there.
bool Move(const std::string& from, const std::string& to) {
  if (!QDir().mkpath(Q(ParentOf(to)))) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot refuse by itself.
  if (Present(to)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

struct Places {
  std::string base, folder;
  std::string Store(const std::string& p) const { return base + p; }
  std::string Old(const std::string& p) const { return folder + "/old/" + p; }
  std::string New(const std::string& p) const { return folder + "/new/" + p; }
};

// Makes every move of the plan not made yet; false at the first that fails.
// The moves aside all come before the first move in, so once one entry is
// in they are all made: what stands at a path by then may be a new entry.
bool Forward(const Places& at, const Plan& plan) {
  const bool inStarted =
      std::any_of(plan.in.begin(), plan.in.end(), [&](const std::string& p) { return !Present(at.New(p)); });
  for (const std::string& p : plan.aside) {
    if (inStarted) break;
    if (Present(at.Old(p)) || !Present(at.Store(p))) continue;
    if (!Move(at.Store(p), at.Old(p))) return false;
    Step();
  }
  for (const std::string& p : plan.in) {
    if (!Present(at.New(p))) continue;
    if (!Move(at.New(p), at.Store(p))) return false;
    Step();
  }
  return true;
}

// Turns back every move made, last first; false when one could not be.
bool Back(const Places& at, const Plan& plan) {
  bool ok = true;
  for (auto p = plan.in.rbegin(); p != plan.in.rend(); ++p) {
    if (Present(at.New(*p)) || !Present(at.Store(*p))) continue;
    if (!Move(at.Store(*p), at.New(*p))) {
      ok = false;
      continue;
    }
    Step();
  }
  for (auto p = plan.aside.rbegin(); p != plan.aside.rend(); ++p) {
    if (!Present(at.Old(*p))) continue;
    if (!Move(at.Old(*p), at.Store(*p))) {
      ok = false;
      continue;
    }
    Step();
  }
  return ok;
}

// The folders the moves changed reach the disk before the state says so.
void SyncMoves(const Places& at, const Plan& plan) {
  std::set<std::string> folders;
  for (const std::vector<std::string>* paths : {&plan.aside, &plan.in})
    for (const std::string& p : *paths)
      for (const std::string& path : {at.Store(p), at.Old(p), at.New(p)}) folders.insert(ParentOf(path));
  for (const std::string& folder : folders) orv::files::SyncPath(folder);
}

// A profile's file folder that the moves left empty goes too: the old
// profile's once it has made way, the new one's when it was turned back.
void RemoveEmptyFileFolders(const Places& at, const std::vector<std::string>& moved) {
  const std::string files = "Speech/Files/";
  for (const std::string& p : moved)
    for (std::string folder = ParentOf(p); folder.size() > files.size() && folder.rfind(files, 0) == 0;
         folder = ParentOf(folder))
      if (::rmdir(at.Store(folder).c_str()) != 0) break;
}

void RemoveStaging(const std::string& folder) {
  orv::files::RemoveTree(folder);
  Step();
}

enum class Outcome { Forward, Back, Left };

// Brings a swap from its recorded state to its end. The folder stays when
// the state is unknown, or when a move could not be turned back.
Outcome Settle(const std::string& folder, std::string state) {
  if (state.empty()) {
    // Still staging: nothing in the store was moved.
    RemoveStaging(folder);
    return Outcome::Back;
  }
  if (state != kStaged && state != kRollback && state != kDone && state != kUndone) return Outcome::Left;
  Plan plan;
  const bool planned = ReadPlan(folder, plan);
  if (!planned && (state == kStaged || state == kRollback)) return Outcome::Left;
  const Places at{DataFolder(), folder};
  if (state == kStaged) {
    if (Forward(at, plan)) {
      SyncMoves(at, plan);
      // Without the mark the folder must stay: removing what was moved
      // aside from a folder still marked "staged" would read as not moved.
      if (!WriteState(folder, kDone)) return Outcome::Forward;
      Step();
      state = kDone;
    } else {
      // Turned back even when the mark cannot be written: going forward
      // again from any mix of moves is as sound.
      if (WriteState(folder, kRollback)) Step();
      state = kRollback;
    }
  }
  if (state == kRollback) {
    if (!Back(at, plan)) return Outcome::Left;
    SyncMoves(at, plan);
    if (!WriteState(folder, kUndone)) return Outcome::Back;
    Step();
    state = kUndone;
  }
  // All is in place, or all is back; the plan may already be gone with
  // part of the folder.
  if (planned) RemoveEmptyFileFolders(at, state == kDone ? plan.aside : plan.in);
  RemoveStaging(folder);
  return state == kDone ? Outcome::Forward : Outcome::Back;
}

std::vector<std::string> StagingFolders() {
  std::vector<std::string> found;
  const QDir speech(Q(SpeechFolder()));
  for (const QString& name :
       speech.entryList({QString(kStagingPrefix) + "*"}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot))
    found.push_back(SpeechFolder() + "/" + name.toStdString());
  return found;
}

}  // namespace

// --- ProfileStoreLock ---------------------------------------------------------------------

ProfileStoreLock::ProfileStoreLock(bool exclusive) {
  g_storeMutex.lock();
  if (g_storeDepth++ > 0) return;
  if (exclusive) QDir().mkpath(Q(SpeechFolder()));
  // With no profile folder there is nothing to keep in step.
  g_storeFd = LockFile(SpeechFolder() + "/.profiles-lock", exclusive ? LOCK_EX : LOCK_SH);
  g_storeExclusive = exclusive && g_storeFd;
}

ProfileStoreLock::~ProfileStoreLock() {
  if (--g_storeDepth == 0) {
    g_storeFd = {};
    g_storeExclusive = false;
  }
  g_storeMutex.unlock();
}

bool ProfileStoreLock::Exclusive() const { return g_storeExclusive; }

// --- ProfileSwap ----------------------------------------------------------------------------

ProfileSwap::ProfileSwap() {
  // Made and locked under the store's lock, so a recovery never finds the
  // folder of a running swap unlocked.
  ProfileStoreLock store(true);
  if (!store.Exclusive()) return;
  std::string folder = SpeechFolder() + "/" + kStagingPrefix + "XXXXXX";
  if (!::mkdtemp(folder.data())) return;
  m_lock = orv::files::Fd(::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!m_lock || ::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
    m_lock = {};
    orv::files::RemoveTree(folder);
    return;
  }
  m_folder = folder;
}

ProfileSwap::~ProfileSwap() {
  // The folder goes before its lock is let go (with m_lock, after this).
  if (!m_folder.empty() && !m_committed) orv::files::RemoveTree(m_folder);
}

std::string ProfileSwap::StagedPath(const std::string& relative) const { return m_folder + "/new/" + relative; }

void ProfileSwap::MoveAside(const std::string& relative) { m_aside.push_back(relative); }

void ProfileSwap::MoveIn(const std::string& relative) { m_in.push_back(relative); }

bool ProfileSwap::Commit() {
  if (m_folder.empty()) return false;
  const Plan plan{m_aside, m_in};
  for (const std::vector<std::string>* paths : {&plan.aside, &plan.in})
    for (const std::string& p : *paths)
      if (!IsPlainRelative(p)) return false;
  for (const std::string& p : plan.in)
    if (!Present(StagedPath(p))) return false;
  try {
    Step();
    // What was staged reaches the disk before the mark that it is complete
    // (before the store is held: others wait only for the moves).
    QDirIterator staged(Q(m_folder + "/new"), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (staged.hasNext()) {
      const QFileInfo entry(staged.next());
      if (!entry.isSymLink()) orv::files::SyncPath(entry.filePath().toStdString());
    }
    orv::files::SyncPath(m_folder + "/new");
    ProfileStoreLock store(true);
    if (!store.Exclusive()) return false;
    if (!WritePlan(m_folder, plan)) return false;
    Step();
    if (!WriteState(m_folder, kStaged)) return false;
    Step();
    m_committed = true;
    return Settle(m_folder, kStaged) == Outcome::Forward;
  } catch (const Stopped&) {
    // As a kill: the folder stays as it is and its lock is let go.
    m_committed = true;
    m_lock = {};
    return false;
  }
}

// --- Recovery -----------------------------------------------------------------------------

void RecoverProfileSwaps() {
  if (StagingFolders().empty()) return;
  ProfileStoreLock store(true);
  if (!store.Exclusive()) return;
  for (const std::string& folder : StagingFolders()) {
    // A folder whose lock is held is a swap still running.
    const orv::files::Fd lock(::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) continue;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      try {
        Settle(folder, ReadState(folder));
      } catch (const Stopped&) {
      }
    }
  }
}

void SetProfileSwapStepHook(std::function<bool()> hook) { g_stepHook = std::move(hook); }

}  // namespace orv::asr

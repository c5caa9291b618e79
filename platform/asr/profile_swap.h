// Replacing profiles in the token store so that a kill at any moment leaves,
// once the next start (or the next look at the store) has recovered it, the
// old profiles or the new one, each whole.
//
// A swap lives in a staging folder Speech/.import-XXXXXX of the data folder:
//   new/<path>  the new entries (a token folder, data files), built whole
//               before anything in the store moves, each at the path
//               relative to the data folder that it goes to
//   old/<path>  the entries that made way for them, likewise
//   plan        the paths moved aside, then the paths moved in
//   state       the step reached: none while staging, "staged" once the new
//               entries are complete and the plan written, "rollback" while
//               a failed swap is turned back, "done" or "undone" at the end
//   lock        locked (flock) by the process making the swap
// The state and the plan are written beside, synced and renamed in, and
// the folder is synced. Whether a move was made is read from the staging
// folder alone: an entry moved aside is in old/, one moved in is no longer
// in new/. So recovery can finish a "staged" swap (or turn back a
// "rollback" one) from any point, and again when it was itself cut short.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files.h"

namespace orv::asr {

// The store's lock (Speech/.profiles-lock, flock). A swap holds it
// exclusively while it moves entries and while swaps are recovered; the
// profile list holds it shared, so no list is made halfway through a swap.
// Within the process it nests: the outermost holder's mode stands.
class ProfileStoreLock {
 public:
  explicit ProfileStoreLock(bool exclusive);
  ~ProfileStoreLock();
  ProfileStoreLock(const ProfileStoreLock&) = delete;
  ProfileStoreLock& operator=(const ProfileStoreLock&) = delete;
  // Whether this process holds the store exclusively.
  bool Exclusive() const;
};

class ProfileSwap {
 public:
  // Makes the staging folder (invalid when it cannot).
  ProfileSwap();
  // A swap never committed goes with its folder.
  ~ProfileSwap();
  ProfileSwap(const ProfileSwap&) = delete;
  ProfileSwap& operator=(const ProfileSwap&) = delete;
  bool IsValid() const { return !m_folder.empty(); }

  // Where the new entry for `relative` (a path relative to the data
  // folder) is to be built.
  std::string StagedPath(const std::string& relative) const;
  // What is at `relative` in the store makes way (nothing happens when
  // nothing is there by then).
  void MoveAside(const std::string& relative);
  // The staged entry for `relative` goes there.
  void MoveIn(const std::string& relative);

  // Marks the new entries complete, then moves the old ones aside and the
  // new ones in, under the store's lock. True when all are in place; on a
  // failure every move made is turned back and false returned. The staging
  // folder goes either way (it stays only when a move could not be turned
  // back: the next recovery tries again).
  bool Commit();

 private:
  std::string m_folder;
  orv::files::Fd m_lock;  // the staging folder's lock, held while the swap runs
  std::vector<std::string> m_aside, m_in;
  bool m_committed = false;
};

// Finishes every swap a stopped process left: forward when its new entries
// were complete, else back. Swaps of running processes are left alone. Run
// at each program's start, before an import and before a list.
void RecoverProfileSwaps();

// Tests: called after every step of a swap and of a recovery; returning
// false stops it there as a kill would (nothing more is written or
// removed, the staging folder's lock is let go).
void SetProfileSwapStepHook(std::function<bool()> hook);

}  // namespace orv::asr

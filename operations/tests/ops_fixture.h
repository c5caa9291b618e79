// What the tests of the operations on recordings share: a card with one
// folder of recordings on an emulated FAT card, snapshots of a whole card
// (bytes and attributes), and a fresh undo manager per test.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "media/card/commit_journal.h"
#include "media/card/tests/card_fixture.h"
#include "media/card/voice_drive.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/conversion/tests/copy_fixture.h"
#include "operations/undo_manager.h"
#include "platform/attributes/attributes.h"
#include "platform/clock/clock.h"
#include "platform/testsupport/write_fault_sweep.h"

namespace opstest {

// Every file below a folder: relative name -> (bytes, attributes).
using CardState = std::map<std::string, std::pair<std::vector<uint8_t>, unsigned>>;
CardState SnapshotCard(const std::string& root);
// Gives every file below the card root the attributes the recorder and the
// program leave on card files (read-only, hidden, archive).
void SealCard(const std::string& root);
// Every folder below a folder (relative names, sorted).
std::vector<std::string> FoldersBelow(const std::string& root);
// The names that differ between two states (for readable failures).
std::vector<std::string> Differences(const CardState& a, const CardState& b);
// The state with the recording dates of the index files blanked: a change
// that dates a new recording now is compared with one made a second later.
CardState WithoutDates(CardState state);

struct OpsTest : testing::Test {
  orv::ManualClock clock;  // the operations' short waits take no time
  orv::ScopedClock scopedClock{&clock};
  cardtest::Card card;
  orv::MessageBoxScript boxes;
  orv::EmulatedFatAttributes fat;
  orv::ScopedAttributeBackend scoped{&fat};
  copytest::ScratchFolder scratch{card.root(), 1};
  CSdVoiceFolder& folder = scratch.folder;

  OpsTest() { CUndoManager::DeleteInstance(); }
  ~OpsTest() override {
    media::InjectWriteFault(0);
    CUndoManager::DeleteInstance();
  }
  CardState Snap() const { return SnapshotCard(card.root()); }
  std::string VoicePath(int n) const { return scratch.path + "/" + media::VoiceFileName(n); }
  // Recordings 1..count of ADPCM2, each `size` bytes, titled "Take n"
  // (the card's files sealed as the recorder leaves them).
  void AddTakes(int count, size_t size = 2048);
};

}  // namespace opstest

namespace opstest {

// A memory file system for the cards and the work folder of a test that
// runs an operation many times (every run syncs its files); a plain
// folder where nothing can be mounted. Card roots come from Root().
class FastDisk {
 public:
  FastDisk();
  ~FastDisk();
  std::string Root();  // a fresh folder on it

 private:
  orv::test::TempDir base_;
  std::unique_ptr<convtest::ScopedTmpfs> mount_;
  std::string where_;
  int next_ = 0;
};

// No file the writers leave beside their targets while they write.
bool HasStrayWriterFiles(const std::string& root);

// Runs an operation with its n-th write step failing, for n = 1, 2, ...
// until a run passes all its write steps without reaching the fault. Each
// run gets a fresh card from `make`; `check` judges the card after the run
// (n is the step that failed). Returns the number of write steps a whole
// run takes.
template <class Make, class Run, class Check>
int ForEachWriteFault(Make make, Run run, Check check) {
  return orv::test::ForEachWriteFault(
      make, run, [&check](auto& state, const orv::test::WriteFault& fault) { check(state, fault.step); },
      {.errors = {EIO}, .kills = false});
}


// Runs an operation in a forked copy of the program that is killed at its
// n-th write step or audio removal, for n = 1, 2, ... until a run ends by
// itself. Each run gets a fresh card from `make` (an object with `root`);
// after the kill the card is loaded as a fresh start loads it (which
// settles what the kill left, telling nothing), and `check` judges it.
// Returns the number of runs that were killed.
template <class Make, class Run, class Check>
int ForEachKill(Make make, Run run, Check check) {
  int killed = 0;
  for (int n = 1; n < 10000; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    auto state = make();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      media::InjectKill(n);
      run(*state);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
      ADD_FAILURE() << "the run ended abnormally";
      return killed;
    }
    if (WEXITSTATUS(status) != media::kKilledExit) return killed;
    ++killed;
    orv::MessageBoxScript boxes;
    CVoiceDrive drive;
    drive.Load(state->root + "/");
    EXPECT_EQ(boxes.ids(), std::vector<int>{});
    check(*state, n);
  }
  return killed;
}

// The program killed at every step of a change, and then (each time on a
// card the change was made on whole) at every step of its undo: each time
// the card a fresh start loads is as it was or as the change (the undo)
// left it, byte for byte, once `comparable` has blanked what differs from
// run to run (the dates of a recording made now). `fresh` makes a card
// (an object with `root` and `before`, the card as made); `change` makes
// the change, true when it was made. Returns the kills of the change and of
// the undo.
template <class Fresh, class Change>
std::pair<int, int> ForEachKillOfChangeAndUndo(Fresh fresh, Change change, CardState (*comparable)(CardState) = nullptr) {
  auto same = [comparable](const CardState& state) { return comparable ? comparable(state) : state; };
  auto expectBeforeOr = [&same](const CardState& before, const CardState& other, const std::string& root, bool blank) {
    const CardState now = SnapshotCard(root);
    if (now != before) {
      EXPECT_EQ(Differences(other, blank ? same(now) : now), std::vector<std::string>{})
          << "or else " << testing::PrintToString(Differences(before, now));
    }
  };
  CardState changed, original;
  {
    auto c = fresh();
    EXPECT_TRUE(change(*c));
    changed = same(SnapshotCard(c->root));
  }
  const int changeKills = ForEachKill(
      fresh, [&](auto& c) { change(c); }, [&](auto& c, int) { expectBeforeOr(c.before, changed, c.root, true); });
  const int undoKills = ForEachKill(
      [&] {
        auto c = fresh();
        EXPECT_TRUE(change(*c));
        original = c->before;
        c->before = SnapshotCard(c->root);  // the card before the undo
        return c;
      },
      [&](auto&) { CUndoManager::GetInstance()->Undo(); },
      [&](auto& c, int) { expectBeforeOr(c.before, original, c.root, false); });
  return {changeKills, undoKills};
}

// The least room, in blocks of 2 KiB below `most`, that `accepted` (given
// the bytes) takes; `most` when it takes none.
int LeastRoom(const std::function<bool(int64_t)>& accepted, int most = 256);

// Takes back the pending change with its n-th write step failing, for
// n = 1, 2, ... until an undo passes all its write steps. Each run gets a
// fresh card from `make` (an object with `root` and `before`, the card
// before the change) on which the change was just made. An undo that fails
// must leave the card as it was before the undo, with the undo still
// pending; tried again, it gives `before` back. Returns the write steps of
// a whole undo.
template <class Make>
int ForEachUndoFault(Make make) {
  for (int n = 1; n < 10000; ++n) {
    SCOPED_TRACE("undo write step " + std::to_string(n));
    auto state = make();
    CUndoManager& undo = *CUndoManager::GetInstance();
    const int kind = undo.GetType();
    EXPECT_NE(kind, kUndoNone);
    const CardState changed = SnapshotCard(state->root);
    const std::vector<std::string> folders = FoldersBelow(state->root);
    media::InjectWriteFault(n);
    bool ok = undo.Undo();
    int steps = media::WriteStepsSinceInjection();
    media::InjectWriteFault(0);
    EXPECT_FALSE(HasStrayWriterFiles(state->root));
    if (!ok) {
      EXPECT_EQ(Differences(changed, SnapshotCard(state->root)), std::vector<std::string>{});
      EXPECT_EQ(FoldersBelow(state->root), folders);
      EXPECT_EQ(undo.GetType(), kind);
      ok = undo.Undo();
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(Differences(state->before, SnapshotCard(state->root)), std::vector<std::string>{});
    if (steps < n) return steps;
  }
  return -1;
}

}  // namespace opstest

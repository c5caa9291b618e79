// What the tests of the operations on recordings share: a card with one
// folder of recordings on an emulated FAT card, snapshots of a whole card
// (bytes and attributes), and a fresh undo manager per test.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "media/card/tests/card_fixture.h"
#include "media/conversion/tests/converter_fixture.h"
#include "media/conversion/tests/copy_fixture.h"
#include "operations/undo_manager.h"
#include "platform/attributes/attributes.h"

namespace opstest {

// Every file below a folder: relative name -> (bytes, attributes).
using CardState = std::map<std::string, std::pair<std::vector<uint8_t>, unsigned>>;
CardState SnapshotCard(const std::string& root);
// Gives every file below the card root the attributes the recorder and the
// program leave on card files (read-only, hidden, archive).
void SealCard(const std::string& root);
// The names that differ between two states (for readable failures).
std::vector<std::string> Differences(const CardState& a, const CardState& b);

struct OpsTest : testing::Test {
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
  for (int n = 1; n < 10000; ++n) {
    auto state = make();
    media::InjectWriteFault(n);
    run(*state);
    int steps = media::WriteStepsSinceInjection();
    media::InjectWriteFault(0);
    if (steps < n) return steps;  // the fault was never reached
    check(*state, n);
  }
  return -1;
}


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
    media::InjectWriteFault(n);
    bool ok = undo.Undo();
    int steps = media::WriteStepsSinceInjection();
    media::InjectWriteFault(0);
    EXPECT_FALSE(HasStrayWriterFiles(state->root));
    if (!ok) {
      EXPECT_EQ(Differences(changed, SnapshotCard(state->root)), std::vector<std::string>{});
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

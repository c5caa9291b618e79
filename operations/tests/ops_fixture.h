// What the tests of the operations on recordings share: a card with one
// folder of recordings on an emulated FAT card, snapshots of a whole card
// (bytes and attributes), and a fresh undo manager per test.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "media/tests/card_fixture.h"
#include "media/tests/copy_fixture.h"
#include "operations/undo_manager.h"
#include "platform/attributes/attributes.h"

namespace opstest {

// Every file below a folder: relative name -> (bytes, attributes).
using CardState = std::map<std::string, std::pair<std::vector<uint8_t>, unsigned>>;
CardState SnapshotCard(const std::string& root);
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
  // Recordings 1..count of ADPCM2, each `size` bytes, titled "Take n".
  void AddTakes(int count, size_t size = 2048);
};

}  // namespace opstest

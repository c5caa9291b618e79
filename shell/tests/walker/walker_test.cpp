// The command walker's runs: a fixed set of seeds, the replay table of
// shrunk sequences, and the open-ended walk of scripts/walk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/tests/walker/walker.h"

namespace {

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The seeds every build walks (a case each, so the shards share them).
constexpr int kStepsPerWalk = 40;

class FixedSeed : public ::testing::TestWithParam<uint64_t> {};

TEST_P(FixedSeed, KeepsTheUsersWork) {
  walker::Figures figures;
  const walker::Failure failure = walker::WalkSeed(GetParam(), kStepsPerWalk, &figures);
  EXPECT_FALSE(failure) << "seed " << GetParam() << ": " << failure.rule << ":" << failure.detail;
  std::printf("seed %llu: %d steps, commands reached %zu of %zu\n", static_cast<unsigned long long>(GetParam()),
              figures.steps, figures.commandsRun.size(), walker::AllCommands().size());
}

INSTANTIATE_TEST_SUITE_P(CommandWalker, FixedSeed, ::testing::Range<uint64_t>(1, 17));

// Shrunk sequences the walker found: a start state and its steps.
struct Row {
  const char* start;
  const char* steps;
};

void Replay(const Row& row) {
  // Every row is read whole: a step written wrongly is not left out.
  const std::vector<walker::Step> steps = walker::StepsFromText(row.steps);
  ASSERT_EQ(walker::ToText(steps), row.steps) << "a step is not \"kind a b answer\"";
  const walker::Failure failure =
      walker::Run(walker::StartFromText(row.start), steps);
  EXPECT_FALSE(failure) << row.start << " | " << row.steps << "\n" << failure.rule << ":" << failure.detail;
}

TEST(CommandWalker, ReplayedSequencesHold) {
  const Row rows[] = {
      // A rename on a card and the walk back and forth.
      {"view 2 lang 1 kana 1 title 0 first 0 cp932 0 de 0 compact 0", "row 0 1 1; cmd 10278 0 1; cmd 57643 0 2"},
      // A mark set with F9, written to the header when the title display
      // changes, then Undo: the marks come back, the length stamp stays.
      {"view 2 lang 1 kana 1 title 1 first 0 cp932 0 de 0 compact 0",
       "key 9 0 cb1111af; cmd 13631 0 1aa3db45; cmd 1115 1 5ed56bed"},
      // Two rows combined, then a mark set: Undo takes back the mark only.
      {"view 2 lang 2 kana 1 title 1 first 0 cp932 0 de 0 compact 0",
       "row 1 22 482b50d0; cmd 2540 1 f82fe6a9; cmd 2005 1 319b0425; cmd 2000 1 d2f65c1; cmd 1070 1 afe166c7; cmd 1115 1 cb30268a"},
      // The calendar's month over the second pane: rows of several folders
      // with the same numbers.
      {"view 6 lang 1 kana 1 title 1 first 0 cp932 0 de 1 compact 0",
       "import 0 43 7e81d180; cmd 57665 0 83af84b3; cmd 3278 0 4ef64a10; cmd 10293 0 363a7f26; cmd 2555 1 48c1f90"},
  };
  for (const Row& row : rows) Replay(row);
}

// The save sheet opened while the CD pane is active starts on the CD
// staging folder: the recording saved there goes when the program closes.
TEST(CommandWalker, SaveSheetInTheCdPaneKeepsTheRecording) {
  // Seed 13000, shrunk: the CD pane from the menu, speech audio saved
  // where the sheet starts, the program closed.
  Replay({"view 2 lang 1 kana 0 title 1 first 0 cp932 0 de 0 compact 0",
          "cmd 10500 0 7bcf652e; import 0 3 5068683d; restart 0 0 b2c0eb9"});
}

// A card folder renamed, the language switched (and with it the title
// display), then Undo: the folder's stored name comes back whole.
TEST(CommandWalker, UndoOfAFolderRenameAfterALanguageSwitch) {
  Replay({"view 2 lang 1 kana 1 title 0 first 0 cp932 0 de 0 compact 0",
          "folder 0 0 1; cmd 10268 0 2; cmd 3098 0 3; cmd 57643 0 1"});
}

// Kana Mode switched on in Japanese, a card folder renamed, Undo: the
// folder's stored name does not come back byte for byte.
TEST(CommandWalker, UndoOfAFolderRenameAfterTheKanaModeChanged) {
  // Seed 703, shrunk.
  Replay({"view 5 lang 2 kana 0 title 1 first 0 cp932 1 de 1 compact 1",
          "cmd 10295 0 4411718; cmd 2000 1 eeb6b420; cmd 10268 0 d1f776fa; cmd 1115 1 9470cc1f"});
}

// Japanese with Kana Mode on: a card folder renamed to an empty name, then
// Undo: the folder's order file does not come back byte for byte.
TEST(CommandWalker, UndoOfAFolderRenamedToNothingInKanaMode) {
  // Seed 40018, shrunk.
  Replay({"view 3 lang 2 kana 1 title 0 first 0 cp932 0 de 1 compact 0", "cmd 10268 0 d2c12c1c; cmd 1115 1 10a5926e"});
}

// One sequence from the environment (ORV_WALK_START, ORV_WALK_REPLAY), as
// a row of the table takes it; ORV_WALK_TRACE=1 prints each step.
TEST(CommandWalker, DISABLED_ReplayFromEnvironment) {
  const char* start = std::getenv("ORV_WALK_START");
  const char* steps = std::getenv("ORV_WALK_REPLAY");
  ASSERT_TRUE(start && steps) << "ORV_WALK_START and ORV_WALK_REPLAY";
  Replay({start, steps});
}

// The whole window for as long as ORV_WALK_SECONDS says, from ORV_WALK_SEED
// on (scripts/walk runs it); prints the figures.
TEST(CommandWalker, DISABLED_RandomWalks) {
  const int seconds = EnvInt("ORV_WALK_SECONDS", 60);
  uint64_t seed = static_cast<uint64_t>(EnvInt("ORV_WALK_SEED", static_cast<int>(std::time(nullptr) % 100000)));
  const int steps = EnvInt("ORV_WALK_STEPS", kStepsPerWalk);
  walker::Figures figures;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) walker::WalkSeed(seed++, steps, &figures);
  std::printf("walks %d, steps %d, failures %d\n", figures.walks, figures.steps, figures.failures);
  std::string reached, missing;
  for (int id : figures.commandsRun) reached += " " + std::to_string(id);
  for (int id : walker::AllCommands())
    if (!figures.commandsRun.count(id)) missing += " " + std::to_string(id);
  std::printf("of %zu commands (%zu left out on purpose)\n", walker::AllCommands().size(),
              walker::ExcludedCommands().size());
  std::printf("reached:%s\n", reached.c_str());
  std::printf("not reached:%s\n", missing.c_str());
}

}  // namespace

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

// The seeds every build walks.
constexpr uint64_t kFixedSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kStepsPerWalk = 40;

TEST(CommandWalker, FixedSeedsKeepTheUsersWork) {
  walker::Figures figures;
  for (uint64_t seed : kFixedSeeds) {
    const walker::Failure failure = walker::WalkSeed(seed, kStepsPerWalk, &figures);
    EXPECT_FALSE(failure) << "seed " << seed << ": " << failure.rule << ":" << failure.detail;
  }
  std::printf("walks %d, steps %d, failures %d, commands reached %zu of %zu\n", figures.walks, figures.steps,
              figures.failures, figures.commandsRun.size(), walker::AllCommands().size());
}

// Shrunk sequences the walker found: a start state and its steps.
struct Row {
  const char* start;
  const char* steps;
};

void Replay(const Row& row) {
  const walker::Failure failure =
      walker::Run(walker::StartFromText(row.start), walker::StepsFromText(row.steps));
  EXPECT_FALSE(failure) << row.start << " | " << row.steps << "\n" << failure.rule << ":" << failure.detail;
}

TEST(CommandWalker, ReplayedSequencesHold) {
  const Row rows[] = {
      // A rename on a card and the walk back and forth.
      {"view 2 lang 1 kana 1 title 0 first 0 cp932 0 de 0 compact 0", "row 0 1 0 1; cmd 10278 0 1; cmd 57643 0 2"},
  };
  for (const Row& row : rows) Replay(row);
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
  std::printf("walks %d, steps %d, failures %d, commands reached %zu of %zu (%zu left out on purpose)\n",
              figures.walks, figures.steps, figures.failures, figures.commandsRun.size(),
              walker::AllCommands().size(), walker::ExcludedCommands().size());
  std::string missing;
  for (int id : walker::AllCommands())
    if (!figures.commandsRun.count(id)) missing += " " + std::to_string(id);
  std::printf("not reached:%s\n", missing.c_str());
}

}  // namespace

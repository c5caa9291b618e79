// The command walker: drives the whole main window through seeded random
// sequences of the program's own commands (menu items, buttons, keys,
// clicks on rows, pane, folder and drive changes, audio handed in by the
// companion libraries, restarts) and checks after every step that no work
// was lost. A failing walk is shrunk to the shortest step list that still
// fails, and printed in the form the replay table takes.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace walker {

// Where a walk starts.
struct StartState {
  int viewMode = 2;     // 2 card folder, 4 PC folder, 3 second pane, 5 CD pane, 6 calendar
  int language = 1;     // 1 English, 2 Japanese (a first run takes the locale's)
  int kanaMode = 1;     // Japanese's title display
  int titleMode = 0;    // the other languages'
  bool firstRun = false;  // an empty profile: the Sound Drive and codecs are asked
  bool cp932 = false;     // the card's titles are Japanese
  bool german = false;    // de_DE.UTF-8 instead of the C locale
  bool compact = false;   // the walk begins in the compact player
};

// One thing the user does. kind names it; a and b are its arguments; answer
// seeds every question and dialog the step brings up.
struct Step {
  std::string kind;  // cmd, key, row, folder, drive, pc, import, wav, restart
  int a = 0, b = 0;
  uint32_t answer = 0;
};

// A broken rule: which one, and what was seen.
struct Failure {
  int step = -1;  // the index of the step after which it was seen; -1 none
  std::string rule, detail;
  explicit operator bool() const { return step >= 0; }
};

// What a walk reached.
struct Figures {
  int walks = 0, steps = 0, failures = 0;
  std::set<int> commandsRun;  // menu and button ids that ran while enabled
};

std::string ToText(const StartState& start);
std::string ToText(const std::vector<Step>& steps);
StartState StartFromText(const std::string& text);
std::vector<Step> StepsFromText(const std::string& text);

// The start state and steps a seed draws.
StartState DrawStart(uint64_t seed);
std::vector<Step> DrawSteps(uint64_t seed, int count);

// Every menu and toolbar command of the main window (from its own menu
// table and its buttons), and those the walker leaves out on purpose.
std::vector<int> AllCommands();
const std::vector<std::pair<int, const char*>>& ExcludedCommands();

// Runs the steps from the start state in a fresh main window on a fresh
// fixture card; the first failure ends it.
Failure Run(const StartState& start, const std::vector<Step>& steps, Figures* figures = nullptr);

// The shortest step list (delta debugging, each candidate replayed from the
// start) that still fails with the same rule.
std::vector<Step> Shrink(const StartState& start, const std::vector<Step>& steps, const Failure& failure,
                         int maxRuns = 80);

// A seed's walk; on failure shrunk and printed (seed, start state, steps).
Failure WalkSeed(uint64_t seed, int steps, Figures* figures, bool shrink = true);

}  // namespace walker

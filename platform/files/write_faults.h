// The one fault-injection point of every writer of the suite (card files,
// captures, saved waves, exports, staged discs, settings, ...). Each writer
// asks WriteStepFails() at each of its write steps, so a test can make any
// step fail, or end the program there. Engine code: no Qt.
#pragma once
#include <cerrno>

namespace orv {

// Fault injection for tests: the n-th write step from now fails with `error` (0: none).
// With `andAfter`, every later step fails too: the program as if killed at step n.
void InjectWriteFault(int n, bool andAfter = false, int error = EIO);
int WriteStepsSinceInjection();        // write steps counted since the last InjectWriteFault
// Every writer calls this at each write step (a new file made, a block written, a rename or
// replace, a cut): true when the step must fail; errno is then set to the injected error.
bool WriteStepFails();

// For tests that kill the program (a forked copy of it): from now on the
// n-th write step, or the n-th KillPoint (a step that is no write, such as
// the removal of a file, counted only while a kill is armed), ends the
// process at once with kKilledExit.
inline constexpr int kKilledExit = 86;
void InjectKill(int n);
void KillPoint();

}  // namespace orv

// Running ffmpeg beside our own code in the benchmarks: ffmpeg is a program
// that only scripts/bench installs, run with an argument list (no shell),
// and timed as the best of three runs.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Seconds of the fastest of three runs; -1 when a run fails.
double BestOf3(const std::function<bool()>& run);
// Runs a program with its arguments, output thrown away; true when it
// ended with status 0.
bool RunProgram(const std::vector<std::string>& args);
// ffmpeg's command line with the given arguments: quiet, one thread.
std::vector<std::string> Ffmpeg(std::vector<std::string> args);
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b);
// Whether ffmpeg runs here (prints why not when it does not).
bool HaveFfmpeg();

}  // namespace bench

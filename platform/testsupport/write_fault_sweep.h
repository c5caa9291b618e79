// Runs a writer with each of its write steps failing in turn: the one
// sweep every writer's tests share (the fault point is
// platform/files/write_faults.h).
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/files/write_faults.h"

namespace orv::test {

// One failure of a sweep: the step, the error, and whether every later step
// fails too (the program as if killed at the step: nothing written after it
// reaches the disk).
struct WriteFault {
  int step = 0;
  int error = EIO;
  bool killed = false;
  std::string Describe() const {
    return std::string(killed ? "killed at" : "failing") + " write step " + std::to_string(step) + " (" +
           std::strerror(error) + ")";
  }
};

// What a sweep tries: each error of `errors`, each as one failing step and,
// with `kills`, as a kill.
struct WriteFaultKinds {
  std::initializer_list<int> errors = {EIO, ENOSPC};
  bool once = true;
  bool kills = true;
};

// For each kind of fault and n = 1, 2, ... until a run passes all its write
// steps without reaching the fault: a fresh state from `make()`, the n-th
// write step failing while `run(state)` runs, then `check(state, fault)`
// with the injection ended (the state read back as a fresh start reads it).
// Returns the write steps of a whole run (-1 when a run never ends).
template <class Make, class Run, class Check>
int ForEachWriteFault(Make make, Run run, Check check, const WriteFaultKinds& kinds = {}) {
  int whole = -1;
  for (const int error : kinds.errors) {
    for (const bool killed : {false, true}) {
      if (killed ? !kinds.kills : !kinds.once) continue;
      for (int n = 1;; ++n) {
        if (n >= 10000) return -1;
        const WriteFault fault{n, error, killed};
        SCOPED_TRACE(fault.Describe());
        auto state = make();
        InjectWriteFault(n, killed, error);
        run(*state);
        const int steps = WriteStepsSinceInjection();
        InjectWriteFault(0);
        if (steps < n) {  // the fault was never reached
          whole = steps;
          break;
        }
        check(*state, fault);
      }
    }
  }
  return whole;
}

}  // namespace orv::test

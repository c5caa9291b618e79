// The body of a benchmark program's main that runs the recogniser: a
// private data folder, so the recogniser's defaults and the profiles of the
// person running it are not touched, a core application, and the
// benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>

inline int RunBenchmarksWithPrivateData(int argc, char** argv) {
  QTemporaryDir home;
  setenv("XDG_DATA_HOME", home.path().toUtf8().constData(), 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

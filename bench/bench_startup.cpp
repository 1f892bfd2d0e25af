// Time from process start to the first painted main window, beside an empty
// Qt window started the same way. Needs an X display (scripts/bench runs the
// benchmarks under Xvfb).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char **environ;

namespace {

bool RunOnce(const char *Program) {
  char *Argv[] = {const_cast<char *>(Program), nullptr};
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Program, nullptr, nullptr, Argv, environ) != 0)
    return false;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

double Seconds(const char *Program, bool &Ok) {
  const auto Start = std::chrono::steady_clock::now();
  Ok = RunOnce(Program) && Ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The two programs take turns, so a change in the machine's load between
// them does not skew the ratio.
void BM_StartToFirstPaint(benchmark::State &State) {
  double Minimal = 0, Editor = 0;
  bool Ok = true;
  for (auto _ : State) {
    Minimal += Seconds(NCEDIT_MINIMAL_WINDOW, Ok);
    const double E = Seconds(NCEDIT_EDITOR, Ok);
    Editor += E;
    State.SetIterationTime(E);
  }
  if (!Ok) {
    State.SkipWithError("a program did not start and end cleanly");
    return;
  }
  const double N = double(State.iterations());
  State.counters["minimal_ms"] = 1000 * Minimal / N;
  State.counters["ncedit_ms"] = 1000 * Editor / N;
  State.counters["ratio"] = Editor / Minimal;
}

} // namespace

BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
  if (!std::getenv("DISPLAY")) {
    std::puts("bench_startup: no X display; run it under xvfb-run (scripts/bench does).");
    return 0;
  }
  setenv("NCEDIT_QUIT_AFTER_FIRST_PAINT", "1", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // An empty state folder: no recovery copy of the user's is offered while it measures.
  char State[] = "/tmp/bench_startup_XXXXXX";
  if (mkdtemp(State))
    setenv("XDG_STATE_HOME", State, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rmdir(State);
  return 0;
}

// Recovery copies of the full document (40 voices of 1 MiB, 10 pictures):
// how long the GUI thread is held to take the snapshot, beside what copying
// the document's bytes would hold it for, and how long the worker then takes
// to write the copy.
#include "BenchDocument.h"
#include "core/session/uRecovery.h"
#include "core/session/uSnapshot.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

using BenchDoc::TBigDocument;
using Clock = std::chrono::steady_clock;

const TBigDocument &Big() {
  static const TBigDocument B;
  return B;
}

TEnemyBmpLists BenchLists() {
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  for (auto &List : Lists)
    for (int I = 0; I < 8; ++I) {
      auto Entry = std::make_unique<TBmpData>();
      Entry->BmpFileName = "faces/" + QByteArray::number(I) + ".bmp";
      Entry->UseParts[I % 4] = true;
      List->Items.push_back(std::move(Entry));
    }
  return Lists;
}

double ThreadSeconds() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Times each iteration by hand so that the longest one can be reported, in
// wall time and in the thread's own CPU time: on a shared machine the longest
// wall time is mostly time the thread was not running at all.
template <typename TStep> void Timed(benchmark::State &State, TStep Step) {
  double Longest = 0, LongestCpu = 0;
  for (auto _ : State) {
    const double Cpu = ThreadSeconds();
    const auto Start = Clock::now();
    Step();
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    State.SetIterationTime(Seconds);
    Longest = std::max(Longest, Seconds);
    LongestCpu = std::max(LongestCpu, ThreadSeconds() - Cpu);
  }
  State.counters["longest_ms"] = Longest * 1000;
  State.counters["longest_cpu_ms"] = LongestCpu * 1000;
}

// Every copy after the first: the blocks are shared already. The snapshot is
// dropped inside the timing too, although the worker drops it in the editor.
void BM_SnapshotHold(benchmark::State &State) {
  const TEnemyBmpLists Lists = BenchLists();
  Timed(State, [&] {
    TDocSnapshot Snap = TakeSnapshot(*Big().Doc, Lists);
    benchmark::DoNotOptimize(Snap.Doc.get());
  });
}

// The first copy of a freshly loaded document: every block gets its shared
// owner. Each iteration has a new document, built outside the timing.
void BM_SnapshotHoldFirst(benchmark::State &State) {
  const TEnemyBmpLists Lists = BenchLists();
  double Longest = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto Big = std::make_unique<TBigDocument>();
    State.ResumeTiming();
    const auto Start = Clock::now();
    TDocSnapshot Snap = TakeSnapshot(*Big->Doc, Lists);
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    State.SetIterationTime(Seconds);
    Longest = std::max(Longest, Seconds);
    State.PauseTiming();
    Snap = {};
    Big.reset();
    State.ResumeTiming();
  }
  State.counters["longest_ms"] = Longest * 1000;
}

// What the GUI thread would be held for if the snapshot copied the bytes.
void BM_CopyAllBytes(benchmark::State &State) {
  std::vector<const TDataBlock *> Blocks;
  for (const TDataBlock &B : Big().Doc->PlayerWave)
    Blocks.push_back(&B);
  for (const TEnemyData &E : Big().Doc->EnemyData) {
    for (const TDataBlock &B : E.PartsImage)
      Blocks.push_back(&B);
    Blocks.push_back(&E.InitImage);
    for (const TSpeechData &S : E.Speech)
      Blocks.push_back(&S.Wave);
  }
  Timed(State, [&] {
    std::vector<TDataBlock> Copies(Blocks.size());
    for (size_t I = 0; I < Blocks.size(); ++I) {
      if (AllocBlock(Copies[I], Blocks[I]->Size))
        State.SkipWithError("out of memory");
      std::memcpy(Copies[I].Data, Blocks[I]->Data, size_t(Blocks[I]->Size));
    }
    benchmark::DoNotOptimize(Copies.data());
  });
  State.SetBytesProcessed(int64_t(State.iterations()) * Big().Bytes);
}

// The worker's part: save under fresh names, hash, commit, drop the old copy.
void BM_WriteCopy(benchmark::State &State) {
  const TEnemyBmpLists Lists = BenchLists();
  QTemporaryDir Root;
  TRecoveryWriter Writer(Root.path());
  Timed(State, [&] {
    QString Error;
    if (!Writer.Write(TakeSnapshot(*Big().Doc, Lists), QStringLiteral("/tmp/bench.NCD"), Error))
      State.SkipWithError(Error.toUtf8().constData());
  });
  State.SetBytesProcessed(int64_t(State.iterations()) * Big().Bytes);
}

double Max(const std::vector<double> &V) { return *std::max_element(V.begin(), V.end()); }

template <typename T> auto *Register(T *B) {
  return B->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("max", Max);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Big();
  // 1000 copies: a day of editing at the default interval.
  Register(benchmark::RegisterBenchmark("SnapshotHold", BM_SnapshotHold))
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(1000);
  Register(benchmark::RegisterBenchmark("SnapshotHoldFirst", BM_SnapshotHoldFirst))
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(20);
  Register(benchmark::RegisterBenchmark("CopyAllBytes", BM_CopyAllBytes))->Unit(benchmark::kMillisecond);
  Register(benchmark::RegisterBenchmark("WriteCopy", BM_WriteCopy))->Unit(benchmark::kMillisecond)->MinTime(1.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

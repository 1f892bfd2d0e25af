// Saving and loading a full document (40 voices of 1 MiB, 10 pictures) beside
// writing and reading the same number of bytes as one plain file.
#include "BenchDocument.h"
#include "core/model/uFileInf.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

using BenchDoc::TBigDocument;
using BenchDoc::TQuietMessenger;

const TBigDocument &Big() {
  static const TBigDocument B;
  return B;
}

struct TPaths {
  QTemporaryDir Dir;
  QString File = Dir.filePath(QStringLiteral("bench.NCD"));
};

void Save(benchmark::State &State, const QString &Path) {
  TQuietMessenger Msg;
  if (!SaveDataFile(*Big().Doc, Path, Msg))
    State.SkipWithError("SaveDataFile failed");
}

void Load(benchmark::State &State, const QString &Path, TDocument &Into) {
  TQuietMessenger Msg;
  if (!LoadDataFile(Into, Path, Msg))
    State.SkipWithError("LoadDataFile failed");
}

void BM_SaveAndLoad(benchmark::State &State) {
  TPaths P;
  auto Into = std::make_unique<TDocument>();
  for (auto _ : State) {
    Save(State, P.File);
    Load(State, P.File, *Into);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * 2 * Big().Bytes);
}

void BM_Save(benchmark::State &State) {
  TPaths P;
  for (auto _ : State)
    Save(State, P.File);
  State.SetBytesProcessed(int64_t(State.iterations()) * Big().Bytes);
}

void BM_Load(benchmark::State &State) {
  TPaths P;
  Save(State, P.File);
  auto Into = std::make_unique<TDocument>();
  for (auto _ : State)
    Load(State, P.File, *Into);
  State.SetBytesProcessed(int64_t(State.iterations()) * Big().Bytes);
}

// The document's bytes written as one file and read back: what any format
// costs at least. A loader must put the bytes into new memory, as LoadDataFile
// does with its blocks; reading into memory used before shows the file
// system alone.
void CopyBytes(benchmark::State &State, bool NewMemory) {
  TPaths P;
  const size_t Size = size_t(Big().Bytes);
  std::vector<char> Out(Size, 'x');
  std::unique_ptr<char[]> Reused(new char[Size]);
  for (auto _ : State) {
    QFile W(P.File);
    if (!W.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        W.write(Out.data(), qint64(Size)) != qint64(Size))
      State.SkipWithError("write failed");
    W.close();
    std::unique_ptr<char[]> Fresh(NewMemory ? new char[Size] : nullptr);
    char *In = NewMemory ? Fresh.get() : Reused.get();
    QFile R(P.File);
    if (!R.open(QIODevice::ReadOnly) || R.read(In, qint64(Size)) != qint64(Size))
      State.SkipWithError("read failed");
    benchmark::DoNotOptimize(In);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * 2 * Big().Bytes);
}

void BM_CopyBytes(benchmark::State &State) { CopyBytes(State, true); }
void BM_CopyBytesIntoUsedMemory(benchmark::State &State) { CopyBytes(State, false); }

void Register() {
  using TFn = void (*)(benchmark::State &);
  const std::pair<const char *, TFn> Cases[] = {{"SaveAndLoad", BM_SaveAndLoad},
                                                {"CopyBytes", BM_CopyBytes},
                                                {"CopyBytesIntoUsedMemory", BM_CopyBytesIntoUsedMemory},
                                                {"Save", BM_Save},
                                                {"Load", BM_Load}};
  for (const auto &[Name, Fn] : Cases)
    benchmark::RegisterBenchmark(Name, Fn)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Register();
  Big();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

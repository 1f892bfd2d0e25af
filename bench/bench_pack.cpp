// The run-length packer beside libtiff's PackBits, memcpy and the plain
// byte-at-a-time packer, on inputs shaped like data file blocks.
#include "BenchData.h"
#include "core/model/uPack.h"
#include "support/PackReference.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Several inputs of one size per set: each iteration takes the next one, so
// the branch predictor cannot learn a single input.
struct TDataSet {
  std::string Name;
  std::vector<std::vector<uint8_t>> Inputs;
  size_t Size() const { return Inputs.front().size(); }
};

std::vector<TDataSet> MakeSets() {
  using namespace BenchData;
  std::vector<TDataSet> Sets(5);
  Sets[0].Name = "voice";
  for (uint32_t I = 0; I < 8; ++I)
    Sets[0].Inputs.push_back(Voice(512 * 1024, 100 + I));
  Sets[1].Name = "picture";
  for (uint32_t I = 0; I < 16; ++I)
    Sets[1].Inputs.push_back(Picture(200 + I));
  Sets[2].Name = "random";
  for (uint32_t I = 0; I < 4; ++I)
    Sets[2].Inputs.push_back(Noise(1024 * 1024, 300 + I));
  Sets[3].Name = "runs";
  for (uint32_t I = 0; I < 4; ++I)
    Sets[3].Inputs.push_back(Runs(1024 * 1024, 400 + I));
  Sets[4].Name = "mixed16M";
  for (uint32_t I = 0; I < 2; ++I)
    Sets[4].Inputs.push_back(Mixed(16 * 1024 * 1024, 500 + I));
  return Sets;
}

const std::vector<TDataSet> &Sets() {
  static const std::vector<TDataSet> S = MakeSets();
  return S;
}

// In-memory TIFF for libtiff's client I/O. With Keep false, written bytes are
// only counted, so encoding is measured without the cost of storing a file.
struct TMemFile {
  std::vector<uint8_t> Bytes;
  uint64_t Pos = 0, End = 0;
  bool Keep = true;

  static tmsize_t Read(thandle_t H, void *Buf, tmsize_t N) {
    auto *F = static_cast<TMemFile *>(H);
    const uint64_t Have = F->Pos < F->Bytes.size() ? F->Bytes.size() - F->Pos : 0;
    const uint64_t Take = std::min<uint64_t>(Have, uint64_t(N));
    std::memcpy(Buf, F->Bytes.data() + F->Pos, Take);
    F->Pos += Take;
    return tmsize_t(Take);
  }
  static tmsize_t Write(thandle_t H, void *Buf, tmsize_t N) {
    auto *F = static_cast<TMemFile *>(H);
    if (F->Keep) {
      if (F->Bytes.size() < F->Pos + uint64_t(N))
        F->Bytes.resize(F->Pos + uint64_t(N));
      std::memcpy(F->Bytes.data() + F->Pos, Buf, size_t(N));
    }
    F->Pos += uint64_t(N);
    F->End = std::max(F->End, F->Pos);
    return N;
  }
  static toff_t Seek(thandle_t H, toff_t Off, int Whence) {
    auto *F = static_cast<TMemFile *>(H);
    const uint64_t Size = F->Keep ? F->Bytes.size() : F->End;
    F->Pos = Whence == SEEK_SET ? Off : Whence == SEEK_CUR ? F->Pos + Off : Size + Off;
    return F->Pos;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t FileSize(thandle_t H) {
    auto *F = static_cast<TMemFile *>(H);
    return F->Keep ? F->Bytes.size() : F->End;
  }
  static int Map(thandle_t H, void **Base, toff_t *Size) {
    auto *F = static_cast<TMemFile *>(H);
    *Base = F->Bytes.data();
    *Size = F->Bytes.size();
    return 1;
  }
  static void Unmap(thandle_t, void *, toff_t) {}

  TIFF *Open(const char *Mode) {
    return TIFFClientOpen("mem", Mode, this, Read, Write, Seek, Close, FileSize, Map, Unmap);
  }
};

struct TTiffCloser {
  void operator()(TIFF *T) const { TIFFClose(T); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffCloser>;

// One image of a set: each input is one row and one strip, so PackBits sees
// the whole input as one run of bytes, as our packer does.
TTiffPtr OpenForWriting(TMemFile &F, const TDataSet &S) {
  TTiffPtr T(F.Open("w"));
  if (!T)
    throw std::runtime_error("TIFFClientOpen failed");
  TIFFSetField(T.get(), TIFFTAG_IMAGEWIDTH, uint32_t(S.Size()));
  TIFFSetField(T.get(), TIFFTAG_IMAGELENGTH, uint32_t(S.Inputs.size()));
  TIFFSetField(T.get(), TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(T.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(T.get(), TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(T.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(T.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T.get(), TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  return T;
}

void SetBytes(benchmark::State &State, const TDataSet &S) {
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(S.Size()));
}

void BM_GetPackSize(benchmark::State &State, const TDataSet &S) {
  size_t I = 0;
  for (auto _ : State) {
    const auto &In = S.Inputs[I++ % S.Inputs.size()];
    benchmark::DoNotOptimize(GetPackSize(In.data(), In.size()));
  }
  SetBytes(State, S);
}

void BM_PackData(benchmark::State &State, const TDataSet &S) {
  std::vector<uint8_t> Out(S.Size() + S.Size() / 64 + 16);
  size_t I = 0;
  for (auto _ : State) {
    const auto &In = S.Inputs[I++ % S.Inputs.size()];
    benchmark::DoNotOptimize(PackData(In.data(), In.size(), Out.data()));
    benchmark::ClobberMemory();
  }
  SetBytes(State, S);
}

void BM_RefGetPackSize(benchmark::State &State, const TDataSet &S) {
  size_t I = 0;
  for (auto _ : State) {
    const auto &In = S.Inputs[I++ % S.Inputs.size()];
    benchmark::DoNotOptimize(RefGetPackSize(In.data(), In.size()));
  }
  SetBytes(State, S);
}

void BM_RefPackData(benchmark::State &State, const TDataSet &S) {
  std::vector<uint8_t> Out(S.Size() + S.Size() / 64 + 16);
  size_t I = 0;
  for (auto _ : State) {
    const auto &In = S.Inputs[I++ % S.Inputs.size()];
    benchmark::DoNotOptimize(RefPackData(In.data(), In.size(), Out.data()));
    benchmark::ClobberMemory();
  }
  SetBytes(State, S);
}

void BM_UnpackData(benchmark::State &State, const TDataSet &S) {
  std::vector<std::vector<uint8_t>> Streams;
  for (const auto &In : S.Inputs) {
    Streams.emplace_back(GetPackSize(In.data(), In.size()));
    PackData(In.data(), In.size(), Streams.back().data());
  }
  std::vector<uint8_t> Out(S.Size());
  if (UnpackData(Out.data(), Streams[0].data(), Streams[0].size()) != int64_t(Out.size()) || Out != S.Inputs[0]) {
    State.SkipWithError("the stream does not give the input back");
    return;
  }
  size_t I = 0;
  for (auto _ : State) {
    const auto &St = Streams[I++ % Streams.size()];
    if (UnpackData(Out.data(), St.data(), St.size()) != int64_t(Out.size()))
      State.SkipWithError("stream refused");
    benchmark::ClobberMemory();
  }
  SetBytes(State, S);
}

void BM_PackBitsEncode(benchmark::State &State, const TDataSet &S) {
  TMemFile F;
  F.Keep = false;
  TTiffPtr T = OpenForWriting(F, S);
  size_t I = 0;
  for (auto _ : State) {
    const uint32_t Strip = uint32_t(I++ % S.Inputs.size());
    // 8-bit samples in the default bit order: libtiff reads the buffer and
    // leaves it as it is.
    auto *In = const_cast<uint8_t *>(S.Inputs[Strip].data());
    if (TIFFWriteEncodedStrip(T.get(), Strip, In, tmsize_t(S.Size())) < 0)
      State.SkipWithError("TIFFWriteEncodedStrip failed");
  }
  SetBytes(State, S);
}

void BM_PackBitsDecode(benchmark::State &State, const TDataSet &S) {
  TMemFile F;
  {
    TTiffPtr W = OpenForWriting(F, S);
    for (uint32_t Strip = 0; Strip < S.Inputs.size(); ++Strip) {
      auto *In = const_cast<uint8_t *>(S.Inputs[Strip].data());
      TIFFWriteEncodedStrip(W.get(), Strip, In, tmsize_t(S.Size()));
    }
  }
  F.Pos = 0;
  // Mapped: libtiff decodes straight from the file's bytes, with no read copy.
  TTiffPtr T(F.Open("r"));
  if (!T) {
    State.SkipWithError("TIFFClientOpen failed");
    return;
  }
  std::vector<uint8_t> Out(S.Size());
  if (TIFFReadEncodedStrip(T.get(), 0, Out.data(), tmsize_t(Out.size())) != tmsize_t(Out.size()) ||
      Out != S.Inputs[0]) {
    State.SkipWithError("PackBits does not give the input back");
    return;
  }
  size_t I = 0;
  for (auto _ : State) {
    const uint32_t Strip = uint32_t(I++ % S.Inputs.size());
    if (TIFFReadEncodedStrip(T.get(), Strip, Out.data(), tmsize_t(Out.size())) != tmsize_t(Out.size()))
      State.SkipWithError("TIFFReadEncodedStrip failed");
    benchmark::ClobberMemory();
  }
  SetBytes(State, S);
}

void BM_Memcpy(benchmark::State &State, const TDataSet &S) {
  std::vector<uint8_t> Out(S.Size());
  size_t I = 0;
  for (auto _ : State) {
    const auto &In = S.Inputs[I++ % S.Inputs.size()];
    std::memcpy(Out.data(), In.data(), In.size());
    benchmark::ClobberMemory();
  }
  SetBytes(State, S);
}

void Register() {
  using TFn = void (*)(benchmark::State &, const TDataSet &);
  const std::pair<const char *, TFn> Codecs[] = {
      {"GetPackSize", BM_GetPackSize},       {"PackData", BM_PackData},
      {"RefGetPackSize", BM_RefGetPackSize}, {"RefPackData", BM_RefPackData},
      {"PackBitsEncode", BM_PackBitsEncode}, {"UnpackData", BM_UnpackData},
      {"PackBitsDecode", BM_PackBitsDecode}, {"Memcpy", BM_Memcpy},
  };
  for (const TDataSet &S : Sets())
    for (const auto &[Name, Fn] : Codecs)
      benchmark::RegisterBenchmark((std::string(Name) + "/" + S.Name).c_str(), Fn, std::cref(S))
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->MinTime(0.2)
          ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv) {
  TIFFSetWarningHandler(nullptr);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

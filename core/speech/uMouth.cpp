#include "core/speech/uMouth.h"

#include "core/model/uEndian.h"
#include "core/speech/uWave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using TComplex = std::complex<double>;

constexpr const char *MouthNames[MouthCount] = {"closed", "a", "i", "u", "e", "o"};

// --- Loudness ------------------------------------------------------------------

// Edges of voice are placed on 5 ms blocks, then snapped to the 20 ms grid.
constexpr int BlockMs = 5;
constexpr int BlocksPerStep = MouthStepMs / BlockMs;
constexpr double SilenceDb = -100;
// Voice starts this far below the loudest part of the voice and ends 6 dB
// lower still; never below the noise of 8-bit samples.
constexpr double OnBelowPeakDb = 28;
constexpr double OnFloorDb = -45;
constexpr double HysteresisDb = 6;
// A state, once entered, is kept for at least this many steps.
constexpr int HoldSteps = 2;
// An edge sits where the voice comes within this much of its own peak.
constexpr double EdgeBelowPeakDb = 15;
// Blocks searched for it either side of the step edge: two steps, the
// hysteresis may have kept a fading tail.
constexpr int EdgeSearch = 2 * BlocksPerStep;

// Sample index at Ms milliseconds, clipped to the voice.
size_t SampleAt(int64_t Ms, uint32_t Rate, size_t Count) {
  return std::min<size_t>(size_t(Ms * int64_t(Rate) / 1000), Count);
}

double Db(double MeanSquare) { return MeanSquare > 0 ? 10 * std::log10(MeanSquare) : SilenceDb; }

// Level in dB of each block of Ms milliseconds.
std::vector<double> Levels(const std::vector<float> &X, uint32_t Rate, int Ms, int Count) {
  std::vector<double> L(size_t(Count), SilenceDb);
  for (int J = 0; J < Count; ++J) {
    const size_t A = SampleAt(int64_t(J) * Ms, Rate, X.size()), B = SampleAt(int64_t(J + 1) * Ms, Rate, X.size());
    double Sum = 0;
    for (size_t I = A; I < B; ++I)
      Sum += double(X[I]) * X[I];
    if (B > A)
      L[size_t(J)] = std::max(Db(Sum / double(B - A)), SilenceDb);
  }
  return L;
}

struct TStretch {
  int First, End; // steps [First, End)
};

// Silence against voice, step by step, with hysteresis and a minimum hold.
std::vector<TStretch> VoiceStretches(const std::vector<double> &StepDb, double On) {
  const double Off = On - HysteresisDb;
  std::vector<TStretch> Out;
  bool Voice = false;
  int Held = HoldSteps;
  const int Steps = int(StepDb.size());
  for (int K = 0; K < Steps; ++K) {
    if (Held >= HoldSteps && (Voice ? StepDb[size_t(K)] < Off : StepDb[size_t(K)] >= On)) {
      Voice = !Voice;
      Held = 0;
      if (Voice)
        Out.push_back({K, Steps});
      else
        Out.back().End = K;
    }
    ++Held;
  }
  return Out;
}

// Moves each edge to where the voice really starts or ends (near the step
// edge) and snaps it to the nearest grid line. Stretches that snap
// to nothing are dropped.
std::vector<TStretch> RefineEdges(const std::vector<TStretch> &In, const std::vector<double> &BlockDb, double On) {
  std::vector<TStretch> Out;
  const int Blocks = int(BlockDb.size());
  for (const TStretch &S : In) {
    const int A = S.First * BlocksPerStep, B = std::min(S.End * BlocksPerStep, Blocks);
    const double Peak = *std::max_element(BlockDb.begin() + A, BlockDb.begin() + B);
    const double Edge = std::max(On, Peak - EdgeBelowPeakDb);
    int StartMs = S.First * MouthStepMs, EndMs = S.End * MouthStepMs;
    for (int J = std::max(A - EdgeSearch, 0); J < std::min(A + EdgeSearch, Blocks); ++J)
      if (BlockDb[size_t(J)] >= Edge) {
        StartMs = J * BlockMs;
        break;
      }
    for (int J = std::min(B + EdgeSearch, Blocks) - 1; J >= std::max(B - EdgeSearch, 0); --J)
      if (BlockDb[size_t(J)] >= Edge) {
        EndMs = (J + 1) * BlockMs;
        break;
      }
    // The voice starts or ends somewhere in the block found: count from its middle.
    const auto Snap = [](int HalfMs) { return (HalfMs + MouthStepMs) / (2 * MouthStepMs); };
    TStretch R{Snap(2 * StartMs + BlockMs), Snap(2 * EndMs - BlockMs)};
    if (!Out.empty())
      R.First = std::max(R.First, Out.back().End);
    if (R.End > R.First)
      Out.push_back(R);
  }
  return Out;
}

// --- Formants ------------------------------------------------------------------

// Formants are looked for at 10 kHz or a little more, with a pole pair for
// every 1000 Hz of band; a child's at 16 kHz or more, a pair for every
// 1400 Hz. Too many poles sit on the harmonics of a high voice.
constexpr uint32_t AnalysisRate = 10000, ChildAnalysisRate = 16000;
constexpr double FormantSpacing = 1000, ChildFormantSpacing = 1400;
// Above this pitch a voice is taken for a child's.
constexpr double ChildPitch = 250;
constexpr double FrameMs = 30;
constexpr double PreEmphasis = 0.97;
// A step with more zero crossings per second is a hiss (さ, し), not a vowel.
constexpr double HissCrossingsPerSecond = 4000;
constexpr size_t PitchSamples = 100;

float Dot(const float *A, const float *B, size_t N) {
  size_t I = 0;
  float Sum = 0;
#if defined(__SSE__)
  __m128 Acc = _mm_setzero_ps();
  for (; I + 4 <= N; I += 4)
    Acc = _mm_add_ps(Acc, _mm_mul_ps(_mm_loadu_ps(A + I), _mm_loadu_ps(B + I)));
  alignas(16) float Lanes[4];
  _mm_store_ps(Lanes, Acc);
  Sum = (Lanes[0] + Lanes[1]) + (Lanes[2] + Lanes[3]);
#endif
  for (; I < N; ++I)
    Sum += A[I] * B[I];
  return Sum;
}

// Every D-th sample after a windowed-sinc low-pass: flat to about 3.5 kHz
// at the new rate's 11 kHz, where F3 of a child's vowels still lies, and
// closed before the new Nyquist.
std::vector<float> Decimate(const std::vector<float> &X, int D) {
  if (D == 1)
    return X;
  const int Half = 16 * D;
  std::vector<float> H(size_t(2 * Half + 1));
  const double Cutoff = 0.46 / D; // cycles per sample
  double Sum = 0;
  for (int N = -Half; N <= Half; ++N) {
    const double Sinc = N == 0 ? 2 * Cutoff : std::sin(2 * std::numbers::pi * Cutoff * N) / (std::numbers::pi * N);
    const double Window = 0.54 + 0.46 * std::cos(std::numbers::pi * N / Half);
    H[size_t(N + Half)] = float(Sinc * Window);
    Sum += Sinc * Window;
  }
  for (float &V : H)
    V = float(V / Sum);
  // Zeros either side stand for the voice before and after.
  std::vector<float> Padded(X.size() + 2 * size_t(Half), 0.0f);
  std::copy(X.begin(), X.end(), Padded.begin() + Half);
  std::vector<float> Y(X.size() / size_t(D));
  for (size_t I = 0; I < Y.size(); ++I)
    Y[I] = Dot(H.data(), Padded.data() + I * size_t(D), H.size());
  return Y;
}

// Prediction coefficients a[1..P] of x[n] + a1 x[n-1] + ... (a[0] = 1) from
// the autocorrelation; false for a frame without signal.
bool Levinson(const std::vector<double> &R, std::vector<double> &A) {
  const size_t P = R.size() - 1;
  A.assign(P + 1, 0);
  A[0] = 1;
  double E = R[0];
  if (E <= 1e-12)
    return false;
  std::vector<double> Prev(P + 1);
  for (size_t I = 1; I <= P; ++I) {
    double Acc = R[I];
    for (size_t J = 1; J < I; ++J)
      Acc += A[J] * R[I - J];
    const double K = -Acc / E;
    Prev = A;
    for (size_t J = 1; J < I; ++J)
      A[J] = Prev[J] + K * Prev[I - J];
    A[I] = K;
    E *= 1 - K * K;
    if (E <= 0)
      return false;
  }
  return true;
}

// All roots of z^P + a1 z^(P-1) + ... + aP (Durand-Kerner). Roots holds the
// start values (the last frame's roots converge in a few rounds) and gets the
// result.
void PolynomialRoots(const std::vector<double> &A, std::vector<TComplex> &Roots) {
  const size_t P = A.size() - 1;
  if (Roots.size() != P) {
    Roots.resize(P);
    for (size_t I = 0; I < P; ++I)
      Roots[I] = std::polar(0.9, 2 * std::numbers::pi * (double(I) + 0.25) / double(P) + 0.4);
  }
  // Complex division and magnitudes written out: the library's versions
  // guard against infinities and were most of the analysis time.
  for (int Round = 0; Round < 100; ++Round) {
    double Moved = 0;
    for (size_t I = 0; I < P; ++I) {
      const TComplex Z = Roots[I];
      TComplex Value = 1, Product = 1;
      for (size_t J = 1; J <= P; ++J)
        Value = Value * Z + A[J];
      for (size_t J = 0; J < P; ++J)
        if (J != I)
          Product *= Z - Roots[J];
      double Norm = std::norm(Product);
      if (!(Norm > 1e-300)) {
        Product = 1e-12;
        Norm = 1e-24;
      }
      const TComplex Step = Value * std::conj(Product) / Norm;
      Roots[I] -= Step;
      Moved = std::max(Moved, std::norm(Step));
    }
    if (Moved < 1e-12)
      break;
  }
}

struct TFormants {
  bool Valid = false;
  double LogF1 = 0, LogF2 = 0;
};

constexpr double F1Min = 200, F1Max = 1300, PoleMin = 150, BandwidthMax = 800, F2Gap = 100;

TFormants FormantsFromRoots(const std::vector<TComplex> &Roots, double Rate) {
  std::array<double, 32> F{};
  size_t Count = 0;
  for (const TComplex &Z : Roots) {
    if (Z.imag() <= 0 || Count == F.size())
      continue;
    const double Freq = std::arg(Z) * Rate / (2 * std::numbers::pi);
    const double Bandwidth = -std::log(std::abs(Z)) * Rate / std::numbers::pi;
    if (Freq > PoleMin && Freq < Rate / 2 - PoleMin && Bandwidth > 0 && Bandwidth < BandwidthMax)
      F[Count++] = Freq;
  }
  std::sort(F.begin(), F.begin() + Count);
  TFormants Out;
  for (size_t I = 0; I < Count; ++I) {
    if (F[I] < F1Min)
      continue;
    if (F[I] > F1Max)
      return Out;
    for (size_t J = I + 1; J < Count; ++J)
      if (F[J] - F[I] > F2Gap) {
        Out = {true, std::log(F[I]), std::log(F[J])};
        return Out;
      }
    return Out;
  }
  return Out;
}

// LPC on a frame of the decimated voice centred on each step.
class TFormantTracker {
public:
  // A child's formants lie further apart and higher: fewer poles over a
  // wider band.
  TFormantTracker(const std::vector<float> &X, uint32_t Rate, bool Child) {
    const uint32_t Target = Child ? ChildAnalysisRate : AnalysisRate;
    FDecimation = int(std::max<uint32_t>(Rate / Target, 1));
    FLow = Decimate(X, FDecimation);
    FLowRate = double(Rate) / FDecimation;
    FOrder = std::clamp(int(std::lround(FLowRate / (Child ? ChildFormantSpacing : FormantSpacing))) + 2, 8, 20);
    FFrame = std::max(int(std::lround(FrameMs * FLowRate / 1000)), 2 * FOrder + 2);
    FWindow.resize(size_t(FFrame));
    for (int I = 0; I < FFrame; ++I)
      FWindow[size_t(I)] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * I / (FFrame - 1));
  }

  // Warm-starts from the last step when Step follows it.
  TFormants At(int Step) {
    const double Centre = (Step * MouthStepMs + MouthStepMs / 2.0) * FLowRate / 1000;
    const int64_t Start = std::lround(Centre) - FFrame / 2;
    const int64_t Size = int64_t(FLow.size());
    if (Start < 1 || Start + FFrame > Size)
      return ClippedAt(Step, Start);
    return Analyse(Step, FLow.data() + Start);
  }

  // The pitch in Hz of a 40 ms frame centred on the step, from the peak of its
  // normalised autocorrelation; 0 when it has none.
  double PitchAt(int Step) const {
    const int Frame = int(std::lround(0.040 * FLowRate));
    const int MinLag = std::max(int(FLowRate / PitchMax), 1), MaxLag = int(FLowRate / PitchMin);
    const int64_t Start = std::lround((Step * MouthStepMs + MouthStepMs / 2.0) * FLowRate / 1000) - Frame / 2;
    if (Start < 0 || Start + Frame > int64_t(FLow.size()) || MaxLag >= Frame / 2)
      return 0;
    const float *P = FLow.data() + Start;
    double Best = 0;
    int BestLag = 0;
    std::vector<double> Score(size_t(MaxLag) + 1, 0);
    for (int Lag = MinLag; Lag <= MaxLag; ++Lag) {
      const size_t N = size_t(Frame - Lag);
      const double Cross = Dot(P, P + Lag, N), E0 = Dot(P, P, N), E1 = Dot(P + Lag, P + Lag, N);
      Score[size_t(Lag)] = E0 > 0 && E1 > 0 ? Cross / std::sqrt(E0 * E1) : 0;
      if (Score[size_t(Lag)] > Best) {
        Best = Score[size_t(Lag)];
        BestLag = Lag;
      }
    }
    if (Best < PitchClarity)
      return 0;
    // A peak at half the lag that is nearly as good is the real pitch.
    for (int Divisor : {3, 2}) {
      const int Short = BestLag / Divisor;
      for (int Lag = std::max(Short - 1, MinLag); Lag <= Short + 1 && Lag <= MaxLag; ++Lag)
        if (Score[size_t(Lag)] > 0.9 * Best)
          return FLowRate / Lag;
    }
    return FLowRate / BestLag;
  }

private:
  static constexpr double PitchMin = 60, PitchMax = 500, PitchClarity = 0.5;

  TFormants ClippedAt(int Step, int64_t Start) {
    std::vector<float> Copy(size_t(FFrame) + 1, 0.0f);
    for (int64_t I = 0; I <= FFrame; ++I) {
      const int64_t At = Start - 1 + I;
      if (At >= 0 && At < int64_t(FLow.size()))
        Copy[size_t(I)] = FLow[size_t(At)];
    }
    return Analyse(Step, Copy.data() + 1);
  }

  // P points at the frame; P[-1] exists.
  TFormants Analyse(int Step, const float *P) {
    FBuffer.resize(size_t(FFrame));
    for (int I = 0; I < FFrame; ++I)
      FBuffer[size_t(I)] = float((P[I] - PreEmphasis * P[I - 1]) * FWindow[size_t(I)]);
    std::vector<double> R(size_t(FOrder) + 1);
    for (int Lag = 0; Lag <= FOrder; ++Lag)
      R[size_t(Lag)] = Dot(FBuffer.data() + Lag, FBuffer.data(), size_t(FFrame - Lag));
    R[0] *= 1 + 1e-6; // keeps the recursion stable on 8-bit steps
    if (!Levinson(R, FCoefficients)) {
      FRoots.clear();
      return {};
    }
    if (Step != FLastStep + 1)
      FRoots.clear();
    FLastStep = Step;
    PolynomialRoots(FCoefficients, FRoots);
    for (const TComplex &Z : FRoots)
      if (!std::isfinite(Z.real()) || !std::isfinite(Z.imag())) {
        FRoots.clear();
        return {};
      }
    return FormantsFromRoots(FRoots, FLowRate);
  }

  int FDecimation = 1;
  std::vector<float> FLow;
  double FLowRate = 0;
  int FOrder = 0, FFrame = 0;
  std::vector<double> FWindow, FCoefficients;
  std::vector<float> FBuffer;
  std::vector<TComplex> FRoots;
  int FLastStep = -2;
};

double CrossingsPerSecond(const std::vector<float> &X, uint32_t Rate, int Step) {
  const size_t A = SampleAt(int64_t(Step) * MouthStepMs, Rate, X.size());
  const size_t B = SampleAt(int64_t(Step + 1) * MouthStepMs, Rate, X.size());
  if (B <= A + 1)
    return 0;
  int Count = 0;
  for (size_t I = A + 1; I < B; ++I)
    Count += (X[I] >= 0) != (X[I - 1] >= 0);
  return Count * double(Rate) / double(B - A);
}

// --- Vowels --------------------------------------------------------------------

// Japanese vowels, F1 and F2 in Hz, for a man, a woman and a child. う comes
// twice: unrounded [ɯ] and, as many speakers and synthesizers say it,
// rounded, with F2 as low as お's but a lower F1.
struct TVowelPoint {
  TMouth Mouth;
  double F1, F2;
};
constexpr int VowelPoints = 6;
struct TVoiceTable {
  double Pitch; // a usual pitch of such a voice, in Hz
  std::array<TVowelPoint, VowelPoints> Points;
};
constexpr std::array<TVoiceTable, 3> VoiceTables = {{
    {120,
     {{{TMouth::A, 800, 1200},
       {TMouth::I, 300, 2250},
       {TMouth::U, 350, 1350},
       {TMouth::U, 330, 850},
       {TMouth::E, 480, 1900},
       {TMouth::O, 500, 850}}}},
    {220,
     {{{TMouth::A, 950, 1500},
       {TMouth::I, 350, 2800},
       {TMouth::U, 400, 1650},
       {TMouth::U, 380, 950},
       {TMouth::E, 580, 2350},
       {TMouth::O, 580, 1000}}}},
    {290,
     {{{TMouth::A, 1100, 1750},
       {TMouth::I, 420, 3100},
       {TMouth::U, 460, 1900},
       {TMouth::U, 450, 1100},
       {TMouth::E, 700, 2650},
       {TMouth::O, 700, 1150}}}},
}};

// Squared distance in log frequency; F1 and F2 weigh alike.
double Distance(const TFormants &F, const TVowelPoint &P) {
  const double D1 = F.LogF1 - std::log(P.F1), D2 = F.LogF2 - std::log(P.F2);
  return D1 * D1 + D2 * D2;
}

const TVowelPoint &Nearest(const TFormants &F, const TVoiceTable &T, double &Best) {
  const TVowelPoint *Found = &T.Points[0];
  Best = Distance(F, *Found);
  for (const TVowelPoint &P : T.Points) {
    const double D = Distance(F, P);
    if (D < Best) {
      Best = D;
      Found = &P;
    }
  }
  return *Found;
}

// The table that fits the whole voice best; a frame far from every vowel
// counts no more than this. The pitch weighs in: a man's あ and a child's お
// have nearly the same formants.
constexpr double FarDistance = 0.16;
constexpr double PitchWeight = 0.05;

const TVoiceTable &ChooseVoice(const std::vector<TFormants> &F, double Pitch) {
  const TVoiceTable *Best = &VoiceTables[0];
  double BestCost = 1e300;
  for (const TVoiceTable &T : VoiceTables) {
    const double PitchOff = Pitch > 0 ? std::log(Pitch / T.Pitch) : 0;
    double Cost = 0;
    for (const TFormants &X : F)
      Cost += X.Valid ? PitchWeight * PitchOff * PitchOff : 0;
    for (const TFormants &X : F)
      if (X.Valid) {
        double D;
        Nearest(X, T, D);
        Cost += std::min(D, FarDistance);
      }
    if (Cost < BestCost) {
      BestCost = Cost;
      Best = &T;
    }
  }
  return *Best;
}

constexpr int Unknown = -1;

// Labels of one voiced stretch, smoothed: lone differing steps take their
// neighbours' vowel, steps without a vowel the nearest one, and a vowel of a
// single step (a glide between two others) joins the one before it.
void SmoothStretch(std::vector<int> &L) {
  const size_t N = L.size();
  for (size_t K = 1; K + 1 < N; ++K)
    if (L[K - 1] != Unknown && L[K - 1] == L[K + 1] && L[K] != L[K - 1])
      L[K] = L[K - 1];
  int Last = Unknown;
  for (size_t K = 0; K < N; ++K)
    if (L[K] != Unknown)
      Last = L[K];
    else
      L[K] = Last;
  int Next = Unknown;
  for (size_t K = N; K-- > 0;)
    if (L[K] != Unknown)
      Next = L[K];
    else
      L[K] = Next;
  for (int &V : L)
    if (V == Unknown)
      V = int(TMouth::A); // voice without formants still opens the mouth
  for (size_t K = 0; K < N; ++K) {
    const bool Alone = (K == 0 || L[K - 1] != L[K]) && (K + 1 == N || L[K + 1] != L[K]);
    if (Alone && N > 1)
      L[K] = K > 0 ? L[K - 1] : L[K + 1];
  }
}

// --- Segments ------------------------------------------------------------------

void MergeEqualNeighbours(std::vector<TMouthSegment> &S) {
  std::vector<TMouthSegment> Out;
  for (const TMouthSegment &X : S)
    if (!Out.empty() && Out.back().Mouth == X.Mouth)
      Out.back().EndMs = X.EndMs;
    else
      Out.push_back(X);
  S = std::move(Out);
}

// The shortest segment (the first of equals) goes to its longer neighbour
// (the earlier of equals); with equal neighbours on both sides all three join.
void MergeShortest(std::vector<TMouthSegment> &S, int MaxRows) {
  while (S.size() > size_t(std::max(MaxRows, 1))) {
    size_t Shortest = 0;
    for (size_t I = 1; I < S.size(); ++I)
      if (S[I].EndMs - S[I].StartMs < S[Shortest].EndMs - S[Shortest].StartMs)
        Shortest = I;
    const bool HasLeft = Shortest > 0, HasRight = Shortest + 1 < S.size();
    const auto Length = [&](size_t I) { return S[I].EndMs - S[I].StartMs; };
    const bool ToLeft = HasLeft && (!HasRight || Length(Shortest - 1) >= Length(Shortest + 1));
    if (ToLeft)
      S[Shortest - 1].EndMs = S[Shortest].EndMs;
    else
      S[Shortest + 1].StartMs = S[Shortest].StartMs;
    S.erase(S.begin() + std::ptrdiff_t(Shortest));
    MergeEqualNeighbours(S);
  }
}

} // namespace

const char *MouthName(TMouth Mouth) { return MouthNames[size_t(Mouth)]; }

bool MouthFromName(const QString &Name, TMouth &Mouth) {
  for (int I = 0; I < MouthCount; ++I)
    if (Name == QLatin1String(MouthNames[I])) {
      Mouth = TMouth(I);
      return true;
    }
  return false;
}

bool ReadVoicePcm(const TDataBlock &Voice, TVoicePcm &Pcm) {
  const TWaveMetrics M = GetWaveMetrics(Voice);
  if (!M.HasWave || Voice.Size < WaveHeaderSize || GetU16(Voice.Data + 22) != 1 ||
      (M.BlockAlign != 1 && M.BlockAlign != 2))
    return false;
  Pcm.Rate = GetWaveRate(Voice);
  if (Pcm.Rate == 0)
    return false;
  const uint8_t *S = Voice.Data + WaveHeaderSize;
  Pcm.Samples.resize(size_t(M.Frames));
  if (M.BlockAlign == 1)
    for (size_t I = 0; I < Pcm.Samples.size(); ++I)
      Pcm.Samples[I] = (float(S[I]) - 128) / 128;
  else
    for (size_t I = 0; I < Pcm.Samples.size(); ++I)
      Pcm.Samples[I] = float(int16_t(GetU16(S + 2 * I))) / 32768;
  return true;
}

TMouthSuggestion SuggestMouth(const TVoicePcm &Pcm, int MaxRows) {
  TMouthSuggestion Out;
  const uint32_t Rate = Pcm.Rate;
  if (Rate == 0 || Pcm.Samples.empty())
    return Out;
  const int64_t Count = int64_t(Pcm.Samples.size());
  Out.LengthMs = int32_t((Count * 1000 + Rate - 1) / Rate);
  const int Blocks = int((Count * 1000 + int64_t(BlockMs) * Rate - 1) / (int64_t(BlockMs) * Rate));
  const int Steps = (Blocks + BlocksPerStep - 1) / BlocksPerStep;

  // A steady offset (cheap 8-bit recordings) is no loudness.
  double Mean = 0;
  for (float V : Pcm.Samples)
    Mean += V;
  Mean /= double(Count);
  std::vector<float> X(Pcm.Samples);
  for (float &V : X)
    V = float(V - Mean);

  const std::vector<double> BlockDb = Levels(X, Rate, BlockMs, Blocks);
  const std::vector<double> StepDb = Levels(X, Rate, MouthStepMs, Steps);
  // The loudest step that is not a lone click: a median of three.
  double Peak = SilenceDb;
  for (int K = 0; K < Steps; ++K) {
    std::array<double, 3> W = {StepDb[size_t(std::max(K - 1, 0))], StepDb[size_t(K)],
                               StepDb[size_t(std::min(K + 1, Steps - 1))]};
    std::sort(W.begin(), W.end());
    Peak = std::max(Peak, W[1]);
  }
  const double On = std::max(Peak - OnBelowPeakDb, OnFloorDb);
  const std::vector<TStretch> Stretches = RefineEdges(VoiceStretches(StepDb, On), BlockDb, On);

  // Formants of every voiced step, smoothed along the stretch by a median of three.
  std::vector<TFormants> F(static_cast<size_t>(Steps));
  double Pitch = 0;
  if (!Stretches.empty()) {
    std::optional<TFormantTracker> Tracker(std::in_place, X, Rate, false);
    // The median pitch of up to PitchSamples steps spread over the voice.
    std::vector<int> Voiced;
    for (const TStretch &S : Stretches)
      for (int K = S.First; K < S.End; ++K)
        Voiced.push_back(K);
    std::vector<double> Pitches;
    const size_t Stride = std::max<size_t>(Voiced.size() / PitchSamples, 1);
    for (size_t I = 0; I < Voiced.size(); I += Stride)
      if (const double P = Tracker->PitchAt(Voiced[I]); P > 0)
        Pitches.push_back(P);
    if (!Pitches.empty()) {
      std::nth_element(Pitches.begin(), Pitches.begin() + std::ptrdiff_t(Pitches.size() / 2), Pitches.end());
      Pitch = Pitches[Pitches.size() / 2];
    }
    if (Pitch > ChildPitch)
      Tracker.emplace(X, Rate, true);
    for (const TStretch &S : Stretches)
      for (int K = S.First; K < S.End; ++K)
        if (CrossingsPerSecond(X, Rate, K) < HissCrossingsPerSecond)
          F[size_t(K)] = Tracker->At(K);
    std::vector<TFormants> Raw = F;
    for (const TStretch &S : Stretches)
      for (int K = S.First + 1; K + 1 < S.End; ++K) {
        const TFormants &A = Raw[size_t(K - 1)], &B = Raw[size_t(K)], &C = Raw[size_t(K + 1)];
        if (A.Valid && B.Valid && C.Valid) {
          const auto Median = [](double P, double Q, double R) {
            return std::max(std::min(P, Q), std::min(std::max(P, Q), R));
          };
          F[size_t(K)].LogF1 = Median(A.LogF1, B.LogF1, C.LogF1);
          F[size_t(K)].LogF2 = Median(A.LogF2, B.LogF2, C.LogF2);
        }
      }
  }
  const TVoiceTable &Table = ChooseVoice(F, Pitch);

  std::vector<TMouth> State(size_t(Steps), TMouth::Closed);
  for (const TStretch &S : Stretches) {
    std::vector<int> L;
    for (int K = S.First; K < S.End; ++K) {
      double D;
      L.push_back(F[size_t(K)].Valid ? int(Nearest(F[size_t(K)], Table, D).Mouth) : Unknown);
    }
    SmoothStretch(L);
    for (int K = S.First; K < S.End; ++K)
      State[size_t(K)] = TMouth(L[size_t(K - S.First)]);
  }

  for (int K = 0; K < Steps; ++K)
    Out.Segments.push_back({K * MouthStepMs, (K + 1) * MouthStepMs, State[size_t(K)]});
  MergeEqualNeighbours(Out.Segments);
  MergeShortest(Out.Segments, MaxRows);
  return Out;
}

void MakeMouthRows(TSpeechData &Speech, const std::vector<TMouthSegment> &Segments, const TMouthMapping &Mapping,
                   int32_t WaveTotalTime) {
  const uint16_t OldCount = Speech.AniCount;
  const std::array<TAniFrame, AniListMax> Old = Speech.AniList;
  const size_t Count = std::min(Segments.size(), size_t(AniListMax));
  for (size_t I = 0; I < Count; ++I) {
    const int32_t Start = Segments[I].StartMs;
    TAniFrame Row;
    Row.Time = uint16_t(std::clamp(Start, 0, MouthMaxRowTime));
    for (int R = 0; R < OldCount; ++R)
      if (Old[size_t(R)].Time <= Start)
        std::copy(std::begin(Old[size_t(R)].Frame), std::end(Old[size_t(R)].Frame), Row.Frame);
    Row.Frame[Mapping.Part] = Mapping.Frame[size_t(Segments[I].Mouth)];
    Speech.AniList[I] = Row;
  }
  Speech.AniCount = uint16_t(Count);
  ApplyFirstRowRule(Speech, WaveTotalTime);
}

#include "support/SpeakerSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

// SplitMix64: the same numbers on every platform.
class TRandom {
public:
  explicit TRandom(uint64_t Seed) : FState(Seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  double Uniform() { // [0, 1)
    uint64_t Z = (FState += 0x9E3779B97F4A7C15ull);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return double((Z ^ (Z >> 31)) >> 11) / 9007199254740992.0;
  }
  double Between(double Low, double High) { return Low + (High - Low) * Uniform(); }
  double Around(double Spread) { return 1 + Between(-Spread, Spread); }
  double Gauss() { // Box-Muller
    const double U = std::max(Uniform(), 1e-12), V = Uniform();
    return std::sqrt(-2 * std::log(U)) * std::cos(2 * std::numbers::pi * V);
  }
  int Below(int N) { return std::min(int(Uniform() * N), N - 1); }

private:
  uint64_t FState;
};

constexpr const char *Vowels = "aiueo";
int VowelIndex(char V) {
  for (int I = 0; I < 5; ++I)
    if (Vowels[I] == V)
      return I;
  throw std::invalid_argument("not a vowel");
}

// Men's F1 and F2 (Jo 1999, table 4.3); F3 to F5 usual values.
constexpr double ManF[5][5] = {
    {753, 1385, 2600, 3500, 4500}, // a
    {315, 2172, 3000, 3650, 4600}, // i
    {367, 1332, 2350, 3400, 4400}, // u
    {500, 1947, 2600, 3550, 4500}, // e
    {520, 997, 2550, 3450, 4400},  // o
};
// Vocal tract length ratios against men; rounded vowels' F1 and F2 and the
// F3 of i move by less.
constexpr double GroupRatio[SpeakerGroups] = {1.0, 1.17, 1.30};
constexpr double GroupPitch[SpeakerGroups][2] = {{95, 145}, {185, 255}, {235, 320}};
constexpr double BaseBandwidth[5] = {70, 90, 130, 200, 260};

double Ratio(int Group, int Vowel, int Formant) {
  const double R = GroupRatio[Group];
  const bool Rounded = (Vowel == 2 || Vowel == 4) && Formant < 2;
  const bool FrontF3 = Vowel == 1 && Formant == 2;
  return Rounded || FrontF3 ? 1 + (R - 1) / 2 : R;
}

// Klatt's two-pole resonator, unit gain at 0 Hz, coefficients set per sample.
struct TResonator {
  double Y1 = 0, Y2 = 0;
  double Step(double X, double F, double Bw, double Rate) {
    const double R = std::exp(-std::numbers::pi * Bw / Rate);
    const double C = -R * R, B = 2 * R * std::cos(2 * std::numbers::pi * F / Rate), A = 1 - B - C;
    const double Y = A * X + B * Y1 + C * Y2;
    Y2 = Y1;
    Y1 = Y;
    return Y;
  }
};

// Rosenberg's glottal pulse over one period, opening for 40 % and closing
// for 16 % of it; Phase in [0, 1).
double Pulse(double Phase) {
  constexpr double Open = 0.40, Close = 0.16;
  if (Phase < Open)
    return 0.5 * (1 - std::cos(std::numbers::pi * Phase / Open));
  if (Phase < Open + Close)
    return std::cos(std::numbers::pi / 2 * (Phase - Open) / Close);
  return 0;
}

// The loudness of a vowel of the speaker through the tract and the lips from
// a steady pulse train at unit strength, so that vowels can be made as loud
// against each other as people say them.
double VowelRms(const TSpeaker &Speaker, int V, uint32_t Rate) {
  TResonator Tract[5];
  const size_t Count = Rate / 4;
  double Phase = 0, Previous = 0, Sum = 0;
  for (size_t N = 0; N < Count; ++N) {
    Phase += Speaker.F0 / Rate;
    if (Phase >= 1)
      Phase -= 1;
    double X = Pulse(Phase);
    for (int K = 0; K < 5; ++K)
      if (Speaker.F[V][K] < Rate / 2.0 - Speaker.B[V][K])
        X = Tract[K].Step(X, Speaker.F[V][K], Speaker.B[V][K], Rate);
    if (N > Count / 2)
      Sum += (X - Previous) * (X - Previous);
    Previous = X;
  }
  return std::sqrt(Sum / double(Count - Count / 2 - 1));
}

// Loudness of a, i, u, e, o against a: the open vowels loudest, i and u some
// 5 dB below.
constexpr double VowelLevel[5] = {1.0, 0.56, 0.56, 0.8, 0.8};

} // namespace

const char *SpeakerGroupName(TSpeakerGroup Group) {
  static const char *const Names[SpeakerGroups] = {"man", "woman", "child"};
  return Names[int(Group)];
}

TSpeaker MakeSpeaker(TSpeakerGroup Group, uint32_t Seed, double Spread) {
  TRandom R(uint64_t(Seed) * 31 + uint64_t(Group));
  TSpeaker S;
  S.Group = Group;
  const int G = int(Group);
  S.F0 = R.Between(GroupPitch[G][0], GroupPitch[G][1]);
  const double Tract = R.Around(0.04);
  const double Wider = R.Around(0.3);
  for (int V = 0; V < 5; ++V)
    for (int K = 0; K < 5; ++K) {
      S.F[V][K] = ManF[V][K] * Ratio(G, V, K) * Tract * R.Around(Spread);
      // Higher voices damp their formants more.
      S.B[V][K] = BaseBandwidth[K] * (1 + 0.15 * G) * Wider * R.Around(0.15);
    }
  // Keep the formants in order after the random moves.
  for (int V = 0; V < 5; ++V)
    for (int K = 1; K < 5; ++K)
      S.F[V][K] = std::max(S.F[V][K], S.F[V][K - 1] + 150);
  S.Aspiration = R.Between(0.01, 0.06);
  S.Jitter = R.Between(0.005, 0.02);
  S.Shimmer = R.Between(0.02, 0.08);
  return S;
}

std::vector<TSpoken> RandomUtterance(uint32_t Seed, int Count, double MinMs, double MaxMs) {
  TRandom R(uint64_t(Seed) * 7919 + 17);
  // Each vowel equally often, in a random order.
  std::string Bag;
  for (int I = 0; I < Count; ++I)
    Bag += Vowels[I % 5];
  for (int I = Count - 1; I > 0; --I)
    std::swap(Bag[size_t(I)], Bag[size_t(R.Below(I + 1))]);
  std::vector<TSpoken> Out{{'-', R.Between(200, 400)}};
  int Phrase = 2 + R.Below(5);
  for (int I = 0; I < Count; ++I) {
    if (Phrase == 0) {
      Out.push_back({'-', R.Between(80, 400)});
      Phrase = 2 + R.Below(5);
    }
    // The same vowel twice in a row is one long vowel.
    if (Out.back().Vowel == Bag[size_t(I)])
      Out.push_back({'-', R.Between(80, 200)});
    Out.push_back({Bag[size_t(I)], R.Between(MinMs, MaxMs)});
    --Phrase;
  }
  Out.push_back({'-', R.Between(200, 400)});
  return Out;
}

namespace {

// Samples at Rate, unscaled.
std::vector<double> SpeakAt(const TSpeaker &Speaker, const std::vector<TSpoken> &Pieces, uint32_t Rate,
                            uint32_t Seed) {
  TRandom R(uint64_t(Seed) * 104729 + 5);
  double TotalMs = 0;
  for (const TSpoken &P : Pieces)
    TotalMs += P.Ms;
  const size_t Count = size_t(std::llround(TotalMs * Rate / 1000));
  const auto At = [&](double Ms) { return std::min(size_t(std::llround(Ms * Rate / 1000)), Count); };

  // Per sample: which vowel's formants (log-interpolated in glides) and how loud.
  std::vector<double> LogF[5], Bw[5];
  for (int K = 0; K < 5; ++K) {
    LogF[K].assign(Count, std::log(500.0 * (2 * K + 1)));
    Bw[K].assign(Count, BaseBandwidth[K]);
  }
  std::vector<double> Gain(Count, 0);
  double Loudness[5];
  for (int V = 0; V < 5; ++V)
    Loudness[V] = VowelLevel[V] / std::max(VowelRms(Speaker, V, Rate), 1e-12);
  double Start = 0;
  for (size_t I = 0; I < Pieces.size(); ++I) {
    const TSpoken &P = Pieces[I];
    const double End = Start + P.Ms;
    if (P.Vowel != '-') {
      const int V = VowelIndex(P.Vowel);
      const double Level = Loudness[V] * R.Around(0.2);
      // Token to token, a vowel is never said quite the same.
      double Token[5];
      for (double &T : Token)
        T = R.Around(0.02);
      const bool VoiceBefore = I > 0 && Pieces[I - 1].Vowel != '-';
      const bool VoiceAfter = I + 1 < Pieces.size() && Pieces[I + 1].Vowel != '-';
      const double Rise = VoiceBefore ? 0 : R.Between(12, 25), Fall = VoiceAfter ? 0 : R.Between(20, 40);
      for (size_t N = At(Start); N < At(End); ++N) {
        const double Ms = double(N) * 1000 / Rate;
        for (int K = 0; K < 5; ++K) {
          LogF[K][N] = std::log(Speaker.F[V][K] * Token[K]);
          Bw[K][N] = Speaker.B[V][K];
        }
        double G = Level;
        if (Rise > 0 && Ms - Start < Rise)
          G *= (Ms - Start) / Rise;
        if (Fall > 0 && End - Ms < Fall)
          G *= (End - Ms) / Fall;
        Gain[N] = G;
      }
    }
    Start = End;
  }
  // Glides between vowels said without a pause: a linear move in log
  // frequency (and in loudness) across the boundary.
  Start = 0;
  for (size_t I = 0; I + 1 < Pieces.size(); ++I) {
    Start += Pieces[I].Ms;
    if (Pieces[I].Vowel == '-' || Pieces[I + 1].Vowel == '-')
      continue;
    const double Half = R.Between(15, 30);
    const size_t A = At(Start - Half), B = At(Start + Half);
    if (A == 0 || B >= Count)
      continue;
    std::vector<double> From(11), To(11);
    for (int K = 0; K < 5; ++K) {
      From[size_t(K)] = LogF[K][A - 1];
      To[size_t(K)] = LogF[K][B];
      From[size_t(K + 5)] = Bw[K][A - 1];
      To[size_t(K + 5)] = Bw[K][B];
    }
    From[10] = Gain[A - 1];
    To[10] = Gain[B];
    for (size_t N = A; N < B; ++N) {
      const double W = double(N - A + 1) / double(B - A + 1);
      for (int K = 0; K < 5; ++K) {
        LogF[K][N] = From[size_t(K)] + W * (To[size_t(K)] - From[size_t(K)]);
        Bw[K][N] = From[size_t(K + 5)] + W * (To[size_t(K + 5)] - From[size_t(K + 5)]);
      }
      Gain[N] = From[10] + W * (To[10] - From[10]);
    }
  }

  // Pitch: the speaker's mean, falling by 10 % over the utterance, with two
  // slow wanderings of random phase; every period jittered.
  const double Phase1 = R.Between(0, 2 * std::numbers::pi), Phase2 = R.Between(0, 2 * std::numbers::pi);
  const double Slow = R.Between(1.2, 2.5), Fast = R.Between(0.25, 0.6);
  std::vector<double> Y(Count, 0);
  TResonator Tract[5];
  double Phase = 0, Period = 1, Strength = 1, Previous = 0;
  for (size_t N = 0; N < Count; ++N) {
    const double T = double(N) / Rate;
    const double F0 = Speaker.F0 * (1.05 - 0.10 * T * 1000 / TotalMs) *
                      (1 + 0.07 * std::sin(2 * std::numbers::pi * T / Slow + Phase1) +
                       0.03 * std::sin(2 * std::numbers::pi * T / Fast + Phase2));
    Phase += F0 / Rate / Period;
    if (Phase >= 1) {
      Phase -= 1;
      Period = 1 + Speaker.Jitter * R.Gauss();
      Strength = 1 + Speaker.Shimmer * R.Gauss();
    }
    double X = Gain[N] * (Strength * Pulse(Phase) + Speaker.Aspiration * (R.Uniform() - 0.5) * (0.5 + Pulse(Phase)));
    for (int K = 0; K < 5; ++K) {
      const double F = std::exp(LogF[K][N]);
      if (F < Rate / 2.0 - Bw[K][N])
        X = Tract[K].Step(X, F, Bw[K][N], Rate);
    }
    Y[N] = X - Previous; // radiation from the lips
    Previous = X;
  }
  return Y;
}

// From Y at From Hz to To Hz (below From) by windowed-sinc interpolation,
// flat to 90 % of the new Nyquist frequency, as a recorder's converter does.
std::vector<double> Resample(const std::vector<double> &Y, uint32_t From, uint32_t To) {
  const double Step = double(From) / To, Cutoff = 0.45 / Step; // cycles per input sample
  const int Half = int(std::ceil(24 * Step));
  const size_t Count = size_t(double(Y.size()) / Step);
  std::vector<double> Out(Count);
  for (size_t N = 0; N < Count; ++N) {
    const double At = double(N) * Step;
    const long Centre = long(std::floor(At));
    double Sum = 0;
    for (long I = Centre - Half + 1; I <= Centre + Half; ++I) {
      if (I < 0 || I >= long(Y.size()))
        continue;
      const double X = At - double(I);
      const double Sinc = X == 0 ? 2 * Cutoff : std::sin(2 * std::numbers::pi * Cutoff * X) / (std::numbers::pi * X);
      const double Window = 0.5 + 0.5 * std::cos(std::numbers::pi * X / Half);
      Sum += Y[size_t(I)] * Sinc * Window;
    }
    Out[N] = Sum;
  }
  return Out;
}

constexpr uint32_t SynthRate = 48000;

} // namespace

std::vector<float> Speak(const TSpeaker &Speaker, const std::vector<TSpoken> &Pieces, uint32_t Rate, uint32_t Seed,
                         double Peak) {
  const std::vector<double> Y = Rate >= SynthRate ? SpeakAt(Speaker, Pieces, Rate, Seed)
                                                  : Resample(SpeakAt(Speaker, Pieces, SynthRate, Seed), SynthRate, Rate);
  double Max = 1e-30;
  for (double V : Y)
    Max = std::max(Max, std::abs(V));
  std::vector<float> Out(Y.size());
  for (size_t N = 0; N < Y.size(); ++N)
    Out[N] = float(Peak * Y[N] / Max);
  return Out;
}

std::string TruthPerMs(const std::vector<TSpoken> &Pieces) {
  std::string Out;
  double Start = 0;
  for (const TSpoken &P : Pieces) {
    const double End = Start + P.Ms;
    while (double(Out.size()) + 0.5 < End)
      Out += P.Vowel;
    Start = End;
  }
  return Out;
}

#include "support/VowelSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace {

// Bandwidths of F1..F4 in Hz.
constexpr double Bandwidth[4] = {80, 100, 150, 200};

// A two-pole resonator with unit gain at 0 Hz (Klatt's form).
struct TResonator {
  double A = 1, B = 0, C = 0, Y1 = 0, Y2 = 0;
  void Set(double F, double Bw, double Rate) {
    const double R = std::exp(-std::numbers::pi * Bw / Rate);
    C = -R * R;
    B = 2 * R * std::cos(2 * std::numbers::pi * F / Rate);
    A = 1 - B - C;
  }
  double Step(double X) {
    const double Y = A * X + B * Y1 + C * Y2;
    Y2 = Y1;
    Y1 = Y;
    return Y;
  }
};

void Put16(std::vector<uint8_t> &V, size_t At, uint16_t X) {
  V[At] = uint8_t(X);
  V[At + 1] = uint8_t(X >> 8);
}
void Put32(std::vector<uint8_t> &V, size_t At, uint32_t X) {
  for (int I = 0; I < 4; ++I)
    V[At + size_t(I)] = uint8_t(X >> (8 * I));
}

} // namespace

const std::vector<TSynthVoice> &SynthVoices() {
  // Measured averages of Japanese speakers, rounded; not the analysis's points.
  static const std::vector<TSynthVoice> Voices = {
      {"man",
       120,
       {{750, 1150, 2500, 3500},
        {290, 2200, 3000, 3700},
        {340, 1380, 2300, 3300},
        {470, 1850, 2550, 3500},
        {490, 820, 2500, 3400},
        {320, 820, 2300, 3300}}},
      {"woman",
       220,
       {{920, 1450, 2850, 3900},
        {340, 2750, 3300, 4200},
        {390, 1650, 2700, 3800},
        {560, 2300, 2950, 3900},
        {560, 960, 2800, 3800},
        {370, 930, 2700, 3700}}},
      {"child",
       270,
       {{1050, 1700, 3200, 4300},
        {400, 3050, 3700, 4500},
        {440, 1900, 3100, 4200},
        {660, 2600, 3300, 4300},
        {650, 1120, 3100, 4200},
        {430, 1080, 3000, 4100}}},
  };
  return Voices;
}

std::vector<TSynthPiece> SynthScript(const TSynthVoice &Voice, const std::string &Script) {
  std::vector<TSynthPiece> Out;
  size_t I = 0;
  while (I < Script.size()) {
    if (Script[I] == ' ') {
      ++I;
      continue;
    }
    const char Letter = Script[I++];
    size_t Used = 0;
    const double Ms = std::stod(Script.substr(I), &Used);
    I += Used;
    TSynthPiece P{Letter == 'U' ? 'u' : Letter, Ms, {}};
    const char *Order = "aiueoU";
    const char *At = std::strchr(Order, Letter);
    if (Letter != '-') {
      if (!At)
        throw std::invalid_argument("unknown vowel in a synth script");
      std::copy(std::begin(Voice.Vowels[At - Order]), std::end(Voice.Vowels[At - Order]), P.F);
    }
    Out.push_back(P);
  }
  return Out;
}

std::vector<float> SynthSamples(const std::vector<TSynthPiece> &Pieces, const TSynthVoice &Voice, uint32_t Rate) {
  double TotalMs = 0;
  for (const TSynthPiece &P : Pieces)
    TotalMs += P.Ms;
  const auto SampleAt = [&](double Ms) { return size_t(std::llround(Ms * Rate / 1000)); };
  std::vector<double> Y(SampleAt(TotalMs));
  double Phase = 1, StartMs = 0;
  for (const TSynthPiece &P : Pieces) {
    const size_t Begin = SampleAt(StartMs), End = SampleAt(StartMs + P.Ms);
    StartMs += P.Ms;
    if (P.Vowel == '-')
      continue;
    // Each vowel has resonators of its own, so that no switch of coefficients
    // rings; it sounds on for 40 ms after its pulses stop.
    TResonator Glottis, Formant[4];
    Glottis.Set(0, 100, Rate); // -12 dB per octave, like a glottal pulse
    bool Used[4] = {};
    for (int K = 0; K < 4; ++K)
      if ((Used[K] = P.F[K] < Rate / 2.0 - 2 * Bandwidth[K]))
        Formant[K].Set(P.F[K], Bandwidth[K], Rate);
    const size_t Tail = std::min(Y.size(), End + SampleAt(40));
    std::vector<double> V(Tail - Begin);
    double Previous = 0, Energy = 0;
    for (size_t N = Begin; N < Tail; ++N) {
      double Pulse = 0;
      if (N < End) {
        // A slow vibrato of 3 % keeps the harmonics from sitting still.
        const double F0 = Voice.F0 * (1 + 0.03 * std::sin(2 * std::numbers::pi * 5 * double(N) / Rate));
        Phase += F0 / Rate;
        if (Phase >= 1) {
          Phase -= 1;
          Pulse = 1;
        }
      }
      double X = Glottis.Step(Pulse);
      for (int K = 0; K < 4; ++K)
        if (Used[K])
          X = Formant[K].Step(X);
      V[N - Begin] = X - Previous; // radiation from the lips: +6 dB per octave
      Previous = X;
      if (N < End)
        Energy += V[N - Begin] * V[N - Begin];
    }
    // Vowels as loud as each other, within a few dB, as people say them.
    const double Level = P.Vowel == 'a' ? 1.0 : P.Vowel == 'i' || P.Vowel == 'u' ? 0.6 : 0.8;
    const double Gain = Level / std::sqrt(std::max(Energy / double(End - Begin), 1e-30));
    for (size_t N = Begin; N < Tail; ++N)
      Y[N] += Gain * V[N - Begin];
  }
  double Peak = 1e-30;
  for (double V : Y)
    Peak = std::max(Peak, std::abs(V));
  std::vector<float> Out(Y.size());
  for (size_t I = 0; I < Y.size(); ++I)
    Out[I] = float(0.7 * Y[I] / Peak);
  return Out;
}

std::vector<uint8_t> SynthWav(const std::vector<float> &Samples, uint32_t Rate, int Bits) {
  const uint16_t Width = Bits == 16 ? 2 : 1;
  const uint32_t DataSize = uint32_t(Samples.size() * Width);
  std::vector<uint8_t> V(44 + size_t(DataSize));
  std::memcpy(V.data(), "RIFF", 4);
  Put32(V, 4, 36 + DataSize);
  std::memcpy(V.data() + 8, "WAVEfmt ", 8);
  Put32(V, 16, 16);
  Put16(V, 20, 1);
  Put16(V, 22, 1);
  Put32(V, 24, Rate);
  Put32(V, 28, Rate * Width);
  Put16(V, 32, Width);
  Put16(V, 34, uint16_t(Bits));
  std::memcpy(V.data() + 36, "data", 4);
  Put32(V, 40, DataSize);
  for (size_t I = 0; I < Samples.size(); ++I) {
    const double S = std::clamp(double(Samples[I]), -1.0, 1.0);
    if (Width == 2)
      Put16(V, 44 + 2 * I, uint16_t(int16_t(std::lround(S * 32767))));
    else
      V[44 + I] = uint8_t(std::lround(128 + S * 127));
  }
  return V;
}

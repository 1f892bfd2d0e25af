#pragma once
// Synthetic inputs shaped like the blocks of a data file: 8-bit voices with
// pauses, cartoon pictures, and the extremes (noise, long runs).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace BenchData {

constexpr int PictureSide = 304;

// 8-bit unsigned mono speech at 11025 Hz: voiced syllables (a pitch with drifting
// formants), short hiss for consonants, and pauses that are silent or nearly so.
inline std::vector<uint8_t> Voice(size_t Count, uint32_t Seed) {
  constexpr double Rate = 11025, Pi = 3.14159265358979;
  std::mt19937 Rng(Seed);
  std::uniform_real_distribution<double> U(0, 1);
  std::vector<uint8_t> V;
  V.reserve(Count);
  auto Put = [&](double X) { V.push_back(uint8_t(std::clamp(std::lround(128 + X), 0L, 255L))); };
  while (V.size() < Count) {
    // A pause: mostly exact silence, sometimes a little hum.
    const size_t Pause = size_t(Rate * (0.08 + 0.3 * U(Rng)));
    const bool Hum = U(Rng) < 0.4;
    for (size_t I = 0; I < Pause; ++I)
      Put(Hum ? 1.2 * std::sin(2 * Pi * 50 * double(I) / Rate) + (U(Rng) - 0.5) : 0);
    // A word of a few syllables.
    for (int S = 1 + int(Rng() % 4); S > 0; --S) {
      if (U(Rng) < 0.3)
        for (size_t I = size_t(Rate * 0.05); I > 0; --I)
          Put(18 * (U(Rng) - 0.5));
      const double F0 = 100 + 120 * U(Rng), F1 = 400 + 500 * U(Rng), F2 = 1100 + 1200 * U(Rng);
      const double Peak = 30 + 80 * U(Rng);
      // One period of the voiced sound, looped with a drifting pitch.
      double Table[256];
      for (int K = 0; K < 256; ++K) {
        double X = 0;
        for (int H = 1; H <= 12; ++H) {
          const double F = H * F0;
          const double W = 1 / (1 + std::pow((F - F1) / 150, 2)) + 0.6 / (1 + std::pow((F - F2) / 200, 2));
          X += W / H * std::sin(2 * Pi * H * K / 256.0);
        }
        Table[K] = X;
      }
      double Norm = 0;
      for (double X : Table)
        Norm = std::max(Norm, std::abs(X));
      const size_t Len = size_t(Rate * (0.12 + 0.2 * U(Rng)));
      double Phase = 0;
      for (size_t I = 0; I < Len; ++I) {
        const double T = double(I) / double(Len);
        const double Env = std::sin(Pi * T) * Peak / Norm;
        Phase += 256 * F0 * (1 + 0.08 * std::sin(2 * Pi * T)) / Rate;
        Put(Env * Table[int(Phase) & 255] + 1.5 * (U(Rng) - 0.5));
      }
    }
  }
  V.resize(Count);
  return V;
}

// 304 x 304 palette indices: a sky in colour bands over flat ground, then
// many filled ellipses, boxes and triangles (some dithered for shading), all
// with black outlines.
inline std::vector<uint8_t> Picture(uint32_t Seed) {
  constexpr int N = PictureSide;
  std::mt19937 Rng(Seed);
  std::vector<int> Shape(size_t(N) * N);
  std::vector<uint8_t> Color, Dither;
  const int Horizon = N / 3 + int(Rng() % (N / 3));
  const int Bands = 4 + int(Rng() % 6);
  const uint8_t Sky = uint8_t(1 + Rng() % 100);
  for (int B = 0; B < Bands; ++B) {
    Color.push_back(uint8_t(Sky + B));
    Dither.push_back(0);
  }
  Color.push_back(uint8_t(1 + Rng() % 126));
  Dither.push_back(Rng() % 2 ? uint8_t(1 + Rng() % 126) : 0);
  for (int Y = 0; Y < N; ++Y)
    for (int X = 0; X < N; ++X)
      Shape[size_t(Y) * N + size_t(X)] = Y < Horizon ? Y * Bands / Horizon : Bands;
  for (int Count = 20 + int(Rng() % 30); Count > 0; --Count) {
    const int S = int(Color.size());
    const int Cx = int(Rng() % N), Cy = int(Rng() % N);
    const int Rx = 3 + int(Rng() % 50), Ry = 3 + int(Rng() % 50);
    const int Kind = int(Rng() % 3);
    for (int Y = std::max(0, Cy - Ry); Y < std::min(N, Cy + Ry); ++Y)
      for (int X = std::max(0, Cx - Rx); X < std::min(N, Cx + Rx); ++X) {
        const double Dx = double(X - Cx) / Rx, Dy = double(Y - Cy) / Ry;
        const bool Inside = Kind == 0 ? Dx * Dx + Dy * Dy <= 1 : Kind == 1 ? true : std::abs(Dx) <= (Dy + 1) / 2;
        if (Inside)
          Shape[size_t(Y) * N + size_t(X)] = S;
      }
    Color.push_back(uint8_t(1 + Rng() % 126));
    Dither.push_back(Rng() % 5 == 0 ? uint8_t(1 + Rng() % 126) : 0);
  }
  std::vector<uint8_t> P(size_t(N) * N);
  for (int Y = 0; Y < N; ++Y)
    for (int X = 0; X < N; ++X) {
      const size_t I = size_t(Y) * N + size_t(X);
      const int S = Shape[I];
      // Outlines between shapes, not between the bands of the sky.
      const auto Edge = [&](size_t J) { return Shape[J] != S && (Shape[J] >= Bands || S >= Bands); };
      const bool Outline = (X + 1 < N && Edge(I + 1)) || (Y + 1 < N && Edge(I + N));
      P[I] = Outline ? 0 : (Dither[size_t(S)] && (X + Y) % 2) ? Dither[size_t(S)] : Color[size_t(S)];
    }
  return P;
}

inline std::vector<uint8_t> Noise(size_t Count, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> V(Count);
  for (uint8_t &B : V)
    B = uint8_t(Rng() >> 24);
  return V;
}

// Runs of 1 to 300 equal bytes.
inline std::vector<uint8_t> Runs(size_t Count, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> V;
  V.reserve(Count + 300);
  while (V.size() < Count)
    V.insert(V.end(), 1 + Rng() % 300, uint8_t(Rng()));
  V.resize(Count);
  return V;
}

// Pieces of 64 KiB: half voice, a quarter pictures, the rest runs and noise.
inline std::vector<uint8_t> Mixed(size_t Count, uint32_t Seed) {
  constexpr size_t Piece = 64 * 1024;
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> V;
  V.reserve(Count + 2 * Piece);
  while (V.size() < Count) {
    const uint32_t Kind = Rng() % 20, S = uint32_t(Rng());
    std::vector<uint8_t> P = Kind < 10   ? Voice(Piece, S)
                             : Kind < 15 ? Picture(S)
                             : Kind < 18 ? Runs(Piece, S)
                                         : Noise(Piece, S);
    V.insert(V.end(), P.begin(), P.end());
  }
  V.resize(Count);
  return V;
}

} // namespace BenchData

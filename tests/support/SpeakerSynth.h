#pragma once
// Japanese vowels said by made-up speakers, for measuring the mouth analysis
// on voices it was never tuned to. Independent of the analysis and of
// VowelSynth: a Rosenberg glottal pulse with jitter, shimmer, aspiration and a
// drifting pitch, through a cascade of five formant resonators that glide from
// one vowel to the next, and the lips' radiation.
//
// Formants: the mean F1 and F2 of Japanese men's vowels as published in
// Chul-Ho Jo, doctoral thesis, Kyoto University 1999, table 4.3 ("Average
// formant frequencies for vowels by Japanese male speakers": a 753/1385,
// i 315/2172, u 367/1332, e 500/1947, o 520/997 Hz). Women and children are
// the men's values scaled by a vocal tract length ratio (1.17 and 1.30),
// lip-rounded お and う by less, after the finding of Kasuya, Suzuki and Kido
// (J. Acoust. Soc. Jpn. 24(6), 1968) that the formants of /a/ scale by a
// nearly constant ratio per group while F1 and F2 of /o/ and /u/ and F3 of
// /i/ change much less. F3 to F5 are usual textbook values.
#include <cstdint>
#include <string>
#include <vector>

enum class TSpeakerGroup { Man, Woman, Child };
constexpr int SpeakerGroups = 3;
const char *SpeakerGroupName(TSpeakerGroup Group);

struct TSpeaker {
  TSpeakerGroup Group = TSpeakerGroup::Man;
  double F0 = 120;       // mean pitch in Hz
  double F[5][5] = {};   // vowel a, i, u, e, o: F1..F5 in Hz
  double B[5][5] = {};   // their bandwidths in Hz
  double Aspiration = 0; // noise beside the pulses, relative
  double Jitter = 0;     // relative spread of each period
  double Shimmer = 0;    // relative spread of each pulse's strength
};

// A speaker of the group: every formant of every vowel moved by a random
// factor within +-Spread from the group's mean, the whole voice by a vocal
// tract length within +-4 %, bandwidths by up to +-30 %.
TSpeaker MakeSpeaker(TSpeakerGroup Group, uint32_t Seed, double Spread);

// 'a', 'i', 'u', 'e', 'o', or '-' for silence.
struct TSpoken {
  char Vowel;
  double Ms;
};

// Phrases of 2 to 6 vowels, each vowel equally often, between pauses of 80
// to 400 ms; vowels last MinMs to MaxMs.
std::vector<TSpoken> RandomUtterance(uint32_t Seed, int Vowels, double MinMs, double MaxMs);

// Samples in [-1, 1] at Rate, the loudest at Peak: made at 48 kHz (or Rate,
// when higher) and converted. Vowels straight after each other glide over 30
// to 60 ms around their boundary.
std::vector<float> Speak(const TSpeaker &Speaker, const std::vector<TSpoken> &Pieces, uint32_t Rate, uint32_t Seed,
                         double Peak = 0.7);

// The vowel ('-' for silence) at each millisecond.
std::string TruthPerMs(const std::vector<TSpoken> &Pieces);

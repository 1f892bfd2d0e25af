#pragma once
// Vowels made from known formants, for the mouth suggestion: a pulse train
// through a cascade of formant resonators. Each piece is a vowel with its
// formants or a silence, so the tests know where each vowel begins and ends.
#include <cstdint>
#include <string>
#include <vector>

struct TSynthPiece {
  char Vowel;       // 'a', 'i', 'u', 'e', 'o', or '-' for silence
  double Ms;        // length
  double F[4] = {}; // formants in Hz (unused for silence)
};

struct TSynthVoice {
  const char *Name;
  double F0; // pulse rate in Hz
  // Formants F1..F4 of a, i, u, e, o and of a rounded u, in that order.
  double Vowels[6][4];
};

// A man, a woman and a child, with formants of their own (not the analysis's
// tables); the rounded u has an F2 as low as o's.
const std::vector<TSynthVoice> &SynthVoices();

// Pieces from a script like "-300 a200 i150 -80 U200": '-' silence, a vowel
// letter (U = the rounded u) and its length in ms.
std::vector<TSynthPiece> SynthScript(const TSynthVoice &Voice, const std::string &Script);

// Samples in [-1, 1] at Rate; the loudest sample is at 0.7.
std::vector<float> SynthSamples(const std::vector<TSynthPiece> &Pieces, const TSynthVoice &Voice, uint32_t Rate);

// A canonical mono WAV file of the samples, 8-bit or 16-bit.
std::vector<uint8_t> SynthWav(const std::vector<float> &Samples, uint32_t Rate, int Bits);

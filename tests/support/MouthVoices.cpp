#include "support/MouthVoices.h"

#include "support/TestSupport.h"
#include "support/VowelSynth.h"

#include "core/speech/uWave.h"

#include <gtest/gtest.h>

const TVoiceSet &TuningVoices() {
  static const TVoiceSet Set = {"tuning", 1, 10, 0.10, {8000, 11025, 22050, 44100}, 90, 300};
  return Set;
}

const TVoiceSet &HeldOutVoices() {
  static const TVoiceSet Set = {"held-out", 1001, 8, 0.10, {12000, 16000, 24000, 32000, 48000}, 90, 260};
  return Set;
}

TSetVoice SetVoice(const TVoiceSet &Set, TSpeakerGroup Group, int K) {
  TSetVoice V;
  V.Seed = Set.FirstSeed + uint32_t(K);
  V.Speaker = MakeSpeaker(Group, V.Seed, Set.Spread);
  V.Said = RandomUtterance(V.Seed, 20, Set.MinMs, Set.MaxMs);
  V.Rate = Set.Rates[size_t(K) % Set.Rates.size()];
  V.Bits = K % 2 ? 8 : 16;
  V.Wav = SynthWav(Speak(V.Speaker, V.Said, V.Rate, V.Seed), V.Rate, V.Bits);
  return V;
}

TVoicePcm StoredPcm(const std::vector<uint8_t> &Wav) {
  TDataBlock Block;
  FillBlock(Block, Wav);
  TRecordingMessenger Msg;
  EXPECT_FALSE(NormalizeWave(Block, Msg)) << Msg.Texts().join(u'\n').toStdString();
  TVoicePcm Pcm;
  EXPECT_TRUE(ReadVoicePcm(Block, Pcm));
  return Pcm;
}

// Any balloon text against any voice: read (kanji through the dictionary),
// cut into morae, aligned and made into rows, never a crash. The first byte
// picks the rate and the row limit, the next two the text's length; the text
// is UTF-8 and the rest are 8-bit samples.
#include "core/speech/uMouth.h"
#include "core/speech/uMouthText.h"
#include "core/speech/uReading.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const bool Loaded = LoadReadingDictionary();
  (void)Loaded;
  if (Size < 3)
    return 0;
  static const uint32_t Rates[] = {8000, 11025, 22050, 44100};
  const uint32_t Rate = Rates[Data[0] & 3];
  const int MaxRows = 1 + (Data[0] >> 2) % 100;
  const size_t TextBytes = std::min(size_t(Data[1] | Data[2] << 8), Size - 3);
  const QString Text = QString::fromUtf8(reinterpret_cast<const char *>(Data + 3), qsizetype(TextBytes));

  TVoicePcm Pcm;
  Pcm.Rate = Rate;
  for (size_t I = 3 + TextBytes; I < Size; ++I)
    Pcm.Samples.push_back((float(Data[I]) - 128) / 128);
  if (Pcm.Samples.empty())
    return 0;
  const TVoiceAnalysis Analysis = AnalyseVoice(Pcm);

  // The text as typed (the mora rules pass over what they cannot read) and
  // as read.
  AlignMouthToText(Analysis, MoraeOf(Text));
  const QString Reading = ReadingOf(Text);
  const TMouthResult Result = SuggestMouthFor(Analysis, &Reading, MaxRows);

  TSpeechData Speech;
  Speech.AniCount = 1;
  Speech.AniList[0].Time = uint16_t(Pcm.Samples.size() * 1000 / Rate);
  Speech.AniList[0].Frame[1] = 2;
  TMouthMapping Mapping;
  for (int M = 0; M < MouthCount; ++M)
    Mapping.Frame[M] = int8_t(M % 3);
  MakeMouthRows(Speech, Result.Unlimited, Mapping, MaxRows, int32_t(Pcm.Samples.size() * 1000 / Rate));
  return 0;
}

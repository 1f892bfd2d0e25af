#include "core/session/uSnapshot.h"

TDocSnapshot TakeSnapshot(const TDocument &Doc, const TEnemyBmpLists &Lists) {
  TDocSnapshot Snap;
  Snap.Doc = std::make_unique<TDocument>();
  TDocument &S = *Snap.Doc;
  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &From = Doc.EnemyData[E];
    TEnemyData &To = S.EnemyData[E];
    for (int P = 0; P < PartsCountMax; ++P) {
      To.DispNo[P] = From.DispNo[P];
      To.PartsCount[P] = From.PartsCount[P];
      To.PartsLeft[P] = From.PartsLeft[P];
      To.PartsTop[P] = From.PartsTop[P];
      To.PartsWidth[P] = From.PartsWidth[P];
      To.PartsHeight[P] = From.PartsHeight[P];
      To.PartsImage[P] = ShareBlock(From.PartsImage[P]);
    }
    To.InitImage = ShareBlock(From.InitImage);
    for (int K = 0; K < SpeechCount; ++K) {
      const TSpeechData &FromSpeech = From.Speech[K];
      TSpeechData &ToSpeech = To.Speech[K];
      ToSpeech.Wave = ShareBlock(FromSpeech.Wave);
      ToSpeech.AniCount = FromSpeech.AniCount;
      ToSpeech.AniList = FromSpeech.AniList;
      ToSpeech.Fukidashi = FromSpeech.Fukidashi;
    }
  }
  for (int I = 0; I < PlayerWaveCount; ++I)
    S.PlayerWave[I] = ShareBlock(Doc.PlayerWave[I]);
  S.PaletteColorCount = Doc.PaletteColorCount;
  S.PaletteColors = Doc.PaletteColors;
  Snap.Lists = NewEnemyBmpLists();
  for (size_t L = 0; L < Lists.size(); ++L) {
    Snap.Lists[L]->CopyFrom(*Lists[L]);
    Snap.Lists[L]->FrameCount = Lists[L]->FrameCount;
  }
  return Snap;
}

#include "core/model/uDocument.h"

void ClearAllData(TDocument &Doc) {
  for (TEnemyData &Enemy : Doc.EnemyData) {
    for (TDataBlock &Part : Enemy.PartsImage)
      FreeBlock(Part);
    FreeBlock(Enemy.InitImage);
    for (TSpeechData &Speech : Enemy.Speech)
      FreeBlock(Speech.Wave);
    Enemy = TEnemyData{};
  }
  for (TDataBlock &Wave : Doc.PlayerWave)
    FreeBlock(Wave);
  Doc.PaletteColorCount = 0;
}

#pragma once
// The block directory of a data file's header: where each block lies, how
// many bytes it takes in the file and whether it is packed. The document
// model keeps none of this, so the tool reads it straight from the file.
#include "core/model/uDocument.h"

#include <QString>

#include <cstdint>

struct TBlockEntry {
  uint32_t Offset = 0;
  uint32_t Stored = 0; // bytes in the file
  bool Packed = false;
};

struct TNcdDirectory {
  int16_t Version = 0;
  TBlockEntry PlayerWave[PlayerWaveCount];
  struct TEnemy {
    TBlockEntry PartsImage[PartsCountMax];
    TBlockEntry InitImage;
    TBlockEntry Wave[SpeechCount];
  } Enemy[EnemyCount];
};

// False, with a readable reason in Error, when the header cannot be read.
bool ReadNcdDirectory(const QString &FileName, TNcdDirectory &Dir, QString &Error);

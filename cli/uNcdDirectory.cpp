#include "cli/uNcdDirectory.h"

#include "core/model/uFileInf.h"

#include <QFile>

#include <cstring>

namespace {

constexpr int PlayerWaveRefOffset = 6;
constexpr int EhPartsImage = 68, EhInitImage = 100, EhSpeech = 108; // within an opponent's header
constexpr uint32_t PackedFlag = 0x80000000u;

uint32_t GetU32(const uint8_t *P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

TBlockEntry Entry(const uint8_t *Ref) {
  const uint32_t Size = GetU32(Ref + 4);
  return {GetU32(Ref), Size & ~PackedFlag, (Size & PackedFlag) != 0};
}

} // namespace

bool ReadNcdDirectory(const QString &FileName, TNcdDirectory &Dir, QString &Error) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    Error = File.errorString();
    return false;
  }
  const QByteArray Bytes = File.read(FileHeaderSize);
  if (Bytes.size() != FileHeaderSize || std::memcmp(Bytes.constData(), "SWNC", 4) != 0) {
    Error = QStringLiteral("not a game data file");
    return false;
  }
  const auto *H = reinterpret_cast<const uint8_t *>(Bytes.constData());
  Dir.Version = int16_t(uint16_t(H[4] | H[5] << 8));
  for (int I = 0; I < PlayerWaveCount; ++I)
    Dir.PlayerWave[I] = Entry(H + PlayerWaveRefOffset + 8 * I);
  for (int E = 0; E < EnemyCount; ++E) {
    const uint8_t *Eh = H + EnemyHeaderOffset[E];
    for (int P = 0; P < PartsCountMax; ++P)
      Dir.Enemy[E].PartsImage[P] = Entry(Eh + EhPartsImage + 8 * P);
    Dir.Enemy[E].InitImage = Entry(Eh + EhInitImage);
    for (int K = 0; K < SpeechCount; ++K)
      Dir.Enemy[E].Wave[K] = Entry(Eh + EhSpeech + SpeechHeaderSize * K);
  }
  return true;
}

// Any bytes as a WAV file: refused or converted, never a crash; through the
// editor's import of a file too (rate rule, first row), and drawn as a
// waveform both as stored and as converted.
#include "core/speech/uWave.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

void Draw(const TDataBlock &Block) {
  TWaveColumns Columns(Block);
  Columns.Paint(0, std::min(Columns.Width(), 300));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  TDataBlock Block;
  if (AllocBlock(Block, int64_t(Size)))
    return 0;
  if (Size)
    std::memcpy(Block.Data, Data, Size);
  Draw(Block);
  TSilentMessenger Quiet;
  if (!NormalizeWave(Block, Quiet))
    Draw(Block);

  // The line primitive, on coordinates from the first bytes, partly outside.
  if (Size >= 4) {
    QImage Image(40, 20, QImage::Format_RGB32);
    DrawWaveLine(Image, int(Data[0]) - 100, int(Data[1]) - 100, int(Data[2]) - 100, int(Data[3]) - 100, 0);
  }

  // Import from a file into a speech or a player voice, with a rate to match
  // on the yeah voices.
  static QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("v.wav"));
  {
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        F.write(reinterpret_cast<const char *>(Data), qint64(Size)) != qint64(Size))
      return 0;
  }
  auto Doc = std::make_unique<TDocument>();
  const int Choice = Size ? Data[Size - 1] % 4 : 0;
  if (Choice == 0)
    ImportEnemyWave(*Doc, 0, 6, Path, Quiet);
  else if (Choice == 1)
    ImportEnemyWave(*Doc, 1, 3, Path, Quiet);
  else
    ImportPlayerWave(*Doc, Choice - 2, Path, Quiet);
  if (Choice == 0 && !Doc->EnemyData[0].Speech[6].Wave.IsEmpty()) {
    // The other yeah voices now have a rate to keep.
    ImportPlayerWave(*Doc, 0, Path, Quiet);
    ImportEnemyWave(*Doc, 1, 6, Path, Quiet);
  }
  return 0;
}

// Any bytes as a game data file: the reader must refuse or read them, never crash.
#include "model/NcError.h"
#include "model/uFileInf.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("f.NCD"));
  {
    QFile F(Path);
    F.open(QIODevice::WriteOnly | QIODevice::Truncate);
    F.write(reinterpret_cast<const char *>(Data), qint64(Size));
  }
  auto Doc = std::make_unique<TDocument>();
  TSilentMessenger Quiet;
  try {
    if (LoadDataFile(*Doc, Path, Quiet))
      SaveDataFile(*Doc, Dir.filePath(QStringLiteral("out.NCD")), Quiet);
  } catch (const ENcError &) {
  }
  return 0;
}

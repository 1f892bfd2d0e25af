// Any bytes as a game data file: the reader must refuse or read them, never
// crash; what it reads is written again, and a save that cannot create or
// cannot write its file says so and leaves nothing.
#include "core/model/NcError.h"
#include "core/model/uFileInf.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("f.NCD"));
  static const bool Once = [] {
    // A file that cannot be opened is a message, never a crash.
    auto Doc = std::make_unique<TDocument>();
    TSilentMessenger Quiet;
    try {
      LoadDataFile(*Doc, Dir.filePath(QStringLiteral("missing.NCD")), Quiet);
      __builtin_trap();
    } catch (const ENcError &) {
    }
    return true;
  }();
  (void)Once;
  {
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        F.write(reinterpret_cast<const char *>(Data), qint64(Size)) != qint64(Size))
      return 0;
  }
  auto Doc = std::make_unique<TDocument>();
  TSilentMessenger Quiet;
  try {
    if (!LoadDataFile(*Doc, Path, Quiet, [](const TRGBQuad *, int Count) {
          if (Count < 0 || Count > PaletteMax)
            __builtin_trap();
        }))
      return 0;
  } catch (const ENcError &) {
    return 0;
  }
  if (!SaveDataFile(*Doc, Dir.filePath(QStringLiteral("out.NCD")), Quiet))
    __builtin_trap();
  const QString Nowhere = Dir.filePath(QStringLiteral("missing/out.NCD"));
  QString Error;
  if (SaveDataFile(*Doc, Nowhere, Quiet, &Error) || Error.isEmpty() || QFile::exists(Nowhere))
    __builtin_trap();
  // A disk that fills up: every write to /dev/full fails with ENOSPC. The save
  // goes through a link, so what it removes on failure is the link.
  const QString Full = Dir.filePath(QStringLiteral("full.NCD"));
  if (QFile::link(QStringLiteral("/dev/full"), Full)) {
    Error.clear();
    if (SaveDataFile(*Doc, Full, Quiet, &Error) || Error.isEmpty() || QFileInfo(Full).isSymLink())
      __builtin_trap();
  }
  return 0;
}

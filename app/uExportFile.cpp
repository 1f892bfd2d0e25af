/*
 * Writes a whole block to a file and throws ENcError, with Qt's error text, when opening, writing
 * every byte or flushing fails.
 */
#include "app/uExportFile.h"

#include "model/NcError.h"

#include <QFile>

void WriteBytesToFile(const uint8_t *Data, uint32_t Size, const QString &FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      File.write(reinterpret_cast<const char *>(Data), qint64(Size)) != qint64(Size) || !File.flush())
    throw ENcError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(FileName, File.errorString()));
}

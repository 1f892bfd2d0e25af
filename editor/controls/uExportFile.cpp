#include "editor/controls/uExportFile.h"

#include "core/model/NcError.h"
#include "core/model/uDocNames.h"

#include <QSaveFile>

void WriteBytesToFile(const uint8_t *Data, uint32_t Size, const QString &FileName, const QString &Document) {
  if (!Document.isEmpty() && IsDocumentFile(Document, FileName))
    throw ENcError(QStringLiteral("ファイル「%1」は開いている文書のファイルなので、書き出しに使えません。").arg(FileName));
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly) ||
      File.write(reinterpret_cast<const char *>(Data), qint64(Size)) != qint64(Size) || !File.commit())
    throw ENcError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(FileName, File.errorString()));
}

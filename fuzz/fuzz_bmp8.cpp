// Any bytes as an 8-bit bitmap file, uncompressed or RLE8: refused with a
// reason, or read, written back and read again the same; the file reader and
// the dialog's header check agree with the reader. A picture that reads is
// also generated from, with a part rectangle taken from the first 16 bytes:
// refused or built, never read outside.
#include "core/baseimage/uBmp8.h"
#include "core/baseimage/uGenerate.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 16)
    return 0;
  const QByteArray File(reinterpret_cast<const char *>(Data + 16), qsizetype(Size - 16));
  QString Why;
  const QImage Image = ReadBmp8(File, &Why);
  if (Image.isNull() == Why.isEmpty())
    __builtin_trap();

  static QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("f.bmp"));
  {
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(File) != File.size())
      return 0;
  }
  const int Check = CheckBaseBmpFile(Path);
  if (Check < 0 || Check > 4 || LoadBmp8File(Path) != Image)
    __builtin_trap();
  // A few bytes of RLE8 may rightly expand to a strip-sized picture; the
  // round trips below would only go over the same code more slowly.
  if (Image.isNull() || int64_t(Image.width()) * Image.height() > (int64_t(1) << 20))
    return 0;
  if (ReadBmp8(EncodeBmp8(Image)) != Image)
    __builtin_trap();
  const QString Back = Dir.filePath(QStringLiteral("back.bmp"));
  if (!SaveBmp8File(Image, Back) || LoadBmp8File(Back) != Image)
    __builtin_trap();

  int32_t R[4];
  std::memcpy(R, Data, sizeof R);
  TEnemyBmpLists Work = NewEnemyBmpLists(), Main = NewEnemyBmpLists();
  auto Entry = std::make_unique<TBmpData>();
  Entry->Bitmap = std::make_unique<QImage>(Image);
  Entry->UseParts[0] = true;
  Work[0]->Items.push_back(std::move(Entry));
  Work[0]->PartsRect[0] = {R[0], R[1], R[2], R[3]};
  auto Doc = std::make_unique<TDocument>();
  TSilentMessenger Msg;
  TSilentProgress Progress;
  GenerateImages(*Doc, Main, Work, Msg, Progress);
  return 0;
}

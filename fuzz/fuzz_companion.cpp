// Any text as a companion file: read, written back and read again the same.
#include "baseimage/uPackBmp.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  TTextReader Text(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
  TEnemyBmpList A, B;
  if (A.ReadFromText(Text) || B.ReadFromText(Text))
    return 0;
  QBuffer Out;
  Out.open(QIODevice::WriteOnly);
  A.WriteToText(Out);
  TTextReader Again(Out.data());
  TEnemyBmpList C;
  if (C.ReadFromText(Again) || C.Count() != A.Count() || C.DefImageNo != A.DefImageNo)
    __builtin_trap();
  return 0;
}

// Any text as a companion file: read, written back and read again the same;
// a copy of a list (as the base image dialog makes) writes the same text.
#include "core/baseimage/uPackBmp.h"

#include <QBuffer>

namespace {

QByteArray Written(const TEnemyBmpList &List) {
  QBuffer Out;
  Out.open(QIODevice::WriteOnly);
  if (List.WriteToText(Out))
    __builtin_trap();
  return Out.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  TTextReader Text(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
  TEnemyBmpList A, B;
  if (A.ReadFromText(Text) || B.ReadFromText(Text))
    return 0;
  const QByteArray Out = Written(A);
  TTextReader Again(Out);
  TEnemyBmpList C;
  if (C.ReadFromText(Again) || C.Count() != A.Count() || C.DefImageNo != A.DefImageNo)
    __builtin_trap();
  TEnemyBmpLists Copies = NewEnemyBmpLists();
  Copies[1]->CopyFrom(B);
  if (Written(*Copies[1]) != Written(B))
    __builtin_trap();
  return 0;
}

#pragma once
// Balloon texts are stored as code page 932 bytes; the UI works in QString.
#include "model/uDocument.h"

#include <QByteArray>
#include <QString>

QString SjisToString(const QByteArray &Bytes);
// Encodes Text as code page 932. Characters that input methods type in their
// Unicode-proper form (U+301C WAVE DASH ...) are mapped to the forms the code
// page holds. Returns false, and the offending character in BadChar, when a
// character cannot be held.
bool StringToSjis(const QString &Text, QByteArray &Bytes, QString *BadChar = nullptr);

QByteArray FukidashiBytes(const TFukidashi &F);
QString FukidashiToString(const TFukidashi &F);
// Stores at most 38 bytes, never cutting a double-byte character in two.
void SetFukidashiBytes(TFukidashi &F, const QByteArray &Bytes);

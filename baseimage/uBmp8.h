#pragma once
// 8-bit bitmap files of base pictures: our own reader and writer, so that a
// damaged file is refused whole (never half-decoded) and a picture of few
// colours is still written with 8 bits per pixel.
#include <QByteArray>
#include <QImage>
#include <QString>

constexpr int BaseBmpSize = 304;

// An uncompressed 8-bit bitmap (bottom-up or top-down) as Format_Indexed8 with
// its own colour table. A null image when the bytes are not such a picture,
// are cut short or use a colour the table does not hold.
QImage ReadBmp8(const QByteArray &File);
QImage LoadBmp8File(const QString &FileName);

// A bottom-up 8-bit bitmap file with Image's colour table (at least one entry).
QByteArray EncodeBmp8(const QImage &Image);
// False when the file could not be written whole; an old file stays until then.
bool SaveBmp8File(const QImage &Image, const QString &FileName);

// The dialog's check of a chosen file, by its header only:
// 0 fine, 1 not 304 x 304, 2 not 8 bits per pixel, 3 no colour count, 4 unreadable.
int CheckBaseBmpFile(const QString &FileName);

#pragma once
// 8-bit bitmap files of base pictures: our own reader and writer, so that a
// damaged file is refused whole (never half-decoded) and a picture of few
// colours is still written with 8 bits per pixel.
#include <QByteArray>
#include <QImage>
#include <QString>

constexpr int BaseBmpSize = 304;

// An 8-bit bitmap, uncompressed or RLE8, bottom-up or top-down, with any
// information header from 40 bytes on, as Format_Indexed8 with its own colour
// table. A colour count of 0 takes as many entries as lie before the pixels,
// up to 256. A null image when the bytes are not such a picture, are cut
// short, hold a damaged RLE8 stream or use a colour the table does not hold;
// Why then says what is wrong and where, in the user's words.
QImage ReadBmp8(const QByteArray &File, QString *Why = nullptr);
QImage LoadBmp8File(const QString &FileName, QString *Why = nullptr);

// A bottom-up, uncompressed 8-bit bitmap file with a 40-byte header and
// Image's colour table (at least one entry).
QByteArray EncodeBmp8(const QImage &Image);
// False when the file could not be written whole; an old file stays until then.
bool SaveBmp8File(const QImage &Image, const QString &FileName);

// The dialog's check of a chosen file, by its headers only:
// 0 fine, 1 not 304 x 304 (rows bottom-up or top-down), 2 not 8 bits per pixel, 3 no colour table, 4 unreadable.
int CheckBaseBmpFile(const QString &FileName);

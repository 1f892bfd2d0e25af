/*
 * Reads and writes uncompressed 8-bit bitmaps as indexed QImages. ReadBmp8 checks the header
 * fields, the bounds of the colour table and pixel area, and every pixel index, and returns a null
 * image on any failure. LoadBmp8File passes it a whole file. EncodeBmp8 builds a bottom-up file
 * that SaveBmp8File writes through QSaveFile, and CheckBaseBmpFile judges a file by its header
 * alone.
 */
#include "baseimage/uBmp8.h"

#include "model/uEndian.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int HeaderSize = FileHeaderSize + InfoHeaderSize;
// Far beyond any picture of the game; keeps every size sum inside 64 bits.
constexpr int MaxSide = 1 << 15;

const uint8_t *At(const QByteArray &File, int64_t Offset) {
  return reinterpret_cast<const uint8_t *>(File.constData()) + Offset;
}

} // namespace

QImage ReadBmp8(const QByteArray &File) {
  if (File.size() < HeaderSize || File[0] != 'B' || File[1] != 'M')
    return {};
  // Each field is read at its fixed offset in the 14-byte file header or the 40-byte info header
  // that follows it.
  const int64_t OffBits = GetU32(At(File, 10));
  const int64_t InfoSize = GetU32(At(File, 14));
  const int32_t Width = GetI32(At(File, 18));
  const int32_t Height = GetI32(At(File, 22));
  const uint16_t BitCount = GetU16(At(File, 28));
  const uint32_t Compression = GetU32(At(File, 30));
  const int64_t ClrUsed = GetU32(At(File, 46));
  if (InfoSize < InfoHeaderSize || BitCount != 8 || Compression != 0)
    return {};
  if (Width <= 0 || Width > MaxSide || Height == 0 || std::abs(int64_t(Height)) > MaxSide)
    return {};
  // A colour count of zero stands for a full table of 256 entries.
  const int64_t Colors = ClrUsed == 0 ? 256 : ClrUsed;
  const int64_t TableAt = FileHeaderSize + InfoSize;
  if (Colors > 256 || TableAt + 4 * Colors > File.size())
    return {};
  const int H = int(std::abs(int64_t(Height)));
  // Each row is padded to a multiple of four bytes, so a width of 305 gives a stride of 308.
  const int64_t Stride = (int64_t(Width) + 3) / 4 * 4;
  // The pixels must start past the colour table, and all H rows must fit within the bytes read.
  if (OffBits < TableAt + 4 * Colors || OffBits + Stride * H > File.size())
    return {};

  QImage Image(Width, H, QImage::Format_Indexed8);
  if (Image.isNull())
    return {};
  QList<QRgb> Table(Colors);
  for (int K = 0; K < Colors; ++K) {
    const uint8_t *Q = At(File, TableAt + 4 * K);
    // Table entries are stored as blue, green, red, then a spare byte.
    Table[K] = qRgb(Q[2], Q[1], Q[0]);
  }
  Image.setColorTable(Table);
  uchar *Bits = Image.bits();
  const qsizetype Line = Image.bytesPerLine();
  for (int Y = 0; Y < H; ++Y) {
    // A bottom-up file stores the lowest row first: with H of 304, Y of 0 reads file row 303.
    const int64_t Row = Height > 0 ? H - 1 - Y : Y;
    const uint8_t *Src = At(File, OffBits + Row * Stride);
    // The largest index of the row, without a branch per pixel.
    uint8_t Max = 0;
    for (int X = 0; X < Width; ++X)
      Max = std::max(Max, Src[X]);
    // A single index beyond the table refuses the whole picture.
    if (Max >= Colors)
      return {};
    // Only Width bytes are copied, which leaves out the row padding; the image keeps its own line
    // length.
    std::memcpy(Bits + Y * Line, Src, size_t(Width));
  }
  return Image;
}

QImage LoadBmp8File(const QString &FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  const QByteArray Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError)
    return {};
  return ReadBmp8(Bytes);
}

QByteArray EncodeBmp8(const QImage &Image) {
  const int W = Image.width(), H = Image.height();
  const int Colors = std::max<int>(1, int(Image.colorCount()));
  const int Stride = (W + 3) / 4 * 4;
  const int OffBits = HeaderSize + 4 * Colors;
  QByteArray File(OffBits + qsizetype(Stride) * H, '\0');
  uint8_t *P = reinterpret_cast<uint8_t *>(File.data());
  P[0] = 'B';
  P[1] = 'M';
  PutU32(P + 2, uint32_t(File.size()));
  PutU32(P + 10, uint32_t(OffBits));
  PutU32(P + 14, InfoHeaderSize);
  PutU32(P + 18, uint32_t(W));
  PutU32(P + 22, uint32_t(H));
  PutU16(P + 26, 1);
  PutU16(P + 28, 8);
  PutU32(P + 34, uint32_t(Stride * H));
  PutU32(P + 38, 2834);
  PutU32(P + 42, 2834);
  PutU32(P + 46, uint32_t(Colors));
  // Table entries beyond the image's own colours keep the zeros the buffer was filled with.
  for (int K = 0; K < Image.colorCount(); ++K) {
    const QRgb C = Image.color(K);
    P[HeaderSize + 4 * K] = uint8_t(qBlue(C));
    P[HeaderSize + 4 * K + 1] = uint8_t(qGreen(C));
    P[HeaderSize + 4 * K + 2] = uint8_t(qRed(C));
  }
  for (int Y = 0; Y < H; ++Y)
    std::memcpy(P + OffBits + qsizetype(H - 1 - Y) * Stride, Image.constScanLine(Y), size_t(W));
  return File;
}

bool SaveBmp8File(const QImage &Image, const QString &FileName) {
  if (Image.format() != QImage::Format_Indexed8)
    return false;
  const QByteArray Bytes = EncodeBmp8(Image);
  QSaveFile File(FileName);
  // QSaveFile replaces the target only on commit, so a failed write leaves any old file untouched.
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.commit();
}

int CheckBaseBmpFile(const QString &FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    return 4;
  const QByteArray Head = File.read(HeaderSize);
  if (Head.size() < HeaderSize)
    return 4;
  if (GetI32(At(Head, 18)) != BaseBmpSize || GetI32(At(Head, 22)) != BaseBmpSize)
    return 1;
  if (GetU16(At(Head, 28)) != 8)
    return 2;
  // A zero colour count is refused here, although ReadBmp8 reads it as 256.
  if (GetU32(At(Head, 46)) == 0)
    return 3;
  return 0;
}

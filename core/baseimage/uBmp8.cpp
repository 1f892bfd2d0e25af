#include "core/baseimage/uBmp8.h"

#include "core/model/uEndian.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int HeaderSize = FileHeaderSize + InfoHeaderSize;
// Beyond the widest picture of the game (a strip of 255 frames 304 wide is
// 77 520 pixels); keeps every size sum inside 64 bits.
constexpr int MaxSide = 1 << 17;
// An RLE8 stream of a few bytes can claim any size, so the claim is held to
// what a picture of the game can be: the widest strip, 255 frames of 304 x 304,
// has 23.6 million pixels.
constexpr int64_t MaxRlePixels = int64_t(1) << 25;
constexpr uint32_t CompressionNone = 0;
constexpr uint32_t CompressionRle8 = 1;

const uint8_t *At(const QByteArray &File, int64_t Offset) {
  return reinterpret_cast<const uint8_t *>(File.constData()) + Offset;
}

QString Tr(const char *Text) { return QString::fromUtf8(Text); }

bool Refuse(QString *Why, const QString &Text) {
  if (Why)
    *Why = Text;
  return false;
}

QImage Refused(QString *Why, const QString &Text) {
  Refuse(Why, Text);
  return {};
}

// Expands the RLE8 stream at File[Start..] into Pixels, Width x Height in
// stored row order (the first stored row first). Pixels a delta or an early
// end skips keep index 0.
bool DecodeRle8(const QByteArray &File, int64_t Start, int Width, int Height, bool BottomUp,
                std::vector<uint8_t> &Pixels, QString *Why) {
  const int64_t End = File.size();
  // Rows in the messages count from the top, as the picture is shown.
  auto ShownRow = [&](int64_t Y) { return BottomUp ? Height - Y : Y + 1; };
  auto Truncated = [&](int64_t P) {
    return Refuse(Why, Tr("RLE8 圧縮データが %1 バイト目で途切れています（画像の終わりの印がありません）。").arg(P));
  };
  auto PastRow = [&](int64_t P, int64_t X, int64_t Y, int N) {
    return Refuse(Why, Tr("RLE8 圧縮データの %1 バイト目：上から %2 行目の %3 列目からの %4 画素が"
                          "行の終わり（幅 %5）を越えています。")
                           .arg(P)
                           .arg(ShownRow(Y))
                           .arg(X + 1)
                           .arg(N)
                           .arg(Width));
  };
  auto PastPicture = [&](int64_t P) {
    return Refuse(
        Why, Tr("RLE8 圧縮データの %1 バイト目：最後の行（高さ %2）の後にまだ画素があります。").arg(P).arg(Height));
  };
  int64_t P = Start, X = 0, Y = 0;
  for (;;) {
    if (End - P < 2)
      return Truncated(P);
    const int64_t Code = P;
    const uint8_t N = *At(File, P), C = *At(File, P + 1);
    P += 2;
    if (N > 0) {
      if (Y >= Height)
        return PastPicture(Code);
      if (X + N > Width)
        return PastRow(Code, X, Y, N);
      std::memset(Pixels.data() + Y * Width + X, C, N);
      X += N;
    } else if (C == 0) { // end of line
      X = 0;
      ++Y;
    } else if (C == 1) { // end of bitmap
      return true;
    } else if (C == 2) { // delta
      if (End - P < 2)
        return Truncated(P);
      X += *At(File, P);
      Y += *At(File, P + 1);
      P += 2;
      if (X > Width || Y > Height)
        return Refuse(
            Why,
            Tr("RLE8 圧縮データの %1 バイト目：移動先が画像（%2 × %3）の外です。").arg(Code).arg(Width).arg(Height));
    } else { // C pixels as they are, padded to an even count
      if (End - P < C)
        return Truncated(P);
      if (Y >= Height)
        return PastPicture(Code);
      if (X + C > Width)
        return PastRow(Code, X, Y, C);
      std::memcpy(Pixels.data() + Y * Width + X, At(File, P), C);
      X += C;
      P += C + (C & 1);
    }
  }
}

} // namespace

QImage ReadBmp8(const QByteArray &File, QString *Why) {
  if (File.size() < 2 || File[0] != 'B' || File[1] != 'M')
    return Refused(Why, Tr("BMP ファイルではありません。"));
  if (File.size() < HeaderSize)
    return Refused(Why, Tr("ファイルがヘッダの途中で切れています。"));
  const int64_t OffBits = GetU32(At(File, 10));
  const int64_t InfoSize = GetU32(At(File, 14));
  const int32_t Width = GetI32(At(File, 18));
  const int32_t Height = GetI32(At(File, 22));
  const uint16_t BitCount = GetU16(At(File, 28));
  const uint32_t Compression = GetU32(At(File, 30));
  const int64_t ClrUsed = GetU32(At(File, 46));
  const int64_t TableAt = FileHeaderSize + InfoSize;
  if (InfoSize < InfoHeaderSize || TableAt > File.size())
    return Refused(Why, Tr("対応していない情報ヘッダです（%1 バイト）。").arg(InfoSize));
  if (BitCount != 8)
    return Refused(Why, Tr("８ビットの画像ではありません（%1 ビット）。").arg(BitCount));
  if (Compression != CompressionNone && Compression != CompressionRle8)
    return Refused(Why, Tr("対応していない圧縮形式です（%1）。").arg(Compression));
  if (Width <= 0 || Width > MaxSide || Height == 0 || std::abs(int64_t(Height)) > MaxSide)
    return Refused(Why, Tr("画像の大きさ（%1 × %2）が正しくありません。").arg(Width).arg(Height));
  if (ClrUsed > 256)
    return Refused(Why, Tr("色数（%1）が２５６を越えています。").arg(ClrUsed));
  // A count of 0 means a full table; writers that leave it at 0 with fewer
  // entries show how many by where the pixels begin.
  const int64_t Room = std::max<int64_t>(0, std::min<int64_t>(OffBits, File.size()) - TableAt) / 4;
  const int64_t Colors = ClrUsed != 0 ? ClrUsed : std::min<int64_t>(256, Room);
  if (Colors == 0)
    return Refused(Why, Tr("カラーテーブルがありません。"));
  if (Colors > Room)
    return Refused(Why, Tr("カラーテーブルが途中で切れています（%1 色のうち %2 色）。").arg(Colors).arg(Room));
  const int H = int(std::abs(int64_t(Height)));
  const bool BottomUp = Height > 0;

  // Pixels in stored row order, each row Width bytes.
  std::vector<uint8_t> Pixels;
  if (Compression == CompressionRle8) {
    if (int64_t(Width) * H > MaxRlePixels)
      return Refused(Why, Tr("RLE8 圧縮の画像が大きすぎます（%1 × %2）。").arg(Width).arg(H));
    Pixels.assign(size_t(Width) * size_t(H), 0);
    if (!DecodeRle8(File, OffBits, Width, H, BottomUp, Pixels, Why))
      return {};
  } else {
    const int64_t Stride = (int64_t(Width) + 3) / 4 * 4;
    if (OffBits + Stride * H > File.size())
      return Refused(Why, Tr("画素データが途中で切れています。"));
    Pixels.resize(size_t(Width) * size_t(H));
    for (int64_t Y = 0; Y < H; ++Y)
      std::memcpy(Pixels.data() + Y * Width, At(File, OffBits + Y * Stride), size_t(Width));
  }

  QImage Image(Width, H, QImage::Format_Indexed8);
  if (Image.isNull())
    return Refused(Why, Tr("メモリが足りません。"));
  QList<QRgb> Table(Colors);
  for (int K = 0; K < Colors; ++K) {
    const uint8_t *Q = At(File, TableAt + 4 * K);
    Table[K] = qRgb(Q[2], Q[1], Q[0]);
  }
  Image.setColorTable(Table);
  for (int Y = 0; Y < H; ++Y) {
    const int64_t Row = BottomUp ? H - 1 - Y : Y;
    const uint8_t *Src = Pixels.data() + Row * Width;
    // The largest index of the row, without a branch per pixel.
    uint8_t Max = 0;
    for (int X = 0; X < Width; ++X)
      Max = std::max(Max, Src[X]);
    if (Max >= Colors) {
      const int X = int(std::find_if(Src, Src + Width, [&](uint8_t V) { return V >= Colors; }) - Src);
      return Refused(Why, Tr("上から %1 行目の %2 列目の色番号 %3 がカラーテーブル（%4 色）にありません。")
                              .arg(Y + 1)
                              .arg(X + 1)
                              .arg(Src[X])
                              .arg(Colors));
    }
    std::memcpy(Image.scanLine(Y), Src, size_t(Width));
  }
  return Image;
}

QImage LoadBmp8File(const QString &FileName, QString *Why) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    return Refused(Why, Tr("ファイルを開けませんでした（%1）。").arg(File.errorString()));
  const QByteArray Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError)
    return Refused(Why, Tr("ファイルを読めませんでした（%1）。").arg(File.errorString()));
  return ReadBmp8(Bytes, Why);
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
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.commit();
}

int CheckBaseBmpFile(const QString &FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    return 4;
  const QByteArray Head = File.read(HeaderSize);
  if (Head.size() < HeaderSize)
    return 4;
  // A negative height is the same size stored top-down.
  if (GetI32(At(Head, 18)) != BaseBmpSize || std::abs(int64_t(GetI32(At(Head, 22)))) != BaseBmpSize)
    return 1;
  if (GetU16(At(Head, 28)) != 8)
    return 2;
  // A count of 0 means a full table, as long as there is room for one.
  const int64_t TableRoom = int64_t(GetU32(At(Head, 10))) - FileHeaderSize - int64_t(GetU32(At(Head, 14)));
  if (GetU32(At(Head, 46)) == 0 && TableRoom < 4)
    return 3;
  return 0;
}

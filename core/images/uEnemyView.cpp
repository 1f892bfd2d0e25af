#include "core/images/uEnemyView.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

QImage DecodePicture(const TDataBlock &Block) {
  if (Block.Size == 0)
    return {};
  QImage Image;
  if (!Image.loadFromData(Block.Data, Block.Size, "BMP"))
    return {};
  return Image.convertToFormat(QImage::Format_RGB32);
}

void CopyRect(QImage &Dest, int DX, int DY, const QImage &Src, int SX, int SY, int W, int H) {
  if (Dest.isNull() || Src.isNull())
    return;
  // Cut the rectangle to the source, then to the destination.
  if (SX < 0) { W += SX; DX -= SX; SX = 0; }
  if (SY < 0) { H += SY; DY -= SY; SY = 0; }
  W = std::min(W, Src.width() - SX);
  H = std::min(H, Src.height() - SY);
  if (DX < 0) { W += DX; SX -= DX; DX = 0; }
  if (DY < 0) { H += DY; SY -= DY; DY = 0; }
  W = std::min(W, Dest.width() - DX);
  H = std::min(H, Dest.height() - DY);
  if (W <= 0 || H <= 0)
    return;
  const int Bpp = Dest.depth() / 8;
  for (int Y = 0; Y < H; ++Y)
    std::memcpy(Dest.scanLine(DY + Y) + DX * Bpp, Src.constScanLine(SY + Y) + SX * Bpp, size_t(W) * Bpp);
}

void ComposeEnemyView(QImage &View, const TEnemyData &Enemy, const QImage &Def, const QImage (&Parts)[4]) {
  View.fill(Qt::white);
  if (Enemy.InitImage.Size != 0)
    CopyRect(View, 0, 0, Def, 0, 0, ViewSize, ViewSize);
  for (int P = 0; P < 4; ++P) {
    const int Frame = Enemy.DispNo[P]; // unsigned: a negative row value shows nothing of the strip
    if (Frame == 0)
      continue;
    const int W = Enemy.PartsWidth[P];
    CopyRect(View, Enemy.PartsLeft[P], Enemy.PartsTop[P], Parts[P], (Frame - 1) * W, 0, W, Enemy.PartsHeight[P]);
  }
}

void ComposePlayFrame(QImage &View, const TEnemyData &Enemy, const QImage &Def, const QImage (&Parts)[4],
                      const int8_t (&Frame)[4]) {
  // The cache keeps a picture of an earlier document when this one has none.
  if (Enemy.InitImage.Size == 0 || Def.isNull())
    View.fill(Qt::white);
  else
    CopyRect(View, 0, 0, Def, 0, 0, ViewSize, ViewSize);
  for (int P = 0; P < 4; ++P) {
    if (Frame[P] <= 0)
      continue;
    const int W = Enemy.PartsWidth[P];
    CopyRect(View, Enemy.PartsLeft[P], Enemy.PartsTop[P], Parts[P], (Frame[P] - 1) * W, 0, W, Enemy.PartsHeight[P]);
  }
}

QFont FukidashiFont() {
  QFont Font;
  Font.setPixelSize(16);
  Font.setBold(true);
  Font.setStyleStrategy(QFont::NoAntialias);
  return Font;
}

void DrawFukidashi(QImage &Bitmap, const QString &Text, const QFont &Font) {
  Bitmap.fill(Qt::white);
  QPainter Painter(&Bitmap);
  Painter.setPen(QColor(128, 128, 128));
  Painter.drawLine(FukidashiWidth - 1, 0, FukidashiWidth - 1, FukidashiHeight - 1);
  Painter.drawLine(0, FukidashiHeight - 1, FukidashiWidth - 1, FukidashiHeight - 1);
  Painter.setFont(Font);
  Painter.setPen(Qt::black);
  Painter.drawText(QRect(0, 0, FukidashiWidth, FukidashiHeight),
                   Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, Text);
}

void PutFukidashi(QImage &View, const QImage &Bitmap, bool IsFukidashi, const TFukidashi &Text) {
  if (IsFukidashi && Text.Len != 0)
    CopyRect(View, FukidashiLeft, FukidashiTop, Bitmap, 0, 0, FukidashiWidth, FukidashiHeight);
}

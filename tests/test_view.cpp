#include "core/images/uDisplayPalette.h"
#include "core/images/uEnemyView.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(DisplayPalette, SwapsTheByteOrderAndDropsTheReservedByte) {
  TDisplayPalette Palette;
  EXPECT_EQ(Palette.palVersion, 0x300);
  EXPECT_EQ(Palette.palNumEntries, 0);
  TRGBQuad Colors[PaletteMax];
  Colors[0] = TRGBQuad{10, 20, 30, 255};
  Colors[1] = TRGBQuad{1, 2, 3, 4};
  SetDisplayPalette(Palette, Colors, 2);
  EXPECT_EQ(Palette.palNumEntries, 2);
  const TPaletteEntry &E = Palette.palPalEntry[0];
  EXPECT_EQ(E.peRed, 30);
  EXPECT_EQ(E.peGreen, 20);
  EXPECT_EQ(E.peBlue, 10);
  EXPECT_EQ(E.peFlags, 0);
  EXPECT_EQ(GetPalette(Palette), (QVector<QRgb>{qRgb(30, 20, 10), qRgb(3, 2, 1)}));

  // Fewer entries later: the count says how many are valid, the rest stay.
  SetDisplayPalette(Palette, Colors + 1, 1);
  EXPECT_EQ(GetPalette(Palette), QVector<QRgb>{qRgb(3, 2, 1)});
  EXPECT_EQ(Palette.palPalEntry[1].peRed, 3);
}

TEST(DisplayPalette, OnlyPaletteScreensGiveBitmapsThePalette) {
  TDisplayPalette Palette;
  TRGBQuad Colors[2] = {TRGBQuad{0, 0, 255, 0}, TRGBQuad{255, 0, 0, 0}};
  SetDisplayPalette(Palette, Colors, 2);
  QImage Bitmap(4, 4, QImage::Format_RGB32);
  Bitmap.fill(qRgb(250, 0, 5));
  ApplyDisplayPalette(Palette, false, Bitmap);
  EXPECT_EQ(Bitmap.format(), QImage::Format_RGB32);
  ApplyDisplayPalette(Palette, true, Bitmap);
  EXPECT_EQ(Bitmap.format(), QImage::Format_Indexed8);
  EXPECT_EQ(Bitmap.colorTable(), GetPalette(Palette));
  EXPECT_TRUE(IsPaletteDepth(8));
  EXPECT_FALSE(IsPaletteDepth(24));
}

TEST(EnemyView, CopyRectCutsAtEveryEdge) {
  struct TCase {
    const char *Name;
    int DX, DY, SX, SY, W, H;
    QRect Painted; // on the 10 x 10 destination
  };
  const TCase Cases[] = {
      {"inside", 2, 3, 0, 0, 4, 2, QRect(2, 3, 4, 2)},
      {"past the right and bottom", 8, 9, 0, 0, 5, 5, QRect(8, 9, 2, 1)},
      {"left of the destination", -2, 0, 0, 0, 4, 1, QRect(0, 0, 2, 1)},
      {"source rectangle past the strip", 0, 0, 4, 0, 4, 1, QRect(0, 0, 2, 1)},
      {"frame beyond the strip", 0, 0, 600, 0, 4, 4, QRect()},
      {"negative width", 0, 0, 0, 0, -3, 4, QRect()},
  };
  QImage Src(6, 6, QImage::Format_RGB32);
  Src.fill(Qt::red);
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    QImage Dest(10, 10, QImage::Format_RGB32);
    Dest.fill(Qt::white);
    CopyRect(Dest, C.DX, C.DY, Src, C.SX, C.SY, C.W, C.H);
    for (int Y = 0; Y < 10; ++Y)
      for (int X = 0; X < 10; ++X)
        ASSERT_EQ(Dest.pixel(X, Y) == qRgb(255, 0, 0), C.Painted.contains(X, Y)) << X << "," << Y;
  }
}

TEST(EnemyView, DecodePictureReadsTheBlockAndRefusesOtherBytes) {
  TDataBlock B;
  FillBlock(B, MakeBmp(5, 3, 4, 2));
  const QImage I = DecodePicture(B);
  ASSERT_FALSE(I.isNull());
  EXPECT_EQ(I.size(), QSize(5, 3));
  EXPECT_EQ(I.pixel(4, 0), qRgb(6, 4, 2)); // colour 2 of the table
  FillBlock(B, {'B', 'M', 1, 2, 3});
  EXPECT_TRUE(DecodePicture(B).isNull());
  FreeBlock(B);
  EXPECT_TRUE(DecodePicture(B).isNull());
}

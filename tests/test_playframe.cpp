// One test playback step on the view: exact copies of the initial picture and
// of the frames the row names.
#include "core/images/uEnemyView.h"

#include <gtest/gtest.h>

namespace {

QImage Filled(int W, int H, QRgb C) {
  QImage I(W, H, QImage::Format_RGB32);
  I.fill(C);
  return I;
}

const QRgb Pic = qRgb(1, 2, 3), Stale = qRgb(9, 9, 9), White = qRgb(255, 255, 255);

// Part A: a strip of 2 frames of 10 x 10 at (20, 20); frame n has red n.
struct TStep {
  TEnemyData Enemy;
  QImage Def = Filled(ViewSize, ViewSize, Pic);
  QImage Parts[4];
  QImage View = Filled(ViewSize, ViewSize, Stale);
  TStep() {
    AllocBlock(Enemy.InitImage, 1);
    Parts[0] = Filled(20, 10, 0);
    for (int X = 0; X < 20; ++X)
      for (int Y = 0; Y < 10; ++Y)
        Parts[0].setPixel(X, Y, qRgb(X / 10 + 1, 0, 0));
    Enemy.PartsCount[0] = 2;
    Enemy.PartsLeft[0] = Enemy.PartsTop[0] = 20;
    Enemy.PartsWidth[0] = Enemy.PartsHeight[0] = 10;
  }
  QRgb At(int X, int Y) const { return View.pixel(X, Y); }
};

} // namespace

TEST(PlayFrame, FramesByNumberAndNothingForZeroOrNegative) {
  const struct {
    int8_t Frame;
    QRgb Inside;
  } Cases[] = {{1, qRgb(1, 0, 0)}, {2, qRgb(2, 0, 0)}, {0, Pic}, {-1, Pic}, {-128, Pic}, {3, Pic}};
  for (const auto &C : Cases) {
    TStep S;
    const int8_t Frame[4] = {C.Frame, 0, 0, 0};
    ComposePlayFrame(S.View, S.Enemy, S.Def, S.Parts, Frame);
    // Frame 3 lies past the strip's end: nothing of it is copied.
    EXPECT_EQ(S.At(25, 25), C.Inside) << int(C.Frame);
    EXPECT_EQ(S.At(100, 100), Pic) << int(C.Frame);
  }
}

TEST(PlayFrame, NoInitialPictureIsWhiteNotAnEarlierDocumentsPicture) {
  TStep S;
  FreeBlock(S.Enemy.InitImage); // the cache still holds Def from before
  const int8_t Frame[4] = {1, 0, 0, 0};
  ComposePlayFrame(S.View, S.Enemy, S.Def, S.Parts, Frame);
  EXPECT_EQ(S.At(100, 100), White);
  EXPECT_EQ(S.At(25, 25), qRgb(1, 0, 0));
}

#include "core/model/uBlock.h"
#include "core/model/uDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Block, AllocFreeAndRealloc) {
  TDataBlock B;
  EXPECT_FALSE(AllocBlock(B, 0));
  EXPECT_EQ(B.Size, 0);
  EXPECT_EQ(B.Data, nullptr);

  ASSERT_FALSE(AllocBlock(B, 4096));
  EXPECT_EQ(B.Size, 4096);
  EXPECT_TRUE(std::all_of(B.Data, B.Data + B.Size, [](uint8_t X) { return X == 0; }));
  B.Data[0] = 7;
  B.Data[99] = 9;

  ASSERT_FALSE(ReallocBlock(B, 100)); // shrinking keeps the front
  EXPECT_EQ(B.Size, 100);
  EXPECT_EQ(B.Data[0], 7);
  EXPECT_EQ(B.Data[99], 9);

  FreeBlock(B);
  FreeBlock(B); // twice is harmless
  EXPECT_EQ(B.Size, 0);
  EXPECT_EQ(B.Data, nullptr);
}

TEST(Block, FailedAllocationLeavesAnEmptyBlock) {
  TDataBlock B;
  EXPECT_TRUE(AllocBlock(B, -1));
  EXPECT_EQ(B.Size, 0);
  EXPECT_EQ(B.Data, nullptr);
  EXPECT_TRUE(AllocBlock(B, int64_t(1) << 40)); // beyond a 32-bit size
  EXPECT_EQ(B.Size, 0);
  EXPECT_EQ(B.Data, nullptr);

  ASSERT_FALSE(AllocBlock(B, 10));
  EXPECT_TRUE(ReallocBlock(B, int64_t(1) << 40));
  EXPECT_EQ(B.Size, 0);
  EXPECT_EQ(B.Data, nullptr);
}

TEST(Block, LargeBlocksArePossible) {
  TDataBlock B;
  ASSERT_FALSE(AllocBlock(B, 600 << 20));
  B.Data[B.Size - 1] = 1;
  EXPECT_EQ(B.Data[B.Size - 2], 0);
}

TEST(Block, MovingHandsTheMemoryOver) {
  TDataBlock A;
  ASSERT_FALSE(AllocBlock(A, 16));
  uint8_t *Memory = A.Data;
  TDataBlock B = std::move(A);
  EXPECT_EQ(B.Data, Memory);
  EXPECT_EQ(B.Size, 16);
  EXPECT_EQ(A.Data, nullptr);
  EXPECT_EQ(A.Size, 0);

  TDataBlock C;
  ASSERT_FALSE(AllocBlock(C, 4));
  C = std::move(B); // C's old memory is freed, not leaked (checked under ASan/valgrind)
  EXPECT_EQ(C.Data, Memory);
  EXPECT_EQ(B.Size, 0);
}

TEST(Block, SharedBytesLiveUntilTheLastHolder) {
  TDataBlock A;
  FillBlock(A, {1, 2, 3, 4});
  TDataBlock B = ShareBlock(A);
  EXPECT_EQ(B.Data, A.Data);
  EXPECT_EQ(B.Size, 4);
  TDataBlock C = ShareBlock(B);
  FreeBlock(A); // the other holders keep the bytes (ASan reads them below)
  EXPECT_EQ(BlockBytes(B), Bytes({1, 2, 3, 4}));

  // Changing the size of a shared block gives it bytes of its own.
  ASSERT_FALSE(ReallocBlock(B, 6));
  EXPECT_NE(B.Data, C.Data);
  EXPECT_EQ(std::vector<uint8_t>(B.Data, B.Data + 4), Bytes({1, 2, 3, 4}));
  B.Data[0] = 9;
  EXPECT_EQ(BlockBytes(C), Bytes({1, 2, 3, 4}));
  ASSERT_FALSE(AllocBlock(C, 2)); // so does allocating it anew
  EXPECT_EQ(BlockBytes(C), Bytes({0, 0}));

  TDataBlock Empty;
  EXPECT_TRUE(ShareBlock(Empty).IsEmpty());
}

TEST(Document, ClearAllDataEmptiesAllButThePaletteColours) {
  auto Doc = std::make_unique<TDocument>();
  MakeCompleteDocument(*Doc);
  TEnemyData &E = Doc->EnemyData[1];
  E.DispNo[2] = 3;
  E.PartsCount[1] = 5;
  E.PartsLeft[0] = 11;
  E.Speech[4].AniCount = 2;
  E.Speech[4].AniList[1].Time = 40;
  E.Speech[4].Fukidashi.Len = 2;
  FillBlock(E.PartsImage[3], {1, 2, 3});
  Doc->PaletteColorCount = 2;
  Doc->PaletteColors[1] = TRGBQuad{1, 2, 3, 4};

  ClearAllData(*Doc);

  for (const TEnemyData &En : Doc->EnemyData) {
    EXPECT_EQ(En.InitImage.Size, 0);
    for (int P = 0; P < 4; ++P) {
      EXPECT_EQ(En.PartsImage[P].Size, 0);
      EXPECT_EQ(En.DispNo[P], 0);
      EXPECT_EQ(En.PartsCount[P], 0);
      EXPECT_EQ(En.PartsLeft[P], 0);
    }
    for (const TSpeechData &S : En.Speech) {
      EXPECT_EQ(S.Wave.Size, 0);
      EXPECT_EQ(S.AniCount, 0);
      EXPECT_EQ(S.AniList[1].Time, 0);
      EXPECT_EQ(S.Fukidashi.Len, 0);
    }
  }
  for (const TDataBlock &W : Doc->PlayerWave)
    EXPECT_EQ(W.Size, 0);
  EXPECT_EQ(Doc->PaletteColorCount, 0);
  EXPECT_EQ(Doc->PaletteColors[1].rgbGreen, 2);
}

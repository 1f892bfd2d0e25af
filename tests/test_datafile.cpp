#include "core/model/NcError.h"
#include "core/model/uFileInf.h"
#include "core/model/uPack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

uint32_t U32(const std::vector<uint8_t> &F, size_t At) {
  return uint32_t(F[At]) | uint32_t(F[At + 1]) << 8 | uint32_t(F[At + 2]) << 16 | uint32_t(F[At + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t> &F, size_t At) { return uint16_t(F[At] | F[At + 1] << 8); }
void Put32(std::vector<uint8_t> &F, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    F[At + I] = uint8_t(V >> (8 * I));
}
size_t SpeechAt(int E, int K) { return size_t(EnemyHeaderOffset[E] + 108 + 53 * K); }

struct DataFile : ::testing::Test {
  QTemporaryDir Dir;
  TRecordingMessenger Msg;
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>();
  QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
};

} // namespace

TEST_F(DataFile, EmptyDocumentIsTheHeaderAloneWithAWarning) {
  ASSERT_TRUE(SaveDataFile(*Doc, Path("e.NCD"), Msg));
  const auto F = ReadFileBytes(Path("e.NCD"));
  ASSERT_EQ(F.size(), 2162u);
  EXPECT_EQ(std::memcmp(F.data(), "SWNC", 4), 0);
  EXPECT_EQ(U16(F, 4), 0xFFFC);
  EXPECT_TRUE(std::all_of(F.begin() + 6, F.end(), [](uint8_t B) { return B == 0; }));
  ASSERT_EQ(Msg.Shown.size(), 1u);
  EXPECT_EQ(Msg.Shown[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(Msg.Shown[0].Text, QStringLiteral("対戦相手－左の初期イメージがありませんので、保存したデータはぬぽちゃむゲームで読めません。"));
}

TEST_F(DataFile, CompletenessTable) {
  struct TCase {
    int Code;
    std::function<TDataBlock &(TDocument &)> Item;
    const char *Message;
  };
  const TCase Cases[] = {
      {1, [](TDocument &D) -> TDataBlock & { return D.EnemyData[0].InitImage; }, "対戦相手－左の初期イメージがありません"},
      {3, [](TDocument &D) -> TDataBlock & { return D.EnemyData[0].Speech[6].Wave; }, "対戦相手－左の「イェ～イ」がありません"},
      {4, [](TDocument &D) -> TDataBlock & { return D.EnemyData[0].Speech[7].Wave; }, "対戦相手－左の「ぬぽ」がありません"},
      {5, [](TDocument &D) -> TDataBlock & { return D.EnemyData[0].Speech[8].Wave; }, "対戦相手－左の「ちゃむ」がありません"},
      {2, [](TDocument &D) -> TDataBlock & { return D.EnemyData[1].InitImage; }, "対戦相手－右の初期イメージがありません"},
      {6, [](TDocument &D) -> TDataBlock & { return D.EnemyData[1].Speech[6].Wave; }, "対戦相手－右の「イェ～イ」がありません"},
      {7, [](TDocument &D) -> TDataBlock & { return D.EnemyData[1].Speech[7].Wave; }, "対戦相手－右の「ぬぽ」がありません"},
      {8, [](TDocument &D) -> TDataBlock & { return D.EnemyData[1].Speech[8].Wave; }, "対戦相手－右の「ちゃむ」がありません"},
      {9, [](TDocument &D) -> TDataBlock & { return D.PlayerWave[0]; }, "プレーヤーの「イェ～イ」がありません"},
      {10, [](TDocument &D) -> TDataBlock & { return D.PlayerWave[1]; }, "プレーヤーの「ぬぽ」がありません"},
      {11, [](TDocument &D) -> TDataBlock & { return D.PlayerWave[2]; }, "プレーヤーの「ちゃむ」がありません"},
  };
  MakeCompleteDocument(*Doc);
  EXPECT_EQ(CheckDataComplete(*Doc), 0);
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Code);
    MakeCompleteDocument(*Doc);
    FreeBlock(C.Item(*Doc));
    EXPECT_EQ(CheckDataComplete(*Doc), C.Code);
    EXPECT_EQ(DataCompleteMessage(C.Code), QString::fromUtf8(C.Message));
  }
  // The first missing item in table order decides.
  MakeCompleteDocument(*Doc);
  FreeBlock(Doc->PlayerWave[1]);
  FreeBlock(Doc->EnemyData[1].Speech[7].Wave);
  EXPECT_EQ(CheckDataComplete(*Doc), 7);
}

TEST_F(DataFile, CompleteDocumentIsVersion4WithoutWarning) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(SaveDataFile(*Doc, Path("c.NCD"), Msg));
  EXPECT_TRUE(Msg.Shown.empty());
  EXPECT_EQ(U16(ReadFileBytes(Path("c.NCD")), 4), 4);
}

TEST_F(DataFile, LayoutPackingAndRoundTrip) {
  MakeCompleteDocument(*Doc);
  TEnemyData &L = Doc->EnemyData[0];
  FillBlock(L.PartsImage[1], std::vector<uint8_t>(1000, 0x55)); // packs to 21 bytes
  std::vector<uint8_t> Noise(300);
  for (size_t I = 0; I < Noise.size(); ++I)
    Noise[I] = uint8_t(I * 13 % 256);
  FillBlock(Doc->PlayerWave[3], Noise); // does not pack smaller
  L.PartsCount[1] = 5;
  L.PartsLeft[1] = -3;
  L.PartsTop[1] = 40;
  L.PartsWidth[1] = 30;
  L.PartsHeight[1] = 20;
  L.DispNo[1] = 4;
  TSpeechData &S = Doc->EnemyData[1].Speech[17];
  S.AniCount = 3;
  S.AniList[0] = {20, {1, 2, 3, 4}};
  S.AniList[1] = {65535, {-1, -128, 127, 0}};
  S.AniList[2] = {40, {5, 0, 0, 0}};
  S.AniList[3] = {999, {9, 9, 9, 9}}; // beyond AniCount: not stored
  S.Fukidashi.Len = 38;
  for (int I = 0; I < 38; ++I)
    S.Fukidashi.Text[I] = char('A' + I % 26);

  ASSERT_TRUE(SaveDataFile(*Doc, Path("r.NCD"), Msg));
  const auto F = ReadFileBytes(Path("r.NCD"));

  // Player voice 0 comes first, at 2162; every block starts where the last ended.
  EXPECT_EQ(U32(F, 6), 2162u);
  uint64_t Expected = 2162;
  auto Check = [&](size_t RefAt) {
    const uint32_t Size = U32(F, RefAt + 4);
    if (Size == 0) {
      EXPECT_EQ(U32(F, RefAt), 0u) << RefAt;
      return;
    }
    EXPECT_EQ(U32(F, RefAt), Expected) << RefAt;
    Expected += Size & 0x7FFFFFFF;
  };
  for (int I = 0; I < 4; ++I)
    Check(6 + 8 * I);
  for (int E = 0; E < 2; ++E) {
    for (int P = 0; P < 4; ++P)
      Check(size_t(EnemyHeaderOffset[E] + 68 + 8 * P));
    Check(size_t(EnemyHeaderOffset[E] + 100));
    for (int K = 0; K < 18; ++K) {
      Check(SpeechAt(E, K));
      const uint16_t Rows = U16(F, SpeechAt(E, K) + 12);
      if (Rows) {
        EXPECT_EQ(U32(F, SpeechAt(E, K) + 8), Expected);
        Expected += Rows * 6u;
      } else {
        EXPECT_EQ(U32(F, SpeechAt(E, K) + 8), 0u);
      }
    }
  }
  EXPECT_EQ(Expected, F.size()); // nothing follows the last block

  EXPECT_EQ(U32(F, size_t(EnemyHeaderOffset[0] + 76 + 4)), 21u | 0x80000000u);
  EXPECT_EQ(U32(F, 30 + 4), 300u); // stored as it is
  EXPECT_EQ(F[size_t(EnemyHeaderOffset[0]) + 1], 5);
  EXPECT_EQ(U32(F, size_t(EnemyHeaderOffset[0] + 4 + 4)), uint32_t(-3));
  const size_t Rows = U32(F, SpeechAt(1, 17) + 8);
  EXPECT_EQ(std::vector<uint8_t>(F.begin() + long(Rows), F.begin() + long(Rows) + 18),
            Bytes({20, 0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0x80, 0x7F, 0, 40, 0, 5, 0, 0, 0}));
  EXPECT_EQ(F[SpeechAt(1, 17) + 14], 38);

  auto Back = std::make_unique<TDocument>();
  ASSERT_TRUE(LoadDataFile(*Back, Path("r.NCD"), Msg));
  for (int E = 0; E < 2; ++E) {
    const TEnemyData &A = Doc->EnemyData[E], &B = Back->EnemyData[E];
    for (int P = 0; P < 4; ++P) {
      EXPECT_EQ(B.DispNo[P], 0);
      EXPECT_EQ(B.PartsCount[P], A.PartsCount[P]);
      EXPECT_EQ(B.PartsLeft[P], A.PartsLeft[P]);
      EXPECT_EQ(B.PartsTop[P], A.PartsTop[P]);
      EXPECT_EQ(B.PartsWidth[P], A.PartsWidth[P]);
      EXPECT_EQ(B.PartsHeight[P], A.PartsHeight[P]);
      EXPECT_EQ(BlockBytes(B.PartsImage[P]), BlockBytes(A.PartsImage[P]));
    }
    EXPECT_EQ(BlockBytes(B.InitImage), BlockBytes(A.InitImage));
    for (int K = 0; K < 18; ++K) {
      const TSpeechData &SA = A.Speech[K], &SB = B.Speech[K];
      EXPECT_EQ(BlockBytes(SB.Wave), BlockBytes(SA.Wave));
      ASSERT_EQ(SB.AniCount, SA.AniCount);
      for (int I = 0; I < SA.AniCount; ++I) {
        EXPECT_EQ(SB.AniList[I].Time, SA.AniList[I].Time);
        EXPECT_EQ(std::memcmp(SB.AniList[I].Frame, SA.AniList[I].Frame, 4), 0);
      }
      EXPECT_EQ(SB.Fukidashi.Len, SA.Fukidashi.Len);
      EXPECT_EQ(std::memcmp(SB.Fukidashi.Text, SA.Fukidashi.Text, SA.Fukidashi.Len), 0);
    }
  }
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(BlockBytes(Back->PlayerWave[I]), BlockBytes(Doc->PlayerWave[I]));
}

TEST_F(DataFile, BlockWhosePackedSizeEqualsItsSizeIsStoredUnpacked) {
  // Search a small family for an exact tie.
  std::vector<uint8_t> Tie;
  for (int Run = 2; Run < 40 && Tie.empty(); ++Run) {
    std::vector<uint8_t> V = {1, 2};
    V.insert(V.end(), size_t(Run), 3);
    if (GetPackSize(V.data(), V.size()) == V.size())
      Tie = V;
  }
  ASSERT_FALSE(Tie.empty());
  FillBlock(Doc->PlayerWave[0], Tie);
  ASSERT_TRUE(SaveDataFile(*Doc, Path("t.NCD"), Msg));
  const auto F = ReadFileBytes(Path("t.NCD"));
  EXPECT_EQ(U32(F, 10), Tie.size());
}

TEST_F(DataFile, VersionAndMagic) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(SaveDataFile(*Doc, Path("v.NCD"), Msg));
  auto F = ReadFileBytes(Path("v.NCD"));

  F[4] = 0xFC; // -4 loads like 4
  F[5] = 0xFF;
  WriteFileBytes(Path("m4.NCD"), F);
  auto Other = std::make_unique<TDocument>();
  EXPECT_TRUE(LoadDataFile(*Other, Path("m4.NCD"), Msg));
  EXPECT_EQ(Other->EnemyData[0].InitImage.Size, Doc->EnemyData[0].InitImage.Size);

  // Another version or magic leaves the current document as it was.
  F[4] = 5;
  F[5] = 0;
  WriteFileBytes(Path("v5.NCD"), F);
  Msg.Shown.clear();
  EXPECT_FALSE(LoadDataFile(*Doc, Path("v5.NCD"), Msg));
  ASSERT_EQ(Msg.Texts(), QStringList{QStringLiteral("ファイルバージョンが異なります。")});
  EXPECT_EQ(Msg.Shown[0].Kind, TMsgKind::Plain);
  EXPECT_NE(Doc->EnemyData[0].InitImage.Size, 0);

  F[0] = 'X';
  WriteFileBytes(Path("magic.NCD"), F);
  Msg.Shown.clear();
  EXPECT_FALSE(LoadDataFile(*Doc, Path("magic.NCD"), Msg));
  EXPECT_TRUE(Msg.Shown.empty());
  EXPECT_NE(Doc->EnemyData[0].InitImage.Size, 0);
}

TEST_F(DataFile, BadInputEndsTheLoadWithAClearErrorAndKeepsTheDocument) {
  MakeCompleteDocument(*Doc);
  TSpeechData &S = Doc->EnemyData[0].Speech[3];
  S.AniCount = 2;
  FillBlock(Doc->EnemyData[0].PartsImage[0], std::vector<uint8_t>(1000, 0x55));
  ASSERT_TRUE(SaveDataFile(*Doc, Path("good.NCD"), Msg));
  const auto Good = ReadFileBytes(Path("good.NCD"));
  const size_t PackedRef = size_t(EnemyHeaderOffset[0] + 68);
  const size_t PackedAt = U32(Good, PackedRef);
  const size_t RowsRef = SpeechAt(0, 3) + 8;

  struct TCase {
    const char *Name;
    std::function<void(std::vector<uint8_t> &)> Damage;
  };
  const TCase Cases[] = {
      {"shorter than its header", [](auto &F) { F.resize(2000); }},
      {"block beyond the end", [](auto &F) { F.resize(F.size() - 1); }},
      {"offset + size overflows 32 bits", [](auto &F) { Put32(F, 6, 0xFFFFFFF0u); }},
      {"damaged packed stream", [&](auto &F) { F[PackedAt + 4] = 0x7F; }},
      {"unpacked length beyond what the stream can give",
       [&](auto &F) { Put32(F, PackedAt, 0x7FFFFFF0u); }},
      {"packed block too short", [&](auto &F) { Put32(F, PackedRef + 4, 0x80000003u); }},
      {"rows beyond the end", [&](auto &F) { Put32(F, RowsRef, uint32_t(F.size() - 6)); }},
      {"more than 100 rows", [&](auto &F) { F[RowsRef + 4] = 101; }},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    auto F = Good;
    C.Damage(F);
    WriteFileBytes(Path("bad.NCD"), F);
    auto Target = std::make_unique<TDocument>();
    FillBlock(Target->PlayerWave[3], {1, 2, 3});
    Target->EnemyData[1].PartsLeft[2] = 77;
    bool PaletteTold = false;
    try {
      LoadDataFile(*Target, Path("bad.NCD"), Msg, [&](const TRGBQuad *, int) { PaletteTold = true; });
      ADD_FAILURE() << "load succeeded";
    } catch (const ENcError &Error) {
      EXPECT_FALSE(Error.Message().isEmpty());
    }
    EXPECT_EQ(BlockBytes(Target->PlayerWave[3]), Bytes({1, 2, 3}));
    EXPECT_EQ(Target->EnemyData[1].PartsLeft[2], 77);
    EXPECT_FALSE(PaletteTold);
  }
}

TEST_F(DataFile, BalloonLengthAbove38ReadsAs38) {
  ASSERT_TRUE(SaveDataFile(*Doc, Path("b.NCD"), Msg));
  auto F = ReadFileBytes(Path("b.NCD"));
  F[SpeechAt(1, 5) + 14] = 200;
  std::memset(F.data() + SpeechAt(1, 5) + 15, 'x', 38);
  WriteFileBytes(Path("b.NCD"), F);
  ASSERT_TRUE(LoadDataFile(*Doc, Path("b.NCD"), Msg));
  EXPECT_EQ(Doc->EnemyData[1].Speech[5].Fukidashi.Len, 38);
}

TEST_F(DataFile, PaletteIsTakenFromTheFirstPictureWithColours) {
  struct TCase {
    const char *Name;
    int LeftA, LeftB, LeftInit; // colour counts; -1 = no picture
    int Count;                  // expected PaletteColorCount
    int Calls;                  // palette handler told
  };
  const TCase Cases[] = {
      {"part A before the initial picture", 16, -1, 32, 16, 1},
      {"count 0 defers to part B", 0, 64, 32, 64, 1},
      {"count 200 is cut to 128", 200, -1, -1, 128, 1},
      {"no pictures", -1, -1, -1, 0, 0},
      {"a picture with no colours only", 0, -1, -1, 0, 1},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    auto D = std::make_unique<TDocument>();
    TEnemyData &L = D->EnemyData[0];
    if (C.LeftA >= 0)
      FillBlock(L.PartsImage[0], MakeBmp(8, 8, C.LeftA, 0));
    if (C.LeftB >= 0)
      FillBlock(L.PartsImage[1], MakeBmp(8, 8, C.LeftB, 0));
    if (C.LeftInit >= 0)
      FillBlock(L.InitImage, MakeBmp(304, 304, C.LeftInit, 0));
    ASSERT_TRUE(SaveDataFile(*D, Path("p.NCD"), Msg));

    auto Target = std::make_unique<TDocument>();
    Target->PaletteColors[0] = TRGBQuad{9, 9, 9, 9};
    int Calls = 0, Told = -1;
    ASSERT_TRUE(LoadDataFile(*Target, Path("p.NCD"), Msg, [&](const TRGBQuad *Colors, int Count) {
      ++Calls;
      Told = Count;
      EXPECT_EQ(Colors, Target->PaletteColors.data());
    }));
    EXPECT_EQ(Target->PaletteColorCount, C.Count);
    EXPECT_EQ(Calls, C.Calls);
    if (C.Calls) {
      EXPECT_EQ(Told, C.Count);
    }
    if (C.Count > 0) {
      const TRGBQuad Last = Target->PaletteColors[size_t(C.Count - 1)];
      EXPECT_EQ(Last.rgbBlue, uint8_t(C.Count - 1));
      EXPECT_EQ(Last.rgbRed, uint8_t(3 * (C.Count - 1)));
    } else {
      EXPECT_EQ(Target->PaletteColors[0].rgbBlue, 9); // colours untouched
    }
  }
}

TEST(CapturePalette, NeverReadsOutsideTheBlock) {
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Block;
    int Count;
  };
  auto Bmp = [](int Colors, int32_t Stated, size_t Cut) {
    auto V = MakeBmp(4, 4, Colors, 0);
    std::memcpy(V.data() + 46, &Stated, 4);
    V.resize(std::min(V.size(), Cut));
    return V;
  };
  const TCase Cases[] = {
      {"negative count", Bmp(8, -5, 9999), 0},
      {"block shorter than its table", Bmp(8, 8, 54 + 4 * 3 + 2), 3},
      {"block shorter than the count field", Bmp(8, 8, 48), 0},
      {"header only", Bmp(8, 8, 54), 0},
      {"sound", Bmp(8, 8, 9999), 8},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Doc = std::make_unique<TDocument>();
    TDataBlock B;
    FillBlock(B, C.Block);
    CapturePalette(*Doc, B);
    EXPECT_EQ(Doc->PaletteColorCount, C.Count);
  }
}

// The 8-bit bitmap reader on what paint programs write: RLE8 streams, larger
// headers, top-down rows, short colour tables; damaged streams refused with
// what is wrong and where.
#include "core/baseimage/uBmp8.h"
#include "core/baseimage/uGenerate.h"
#include "core/model/uEndian.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

QByteArray AsBytes(const std::vector<uint8_t> &V) {
  return QByteArray(reinterpret_cast<const char *>(V.data()), qsizetype(V.size()));
}

// The pixel indexes of Image, rows from the top.
std::vector<std::vector<int>> Indexes(const QImage &Image) {
  std::vector<std::vector<int>> Rows(size_t(Image.height()));
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      Rows[size_t(Y)].push_back(Image.pixelIndex(X, Y));
  return Rows;
}

// The first pixel whose colour differs, or an empty text.
QString FirstDifference(const QImage &A, const QImage &B) {
  if (A.size() != B.size())
    return QStringLiteral("sizes differ");
  for (int Y = 0; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X)
      if (A.pixel(X, Y) != B.pixel(X, Y))
        return QStringLiteral("pixel (%1, %2): %3 against %4")
            .arg(X)
            .arg(Y)
            .arg(A.pixel(X, Y), 0, 16)
            .arg(B.pixel(X, Y), 0, 16);
  return {};
}

TEST(Rle8, DecodesEveryCode) {
  struct TCase {
    const char *Name;
    int Height;
    std::vector<uint8_t> Stream;
    std::vector<std::vector<int>> Rows; // from the top
  };
  const TCase Cases[] = {
      {"runs and ends of line, bottom row first",
       3,
       Bytes({4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 4, 3, 0, 1}),
       {{3, 3, 3, 3}, {2, 2, 3, 3}, {1, 1, 1, 1}}},
      {"a literal of odd length with its pad byte", 1, Bytes({0, 3, 1, 2, 3, 0, 1, 2, 0, 1}), {{1, 2, 3, 2}}},
      {"a literal of the whole row", 1, Bytes({0, 4, 3, 2, 1, 0, 0, 1}), {{3, 2, 1, 0}}},
      {"a delta skips pixels, which stay 0", 2, Bytes({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}), {{0, 0, 0, 2}, {1, 0, 0, 0}}},
      {"an early end of bitmap leaves the rest 0", 2, Bytes({2, 3, 0, 1}), {{0, 0, 0, 0}, {3, 3, 0, 0}}},
      {"a top-down picture fills the top row first", -2, Bytes({4, 1, 0, 0, 4, 2, 0, 1}), {{1, 1, 1, 1}, {2, 2, 2, 2}}},
      {"a delta to the end of the last row", 2, Bytes({0, 2, 4, 2, 0, 1}), {{0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    QString Why;
    const QImage I = ReadBmp8(AsBytes(MakeRleBmp(4, C.Height, 4, C.Stream)), &Why);
    ASSERT_FALSE(I.isNull()) << Why.toStdString();
    EXPECT_EQ(Indexes(I), C.Rows);
    EXPECT_EQ(I.color(3), qRgb(9, 6, 3));
  }
}

// A stream of a few bytes may claim a huge picture; the claim is held to the
// size of the game's pictures before anything is allocated (found by fuzzing:
// 60 bytes claiming 27702 x 11520 took 640 MB and 11 seconds).
TEST(Rle8, AClaimedSizeBeyondAnyPictureOfTheGameIsRefused) {
  struct TCase {
    int Width, Height;
    bool Reads;
  };
  for (const TCase &C : {TCase{27702, 11520, false}, TCase{8192, 4097, false}, TCase{8192, -4097, false},
                         TCase{8192, 4096, true}, TCase{304 * 255, 304, true}}) {
    SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height);
    QString Why;
    const QImage I = ReadBmp8(AsBytes(MakeRleBmp(C.Width, C.Height, 2, Bytes({2, 1, 0, 1}))), &Why);
    EXPECT_EQ(!I.isNull(), C.Reads) << Why.toStdString();
    if (!C.Reads) {
      EXPECT_EQ(Why, QStringLiteral("RLE8 圧縮の画像が大きすぎます（%1 × %2）。").arg(C.Width).arg(std::abs(C.Height)));
    }
  }
}

TEST(Rle8, RefusesDamagedStreamsSayingWhatAndWhere) {
  // 4 x 2 pictures of 4 colours: the stream starts at byte 70 of the file.
  struct TCase {
    const char *Name;
    int Height;
    std::vector<uint8_t> Stream;
    const char *Message;
  };
  const TCase Cases[] = {
      {"a run past the row", 2, Bytes({5, 1, 0, 1}),
       "RLE8 圧縮データの 70 バイト目：上から 2 行目の 1 列目からの 5 画素が行の終わり（幅 4）を越えています。"},
      {"a literal past the row", 2, Bytes({2, 1, 0, 3, 1, 2, 3, 0, 0, 1}),
       "RLE8 圧縮データの 72 バイト目：上から 2 行目の 3 列目からの 3 画素が行の終わり（幅 4）を越えています。"},
      {"rows counted from the top in a top-down picture", -2, Bytes({4, 1, 0, 0, 5, 1, 0, 1}),
       "RLE8 圧縮データの 74 バイト目：上から 2 行目の 1 列目からの 5 画素が行の終わり（幅 4）を越えています。"},
      {"a run after the last row", 2, Bytes({0, 0, 0, 0, 1, 1, 0, 1}),
       "RLE8 圧縮データの 74 バイト目：最後の行（高さ 2）の後にまだ画素があります。"},
      {"a literal after the last row", 2, Bytes({0, 2, 0, 2, 0, 3, 1, 1, 1, 0, 0, 1}),
       "RLE8 圧縮データの 74 バイト目：最後の行（高さ 2）の後にまだ画素があります。"},
      {"a delta out of the picture", 2, Bytes({0, 2, 5, 0, 0, 1}),
       "RLE8 圧縮データの 70 バイト目：移動先が画像（4 × 2）の外です。"},
      {"a delta below the picture", 2, Bytes({0, 2, 0, 3, 0, 1}),
       "RLE8 圧縮データの 70 バイト目：移動先が画像（4 × 2）の外です。"},
      {"no end of bitmap", 2, Bytes({4, 1, 0, 0}),
       "RLE8 圧縮データが 74 バイト目で途切れています（画像の終わりの印がありません）。"},
      {"cut inside a code", 2, Bytes({4, 1, 0}),
       "RLE8 圧縮データが 72 バイト目で途切れています（画像の終わりの印がありません）。"},
      {"a literal cut short", 2, Bytes({0, 4, 1, 2}),
       "RLE8 圧縮データが 72 バイト目で途切れています（画像の終わりの印がありません）。"},
      {"a delta cut short", 2, Bytes({0, 2, 1}),
       "RLE8 圧縮データが 72 バイト目で途切れています（画像の終わりの印がありません）。"},
      {"an empty stream", 2, {}, "RLE8 圧縮データが 70 バイト目で途切れています（画像の終わりの印がありません）。"},
      {"a colour the table does not hold", 2, Bytes({4, 7, 0, 1}),
       "上から 2 行目の 1 列目の色番号 7 がカラーテーブル（4 色）にありません。"},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    QString Why;
    EXPECT_TRUE(ReadBmp8(AsBytes(MakeRleBmp(4, C.Height, 4, C.Stream)), &Why).isNull());
    EXPECT_EQ(Why.toStdString(), C.Message);
  }
}

// A header of Size bytes (40, 108 or 124) in place of the 40-byte one.
std::vector<uint8_t> WithInfoHeader(std::vector<uint8_t> V, uint32_t Size) {
  V.insert(V.begin() + 54, size_t(Size - 40), uint8_t(0));
  PutU32(V.data() + 2, uint32_t(V.size()));
  PutU32(V.data() + 10, GetU32(V.data() + 10) + Size - 40);
  PutU32(V.data() + 14, Size);
  return V;
}

TEST(Bmp8, HeadersRowOrdersAndColourTables) {
  // A 3 x 2 picture of 4 colours: top row 0 1 2, bottom row 3 3 3.
  std::vector<uint8_t> Plain = MakeBmp(3, 2, 4, 3);
  Plain[70 + 4] = 0, Plain[70 + 5] = 1, Plain[70 + 6] = 2;
  struct TCase {
    const char *Name;
    std::function<void(std::vector<uint8_t> &)> Change;
    int Colors; // 0: refused
    const char *Message;
  };
  const TCase Cases[] = {
      {"a 40-byte header", [](std::vector<uint8_t> &) {}, 4, ""},
      {"a V4 header", [](std::vector<uint8_t> &V) { V = WithInfoHeader(V, 108); }, 4, ""},
      {"a V5 header", [](std::vector<uint8_t> &V) { V = WithInfoHeader(V, 124); }, 4, ""},
      {"top-down rows",
       [](std::vector<uint8_t> &V) {
         PutU32(V.data() + 22, uint32_t(-2));
         std::swap_ranges(V.begin() + 70, V.begin() + 74, V.begin() + 74);
       },
       4, ""},
      {"colour count 0 takes the table before the pixels", [](std::vector<uint8_t> &V) { PutU32(V.data() + 46, 0); }, 4,
       ""},
      {"colour count 0 takes at most 256 entries",
       [](std::vector<uint8_t> &V) {
         V.insert(V.begin() + 70, 4 * 300, uint8_t(0));
         PutU32(V.data() + 10, 70 + 4 * 300);
         PutU32(V.data() + 46, 0);
       },
       256, ""},
      {"a core header", [](std::vector<uint8_t> &V) { PutU32(V.data() + 14, 12); }, 0,
       "対応していない情報ヘッダです（12 バイト）。"},
      {"no signature", [](std::vector<uint8_t> &V) { V[1] = 'A'; }, 0, "BMP ファイルではありません。"},
      {"cut in the header", [](std::vector<uint8_t> &V) { V.resize(40); }, 0, "ファイルがヘッダの途中で切れています。"},
      {"24 bits", [](std::vector<uint8_t> &V) { PutU16(V.data() + 28, 24); }, 0,
       "８ビットの画像ではありません（24 ビット）。"},
      {"RLE4", [](std::vector<uint8_t> &V) { PutU32(V.data() + 30, 2); }, 0, "対応していない圧縮形式です（2）。"},
      {"a height of 0", [](std::vector<uint8_t> &V) { PutU32(V.data() + 22, 0); }, 0,
       "画像の大きさ（3 × 0）が正しくありません。"},
      {"more than 256 colours", [](std::vector<uint8_t> &V) { PutU32(V.data() + 46, 257); }, 0,
       "色数（257）が２５６を越えています。"},
      {"no colour table",
       [](std::vector<uint8_t> &V) {
         PutU32(V.data() + 10, 54);
         PutU32(V.data() + 46, 0);
       },
       0, "カラーテーブルがありません。"},
      {"a table cut by the pixels", [](std::vector<uint8_t> &V) { PutU32(V.data() + 10, 62); }, 0,
       "カラーテーブルが途中で切れています（4 色のうち 2 色）。"},
      {"pixels cut short", [](std::vector<uint8_t> &V) { V.pop_back(); }, 0, "画素データが途中で切れています。"},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<uint8_t> V = Plain;
    C.Change(V);
    QString Why;
    const QImage I = ReadBmp8(AsBytes(V), &Why);
    if (C.Colors == 0) {
      EXPECT_TRUE(I.isNull());
      EXPECT_EQ(Why.toStdString(), C.Message);
      continue;
    }
    ASSERT_FALSE(I.isNull()) << Why.toStdString();
    EXPECT_EQ(I.colorCount(), C.Colors);
    EXPECT_EQ(Indexes(I), (std::vector<std::vector<int>>{{0, 1, 2}, {3, 3, 3}}));
    EXPECT_EQ(I.color(2), qRgb(6, 4, 2));
  }
}

// Rebuilding base pictures reads the document's strips with this reader.
TEST(Bmp8, TheWidestStripOfTheGameReads) {
  const QImage I = ReadBmp8(AsBytes(MakeBmp(304 * 255, 2, 4, 3)));
  ASSERT_FALSE(I.isNull());
  EXPECT_EQ(I.width(), 77520);
  EXPECT_EQ(I.pixelIndex(77519, 1), 3);
}

TEST(Bmp8, AFileThatCannotBeOpenedSaysSo) {
  QTemporaryDir Dir;
  QString Why;
  EXPECT_TRUE(LoadBmp8File(Dir.filePath("gone.bmp"), &Why).isNull());
  EXPECT_TRUE(Why.startsWith(QStringLiteral("ファイルを開けませんでした（"))) << Why.toStdString();
}

// Pictures written by ImageMagick (Debian's, found at configure time).
class TImageMagick : public ::testing::Test {
protected:
  QTemporaryDir Dir;
  QImage Source;

  void SetUp() override {
    // A missing ImageMagick skips (a failure under CI, where scripts/deps installs it).
    if (QStringLiteral(NCEDIT_CONVERT).isEmpty() || !QFileInfo::exists(QStringLiteral(NCEDIT_CONVERT)))
      GTEST_SKIP() << "ImageMagick (convert-im6.q16) is not installed";
    // A face-sized picture quantised to a few dozen colours, as a user makes one.
    Convert({"-size", "304x304", "xc:", "-sparse-color", "Bilinear", "0,0 red 303,0 lime 0,303 blue 303,303 yellow",
             "-swirl", "200", "-dither", "None", "-colors", "60", "-type", "Palette", Path("source.png")});
    Source = QImage(Path("source.png"));
    ASSERT_FALSE(Source.isNull());
  }

  QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }

  void Convert(std::initializer_list<QString> Args) {
    QProcess P;
    P.start(QStringLiteral(NCEDIT_CONVERT), QStringList(Args));
    ASSERT_TRUE(P.waitForFinished(60000));
    ASSERT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
  }

  // Source written by ImageMagick as Format:Name with these options, as its bytes.
  std::vector<uint8_t> Written(const char *Format, const char *Name, std::initializer_list<QString> Options = {}) {
    QStringList Args{Path("source.png"), QStringLiteral("-type"), QStringLiteral("Palette")};
    Args << QStringList(Options) << QString::fromUtf8(Format) + QLatin1Char(':') + Path(Name);
    QProcess P;
    P.start(QStringLiteral(NCEDIT_CONVERT), Args);
    EXPECT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    return ReadFileBytes(Path(Name));
  }
};

TEST_F(TImageMagick, PicturesInEveryFormReadPixelExact) {
  const std::vector<uint8_t> Rle = Written("BMP3", "rle.bmp");
  const std::vector<uint8_t> Plain = Written("BMP3", "plain.bmp", {"-compress", "none"});
  const std::vector<uint8_t> V5 = Written("BMP", "v5.bmp", {"-compress", "none"});
  const std::vector<uint8_t> V5Rle = Written("BMP", "v5rle.bmp");
  ASSERT_GE(Rle.size(), 54u);
  ASSERT_GE(Plain.size(), 54u);
  ASSERT_GE(V5.size(), 54u);
  // What ImageMagick writes by default: RLE8 after a 40-byte header.
  EXPECT_EQ(GetU32(Rle.data() + 30), 1u);
  EXPECT_EQ(GetU32(Rle.data() + 14), 40u);
  EXPECT_EQ(GetU32(V5.data() + 14), 124u);
  EXPECT_EQ(GetU32(V5Rle.data() + 30), 1u);

  // The forms ImageMagick does not write, made from its files.
  std::vector<uint8_t> V4 = V5; // the V5 fields after the V4 ones dropped
  V4.erase(V4.begin() + 14 + 108, V4.begin() + 14 + 124);
  PutU32(V4.data() + 2, uint32_t(V4.size()));
  PutU32(V4.data() + 10, GetU32(V4.data() + 10) - 16);
  PutU32(V4.data() + 14, 108);
  std::vector<uint8_t> TopDown = Plain;
  const uint32_t Bits = GetU32(Plain.data() + 10);
  for (int Y = 0; Y < 304; ++Y)
    std::copy_n(Plain.begin() + Bits + 304 * (303 - Y), 304, TopDown.begin() + Bits + 304 * Y);
  PutU32(TopDown.data() + 22, uint32_t(-304));
  std::vector<uint8_t> CountZero = Rle;
  PutU32(CountZero.data() + 46, 0);
  // Only the entries the pixels use, counted or not.
  int Used = 0;
  for (size_t K = Bits; K < Plain.size(); ++K)
    Used = std::max(Used, Plain[K] + 1);
  std::vector<uint8_t> Short = Plain;
  Short.erase(Short.begin() + 54 + 4 * Used, Short.begin() + Bits);
  PutU32(Short.data() + 2, uint32_t(Short.size()));
  PutU32(Short.data() + 10, uint32_t(54 + 4 * Used));
  PutU32(Short.data() + 46, uint32_t(Used));
  std::vector<uint8_t> ShortUncounted = Short;
  PutU32(ShortUncounted.data() + 46, 0);

  const std::pair<const char *, const std::vector<uint8_t> *> Forms[] = {
      {"RLE8, 40-byte header", &Rle},
      {"uncompressed, 40-byte header", &Plain},
      {"uncompressed, V5 header", &V5},
      {"RLE8, V5 header", &V5Rle},
      {"uncompressed, V4 header", &V4},
      {"top-down", &TopDown},
      {"RLE8, colour count 0", &CountZero},
      {"a short table", &Short},
      {"a short table, count 0", &ShortUncounted},
  };
  for (const auto &[Name, Bytes] : Forms) {
    SCOPED_TRACE(Name);
    QString Why;
    const QImage I = ReadBmp8(AsBytes(*Bytes), &Why);
    ASSERT_FALSE(I.isNull()) << Why.toStdString();
    EXPECT_EQ(FirstDifference(I, Source).toStdString(), "");
  }
  EXPECT_EQ(ReadBmp8(AsBytes(Short)).colorCount(), Used);
  EXPECT_LT(Used, 256);
}

TEST_F(TImageMagick, AnRle8PictureGoesThroughTheCheckAndGeneration) {
  Written("BMP3", "face.bmp");
  EXPECT_EQ(CheckBaseBmpFile(Path("face.bmp")), 0);

  TEnemyBmpLists Main = NewEnemyBmpLists(), Work = NewEnemyBmpLists();
  auto Entry = std::make_unique<TBmpData>();
  Entry->BmpFileName = QFile::encodeName(Path("face.bmp"));
  Main[0]->Items.push_back(std::move(Entry));
  Main[0]->DefImageNo = 0;
  TDocument Doc;
  TRecordingMessenger Msg;
  TSilentProgress Progress;
  ASSERT_FALSE(LoadBaseLists(Work, Main, Path("stage.NCD"), Msg)) << Msg.Texts().join(" / ").toStdString();
  ASSERT_FALSE(GenerateImages(Doc, Main, Work, Msg, Progress)) << Msg.Texts().join(" / ").toStdString();
  const TDataBlock &Init = Doc.EnemyData[0].InitImage;
  const QImage Built = ReadBmp8(QByteArray(reinterpret_cast<const char *>(Init.Data), qsizetype(Init.Size)));
  ASSERT_FALSE(Built.isNull());
  EXPECT_EQ(FirstDifference(Built, Source).toStdString(), "");
  // Written as the game reads it: uncompressed, 40-byte header.
  EXPECT_EQ(GetU32(Init.Data + 14), 40u);
  EXPECT_EQ(GetU32(Init.Data + 30), 0u);
}

TEST(Bmp8, ADamagedRle8PictureIsRefusedWithItsReasonWhenTheListsLoad) {
  QTemporaryDir Dir;
  const QString Face = Dir.filePath("face.bmp");
  WriteFileBytes(Face, MakeRleBmp(304, 304, 4, Bytes({0, 2, 100, 0, 255, 1, 0, 1})));
  EXPECT_EQ(CheckBaseBmpFile(Face), 0) << "the header check passes it";
  TEnemyBmpLists Main = NewEnemyBmpLists(), Work = NewEnemyBmpLists();
  auto Entry = std::make_unique<TBmpData>();
  Entry->BmpFileName = QFile::encodeName(Face);
  Main[1]->Items.push_back(std::move(Entry));
  TRecordingMessenger Msg;
  EXPECT_TRUE(LoadBaseLists(Work, Main, Dir.filePath("stage.NCD"), Msg));
  EXPECT_EQ(Msg.Texts(),
            QStringList{Face + QStringLiteral("\r\nを読み込めませんでした。\r\nRLE8 圧縮データの 74 バイト目："
                                              "上から 304 行目の 101 列目からの 255 画素が行の終わり（幅 "
                                              "304）を越えています。")});
}

} // namespace

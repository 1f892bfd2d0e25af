#include "core/baseimage/uPackBmp.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

QByteArray Write(const TEnemyBmpList &L) {
  QBuffer B;
  B.open(QIODevice::WriteOnly);
  EXPECT_FALSE(L.WriteToText(B));
  return B.data();
}

void AddEntry(TEnemyBmpList &L, const char *Name, std::initializer_list<bool> Parts) {
  auto E = std::make_unique<TBmpData>();
  E->BmpFileName = Name;
  int P = 0;
  for (bool U : Parts)
    E->UseParts[P++] = U;
  L.Items.push_back(std::move(E));
}

} // namespace

TEST(Companion, ExactFormat) {
  TEnemyBmpList L;
  AddEntry(L, "/home/u/base dir/a.bmp", {true, false, false, true});
  L.DefImageNo = 0;
  L.PartsRect[0] = {10, 20, 64, 48};
  L.PartsRect[3] = {-1, 0, 5, 6};
  EXPECT_EQ(Write(L), QByteArray("1 0\r\n10 20 64 48\r\n0 0 0 0\r\n0 0 0 0\r\n-1 0 5 6\r\n"
                                 "/home/u/base dir/a.bmp\r\n-1 0 0 -1\r\n"));
  TEnemyBmpList Empty;
  Empty.DefImageNo = 5;
  EXPECT_EQ(Write(Empty), QByteArray("0 5\r\n0 0 0 0\r\n0 0 0 0\r\n0 0 0 0\r\n0 0 0 0\r\n"));
}

TEST(Companion, TwoListsRoundTrip) {
  TEnemyBmpList A, B;
  AddEntry(A, "x y.bmp", {true, true, false, false});
  AddEntry(A, "second.bmp", {false, false, true, false});
  A.DefImageNo = 5; // out of range: kept as it is
  A.PartsRect[1] = {1, 2, 3, 4};
  B.PartsRect[2] = {7, 8, 9, 10};
  TTextReader Text(Write(A) + Write(B));
  TEnemyBmpList A2, B2;
  ASSERT_FALSE(A2.ReadFromText(Text));
  ASSERT_FALSE(B2.ReadFromText(Text));
  ASSERT_EQ(A2.Count(), 2);
  EXPECT_EQ(A2.Items[0]->BmpFileName, QByteArray("x y.bmp"));
  EXPECT_TRUE(A2.Items[0]->UseParts[1]);
  EXPECT_FALSE(A2.Items[0]->UseParts[2]);
  EXPECT_TRUE(A2.Items[1]->UseParts[2]);
  EXPECT_EQ(A2.Items[1]->Bitmap, nullptr);
  EXPECT_EQ(A2.DefImageNo, 5);
  EXPECT_EQ(A2.PartsRect, A.PartsRect);
  EXPECT_EQ(B2.Count(), 0);
  EXPECT_EQ(B2.PartsRect, B.PartsRect);
  EXPECT_EQ(Write(A2), Write(A));
}

TEST(Companion, ReadingTolerance) {
  struct TCase {
    const char *Name;
    QByteArray Text;
    bool Fails;
    int Entries;
    int DefImageNo;
    TPartsRect RectA;
    QByteArray FirstName;
    bool FirstUseA;
  };
  const TCase Cases[] = {
      {"blanks, tabs, line ends and trailing text", "  1\t3 trailing\n\n10 20\r\n 30 40 junk\n0 0 0 0\n0 0 0 0\n0 0 0 0\nname.bmp\n1 0 0 0 more\n",
       false, 1, 3, {10, 20, 30, 40}, "name.bmp", true},
      {"LF line ends and a flag of 1", "1 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n/a b/c.bmp\n1 0 0 0\n", false, 1, 0, {}, "/a b/c.bmp", true},
      {"end of file: numbers 0, names empty", "2 0\r\n1 1 1 1\r\n0 0 0 0\r\n0 0 0 0\r\n0 0 0 0\r\nonly.bmp\r\n0 0 0 -1\r\n",
       false, 2, 0, {1, 1, 1, 1}, "only.bmp", false},
      {"empty file", "", false, 0, 0, {}, "", false},
      {"letter in a rectangle", "0 4\r\n1 x 3 4\r\n", true, 0, 4, {}, "", false},
      {"letter in the count", "a 4\r\n", true, 0, 4, {}, "", false},
      {"a count no list can have", "70000 1\r\n", true, 0, 1, {}, "", false},
      {"letter in a flag", "1 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\nn.bmp\n-1 yes 0 0\n", true, 0, 0, {}, "", false},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    TTextReader Text(C.Text);
    TEnemyBmpList L;
    EXPECT_EQ(L.ReadFromText(Text), C.Fails);
    ASSERT_EQ(L.Count(), C.Entries);
    EXPECT_EQ(L.DefImageNo, C.DefImageNo);
    if (!C.Fails) {
      EXPECT_EQ(L.PartsRect[0], C.RectA);
    }
    if (C.Entries) {
      EXPECT_EQ(L.Items[0]->BmpFileName, C.FirstName);
      EXPECT_EQ(L.Items[0]->UseParts[0], C.FirstUseA);
    }
    if (C.Entries == 2) {
      EXPECT_TRUE(L.Items[1]->BmpFileName.isEmpty());
      EXPECT_TRUE(L.Items[0]->UseParts[3]);
      EXPECT_FALSE(L.Items[1]->UseParts[3]);
    }
  }
}

TEST(Companion, ReadingAppendsAndLongNamesAreCut) {
  TEnemyBmpList L;
  AddEntry(L, "old.bmp", {});
  const QByteArray Long(300, 'n');
  TTextReader Text("1 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n" + Long + "\n0 -1 0 0\n");
  ASSERT_FALSE(L.ReadFromText(Text));
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L.Items[0]->BmpFileName, QByteArray("old.bmp"));
  EXPECT_EQ(L.Items[1]->BmpFileName, QByteArray(255, 'n'));
  EXPECT_TRUE(L.Items[1]->UseParts[1]);
}

TEST(Companion, CopyFromTakesNamesFlagsAndRectanglesNotBitmaps) {
  TEnemyBmpList A;
  AddEntry(A, "a.bmp", {false, true, false, false});
  A.Items[0]->Bitmap = std::make_unique<QImage>(4, 4, QImage::Format_Indexed8);
  A.DefImageNo = 1;
  A.PartsRect[2] = {1, 2, 3, 4};
  A.FrameCount[0] = 9;
  TEnemyBmpList B;
  B.CopyFrom(A);
  ASSERT_EQ(B.Count(), 1);
  EXPECT_EQ(B.Items[0]->BmpFileName, QByteArray("a.bmp"));
  EXPECT_TRUE(B.Items[0]->UseParts[1]);
  EXPECT_EQ(B.Items[0]->Bitmap, nullptr);
  EXPECT_EQ(B.DefImageNo, 1);
  EXPECT_EQ(B.PartsRect, A.PartsRect);
  EXPECT_EQ(B.FrameCount[0], 0);
}

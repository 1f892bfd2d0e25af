// The lint: one document per finding gives exactly that finding where it is;
// a clean document gives none. Balloon widths are measured with the editor's
// font, so these tests run in a QGuiApplication of their own.
#include "core/images/uFonts.h"
#include "core/session/uLint.h"
#include "core/model/uSjis.h"
#include "support/TestSupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

void SetBalloon(TSpeechData &S, const QString &Text) {
  QByteArray Bytes;
  ASSERT_TRUE(StringToSjis(Text, Bytes));
  ASSERT_LE(Bytes.size(), FukidashiMax);
  S.Fukidashi.Len = uint8_t(Bytes.size());
  std::memcpy(S.Fukidashi.Text, Bytes.constData(), size_t(Bytes.size()));
}

// Complete, with a part of two frames inside the picture, rows in order inside
// the voice (90 ms at 22050 Hz) and a short balloon: nothing to find.
void MakeCleanDocument(TDocument &Doc) {
  MakeCompleteDocument(Doc);
  TEnemyData &L = Doc.EnemyData[0];
  L.PartsCount[0] = 2;
  L.PartsLeft[0] = 10, L.PartsTop[0] = 30, L.PartsWidth[0] = 40, L.PartsHeight[0] = 20;
  FillBlock(L.PartsImage[0], MakeBmp(80, 20, 16));
  // The last rectangle that still fits, on a part of one frame.
  TEnemyData &R = Doc.EnemyData[1];
  R.PartsCount[3] = 1;
  R.PartsLeft[3] = 0, R.PartsTop[3] = 4, R.PartsWidth[3] = 304, R.PartsHeight[3] = 300;
  TSpeechData &S = L.Speech[7];
  S.AniCount = 3;
  S.AniList[0] = {0, {1, 0, 0, 0}};
  S.AniList[1] = {40, {2, 0, -1, 0}};
  S.AniList[2] = {80, {0, 0, 0, 0}};
  SetBalloon(S, QStringLiteral("ぬぽ！"));
  // Past the row count: never read.
  S.AniList[3] = {10, {9, 9, 9, 9}};
  // A part without frames is never drawn, wherever its rectangle lies.
  R.PartsLeft[1] = -50;
}

struct TWant {
  TLintCode Code;
  int Opponent, Speech, Row, Part;
  const char *Message;
  const char *MessageJa;
};

TEST(Lint, ACleanDocumentHasNoFinding) {
  auto Doc = std::make_unique<TDocument>();
  MakeCleanDocument(*Doc);
  const std::vector<TLintFinding> Findings = LintDocument(*Doc);
  for (const TLintFinding &F : Findings)
    ADD_FAILURE() << LintLocation(F).toStdString() << ": " << LintCodeName(F.Code) << ": " << F.Message.toStdString();
}

TEST(Lint, EachFindingAtItsPlace) {
  using C = TLintCode;
  struct TCase {
    const char *Name;
    std::function<void(TDocument &)> Spoil;
    TWant Want;
  };
  const TCase Cases[] = {
      {"a row at the end of the voice",
       [](TDocument &D) { D.EnemyData[0].Speech[7].AniList[2].Time = 90; },
       {C::RowAfterVoiceEnd, 0, 7, 2, -1,
        "starts at 90 ms, at or after the end of the voice (90 ms); it is never shown",
        "更新時間 90 が音声の終わり (90 ミリ秒) 以降なので、表示されません。"}},
      {"a row after the end of the voice",
       [](TDocument &D) {
         TSpeechData &S = D.EnemyData[1].Speech[8];
         S.AniCount = 1;
         S.AniList[0] = {200, {0, 0, 0, 0}};
       },
       {C::RowAfterVoiceEnd, 1, 8, 0, -1,
        "starts at 200 ms, at or after the end of the voice (90 ms); it is never shown",
        "更新時間 200 が音声の終わり (90 ミリ秒) 以降なので、表示されません。"}},
      {"a row at the time of the one before",
       [](TDocument &D) { D.EnemyData[0].Speech[7].AniList[2].Time = 40; },
       {C::RowTimeOrder, 0, 7, 2, -1, "starts at 40 ms, not after the row before it (40 ms)",
        "更新時間 40 が前の行の 40 より後になっていません。"}},
      {"a row before the one before",
       [](TDocument &D) { D.EnemyData[0].Speech[7].AniList[1].Time = 0; },
       {C::RowTimeOrder, 0, 7, 1, -1, "starts at 0 ms, not after the row before it (0 ms)",
        "更新時間 0 が前の行の 0 より後になっていません。"}},
      {"a frame past the strip",
       [](TDocument &D) { D.EnemyData[0].Speech[7].AniList[1].Frame[0] = 3; },
       {C::FramePastStrip, 0, 7, 1, 0, "shows frame 3 of part A, which has 2 frame(s)",
        "イメージ 3 を表示しますが、イメージ総数は 2 です。"}},
      {"a frame of a part without frames",
       [](TDocument &D) { D.EnemyData[0].Speech[7].AniList[0].Frame[2] = 1; },
       {C::FramePastStrip, 0, 7, 0, 2, "shows frame 1 of part C, which has 0 frame(s)",
        "イメージ 1 を表示しますが、イメージ総数は 0 です。"}},
      {"a rectangle past the right edge",
       [](TDocument &D) { D.EnemyData[0].PartsLeft[0] = 265; },
       {C::RectOutside, 0, -1, -1, 0, "the rectangle (265, 30, 40, 20) is not inside the 304 x 304 picture",
        "パーツの範囲 (X 265, Y 30, 幅 40, 高 20) が 304×304 の絵からはみ出しています。"}},
      {"a rectangle one pixel past the bottom",
       [](TDocument &D) { D.EnemyData[1].PartsHeight[3] = 301; },
       {C::RectOutside, 1, -1, -1, 3, "the rectangle (0, 4, 304, 301) is not inside the 304 x 304 picture",
        "パーツの範囲 (X 0, Y 4, 幅 304, 高 301) が 304×304 の絵からはみ出しています。"}},
      {"a rectangle left of the picture",
       [](TDocument &D) { D.EnemyData[0].PartsLeft[0] = -1; },
       {C::RectOutside, 0, -1, -1, 0, "the rectangle (-1, 30, 40, 20) is not inside the 304 x 304 picture",
        "パーツの範囲 (X -1, Y 30, 幅 40, 高 20) が 304×304 の絵からはみ出しています。"}},
      {"a rectangle whose sum overflows 32 bits",
       [](TDocument &D) { D.EnemyData[0].PartsWidth[0] = 2147483647; },
       {C::RectOutside, 0, -1, -1, 0, "the rectangle (10, 30, 2147483647, 20) is not inside the 304 x 304 picture",
        "パーツの範囲 (X 10, Y 30, 幅 2147483647, 高 20) が 304×304 の絵からはみ出しています。"}},
      {"rows on a speech without a voice",
       [](TDocument &D) {
         TSpeechData &S = D.EnemyData[1].Speech[12];
         S.AniCount = 2;
         // What the rows say is not looked at: they never play.
         S.AniList[0] = {500, {9, 0, 0, 0}};
         S.AniList[1] = {0, {0, 0, 0, 0}};
       },
       {C::RowsWithoutVoice, 1, 12, -1, -1, "2 row(s) but no voice; they never play",
        "アニメーションが 2 行ありますが、音声がないので再生されません。"}},
      {"the first missing item",
       [](TDocument &D) {
         FreeBlock(D.EnemyData[1].Speech[8].Wave);
         FreeBlock(D.PlayerWave[2]);
       },
       {C::Incomplete, 1, 8, -1, -1, "対戦相手－右の「ちゃむ」がありません", "対戦相手－右の「ちゃむ」がありません。"}},
      {"a missing player voice",
       [](TDocument &D) { FreeBlock(D.PlayerWave[1]); },
       {C::Incomplete, -1, -1, -1, -1, "プレーヤーの「ぬぽ」がありません", "プレーヤーの「ぬぽ」がありません。"}},
      {"a missing initial picture",
       [](TDocument &D) { FreeBlock(D.EnemyData[0].InitImage); },
       {C::Incomplete, 0, -1, -1, -1, "対戦相手－左の初期イメージがありません",
        "対戦相手－左の初期イメージがありません。"}},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Doc = std::make_unique<TDocument>();
    MakeCleanDocument(*Doc);
    Case.Spoil(*Doc);
    const std::vector<TLintFinding> Findings = LintDocument(*Doc);
    ASSERT_EQ(Findings.size(), 1u);
    const TLintFinding &F = Findings[0];
    const TWant &W = Case.Want;
    EXPECT_EQ(F.Code, W.Code);
    EXPECT_EQ(F.Opponent, W.Opponent);
    EXPECT_EQ(F.Speech, W.Speech);
    EXPECT_EQ(F.Row, W.Row);
    EXPECT_EQ(F.Part, W.Part);
    EXPECT_EQ(F.Message.toStdString(), W.Message);
    EXPECT_EQ(F.MessageJa.toStdString(), W.MessageJa);
  }
}

// Widths from the editor's balloon font: 38 wide letters run far past the
// balloon, a few kana stay well inside it.
TEST(Lint, BalloonWidthWithTheBalloonFont) {
  auto Doc = std::make_unique<TDocument>();
  MakeCleanDocument(*Doc);
  SetBalloon(Doc->EnemyData[1].Speech[0], QString(38, QLatin1Char('W')));
  SetBalloon(Doc->EnemyData[1].Speech[1], QStringLiteral("あいうえおかきくけこ"));
  const std::vector<TLintFinding> Findings = LintDocument(*Doc);
  ASSERT_EQ(Findings.size(), 1u);
  const TLintFinding &F = Findings[0];
  EXPECT_EQ(F.Code, TLintCode::BalloonTooWide);
  EXPECT_EQ(LintLocation(F).toStdString(), "right speech 0");
  EXPECT_TRUE(F.Message.startsWith(QStringLiteral("the balloon text is ")));
  EXPECT_TRUE(F.Message.endsWith(QStringLiteral(" pixels wide; the balloon shows 296"))) << F.Message.toStdString();
  const int Width = F.Message.section(QLatin1Char(' '), 4, 4).toInt();
  EXPECT_GT(Width, 296);
}

TEST(Lint, FindingsInFileOrderWithTheirLocationsAndCodes) {
  auto Doc = std::make_unique<TDocument>();
  MakeCleanDocument(*Doc);
  FreeBlock(Doc->PlayerWave[0]);
  Doc->EnemyData[1].PartsTop[3] = 5;
  Doc->EnemyData[0].Speech[7].AniList[2] = {40, {0, 3, 0, 0}};
  Doc->EnemyData[0].Speech[3].AniCount = 1;
  std::vector<std::string> Lines;
  for (const TLintFinding &F : LintDocument(*Doc))
    Lines.push_back((LintLocation(F) + QStringLiteral(": ") + QLatin1String(LintCodeName(F.Code))).toStdString());
  EXPECT_EQ(Lines,
            (std::vector<std::string>{"document: incomplete", "left speech 3: rows-without-voice",
                                      "left speech 7 row 2: row-time-order",
                                      "left speech 7 row 2 part B: frame-past-strip", "right part D: rect-outside"}));
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  InstallEditorFont();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

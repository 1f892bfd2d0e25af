#include "core/session/uLint.h"

#include "core/images/uEnemyView.h"
#include "core/model/uFileInf.h"
#include "core/model/uSjis.h"
#include "core/speech/uWave.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

const char *const OpponentName[EnemyCount] = {"left", "right"};
const char PartLetter[4] = {'A', 'B', 'C', 'D'};

// The opponent and speech of each completeness code (1..11); -1 for none.
struct TMissing {
  int Opponent, Speech;
};
constexpr TMissing MissingItem[12] = {{-1, -1}, {0, -1}, {1, -1}, {0, 6},   {0, 7},   {0, 8},
                                      {1, 6},   {1, 7},  {1, 8},  {-1, -1}, {-1, -1}, {-1, -1}};

bool RectInside(const TEnemyData &E, int P) {
  const int64_t L = E.PartsLeft[P], T = E.PartsTop[P], W = E.PartsWidth[P], H = E.PartsHeight[P];
  return L >= 0 && T >= 0 && W >= 0 && H >= 0 && L + W <= ViewSize && T + H <= ViewSize;
}

void LintSpeech(const TDocument &Doc, int O, int K, std::vector<TLintFinding> &Out) {
  const TEnemyData &E = Doc.EnemyData[O];
  const TSpeechData &S = E.Speech[K];
  const int Rows = std::min<int>(S.AniCount, AniListMax);
  if (Rows > 0 && S.Wave.IsEmpty()) {
    // Its rows never play, so what they say matters no more.
    Out.push_back({TLintCode::RowsWithoutVoice, O, K, -1, -1,
                   QStringLiteral("%1 row(s) but no voice; they never play").arg(Rows),
                   QStringLiteral("アニメーションが %1 行ありますが、音声がないので再生されません。").arg(Rows)});
  }
  if (S.Fukidashi.Len != 0) {
    const int Width = QFontMetrics(FukidashiFont()).horizontalAdvance(FukidashiToString(S.Fukidashi));
    if (Width > FukidashiWidth)
      Out.push_back(
          {TLintCode::BalloonTooWide, O, K, -1, -1,
           QStringLiteral("the balloon text is %1 pixels wide; the balloon shows %2").arg(Width).arg(FukidashiWidth),
           QStringLiteral("セリフの幅が %1 ドットあり、吹き出しの %2 ドットに収まりません。")
               .arg(Width)
               .arg(FukidashiWidth)});
  }
  if (Rows == 0 || S.Wave.IsEmpty())
    return;
  const int32_t VoiceEnd = GetWaveTotalTime(S.Wave);
  for (int R = 0; R < Rows; ++R) {
    const TAniFrame &Row = S.AniList[size_t(R)];
    if (R > 0 && Row.Time <= S.AniList[size_t(R - 1)].Time)
      Out.push_back({TLintCode::RowTimeOrder, O, K, R, -1,
                     QStringLiteral("starts at %1 ms, not after the row before it (%2 ms)")
                         .arg(Row.Time)
                         .arg(S.AniList[size_t(R - 1)].Time),
                     QStringLiteral("更新時間 %1 が前の行の %2 より後になっていません。")
                         .arg(Row.Time)
                         .arg(S.AniList[size_t(R - 1)].Time)});
    if (Row.Time >= VoiceEnd)
      Out.push_back({TLintCode::RowAfterVoiceEnd, O, K, R, -1,
                     QStringLiteral("starts at %1 ms, at or after the end of the voice (%2 ms); it is never shown")
                         .arg(Row.Time)
                         .arg(VoiceEnd),
                     QStringLiteral("更新時間 %1 が音声の終わり (%2 ミリ秒) 以降なので、表示されません。")
                         .arg(Row.Time)
                         .arg(VoiceEnd)});
    for (int P = 0; P < 4; ++P)
      if (Row.Frame[P] > int(E.PartsCount[P]))
        Out.push_back({TLintCode::FramePastStrip, O, K, R, P,
                       QStringLiteral("shows frame %1 of part %2, which has %3 frame(s)")
                           .arg(Row.Frame[P])
                           .arg(QLatin1Char(PartLetter[P]))
                           .arg(E.PartsCount[P]),
                       QStringLiteral("イメージ %1 を表示しますが、イメージ総数は %2 です。")
                           .arg(Row.Frame[P])
                           .arg(E.PartsCount[P])});
  }
}

} // namespace

std::vector<TLintFinding> LintDocument(const TDocument &Doc) {
  std::vector<TLintFinding> Out;
  if (const int Missing = CheckDataComplete(Doc); Missing != 0) {
    const TMissing Where = MissingItem[Missing];
    const QString Message = DataCompleteMessage(Missing);
    Out.push_back(
        {TLintCode::Incomplete, Where.Opponent, Where.Speech, -1, -1, Message, Message + QStringLiteral("。")});
  }
  for (int O = 0; O < EnemyCount; ++O) {
    const TEnemyData &E = Doc.EnemyData[O];
    // A part without frames is never drawn, wherever its rectangle lies.
    for (int P = 0; P < 4; ++P)
      if (E.PartsCount[P] != 0 && !RectInside(E, P))
        Out.push_back({TLintCode::RectOutside, O, -1, -1, P,
                       QStringLiteral("the rectangle (%1, %2, %3, %4) is not inside the %5 x %5 picture")
                           .arg(E.PartsLeft[P])
                           .arg(E.PartsTop[P])
                           .arg(E.PartsWidth[P])
                           .arg(E.PartsHeight[P])
                           .arg(ViewSize),
                       QStringLiteral("パーツの範囲 (X %1, Y %2, 幅 %3, 高 %4) が %5×%5 の絵からはみ出しています。")
                           .arg(E.PartsLeft[P])
                           .arg(E.PartsTop[P])
                           .arg(E.PartsWidth[P])
                           .arg(E.PartsHeight[P])
                           .arg(ViewSize)});
    for (int K = 0; K < SpeechCount; ++K)
      LintSpeech(Doc, O, K, Out);
  }
  return Out;
}

const char *LintCodeName(TLintCode Code) {
  switch (Code) {
  case TLintCode::Incomplete:
    return "incomplete";
  case TLintCode::RectOutside:
    return "rect-outside";
  case TLintCode::RowsWithoutVoice:
    return "rows-without-voice";
  case TLintCode::BalloonTooWide:
    return "balloon-too-wide";
  case TLintCode::RowTimeOrder:
    return "row-time-order";
  case TLintCode::RowAfterVoiceEnd:
    return "row-after-voice-end";
  case TLintCode::FramePastStrip:
    return "frame-past-strip";
  }
  return "";
}

QString LintLocation(const TLintFinding &F) {
  QStringList Parts;
  if (F.Opponent >= 0)
    Parts << QLatin1String(OpponentName[F.Opponent]);
  if (F.Speech >= 0)
    Parts << QStringLiteral("speech %1").arg(F.Speech);
  if (F.Row >= 0)
    Parts << QStringLiteral("row %1").arg(F.Row);
  if (F.Part >= 0)
    Parts << QStringLiteral("part %1").arg(QLatin1Char(PartLetter[F.Part]));
  return Parts.isEmpty() ? QStringLiteral("document") : Parts.join(QLatin1Char(' '));
}

// Mouth states that follow a text: the readings (kana as written, kanji by
// MeCab), the mora rules, and the alignment of the morae to voices, synthetic
// (SpeakerSynth, the vowels given as kana) and spoken by espeak-ng.
#include "core/speech/uMouthText.h"
#include "core/speech/uReading.h"
#include "core/speech/uWave.h"
#include "support/MouthVoices.h"
#include "support/TestSupport.h"
#include "support/VowelSynth.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string Describe(const std::vector<TMouthSegment> &S) {
  std::string Out;
  for (const TMouthSegment &G : S)
    Out += std::to_string(G.StartMs) + ' ' + MouthName(G.Mouth) + ", ";
  return Out;
}

std::vector<std::string> States(const std::vector<TMouthSegment> &S) {
  std::vector<std::string> Out;
  for (const TMouthSegment &G : S)
    Out.push_back(MouthName(G.Mouth));
  return Out;
}

// --- Readings and morae ------------------------------------------------------------

// Morae as "kana:states" with states a letter each (c = closed), pauses as "|".
std::string Show(const std::vector<TMora> &Morae) {
  std::string Out;
  for (const TMora &M : Morae) {
    if (!Out.empty())
      Out += ' ';
    if (M.Pause) {
      Out += '|';
      continue;
    }
    Out += M.Kana.toStdString() + ':';
    for (int S = 0; S < MouthCount; ++S)
      if (M.Mouths & MouthBit(TMouth(S)))
        Out += "caiueo"[S];
  }
  return Out;
}

TEST(MoraRules, Table) {
  const struct {
    const char *Reading, *Morae;
  } Cases[] = {
      {"カキクケコ", "カ:a キ:i ク:u ケ:e コ:o"},
      {"かきくけこ", "カ:a キ:i ク:u ケ:e コ:o"}, // hiragana read as katakana
      {"ガギグゲゴパピプペポ", "ガ:a ギ:i グ:u ゲ:e ゴ:o パ:a ピ:i プ:u ペ:e ポ:o"},
      // A small kana changes the vowel of the mora before it.
      {"キョ", "キョ:o"},
      {"チャム", "チャ:a ム:u"},
      {"ファイト", "ファ:a イ:i ト:o"},
      {"シェ", "シェ:e"},
      {"ウィ", "ウィ:i"},
      {"ァ", "ァ:a"}, // with nothing before it, a mora of its own
      // ン and ッ close the mouth.
      {"テンキ", "テ:e ン:c キ:i"},
      {"キッテ", "キ:i ッ:c テ:e"},
      // ー (and the wave dash written for it) repeats the state before it.
      {"ター", "タ:a ー:a"},
      {"イェ～イ", "イェ:e ～:e イ:ie"},
      {"ンー", "ン:c ー:c"},
      {"ー", ""},
      // おう and えい may be long お and え.
      {"キョウ", "キョ:o ウ:uo"},
      {"ソウ", "ソ:o ウ:uo"},
      {"セイ", "セ:e イ:ie"},
      {"アウ", "ア:a ウ:u"},
      {"カイ", "カ:a イ:i"},
      // Pause marks and spaces allow a pause, several in a row one pause.
      {"ア、イ。ウ！エ？オ", "ア:a | イ:i | ウ:u | エ:e | オ:o"},
      {"ア イ　ウ", "ア:a | イ:i | ウ:u"},
      {"ア、、 。イ", "ア:a | イ:i"},
      {"ア!イ?ウ", "ア:a | イ:i | ウ:u"},
      // Nothing else does; other characters are passed over.
      {"ア・イ「ウ」", "ア:a イ:i ウ:u"},
      {"ア漢イ", "ア:a イ:i"},
      {"ｶﾞｷﾞ", "ガ:a ギ:i"}, // half-width kana
  };
  for (const auto &C : Cases)
    EXPECT_EQ(Show(MoraeOf(QString::fromUtf8(C.Reading))), C.Morae) << C.Reading;
}

TEST(Readings, KanaPassThroughKanjiByTheDictionary) {
  QString Problem;
  ASSERT_TRUE(LoadReadingDictionary(&Problem)) << Problem.toStdString();
  const struct {
    const char *Text, *Reading;
  } Cases[] = {
      {"きょうは、いいてんきです。", "キョウハ、イイテンキデス。"}, // kana as written
      {"ぬぽちゃむ", "ヌポチャム"},
      {"今日はいい天気です。", "キョーハイイテンキデス。"}, // the pronunciation field: キョー
      {"東京タワー", "トーキョータワー"},
      {"始めよう！", "ハジメヨウ！"},
      {"３月", "サンガツ"},
      {"3月", "サンガツ"}, // ASCII digits read as full-width ones
      {"ゲームを始めよう", "ゲームヲハジメヨウ"},
      {"順番が違う", "ジュンバンガチガウ"},
      {"", ""},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(ReadingOf(QString::fromUtf8(C.Text), &Problem).toStdString(), C.Reading) << C.Text;
    EXPECT_TRUE(Problem.isEmpty()) << C.Text;
  }
}

// --- Alignment on synthetic voices --------------------------------------------------

// The vowels of an utterance as hiragana, 、 at each pause.
QString KanaOf(const std::vector<TSpoken> &Said) {
  QString Out;
  for (const TSpoken &P : Said)
    if (P.Vowel == '-') {
      if (!Out.isEmpty() && !Out.endsWith(u'、'))
        Out += u'、';
    } else {
      Out += QString::fromUtf8(std::string("あいうえお").substr(3 * (std::string("aiueo").find(P.Vowel)), 3).c_str());
    }
  return Out;
}

TMouth MouthAt(const std::vector<TMouthSegment> &S, double Ms) {
  for (const TMouthSegment &G : S)
    if (Ms >= G.StartMs && Ms < G.EndMs)
      return G.Mouth;
  return TMouth::Closed;
}

struct TTextScore {
  double VoicedMs = 0, RightMs = 0;
  int Edges = 0, EdgesNear = 0;   // silence against voice
  int Changes = 0, ChangesNear = 0; // one vowel to the next
};

TTextScore ScoreText(const std::vector<TSpoken> &Said, const std::vector<TMouthSegment> &S) {
  TTextScore R;
  const std::string Truth = TruthPerMs(Said);
  for (size_t T = 0; T < Truth.size(); ++T)
    if (Truth[T] != '-') {
      R.VoicedMs += 1;
      TMouth M;
      MouthFromName(QString(QLatin1Char(Truth[T])), M);
      R.RightMs += MouthAt(S, double(T) + 0.5) == M;
    }
  double At = 0;
  for (size_t I = 1; I < Said.size(); ++I) {
    At += Said[I - 1].Ms;
    const bool Edge = (Said[I].Vowel == '-') != (Said[I - 1].Vowel == '-');
    const bool Change = Said[I].Vowel != '-' && Said[I - 1].Vowel != '-';
    double Best = 1e9;
    for (size_t J = 1; J < S.size(); ++J) {
      const bool Open = S[J].Mouth != TMouth::Closed, WasOpen = S[J - 1].Mouth != TMouth::Closed;
      if ((Edge && Open != WasOpen) || (Change && Open && WasOpen))
        Best = std::min(Best, std::abs(S[J].StartMs - At));
    }
    if (Edge) {
      ++R.Edges;
      R.EdgesNear += Best <= MouthStepMs;
    }
    if (Change) {
      ++R.Changes;
      R.ChangesNear += Best <= MouthStepMs;
    }
  }
  return R;
}

TEST(MouthText, FollowsTheKanaOfSyntheticVoices) {
  for (const TVoiceSet *Set : {&TuningVoices(), &HeldOutVoices()})
    for (int G = 0; G < SpeakerGroups; ++G) {
      TTextScore Sum;
      for (int K = 0; K < Set->Speakers; ++K) {
        const TSetVoice V = SetVoice(*Set, TSpeakerGroup(G), K);
        const TVoiceAnalysis A = AnalyseVoice(StoredPcm(V.Wav));
        const QString Kana = KanaOf(V.Said);
        const TTextMouth T = AlignMouthToText(A, MoraeOf(Kana));
        ASSERT_TRUE(T.TextUsed) << TextProblemText(T).toStdString();
        const TTextScore R = ScoreText(V.Said, T.Segments);
        EXPECT_EQ(R.EdgesNear, R.Edges) << Set->Name << ' ' << SpeakerGroupName(TSpeakerGroup(G)) << ' ' << V.Seed
                                        << ": " << Describe(T.Segments);
        Sum.VoicedMs += R.VoicedMs;
        Sum.RightMs += R.RightMs;
        Sum.Edges += R.Edges;
        Sum.EdgesNear += R.EdgesNear;
        Sum.Changes += R.Changes;
        Sum.ChangesNear += R.ChangesNear;
      }
      const double Right = Sum.RightMs / Sum.VoicedMs, Near = double(Sum.ChangesNear) / Sum.Changes;
      std::printf("  %s, %s, with the kana: vowel right %.1f %% of %.0f ms; silence/voice edges within 20 ms %d of "
                  "%d; vowel changes within 20 ms %.1f %% of %d\n",
                  Set->Name, SpeakerGroupName(TSpeakerGroup(G)), 100 * Right, Sum.VoicedMs, Sum.EdgesNear, Sum.Edges,
                  100 * Near, Sum.Changes);
      EXPECT_GE(Right, 0.95) << Set->Name << ", " << SpeakerGroupName(TSpeakerGroup(G));
      EXPECT_GE(Near, 0.90) << Set->Name << ", " << SpeakerGroupName(TSpeakerGroup(G));
    }
}

// A short stretch of another vowel inside a long one is a flicker for the
// voice alone, and kept when the text asks for it.
TEST(MouthText, ShortVowelInsideALongOneOnlyWhenTheTextSaysSo) {
  const TSynthVoice &Voice = SynthVoices()[0];
  for (const char *Script : {"-200 a400 e40 a400 -200", "-200 o300 i20 o300 -200"}) {
    const auto Pieces = SynthScript(Voice, Script);
    const TVoiceAnalysis A = AnalyseVoice(StoredPcm(SynthWav(SynthSamples(Pieces, Voice, 22050), 22050, 16)));
    const std::string Long = std::string(1, Pieces[1].Vowel), Short = std::string(1, Pieces[2].Vowel);
    EXPECT_EQ(States(MouthFromVoice(A)), (std::vector<std::string>{"closed", Long, "closed"}))
        << Script << ": " << Describe(MouthFromVoice(A));
    const QString Kana = ToKatakana(QString::fromUtf8(Long == "a" ? "あえあ" : "おいお"));
    const TTextMouth T = AlignMouthToText(A, MoraeOf(Kana));
    ASSERT_TRUE(T.TextUsed) << TextProblemText(T).toStdString();
    EXPECT_EQ(States(T.Segments), (std::vector<std::string>{"closed", Long, Short, Long, "closed"}))
        << Script << ": " << Describe(T.Segments);
  }
}

// Runs espeak-ng (installed by scripts/deps); a test without it is skipped.
std::vector<uint8_t> Espeak(const QString &Text, const QTemporaryDir &Dir) {
  const QString Path = Dir.filePath(QStringLiteral("ja.wav"));
  QProcess P;
  P.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("ja"), QStringLiteral("-w"), Path, Text});
  EXPECT_TRUE(P.waitForFinished(60000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0)
      << "espeak-ng did not run: " << P.errorString().toStdString();
  return ReadFileBytes(Path);
}

// The states without closed ones, neighbours that are alike as one.
std::vector<std::string> OpenStates(const std::vector<TMouthSegment> &S) {
  std::vector<std::string> Out;
  for (const TMouthSegment &G : S)
    if (G.Mouth != TMouth::Closed && (Out.empty() || Out.back() != MouthName(G.Mouth)))
      Out.push_back(MouthName(G.Mouth));
  return Out;
}

// Spoken from kana, given with kanji: the reading is the dictionary's, and
// the vowels come in the text's order.
TEST(MouthText, EspeakSentencesGivenWithKanji) {
  if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
    GTEST_SKIP() << "espeak-ng is not installed (a failure under CI, where scripts/deps installs it)";
  QTemporaryDir Dir;
  const struct {
    const char *Spoken, *Given, *Reading;
    std::vector<std::string> Vowels;
  } Cases[] = {
      {"きょうはいいてんきです", "今日はいい天気です", "キョーハイイテンキデス", {"o", "a", "i", "e", "i", "e", "u"}},
      {"きょうは、いいてんきですね。", "今日は、いい天気ですね。", "キョーハ、イイテンキデスネ。",
       {"o", "a", "i", "e", "i", "e", "u", "e"}},
      {"げーむをはじめよう", "ゲームを始めよう", "ゲームヲハジメヨウ", {"e", "u", "o", "a", "i", "e", "o", "u"}},
      {"じゅんばんがちがう", "順番が違う", "ジュンバンガチガウ", {"u", "a", "i", "a", "u"}},
  };
  for (const auto &C : Cases) {
    const QString Reading = ReadingOf(QString::fromUtf8(C.Given));
    EXPECT_EQ(Reading.toStdString(), C.Reading);
    const TVoiceAnalysis A = AnalyseVoice(StoredPcm(Espeak(QString::fromUtf8(C.Spoken), Dir)));
    const TTextMouth T = AlignMouthToText(A, MoraeOf(Reading));
    ASSERT_TRUE(T.TextUsed) << C.Given << ": " << TextProblemText(T).toStdString();
    EXPECT_EQ(OpenStates(T.Segments), C.Vowels) << C.Given << ": " << Describe(T.Segments);
    std::printf("  %s: %s\n    voice alone: %s\n", C.Given, Describe(T.Segments).c_str(),
                Describe(MouthFromVoice(A)).c_str());
  }
}

// A text far too long for the voice is not used: the voice alone, and why.
TEST(MouthText, TextThatCannotFitIsNotUsed) {
  const TSynthVoice &Voice = SynthVoices()[1];
  const auto Pieces = SynthScript(Voice, "-200 a200 i200 -200 u200 -200");
  const TVoiceAnalysis A = AnalyseVoice(StoredPcm(SynthWav(SynthSamples(Pieces, Voice, 11025), 11025, 8)));
  const std::vector<TMouthSegment> Alone = MouthFromVoice(A);
  const struct {
    const char *Name, *Text;
    TTextProblem Problem;
  } Cases[] = {
      {"more morae than voiced steps", "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろ",
       TTextProblem::TooLong},
      {"far too long", "あいうえおかきくけこさしすせそ", TTextProblem::Unheard},
      {"no kana", "、。！", TTextProblem::NoKana},
      {"other vowels", "おえ、お", TTextProblem::DoesNotFit},
  };
  for (const auto &C : Cases) {
    const TTextMouth T = AlignMouthToText(A, MoraeOf(ReadingOf(QString::fromUtf8(C.Text))));
    EXPECT_FALSE(T.TextUsed) << C.Name;
    EXPECT_EQ(int(T.Problem), int(C.Problem)) << C.Name << ": " << TextProblemText(T).toStdString();
    EXPECT_EQ(T.Segments, Alone) << C.Name;
  }
  // The right text fits.
  const TTextMouth Right = AlignMouthToText(A, MoraeOf(QStringLiteral("アイ、ウ")));
  EXPECT_TRUE(Right.TextUsed) << TextProblemText(Right).toStdString();
  EXPECT_EQ(States(Right.Segments), (std::vector<std::string>{"closed", "a", "i", "closed", "u", "closed"}));
}

} // namespace

// ncdtool import-voice and export-voice.
#include "cli/uCliCommands.h"

#include "model/uDocFiles.h"
#include "model/uFileInf.h"
#include "speech/uSpeechTexts.h"
#include "speech/uWave.h"

#include <memory>

namespace {

const char *const OpponentName[EnemyCount] = {"left", "right"};

// One voice of the document, as named on the command line.
struct TVoiceTarget {
  bool Player = false;
  int Enemy = 0;
  int Index = 0; // speech, or player voice

  TDataBlock &Block(TDocument &Doc) const {
    return Player ? Doc.PlayerWave[Index] : Doc.EnemyData[Enemy].Speech[Index].Wave;
  }
  QString Name() const {
    if (Player)
      return QStringLiteral("player voice %1 %2").arg(Index).arg(QString::fromUtf8(PlayerWaveCaption[Index]));
    return QStringLiteral("%1 speech %2 %3")
        .arg(QLatin1String(OpponentName[Enemy]))
        .arg(Index, 2, 10, QLatin1Char('0'))
        .arg(QString::fromUtf8(SpeechCaption[Index]));
  }
};

int CountOption(const TArgs &Args, const QString &Name) {
  int N = 0;
  for (const auto &O : Args.Options)
    N += O.first == Name;
  return N;
}

// Decimal digits only: "+3", " 3" or "3x" are typing errors, not 3.
int ParseIndex(const TArgs &Args, const char *Option, int Count) {
  const QString Name = QLatin1String(Option);
  const QString Text = Args.Value(Name);
  bool Digits = !Text.isEmpty() && Text.size() <= 4;
  for (const QChar C : Text)
    Digits = Digits && C >= QLatin1Char('0') && C <= QLatin1Char('9');
  const int N = Digits ? Text.toInt() : -1;
  if (N < 0 || N >= Count)
    throw ECliUsage{
        QStringLiteral("%1 takes a number from 0 to %2, not '%3'").arg(Name).arg(Count - 1).arg(Text)};
  return N;
}

TVoiceTarget ParseVoiceTarget(const TArgs &Args) {
  const QString Opponent = QStringLiteral("--opponent"), Speech = QStringLiteral("--speech"),
                Player = QStringLiteral("--player");
  for (const QString &Name : {Opponent, Speech, Player})
    if (CountOption(Args, Name) > 1)
      throw ECliUsage{QStringLiteral("%1 given more than once").arg(Name)};
  const bool HasOpponent = Args.Has(Opponent), HasSpeech = Args.Has(Speech), HasPlayer = Args.Has(Player);
  TVoiceTarget T;
  if (HasPlayer) {
    if (HasOpponent || HasSpeech)
      throw ECliUsage{QStringLiteral("--player cannot be combined with --opponent or --speech")};
    T.Player = true;
    T.Index = ParseIndex(Args, "--player", PlayerWaveCount);
    return T;
  }
  if (!HasOpponent && !HasSpeech)
    throw ECliUsage{QStringLiteral("name the voice with --opponent and --speech, or with --player")};
  if (!HasOpponent || !HasSpeech)
    throw ECliUsage{HasSpeech ? QStringLiteral("--speech needs --opponent")
                              : QStringLiteral("--opponent needs --speech")};
  const QString Side = Args.Value(Opponent);
  if (Side == QLatin1String("left"))
    T.Enemy = 0;
  else if (Side == QLatin1String("right"))
    T.Enemy = 1;
  else
    throw ECliUsage{QStringLiteral("--opponent takes left or right, not '%1'").arg(Side)};
  T.Index = ParseIndex(Args, "--speech", SpeechCount);
  return T;
}

uint16_t HeaderU16(const TDataBlock &B, int At) { return uint16_t(B.Data[At] | B.Data[At + 1] << 8); }

// What the header says; a block that does not hold one is only counted.
QString DescribeVoice(const TDataBlock &Voice) {
  const QString Bytes = QStringLiteral("%1 bytes").arg(Voice.Size);
  if (Voice.Size < WaveHeaderSize)
    return Bytes;
  const uint16_t Channels = HeaderU16(Voice, 22);
  const QString Layout = Channels == 1   ? QStringLiteral("mono")
                         : Channels == 2 ? QStringLiteral("stereo")
                                         : QStringLiteral("%1 channels").arg(Channels);
  return QStringLiteral("%1 ms, %2 Hz, %3-bit %4, %5")
      .arg(GetWaveTotalTime(Voice))
      .arg(GetWaveRate(Voice))
      .arg(HeaderU16(Voice, 34))
      .arg(Layout, Bytes);
}

} // namespace

int RunImportVoice(const TArgs &Args) {
  const TVoiceTarget Target = ParseVoiceTarget(Args);
  const QString FileName = Args.Files[0];
  const QString WaveName = Args.Files[1];
  TCliDocument D;
  if (!D.Load(FileName, FileName))
    return ExitFailed;
  TDocument *const Doc = D.Doc.get();
  TCliMessenger &Msg = D.Msg;

  Msg.Subject = WaveName;
  const bool Imported = Target.Player ? ImportPlayerWave(*Doc, Target.Index, WaveName, Msg)
                                      : ImportEnemyWave(*Doc, Target.Enemy, Target.Index, WaveName, Msg);
  if (!Imported)
    return ExitFailed;

  if (!D.Save(FileName, Args))
    return ExitFailed;

  QString Line =
      QStringLiteral("%1: imported %2: %3").arg(Target.Name(), WaveName, DescribeVoice(Target.Block(*Doc)));
  if (!Target.Player) {
    const TSpeechData &Speech = Doc->EnemyData[Target.Enemy].Speech[Target.Index];
    Line += QStringLiteral("; rows %1, first row %2 ms").arg(Speech.AniCount).arg(Speech.AniList[0].Time);
  }
  PrintOut(Line + QLatin1Char('\n'));
  return ExitOk;
}

int RunExportVoice(const TArgs &Args) {
  const TVoiceTarget Target = ParseVoiceTarget(Args);
  const QString FileName = Args.Files[0];
  const QString OutName = Args.Files[1];
  if (!CheckNotInput(OutName, {FileName}))
    return ExitFailed;
  auto Doc = std::make_unique<TDocument>();
  if (!LoadDataOrReport(*Doc, FileName))
    return ExitFailed;
  const TDataBlock &Voice = Target.Block(*Doc);
  if (Voice.IsEmpty()) {
    PrintError(FileName, QStringLiteral("%1 has no voice; nothing was written").arg(Target.Name()));
    return ExitFailed;
  }
  if (!WriteOutputFile(OutName, reinterpret_cast<const char *>(Voice.Data), Voice.Size))
    return ExitFailed;
  PrintOut(QStringLiteral("%1: %2: %3\n").arg(OutName, Target.Name(), DescribeVoice(Voice)));
  return ExitOk;
}

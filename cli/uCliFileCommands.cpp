// ncdtool check, extract, resave, pack and unpack.
#include "cli/uCliCommands.h"

#include "core/session/uDocFiles.h"
#include "core/model/uFileInf.h"
#include "core/model/uPack.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <memory>

namespace {

const char *const SideTag[EnemyCount] = {"left", "right"};

bool WriteBlock(const QString &FileName, const TDataBlock &Block) {
  return WriteOutputFile(FileName, reinterpret_cast<const char *>(Block.Data), Block.Size);
}

} // namespace

QString PlayerWaveFileName(int Index) { return QStringLiteral("player_%1.wav").arg(Index); }

QString InitImageFileName(int Enemy) {
  return QStringLiteral("%1_init.bmp").arg(QString::fromLatin1(SideTag[Enemy]));
}

QString PartsImageFileName(int Enemy, int Part) {
  return QStringLiteral("%1_part_%2.bmp").arg(QString::fromLatin1(SideTag[Enemy])).arg(QLatin1Char(char('A' + Part)));
}

QString SpeechWaveFileName(int Enemy, int Speech) {
  return QStringLiteral("%1_speech_%2.wav")
      .arg(QString::fromLatin1(SideTag[Enemy]))
      .arg(Speech, 2, 10, QLatin1Char('0'));
}

int RunCheck(const TArgs &Args) {
  auto Doc = std::make_unique<TDocument>();
  if (!LoadDataOrReport(*Doc, Args.Files[0]))
    return ExitFailed;
  ReportLeftOvers(Args.Files[0]);
  const int Missing = CheckDataComplete(*Doc);
  if (Missing == 0) {
    PrintOut(QStringLiteral("complete\n"));
    return ExitOk;
  }
  PrintOut(DataCompleteMessage(Missing) + QLatin1Char('\n'));
  return ExitFailed;
}

int RunExtract(const TArgs &Args) {
  const QString FileName = Args.Files[0];
  const QString DirName = Args.Files[1];
  auto Doc = std::make_unique<TDocument>();
  if (!LoadDataOrReport(*Doc, FileName))
    return ExitFailed;
  if (!MakeFolder(DirName))
    return ExitFailed;
  const QDir Dir(DirName);
  std::vector<std::pair<QString, const TDataBlock *>> Blocks;
  for (int I = 0; I < PlayerWaveCount; ++I)
    Blocks.emplace_back(PlayerWaveFileName(I), &Doc->PlayerWave[I]);
  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &Enemy = Doc->EnemyData[E];
    Blocks.emplace_back(InitImageFileName(E), &Enemy.InitImage);
    for (int P = 0; P < PartsCountMax; ++P)
      Blocks.emplace_back(PartsImageFileName(E, P), &Enemy.PartsImage[P]);
    for (int K = 0; K < SpeechCount; ++K)
      Blocks.emplace_back(SpeechWaveFileName(E, K), &Enemy.Speech[K].Wave);
  }
  for (const auto &[Name, Block] : Blocks) {
    if (Block->IsEmpty())
      continue;
    const QString Path = Dir.filePath(Name);
    if (!CheckNotInput(Path, {FileName}) || !WriteBlock(Path, *Block))
      return ExitFailed;
    PrintOut(Path + QLatin1Char('\n'));
  }
  return ExitOk;
}

int RunResave(const TArgs &Args) {
  TCliDocument D;
  const QString Out = Args.Files[1];
  return D.Load(Args.Files[0], Out) && MakeFolder(QFileInfo(Out).path()) && D.Save(Out, Args) ? ExitOk
                                                                                                       : ExitFailed;
}

int RunPack(const TArgs &Args) {
  if (!CheckNotInput(Args.Files[1], {Args.Files[0]}))
    return ExitFailed;
  QByteArray In;
  if (!ReadInputFile(Args.Files[0], In))
    return ExitFailed;
  if (uint64_t(In.size()) > std::numeric_limits<uint32_t>::max()) {
    PrintError(Args.Files[0], QStringLiteral("too large to pack (at most 4 GiB - 1 bytes)"));
    return ExitFailed;
  }
  const auto *Src = reinterpret_cast<const uint8_t *>(In.constData());
  QByteArray Out(qsizetype(GetPackSize(Src, size_t(In.size()))), Qt::Uninitialized);
  PackData(Src, size_t(In.size()), reinterpret_cast<uint8_t *>(Out.data()));
  return WriteOutputFile(Args.Files[1], Out.constData(), Out.size()) ? ExitOk : ExitFailed;
}

int RunUnpack(const TArgs &Args) {
  const QString FileName = Args.Files[0];
  if (!CheckNotInput(Args.Files[1], {FileName}))
    return ExitFailed;
  QByteArray In;
  if (!ReadInputFile(FileName, In))
    return ExitFailed;
  const auto *Stream = reinterpret_cast<const uint8_t *>(In.constData());
  if (In.size() < 5) {
    PrintError(FileName, QStringLiteral("too short for a packed stream (%1 bytes)").arg(In.size()));
    return ExitFailed;
  }
  // Checked before allocating: the head of a damaged stream may claim anything.
  const uint32_t Length = GetUnpackSize(Stream);
  const uint64_t Max = MaxUnpackSize(size_t(In.size()));
  if (Length > Max) {
    PrintError(FileName, QStringLiteral("damaged packed stream: claims %1 bytes, but %2 stored bytes give at most %3")
                             .arg(Length)
                   .arg(In.size())
                   .arg(Max));
    return ExitFailed;
  }
  QByteArray Out(qsizetype(Length), Qt::Uninitialized);
  if (UnpackData(reinterpret_cast<uint8_t *>(Out.data()), Stream, size_t(In.size())) < 0) {
    PrintError(FileName, QStringLiteral("damaged packed stream"));
    return ExitFailed;
  }
  return WriteOutputFile(Args.Files[1], Out.constData(), Out.size()) ? ExitOk : ExitFailed;
}

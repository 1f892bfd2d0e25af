// ncdtool info: a summary of a data file, as text or as one JSON object.
#include "cli/uCliCommands.h"
#include "cli/uNcdDirectory.h"

#include "core/model/uFileInf.h"
#include "core/model/uSjis.h"
#include "core/speech/uSpeechTexts.h"

#include <QCryptographicHash>

#include <memory>
#include <utility>
#include <vector>

namespace {

// A JSON value that keeps its keys in the order they were added, so the
// output reads in file order.
class TJson {
public:
  static TJson Null() { return TJson(TKind::Null); }
  static TJson Bool(bool B) {
    TJson J(TKind::Bool);
    J.FBool = B;
    return J;
  }
  static TJson Int(int64_t N) {
    TJson J(TKind::Int);
    J.FInt = N;
    return J;
  }
  static TJson Text(const QString &S) {
    TJson J(TKind::Text);
    J.FText = S;
    return J;
  }
  static TJson Array() { return TJson(TKind::Array); }
  static TJson Object() { return TJson(TKind::Object); }

  TJson &Add(const char *Key, TJson Value) {
    FMembers.emplace_back(QString::fromUtf8(Key), std::move(Value));
    return *this;
  }
  TJson &Push(TJson Value) {
    FItems.push_back(std::move(Value));
    return *this;
  }

  void Write(QByteArray &Out, int Depth = 0) const {
    switch (FKind) {
    case TKind::Null: Out += "null"; break;
    case TKind::Bool: Out += FBool ? "true" : "false"; break;
    case TKind::Int: Out += QByteArray::number(qint64(FInt)); break;
    case TKind::Text: WriteText(Out, FText); break;
    case TKind::Array: WriteArray(Out, Depth); break;
    case TKind::Object: WriteObject(Out, Depth); break;
    }
  }

  static void WriteText(QByteArray &Out, const QString &S) {
    static const char Hex[] = "0123456789abcdef";
    Out += '"';
    for (const char C : S.toUtf8()) {
      switch (C) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (uint8_t(C) < 0x20) {
          Out += "\\u00";
          Out += Hex[uint8_t(C) >> 4];
          Out += Hex[uint8_t(C) & 15];
        } else {
          Out += C;
        }
      }
    }
    Out += '"';
  }

private:
  enum class TKind { Null, Bool, Int, Text, Array, Object };
  explicit TJson(TKind Kind) : FKind(Kind) {}

  bool IsContainer() const { return FKind == TKind::Array || FKind == TKind::Object; }
  static void Indent(QByteArray &Out, int Depth) { Out += QByteArray(2 * Depth, ' '); }

  void WriteArray(QByteArray &Out, int Depth) const {
    bool Flat = true;
    for (const TJson &Item : FItems)
      Flat = Flat && !Item.IsContainer();
    Out += '[';
    for (size_t I = 0; I < FItems.size(); ++I) {
      if (I > 0)
        Out += Flat ? ", " : ",";
      if (!Flat) {
        Out += '\n';
        Indent(Out, Depth + 1);
      }
      FItems[I].Write(Out, Depth + 1);
    }
    if (!Flat && !FItems.empty()) {
      Out += '\n';
      Indent(Out, Depth);
    }
    Out += ']';
  }

  void WriteObject(QByteArray &Out, int Depth) const {
    Out += '{';
    for (size_t I = 0; I < FMembers.size(); ++I) {
      Out += I > 0 ? ",\n" : "\n";
      Indent(Out, Depth + 1);
      WriteText(Out, FMembers[I].first);
      Out += ": ";
      FMembers[I].second.Write(Out, Depth + 1);
    }
    if (!FMembers.empty()) {
      Out += '\n';
      Indent(Out, Depth);
    }
    Out += '}';
  }

  TKind FKind;
  bool FBool = false;
  int64_t FInt = 0;
  QString FText;
  std::vector<TJson> FItems;
  std::vector<std::pair<QString, TJson>> FMembers;
};

const char *const SideName[EnemyCount] = {"Left", "Right"};
const char PartLetter[] = "ABCD";

QByteArray Sha256Hex(const TDataBlock &Block) {
  return QCryptographicHash::hash(
             QByteArrayView(reinterpret_cast<const char *>(Block.Data), qsizetype(Block.Size)),
             QCryptographicHash::Sha256)
      .toHex();
}

TJson BlockJson(const TDataBlock &Block, const TBlockEntry &Entry) {
  if (Block.IsEmpty())
    return TJson::Null();
  TJson J = TJson::Object();
  J.Add("size", TJson::Int(Block.Size));
  J.Add("stored", TJson::Int(Entry.Stored));
  J.Add("packed", TJson::Bool(Entry.Packed));
  J.Add("sha256", TJson::Text(QString::fromLatin1(Sha256Hex(Block))));
  return J;
}

QByteArray InfoJson(const TDocument &Doc, const TNcdDirectory &Dir) {
  TJson Root = TJson::Object();
  Root.Add("version", TJson::Int(Dir.Version));
  TJson Voices = TJson::Array();
  for (int I = 0; I < PlayerWaveCount; ++I)
    Voices.Push(BlockJson(Doc.PlayerWave[I], Dir.PlayerWave[I]));
  Root.Add("player_voices", std::move(Voices));

  TJson Opponents = TJson::Array();
  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &Enemy = Doc.EnemyData[E];
    const TNcdDirectory::TEnemy &Refs = Dir.Enemy[E];
    TJson Parts = TJson::Array();
    for (int P = 0; P < PartsCountMax; ++P) {
      TJson Part = TJson::Object();
      Part.Add("count", TJson::Int(Enemy.PartsCount[P]));
      Part.Add("left", TJson::Int(Enemy.PartsLeft[P]));
      Part.Add("top", TJson::Int(Enemy.PartsTop[P]));
      Part.Add("width", TJson::Int(Enemy.PartsWidth[P]));
      Part.Add("height", TJson::Int(Enemy.PartsHeight[P]));
      Part.Add("strip", BlockJson(Enemy.PartsImage[P], Refs.PartsImage[P]));
      Parts.Push(std::move(Part));
    }
    TJson Speeches = TJson::Array();
    for (int K = 0; K < SpeechCount; ++K) {
      const TSpeechData &Speech = Enemy.Speech[K];
      TJson Rows = TJson::Array();
      for (int I = 0; I < Speech.AniCount; ++I) {
        const TAniFrame &Row = Speech.AniList[size_t(I)];
        TJson R = TJson::Array();
        R.Push(TJson::Int(Row.Time));
        for (const int8_t F : Row.Frame)
          R.Push(TJson::Int(F));
        Rows.Push(std::move(R));
      }
      TJson S = TJson::Object();
      S.Add("voice", BlockJson(Speech.Wave, Refs.Wave[K]));
      S.Add("rows", std::move(Rows));
      S.Add("balloon", TJson::Text(FukidashiToString(Speech.Fukidashi)));
      S.Add("balloon_hex", TJson::Text(QString::fromLatin1(FukidashiBytes(Speech.Fukidashi).toHex())));
      Speeches.Push(std::move(S));
    }
    TJson Opponent = TJson::Object();
    Opponent.Add("parts", std::move(Parts));
    Opponent.Add("init_image", BlockJson(Enemy.InitImage, Refs.InitImage));
    Opponent.Add("speeches", std::move(Speeches));
    Opponents.Push(std::move(Opponent));
  }
  Root.Add("opponents", std::move(Opponents));

  TJson Colors = TJson::Array();
  for (int I = 0; I < Doc.PaletteColorCount; ++I) {
    const TRGBQuad &C = Doc.PaletteColors[size_t(I)];
    Colors.Push(TJson::Array().Push(TJson::Int(C.rgbRed)).Push(TJson::Int(C.rgbGreen)).Push(TJson::Int(C.rgbBlue)));
  }
  TJson Palette = TJson::Object();
  Palette.Add("count", TJson::Int(Doc.PaletteColorCount));
  Palette.Add("colors", std::move(Colors));
  Root.Add("palette", std::move(Palette));

  QByteArray Out;
  Root.Write(Out);
  Out += '\n';
  return Out;
}

QString DescribeBlock(const TDataBlock &Block, const TBlockEntry &Entry) {
  if (Block.IsEmpty())
    return QStringLiteral("none");
  if (Entry.Packed)
    return QStringLiteral("%1 bytes (packed to %2)").arg(Block.Size).arg(Entry.Stored);
  return QStringLiteral("%1 bytes (stored unpacked)").arg(Block.Size);
}

QString InfoText(const QString &FileName, const TDocument &Doc, const TNcdDirectory &Dir) {
  QString S;
  S += QStringLiteral("File: %1\n").arg(FileName);
  S += QStringLiteral("Version: %1%2\n")
           .arg(Dir.Version)
           .arg(Dir.Version == FileVersionIncomplete ? QStringLiteral(" (saved as incomplete)") : QString());
  const int Missing = CheckDataComplete(Doc);
  S += Missing == 0 ? QStringLiteral("Check: complete\n")
                    : QStringLiteral("Check: incomplete: %1\n").arg(DataCompleteMessage(Missing));
  S += QStringLiteral("Palette: %1 colours\n").arg(Doc.PaletteColorCount);
  S += QStringLiteral("Player voices:\n");
  for (int I = 0; I < PlayerWaveCount; ++I)
    S += QStringLiteral("  %1 %2: %3\n")
             .arg(I)
             .arg(QString::fromUtf8(PlayerWaveCaption[I]), DescribeBlock(Doc.PlayerWave[I], Dir.PlayerWave[I]));

  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &Enemy = Doc.EnemyData[E];
    const TNcdDirectory::TEnemy &Refs = Dir.Enemy[E];
    S += QStringLiteral("%1 opponent:\n").arg(QString::fromLatin1(SideName[E]));
    S += QStringLiteral("  Initial picture: %1\n").arg(DescribeBlock(Enemy.InitImage, Refs.InitImage));
    for (int P = 0; P < PartsCountMax; ++P)
      S += QStringLiteral("  Part %1: count %2, rectangle (%3, %4) %5x%6, strip %7\n")
               .arg(QLatin1Char(PartLetter[P]))
               .arg(Enemy.PartsCount[P])
               .arg(Enemy.PartsLeft[P])
               .arg(Enemy.PartsTop[P])
               .arg(Enemy.PartsWidth[P])
               .arg(Enemy.PartsHeight[P])
               .arg(DescribeBlock(Enemy.PartsImage[P], Refs.PartsImage[P]));
    int Listed = 0;
    for (int K = 0; K < SpeechCount; ++K) {
      const TSpeechData &Speech = Enemy.Speech[K];
      if (Speech.Wave.IsEmpty() && Speech.AniCount == 0 && Speech.Fukidashi.Len == 0)
        continue;
      if (Listed++ == 0)
        S += QStringLiteral("  Speeches:\n");
      QStringList What;
      if (!Speech.Wave.IsEmpty())
        What << QStringLiteral("voice %1").arg(DescribeBlock(Speech.Wave, Refs.Wave[K]));
      if (Speech.AniCount != 0)
        What << QStringLiteral("rows %1").arg(Speech.AniCount);
      if (Speech.Fukidashi.Len != 0) {
        QByteArray Quoted;
        TJson::WriteText(Quoted, FukidashiToString(Speech.Fukidashi));
        What << QStringLiteral("balloon %1").arg(QString::fromUtf8(Quoted));
      }
      S += QStringLiteral("    %1 %2: %3\n")
               .arg(K, 2, 10, QLatin1Char('0'))
               .arg(QString::fromUtf8(SpeechCaption[K]), What.join(QStringLiteral(", ")));
    }
    if (Listed == 0)
      S += QStringLiteral("  Speeches: none\n");
  }
  return S;
}

// The directory is read apart from the document; a file replaced in between
// would pair one file's sizes with another's blocks.
bool SameBlocks(const TDocument &Doc, const TNcdDirectory &Dir) {
  // A packed block may expand to nothing.
  auto Same = [](const TDataBlock &B, const TBlockEntry &E) {
    return B.IsEmpty() ? E.Stored == 0 || E.Packed : E.Stored != 0;
  };
  bool Ok = true;
  for (int I = 0; I < PlayerWaveCount; ++I)
    Ok = Ok && Same(Doc.PlayerWave[I], Dir.PlayerWave[I]);
  for (int E = 0; E < EnemyCount; ++E) {
    for (int P = 0; P < PartsCountMax; ++P)
      Ok = Ok && Same(Doc.EnemyData[E].PartsImage[P], Dir.Enemy[E].PartsImage[P]);
    Ok = Ok && Same(Doc.EnemyData[E].InitImage, Dir.Enemy[E].InitImage);
    for (int K = 0; K < SpeechCount; ++K)
      Ok = Ok && Same(Doc.EnemyData[E].Speech[K].Wave, Dir.Enemy[E].Wave[K]);
  }
  return Ok;
}

} // namespace

int RunInfo(const TArgs &Args) {
  const QString FileName = Args.Files[0];
  auto Doc = std::make_unique<TDocument>();
  if (!LoadDataOrReport(*Doc, FileName))
    return ExitFailed;
  TNcdDirectory Dir;
  QString Error;
  if (!ReadNcdDirectory(FileName, Dir, Error)) {
    PrintError(FileName, Error);
    return ExitFailed;
  }
  if (!SameBlocks(*Doc, Dir)) {
    PrintError(FileName, QStringLiteral("the file changed while it was being read"));
    return ExitFailed;
  }
  if (Args.Has(QStringLiteral("--json")))
    PrintOut(QString::fromUtf8(InfoJson(*Doc, Dir)));
  else
    PrintOut(InfoText(FileName, *Doc, Dir));
  return ExitOk;
}

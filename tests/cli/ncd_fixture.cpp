// Writes the files the ncdtool test runs on, into the folder given:
//   NAME.NCD            a data file written by the core (full, incomplete, empty)
//   NAME.blocks/        each non-empty block of it, named as extract names them
//   NAME.refpacked/     each of those blocks packed by the reference packer
//   NAME.expect.json    what it holds besides blocks: version, parts, rows,
//                       balloons, the palette the reader must take
//   full.NCE            a companion file for full.NCD
//   raw/                inputs for the packer round trip
//   raw.refpacked/      each of those packed by the reference packer
//   vowels.wav          a man's あ and い between silences, 16-bit 22050 Hz
//                       (edges at 300, 600, 800 and 1100 ms, 1340 ms long)
//   mouth.NCD           the clean file with that voice in left speech 0, as
//                       an import stores it, and the balloon text 「あ、い。」
#include "core/baseimage/uPackBmp.h"
#include "core/model/uFileInf.h"
#include "core/model/uSjis.h"
#include "core/speech/uWave.h"
#include "support/PackReference.h"
#include "support/VowelSynth.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const QString &What) {
  std::fprintf(stderr, "ncd_fixture: %s\n", What.toUtf8().constData());
  std::exit(1);
}


void Put16(TBytes &V, size_t At, uint16_t X) {
  V[At] = uint8_t(X);
  V[At + 1] = uint8_t(X >> 8);
}
void Put32(TBytes &V, size_t At, uint32_t X) {
  for (int I = 0; I < 4; ++I)
    V[At + I] = uint8_t(X >> (8 * I));
}

// Deterministic noise: never packs smaller.
TBytes Noise(size_t Count, uint32_t Seed) {
  TBytes V(Count);
  for (uint8_t &B : V) {
    Seed = Seed * 1664525u + 1013904223u;
    B = uint8_t(Seed >> 24);
  }
  return V;
}

struct TColor {
  int R, G, B;
};

TBytes MakeBmp(int Width, int Height, const std::vector<TColor> &Table, uint8_t Fill) {
  const int Stride = (Width + 3) / 4 * 4;
  const size_t Bits = 54 + 4 * Table.size();
  TBytes V(Bits + size_t(Stride) * size_t(Height), Fill);
  std::fill(V.begin(), V.begin() + qsizetype(Bits), 0);
  V[0] = 'B';
  V[1] = 'M';
  Put32(V, 2, uint32_t(V.size()));
  Put32(V, 10, uint32_t(Bits));
  Put32(V, 14, 40);
  Put32(V, 18, uint32_t(Width));
  Put32(V, 22, uint32_t(Height));
  Put16(V, 26, 1);
  Put16(V, 28, 8);
  Put32(V, 34, uint32_t(Stride * Height));
  Put32(V, 46, uint32_t(Table.size()));
  for (size_t I = 0; I < Table.size(); ++I) {
    V[54 + 4 * I] = uint8_t(Table[I].B);
    V[55 + 4 * I] = uint8_t(Table[I].G);
    V[56 + 4 * I] = uint8_t(Table[I].R);
  }
  return V;
}

TBytes MakeWav8(const TBytes &Samples) {
  TBytes V(44, 0);
  std::memcpy(V.data(), "RIFFxxxxWAVEfmt ", 16);
  Put32(V, 4, uint32_t(36 + Samples.size()));
  Put32(V, 16, 16);
  Put16(V, 20, 1);
  Put16(V, 22, 1);
  Put32(V, 24, 11025);
  Put32(V, 28, 11025);
  Put16(V, 32, 1);
  Put16(V, 34, 8);
  std::memcpy(V.data() + 36, "data", 4);
  Put32(V, 40, uint32_t(Samples.size()));
  V.insert(V.end(), Samples.begin(), Samples.end());
  return V;
}

// A square wave: long runs, so it is stored packed.
TBytes Tone(size_t Count, size_t HalfPeriod) {
  TBytes S(Count);
  for (size_t I = 0; I < Count; ++I)
    S[I] = (I / HalfPeriod) % 2 ? 0x60 : 0xA0;
  return MakeWav8(S);
}

void Fill(TDataBlock &Block, const TBytes &Data) {
  FreeBlock(Block);
  if (AllocBlock(Block, int64_t(Data.size())))
    Fail(QStringLiteral("out of memory"));
  if (!Data.empty())
    std::memcpy(Block.Data, Data.data(), Data.size());
}

void SetBalloon(TSpeechData &Speech, const QString &Text) {
  QByteArray Bytes;
  if (!StringToSjis(Text, Bytes))
    Fail(QStringLiteral("balloon not in the code page: ") + Text);
  if (Bytes.size() > FukidashiMax)
    Fail(QStringLiteral("balloon too long: ") + Text);
  SetFukidashiBytes(Speech.Fukidashi, Bytes);
}

void WriteFile(const QString &Path, const char *Data, qint64 Size) {
  QFile F(Path);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Data, Size) != Size)
    Fail(QStringLiteral("cannot write ") + Path);
}
void WriteFile(const QString &Path, const TBytes &Data) {
  WriteFile(Path, reinterpret_cast<const char *>(Data.data()), qint64(Data.size()));
}

const std::vector<TColor> LeftPartAColors = {{200, 100, 0},  {190, 101, 3}, {180, 102, 6}, {170, 103, 9},
                                             {160, 104, 12}, {150, 105, 15}, {140, 106, 18}, {255, 255, 255}};
const std::vector<TColor> LeftPartBColors = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};

std::vector<TColor> Ramp(int Count, int Step) {
  std::vector<TColor> T;
  for (int I = 0; I < Count; ++I)
    T.push_back({I * Step % 256, 255 - I, I});
  return T;
}

void MakeFull(TDocument &Doc) {
  ClearAllData(Doc);
  TEnemyData &L = Doc.EnemyData[0];
  TEnemyData &R = Doc.EnemyData[1];

  Fill(Doc.PlayerWave[0], Tone(2000, 25));
  Fill(Doc.PlayerWave[1], MakeWav8(Noise(1500, 1)));
  Fill(Doc.PlayerWave[2], Tone(800, 10));

  // Part A is the first picture with colours, so its table is the palette.
  L.PartsCount[0] = 3;
  L.PartsLeft[0] = 10, L.PartsTop[0] = 20, L.PartsWidth[0] = 16, L.PartsHeight[0] = 12;
  Fill(L.PartsImage[0], MakeBmp(48, 12, LeftPartAColors, 2));
  L.PartsCount[1] = 2;
  L.PartsLeft[1] = -5, L.PartsTop[1] = 300, L.PartsWidth[1] = 20, L.PartsHeight[1] = 10;
  Fill(L.PartsImage[1], MakeBmp(40, 10, LeftPartBColors, 1));
  L.PartsCount[2] = 1; // counted, but no strip
  L.PartsLeft[2] = 1, L.PartsTop[2] = 2, L.PartsWidth[2] = 3, L.PartsHeight[2] = 4;
  Fill(L.InitImage, MakeBmp(304, 304, Ramp(16, 16), 1));

  TSpeechData &L0 = L.Speech[0];
  Fill(L0.Wave, MakeWav8(Noise(1200, 2)));
  L0.AniCount = 3;
  L0.AniList[0] = {0, {1, 1, 0, 0}};
  L0.AniList[1] = {120, {2, -1, 3, 0}};
  L0.AniList[2] = {65535, {-128, 127, 0, 1}};
  L0.AniList[3] = {999, {9, 9, 9, 9}}; // beyond AniCount: not stored
  SetBalloon(L0, QStringLiteral("こんにちは、ぬぽ"));
  for (int K = 6; K <= 8; ++K)
    Fill(L.Speech[K].Wave, Tone(600 + 100 * size_t(K), size_t(K)));
  L.Speech[9].AniCount = AniListMax;
  for (int I = 0; I < AniListMax; ++I)
    L.Speech[9].AniList[size_t(I)] = {uint16_t(20 * I), {int8_t(I % 5), int8_t(-(I % 3)), int8_t(I % 2), 0}};
  SetBalloon(L.Speech[10], QStringLiteral("あいうえおかきくけこさしすせそたちつて")); // 38 bytes
  SetBalloon(L.Speech[17], QStringLiteral("\"Hi\"\t\x01/ ｱｲｳ")); // escapes in JSON

  Fill(R.InitImage, MakeBmp(304, 304, Ramp(16, 5), 2));
  R.PartsCount[3] = 4;
  R.PartsLeft[3] = 100, R.PartsTop[3] = 100, R.PartsWidth[3] = 50, R.PartsHeight[3] = 60;
  Fill(R.PartsImage[3], TBytes(1000, 0x41)); // stored packed in 21 bytes
  Fill(R.Speech[3].Wave, MakeWav8(Noise(700, 3)));
  SetBalloon(R.Speech[3], QStringLiteral("右"));
  for (int K = 6; K <= 8; ++K)
    Fill(R.Speech[K].Wave, Tone(900, size_t(K) + 3));
  R.Speech[12].AniCount = 1;
  R.Speech[12].AniList[0] = {40, {0, 0, 0, 4}};
}

// Complete and with nothing for the lint to find.
void MakeClean(TDocument &Doc) {
  ClearAllData(Doc);
  for (int I = 0; I < 3; ++I)
    Fill(Doc.PlayerWave[I], Tone(800, 10));
  for (int E = 0; E < EnemyCount; ++E) {
    TEnemyData &En = Doc.EnemyData[E];
    Fill(En.InitImage, MakeBmp(304, 304, Ramp(4, 60), 1));
    En.PartsCount[0] = 2;
    En.PartsLeft[0] = 10, En.PartsTop[0] = 20, En.PartsWidth[0] = 16, En.PartsHeight[0] = 12;
    Fill(En.PartsImage[0], MakeBmp(32, 12, Ramp(4, 60), 2));
    for (int K = 6; K <= 8; ++K) {
      TSpeechData &S = En.Speech[K];
      Fill(S.Wave, Tone(1100, 5)); // 100 ms at 11025 Hz
      S.AniCount = 2;
      S.AniList[0] = {0, {1, 0, 0, 0}};
      S.AniList[1] = {60, {2, 0, 0, 0}};
    }
    SetBalloon(En.Speech[7], QStringLiteral("ぬぽ！"));
  }
}

QJsonArray Color(const TColor &C) { return QJsonArray{C.R, C.G, C.B}; }

QString BlockName(int Enemy, const char *What) {
  return QString::fromLatin1(Enemy == 0 ? "left_" : "right_") + QString::fromLatin1(What);
}

void MakeDirs(const QString &Dir) {
  for (const QString &D : {Dir, Dir + QStringLiteral(".refpacked")})
    if (!QDir().mkpath(D))
      Fail(QStringLiteral("cannot create ") + D);
}

// Writes Data as Dir/Name, and packed by the reference packer as Dir.refpacked/Name.
void WriteWithPacked(const QString &Dir, const QString &Name, const uint8_t *Data, size_t Size) {
  WriteFile(Dir + QLatin1Char('/') + Name, reinterpret_cast<const char *>(Data), qint64(Size));
  TBytes Packed(RefGetPackSize(Data, Size));
  Packed.resize(RefPackData(Data, Size, Packed.data()));
  WriteFile(Dir + QStringLiteral(".refpacked/") + Name, Packed);
}

void WriteBlocks(const TDocument &Doc, const QString &Dir) {
  MakeDirs(Dir);
  auto Put = [&](const QString &Name, const TDataBlock &B) {
    if (!B.IsEmpty())
      WriteWithPacked(Dir, Name, B.Data, B.Size);
  };
  for (int I = 0; I < PlayerWaveCount; ++I)
    Put(QStringLiteral("player_%1.wav").arg(I), Doc.PlayerWave[I]);
  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &Enemy = Doc.EnemyData[E];
    Put(BlockName(E, "init.bmp"), Enemy.InitImage);
    for (int P = 0; P < 4; ++P)
      Put(BlockName(E, "part_%1.bmp").arg(QLatin1Char(char('A' + P))), Enemy.PartsImage[P]);
    for (int K = 0; K < SpeechCount; ++K)
      Put(BlockName(E, "speech_%1.wav").arg(K, 2, 10, QLatin1Char('0')), Enemy.Speech[K].Wave);
  }
}

void WriteExpect(const TDocument &Doc, int Version, const std::vector<TColor> &Palette, const QString &Path) {
  QJsonArray Opponents;
  for (const TEnemyData &Enemy : Doc.EnemyData) {
    QJsonArray Parts, Speeches;
    for (int P = 0; P < 4; ++P)
      Parts.append(QJsonObject{{"count", Enemy.PartsCount[P]},
                               {"left", Enemy.PartsLeft[P]},
                               {"top", Enemy.PartsTop[P]},
                               {"width", Enemy.PartsWidth[P]},
                               {"height", Enemy.PartsHeight[P]}});
    for (const TSpeechData &S : Enemy.Speech) {
      QJsonArray Rows;
      for (int I = 0; I < S.AniCount; ++I) {
        const TAniFrame &F = S.AniList[size_t(I)];
        Rows.append(QJsonArray{F.Time, F.Frame[0], F.Frame[1], F.Frame[2], F.Frame[3]});
      }
      const QByteArray Bytes(S.Fukidashi.Text, S.Fukidashi.Len);
      Speeches.append(QJsonObject{{"rows", Rows},
                                  {"balloon", SjisToString(Bytes)},
                                  {"balloon_hex", QString::fromLatin1(Bytes.toHex())}});
    }
    Opponents.append(QJsonObject{{"parts", Parts}, {"speeches", Speeches}});
  }
  QJsonArray Colors;
  for (const TColor &C : Palette)
    Colors.append(Color(C));
  const QJsonObject Root{{"version", Version}, {"opponents", Opponents}, {"palette", Colors}};
  const QByteArray Text = QJsonDocument(Root).toJson();
  WriteFile(Path, Text.constData(), Text.size());
}

void Emit(const TDocument &Doc, const QString &Dir, const QString &Name, int Version,
          const std::vector<TColor> &Palette) {
  TSilentMessenger Msg;
  const QString Base = Dir + QLatin1Char('/') + Name;
  if (!SaveDataFile(Doc, Base + QStringLiteral(".NCD"), Msg))
    Fail(QStringLiteral("cannot save ") + Name);
  WriteBlocks(Doc, Base + QStringLiteral(".blocks"));
  WriteExpect(Doc, Version, Palette, Base + QStringLiteral(".expect.json"));
}

void WriteCompanion(const QString &Path) {
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  auto Entry = [](const char *Name, bool A, bool B) {
    auto D = std::make_unique<TBmpData>();
    D->BmpFileName = Name;
    D->UseParts[0] = A;
    D->UseParts[1] = B;
    return D;
  };
  Lists[0]->Items.push_back(Entry("/base/left pose 1.bmp", true, true));
  Lists[0]->Items.push_back(Entry("/base/left pose 2.bmp", true, false));
  Lists[0]->PartsRect[0] = {10, 20, 16, 12};
  Lists[1]->Items.push_back(Entry("/base/right.bmp", false, false));
  Lists[1]->DefImageNo = 0;
  QFile F(Path);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || Lists[0]->WriteToText(F) || Lists[1]->WriteToText(F))
    Fail(QStringLiteral("cannot write ") + Path);
}

void WriteRaw(const QString &Dir) {
  MakeDirs(Dir);
  auto Put = [&](const QString &Name, const TBytes &Data) { WriteWithPacked(Dir, Name, Data.data(), Data.size()); };
  Put(QStringLiteral("empty"), TBytes());
  Put(QStringLiteral("one"), TBytes{0x41});
  for (int N : {2, 127, 128, 129, 254, 255, 1000})
    Put(QStringLiteral("run%1").arg(N), TBytes(size_t(N), 0x41));
  Put(QStringLiteral("noise"), Noise(3000, 4));
  // Runs of every length from 1 to 300 between bits of noise.
  TBytes Mixed;
  for (size_t N = 1; N <= 300; ++N) {
    Mixed.insert(Mixed.end(), N, uint8_t(N));
    const TBytes Bit = Noise(N % 7, uint32_t(N));
    Mixed.insert(Mixed.end(), Bit.begin(), Bit.end());
  }
  Put(QStringLiteral("mixed"), Mixed);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication App(argc, argv);
  if (argc != 2)
    Fail(QStringLiteral("usage: ncd_fixture DIR"));
  const QString Dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(Dir))
    Fail(QStringLiteral("cannot create ") + Dir);

  auto Doc = std::make_unique<TDocument>();
  MakeFull(*Doc);
  if (CheckDataComplete(*Doc) != 0)
    Fail(QStringLiteral("the full document is not complete"));
  Emit(*Doc, Dir, QStringLiteral("full"), FileVersion, LeftPartAColors);
  WriteCompanion(Dir + QStringLiteral("/full.NCE"));

  FreeBlock(Doc->EnemyData[1].Speech[7].Wave);
  Emit(*Doc, Dir, QStringLiteral("incomplete"), FileVersionIncomplete, LeftPartAColors);

  ClearAllData(*Doc);
  Emit(*Doc, Dir, QStringLiteral("empty"), FileVersionIncomplete, {});

  MakeClean(*Doc);
  Emit(*Doc, Dir, QStringLiteral("clean"), FileVersion, Ramp(4, 60));

  WriteRaw(Dir + QStringLiteral("/raw"));

  const TSynthVoice &Man = SynthVoices()[0];
  const TBytes Vowels = SynthWav(SynthSamples(SynthScript(Man, "-300 a300 -200 i300 -240"), Man, 22050), 22050, 16);
  WriteFile(Dir + QStringLiteral("/vowels.wav"), Vowels);

  MakeClean(*Doc);
  TSpeechData &Said = Doc->EnemyData[0].Speech[0];
  Fill(Said.Wave, Vowels);
  TSilentMessenger Msg;
  if (NormalizeWave(Said.Wave, Msg))
    Fail(QStringLiteral("the vowels were refused"));
  ApplyFirstRowRule(Said, GetWaveTotalTime(Said.Wave));
  SetBalloon(Said, QStringLiteral("あ、い。"));
  Emit(*Doc, Dir, QStringLiteral("mouth"), FileVersion, Ramp(4, 60));
  return 0;
}

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

TMsgAnswer TRecordingMessenger::Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) {
  Shown.push_back({Kind, Text, Buttons});
  if (OnShow)
    OnShow(Shown.back());
  if (Answers.empty())
    return Buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::Cancel;
  const TMsgAnswer A = Answers.front();
  Answers.pop_front();
  return A;
}

QStringList TRecordingMessenger::Texts() const {
  QStringList L;
  for (const TShown &S : Shown)
    L << S.Text;
  return L;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> Values) {
  std::vector<uint8_t> V;
  for (int X : Values)
    V.push_back(uint8_t(X));
  return V;
}

std::vector<uint8_t> ReadFileBytes(const QString &Path) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly))
    return {};
  const QByteArray A = F.readAll();
  return std::vector<uint8_t>(A.begin(), A.end());
}

void WriteFileBytes(const QString &Path, const std::vector<uint8_t> &Data) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(F.write(reinterpret_cast<const char *>(Data.data()), qint64(Data.size())), qint64(Data.size()));
}

void FillBlock(TDataBlock &Block, const std::vector<uint8_t> &Data) {
  FreeBlock(Block);
  ASSERT_FALSE(AllocBlock(Block, int64_t(Data.size())));
  if (!Data.empty())
    std::memcpy(Block.Data, Data.data(), Data.size());
}

std::vector<uint8_t> BlockBytes(const TDataBlock &Block) {
  return std::vector<uint8_t>(Block.Data, Block.Data + Block.Size);
}

namespace {
void Put32(std::vector<uint8_t> &V, size_t At, uint32_t X) {
  for (int I = 0; I < 4; ++I)
    V[At + I] = uint8_t(X >> (8 * I));
}
void Put16(std::vector<uint8_t> &V, size_t At, uint16_t X) {
  V[At] = uint8_t(X);
  V[At + 1] = uint8_t(X >> 8);
}
} // namespace

std::vector<uint8_t> MakeBmp(int Width, int Height, int Colors, uint8_t Fill) {
  const int Stride = (Width + 3) / 4 * 4;
  const size_t Bits = 54 + 4 * size_t(Colors);
  std::vector<uint8_t> V(Bits + size_t(Stride) * Height, 0);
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
  Put32(V, 38, 2834);
  Put32(V, 42, 2834);
  Put32(V, 46, uint32_t(Colors));
  for (int I = 0; I < Colors; ++I) {
    V[54 + 4 * I] = uint8_t(I);
    V[55 + 4 * I] = uint8_t(2 * I);
    V[56 + 4 * I] = uint8_t(3 * I);
  }
  for (size_t I = Bits; I < V.size(); ++I)
    V[I] = Fill;
  return V;
}

std::vector<uint8_t> MakeRleBmp(int Width, int Height, int Colors, const std::vector<uint8_t> &Stream) {
  std::vector<uint8_t> V = MakeBmp(Width, 1, Colors);
  V.resize(54 + 4 * size_t(Colors));
  V.insert(V.end(), Stream.begin(), Stream.end());
  Put32(V, 2, uint32_t(V.size()));
  Put32(V, 22, uint32_t(Height));
  Put32(V, 30, 1);
  Put32(V, 34, uint32_t(Stream.size()));
  return V;
}

std::vector<uint8_t> MakeWav8(int Rate, const std::vector<uint8_t> &Samples) {
  std::vector<uint8_t> V(44, 0);
  std::memcpy(V.data(), "RIFF", 4);
  Put32(V, 4, uint32_t(36 + Samples.size()));
  std::memcpy(V.data() + 8, "WAVEfmt ", 8);
  Put32(V, 16, 16);
  Put16(V, 20, 1);
  Put16(V, 22, 1);
  Put32(V, 24, uint32_t(Rate));
  Put32(V, 28, uint32_t(Rate));
  Put16(V, 32, 1);
  Put16(V, 34, 8);
  std::memcpy(V.data() + 36, "data", 4);
  Put32(V, 40, uint32_t(Samples.size()));
  V.insert(V.end(), Samples.begin(), Samples.end());
  return V;
}

void MakeCompleteDocument(TDocument &Doc) {
  ClearAllData(Doc);
  std::vector<uint8_t> Voice(2000);
  for (size_t I = 0; I < Voice.size(); ++I)
    Voice[I] = uint8_t(128 + (I % 40 < 20 ? 30 : -30));
  for (int E = 0; E < 2; ++E) {
    FillBlock(Doc.EnemyData[E].InitImage, MakeBmp(304, 304, 16, uint8_t(E + 1)));
    for (int K = 6; K <= 8; ++K)
      FillBlock(Doc.EnemyData[E].Speech[K].Wave, MakeWav8(22050, Voice));
  }
  for (int I = 0; I < 3; ++I)
    FillBlock(Doc.PlayerWave[I], MakeWav8(22050, Voice));
}

std::vector<uint8_t> MakeWav(const TWavFixture &Fixture) {
  const auto Append32 = [](std::vector<uint8_t> &V, uint32_t X) {
    for (int I = 0; I < 4; ++I)
      V.push_back(uint8_t(X >> (8 * I)));
  };
  const auto Append16 = [](std::vector<uint8_t> &V, uint16_t X) {
    V.push_back(uint8_t(X));
    V.push_back(uint8_t(X >> 8));
  };
  const auto AppendChunk = [&](std::vector<uint8_t> &V, const TWavChunk &C) {
    V.insert(V.end(), C.Id.begin(), C.Id.end());
    Append32(V, uint32_t(C.Body.size()));
    V.insert(V.end(), C.Body.begin(), C.Body.end());
    if (C.Body.size() % 2)
      V.push_back(0);
  };
  const int Align = Fixture.BlockAlign >= 0 ? Fixture.BlockAlign : Fixture.Channels * Fixture.Bits / 8;
  std::vector<uint8_t> V = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const TWavChunk &C : Fixture.BeforeFmt)
    AppendChunk(V, C);
  TWavChunk Fmt{"fmt ", {}};
  Append16(Fmt.Body, Fixture.Format);
  Append16(Fmt.Body, Fixture.Channels);
  Append32(Fmt.Body, Fixture.Rate);
  Append32(Fmt.Body, uint32_t(Fixture.AvgBytes >= 0 ? Fixture.AvgBytes : int64_t(Fixture.Rate) * Align));
  Append16(Fmt.Body, uint16_t(Align));
  Append16(Fmt.Body, Fixture.Bits);
  Fmt.Body.insert(Fmt.Body.end(), Fixture.FmtExtra.begin(), Fixture.FmtExtra.end());
  AppendChunk(V, Fmt);
  for (const TWavChunk &C : Fixture.Before)
    AppendChunk(V, C);
  V.insert(V.end(), {'d', 'a', 't', 'a'});
  Append32(V, uint32_t(Fixture.DataSize >= 0 ? Fixture.DataSize : int64_t(Fixture.Samples.size())));
  V.insert(V.end(), Fixture.Samples.begin(), Fixture.Samples.end());
  if (Fixture.Samples.size() % 2 && !Fixture.After.empty())
    V.push_back(0);
  for (const TWavChunk &C : Fixture.After)
    AppendChunk(V, C);
  Put32(V, 4, uint32_t(V.size() - 8));
  return V;
}

std::vector<uint8_t> Le16(std::initializer_list<int> Values) {
  std::vector<uint8_t> V;
  for (int X : Values) {
    V.push_back(uint8_t(X & 0xFF));
    V.push_back(uint8_t((X >> 8) & 0xFF));
  }
  return V;
}

std::vector<uint8_t> ExtensibleFmtExtra(uint16_t ValidBits, uint32_t ChannelMask, uint16_t SubformatTag) {
  std::vector<uint8_t> V = {22, 0, uint8_t(ValidBits), uint8_t(ValidBits >> 8)};
  for (int I = 0; I < 4; ++I)
    V.push_back(uint8_t(ChannelMask >> (8 * I)));
  const uint8_t Guid[16] = {uint8_t(SubformatTag), uint8_t(SubformatTag >> 8), 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  V.insert(V.end(), Guid, Guid + 16);
  return V;
}

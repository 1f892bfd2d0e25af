#include "core/model/NcError.h"
#include "core/speech/uWave.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <cmath>
#include <random>

namespace {

uint32_t U32(const std::vector<uint8_t> &F, size_t At) {
  return uint32_t(F[At]) | uint32_t(F[At + 1]) << 8 | uint32_t(F[At + 2]) << 16 | uint32_t(F[At + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t> &F, size_t At) { return uint16_t(F[At] | F[At + 1] << 8); }

const QString ChannelMessage = QStringLiteral("２チャンネルを越えるデータは読み込めません。");
QString RateMessage(int KHz) {
  return QStringLiteral("他の「イエ～イ」と同じ %1kHzのサンプリングレートではありませんので読み込めません。").arg(KHz);
}

// The conversions as plainly as they can be written: 16-bit to 8-bit over the
// whole data, then the stereo mix over the result.
std::vector<uint8_t> ReferenceTo8(const std::vector<uint8_t> &In) {
  std::vector<uint8_t> Out(In.size() / 2);
  for (size_t I = 0; I < Out.size(); ++I) {
    const int S = int16_t(In[2 * I] | In[2 * I + 1] << 8);
    Out[I] = uint8_t(S / 256 + 128);
  }
  return Out;
}
std::vector<uint8_t> ReferenceMix(const std::vector<uint8_t> &In) {
  std::vector<uint8_t> Out(In.size() / 2);
  for (size_t I = 0; I < Out.size(); ++I)
    Out[I] = uint8_t((In[2 * I] + In[2 * I + 1] - 256) / 2 + 128);
  return Out;
}

std::vector<uint8_t> RandomBytes(size_t N, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::vector<uint8_t> V(N);
  for (uint8_t &B : V)
    B = uint8_t(Gen());
  // Make sure the extremes and the values around zero are there.
  const uint8_t Edges[] = {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFE};
  for (size_t I = 0; I < std::min(N, sizeof Edges); ++I)
    V[I] = Edges[I];
  return V;
}

// --- Conversions ---------------------------------------------------------------

struct TConversionCase {
  const char *Name;
  std::vector<uint8_t> Input;
  std::vector<uint8_t> Expected;
};

TWavFixture Mono8(std::vector<uint8_t> Samples, int64_t AvgBytes = -1) {
  TWavFixture S;
  S.Samples = std::move(Samples);
  S.AvgBytes = AvgBytes;
  return S;
}
TWavFixture Pcm(uint16_t Channels, uint16_t Bits, std::vector<uint8_t> Samples, int64_t AvgBytes = -1) {
  TWavFixture S;
  S.Channels = Channels;
  S.Bits = Bits;
  S.Samples = std::move(Samples);
  S.AvgBytes = AvgBytes;
  return S;
}
template <typename F> TWavFixture With(TWavFixture S, F Change) {
  Change(S);
  return S;
}

const TWavChunk Fact{"fact", {0x10, 0x27, 0, 0}};
const TWavChunk List{"LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 10, 0, 0, 0, 'L', 'a', 'v', 'f', '5', '8', '.', '7', '6', 0}};
const TWavChunk Note{"note", {'a', 'b', 'c', 'd', 'e'}};

std::vector<TConversionCase> ConversionCases() {
  const auto Stereo16 = Le16({32767, 32767, -32768, -32768, -1, 0, -257, 0, -257, -257, -769, 0, -32768, 32767, 1000, 3000});
  const std::vector<uint8_t> Stereo16Out = {255, 0, 128, 128, 127, 127, 128, 135};
  const auto Mono16 = Le16({32767, -32768, -1, 255, 256, -256, -257, 0, 1000});
  const std::vector<uint8_t> Mono16Out = {255, 0, 128, 128, 129, 127, 127, 128, 131};
  const std::vector<uint8_t> Stereo8 = {0, 0, 0, 1, 255, 255, 0, 255, 1, 0, 128, 129, 127, 128, 126, 127};
  const std::vector<uint8_t> Stereo8Out = {0, 1, 255, 128, 1, 128, 128, 127};
  const std::vector<uint8_t> Plain = {128, 0, 255, 17, 200};

  return {
      {"16-bit mono", MakeWav(Pcm(1, 16, Mono16, 44101)), MakeWav(Mono8(Mono16Out, 22050))},
      {"16-bit mono, odd data size drops the half sample",
       MakeWav(With(Pcm(1, 16, Le16({256, 512, 127})), [](TWavFixture &S) { S.DataSize = 5; })),
       MakeWav(Mono8({129, 130}, 22050))},
      {"8-bit stereo", MakeWav(Pcm(2, 8, Stereo8, 44101)), MakeWav(Mono8(Stereo8Out, 22050))},
      {"8-bit stereo, odd data size", MakeWav(Pcm(2, 8, {10, 20, 30, 40, 50})), MakeWav(Mono8({15, 35}, 22050))},
      {"16-bit stereo", MakeWav(Pcm(2, 16, Stereo16, 176403)), MakeWav(Mono8(Stereo16Out, 44100))},
      {"16-bit stereo, a sample after the last frame",
       MakeWav(Pcm(2, 16, Le16({-32768, -32768, 32767, 32767, 5000}))), MakeWav(Mono8({0, 255}, 22050))},
      {"8-bit mono stays byte for byte, chunks after the data too",
       MakeWav(With(Mono8(Plain), [](TWavFixture &S) { S.After = {List, Note}; })),
       MakeWav(With(Mono8(Plain), [](TWavFixture &S) { S.After = {List, Note}; }))},
      {"8-bit mono with a 12-byte chunk loses exactly those bytes",
       MakeWav(With(Mono8(Plain), [](TWavFixture &S) {
         S.Before = {Fact};
         S.After = {List};
       })),
       MakeWav(With(Mono8(Plain), [](TWavFixture &S) { S.After = {List}; }))},
      {"16-bit mono with a 12-byte chunk", MakeWav(With(Pcm(1, 16, Mono16), [](TWavFixture &S) {
         S.Before = {Fact};
         S.After = {Note};
       })),
       MakeWav(Mono8(Mono16Out, 22050))},
      {"8-bit mono with a LIST chunk before the data",
       MakeWav(With(Mono8(Plain), [](TWavFixture &S) {
         S.Before = {List};
         S.After = {Note};
       })),
       MakeWav(Mono8(Plain))},
      {"16-bit stereo with a LIST chunk before the data",
       MakeWav(With(Pcm(2, 16, Stereo16), [](TWavFixture &S) { S.Before = {List}; })),
       MakeWav(Mono8(Stereo16Out, 22050))},
      {"an odd-sized chunk and its pad byte before the data",
       MakeWav(With(Mono8(Plain), [](TWavFixture &S) { S.Before = {Note}; })), MakeWav(Mono8(Plain))},
      {"two 12-byte chunks are not one",
       MakeWav(With(Mono8(Plain), [](TWavFixture &S) { S.Before = {Fact, Fact}; })), MakeWav(Mono8(Plain))},
      {"an 18-byte fmt chunk, 16-bit mono",
       MakeWav(With(Pcm(1, 16, Mono16), [](TWavFixture &S) { S.FmtExtra = {0, 0}; })),
       MakeWav(Mono8(Mono16Out, 22050))},
      {"an 18-byte fmt chunk, 8-bit mono", MakeWav(With(Mono8(Plain), [](TWavFixture &S) { S.FmtExtra = {0, 0}; })),
       MakeWav(Mono8(Plain))},
      {"extensible 16-bit stereo with a fact chunk", MakeWav(With(Pcm(2, 16, Stereo16, 88200), [](TWavFixture &S) {
         S.Format = 0xFFFE;
         S.FmtExtra = ExtensibleFmtExtra(16, 3, 1);
         S.Before = {Fact};
       })),
       MakeWav(Mono8(Stereo16Out, 22050))},
      {"extensible 8-bit mono", MakeWav(With(Mono8(Plain), [](TWavFixture &S) {
         S.Format = 0xFFFE;
         S.FmtExtra = ExtensibleFmtExtra(8, 4, 1);
       })),
       MakeWav(Mono8(Plain))},
      {"a JUNK chunk before fmt", MakeWav(With(Pcm(1, 16, Mono16), [](TWavFixture &S) {
         S.BeforeFmt = {{"JUNK", std::vector<uint8_t>(28, 0)}};
       })),
       MakeWav(Mono8(Mono16Out, 22050))},
      {"the data chunk ahead of fmt", MakeWav(With(Mono8({}), [](TWavFixture &S) {
         S.BeforeFmt = {{"data", {1, 2, 3, 4}}};
       })),
       MakeWav(Mono8({1, 2, 3, 4}))},
      {"an empty data chunk, 16-bit stereo", MakeWav(Pcm(2, 16, {})), MakeWav(Mono8({}, 22050))},
  };
}

void PrintTo(const TConversionCase &C, std::ostream *OS) { *OS << C.Name; }

class WaveConversion : public ::testing::TestWithParam<TConversionCase> {};

TEST_P(WaveConversion, GivesTheCanonicalVoice) {
  const TConversionCase &C = GetParam();
  TDataBlock Block;
  FillBlock(Block, C.Input);
  TRecordingMessenger Msg;
  ASSERT_FALSE(NormalizeWave(Block, Msg)) << Msg.Texts().join(u'\n').toStdString();
  EXPECT_TRUE(Msg.Shown.empty());
  EXPECT_EQ(BlockBytes(Block), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveConversion, ::testing::ValuesIn(ConversionCases()),
                         [](const auto &Info) {
                           std::string N = Info.param.Name;
                           std::replace_if(N.begin(), N.end(), [](char Ch) { return !std::isalnum(uint8_t(Ch)); }, '_');
                           return N;
                         });

TEST(WaveConversionKernels, MatchThePlainLoopsOnRandomData) {
  for (size_t Frames : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 44101u}) {
    const auto Input = RandomBytes(4 * Frames, uint32_t(Frames));
    const auto Want = ReferenceMix(ReferenceTo8(Input));
    auto Work = Input;
    Convert16StereoTo8Mono(Work.data(), Frames);
    EXPECT_TRUE(std::equal(Want.begin(), Want.end(), Work.begin())) << Frames << " stereo frames";

    const auto WantMono = ReferenceTo8(Input);
    Work = Input;
    Convert16To8(Work.data(), WantMono.size());
    EXPECT_TRUE(std::equal(WantMono.begin(), WantMono.end(), Work.begin())) << Frames << " mono";

    const auto WantMix = ReferenceMix(Input);
    Work = Input;
    MixStereo8(Work.data(), WantMix.size());
    EXPECT_TRUE(std::equal(WantMix.begin(), WantMix.end(), Work.begin())) << Frames << " 8-bit stereo";
  }
}

TEST(WaveConversionKernels, EverySixteenBitPairMixesLikeTheTwoSteps) {
  // All high bytes against each other, with low bytes that matter for negatives.
  std::vector<uint8_t> Input;
  for (int L = 0; L < 256; ++L)
    for (int R = 0; R < 256; ++R)
      for (int Low : {0x00, 0x01, 0xFF}) {
        Input.insert(Input.end(), {uint8_t(Low), uint8_t(L), uint8_t(255 - Low), uint8_t(R)});
      }
  const auto Want = ReferenceMix(ReferenceTo8(Input));
  Convert16StereoTo8Mono(Input.data(), Want.size());
  EXPECT_TRUE(std::equal(Want.begin(), Want.end(), Input.begin()));
}

TEST(WaveNormalize, LargeSixteenBitStereoFileMatchesThePlainLoops) {
  const auto Samples = RandomBytes(4 * 30001 + 2, 7);
  TDataBlock Block;
  FillBlock(Block, MakeWav(Pcm(2, 16, Samples)));
  TRecordingMessenger Msg;
  ASSERT_FALSE(NormalizeWave(Block, Msg));
  EXPECT_EQ(BlockBytes(Block), MakeWav(Mono8(ReferenceMix(ReferenceTo8(Samples)), 22050)));
}

// --- Refusals ------------------------------------------------------------------

struct TRefusalCase {
  const char *Name;
  std::vector<uint8_t> Input;
  QString Message;
};

std::vector<uint8_t> Cut(std::vector<uint8_t> V, size_t Size) {
  V.resize(Size);
  return V;
}
std::vector<uint8_t> Poke(std::vector<uint8_t> V, size_t At, std::initializer_list<int> Bytes) {
  for (int B : Bytes)
    V[At++] = uint8_t(B);
  return V;
}

std::vector<TRefusalCase> RefusalCases() {
  const auto Four = Le16({1, 2, 3, 4, 5, 6});
  const auto Canonical = MakeWav(Pcm(1, 16, Four));
  const QString TooShort = QStringLiteral("ファイルが短すぎるので読み込めません。");
  const QString NotPcm = QStringLiteral("PCM以外の形式のデータは読み込めません。");
  const QString BadWidth = QStringLiteral("８ビットと１６ビット以外のデータは読み込めません。");
  const QString DataTooLong = QStringLiteral("データサイズがファイルの大きさを越えているので読み込めません。");
  const QString NotWave = QStringLiteral("WAVEファイルではないので読み込めません。");
  return {
      {"three channels", MakeWav(Pcm(3, 16, Four)), ChannelMessage},
      {"three channels, extensible", MakeWav(With(Pcm(3, 16, Four), [](TWavFixture &S) {
         S.Format = 0xFFFE;
         S.FmtExtra = ExtensibleFmtExtra(16, 7, 1);
       })),
       ChannelMessage},
      {"65535 channels", MakeWav(With(Pcm(1, 8, Four), [](TWavFixture &S) { S.Channels = 0xFFFF; })), ChannelMessage},
      {"no channel", MakeWav(With(Pcm(1, 8, Four), [](TWavFixture &S) { S.Channels = 0; })),
       QStringLiteral("チャンネル数が０のデータは読み込めません。")},
      {"24-bit", MakeWav(Pcm(1, 24, Four)), BadWidth},
      {"24-bit extensible", MakeWav(With(Pcm(2, 24, Le16({1, 2, 3, 4, 5, 6})), [](TWavFixture &S) {
         S.Format = 0xFFFE;
         S.FmtExtra = ExtensibleFmtExtra(24, 3, 1);
       })),
       BadWidth},
      {"4-bit PCM", MakeWav(With(Pcm(1, 4, Four), [](TWavFixture &S) { S.BlockAlign = 1; })), BadWidth},
      {"32-bit float", MakeWav(With(Pcm(1, 32, Four), [](TWavFixture &S) {
         S.Format = 3;
         S.FmtExtra = {0, 0};
       })),
       NotPcm},
      {"ADPCM", MakeWav(With(Pcm(1, 4, Four), [](TWavFixture &S) {
         S.Format = 0x11;
         S.BlockAlign = 256;
       })),
       NotPcm},
      {"extensible float", MakeWav(With(Pcm(1, 16, Four), [](TWavFixture &S) {
         S.Format = 0xFFFE;
         S.FmtExtra = ExtensibleFmtExtra(16, 4, 3);
       })),
       NotPcm},
      {"extensible without its extension", MakeWav(With(Pcm(1, 16, Four), [](TWavFixture &S) {
         S.Format = 0xFFFE;
         S.FmtExtra = {0, 0};
       })),
       NotPcm},
      {"block align not matching the sample width", MakeWav(With(Pcm(1, 16, Four), [](TWavFixture &S) { S.BlockAlign = 4; })),
       QStringLiteral("ブロックサイズが正しくないので読み込めません。")},
      {"empty file", {}, TooShort},
      {"eleven bytes", Cut(Canonical, 11), TooShort},
      {"cut inside the fmt chunk", Cut(Canonical, 30), TooShort},
      {"cut inside the data chunk header", Cut(Canonical, 40), TooShort},
      {"12-byte chunk layout cut before its data header", Cut(MakeWav(With(Mono8({1, 2}), [](TWavFixture &S) {
         S.Before = {Fact};
       })), 50),
       TooShort},
      {"a chunk before the data runs past the end",
       Poke(MakeWav(With(Mono8({1, 2}), [](TWavFixture &S) { S.Before = {List}; })), 40, {0xFF, 0xFF, 0, 0}), TooShort},
      {"data size larger than the bytes present", Cut(Canonical, Canonical.size() - 1), DataTooLong},
      {"data size larger, 12-byte chunk layout", Cut(MakeWav(With(Mono8({1, 2, 3, 4}), [](TWavFixture &S) {
         S.Before = {Fact};
       })), 58),
       DataTooLong},
      {"streamed file with a placeholder size", Poke(Canonical, 40, {0x00, 0xF0, 0xFF, 0x7F}), DataTooLong},
      {"data size 0xFFFFFFFF", Poke(Canonical, 40, {0xFF, 0xFF, 0xFF, 0xFF}), DataTooLong},
      {"not RIFF", Poke(Canonical, 0, {'R', 'I', 'F', 'X'}), NotWave},
      {"RIFF but not WAVE", Poke(Canonical, 8, {'A', 'V', 'I', ' '}), NotWave},
      {"no data chunk", Cut(Canonical, 36), QStringLiteral("dataチャンクがないので読み込めません。")},
      {"no fmt chunk", Poke(Canonical, 12, {'f', 'm', 't', 'x'}), QStringLiteral("fmtチャンクがないので読み込めません。")},
      {"fmt chunk of 14 bytes", MakeWav(With(Mono8({1, 2}), [](TWavFixture &S) {
         S.BeforeFmt = {{"fmt ", std::vector<uint8_t>(14, 1)}};
       })),
       QStringLiteral("fmtチャンクが短すぎるので読み込めません。")},
  };
}

void PrintTo(const TRefusalCase &C, std::ostream *OS) { *OS << C.Name; }

class WaveRefusal : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(WaveRefusal, ShowsOnePlainMessage) {
  const TRefusalCase &C = GetParam();
  TDataBlock Block;
  FillBlock(Block, C.Input);
  TRecordingMessenger Msg;
  EXPECT_TRUE(NormalizeWave(Block, Msg));
  ASSERT_EQ(Msg.Shown.size(), 1u);
  EXPECT_EQ(Msg.Shown[0].Text, C.Message);
  EXPECT_EQ(Msg.Shown[0].Kind, TMsgKind::Plain);
  EXPECT_EQ(Msg.Shown[0].Buttons, TMsgButtons::Ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveRefusal, ::testing::ValuesIn(RefusalCases()), [](const auto &Info) {
  std::string N = Info.param.Name;
  std::replace_if(N.begin(), N.end(), [](char Ch) { return !std::isalnum(uint8_t(Ch)); }, '_');
  return N;
});

TEST(WaveRate, IsTheFieldAtOffset24) {
  TDataBlock Block;
  EXPECT_EQ(GetWaveRate(Block), 0u);
  FillBlock(Block, MakeWav(With(Mono8({1}), [](TWavFixture &S) { S.Rate = 0x12345678; })));
  EXPECT_EQ(GetWaveRate(Block), 0x12345678u);
  FillBlock(Block, Cut(BlockBytes(Block), 27));
  EXPECT_EQ(GetWaveRate(Block), 0u);
}

// --- Import into a document ----------------------------------------------------

class WaveImport : public ::testing::Test {
protected:
  QTemporaryDir Dir;
  TRecordingMessenger Msg;
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>();

  QString Write(const char *Name, const std::vector<uint8_t> &Bytes) {
    const QString Path = Dir.filePath(QString::fromUtf8(Name));
    WriteFileBytes(Path, Bytes);
    return Path;
  }
};

// A voice of the given rate whose length is Ms columns plus Extra samples.
std::vector<uint8_t> VoiceOf(uint32_t Rate, int Ms, int Extra = 0) {
  std::vector<uint8_t> S(size_t(Ms) * std::max<uint32_t>(Rate / 1000, 1) + size_t(Extra));
  for (size_t I = 0; I < S.size(); ++I)
    S[I] = uint8_t(128 + (I % 50 < 25 ? 40 : -40));
  return MakeWav8(int(Rate), S);
}

struct TSpeechSnapshot {
  std::vector<uint8_t> Wave;
  uint16_t AniCount;
  std::vector<std::array<int, 5>> Rows;
  explicit TSpeechSnapshot(const TSpeechData &S) : Wave(BlockBytes(S.Wave)), AniCount(S.AniCount) {
    for (const TAniFrame &F : S.AniList)
      Rows.push_back({F.Time, F.Frame[0], F.Frame[1], F.Frame[2], F.Frame[3]});
  }
  bool operator==(const TSpeechSnapshot &) const = default;
};

TEST_F(WaveImport, RefusedFilesLeaveTheSpeechAsItWas) {
  TSpeechData &S = Doc->EnemyData[1].Speech[3];
  FillBlock(S.Wave, VoiceOf(11025, 300));
  S.AniCount = 2;
  S.AniList[0] = {100, {1, 2, 3, 4}};
  S.AniList[1] = {300, {-1, 0, 5, 6}};
  const TSpeechSnapshot Before(S);
  FillBlock(Doc->PlayerWave[2], VoiceOf(8000, 10));
  const auto PlayerBefore = BlockBytes(Doc->PlayerWave[2]);
  for (const TRefusalCase &C : RefusalCases()) {
    SCOPED_TRACE(C.Name);
    Msg.Shown.clear();
    EXPECT_FALSE(ImportEnemyWave(*Doc, 1, 3, Write("refused.wav", C.Input), Msg));
    EXPECT_EQ(Msg.Texts(), QStringList{C.Message});
    EXPECT_TRUE(TSpeechSnapshot(S) == Before);
    Msg.Shown.clear();
    EXPECT_FALSE(ImportPlayerWave(*Doc, 2, Write("refused.wav", C.Input), Msg));
    EXPECT_EQ(Msg.Texts(), QStringList{C.Message});
    EXPECT_EQ(BlockBytes(Doc->PlayerWave[2]), PlayerBefore);
  }
}

TEST_F(WaveImport, UnreadableFilesRaiseAndChangeNothing) {
  TSpeechData &S = Doc->EnemyData[0].Speech[0];
  FillBlock(S.Wave, VoiceOf(22050, 100));
  const TSpeechSnapshot Before(S);
  for (const QString &Path : {Dir.filePath(QStringLiteral("missing.wav")), Dir.path()}) {
    EXPECT_THROW(ImportEnemyWave(*Doc, 0, 0, Path, Msg), ENcError) << Path.toStdString();
    EXPECT_THROW(LoadWaveFile(S.Wave, Path), ENcError);
    EXPECT_TRUE(TSpeechSnapshot(S) == Before);
  }
  EXPECT_TRUE(Msg.Shown.empty());
}

TEST_F(WaveImport, LoadWaveFileReplacesTheBlockWithTheFileBytes) {
  TDataBlock Block;
  FillBlock(Block, std::vector<uint8_t>(5000, 9));
  const auto Bytes = RandomBytes(777, 3);
  LoadWaveFile(Block, Write("any.bin", Bytes));
  EXPECT_EQ(BlockBytes(Block), Bytes);
  LoadWaveFile(Block, Write("empty.bin", {}));
  EXPECT_TRUE(Block.IsEmpty());
}

constexpr int64_t NoVoice = -1;

struct TRateCase {
  const char *Name;
  bool Player;
  int Enemy;  // unused for the player
  int Target; // speech, or player voice
  int64_t Left6, Right6, Player0; // NoVoice, or a voice of that rate (0 = rate field 0)
  uint32_t FileRate;
  int RefusedKHz; // 0: accepted
};

const TRateCase RateCases[] = {
    {"right yeah against the left one", false, 1, 6, 22050, NoVoice, NoVoice, 11025, 22},
    {"right yeah at the left one's rate", false, 1, 6, 22050, NoVoice, NoVoice, 22050, 0},
    {"right yeah, left empty: the player's voice counts", false, 1, 6, NoVoice, NoVoice, 22050, 11025, 22},
    {"right yeah, left empty, player's rate", false, 1, 6, NoVoice, NoVoice, 22050, 22050, 0},
    {"right yeah, nothing to compare with", false, 1, 6, NoVoice, NoVoice, NoVoice, 11025, 0},
    {"right yeah, the left one comes before the player", false, 1, 6, 44100, NoVoice, 11025, 11025, 44},
    {"right yeah replacing itself", false, 1, 6, NoVoice, 22050, NoVoice, 11025, 0},
    {"left yeah against the right one", false, 0, 6, NoVoice, 8000, 22050, 22050, 8},
    {"left yeah, a rate field of 0 is no rate", false, 0, 6, NoVoice, 0, 22050, 11025, 22},
    {"exact rate, not kHz", false, 0, 6, NoVoice, 22050, NoVoice, 22000, 22},
    {"another speech takes any rate", false, 0, 5, 22050, 22050, 22050, 11025, 0},
    {"speech 7 of the right takes any rate", false, 1, 7, 22050, 22050, 22050, 11025, 0},
    {"player yeah against the left one", true, 0, 0, 22050, 11025, NoVoice, 11025, 22},
    {"player yeah, left empty: the right one counts", true, 0, 0, NoVoice, 8000, NoVoice, 11025, 8},
    {"player yeah, a rate field of 0 is no rate", true, 0, 0, 0, 48000, NoVoice, 11025, 48},
    {"player yeah at the left one's rate", true, 0, 0, 22050, 11025, NoVoice, 22050, 0},
    {"player yeah replacing itself", true, 0, 0, NoVoice, NoVoice, 22050, 11025, 0},
    {"player call word takes any rate", true, 0, 1, 22050, 22050, 22050, 11025, 0},
    {"player miss voice takes any rate", true, 0, 3, 22050, 22050, 22050, 11025, 0},
};

TEST_F(WaveImport, YeahVoicesShareOneRate) {
  for (const TRateCase &C : RateCases) {
    SCOPED_TRACE(C.Name);
    ClearAllData(*Doc);
    Msg.Shown.clear();
    const auto Set = [](TDataBlock &B, int64_t Rate) {
      if (Rate != NoVoice)
        FillBlock(B, VoiceOf(uint32_t(Rate), 50));
    };
    Set(Doc->EnemyData[0].Speech[6].Wave, C.Left6);
    Set(Doc->EnemyData[1].Speech[6].Wave, C.Right6);
    Set(Doc->PlayerWave[0], C.Player0);
    TDataBlock &Target = C.Player ? Doc->PlayerWave[C.Target] : Doc->EnemyData[C.Enemy].Speech[C.Target].Wave;
    const auto Before = BlockBytes(Target);
    const auto File = VoiceOf(C.FileRate, 40);
    const QString Path = Write("voice.wav", File);
    const bool Done = C.Player ? ImportPlayerWave(*Doc, C.Target, Path, Msg)
                               : ImportEnemyWave(*Doc, C.Enemy, C.Target, Path, Msg);
    if (C.RefusedKHz == 0) {
      EXPECT_TRUE(Done);
      EXPECT_TRUE(Msg.Shown.empty());
      EXPECT_EQ(BlockBytes(Target), File);
    } else {
      EXPECT_FALSE(Done);
      EXPECT_EQ(Msg.Texts(), QStringList{RateMessage(C.RefusedKHz)});
      EXPECT_EQ(BlockBytes(Target), Before);
    }
  }
}

TEST_F(WaveImport, RateIsCheckedBeforeTheChannelCount) {
  FillBlock(Doc->EnemyData[0].Speech[6].Wave, VoiceOf(22050, 10));
  const auto Three = [](uint32_t Rate) {
    return MakeWav(With(Pcm(3, 16, Le16({1, 2, 3})), [Rate](TWavFixture &S) { S.Rate = Rate; }));
  };
  EXPECT_FALSE(ImportEnemyWave(*Doc, 1, 6, Write("a.wav", Three(22050)), Msg));
  EXPECT_FALSE(ImportEnemyWave(*Doc, 1, 6, Write("b.wav", Three(11025)), Msg));
  EXPECT_EQ(Msg.Texts(), (QStringList{ChannelMessage, RateMessage(22)}));
}

TEST_F(WaveImport, RateOfANonCanonicalFileIsItsFmtChunkRate) {
  FillBlock(Doc->EnemyData[0].Speech[6].Wave, VoiceOf(22050, 10));
  const auto File = MakeWav(With(Mono8({1, 2, 3}), [](TWavFixture &S) {
    S.BeforeFmt = {{"JUNK", std::vector<uint8_t>(20, 0)}};
  }));
  EXPECT_TRUE(ImportEnemyWave(*Doc, 1, 6, Write("junk.wav", File), Msg));
  EXPECT_EQ(GetWaveRate(Doc->EnemyData[1].Speech[6].Wave), 22050u);
}

TEST_F(WaveImport, ReferenceRatesFollowTheOrderOfTheVoices) {
  FillBlock(Doc->PlayerWave[0], VoiceOf(8000, 1));
  EXPECT_EQ(EnemyWaveReferenceRate(*Doc, 0, 6), 8000u);
  FillBlock(Doc->EnemyData[1].Speech[6].Wave, VoiceOf(11025, 1));
  EXPECT_EQ(EnemyWaveReferenceRate(*Doc, 0, 6), 11025u);
  EXPECT_EQ(EnemyWaveReferenceRate(*Doc, 1, 6), 8000u);
  EXPECT_EQ(PlayerWaveReferenceRate(*Doc, 0), 11025u);
  FillBlock(Doc->EnemyData[0].Speech[6].Wave, VoiceOf(44100, 1));
  EXPECT_EQ(PlayerWaveReferenceRate(*Doc, 0), 44100u);
  for (int K = 0; K < SpeechCount; ++K)
    if (K != 6) {
      EXPECT_EQ(EnemyWaveReferenceRate(*Doc, 0, K), 0u) << K;
    }
  for (int I = 1; I < PlayerWaveCount; ++I)
    EXPECT_EQ(PlayerWaveReferenceRate(*Doc, I), 0u) << I;
  EXPECT_EQ(WaveRateMessage(22050), RateMessage(22));
  EXPECT_EQ(WaveRateMessage(999), RateMessage(0));
}

struct TRowCase {
  const char *Name;
  uint16_t AniCount;
  uint32_t Rate;
  int Ms, Extra; // voice length: Ms columns and Extra samples
  uint16_t WantCount, WantTime0;
};

const TRowCase RowCases[] = {
    {"no rows, 1001 ms", 0, 22050, 1001, 0, 1, 1020},
    {"no rows, 1000 ms", 0, 22050, 1000, 0, 1, 1000},
    {"no rows, 1000 ms and a part column", 0, 22050, 1000, 21, 1, 1000},
    {"no rows, a voice shorter than a column", 0, 44100, 0, 43, 1, 0},
    {"one row is rewritten", 1, 11025, 981, 0, 1, 1000},
    {"two rows stay", 2, 22050, 1001, 0, 2, 5000},
    {"a row time holds at most 65520", 0, 2000, 70000, 0, 1, 65520},
};

TEST_F(WaveImport, FirstRowGetsTheVoiceLength) {
  for (const TRowCase &C : RowCases) {
    SCOPED_TRACE(C.Name);
    TSpeechData &S = Doc->EnemyData[1].Speech[9];
    S.AniCount = C.AniCount;
    S.AniList[0] = {5000, {3, -2, 0, 7}};
    S.AniList[1] = {6000, {1, 1, 1, 1}};
    ASSERT_TRUE(ImportEnemyWave(*Doc, 1, 9, Write("row.wav", VoiceOf(C.Rate, C.Ms, C.Extra)), Msg));
    EXPECT_EQ(S.AniCount, C.WantCount);
    EXPECT_EQ(S.AniList[0].Time, C.WantTime0);
    EXPECT_EQ(std::vector<int8_t>(S.AniList[0].Frame, S.AniList[0].Frame + 4), (std::vector<int8_t>{3, -2, 0, 7}));
    EXPECT_EQ(S.AniList[1].Time, 6000);
  }
  EXPECT_TRUE(Msg.Shown.empty());
}

TEST(WaveFirstRow, RoundsUpToTwentyWithinTheRowTimeRange) {
  const std::pair<int32_t, uint16_t> Cases[] = {{0, 0}, {1, 20}, {19, 20}, {20, 20}, {21, 40},
                                                {65520, 65520}, {65521, 65520}, {1 << 30, 65520}};
  for (const auto &[Ms, Want] : Cases) {
    TSpeechData S;
    ApplyFirstRowRule(S, Ms);
    EXPECT_EQ(S.AniCount, 1);
    EXPECT_EQ(S.AniList[0].Time, Want) << Ms;
  }
}

TEST_F(WaveImport, PlayerImportTouchesNoSpeech) {
  ASSERT_TRUE(ImportPlayerWave(*Doc, 0, Write("p.wav", VoiceOf(22050, 1001)), Msg));
  EXPECT_EQ(GetWaveTotalTime(Doc->PlayerWave[0]), 1001);
  for (const TEnemyData &E : Doc->EnemyData)
    for (const TSpeechData &S : E.Speech)
      EXPECT_EQ(S.AniCount, 0);
}

// --- Real files from sox and espeak-ng -------------------------------------------

// A tool the test needs: a missing one skips the test (a failure under CI,
// where scripts/deps installs it); one that fails fails it.
#define REQUIRE_TOOL(Program)                                                                                          \
  if (QStandardPaths::findExecutable(QStringLiteral(Program)).isEmpty())                                               \
  GTEST_SKIP() << Program " is not installed"

testing::AssertionResult RunTool(const QString &Program, const QStringList &Args, QByteArray *Out = nullptr) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
    return testing::AssertionFailure() << Program.toStdString() << " " << Args.join(u' ').toStdString()
                                       << " failed: " << P.readAllStandardError().toStdString();
  if (Out)
    *Out = P.readAllStandardOutput();
  return testing::AssertionSuccess();
}

struct TSoxCase {
  const char *Name;
  uint32_t Rate;
  int Channels, Bits;
  const char *Encoding; // sox -e
  const char *Seconds;
  int Frames;           // Rate x Seconds
  const char *Refusal;  // null: accepted
};

const TSoxCase SoxCases[] = {
    {"16-bit stereo 22050 Hz", 22050, 2, 16, "signed-integer", "0.5", 11025, nullptr},
    {"16-bit mono 44100 Hz", 44100, 1, 16, "signed-integer", "0.25", 11025, nullptr},
    {"16-bit mono 8000 Hz", 8000, 1, 16, "signed-integer", "1", 8000, nullptr},
    {"8-bit mono 11025 Hz", 11025, 1, 8, "unsigned-integer", "0.5", 5512, nullptr},
    {"8-bit stereo 16000 Hz", 16000, 2, 8, "unsigned-integer", "0.3", 4800, nullptr},
    {"16-bit stereo 48000 Hz", 48000, 2, 16, "signed-integer", "0.1", 4800, nullptr},
    {"24-bit mono", 44100, 1, 24, "signed-integer", "0.1", 4410, "８ビットと１６ビット以外のデータは読み込めません。"},
    {"32-bit float", 22050, 1, 32, "floating-point", "0.1", 2205, "PCM以外の形式のデータは読み込めません。"},
    {"three channels", 22050, 3, 16, "signed-integer", "0.1", 2205, "２チャンネルを越えるデータは読み込めません。"},
};

TEST_F(WaveImport, FilesMadeBySox) {
  REQUIRE_TOOL("sox");
  for (const TSoxCase &C : SoxCases) {
    SCOPED_TRACE(C.Name);
    const QString Path = Dir.filePath(QStringLiteral("sox.wav"));
    QFile::remove(Path);
    ASSERT_TRUE(RunTool(QStringLiteral("sox"),
                        {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(C.Rate), QStringLiteral("-c"),
                         QString::number(C.Channels), QStringLiteral("-b"), QString::number(C.Bits),
                         QStringLiteral("-e"), QString::fromUtf8(C.Encoding), Path, QStringLiteral("synth"),
                         QString::fromUtf8(C.Seconds), QStringLiteral("sine"), QStringLiteral("300-3000")}));
    const auto File = ReadFileBytes(Path);
    Msg.Shown.clear();
    TSpeechData &S = Doc->EnemyData[0].Speech[2];
    const bool Done = ImportEnemyWave(*Doc, 0, 2, Path, Msg);
    if (C.Refusal) {
      EXPECT_FALSE(Done);
      EXPECT_EQ(Msg.Texts(), QStringList{QString::fromUtf8(C.Refusal)});
      continue;
    }
    ASSERT_TRUE(Done) << Msg.Texts().join(u'\n').toStdString();
    const auto V = BlockBytes(S.Wave);
    ASSERT_EQ(V.size(), 44u + uint32_t(C.Frames));
    EXPECT_EQ(std::memcmp(V.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32(V, 4), 36u + uint32_t(C.Frames));
    EXPECT_EQ(std::memcmp(V.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32(V, 16), 16u);
    EXPECT_EQ(U16(V, 20), 1);
    EXPECT_EQ(U16(V, 22), 1);
    EXPECT_EQ(U32(V, 24), C.Rate);
    EXPECT_EQ(U32(V, 28), C.Rate);
    EXPECT_EQ(U16(V, 32), 1);
    EXPECT_EQ(U16(V, 34), 8);
    EXPECT_EQ(std::memcmp(V.data() + 36, "data", 4), 0);
    EXPECT_EQ(U32(V, 40), uint32_t(C.Frames));
    if (C.Channels == 1 && C.Bits == 8) {
      EXPECT_EQ(V, File);
    }
    // A sweep reaches loud samples: the conversion kept the signal's scale.
    EXPECT_GT(*std::max_element(V.begin() + 44, V.end()), 200);
    EXPECT_LT(*std::min_element(V.begin() + 44, V.end()), 56);
    EXPECT_EQ(S.AniList[0].Time, (C.Frames / std::max<int>(C.Rate / 1000, 1) + 19) / 20 * 20);
  }
}

TEST_F(WaveImport, SpeechMadeByEspeakNg) {
  REQUIRE_TOOL("espeak-ng");
  const QString Path = Dir.filePath(QStringLiteral("speech.wav"));
  ASSERT_TRUE(RunTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), Path, QStringLiteral("nupo chamu")}));
  const auto File = ReadFileBytes(Path);
  ASSERT_GE(File.size(), 44u);
  ASSERT_EQ(std::memcmp(File.data() + 36, "data", 4), 0) << "espeak-ng wrote another layout";
  const uint32_t Samples = U32(File, 40) / 2;
  ASSERT_GT(Samples, 1000u);
  ASSERT_TRUE(ImportPlayerWave(*Doc, 1, Path, Msg)) << Msg.Texts().join(u'\n').toStdString();
  const auto V = BlockBytes(Doc->PlayerWave[1]);
  ASSERT_EQ(V.size(), 44u + Samples);
  EXPECT_EQ(U32(V, 24), U32(File, 24));
  EXPECT_EQ(U32(V, 28), U32(File, 28) / 2);
  EXPECT_EQ(U16(V, 32), 1);
  EXPECT_EQ(U16(V, 34), 8);
  EXPECT_EQ(U32(V, 40), Samples);
  for (uint32_t I = 0; I < Samples; I += 97) {
    const int S16 = int16_t(U16(File, 44 + 2 * I));
    ASSERT_EQ(V[44 + I], uint8_t(S16 / 256 + 128)) << I;
  }
}

TEST_F(WaveImport, StreamedSpeechFromEspeakNgIsRefused) {
  REQUIRE_TOOL("espeak-ng");
  QByteArray Out;
  ASSERT_TRUE(RunTool(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), QStringLiteral("chamu")}, &Out));
  const std::vector<uint8_t> File(Out.begin(), Out.end());
  ASSERT_GE(File.size(), 44u);
  // Written to a pipe, the header cannot know the size and claims more.
  ASSERT_GT(U32(File, 40), File.size() - 44) << "this espeak-ng writes the real size to a pipe";
  EXPECT_FALSE(ImportPlayerWave(*Doc, 1, Write("stream.wav", File), Msg));
  EXPECT_EQ(Msg.Texts(), QStringList{QStringLiteral("データサイズがファイルの大きさを越えているので読み込めません。")});
}

// --- Waveform ------------------------------------------------------------------

std::vector<uint8_t> Header(uint32_t Rate, uint16_t BlockAlign, const std::vector<uint8_t> &Samples,
                            int64_t DataSize = -1) {
  TWavFixture S;
  S.Rate = Rate;
  S.Bits = 8;
  S.BlockAlign = BlockAlign;
  S.Samples = Samples;
  S.DataSize = DataSize;
  return MakeWav(S);
}

struct TMetricsCase {
  const char *Name;
  std::vector<uint8_t> Voice;
  int32_t SamplesPerMs, Frames, TotalTime;
};

TEST(WaveMetrics, CountColumnsOfSamplesPerMs) {
  const TMetricsCase Cases[] = {
      {"22050 Hz, 44100 samples", Header(22050, 1, std::vector<uint8_t>(44100, 128)), 22, 44100, 2004},
      {"44100 Hz 16-bit", Header(44100, 2, std::vector<uint8_t>(2 * 44100 + 1, 0)), 44, 44100, 1002},
      {"11025 Hz", Header(11025, 1, std::vector<uint8_t>(11025, 0)), 11, 11025, 1002},
      {"8000 Hz", Header(8000, 1, std::vector<uint8_t>(8007, 0)), 8, 8007, 1000},
      {"fewer samples than a column", Header(22050, 1, std::vector<uint8_t>(21, 0)), 22, 21, 0},
      {"block align 4", Header(22050, 4, std::vector<uint8_t>(4 * 2205, 0)), 22, 2205, 100},
      {"block align 0 has no frames", Header(22050, 0, std::vector<uint8_t>(100, 0)), 22, 0, 0},
      {"1500 Hz: one sample a column", Header(1500, 1, std::vector<uint8_t>(300, 0)), 1, 300, 300},
      {"999 Hz: one sample a column", Header(999, 1, std::vector<uint8_t>(300, 0)), 1, 300, 300},
      {"rate 0: one sample a column", Header(0, 1, std::vector<uint8_t>(7, 0)), 1, 7, 7},
      {"data size past the end is cut", Header(2000, 1, std::vector<uint8_t>(10, 0), 1000), 2, 10, 5},
      {"a block shorter than the header", Cut(Header(8000, 1, {}), 40), 8, 0, 0},
  };
  for (const TMetricsCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    TDataBlock Voice;
    FillBlock(Voice, C.Voice);
    const TWaveMetrics M = GetWaveMetrics(Voice);
    EXPECT_TRUE(M.HasWave);
    EXPECT_EQ(M.SamplesPerMs, C.SamplesPerMs);
    EXPECT_EQ(M.Frames, C.Frames);
    EXPECT_EQ(M.TotalTime, C.TotalTime);
    EXPECT_EQ(GetWaveTotalTime(Voice), C.TotalTime);
    EXPECT_EQ(GetSamplesPerMs(Voice), C.SamplesPerMs);
    const TWaveColumns Columns(Voice);
    EXPECT_EQ(Columns.Width(), C.TotalTime);
    EXPECT_EQ(Columns.Paint(0, Columns.Width()).width(), C.TotalTime);
  }
  TDataBlock Empty;
  EXPECT_FALSE(GetWaveMetrics(Empty).HasWave);
  EXPECT_EQ(GetWaveTotalTime(Empty), 0);
  EXPECT_EQ(TWaveColumns(Empty).Width(), 0);
}

// Black pixels of an image as a set of (x, y).
std::vector<std::pair<int, int>> BlackPixels(const QImage &Image) {
  std::vector<std::pair<int, int>> V;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if ((Image.pixel(X, Y) & 0xFFFFFF) == 0)
        V.push_back({X, Y});
      else
        EXPECT_EQ(Image.pixel(X, Y) & 0xFFFFFF, 0xFFFFFFu) << X << "," << Y;
  return V;
}

QImage White(int Width, int Height = WaveImageHeight) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(Qt::white);
  return Image;
}

TEST(WaveLine, SetsEveryPixelButTheEndPoint) {
  using P = std::vector<std::pair<int, int>>;
  const struct {
    int X0, Y0, X1, Y1;
    P Want;
  } Cases[] = {
      {2, 2, 2, 2, {}},
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {3, 0, 0, 0, {{1, 0}, {2, 0}, {3, 0}}},
      {2, 5, 2, 2, {{2, 4}, {2, 5}, {2, 3}}},
      {0, 0, 1, 1, {{0, 0}}},
      {0, 10, 1, 15, {{0, 10}, {0, 11}, {0, 12}, {1, 13}, {1, 14}}},
      {1, 14, 0, 10, {{1, 14}, {1, 13}, {0, 12}, {0, 11}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
      {-2, 3, 2, 3, {{0, 3}, {1, 3}}},
  };
  for (const auto &C : Cases) {
    QImage Image = White(6, 16);
    DrawWaveLine(Image, C.X0, C.Y0, C.X1, C.Y1, qRgb(0, 0, 0));
    P Want = C.Want;
    std::sort(Want.begin(), Want.end(), [](auto A, auto B) { return std::pair(A.second, A.first) < std::pair(B.second, B.first); });
    EXPECT_EQ(BlackPixels(Image), Want) << C.X0 << "," << C.Y0 << " -> " << C.X1 << "," << C.Y1;
  }
}

// The drawing walked sample by sample over the whole bitmap, with the line
// primitive. For columns of two or more samples the branches are those of the
// editor's loop (k = 1 opens a column, k = SamplesPerMs closes it); a column
// of one sample is opened and closed by the same sample.
QImage ReferenceWaveForm(const TDataBlock &Voice) {
  const TWaveMetrics M = GetWaveMetrics(Voice);
  QImage Image = White(M.TotalTime);
  if (M.BlockAlign != 1 && M.BlockAlign != 2)
    return Image;
  const QRgb Black = qRgb(0, 0, 0);
  const uint8_t *S = Voice.Data + 44;
  int PenX = 0, PenY = 50, X = 0, K = 1, Hi = 0, Lo = 0;
  const auto LineTo = [&](int ToX, int ToY) {
    DrawWaveLine(Image, PenX, PenY, ToX, ToY, Black);
    PenX = ToX;
    PenY = ToY;
  };
  for (int I = 0; I < M.Frames; ++I) {
    const int V = M.BlockAlign == 1 ? (int(S[I]) - 128) / 3 : int16_t(S[2 * I] | S[2 * I + 1] << 8) / 700;
    const int Y = 50 - V;
    if (K == 1) {
      LineTo(X, Y);
      Hi = Lo = Y;
    } else {
      Hi = std::max(Hi, Y);
      Lo = std::min(Lo, Y);
    }
    if (K == M.SamplesPerMs) {
      LineTo(X, Hi);
      LineTo(X, Lo);
      PenX = X;
      PenY = Y;
      ++X;
      K = 0;
    }
    ++K;
  }
  return Image;
}

struct TVoiceShape {
  const char *Name;
  uint32_t Rate;
  int Bits;
  int Samples;
  int Kind; // 0 noise, 1 slow sine, 2 silence, 3 full-scale square, 4 sparse spikes
};

std::vector<uint8_t> ShapedSamples(const TVoiceShape &V, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::vector<uint8_t> Out;
  for (int I = 0; I < V.Samples; ++I) {
    double A = 0; // -1 .. 1
    switch (V.Kind) {
    case 0: A = std::uniform_real_distribution<double>(-1, 1)(Gen); break;
    case 1: A = 0.9 * std::sin(I * 0.05); break;
    case 2: A = 0; break;
    case 3: A = (I / 7) % 2 ? 1.0 : -1.0; break;
    case 4: A = Gen() % 13 == 0 ? std::uniform_real_distribution<double>(-1, 1)(Gen) : 0.01; break;
    }
    if (V.Bits == 8) {
      Out.push_back(uint8_t(std::clamp(int(std::lround(128 + 127.5 * A)), 0, 255)));
    } else {
      const int S = std::clamp(int(std::lround(32767.5 * A)), -32768, 32767);
      Out.push_back(uint8_t(S & 0xFF));
      Out.push_back(uint8_t((S >> 8) & 0xFF));
    }
  }
  return Out;
}

const TVoiceShape Shapes[] = {
    {"8-bit noise, 2 samples a column", 2000, 8, 301, 0},
    {"8-bit noise, 3 samples a column", 3999, 8, 300, 0},
    {"8-bit noise, one sample a column", 1500, 8, 250, 0},
    {"8-bit noise under 1000 Hz", 500, 8, 101, 0},
    {"8-bit sine, 22 samples a column", 22050, 8, 22 * 40 + 5, 1},
    {"8-bit silence", 8000, 8, 800, 2},
    {"8-bit full-scale square", 5000, 8, 500, 3},
    {"8-bit spikes", 4000, 8, 603, 4},
    {"16-bit noise, 2 samples a column", 2000, 16, 299, 0},
    {"16-bit noise, one sample a column", 1000, 16, 200, 0},
    {"16-bit sine, 11 samples a column", 11025, 16, 11 * 30 + 10, 1},
    {"16-bit full-scale square", 3000, 16, 300, 3},
    {"16-bit spikes", 6000, 16, 601, 4},
    {"exact columns, no tail", 4000, 16, 400, 0},
    {"8-bit noise, 16 samples a column", 16000, 8, 16 * 30 + 3, 0},
    {"8-bit noise, 44 samples a column", 44100, 8, 44 * 25 + 43, 0},
    {"8-bit spikes, 33 samples a column", 33000, 8, 33 * 30, 4},
    {"16-bit noise, 8 samples a column", 8000, 16, 8 * 30 + 1, 0},
    {"16-bit spikes, 22 samples a column", 22050, 16, 22 * 30 + 7, 4},
};

TEST(WaveColumns, PaintTheSamePixelsAsTheWholeDrawing) {
  uint32_t Seed = 1;
  for (const TVoiceShape &Shape : Shapes) {
    SCOPED_TRACE(Shape.Name);
    TDataBlock Voice;
    FillBlock(Voice, Header(Shape.Rate, uint16_t(Shape.Bits / 8), ShapedSamples(Shape, Seed++)));
    const QImage Want = ReferenceWaveForm(Voice);
    const TWaveColumns Columns(Voice);
    ASSERT_EQ(Columns.Width(), Want.width());
    ASSERT_GT(Columns.Width(), 0);
    EXPECT_EQ(Columns.Paint(0, Columns.Width()), Want.convertToFormat(QImage::Format_RGB32));
    // Any window of columns is the same part of the whole picture.
    std::mt19937 Gen(Seed);
    for (int Round = 0; Round < 20; ++Round) {
      const int First = int(Gen() % uint32_t(Columns.Width()));
      const int Count = 1 + int(Gen() % 40);
      const QImage Part = Columns.Paint(First, Count);
      ASSERT_EQ(Part.size(), QSize(Count, WaveImageHeight));
      const int Inside = std::min(Count, Columns.Width() - First);
      EXPECT_EQ(Part.copy(0, 0, Inside, WaveImageHeight), Want.copy(First, 0, Inside, WaveImageHeight))
          << First << "+" << Count;
      if (Inside < Count) {
        EXPECT_EQ(Part.copy(Inside, 0, Count - Inside, WaveImageHeight), White(Count - Inside));
      }
    }
    // A window starting left of the bitmap.
    EXPECT_EQ(Columns.Paint(-3, 5).copy(3, 0, 2, WaveImageHeight), Want.copy(0, 0, 2, WaveImageHeight));
  }
}

TEST(WaveColumns, HandWorkedTwoSampleColumns) {
  // 2000 Hz: two samples a column. Column 0 (128, 128) sits on y = 50;
  // column 1 (255, 0) spans y = 8 .. 92, and the join from (0, 50) to (1, 8)
  // puts 21 pixels (50 .. 30) into column 0 and the rest (29 .. 9) into column 1.
  TDataBlock Voice;
  FillBlock(Voice, Header(2000, 1, {128, 128, 255, 0}));
  TWaveColumns Columns(Voice);
  ASSERT_EQ(Columns.Width(), 2);
  EXPECT_EQ(std::pair(Columns.Top(0), Columns.Bottom(0)), std::pair(30, 50));
  EXPECT_EQ(std::pair(Columns.Top(1), Columns.Bottom(1)), std::pair(8, 92));

  // A flat voice draws nothing of its own: the join (0, 50) -> (1, 50) sets
  // (0, 50), and only a sample past the last column draws into column 1,
  // from (1, 50) toward (2, 8): rows 50 .. 30.
  FillBlock(Voice, Header(2000, 1, {128, 128, 128, 128}));
  Columns = TWaveColumns(Voice);
  EXPECT_EQ(std::pair(Columns.Top(0), Columns.Bottom(0)), std::pair(50, 50));
  EXPECT_GT(Columns.Top(1), Columns.Bottom(1));
  FillBlock(Voice, Header(2000, 1, {128, 128, 128, 128, 255}));
  Columns = TWaveColumns(Voice);
  EXPECT_EQ(std::pair(Columns.Top(1), Columns.Bottom(1)), std::pair(30, 50));

  // Full-scale 16-bit samples reach y = 4 and 96.
  FillBlock(Voice, Header(2000, 2, Le16({32767, -32768})));
  Columns = TWaveColumns(Voice);
  EXPECT_EQ(std::pair(Columns.Top(0), Columns.Bottom(0)), std::pair(4, 96));
}

TEST(WaveColumns, OtherBlockAlignsAreWhite) {
  TDataBlock Voice;
  FillBlock(Voice, Header(4000, 4, RandomBytes(4 * 400, 5)));
  const TWaveColumns Columns(Voice);
  ASSERT_EQ(Columns.Width(), 100);
  EXPECT_EQ(Columns.Paint(0, 100), White(100));
}

TEST(WaveColumns, CostTwoBytesAColumn) {
  TDataBlock Voice;
  FillBlock(Voice, Header(22050, 1, RandomBytes(44100, 9)));
  const TWaveColumns Columns(Voice);
  EXPECT_EQ(Columns.Width(), 2004);
  EXPECT_LE(Columns.MemoryBytes(), 2u * 2004u);
}

} // namespace

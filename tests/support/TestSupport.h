#pragma once
#include "core/model/Messenger.h"
#include "core/model/uDocument.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Records every message and answers from a script (OK when the script is empty).
class TRecordingMessenger : public TMessenger {
public:
  struct TShown {
    TMsgKind Kind;
    QString Text;
    TMsgButtons Buttons;
  };
  std::vector<TShown> Shown;
  std::deque<TMsgAnswer> Answers;
  // Runs after a message is recorded; a test makes the caller raise from here.
  std::function<void(const TShown &)> OnShow;

  TMsgAnswer Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) override;
  QStringList Texts() const;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> Values);
std::vector<uint8_t> ReadFileBytes(const QString &Path);
void WriteFileBytes(const QString &Path, const std::vector<uint8_t> &Data);
void FillBlock(TDataBlock &Block, const std::vector<uint8_t> &Data);
std::vector<uint8_t> BlockBytes(const TDataBlock &Block);

// A small 8-bit bitmap file with Colors table entries (blue = i, green = 2i, red = 3i).
std::vector<uint8_t> MakeBmp(int Width, int Height, int Colors, uint8_t Fill = 1);
// The same header and table with an RLE8 stream for pixels; Height < 0 stores top-down.
std::vector<uint8_t> MakeRleBmp(int Width, int Height, int Colors, const std::vector<uint8_t> &Stream);
// A canonical 8-bit mono WAV file of the given samples.
std::vector<uint8_t> MakeWav8(int Rate, const std::vector<uint8_t> &Samples);

// A document the game can use: both initial pictures, speeches 6..8 of both
// opponents, player voices 0..2 (plus a few optional extras).
void MakeCompleteDocument(TDocument &Doc);

// A WAV file for the import tests: any fmt fields, extra fmt bytes, chunks
// around the data chunk and a data size that need not match the samples.
struct TWavChunk {
  std::string Id; // 4 characters
  std::vector<uint8_t> Body; // an odd size gets a pad byte
};
struct TWavFixture {
  uint16_t Format = 1;
  uint16_t Channels = 1;
  uint32_t Rate = 22050;
  uint16_t Bits = 8;
  int BlockAlign = -1;             // -1: Channels * Bits / 8
  int64_t AvgBytes = -1;           // -1: Rate * block align
  std::vector<uint8_t> FmtExtra;   // after the 16 basic fmt bytes
  std::vector<TWavChunk> BeforeFmt; // between "WAVE" and fmt
  std::vector<TWavChunk> Before;   // between fmt and data
  std::vector<TWavChunk> After;    // after data
  std::vector<uint8_t> Samples;
  int64_t DataSize = -1;           // -1: Samples.size()
};
std::vector<uint8_t> MakeWav(const TWavFixture &Fixture);
// Little-endian 16-bit sample bytes.
std::vector<uint8_t> Le16(std::initializer_list<int> Values);
// The fmt bytes after the basic 16 of WAVE_FORMAT_EXTENSIBLE (cbSize 22, valid
// bits, channel mask, subformat GUID with SubformatTag in its first two bytes).
std::vector<uint8_t> ExtensibleFmtExtra(uint16_t ValidBits, uint32_t ChannelMask, uint16_t SubformatTag);

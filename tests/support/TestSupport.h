#pragma once
#include "model/Messenger.h"
#include "model/uDocument.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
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
// A canonical 8-bit mono WAV file of the given samples.
std::vector<uint8_t> MakeWav8(int Rate, const std::vector<uint8_t> &Samples);

// A document the game can use: both initial pictures, speeches 6..8 of both
// opponents, player voices 0..2 (plus a few optional extras).
void MakeCompleteDocument(TDocument &Doc);

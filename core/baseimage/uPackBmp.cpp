#include "core/baseimage/uPackBmp.h"

#include <QIODevice>

namespace {

constexpr int MaxFileName = 255;
constexpr int32_t MaxListEntries = 65535;

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

bool WriteLine(QIODevice &Text, const QByteArray &Line) {
  const QByteArray Whole = Line + "\r\n";
  return Text.write(Whole) == Whole.size();
}

} // namespace

int32_t TTextReader::ReadInt() {
  while (FPos < FText.size() && IsBlank(FText[FPos]))
    ++FPos;
  const qsizetype Start = FPos;
  while (FPos < FText.size() && !IsBlank(FText[FPos]))
    ++FPos;
  if (Start == FPos)
    return 0; // end of file
  bool Ok = false;
  const QByteArray Token = FText.mid(Start, FPos - Start);
  const int32_t Value = Token.toInt(&Ok, 10);
  if (!Ok) {
    FBad = true;
    return 0;
  }
  return Value;
}

QByteArray TTextReader::ReadRest(int MaxLen) {
  qsizetype End = FPos;
  while (End < FText.size() && FText[End] != '\n' && FText[End] != '\r')
    ++End;
  const QByteArray Line = FText.mid(FPos, std::min<qsizetype>(End - FPos, MaxLen));
  FPos = End;
  return Line;
}

bool TTextReader::ReadLn() {
  while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
    ++FPos;
  if (FPos < FText.size() && FText[FPos] == '\r')
    ++FPos;
  if (FPos < FText.size() && FText[FPos] == '\n')
    ++FPos;
  const bool Good = !FBad;
  FBad = false;
  return Good;
}

bool TBmpData::ReadFromText(TTextReader &Text) {
  BmpFileName = Text.ReadRest(MaxFileName);
  Text.ReadLn();
  int32_t Flags[4];
  for (int32_t &Flag : Flags)
    Flag = Text.ReadInt();
  if (!Text.ReadLn())
    return true;
  for (int P = 0; P < 4; ++P)
    UseParts[P] = Flags[P] != 0;
  return false;
}

bool TBmpData::WriteToText(QIODevice &Text) const {
  QByteArray Flags;
  for (int P = 0; P < 4; ++P)
    Flags += (P ? " " : "") + QByteArray(UseParts[P] ? "-1" : "0");
  return !(WriteLine(Text, BmpFileName) && WriteLine(Text, Flags));
}

bool TEnemyBmpList::ReadFromText(TTextReader &Text) {
  const int32_t N = Text.ReadInt();
  DefImageNo = Text.ReadInt();
  if (!Text.ReadLn())
    return true;
  for (TPartsRect &R : PartsRect) {
    R.Left = Text.ReadInt();
    R.Top = Text.ReadInt();
    R.Width = Text.ReadInt();
    R.Height = Text.ReadInt();
    if (!Text.ReadLn())
      return true;
  }
  // Generation counts entries in 16 bits; a larger count is damage, and the
  // end of the file would otherwise turn it into millions of empty entries.
  if (N > MaxListEntries)
    return true;
  for (int32_t K = 0; K < N; ++K) {
    auto Entry = std::make_unique<TBmpData>();
    if (Entry->ReadFromText(Text))
      return true;
    Items.push_back(std::move(Entry));
  }
  return false;
}

bool TEnemyBmpList::WriteToText(QIODevice &Text) const {
  if (!WriteLine(Text, QByteArray::number(Count()) + ' ' + QByteArray::number(DefImageNo)))
    return true;
  for (const TPartsRect &R : PartsRect) {
    const QByteArray Line = QByteArray::number(R.Left) + ' ' + QByteArray::number(R.Top) + ' ' +
                            QByteArray::number(R.Width) + ' ' + QByteArray::number(R.Height);
    if (!WriteLine(Text, Line))
      return true;
  }
  for (const auto &Entry : Items)
    if (Entry->WriteToText(Text))
      return true;
  return false;
}

void TEnemyBmpList::CopyFrom(const TEnemyBmpList &Source) {
  for (const auto &From : Source.Items) {
    auto Entry = std::make_unique<TBmpData>();
    Entry->BmpFileName = From->BmpFileName;
    std::copy(std::begin(From->UseParts), std::end(From->UseParts), Entry->UseParts);
    Items.push_back(std::move(Entry));
  }
  DefImageNo = Source.DefImageNo;
  PartsRect = Source.PartsRect;
}

TEnemyBmpLists NewEnemyBmpLists() {
  return {std::make_unique<TEnemyBmpList>(), std::make_unique<TEnemyBmpList>()};
}

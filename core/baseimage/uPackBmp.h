#pragma once
// Base image lists and their companion text file (.NCE).
#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

// Reads a text file the way the companion format wants: integers separated by
// blanks, tabs and line ends, 0 and empty at the end of the file.
class TTextReader {
public:
  explicit TTextReader(QByteArray Text) : FText(std::move(Text)) {}
  // A token that is not a decimal integer sets the error flag and reads as 0.
  int32_t ReadInt();
  // The rest of the current line (at most MaxLen bytes kept); stays on the line.
  QByteArray ReadRest(int MaxLen);
  // Skips past the next line end. Returns false (and clears it) when a token
  // of the line was bad.
  bool ReadLn();
  bool AtEnd() const { return FPos >= FText.size(); }

private:
  QByteArray FText;
  qsizetype FPos = 0;
  bool FBad = false;
};

struct TBmpData {
  QByteArray BmpFileName; // bytes of the path as the system spells it, at most 255
  std::unique_ptr<QImage> Bitmap;
  bool UseParts[4] = {false, false, false, false};

  // True when the entry could not be read.
  bool ReadFromText(TTextReader &Text);
  bool WriteToText(QIODevice &Text) const;
};

struct TPartsRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TPartsRect &) const = default;
};

class TEnemyBmpList {
public:
  std::vector<std::unique_ptr<TBmpData>> Items;
  int32_t DefImageNo = 0;
  std::array<TPartsRect, 4> PartsRect{};
  std::array<uint16_t, 4> FrameCount{}; // working counters of generation

  TEnemyBmpList() { Items.reserve(2); }
  // Failure flags: true = failed; what was read before a failure stays.
  bool ReadFromText(TTextReader &Text);
  bool WriteToText(QIODevice &Text) const;
  // Fills a fresh list with copies of Source's entries (no bitmaps), DefImageNo and rectangles.
  void CopyFrom(const TEnemyBmpList &Source);
  int Count() const { return int(Items.size()); }
};

using TEnemyBmpLists = std::array<std::unique_ptr<TEnemyBmpList>, 2>;
TEnemyBmpLists NewEnemyBmpLists();

// Base pictures rebuilt from a document's own pictures.
#include "core/baseimage/uGenerate.h"

#include "core/baseimage/uBaseTexts.h"
#include "core/baseimage/uBmp8.h"

#include <QDir>

#include <array>

namespace {

QString Text(const char *S) { return QString::fromUtf8(S); }

QImage ReadBlock(const TDataBlock &Block) {
  return ReadBmp8(QByteArray::fromRawData(reinterpret_cast<const char *>(Block.Data), Block.Size));
}

// Gives every colour of Strip a place in Table (appending the ones it lacks)
// and returns, for each index of Strip, the index in Table. False when the
// two together hold more than 256 colours.
bool MapColors(const QImage &Strip, QList<QRgb> &Table, std::array<uint8_t, 256> &Map) {
  Map.fill(0);
  for (int K = 0; K < Strip.colorCount(); ++K) {
    const QRgb C = Strip.color(K) & RGB_MASK;
    qsizetype At = -1;
    for (qsizetype J = 0; J < Table.size() && At < 0; ++J)
      if ((Table[J] & RGB_MASK) == C)
        At = J;
    if (At < 0) {
      if (Table.size() >= 256)
        return false;
      At = Table.size();
      Table.append(Strip.color(K));
    }
    Map[size_t(K)] = uint8_t(At);
  }
  return true;
}

class TBaseWriter {
public:
  TBaseWriter(TEnemyBmpLists &Lists, const QString &Folder, TMessenger &Msg)
      : Lists(Lists), Folder(Folder), Msg(Msg) {}

  // True when failed. The entry is added only after its file is written.
  bool Save(int Enemy, const QImage &Picture, const QString &Name, int Part) {
    const QString Path = Folder + Name;
    const QByteArray Stored = BmpFileNameBytes(Path);
    // A cut path would name another file.
    if (Stored.isEmpty()) {
      Msg.Show(TMsgKind::Warning, Path + QStringLiteral("\r\n") + Text(BaseText::NameTooLong), TMsgButtons::Ok);
      return true;
    }
    if (!SaveBmp8File(Picture, Path)) {
      Msg.Show(TMsgKind::Error, Path + QStringLiteral("\r\n") + Text(BaseText::CannotWrite), TMsgButtons::Ok);
      return true;
    }
    auto Entry = std::make_unique<TBmpData>();
    Entry->BmpFileName = Stored;
    if (Part >= 0)
      Entry->UseParts[Part] = true;
    Lists[size_t(Enemy)]->Items.push_back(std::move(Entry));
    return false;
  }

private:
  TEnemyBmpLists &Lists;
  QString Folder;
  TMessenger &Msg;
};

} // namespace

bool MakeBaseImages(const TDocument &Doc, TEnemyBmpLists &Lists, const QString &DataFileName,
                    TMessenger &Msg) {
  const QString Folder = BaseImageFolder(DataFileName);
  QDir().mkpath(Folder); // a folder that cannot be made shows as a file that cannot be written
  TBaseWriter Writer(Lists, Folder, Msg);
  for (int I = 0; I < EnemyCount; ++I) {
    const TEnemyData &E = Doc.EnemyData[I];
    if (E.InitImage.IsEmpty())
      continue;
    const QImage Def = ReadBlock(E.InitImage);
    if (Def.isNull()) {
      Msg.Show(TMsgKind::Warning, Text(BaseText::DocPictureUnreadable), TMsgButtons::Ok);
      return true;
    }
    if (Writer.Save(I, Def, QStringLiteral("%1.BMP").arg(I), -1))
      return true;
    for (int P = 0; P < 4; ++P) {
      if (E.PartsCount[P] == 0)
        continue;
      const int L = E.PartsLeft[P], T = E.PartsTop[P], W = E.PartsWidth[P], H = E.PartsHeight[P];
      Lists[size_t(I)]->PartsRect[size_t(P)] = {L, T, W, H};
      QImage Strip;
      QList<QRgb> Table = Def.colorTable();
      std::array<uint8_t, 256> Map{};
      if (W > 0 && H > 0) {
        Strip = ReadBlock(E.PartsImage[P]);
        if (Strip.isNull() || !MapColors(Strip, Table, Map)) {
          Msg.Show(TMsgKind::Warning, Text(BaseText::DocPictureUnreadable), TMsgButtons::Ok);
          return true;
        }
      }
      for (int N = 0; N < E.PartsCount[P]; ++N) {
        QImage Frame = Def.copy();
        Frame.setColorTable(Table);
        // Exact pixel copy, cut to both pictures.
        for (int Y = 0; Y < H; ++Y) {
          const int SY = Y, DY = T + Y;
          if (SY >= Strip.height() || DY < 0 || DY >= Frame.height())
            continue;
          const uchar *Src = Strip.constScanLine(SY);
          uchar *Dst = Frame.scanLine(DY);
          for (int X = 0; X < W; ++X) {
            const int64_t SX = int64_t(N) * W + X, DX = int64_t(L) + X;
            if (SX < Strip.width() && DX >= 0 && DX < Frame.width())
              Dst[DX] = Map[Src[SX]];
          }
        }
        if (Writer.Save(I, Frame, QStringLiteral("%1%2-%3.BMP").arg(I).arg(P).arg(N), P))
          return true;
      }
    }
  }
  return false;
}

#include "core/images/uDisplayPalette.h"

#include <algorithm>

void SetDisplayPalette(TDisplayPalette &Palette, const TRGBQuad *Colors, int Count) {
  Count = std::clamp(Count, 0, PaletteMax);
  Palette.palNumEntries = uint16_t(Count);
  for (int I = 0; I < Count; ++I)
    Palette.palPalEntry[I] = TPaletteEntry{Colors[I].rgbRed, Colors[I].rgbGreen, Colors[I].rgbBlue, 0};
}

QVector<QRgb> GetPalette(const TDisplayPalette &Palette) {
  QVector<QRgb> Table;
  Table.reserve(Palette.palNumEntries);
  for (int I = 0; I < Palette.palNumEntries; ++I) {
    const TPaletteEntry &E = Palette.palPalEntry[I];
    Table.push_back(qRgb(E.peRed, E.peGreen, E.peBlue));
  }
  return Table;
}

void ApplyDisplayPalette(const TDisplayPalette &Palette, bool IsPaletteDevice, QImage &Bitmap) {
  if (!IsPaletteDevice)
    return;
  const QVector<QRgb> Table = GetPalette(Palette);
  if (Table.isEmpty())
    return;
  Bitmap = Bitmap.convertToFormat(QImage::Format_Indexed8, Table, Qt::ThresholdDither);
}

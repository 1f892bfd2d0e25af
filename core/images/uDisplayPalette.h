#pragma once
// The logical palette kept for palette-based (8-bit) screens. On today's
// screens it is still filled and answered, but no bitmap receives it.
#include "core/model/uDocument.h"

#include <QImage>
#include <QVector>

struct TPaletteEntry {
  uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

struct TDisplayPalette {
  uint16_t palVersion = 0x300;
  uint16_t palNumEntries = 0;
  TPaletteEntry palPalEntry[PaletteMax];
};

// Fills the palette from a colour table (blue, green, red, reserved).
void SetDisplayPalette(TDisplayPalette &Palette, const TRGBQuad *Colors, int Count);
// The palette as colours, with as many entries as palNumEntries says.
QVector<QRgb> GetPalette(const TDisplayPalette &Palette);
// Gives Bitmap the palette on palette-based screens only.
void ApplyDisplayPalette(const TDisplayPalette &Palette, bool IsPaletteDevice, QImage &Bitmap);
// Whether a screen of this depth realises palettes.
inline bool IsPaletteDepth(int Depth) { return Depth > 0 && Depth <= 8; }

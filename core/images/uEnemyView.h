#pragma once
// Composition of the opponent view: the initial picture, the chosen frame of
// each part and the speech balloon, all by exact pixel copies.
#include "core/model/uDocument.h"

#include <QFont>
#include <QImage>
#include <QString>

constexpr int ViewSize = 304;
constexpr int FukidashiWidth = 296;
constexpr int FukidashiHeight = 25;
constexpr int FukidashiLeft = 4;
constexpr int FukidashiTop = 276;

// Decodes a picture block (a whole BMP file in memory) into 32-bit pixels.
// A null image when the block is not a picture the loader reads.
QImage DecodePicture(const TDataBlock &Block);

// Copies a W x H rectangle, cut at the edges of both images. Same format required.
void CopyRect(QImage &Dest, int DX, int DY, const QImage &Src, int SX, int SY, int W, int H);

// The picture and the parts (no balloon): Def and Parts are the decoded cache.
void ComposeEnemyView(QImage &View, const TEnemyData &Enemy, const QImage &Def, const QImage (&Parts)[4]);

// One test playback step: the whole initial picture, then frame Frame[p] of
// each part whose number is above 0, in the order A to D (a later part covers
// an earlier one). No initial picture: white, as the ordinary view.
void ComposePlayFrame(QImage &View, const TEnemyData &Enemy, const QImage &Def, const QImage (&Parts)[4],
                      const int8_t (&Frame)[4]);

// The balloon font: bold, 16 pixels high, no smoothing, like the game's.
QFont FukidashiFont();
// White box with gray right and bottom lines, the text centred on one line.
void DrawFukidashi(QImage &Bitmap, const QString &Text, const QFont &Font);
// Copies the balloon onto the view when it is wanted and the text is not empty.
void PutFukidashi(QImage &View, const QImage &Bitmap, bool IsFukidashi, const TFukidashi &Text);

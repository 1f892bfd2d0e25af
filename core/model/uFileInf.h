#pragma once
// The game data file (.NCD): a 2162-byte header with the block directory,
// then the blocks back to back.
#include "core/model/Messenger.h"
#include "core/model/uDocument.h"

#include <QString>
#include <functional>

constexpr int FileHeaderSize = 2162;
constexpr int EnemyHeaderSize = 1062;
constexpr int SpeechHeaderSize = 53;
constexpr int EnemyHeaderOffset[EnemyCount] = {38, 1100};
constexpr int16_t FileVersion = 4;
constexpr int16_t FileVersionIncomplete = -4;

// Receives the colour table whenever the reader takes the palette from a picture
// (the display palette listens here).
using TPaletteHandler = std::function<void(const TRGBQuad *Colors, int Count)>;

// True when the file was read into Doc. False, with Doc untouched, for a file
// that is not a game data file (no message) or has another version (message).
// A damaged or unreadable file raises ENcError; Doc is then untouched too.
bool LoadDataFile(TDocument &Doc, const QString &FileName, TMessenger &Msg,
                  const TPaletteHandler &OnPalette = {});

// True when the whole document was written; on failure the file is deleted
// and Error, when given, gets the reason. Shows the completeness warning (and
// writes version -4) when the game cannot use the document.
bool SaveDataFile(const TDocument &Doc, const QString &FileName, TMessenger &Msg, QString *Error = nullptr);

// 0 when complete, else the code (1..11) of the first missing item.
int CheckDataComplete(const TDocument &Doc);
QString DataCompleteMessage(int Code);
extern const char *const IncompleteSuffix;

// Takes the document palette from a picture block when none was taken yet.
void CapturePalette(TDocument &Doc, const TDataBlock &Block, const TPaletteHandler &OnPalette = {});

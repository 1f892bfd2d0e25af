#pragma once
// Frame generation: the pictures, strips, counts and rectangles of both
// opponents and the shared colour table, built from two base image lists.
#include "core/baseimage/uPackBmp.h"
#include "core/model/Messenger.h"
#include "core/model/uDocument.h"

#include <QString>

// Where generation tells what it is doing: the progress window, or nothing.
class TProgress {
public:
  virtual ~TProgress() = default;
  // Shows the text at once (and the window, when hidden).
  virtual void SetText(const QString &Text) = 0;
  virtual void Hide() = 0;
};

class TSilentProgress : public TProgress {
public:
  void SetText(const QString &) override {}
  void Hide() override {}
};

// True when failed or there was nothing to do; Doc and MainLists are then as
// they were. On success the document's pictures, parts and colour table come
// from Work, and MainLists become copies of Work (without bitmaps). Every entry
// of Work that generation reads must hold its loaded bitmap.
bool GenerateImages(TDocument &Doc, TEnemyBmpLists &MainLists, TEnemyBmpLists &Work, TMessenger &Msg,
                    TProgress &Progress);

// The stored name as text: UTF-8 when it is, else code page 932 (a companion
// file written on Windows).
QString BmpFileNameText(const QByteArray &BmpFileName);
// The stored name as a path of this system; empty when it is too long to store.
QByteArray BmpFileNameBytes(const QString &Path);

// Folder of rebuilt base pictures: beside the data file, named after it up to
// its first dot, with a trailing separator.
QString BaseImageFolder(const QString &DataFileName);

// The file an entry names: the stored path when it exists, else the same file
// name in BaseImageFolder, else beside the data file. Empty when none exists.
QString ResolveBaseBmpPath(const QByteArray &BmpFileName, const QString &DataFileName);

// Fills Work with copies of Main and loads every entry's picture. True (after
// a warning naming the entry) when a picture cannot be read.
bool LoadBaseLists(TEnemyBmpLists &Work, const TEnemyBmpLists &Main, const QString &DataFileName,
                   TMessenger &Msg);

// Writes the document's initial pictures and every frame pasted on them as
// base pictures into BaseImageFolder and appends them to the (empty) lists.
// True when failed, after a message; files and entries made before stay.
bool MakeBaseImages(const TDocument &Doc, TEnemyBmpLists &Lists, const QString &DataFileName,
                    TMessenger &Msg);

#pragma once
// A document on disk: the data file N (.NCD) and, when the base image lists
// hold entries, the companion file C (.NCE). Saving writes work files first
// (.WRK, .NCW), makes sure they are on disk, then turns the old files into
// backups (.BAK, .BKE) or deletes them, and moves the new files in place.
#include "baseimage/uPackBmp.h"
#include "model/Messenger.h"
#include "model/uFileInf.h"

#include <QString>

// Replaces (or adds) the extension of the file name part of Path; Ext has its dot.
QString ChangeFileExt(const QString &Path, const QString &Ext);

// True when the data file was read. Lists are replaced by fresh ones and the
// companion file, if any, is read into them (a failure there is reported and
// still returns true). A damaged data file raises ENcError with Doc and Lists
// untouched.
bool LoadDocument(TDocument &Doc, TEnemyBmpLists &Lists, const QString &FileName, TMessenger &Msg,
                  const TPaletteHandler &OnPalette = {});

// True when both files were written and put in place.
bool SaveDocument(const TDocument &Doc, const TEnemyBmpLists &Lists, const QString &FileName,
                  bool IsBackUp, TMessenger &Msg);

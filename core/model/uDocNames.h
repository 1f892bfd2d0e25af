#pragma once
// The files around a document N on disk, and how they are told apart.
//
// Files copied from another system often carry lower-case extensions
// ("stage1.ncd" + "stage1.nce"), so each name is found in any case of its
// extension when such a file exists, and takes the upper-case extension
// otherwise. Around a save, the old files are kept aside as N~ and C~ until
// the new pair is in place.
#include <QString>
#include <QStringList>

// Replaces (or adds) the extension of the file name part of Path; Ext has its dot.
QString ChangeFileExt(const QString &Path, const QString &Ext);

// An existing file named like Path, its extension in any case (Path itself
// preferred); Path when there is none.
QString FindAnyCase(const QString &Path);

struct TDocNames {
  QString Data;            // N
  QString Work;            // .WRK, the data file being written
  QString Companion;       // .NCE
  QString CompanionWork;   // .NCW
  QString Backup;          // .BAK
  QString CompanionBackup; // .BKE (of the companion file's name)
  QString DataAside;       // N~, the old data file while the new one moves in
  QString CompanionAside;  // C~
  // Every name but Data.
  QStringList Others() const;
};
TDocNames ResolveDocNames(const QString &DataFile);

// True for a name whose extension (any case) is one the save uses for its
// own files: saving under it would move the new data out of its own way.
bool IsOwnDocName(const QString &FileName);

// A and B are one file: the same inode when both exist, otherwise the same
// folder and names equal but for case.
bool SameFile(const QString &A, const QString &B);
// Out is the data file In, or one of In's companion, work, backup or aside files.
bool IsDocumentFile(const QString &In, const QString &Out);

// Files a save that did not finish leaves beside N: work files newer than N,
// and the aside files.
QStringList LeftOverFiles(const QString &DataFile);

#include "model/uDocFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const LoadFailed = "ファイルを読み込めませんでした。";
const char *const SaveFailed = "ファイルに保存できませんでした。";

void ShowError(TMessenger &Msg, const char *Text) {
  Msg.Show(TMsgKind::Error, QString::fromUtf8(Text), TMsgButtons::Ok);
}

// Data written but still in the page cache is lost on a crash; a rename that
// reached the disk before it would leave an empty file under the final name.
bool SyncPath(const QString &Path, bool Directory = false) {
  const int Fd = ::open(QFile::encodeName(Path).constData(), Directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (Fd < 0)
    return false;
  const bool Ok = ::fsync(Fd) == 0;
  ::close(Fd);
  return Ok;
}

void RemoveIfExists(const QString &Path) {
  if (QFileInfo::exists(Path))
    QFile::remove(Path);
}

// Moves Old out of the way of a save: to Backup when backups are on, else away.
void RetireOld(const QString &Old, const QString &Backup, bool IsBackUp) {
  if (!QFileInfo::exists(Old))
    return;
  if (IsBackUp) {
    RemoveIfExists(Backup);
    QFile::rename(Old, Backup);
  } else {
    QFile::remove(Old);
  }
}

} // namespace

QString ChangeFileExt(const QString &Path, const QString &Ext) {
  const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
  const qsizetype Dot = Path.lastIndexOf(QLatin1Char('.'));
  if (Dot > Slash)
    return Path.left(Dot) + Ext;
  return Path + Ext;
}

bool LoadDocument(TDocument &Doc, TEnemyBmpLists &Lists, const QString &FileName, TMessenger &Msg,
                  const TPaletteHandler &OnPalette) {
  if (!LoadDataFile(Doc, FileName, Msg, OnPalette))
    return false;
  Lists = NewEnemyBmpLists();
  const QString C = ChangeFileExt(FileName, QStringLiteral(".NCE"));
  if (!QFileInfo::exists(C))
    return true;
  QFile File(C);
  if (!File.open(QIODevice::ReadOnly)) {
    ShowError(Msg, LoadFailed);
    return true;
  }
  TTextReader Text(File.readAll());
  if (File.error() != QFileDevice::NoError || Lists[0]->ReadFromText(Text) || Lists[1]->ReadFromText(Text))
    ShowError(Msg, LoadFailed);
  return true;
}

bool SaveDocument(const TDocument &Doc, const TEnemyBmpLists &Lists, const QString &FileName,
                  bool IsBackUp, TMessenger &Msg) {
  if (FileName.isEmpty())
    return false;
  const QString N = FileName;
  const QString W = ChangeFileExt(N, QStringLiteral(".WRK"));
  const QString B = ChangeFileExt(N, QStringLiteral(".BAK"));
  const QString C = ChangeFileExt(N, QStringLiteral(".NCE"));
  const QString T = ChangeFileExt(N, QStringLiteral(".NCW"));
  const QString E = ChangeFileExt(C, QStringLiteral(".BKE"));
  const QString Dir = QFileInfo(N).absolutePath();
  // A name that is one of its own work or backup names, or a folder, would
  // have the save move the new data out of its own way.
  if (N == W || N == T || N == B || N == E || N == C || QFileInfo(N).isDir()) {
    ShowError(Msg, SaveFailed);
    return false;
  }

  if (!SaveDataFile(Doc, W, Msg) || !SyncPath(W)) {
    RemoveIfExists(W);
    ShowError(Msg, SaveFailed);
    return false;
  }

  const bool HasCompanion = Lists[0]->Count() > 0 || Lists[1]->Count() > 0;
  if (HasCompanion) {
    QFile Text(T);
    bool Failed = !Text.open(QIODevice::WriteOnly | QIODevice::Truncate);
    Failed = Failed || Lists[0]->WriteToText(Text) || Lists[1]->WriteToText(Text);
    Failed = Failed || !Text.flush();
    Text.close();
    Failed = Failed || Text.error() != QFileDevice::NoError || !SyncPath(T);
    if (Failed) {
      RemoveIfExists(W);
      RemoveIfExists(T);
      ShowError(Msg, SaveFailed);
      return false;
    }
  }

  RetireOld(N, B, IsBackUp);
  if (HasCompanion)
    RetireOld(C, E, IsBackUp);
  // A failed final rename leaves the new data under its work name: say so
  // rather than report a save that did not happen.
  const bool Placed = QFile::rename(W, N) && (!HasCompanion || QFile::rename(T, C));
  SyncPath(Dir, true);
  if (!Placed) {
    ShowError(Msg, SaveFailed);
    return false;
  }
  return true;
}

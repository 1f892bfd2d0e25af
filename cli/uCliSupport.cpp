#include "cli/uCliSupport.h"

#include "model/NcError.h"
#include "model/uDocFiles.h"
#include "model/uFileInf.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

void PrintOut(const QString &Text) {
  const QByteArray Bytes = Text.toUtf8();
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stdout);
}

void PrintError(const QString &Text) {
  const QByteArray Bytes = (QStringLiteral("ncdtool: ") + Text + QLatin1Char('\n')).toUtf8();
  std::fflush(stdout);
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stderr);
}

TMsgAnswer TCliMessenger::Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) {
  ++ShownCount;
  QString Line;
  if (!Subject.isEmpty())
    Line += Subject + QStringLiteral(": ");
  if (Kind == TMsgKind::Warning)
    Line += QStringLiteral("warning: ");
  else if (Kind == TMsgKind::Error) {
    Line += QStringLiteral("error: ");
    ++ErrorCount;
  }
  PrintError(Line + Text);
  switch (Buttons) {
  case TMsgButtons::Ok: return TMsgAnswer::Ok;
  case TMsgButtons::YesNo: return TMsgAnswer::No;
  case TMsgButtons::YesNoCancel: return TMsgAnswer::Cancel;
  }
  return TMsgAnswer::Cancel;
}

bool TArgs::Has(const QString &Name) const {
  for (const auto &O : Options)
    if (O.first == Name)
      return true;
  return false;
}

QString TArgs::Value(const QString &Name) const {
  QString V;
  for (const auto &O : Options)
    if (O.first == Name)
      V = O.second; // the last one given wins
  return V;
}

bool LoadOrReport(const QString &FileName, TCliMessenger &Msg, const std::function<bool()> &Load) {
  const int Before = Msg.ShownCount;
  try {
    if (Load())
      return true;
  } catch (const ENcError &E) {
    PrintError(E.Message());
    return false;
  }
  // The core says nothing for a file without the magic; another version
  // has already been reported through the messenger.
  if (Msg.ShownCount == Before)
    PrintError(FileName + QStringLiteral(": not a game data file"));
  return false;
}

bool LoadDataOrReport(TDocument &Doc, const QString &FileName) {
  TCliMessenger Msg;
  Msg.Subject = FileName;
  return LoadOrReport(FileName, Msg, [&] { return LoadDataFile(Doc, FileName, Msg); });
}

bool LoadDocumentOrReport(TDocument &Doc, TEnemyBmpLists &Lists, const QString &FileName, TCliMessenger &Msg) {
  if (!LoadOrReport(FileName, Msg, [&] { return LoadDocument(Doc, Lists, FileName, Msg); }))
    return false;
  // The editor goes on with half-read lists; a batch run would then write
  // them over the good companion file without anyone noticing.
  if (Msg.ErrorCount > 0) {
    PrintError(QStringLiteral("%1: the companion file could not be read; nothing was written")
                   .arg(FindAnyCase(ChangeFileExt(FileName, QStringLiteral(".NCE")))));
    return false;
  }
  return true;
}

bool CheckSaveTarget(const QString &FileName) {
  // The save puts its work, backup and companion files beside the data file
  // under these extensions; a data file named like one of them would be
  // moved onto itself.
  if (IsOwnDocName(FileName)) {
    PrintError(QStringLiteral("%1: the save uses .%2 for its own files; choose another extension")
                   .arg(FileName, QFileInfo(FileName).suffix()));
    return false;
  }
  // A folder in its place would be renamed away as if it were the old file.
  if (QFileInfo(FileName).isDir()) {
    PrintError(QStringLiteral("%1: is a folder").arg(FileName));
    return false;
  }
  return true;
}

void ReportLeftOvers(const QString &FileName) {
  const QStringList Found = LeftOverFiles(FileName);
  if (!Found.isEmpty())
    PrintError(QStringLiteral("%1: warning: a save that did not finish left %2 (neither read nor deleted)")
                   .arg(FileName, Found.join(QStringLiteral(", "))));
}

bool CheckNotInput(const QString &Out, const QStringList &Inputs) {
  for (const QString &In : Inputs)
    if (IsDocumentFile(In, Out)) {
      PrintError(SameFile(In, Out) ? QStringLiteral("%1: is the input file %2; nothing was written").arg(Out, In)
                                   : QStringLiteral("%1: belongs to the input file %2 (its companion, work or "
                                                    "backup file); nothing was written")
                                         .arg(Out, In));
      return false;
    }
  return true;
}

bool ReadInputFile(const QString &FileName, QByteArray &Bytes) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    PrintError(QStringLiteral("%1: cannot open: %2").arg(FileName, File.errorString()));
    return false;
  }
  Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError || (!File.isSequential() && Bytes.size() != File.size())) {
    PrintError(QStringLiteral("%1: cannot read: %2").arg(FileName, File.errorString()));
    return false;
  }
  return true;
}

bool WriteOutputFile(const QString &FileName, const char *Data, qint64 Size) {
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly)) {
    PrintError(QStringLiteral("%1: cannot create: %2").arg(FileName, File.errorString()));
    return false;
  }
  qint64 Done = 0;
  while (Done < Size) {
    const qint64 Step = File.write(Data + Done, std::min<qint64>(Size - Done, qint64(1) << 30));
    if (Step <= 0)
      break;
    Done += Step;
  }
  if (Done != Size || !File.commit()) {
    PrintError(QStringLiteral("%1: cannot write: %2").arg(FileName, File.errorString()));
    return false;
  }
  return true;
}

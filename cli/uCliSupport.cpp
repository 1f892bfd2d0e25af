#include "cli/uCliSupport.h"

#include "core/model/NcError.h"
#include "core/session/uDocFiles.h"
#include "core/model/uFileInf.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <filesystem>

void PrintOut(const QString &Text) {
  const QByteArray Bytes = Text.toUtf8();
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stdout);
}

namespace {

void PrintMessage(const char *Kind, const QString &Subject, QString Text) {
  QString Line = QStringLiteral("ncdtool: ");
  if (!Subject.isEmpty())
    Line += Subject + QStringLiteral(": ");
  Text.replace(QLatin1Char('\n'), QStringLiteral("\n  "));
  const QByteArray Bytes = (Line + QLatin1String(Kind) + QStringLiteral(": ") + Text + QLatin1Char('\n')).toUtf8();
  std::fflush(stdout);
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stderr);
}

} // namespace

void PrintError(const QString &Subject, const QString &Text) { PrintMessage("error", Subject, Text); }

void PrintWarning(const QString &Subject, const QString &Text) { PrintMessage("warning", Subject, Text); }

TMsgAnswer TCliMessenger::Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) {
  ++ShownCount;
  // Every message of the core but a warning is a refusal or a failure.
  if (Kind == TMsgKind::Warning) {
    PrintWarning(Subject, Text);
  } else {
    PrintError(Subject, Text);
    ErrorCount += Kind == TMsgKind::Error;
  }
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
    PrintError(FileName, E.Message());
    return false;
  }
  // The core says nothing for a file without the magic; another version
  // has already been reported through the messenger.
  if (Msg.ShownCount == Before)
    PrintError(FileName, QStringLiteral("not a game data file"));
  return false;
}

bool LoadDataOrReport(TDocument &Doc, const QString &FileName) {
  TCliMessenger Msg;
  Msg.Subject = FileName;
  return LoadOrReport(FileName, Msg, [&] { return LoadDataFile(Doc, FileName, Msg); });
}

bool LoadDocumentOrReport(TDocument &Doc, TEnemyBmpLists &Lists, const QString &FileName, TCliMessenger &Msg) {
  if (!LoadOrReport(FileName, Msg, [&] { return LoadDocumentPair(Doc, Lists, FileName, Msg); }))
    return false;
  // The editor goes on with half-read lists; a batch run would then write
  // them over the good companion file without anyone noticing.
  if (Msg.ErrorCount > 0) {
    PrintError(FindAnyCase(ChangeFileExt(FileName, QStringLiteral(".NCE"))),
               QStringLiteral("the companion file could not be read; nothing was written"));
    return false;
  }
  return true;
}

bool CheckSaveTarget(const QString &FileName) {
  // The save puts its work, backup and companion files beside the data file
  // under these extensions; a data file named like one of them would be
  // moved onto itself.
  if (IsOwnDocName(FileName)) {
    PrintError(FileName, QStringLiteral("the save uses .%1 for its own files; choose another extension")
                             .arg(QFileInfo(FileName).suffix()));
    return false;
  }
  // A folder in its place would be renamed away as if it were the old file.
  if (QFileInfo(FileName).isDir()) {
    PrintError(FileName, QStringLiteral("is a folder"));
    return false;
  }
  return true;
}

bool TCliDocument::Load(const QString &FileName, const QString &SaveTo) {
  if (!CheckSaveTarget(SaveTo))
    return false;
  Msg.Subject = FileName;
  return LoadDocumentOrReport(*Doc, Lists, FileName, Msg);
}

bool TCliDocument::Save(const QString &FileName, const TArgs &Args) {
  Msg.Subject = FileName;
  return SaveDocumentPair(*Doc, Lists, FileName, !Args.Has(QStringLiteral("--no-backup")), Msg);
}

void ReportLeftOvers(const QString &FileName) {
  const QStringList Found = LeftOverFiles(FileName);
  if (!Found.isEmpty())
    PrintWarning(FileName, QStringLiteral("a save that did not finish left %1 (neither read nor deleted)")
                               .arg(Found.join(QStringLiteral(", "))));
}

bool CheckNotInput(const QString &Out, const QStringList &Inputs) {
  for (const QString &In : Inputs)
    if (IsDocumentFile(In, Out)) {
      PrintError(Out, SameFile(In, Out) ? QStringLiteral("is the input file %1; nothing was written").arg(In)
                                        : QStringLiteral("belongs to the input file %1 (its companion, work or "
                                                         "backup file); nothing was written")
                                              .arg(In));
      return false;
    }
  return true;
}

bool MakeFolder(const QString &Folder) {
  std::error_code Error;
  // UTF-16 names the folder exactly on Windows, where the 8-bit code page cannot.
  std::filesystem::create_directories(std::filesystem::path(Folder.toStdU16String()), Error);
  if (!Error)
    return true;
  PrintError(Folder, QStringLiteral("cannot create the folder: %1").arg(QString::fromLocal8Bit(Error.message())));
  return false;
}

bool ReadInputFile(const QString &FileName, QByteArray &Bytes) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) {
    PrintError(FileName, QStringLiteral("cannot open: %1").arg(File.errorString()));
    return false;
  }
  Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError || (!File.isSequential() && Bytes.size() != File.size())) {
    PrintError(FileName, QStringLiteral("cannot read: %1").arg(File.errorString()));
    return false;
  }
  return true;
}

bool WriteOutputFile(const QString &FileName, const char *Data, qint64 Size) {
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly)) {
    PrintError(FileName, QStringLiteral("cannot create: %1").arg(File.errorString()));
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
    PrintError(FileName, QStringLiteral("cannot write: %1").arg(File.errorString()));
    return false;
  }
  return true;
}

// ncdtool recovery: the editor's recovery copies, without the editor.
#include "cli/uCliCommands.h"

#include "core/session/uDocFiles.h"
#include "core/model/uDocNames.h"
#include "core/session/uRecovery.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString StateName(TCopyState State) {
  switch (State) {
  case TCopyState::Good:
    return QStringLiteral("ok");
  case TCopyState::Damaged:
    return QStringLiteral("damaged");
  case TCopyState::Running:
    return QStringLiteral("running");
  }
  return QString();
}

QJsonValue OrNull(const QString &Text) { return Text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Text); }

// The folder as the system resolves it, also where its last parts do not exist yet.
QString Resolved(const QString &Folder) {
  QString Existing = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()), Rest;
  while (!QFileInfo(Existing).exists() && Existing != QLatin1String("/")) {
    Rest = QLatin1Char('/') + QFileInfo(Existing).fileName() + Rest;
    Existing = QFileInfo(Existing).path();
  }
  return QDir::cleanPath(QFileInfo(Existing).canonicalFilePath() + Rest);
}

bool IsInside(const QString &Folder, const QString &Root) {
  const QString F = Resolved(Folder), R = Resolved(Root);
  return F == R || F.startsWith(R + QLatin1Char('/'));
}

int ListCopies(const TArgs &Args, const QString &Root) {
  const QList<TRecoveryCopy> Copies = ListRecoveryCopies(Root);
  if (Args.Has(QStringLiteral("--json"))) {
    QJsonArray List;
    for (const TRecoveryCopy &C : Copies) {
      QJsonArray Files;
      for (const QString &F : {C.DataFile, C.CompanionFile})
        if (!F.isEmpty())
          Files.append(F);
      List.append(QJsonObject{
          {QStringLiteral("id"), C.Id},
          {QStringLiteral("state"), StateName(C.State)},
          {QStringLiteral("document"), OrNull(C.DocPath)},
          {QStringLiteral("time"),
           C.Time.isValid() ? QJsonValue(C.Time.toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null)},
          {QStringLiteral("pid"), C.Pid > 0 ? QJsonValue(C.Pid) : QJsonValue(QJsonValue::Null)},
          {QStringLiteral("files"), Files},
          {QStringLiteral("problem"), OrNull(C.Problem)},
      });
    }
    const QJsonObject Out{{QStringLiteral("folder"), Root}, {QStringLiteral("copies"), List}};
    PrintOut(QString::fromUtf8(QJsonDocument(Out).toJson(QJsonDocument::Indented)));
    return ExitOk;
  }
  for (const TRecoveryCopy &C : Copies) {
    const QString Time =
        C.Time.isValid() ? C.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
    const QString Document = C.DocPath.isEmpty() ? QStringLiteral("(new document)") : C.DocPath;
    PrintOut(QStringLiteral("%1\t%2\t%3\t%4\n").arg(C.Id, StateName(C.State), Time, Document));
    if (C.State == TCopyState::Damaged)
      PrintWarning(C.Folder, QStringLiteral("damaged: %1").arg(C.Problem));
  }
  return ExitOk;
}

int RestoreCopy(const TArgs &Args, const QString &Root) {
  const QString Id = Args.Files[1];
  const QString Dest = Args.Files[2];
  if (!CheckSaveTarget(Dest))
    return ExitFailed;
  const TRecoveryCopy Copy = FindRecoveryCopy(Root, Id);
  if (Copy.DataFile.isEmpty() || Copy.State == TCopyState::Damaged) {
    PrintError(Copy.Folder.isEmpty() ? Id : Copy.Folder,
               Copy.DataFile.isEmpty() ? Copy.Problem : QStringLiteral("damaged: %1").arg(Copy.Problem));
    return ExitFailed;
  }
  // The editor that owns the folder deletes everything in it.
  if (IsInside(QFileInfo(Dest).absolutePath(), Root)) {
    PrintError(Dest, QStringLiteral("is inside the recovery folder %1; choose a place outside it").arg(Root));
    return ExitFailed;
  }
  if (!CheckNotInput(Dest, {Copy.DataFile}))
    return ExitFailed;
  if (Copy.State == TCopyState::Running)
    PrintWarning(Copy.Folder, QStringLiteral("the editor that wrote this copy is still running"));

  TCliDocument D;
  QString Error;
  if (!LoadRecoveryCopy(Copy, *D.Doc, D.Lists, Error)) {
    PrintError(Copy.Folder, Error);
    return ExitFailed;
  }
  return MakeFolder(QFileInfo(Dest).path()) && D.Save(Dest, Args) ? ExitOk : ExitFailed;
}

} // namespace

int RunRecovery(const TArgs &Args) {
  const QString Action = Args.Files[0];
  const bool List = Action == QLatin1String("list");
  if (!List && Action != QLatin1String("restore"))
    throw ECliUsage{QStringLiteral("unknown action '%1' (list or restore)").arg(Action)};
  if (List && Args.Files.size() != 1)
    throw ECliUsage{QStringLiteral("list takes no further arguments")};
  if (!List && Args.Files.size() != 3)
    throw ECliUsage{QStringLiteral("restore takes ID and DEST.NCD")};
  if (List && Args.Has(QStringLiteral("--no-backup")))
    throw ECliUsage{QStringLiteral("--no-backup goes with restore")};
  if (!List && Args.Has(QStringLiteral("--json")))
    throw ECliUsage{QStringLiteral("--json goes with list")};
  const QString Root = RecoveryRoot();
  return List ? ListCopies(Args, Root) : RestoreCopy(Args, Root);
}

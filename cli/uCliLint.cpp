// ncdtool lint: what the game would show wrong, one finding a line or as JSON.
#include "cli/uCliCommands.h"

#include "core/model/uFileInf.h"
#include "core/session/uLint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

QJsonValue OrNull(int Value) { return Value < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(Value); }

QByteArray AsJson(const std::vector<TLintFinding> &Findings) {
  static const char *const Opponent[EnemyCount] = {"left", "right"};
  static const char *const Part[4] = {"A", "B", "C", "D"};
  QJsonArray List;
  for (const TLintFinding &F : Findings) {
    QJsonObject O;
    O[QLatin1String("code")] = QLatin1String(LintCodeName(F.Code));
    O[QLatin1String("opponent")] =
        F.Opponent < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(QLatin1String(Opponent[F.Opponent]));
    O[QLatin1String("speech")] = OrNull(F.Speech);
    O[QLatin1String("row")] = OrNull(F.Row);
    O[QLatin1String("part")] = F.Part < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(QLatin1String(Part[F.Part]));
    O[QLatin1String("message")] = F.Message;
    List.append(O);
  }
  return QJsonDocument(QJsonObject{{QLatin1String("findings"), List}}).toJson(QJsonDocument::Indented);
}

} // namespace

int RunLint(const TArgs &Args) {
  auto Doc = std::make_unique<TDocument>();
  if (!LoadDataOrReport(*Doc, Args.Files[0]))
    return ExitFailed;
  ReportLeftOvers(Args.Files[0]);
  const std::vector<TLintFinding> Findings = LintDocument(*Doc);
  if (Args.Has(QStringLiteral("--json"))) {
    PrintOut(QString::fromUtf8(AsJson(Findings)));
  } else {
    QString Text;
    for (const TLintFinding &F : Findings)
      Text += QStringLiteral("%1: %2: %3\n").arg(LintLocation(F), QLatin1String(LintCodeName(F.Code)), F.Message);
    PrintOut(Text);
  }
  return Findings.empty() ? ExitOk : ExitFailed;
}

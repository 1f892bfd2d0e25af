#include "core/shell/uSettings.h"

#include <QSettings>

#include <algorithm>

bool ParseFlagSetting(const QVariant &Stored, bool Default) {
  if (!Stored.isValid())
    return Default;
  const QString Text = Stored.toString();
  bool Ok = false;
  qlonglong Value = 0;
  if (Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    Value = Text.mid(2).toLongLong(&Ok, 16);
  else if (Text.startsWith(QLatin1Char('$')))
    Value = Text.mid(1).toLongLong(&Ok, 16);
  else
    Value = Text.toLongLong(&Ok, 10);
  if (!Ok)
    return Default;
  return Value != 0;
}

QSettings *OpenEditorSettings() {
  return new QSettings(QStringLiteral("Sorrelwick"), QStringLiteral("NupochamuMaker"));
}

TSettings ReadSettings(QSettings &Store) {
  TSettings S;
  S.IsBackUp = ParseFlagSetting(Store.value(QStringLiteral("IsBackUp")), true);
  S.IsFukidashi = ParseFlagSetting(Store.value(QStringLiteral("IsFukidashi")), true);
  return S;
}

void WriteSettings(QSettings &Store, const TSettings &Settings) {
  Store.setValue(QStringLiteral("IsBackUp"), QString::fromLatin1(Settings.IsBackUp ? "1" : "0"));
  Store.setValue(QStringLiteral("IsFukidashi"), QString::fromLatin1(Settings.IsFukidashi ? "1" : "0"));
  Store.sync();
}

qint64 ReadUndoBudget(QSettings &Store) {
  bool Ok = false;
  const qint64 MB = Store.value(QStringLiteral("UndoMemoryMB")).toLongLong(&Ok);
  return (Ok && MB >= 0 ? MB : 256) * 1024 * 1024;
}

int ReadRecoveryInterval(QSettings &Store) {
  bool Ok = false;
  const int Seconds = Store.value(QStringLiteral("Recovery/IntervalSeconds")).toInt(&Ok);
  if (!Ok)
    return 60;
  // Shorter would write a copy of a large document nearly all the time.
  return std::max(Seconds, 5);
}

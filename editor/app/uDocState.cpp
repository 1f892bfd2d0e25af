#include "editor/app/uDocState.h"

#include <QDir>
#include <QFileInfo>

TDocStatePanel::TDocStatePanel(QWidget *Parent) : QLabel(Parent) {
  setObjectName(QStringLiteral("Pnl_DocState"));
  setAccessibleName(QStringLiteral("ドキュメントの状態"));
  SetState(QString(), false);
}

QString TDocStatePanel::Text(const QString &FileName, bool Modified) {
  const QString Name = FileName.isEmpty() ? QStringLiteral("新規ドキュメント") : QFileInfo(FileName).fileName();
  return Modified ? Name + QStringLiteral("　変更あり") : Name;
}

void TDocStatePanel::SetState(const QString &FileName, bool Modified) {
  setText(Text(FileName, Modified));
  // The whole path where the name alone may not say which file it is.
  setToolTip(FileName.isEmpty() ? QString() : QDir::toNativeSeparators(FileName));
}

#include "editor/help/uHelp.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

// The pages live in a static library: their resource must be registered by hand.
static void InitHelpResource() { Q_INIT_RESOURCE(help); }

THelpWindow::THelpWindow(QWidget *Parent) : QDialog(Parent) {
  InitHelpResource();
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("ヘルプ"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(560, 480);
  FBrowser = new QTextBrowser(this);
  FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
  FBrowser->setOpenLinks(true);
  FBrowser->setOpenExternalLinks(false);
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FBrowser);
}

QString THelpWindow::TopicUrl(int Context) {
  const QString Page = QStringLiteral(":/help/%1.html").arg(Context);
  return QFile::exists(Page) ? QStringLiteral("qrc") + Page : QStringLiteral("qrc:/help/0.html");
}

void THelpWindow::ShowTopic(int Context) {
  FBrowser->setSource(QUrl(TopicUrl(Context)));
  show();
  raise();
  activateWindow();
}

#include "editor/help/uHelp.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

// The pages live in a static library: their resource must be registered by hand.
static void InitHelpResource() { Q_INIT_RESOURCE(help); }

THelpWindow::THelpWindow(QWidget *Parent) : QDialog(Parent), FOwner(Parent) {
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
  // A modal dialog takes the mouse and keys from every window outside it: help
  // asked for from inside one goes into it, or it could neither scroll nor
  // follow a link until the dialog closed.
  QWidget *Modal = QApplication::activeModalWidget();
  if (Modal && Modal != this && !Modal->isAncestorOf(this)) {
    if (FBorrowedBy)
      FBorrowedBy->removeEventFilter(this);
    FBorrowedBy = Modal;
    Modal->installEventFilter(this);
    MoveUnder(Modal);
  }
  FBrowser->setSource(QUrl(TopicUrl(Context)));
  show();
  raise();
  activateWindow();
}

void THelpWindow::MoveUnder(QWidget *Parent) {
  const bool Shown = isVisible();
  const QPoint At = pos();
  setParent(Parent, windowFlags());
  move(At);
  if (Shown)
    show();
}

bool THelpWindow::eventFilter(QObject *Watched, QEvent *Event) {
  // The dialog it was lent to closes (and may be deleted): back to its owner.
  if (Watched == FBorrowedBy && Event->type() == QEvent::Hide) {
    FBorrowedBy->removeEventFilter(this);
    FBorrowedBy = nullptr;
    MoveUnder(FOwner);
  }
  return QDialog::eventFilter(Watched, Event);
}

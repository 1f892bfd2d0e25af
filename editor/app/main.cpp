#include "editor/app/fAbout.h"
#include "editor/app/fmain.h"
#include "editor/app/uTranslations.h"
#include "core/images/uFonts.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>

namespace {

// For measuring start-up: the run ends as soon as the window has been painted.
class TFirstPaint : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *, QEvent *Event) override {
    if (Event->type() == QEvent::Paint)
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return false;
  }
};

void QuitAfterFirstPaint(QWidget &Window) { Window.installEventFilter(new TFirstPaint(&Window)); }

} // namespace

int main(int argc, char **argv) {
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ぬぽちゃむゲームデータエディタ"));
  QApplication::setDesktopFileName(QStringLiteral("ncedit"));
  QApplication::setWindowIcon(AppIcon());
  InstallEditorFont();
  // Windows' theme gives lists, menus and the status bar faces of their own,
  // in which the forms' Japanese text and figures would differ; this drops them.
  QApplication::setFont(QApplication::font());
  InstallQtTranslations();

  TFormMain Main;
  if (qEnvironmentVariableIsSet("NCEDIT_QUIT_AFTER_FIRST_PAINT"))
    QuitAfterFirstPaint(Main);
  Main.show();
  const QStringList Args = QApplication::arguments();
  if (Args.size() > 1)
    Main.OpenFromCommandLine(Args.at(1));
  // Work a killed editor left behind, after the file asked for (whose own
  // copies its Open has offered already).
  Main.OfferRecoveryCopies();
  return App.exec();
}

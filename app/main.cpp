#include "app/fAbout.h"
#include "app/fmain.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

int main(int argc, char **argv) {
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ぬぽちゃむゲームデータエディタ"));
  QApplication::setDesktopFileName(QStringLiteral("ncedit"));
  QApplication::setWindowIcon(AppIcon());
  // The face the forms ask for does not exist here; fontconfig knows no alias for it.
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                             {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  QFont Font(QStringLiteral("ＭＳ Ｐゴシック"));
  Font.setPixelSize(12);
  QApplication::setFont(Font);

  TFormMain Main;
  Main.show();
  const QStringList Args = QApplication::arguments();
  if (Args.size() > 1)
    Main.OpenFromCommandLine(Args.at(1));
  return App.exec();
}

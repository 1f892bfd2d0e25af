// Draws the program icon at the sizes the desktop's icon theme looks for:
// make_icons DIR writes DIR/NxN/apps/ncedit.png, and the same picture as the
// data file's icon in DIR/NxN/mimetypes.
#include "core/shell/uAppIcon.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: make_icons DIR\n", stderr);
    return 2;
  }
  const QString Root = QString::fromLocal8Bit(argv[1]);
  for (int Size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QImage Icon = DrawAppIcon(Size);
    const QString Base = QStringLiteral("%1/%2x%2/").arg(Root).arg(Size);
    for (const QString &File : {QStringLiteral("apps/ncedit.png"), QStringLiteral("mimetypes/application-x-ncedit-ncd.png")}) {
      const QString Path = Base + File;
      if (!QDir().mkpath(Path.section(QLatin1Char('/'), 0, -2)) || !Icon.save(Path, "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(Path));
        return 1;
      }
    }
  }
  return 0;
}

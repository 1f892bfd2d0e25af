#include "core/images/uFonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QStringList>

void InstallEditorFont() {
  const QString Face = QStringLiteral("ＭＳ Ｐゴシック");
  QFont::insertSubstitutions(Face, {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                    QStringLiteral("Noto Sans CJK JP")});
  QFont Font(Face);
  Font.setPixelSize(12);
  QGuiApplication::setFont(Font);
}

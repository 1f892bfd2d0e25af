#include "editor/app/uTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations() {
  auto *Translator = new QTranslator(QCoreApplication::instance());
  if (!Translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(Translator)) {
    delete Translator;
    return false;
  }
  return true;
}

#include "editor/app/uTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations() {
  // The file dialog names file types in the default locale's language,
  // whatever the system's.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  auto *Translator = new QTranslator(QCoreApplication::instance());
  if (!Translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(Translator)) {
    delete Translator;
    return false;
  }
  return true;
}

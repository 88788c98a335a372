/*
 * Makes pt_BR the default locale before looking for Qt's catalogue, so numbers and dates follow it
 * even when the catalogue is missing.
 */
#include "host/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcTranslations, "hox.host.translations")

namespace host {

bool installPortuguese(QCoreApplication& app) {
  const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  QLocale::setDefault(brazil);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The application owns the translator, because installing it does not transfer ownership and it
  // must stay alive while in use.
  auto* translator = new QTranslator(&app);
  if (!translator->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    qCWarning(lcTranslations,
              "Qt's pt_BR translations (qtbase_pt_BR.qm) not found in %s; install "
              "qt6-translations-l10n",
              qPrintable(folder));
    delete translator;
    return false;
  }
  app.installTranslator(translator);
  return true;
}

}  // namespace host

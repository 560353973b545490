/*
 * Installs Qt's catalogue first and the program's own after it, because Qt searches the translator
 * installed last before the others. Only the second one decides the return value.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcTranslations, "ostrel.translations", QtWarningMsg)

bool Translations::install(const QLocale &locale)
{
    // Qt's catalogue lives with Qt (Debian's qt6-translations-l10n); Ostrel's is built in.
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    auto *own = new QTranslator(QCoreApplication::instance());
    // Loading falls back from the full locale name to shorter ones, so de_AT can end at ostrel_de.
    // A translator that found nothing is deleted at once.
    if (!own->load(locale, QStringLiteral("ostrel"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        qCDebug(lcTranslations) << "no translation for" << locale.uiLanguages();
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    qCDebug(lcTranslations) << "texts in" << own->language();
    return true;
}

#include "style/Theme.h"

#include "model/AppPaths.h"

#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTheme, "ostrel.theme", QtWarningMsg)

void Theme::registerFonts()
{
    for (const QString &dir : AppPaths::dataDirs()) {
        const QDir fonts(dir + QLatin1String("/Fonts"));
        for (const QString &name : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
            if (QFontDatabase::addApplicationFont(fonts.filePath(name)) < 0)
                qCWarning(lcTheme) << "cannot register font" << fonts.filePath(name);
        }
    }
}

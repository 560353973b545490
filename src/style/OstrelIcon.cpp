/*
 * Takes the window icon from the theme, with the embedded SVG as fallback.
 */
#include "style/OstrelIcon.h"

#include "style/Symbols.h"

QIcon OstrelIcon::application()
{
    Symbols::ensureResources();
    return QIcon::fromTheme(QString::fromLatin1(kName), QIcon(QStringLiteral(":/ostrel/ostrel.svg")));
}

#include "style/AppIcons.h"

#include "control/AppEntry.h"
#include "control/Workspace.h"
#include "style/Symbols.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcAppIcons, "ostrel.icons", QtWarningMsg)

namespace {

QHash<QString, QIcon> &cache()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

// Outside a desktop session Qt knows no icon theme at all; the freedesktop rules then fall
// back to hicolor, and last to the pixmaps folders.
void prepareThemeLookup()
{
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                            QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QIcon::fallbackThemeName().isEmpty() ? QStringLiteral("hicolor") : QIcon::fallbackThemeName());
        QStringList fallback = QIcon::fallbackSearchPaths();
        for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("pixmaps"),
                                                            QStandardPaths::LocateDirectory))
            if (!fallback.contains(dir))
                fallback << dir;
        QIcon::setFallbackSearchPaths(fallback);
        qCInfo(lcAppIcons) << "icon theme" << QIcon::themeName() << "in" << QIcon::themeSearchPaths() << "fallback paths"
                           << fallback;
        return true;
    }();
    Q_UNUSED(done);
}

// The icon the desktop shows for an entry: its Icon= as a file or a theme name; an entry
// that names none, or a name the theme lacks, gets the theme's generic application icon.
QIcon systemIcon(const QString &entryPath)
{
    WorkspaceService *ws = Workspace::service();
    const QString name = ws ? ws->iconName(entryPath) : QString();
    prepareThemeLookup();
    QIcon icon;
    if (QDir::isAbsolutePath(name)) {
        if (QFileInfo::exists(name))
            icon = QIcon(name);
    } else if (!name.isEmpty()) {
        icon = QIcon::fromTheme(name);
    }
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull()) {
        qCInfo(lcAppIcons) << "no icon for" << entryPath << "named" << name;
        icon = Symbols::icon(QStringLiteral("app.dashed"));
    }
    return icon;
}

} // namespace

QIcon AppIcons::icon(const AppItem &item)
{
    const QString key = item.bundleID.isEmpty() ? item.path : item.bundleID;
    if (const auto it = cache().constFind(key); it != cache().constEnd())
        return *it;
    const std::optional<QString> where = AppEntry::resolvedURL(item);
    const QIcon icon = where ? systemIcon(*where) : Symbols::icon(QStringLiteral("questionmark.app.dashed"));
    cache().insert(key, icon);
    return icon;
}

void AppIcons::clearCache()
{
    cache().clear();
}

#include "style/AppIcons.h"

#include "control/AppEntry.h"
#include "control/Workspace.h"
#include "style/Symbols.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QVersionNumber>

Q_LOGGING_CATEGORY(lcAppIcons, "ostrel.icons", QtWarningMsg)

namespace {

// Themes most desktops install; icons that apps ship often live in one of them only.
const char *const kFallbackThemes[] = {"Adwaita", "breeze", "hicolor"};
const char *const kExtensions[] = {".svg", ".png", ".xpm"};

QHash<QString, QIcon> &cache()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

struct SearchPaths
{
    bool prepared = false;
    QStringList themeDirs;
    QStringList pixmapDirs;
};

SearchPaths &searchPaths()
{
    static SearchPaths paths;
    return paths;
}

QStringList locateAll(const QString &name)
{
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, name, QStandardPaths::LocateDirectory);
}

// Outside a desktop session Qt may know no icon theme at all: the desktop's choice is then
// read from the toolkits' settings, and the loose pixmaps folders are searched last.
void prepareThemeLookup()
{
    SearchPaths &paths = searchPaths();
    if (paths.prepared)
        return;
    paths.prepared = true;
    paths.themeDirs = QIcon::themeSearchPaths();
    for (const QString &dir : locateAll(QStringLiteral("icons")))
        if (!paths.themeDirs.contains(dir))
            paths.themeDirs << dir;
    QIcon::setThemeSearchPaths(paths.themeDirs);
    paths.pixmapDirs = QIcon::fallbackSearchPaths();
    for (const QString &dir : locateAll(QStringLiteral("pixmaps")))
        if (!paths.pixmapDirs.contains(dir))
            paths.pixmapDirs << dir;
    QIcon::setFallbackSearchPaths(paths.pixmapDirs);

    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor")) {
        const QString chosen = AppIcons::desktopThemeName(
            QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation));
        if (!chosen.isEmpty())
            QIcon::setThemeName(chosen);
        else if (current.isEmpty())
            QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    qCInfo(lcAppIcons) << "icon theme" << QIcon::themeName() << "in" << paths.themeDirs << "pixmaps in" << paths.pixmapDirs;
}

// A theme folder icon whose files are read only when drawn, at the size drawn. Qt's own
// engine reads every file it is given at once: every size of an icon, up to 1 MB for a 512 px
// one, kept for as long as the icon is.
class ThemeFilesEngine final : public QIconEngine
{
public:
    explicit ThemeFilesEngine(QMap<int, QString> files) : m_files(std::move(files)) {}

    QIconEngine *clone() const override { return new ThemeFilesEngine(m_files); }
    QString key() const override { return QStringLiteral("ostrel-theme-files"); }
    bool isNull() override { return m_files.isEmpty(); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int edge : m_files.keys())
            sizes << QSize(edge, edge);
        return sizes;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override { return devicePixmap(size); }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        // Up to Qt 6.7 QIcon multiplies by the scale before it asks; from 6.8 on it passes the
        // size in device-independent pixels. Which one runs is known only at run time.
        static const bool independent = QLibraryInfo::version() >= QVersionNumber(6, 8);
        return devicePixmap(independent ? (QSizeF(size) * scale).toSize() : size);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = devicePixmap((QSizeF(rect.size()) * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        const QSizeF shown = pm.deviceIndependentSize();
        painter->drawPixmap(QPointF(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2), pm);
    }

private:
    // The picture `size` device pixels large, from the smallest file at least that large.
    QPixmap devicePixmap(const QSize &size)
    {
        if (size.isEmpty())
            return {};
        QImage image;
        QString key;
        while (image.isNull()) {
            if (m_files.isEmpty())
                return {};
            // The smallest file at least as large as asked, else the largest.
            auto file = m_files.lowerBound(qMax(size.width(), size.height()));
            if (file == m_files.end())
                --file;
            key = QStringLiteral("ostrel-theme:%1@%2x%3").arg(*file).arg(size.width()).arg(size.height());
            if (QPixmap pm; QPixmapCache::find(key, &pm))
                return pm;
            image = QImageReader(*file).read();
            if (image.isNull()) // gone or broken since the lookup: the other sizes stand in
                m_files.erase(file);
        }
        if (image.size() != size)
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPixmap pm = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QMap<int, QString> m_files; // the longer edge in pixels → the file
};

// The files a theme holds for `name`, by the folders its index.theme lists. A scalable file
// stands for every size; fixed sizes are read when drawn.
QIcon fromThemeFolders(const QString &theme, const QString &name)
{
    for (const QString &root : std::as_const(searchPaths().themeDirs)) {
        const QDir dir(root + QLatin1Char('/') + theme);
        if (!dir.exists())
            continue;
        QStringList subdirs;
        const QString index = dir.filePath(QStringLiteral("index.theme"));
        if (QFileInfo::exists(index)) {
            QSettings settings(index, QSettings::IniFormat);
            subdirs = settings.value(QStringLiteral("Icon Theme/Directories")).toStringList();
            subdirs += settings.value(QStringLiteral("Icon Theme/ScaledDirectories")).toStringList();
        }
        if (subdirs.isEmpty()) { // no index: every folder two levels down ("48x48/apps")
            QDirIterator it(dir.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString sub = dir.relativeFilePath(it.next());
                if (sub.count(QLatin1Char('/')) == 1)
                    subdirs << sub;
            }
        }
        QMap<int, QString> files;
        for (const QString &sub : std::as_const(subdirs))
            for (const char *ext : kExtensions) {
                const QString file = dir.filePath(sub + QLatin1Char('/') + name + QLatin1String(ext));
                if (!QFileInfo::exists(file))
                    continue;
                if (file.endsWith(QLatin1String(".svg")))
                    return QIcon(file);
                // The header alone gives the size.
                const QSize size = QImageReader(file).size();
                if (size.isValid())
                    files.insert(qMax(size.width(), size.height()), file);
            }
        if (!files.isEmpty())
            return QIcon(new ThemeFilesEngine(std::move(files)));
    }
    return {};
}

QIcon fromPixmaps(const QString &name)
{
    for (const QString &root : std::as_const(searchPaths().pixmapDirs))
        for (const char *ext : kExtensions) {
            const QString file = root + QLatin1Char('/') + name + QLatin1String(ext);
            if (QFileInfo::exists(file))
                return QIcon(file);
        }
    return {};
}

QPointer<WorkspaceService> &watched()
{
    static QPointer<WorkspaceService> service;
    return service;
}

// The index of installed entries watches its folders; its word is the cue to look again.
void watchWorkspace()
{
    WorkspaceService *ws = Workspace::service();
    if (!ws || watched() == ws)
        return;
    watched() = ws;
    QObject::connect(ws, &WorkspaceService::installedApplicationsChanged, AppIcons::notifier(), [] {
        qCInfo(lcAppIcons) << "installed applications changed: icons are looked up again";
        AppIcons::clearCache();
        Q_EMIT AppIcons::notifier()->changed();
    });
}

// The icon the desktop shows for an entry: its Icon= as a file or a theme name; an entry
// that names none, or a name no theme has, gets the generic application icon.
QIcon systemIcon(const QString &entryPath)
{
    WorkspaceService *ws = Workspace::service();
    const QString name = ws ? ws->iconName(entryPath) : QString();
    QIcon icon = name.isEmpty() ? QIcon() : AppIcons::themed(name);
    if (icon.isNull())
        icon = AppIcons::themed(QStringLiteral("application-x-executable"));
    if (icon.isNull()) {
        qCInfo(lcAppIcons) << "no icon for" << entryPath << "named" << name;
        icon = Symbols::icon(QStringLiteral("app.dashed"));
    }
    return icon;
}

} // namespace

QIcon AppIcons::themed(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QDir::isAbsolutePath(name))
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    prepareThemeLookup();
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    for (const char *theme : kFallbackThemes) {
        if (QIcon::themeName() == QLatin1String(theme))
            continue;
        icon = fromThemeFolders(QLatin1String(theme), name);
        if (!icon.isNull())
            return icon;
    }
    return fromPixmaps(name);
}

QString AppIcons::desktopThemeName(const QStringList &configDirs)
{
    for (const QString &dir : configDirs) {
        for (const char *gtk : {"gtk-4.0", "gtk-3.0"}) {
            const QString file = dir + QLatin1Char('/') + QLatin1String(gtk) + QLatin1String("/settings.ini");
            if (!QFileInfo::exists(file))
                continue;
            const QString name = QSettings(file, QSettings::IniFormat).value(QStringLiteral("Settings/gtk-icon-theme-name")).toString();
            if (!name.isEmpty())
                return name;
        }
        const QString kde = dir + QLatin1String("/kdeglobals");
        if (QFileInfo::exists(kde)) {
            const QString name = QSettings(kde, QSettings::IniFormat).value(QStringLiteral("Icons/Theme")).toString();
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

void AppIcons::setSearchPaths(const QStringList &themeDirs, const QStringList &pixmapDirs)
{
    SearchPaths &paths = searchPaths();
    paths.prepared = true;
    paths.themeDirs = themeDirs;
    paths.pixmapDirs = pixmapDirs;
    QIcon::setThemeSearchPaths(themeDirs);
    QIcon::setFallbackSearchPaths(pixmapDirs);
    clearCache();
}

QIcon AppIcons::icon(const AppItem &item)
{
    watchWorkspace();
    const QString key = item.bundleID.isEmpty() ? item.path : item.bundleID;
    if (const auto it = cache().constFind(key); it != cache().constEnd())
        return *it;
    const std::optional<QString> where = AppEntry::resolvedURL(item);
    const QIcon icon = where ? systemIcon(*where) : Symbols::icon(QStringLiteral("questionmark.app.dashed"));
    cache().insert(key, icon);
    return icon;
}

AppIconsNotifier *AppIcons::notifier()
{
    static AppIconsNotifier *made = new AppIconsNotifier;
    return made;
}

void AppIcons::clearCache()
{
    cache().clear();
}

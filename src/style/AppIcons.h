#pragma once

#include "model/AppItem.h"

#include <QIcon>
#include <QObject>
#include <QStringList>

/// Tells views that the icons looked up so far may be wrong now.
class AppIconsNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    /// Applications were installed or removed; views ask AppIcons again.
    void changed();
};

/// The icon shown for an app entry, looked up once per entry key until the installed
/// applications change.
namespace AppIcons {

/// The entry's desktop icon, or the placeholder symbol when its app cannot be found. Keyed
/// by desktop file ID, else path; forgotten when the workspace reports that application
/// entries changed, so an app removed or installed meanwhile shows as such at once.
QIcon icon(const AppItem &item);

/// A theme icon by name: the desktop's icon theme (and what it inherits), then Adwaita,
/// breeze and hicolor, then the pixmaps folders; an absolute path is read as a file. Null
/// when none of them has it.
QIcon themed(const QString &name);

/// The icon theme the desktop chose: Qt's when its platform theme knows one, else GTK's
/// settings.ini (gtk-4.0, then gtk-3.0) or KDE's kdeglobals in `configDirs`, first found.
/// Empty when none names one.
QString desktopThemeName(const QStringList &configDirs);

/// Replaces the folders searched for icon themes and loose pixmaps (tests only).
void setSearchPaths(const QStringList &themeDirs, const QStringList &pixmapDirs);

/// Emits `changed` after the cache was emptied for a change of installed applications.
AppIconsNotifier *notifier();

/// Empties the cache (tests only).
void clearCache();

} // namespace AppIcons

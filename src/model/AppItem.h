#pragma once

#include "model/ProfileLaunch.h"
#include "model/WindowPlace.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

/// One app inside a group: a desktop entry, remembered by its desktop file ID and path.
struct AppItem
{
    enum class BrowserFamily { chromium, firefox };

    QUuid uid = QUuid::createUuid();
    QString bundleID; ///< the desktop file ID; running apps are matched by it alone
    QString path;     ///< the desktop entry file when the app was added
    QString name;     ///< the entry's name, without a trailing ".desktop"
    QList<ProfileLaunch> profileLaunches;
    bool urlsOnlyOnLaunch = false;
    /// The saved layout: where the app's windows go when its group opens, one per window in
    /// the order they appeared. Empty: wherever the desktop puts them.
    QList<WindowPlace> places;

    bool operator==(const AppItem &) const = default;

    std::optional<BrowserFamily> browserFamily() const;
    /// True for a browser that takes URLs but opens no named profiles.
    bool isOtherBrowser() const { return otherBrowsers().contains(bundleID); }

    /// The profile names of the launches: the name, else the directory, else nothing.
    QStringList profileNames() const;
    /// The name, followed by " – " and the profile names when there are any.
    QString displayName() const;

    /// Keeps the launches in the shape the entry's browser kind allows (see AppItem.cpp).
    void normalizeLaunches();

    /// An entry for the desktop entry at `path`, or nothing when the file is no application entry
    /// or its app is not installed (its TryExec program is missing).
    static std::optional<AppItem> fromBundle(const QString &path);

    /// Browser tables: identifier → candidate data folders, relative to the home folder.
    static const QHash<QString, QStringList> &chromiumSupportDirs();
    static const QHash<QString, QStringList> &firefoxSupportDirs();
    static const QSet<QString> &otherBrowsers();
};
Q_DECLARE_TYPEINFO(AppItem, Q_RELOCATABLE_TYPE);

inline size_t qHash(const AppItem &a, size_t seed = 0)
{
    return qHashMulti(seed, a.uid, a.bundleID, a.path, a.name, a.profileLaunches, a.urlsOnlyOnLaunch, a.places);
}

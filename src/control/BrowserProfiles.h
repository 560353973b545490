#pragma once

#include "control/BrowserProfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class FolderChooser;

/// Finds the profiles a Chromium- or Firefox-family browser has on this machine by reading
/// the browser's own files, never writing them. Lists are cached for the process and the
/// last one found for each browser is kept in the settings file, where it stands in when
/// the browser's folder cannot be read. Main thread only.
namespace BrowserProfiles {

/// The browser's profiles in display order: the cached list, else a fresh read of its data
/// folder, else the saved list. Possibly empty.
QList<BrowserProfile> list(const QString &bundleID);

/// Lets the user point Ostrel at the browser's data folder (for one in an unusual place).
/// True when that folder, or the folder of the browser's name inside it, held profiles;
/// their list is then saved and cached. Beeps when the chosen folder holds none.
bool requestAccess(const QString &bundleID, const QString &appName, FolderChooser &chooser);

/// Forgets every cached list, so that the next `list` reads afresh.
void clearCache();

/// One [Profile…] section of Firefox's "profiles.ini".
struct FirefoxIniProfile
{
    QString name;
    std::optional<QString> path;
    bool isRelative = true;
};

/// The profiles a Chromium "Local State" file lists, in display order; empty for a file
/// that is not understood. Reads nothing else.
QList<BrowserProfile> parseChromiumLocalState(const QByteArray &bytes);

/// The named profile sections of a Firefox "profiles.ini", in file order; nothing for
/// bytes that are not UTF-8. Reads nothing else.
std::optional<QList<FirefoxIniProfile>> parseFirefoxProfilesIni(const QByteArray &bytes);

/// The browser's data folder: the first candidate folder that exists, else the first
/// candidate; nothing for an identifier outside the browser tables.
std::optional<QString> supportFolder(const QString &bundleID);

} // namespace BrowserProfiles

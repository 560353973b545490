/*
 * Tells from the environment whether the session is GNOME's and words the two notices for a user
 * without the extension, each with uuid() filled into the command to run.
 */
#include "platform/gnome/GnomeShellExtension.h"

#include <QtGlobal>

bool GnomeShellExtension::isGnomeSession()
{
    // "GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME", …
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The dash in the prefix test lets "GNOME-Classic" through but not a longer word that merely
    // starts with GNOME. "ubuntu:GNOME" matches on its second part.
    for (const QString &d : desktops)
        if (d.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0 || d.startsWith(QLatin1String("GNOME-"), Qt::CaseInsensitive))
            return true;
    return false;
}

QString GnomeShellExtension::notEnabledReason()
{
    return QStringLiteral("the Ostrel GNOME Shell extension is not enabled: run “gnome-extensions enable %1” "
                          "(or turn Ostrel on in the Extensions app), then log out and back in")
        .arg(uuid());
}

QString GnomeShellExtension::setupText()
{
    return QStringLiteral("On GNOME, Ostrel needs its GNOME Shell extension to see your running apps and to use shortcuts. "
                          "Enable it with “gnome-extensions enable %1” or in the Extensions app, then log out and back in.")
        .arg(uuid());
}

#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

/// Where Ostrel's GNOME Shell extension answers, and what to tell a user who has not enabled it.
namespace GnomeShellExtension {

inline QString uuid() { return QStringLiteral("ostrel@tavrin.org"); }
inline QString service() { return QStringLiteral("org.tavrin.Ostrel.Shell"); }
inline QString path() { return QStringLiteral("/org/tavrin/Ostrel/Shell"); }
inline QString interface() { return QStringLiteral("org.tavrin.Ostrel.Shell1"); }

inline QDBusMessage call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service(), path(), interface(), method);
    m.setArguments(arguments);
    return m;
}

/// Whether this session is GNOME's, by XDG_CURRENT_DESKTOP.
bool isGnomeSession();

/// The notice for a user on GNOME without the extension: what it is for and how to enable it.
QString setupText();

/// Why there is no extension, with what to do about it, in a user's words.
QString notEnabledReason();

} // namespace GnomeShellExtension

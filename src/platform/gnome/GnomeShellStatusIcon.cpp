/*
 * Turns the Shell extension's StatusActivated signal on the session bus into clicked(), and asks
 * the bus whether the extension is there. The object keeps no state, so isShown() needs no
 * instance.
 */
#include "platform/gnome/GnomeShellStatusIcon.h"

#include "platform/gnome/GnomeShellExtension.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStatusIcon, "ostrel.gnome", QtWarningMsg)

GnomeShellStatusIcon::GnomeShellStatusIcon(QObject *parent) : QObject(parent)
{
    // Qt matches the sender against the name's owner: only the extension is heard.
    QDBusConnection::sessionBus().connect(GnomeShellExtension::service(), GnomeShellExtension::path(),
                                          GnomeShellExtension::interface(), QStringLiteral("StatusActivated"), this,
                                          SLOT(onActivated(uint)));
}

bool GnomeShellStatusIcon::isShown()
{
    // Without a bus connection interface() is null, which counts as not shown; so does an error
    // reply.
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(GnomeShellExtension::service());
}

void GnomeShellStatusIcon::onActivated(uint timestamp)
{
    qCInfo(lcStatusIcon) << "top-bar icon clicked at" << timestamp;
    Q_EMIT clicked();
}

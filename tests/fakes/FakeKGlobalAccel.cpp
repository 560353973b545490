/*
 * Plays the part of the KDE shortcut service on the session bus. hold() fills a table from the
 * test's thread, and handleMessage() reads it in the object's own thread, so both take the mutex.
 * press() goes the other way and broadcasts a signal from the path that getComponent reports for
 * the same component.
 */
#include "FakeKGlobalAccel.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMutexLocker>
#include <QRegularExpression>

FakeKGlobalAccel::FakeKGlobalAccel()
    : m_connectionName(QStringLiteral("fake-kglobalaccel-%1").arg(quintptr(this)))
{
    // The connection has a name of its own, so the other methods can look it up again by that
    // name.
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), m_connectionName);
    bus.registerVirtualObject(QStringLiteral("/kglobalaccel"), this);
    m_thread.start();
    moveToThread(&m_thread);
    // The service name is claimed last: whoever sees it finds the object registered and its thread
    // started.
    bus.registerService(QStringLiteral("org.kde.kglobalaccel"));
}

FakeKGlobalAccel::~FakeKGlobalAccel()
{
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(QStringLiteral("org.kde.kglobalaccel"));
    bus.unregisterObject(QStringLiteral("/kglobalaccel"));
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
}

// An object path element allows ASCII letters, digits and underscores, so other characters become
// underscores: "org.kde.konsole" gives "/component/org_kde_konsole".
QString FakeKGlobalAccel::componentPath(const QString &component)
{
    QString name = component;
    name.replace(QRegularExpression(QStringLiteral("[^a-zA-Z0-9_]")), QStringLiteral("_"));
    return QStringLiteral("/component/") + name;
}

void FakeKGlobalAccel::hold(int qtKey, const QString &component, const QString &shortcutId)
{
    QMutexLocker lock(&m_mutex);
    m_holders.insert(qtKey, {component, shortcutId, component, shortcutId});
}

void FakeKGlobalAccel::press(const QString &component, const QString &shortcutId, qint64 timestamp)
{
    QDBusMessage signal = QDBusMessage::createSignal(componentPath(component), QStringLiteral("org.kde.kglobalaccel.Component"),
                                                     QStringLiteral("globalShortcutPressed"));
    signal << component << shortcutId << timestamp;
    QDBusConnection(m_connectionName).send(signal);
}

bool FakeKGlobalAccel::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    QMutexLocker lock(&m_mutex);
    if (message.interface() != QLatin1String("org.kde.KGlobalAccel"))
        return false;
    if (message.member() == QLatin1String("action")) {
        // A key nobody holds is answered with an empty list, not an error.
        connection.send(message.createReply(m_holders.value(message.arguments().value(0).toInt())));
        return true;
    }
    if (message.member() == QLatin1String("getComponent")) {
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(componentPath(message.arguments().value(0).toString())))));
        return true;
    }
    return false;
}

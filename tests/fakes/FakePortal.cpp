/*
 * Stands in for the desktop portal on the session bus: application registration, settings, and
 * global shortcuts with their sessions and delayed responses. Calls arrive in handleMessage() on
 * the object's own thread, while the test changes settings, settles waiting binds and sends
 * activations from its thread; m_mutex guards the state they share. A client has to register, then
 * create a session, before activate() has a session to name. What was called is kept in m_log,
 * which log() hands out as a copy.
 */
#include "FakePortal.h"

#include "platform/portal/PortalShortcut.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMutexLocker>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

// The accent colour travels as one structure of three doubles. Without the begin and end calls the
// doubles would be three separate values.
QVariant accentValue(const std::array<double, 3> &rgb)
{
    QDBusArgument arg;
    arg.beginStructure();
    arg << rgb[0] << rgb[1] << rgb[2];
    arg.endStructure();
    return QVariant::fromValue(arg);
}

} // namespace

FakePortal::FakePortal(bool askUser)
    : m_connectionName(QStringLiteral("fake-portal-%1").arg(quintptr(this))), m_askUser(askUser)
{
    // Both types must be known to QtDBus before shortcut lists can be read from a call or written
    // into a response.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // Registered while still in this thread (QtDBus gives the object a helper child), then
    // moved: calls are delivered in the thread the object lives in.
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), m_connectionName);
    // SubPath also brings calls to paths below kPath here, such as Close on a session's own path.
    bus.registerVirtualObject(kPath, this, QDBusConnection::SubPath);
    m_thread.start();
    moveToThread(&m_thread);
    bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

FakePortal::~FakePortal()
{
    // The bus side is taken down before the thread stops, so no new call is routed to an event
    // loop that is ending.
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
}

FakePortal::Log FakePortal::log() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

// Builds the path a client can work out before it calls, and so listen on in time: sender ":1.42"
// with handle_token "t1" gives kPath + "/request/1_42/t1".
QString FakePortal::requestPath(const QDBusMessage &message, const QVariantMap &options) const
{
    QString sender = message.service().mid(1);
    sender.replace(u'.', u'_');
    return kPath + QStringLiteral("/request/") + sender + u'/' + options.value(QStringLiteral("handle_token")).toString();
}

// Takes no lock itself, since handleMessage(), approve() and decline() call it with m_mutex held.
// Code 0 means granted, 1 cancelled by the user.
void FakePortal::respond(const QString &requestPath, uint code, const QVariantMap &results)
{
    QDBusMessage response = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    response << code << results;
    QDBusConnection(m_connectionName).send(response);
}

bool FakePortal::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    QMutexLocker lock(&m_mutex);
    const QString sender = message.service();
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    // Any property of any interface reads as an unsigned 1, which is enough for a version query.
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
        return true;
    }
    // A sender can register once, and only before its first GlobalShortcuts call. Refused attempts
    // still show in m_log.calls, but registeredIds lists just the accepted ones.
    if (message.interface() == QLatin1String("org.freedesktop.host.portal.Registry") && member == QLatin1String("Register")) {
        m_log.calls << QStringLiteral("Register ") + args.value(0).toString();
        if (m_calledPortal.contains(sender) || m_appIdOf.contains(sender)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                     QStringLiteral("Connection already associated with an application ID")));
            return true;
        }
        m_appIdOf.insert(sender, args.value(0).toString());
        m_log.registeredIds << args.value(0).toString();
        connection.send(message.createReply());
        return true;
    }
    // Close is logged and acknowledged whatever the path, and m_lastSession stays as it was.
    if (message.interface() == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
        m_log.calls << QStringLiteral("Close");
        connection.send(message.createReply());
        return true;
    }
    if (message.interface() == kSettings && member == QLatin1String("Read")) {
        const QString group = args.value(0).toString(), key = args.value(1).toString();
        QVariant value;
        // Values from setColorScheme() and setAccent() win over the same keys in m_settings, which
        // serves as the fallback.
        if (group == kAppearance && key == QLatin1String("color-scheme") && m_colorScheme)
            value = QVariant::fromValue(*m_colorScheme);
        else if (group == kAppearance && key == QLatin1String("accent-color") && m_accent)
            value = accentValue(*m_accent);
        else
            value = m_settings.value({group, key});
        // A setting that was never given is an error reply, so a client can tell it from a value
        // such as 0.
        if (!value.isValid()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        // Read (the old call) wraps the value in a second variant.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        return true;
    }
    if (message.interface() != QLatin1String("org.freedesktop.portal.GlobalShortcuts"))
        return false;
    // Noted before the member is looked at, so even a refused CreateSession bars this sender from
    // registering later. Reading settings does not count.
    m_calledPortal.insert(sender);
    if (member == QLatin1String("CreateSession")) {
        m_log.calls << QStringLiteral("CreateSession");
        if (!m_appIdOf.contains(sender)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"),
                                                     QStringLiteral("An app id is required")));
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        const QString request = requestPath(message, options);
        // The reply with the request path goes out before the Response signal on that path, the
        // order a portal client expects.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        const QString session = kPath + QStringLiteral("/session/") + message.service().mid(1).replace(u'.', u'_') + u'/'
                                + options.value(QStringLiteral("session_handle_token")).toString();
        // Just the newest session is remembered, and activate() sends its signal for that one.
        m_lastSession = session;
        respond(request, 0, {{QStringLiteral("session_handle"), session}});
        return true;
    }
    if (member == QLatin1String("BindShortcuts")) {
        const PortalShortcuts shortcuts = qdbus_cast<PortalShortcuts>(args.value(1));
        m_log.calls << QStringLiteral("BindShortcuts %1").arg(shortcuts.size());
        const QString request = requestPath(message, qdbus_cast<QVariantMap>(args.value(3)));
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // When the user is to be asked, the client has its request path but no Response until
        // approve() or decline(). The whole message is kept because approve() reads the shortcuts
        // out of it again.
        if (m_askUser) {
            m_waiting.append({request, message});
            m_log.pendingBinds = int(m_waiting.size());
        } else {
            // Otherwise the bind is granted at once, with the requested shortcuts echoed back
            // unchanged.
            respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
        }
        return true;
    }
    return false;
}

// Grants every waiting bind, each with the shortcuts it asked for. With none waiting, nothing is
// sent.
void FakePortal::approve()
{
    QMutexLocker lock(&m_mutex);
    for (const Waiting &w : std::as_const(m_waiting))
        respond(w.requestPath, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(qdbus_cast<PortalShortcuts>(w.call.arguments().value(1)))}});
    m_waiting.clear();
    m_log.pendingBinds = 0;
}

// Ends every waiting bind with code 1 and no results, as when the user dismisses the dialog.
void FakePortal::decline()
{
    QMutexLocker lock(&m_mutex);
    for (const Waiting &w : std::as_const(m_waiting))
        respond(w.requestPath, 1, {});
    m_waiting.clear();
    m_log.pendingBinds = 0;
}

// The signal comes from the portal's main path and names the session as its first argument, so a
// session must have been created before.
void FakePortal::activate(const QString &shortcutId, quint64 timestamp)
{
    QMutexLocker lock(&m_mutex);
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                     QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(m_lastSession)) << shortcutId << timestamp << QVariantMap();
    QDBusConnection(m_connectionName).send(signal);
}

// The value is stored before the signal goes out, so a client that reads the setting on hearing of
// the change gets the new one. The signal wraps it in one variant, where Read uses two.
void FakePortal::setColorScheme(uint scheme)
{
    QMutexLocker lock(&m_mutex);
    m_colorScheme = scheme;
    QDBusMessage changed = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
    changed << kAppearance << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(scheme));
    QDBusConnection(m_connectionName).send(changed);
}

void FakePortal::setAccent(double red, double green, double blue)
{
    QMutexLocker lock(&m_mutex);
    m_accent = std::array<double, 3>{red, green, blue};
    QDBusMessage changed = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
    changed << kAppearance << QStringLiteral("accent-color") << QVariant::fromValue(QDBusVariant(accentValue(*m_accent)));
    QDBusConnection(m_connectionName).send(changed);
}

// Announces the change even if the value is the same as before.
void FakePortal::setSetting(const QString &group, const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_settings.insert({group, key}, value);
    QDBusMessage changed = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
    changed << group << key << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection(m_connectionName).send(changed);
}

/*
 * Asks the systemd user manager over the session bus to put an already started process into a
 * transient scope. place() names the unit, packs its properties into the D-Bus structures declared
 * here and sends one asynchronous StartTransientUnit call, whose reply handler emits answered().
 * Once m_absent is set, because the bus or the manager is missing, place() returns at once and
 * emits nothing.
 */
#include "platform/linux/AppScopes.h"

#include "platform/linux/ProcessInfo.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLaunch)

namespace {

// StartTransientUnit's a(sv) and a(sa(sv)).
struct UnitProperty
{
    QString name;
    QDBusVariant value;
};
using UnitProperties = QList<UnitProperty>;
struct AuxUnit
{
    QString name;
    UnitProperties properties;
};
using AuxUnits = QList<AuxUnit>;

} // namespace

// Q_DECLARE_METATYPE specializes a Qt template and has to stand at global scope, so the unnamed
// namespace is closed here and reopened below.
Q_DECLARE_METATYPE(UnitProperty)
Q_DECLARE_METATYPE(AuxUnit)

namespace {

QDBusArgument &operator<<(QDBusArgument &out, const UnitProperty &p)
{
    out.beginStructure();
    out << p.name << p.value;
    out.endStructure();
    return out;
}

// Nothing here reads such a structure back, but qDBusRegisterMetaType needs the operators of both
// directions.
const QDBusArgument &operator>>(const QDBusArgument &in, UnitProperty &p)
{
    in.beginStructure();
    in >> p.name >> p.value;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const AuxUnit &u)
{
    out.beginStructure();
    out << u.name << u.properties;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, AuxUnit &u)
{
    in.beginStructure();
    in >> u.name >> u.properties;
    in.endStructure();
    return in;
}

void registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<UnitProperty>();
        qDBusRegisterMetaType<UnitProperties>();
        qDBusRegisterMetaType<AuxUnit>();
        qDBusRegisterMetaType<AuxUnits>();
        return true;
    }();
    Q_UNUSED(once);
}

UnitProperty unitProperty(const QString &name, const QVariant &value)
{
    // The QDBusVariant wrapper puts the value on the wire as type v, as a(sv) demands.
    return {name, QDBusVariant(value)};
}

} // namespace

QString AppScopes::unitName(const QString &desktopId, qint64 pid)
{
    if (desktopId.isEmpty() || pid <= 0)
        return {};
    // The fixed parts take 18 characters, so with a four-digit pid the escaped ID may have up to
    // 233. A longer one gives an empty name, and place() then asks for nothing.
    const QString name = QStringLiteral("app-ostrel-%1-%2.scope").arg(ProcessInfo::escapeUnitName(desktopId)).arg(pid);
    return name.size() <= 255 ? name : QString(); // systemd's limit
}

void AppScopes::place(qint64 pid, const QString &desktopId, const QString &name, const QString &entryPath)
{
    if (m_absent)
        return;
    const QString unit = unitName(desktopId, pid);
    if (unit.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Nothing resets this flag, so a missing bus ends the attempts for the life of the object.
        m_absent = true;
        return;
    }
    registerTypes();
    // A scope adopts running processes, hence PIDs, which systemd expects as an array of uint32.
    // With CollectMode at inactive-or-failed, a scope that failed is unloaded too instead of
    // lingering under its name.
    UnitProperties properties{
        unitProperty(QStringLiteral("Description"), name.isEmpty() ? desktopId : name),
        unitProperty(QStringLiteral("PIDs"), QVariant::fromValue(QList<uint>{uint(pid)})),
        unitProperty(QStringLiteral("CollectMode"), QStringLiteral("inactive-or-failed")),
    };
    if (!entryPath.isEmpty())
        properties.append(unitProperty(QStringLiteral("SourcePath"), entryPath));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("StartTransientUnit"));
    call.setAutoStartService(false); // a manager runs or it does not; none is to be started
    // In the mode "fail" the request is refused if it conflicts with a job already queued. The
    // empty list of auxiliary units must still be sent, since the method's signature has four
    // arguments.
    call << unit << QStringLiteral("fail") << QVariant::fromValue(properties) << QVariant::fromValue(AuxUnits{});

    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, unit](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!w->isError()) {
            qCDebug(lcLaunch) << "started in" << unit;
            Q_EMIT answered(unit, {});
            return;
        }
        const QDBusError error = w->error();
        if (error.type() == QDBusError::ServiceUnknown || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            qCInfo(lcLaunch) << "no systemd user manager on the session bus: apps are not put into scopes";
            m_absent = true;
        } else if (!m_failureLogged) {
            // Typically Ostrel itself runs where the user manager may not take processes from
            // (a login session's scope); the apps run on, in Ostrel's group.
            qCInfo(lcLaunch).noquote() << "systemd did not make the scope" << unit << "-" << error.name() << error.message();
            // Later failures are not logged again, but answered() still reports each of them.
            m_failureLogged = true;
        }
        Q_EMIT answered(unit, error.name());
    });
}

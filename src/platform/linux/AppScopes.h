#pragma once

#include <QObject>
#include <QString>

/// Puts each app Ostrel starts into a transient systemd scope of its own,
/// `app-ostrel-<escaped desktop ID>-<pid>.scope`, as desktops do: the app's processes are
/// then accounted, limited and stopped as one, apart from Ostrel, and the unit names the app
/// for anyone who reads /proc/PID/cgroup (Ostrel too, after a restart).
///
/// Asked of the systemd user manager on the session bus, after the spawn: nothing waits for
/// it. Without a manager on the bus, the first answer says so and no more are asked.
class AppScopes : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void place(qint64 pid, const QString &desktopId, const QString &name, const QString &entryPath);

    /** The unit's name; empty when the ID would not make a valid unit name. */
    static QString unitName(const QString &desktopId, qint64 pid);

Q_SIGNALS:
    /** systemd answered a request for `unit`: `error` is empty when the scope was made. */
    void answered(const QString &unit, const QString &error);

private:
    bool m_absent = false;
    bool m_failureLogged = false;
};

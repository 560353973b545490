#pragma once

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThread>

/// kglobalaccel as far as Ostrel asks it, on a bus of the test's own, in a thread of its own:
/// who holds a combination (`action`), a component's object path (`getComponent`), and a
/// component's `globalShortcutPressed` signal on each press.
class FakeKGlobalAccel : public QDBusVirtualObject
{
public:
    /// Takes org.kde.kglobalaccel on the bus of DBUS_SESSION_BUS_ADDRESS.
    FakeKGlobalAccel();
    ~FakeKGlobalAccel() override;

    /// `qtKey` is held by `shortcutId` of `component`.
    void hold(int qtKey, const QString &component, const QString &shortcutId);
    /// The signal of a press, as kglobalaccel sends it.
    void press(const QString &component, const QString &shortcutId, qint64 timestamp);
    static QString componentPath(const QString &component);

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QThread m_thread;
    QString m_connectionName;
    mutable QMutex m_mutex;
    QHash<int, QStringList> m_holders; ///< Qt key → [component, shortcut, component's name, shortcut's name]
};

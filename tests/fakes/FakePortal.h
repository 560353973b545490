#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <array>
#include <optional>

/// xdg-desktop-portal 1.22 as far as GlobalShortcuts goes, on a bus of the test's own, in a
/// thread of its own (the service's blocking calls must find it answering):
/// - the host registry takes one app id per connection, and only before the connection's
///   first portal call ("Connection already associated with an application ID");
/// - CreateSession refuses a connection without an app id ("An app id is required");
/// - BindShortcuts answers at once, or, with `askUser`, waits for approve() or decline() as
///   KDE's portal waits for its "Global Shortcuts Requested" dialog;
/// - Settings reads org.freedesktop.appearance color-scheme and accent-color as set here
///   (unset ones answer "Requested setting not found"), and a change is signalled.
class FakePortal : public QDBusVirtualObject
{
public:
    /// Takes org.freedesktop.portal.Desktop on the bus of DBUS_SESSION_BUS_ADDRESS.
    explicit FakePortal(bool askUser);
    ~FakePortal() override;

    void approve();
    void decline();
    /// The portal's signal of a press of `shortcutId` in the last session made.
    void activate(const QString &shortcutId, quint64 timestamp);

    /// 0 no preference, 1 dark, 2 light.
    void setColorScheme(uint scheme);
    /// The accent as the portal sends it, (ddd) in 0…1; out of range for none.
    void setAccent(double red, double green, double blue);
    /// Any other setting, as GNOME's portal offers org.gnome.desktop.interface's.
    void setSetting(const QString &group, const QString &key, const QVariant &value);

    struct Log
    {
        QStringList calls;         ///< "Register org.tavrin.Ostrel", "CreateSession", "BindShortcuts 2", …
        QStringList registeredIds; ///< the app ids the registry took
        int pendingBinds = 0;      ///< BindShortcuts calls waiting for the user
    };
    Log log() const;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void respond(const QString &requestPath, uint code, const QVariantMap &results);
    QString requestPath(const QDBusMessage &message, const QVariantMap &options) const;

    QThread m_thread;
    QString m_connectionName;
    bool m_askUser;
    mutable QMutex m_mutex;
    Log m_log;
    QHash<QString, QString> m_appIdOf; ///< sender → registered app id
    QSet<QString> m_calledPortal;      ///< senders that made a portal call
    struct Waiting
    {
        QString requestPath;
        QDBusMessage call;
    };
    QList<Waiting> m_waiting;
    QString m_lastSession;
    std::optional<uint> m_colorScheme;
    std::optional<std::array<double, 3>> m_accent;
    QHash<QPair<QString, QString>, QVariant> m_settings;
};

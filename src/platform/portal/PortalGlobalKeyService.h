#pragma once

#include "platform/GlobalKeyService.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusMessage;

/// Global shortcuts through the desktop's org.freedesktop.portal.GlobalShortcuts: every
/// registration is answered later. The shortcuts Ostrel wants are bound in one session; when
/// the list changes, a new session replaces the old one. A shortcut the desktop does not
/// grant, or (on KDE, whose portal does not report clashes) whose keys kglobalaccel gave to
/// someone else, fails through `registrationFailed`.
///
/// On KDE a press also reaches Ostrel straight from kglobalaccel, which holds the portal's
/// shortcuts in a component of their own: two hops sooner than the portal's relay of it.
/// Each press then arrives twice, and acts on the first.
class PortalGlobalKeyService : public GlobalKeyService
{
    Q_OBJECT
public:
    /// A service when the session bus offers the GlobalShortcuts portal, or nullptr with the
    /// reason. Whether the desktop grants anything is known only once a session is created.
    static PortalGlobalKeyService *create(QObject *parent, QString *reason);

    Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterKey(quint32 id) override;
    bool isAvailable() const override { return m_refusal.isEmpty(); }
    QString unavailableReason() const override { return m_refusal; }

    /// The portal's name of a combination ("LOGO+ALT+1", keys as xkbcommon names them), or
    /// nothing for a key it cannot be told of.
    static std::optional<QString> trigger(quint32 keyCode, quint32 modifiers);
    /// The same combination as a Qt key code (kglobalaccel's unit), or 0.
    static int qtKeyCode(quint32 keyCode, quint32 modifiers);
    /// The id Ostrel registers with the portal's host registry: its desktop entry's name.
    static QString appId() { return QStringLiteral("org.tavrin.Ostrel"); }
    /// Registers appId() with xdg-desktop-portal's host registry (1.19 and later), which must
    /// come before any other portal call on `bus`. Empty when the portal took it, or has no
    /// registry, or already knows this connection by an id; else the portal's error.
    static QString registerAppId(QDBusConnection bus);

private Q_SLOTS:
    void onResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);
    void onAcceleratorPressed(const QDBusMessage &message);

private:
    struct Wanted
    {
        QString trigger;
        int qtKey = 0;
        bool operator==(const Wanted &) const = default;
    };

    explicit PortalGlobalKeyService(QObject *parent);
    void scheduleBind();
    void bind();
    void request(const QString &method, QVariantList arguments, int optionsIndex,
                 std::function<void(uint code, const QVariantMap &results)> then);
    void bound(const QVariantMap &results, const QMap<QString, Wanted> &asked);
    void checkKGlobalAccel(const QMap<QString, Wanted> &asked, const QSet<QString> &withoutKeys);
    void settled();
    void failAll(const QString &reason);
    void replayAnswers();
    void fail(const QString &shortcutId, const QString &reason);
    QList<quint32> idsFor(const QString &shortcutId) const;
    void listenToAccelerator(const QString &component);
    enum class Route { portal, kglobalaccel };
    void heard(Route route, const QString &shortcutId, qint64 timestamp);

    /// A press heard one way whose copy from the other way is still to come.
    struct Heard
    {
        Route route;
        QString shortcutId;
        qint64 timestamp = 0;
        qint64 atMs = 0;
    };

    QHash<quint32, QString> m_shortcutOf; ///< Ostrel's id → the portal shortcut id
    QMap<QString, Wanted> m_wanted;       ///< portal shortcut id → its combination
    QMap<QString, Wanted> m_bound;        ///< what the current session holds
    QHash<QString, QString> m_answers;    ///< the desktop's answer per shortcut id: empty when granted, else why not
    QDBusObjectPath m_session;
    quint64 m_generation = 0;             ///< bumped per session: answers of older ones are dropped
    quint64 m_tokens = 0;
    bool m_bindQueued = false;
    bool m_busy = false;                  ///< a session is being closed or made
    QString m_refusal;                    ///< why the desktop gives no shortcuts, once it said so
    QString m_registryError;              ///< what the portal's registry answered, when not a yes
    QHash<QString, std::function<void(uint, const QVariantMap &)>> m_pending; ///< request path → continuation
    QString m_acceleratorComponent;       ///< kglobalaccel's component of our shortcuts, once known
    QString m_acceleratorPath;            ///< its object path, listened to
    QList<Heard> m_unmatched;             ///< presses heard one way only, oldest first
    QElapsedTimer m_clock;
};

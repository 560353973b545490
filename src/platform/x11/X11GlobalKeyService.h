#pragma once

#include "platform/GlobalKeyService.h"
#include "platform/x11/X11ModifierMap.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QSet>

#include <xcb/xcb.h>

class QSocketNotifier;

/// Global shortcuts on an X11 display: passive key grabs on the root window, answered at once.
/// Each shortcut is grabbed for every physical key its key code names and every combination
/// of the lock modifiers, all or nothing. Presses arrive on a connection of its own.
/// When the keymap changes, the modifier bits are read again and the grabs follow them.
class X11GlobalKeyService : public GlobalKeyService, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    /** Opens its own connection to the display of the running Qt application; needs the xcb
     *  platform. */
    explicit X11GlobalKeyService(QObject *parent = nullptr);
    ~X11GlobalKeyService() override;

    /** Grabs every physical key of `keyCode` with `modifiers` under every lock combination.
     *  Registered only when the server granted all of those grabs; otherwise none is left
     *  behind and the reason says who or what refused ("taken by another application"). */
    Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) override;

    /** Releases every grab of `id`. */
    void unregisterKey(quint32 id) override;

    /** False when the X connection is missing or broken. */
    bool isAvailable() const override;
    QString unavailableReason() const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        xcb_window_t root;
        xcb_keycode_t keycode;
        quint16 modifiers;
        bool operator==(const Grab &) const = default;
        friend size_t qHash(const Grab &g, size_t seed = 0) { return qHashMulti(seed, g.root, g.keycode, g.modifiers); }
    };
    struct Registration
    {
        quint32 keyCode = 0;   ///< as registered: virtual key code
        quint32 modifiers = 0; ///< as registered: Hotkey modifier mask
        QList<xcb_keycode_t> keycodes;
        quint16 mask = 0;      ///< X modifiers under the current map
        QSet<Grab> grabs;      ///< held now
    };

    bool connectionUsable() const;
    QSet<Grab> grabsFor(const QList<xcb_keycode_t> &keycodes, quint16 mask) const;
    /// Sends every grab, then checks every cookie; on any refusal undoes those that were
    /// granted and returns the reason.
    std::optional<QString> grabAll(const QSet<Grab> &grabs);
    void ungrabAll(const QSet<Grab> &grabs);
    void readEvents();
    void readQueuedSoon();
    void handle(const xcb_generic_event_t *event);
    void scheduleRegrab();
    void regrab();

    xcb_connection_t *m_connection = nullptr;
    QList<xcb_window_t> m_roots;
    X11ModifierMap m_modifiers;
    QSocketNotifier *m_notifier = nullptr;
    QHash<quint32, Registration> m_registrations;
    bool m_regrabQueued = false;
    QSet<xcb_keycode_t> m_held; ///< grabbed keys pressed and not yet released
    struct
    {
        xcb_keycode_t keycode = 0;
        xcb_timestamp_t time = 0;
    } m_lastRelease;
};

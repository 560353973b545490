#include "platform/x11/X11GlobalKeyService.h"

#include "hotkeys/Hotkey.h"
#include "hotkeys/KeyCodes.h"
#include "platform/x11/X11UserTime.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcX11Keys, "ostrel.x11keys", QtWarningMsg)

namespace {

constexpr quint8 kBadAccess = 10;

using ErrorPtr = std::unique_ptr<xcb_generic_error_t, decltype(&free)>;

QString errorName(quint8 code)
{
    switch (code) {
    case 2: return QStringLiteral("BadValue");
    case 3: return QStringLiteral("BadWindow");
    case 8: return QStringLiteral("BadMatch");
    case kBadAccess: return QStringLiteral("BadAccess");
    case 11: return QStringLiteral("BadAlloc");
    case 14: return QStringLiteral("BadIDChoice");
    case 16: return QStringLiteral("BadLength");
    default: return QStringLiteral("error %1").arg(code);
    }
}

QString reasonFor(const xcb_generic_error_t &error)
{
    if (error.error_code == kBadAccess)
        return QStringLiteral("taken by another application");
    return QStringLiteral("refused by the X server: %1 (error %2, request %3)")
        .arg(errorName(error.error_code))
        .arg(error.error_code)
        .arg(error.major_code);
}

const QString kConnectionLost = QStringLiteral("the connection to the X server is broken");

} // namespace

X11GlobalKeyService::X11GlobalKeyService(QObject *parent)
    : GlobalKeyService(parent)
{
    // The grabs live on a connection of our own, read on the main thread. Qt's connection is
    // read by a thread of its own first: one wake-up more between the key and the launch, which
    // a busy machine makes the user wait for. Being no XKB client, this connection learns of
    // keymap changes through core MappingNotify events.
    if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        m_connection = xcb_connect(nullptr, nullptr);
    if (!connectionUsable()) {
        qCWarning(lcX11Keys) << "no usable X connection; global shortcuts are off";
        return;
    }
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem; xcb_screen_next(&it))
        m_roots.append(it.data->root);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11GlobalKeyService::readEvents);
    if (auto map = X11ModifierMap::read(m_connection))
        m_modifiers = *map;
    else
        qCWarning(lcX11Keys) << "cannot read the modifier map; assuming Alt = Mod1, NumLock = Mod2, Super = Mod4";
    qCDebug(lcX11Keys) << "modifier bits: Super" << Qt::hex << Qt::showbase << m_modifiers.superMask() << "Alt" << m_modifiers.altMask()
                       << "NumLock" << m_modifiers.numLockMask() << "ScrollLock" << m_modifiers.scrollLockMask();
    // Qt's connection carries the input of Ostrel's own windows: the user's latest action too.
    qGuiApp->installNativeEventFilter(this);
}

X11GlobalKeyService::~X11GlobalKeyService()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    delete m_notifier; // before its socket closes
    if (m_connection)
        xcb_disconnect(m_connection); // the server drops its grabs with it
}

bool X11GlobalKeyService::connectionUsable() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

bool X11GlobalKeyService::isAvailable() const
{
    return connectionUsable();
}

QString X11GlobalKeyService::unavailableReason() const
{
    return isAvailable() ? QString() : kConnectionLost;
}

QSet<X11GlobalKeyService::Grab> X11GlobalKeyService::grabsFor(const QList<xcb_keycode_t> &keycodes, quint16 mask) const
{
    QSet<Grab> grabs;
    const QList<quint16> locks = m_modifiers.lockCombinations();
    for (xcb_window_t root : m_roots)
        for (xcb_keycode_t keycode : keycodes)
            for (quint16 lock : locks)
                grabs.insert({root, keycode, quint16(mask | lock)});
    return grabs;
}

std::optional<QString> X11GlobalKeyService::grabAll(const QSet<Grab> &grabs)
{
    if (!connectionUsable())
        return kConnectionLost;
    // Send every grab before checking any, so the whole set costs one round trip. A refusal
    // arrives as an error on its own cookie; flushing alone does not tell us.
    QList<std::pair<Grab, xcb_void_cookie_t>> sent;
    sent.reserve(grabs.size());
    for (const Grab &g : grabs)
        sent.append({g, xcb_grab_key_checked(m_connection, false, g.root, g.modifiers, g.keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    std::optional<QString> failure;
    QSet<Grab> granted;
    for (const auto &[g, cookie] : sent) {
        ErrorPtr error(xcb_request_check(m_connection, cookie), &free);
        if (!error) {
            granted.insert(g);
        } else if (!failure) {
            failure = reasonFor(*error);
            qCDebug(lcX11Keys) << "grab of keycode" << g.keycode << "state" << Qt::hex << Qt::showbase << g.modifiers << Qt::dec
                               << "refused:" << errorName(error->error_code) << "major" << error->major_code;
        }
    }
    if (!failure && !connectionUsable())
        failure = kConnectionLost;
    if (failure)
        ungrabAll(granted);
    else
        xcb_flush(m_connection);
    readQueuedSoon();
    return failure;
}

void X11GlobalKeyService::ungrabAll(const QSet<Grab> &grabs)
{
    if (!connectionUsable())
        return;
    for (const Grab &g : grabs)
        xcb_ungrab_key(m_connection, g.keycode, g.root, g.modifiers);
    xcb_flush(m_connection);
}

GlobalKeyService::Result X11GlobalKeyService::registerKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    unregisterKey(id);
    if (!connectionUsable())
        return {Status::Failed, kConnectionLost};

    // Without these bits the grab would be of fewer modifiers than asked, down to the bare key.
    if (modifiers & ~Hotkey::knownModifiers)
        return {Status::Failed, QStringLiteral("modifier bits 0x%1 are not Ctrl, Alt, Shift or Super")
                                    .arg(modifiers & ~Hotkey::knownModifiers, 0, 16)};

    Registration r;
    r.keyCode = keyCode;
    r.modifiers = modifiers;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    for (quint32 evdev : KeyCodes::evdevForVirtual(keyCode)) {
        const quint32 keycode = evdev + KeyCodes::x11KeycodeOffset;
        // A key the server's keyboard does not have cannot be pressed; the key's other name may.
        if (keycode >= setup->min_keycode && keycode <= setup->max_keycode)
            r.keycodes.append(xcb_keycode_t(keycode));
    }
    if (r.keycodes.isEmpty())
        return {Status::Failed, QStringLiteral("no key of this keyboard has key code %1").arg(keyCode)};
    r.mask = m_modifiers.grabMask(modifiers);

    const QSet<Grab> grabs = grabsFor(r.keycodes, r.mask);
    // The server lets one client grab a combination twice without a word; a press would then
    // fire whichever registration the filter met first.
    for (const Registration &other : std::as_const(m_registrations))
        if (other.grabs.intersects(grabs))
            return {Status::Failed, QStringLiteral("already grabbed by Ostrel for another shortcut")};
    if (auto failure = grabAll(grabs))
        return {Status::Failed, *failure};
    r.grabs = grabs;
    qCDebug(lcX11Keys) << "grabbed" << id << "keycodes" << r.keycodes << "state" << Qt::hex << Qt::showbase << r.mask << Qt::dec
                       << "in" << grabs.size() << "grabs";
    m_registrations.insert(id, std::move(r));
    return {Status::Registered, {}};
}

void X11GlobalKeyService::unregisterKey(quint32 id)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    ungrabAll(it->grabs);
    m_registrations.erase(it);
}

bool X11GlobalKeyService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & ~0x80;
    if (type >= XCB_KEY_PRESS && type <= XCB_BUTTON_RELEASE)
        X11UserTime::note(reinterpret_cast<const xcb_key_press_event_t *>(event)->time);
    return false;
}

void X11GlobalKeyService::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handle(event);
        std::free(event);
    }
    if (!connectionUsable() && m_notifier->isEnabled()) {
        m_notifier->setEnabled(false);
        qCWarning(lcX11Keys) << "the X connection of the shortcuts broke; global shortcuts are off";
    }
}

void X11GlobalKeyService::readQueuedSoon()
{
    // A round trip may have read events into xcb's queue, where the socket no longer tells
    // of them.
    if (m_notifier)
        QMetaObject::invokeMethod(this, &X11GlobalKeyService::readEvents, Qt::QueuedConnection);
}

void X11GlobalKeyService::handle(const xcb_generic_event_t *event)
{
    const quint8 type = event->response_type & ~0x80;
    if (type == XCB_KEY_PRESS) {
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // The user's latest action, for the startup id of what this press launches.
        X11UserTime::note(press->time);
        if (!m_roots.contains(press->event))
            return;
        const quint16 state = m_modifiers.significantState(press->state);
        for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
            if (it->mask == state && it->keycodes.contains(press->detail)) {
                // A held key repeats: as presses alone (detectable auto-repeat) or as a
                // release and a press with the same time. Only the first press counts.
                const bool repeat = m_held.contains(press->detail)
                    || (m_lastRelease.keycode == press->detail && m_lastRelease.time == press->time);
                m_held.insert(press->detail);
                if (!repeat)
                    Q_EMIT pressed(it.key());
                return;
            }
        }
        return;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto *release = reinterpret_cast<const xcb_key_release_event_t *>(event);
        if (m_held.remove(release->detail))
            m_lastRelease = {release->detail, release->time};
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
        if (mapping->request != XCB_MAPPING_POINTER)
            scheduleRegrab();
    }
}

void X11GlobalKeyService::scheduleRegrab()
{
    // One keymap change arrives as several events; act once, after them all.
    if (m_regrabQueued)
        return;
    m_regrabQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_regrabQueued = false;
        regrab();
    });
}

void X11GlobalKeyService::regrab()
{
    const auto map = X11ModifierMap::read(m_connection);
    if (!map) {
        qCWarning(lcX11Keys) << "keymap changed but the modifier map cannot be read; keeping the grabs";
        return;
    }
    if (*map == m_modifiers)
        return;
    m_modifiers = *map;
    qCDebug(lcX11Keys) << "modifier map changed: Super" << Qt::hex << Qt::showbase << m_modifiers.superMask() << "Alt"
                       << m_modifiers.altMask() << "NumLock" << m_modifiers.numLockMask() << "ScrollLock"
                       << m_modifiers.scrollLockMask();

    // Grab what the new map needs before letting go of what it no longer does, so that no
    // other client can slip in between.
    QList<std::pair<quint32, QString>> lost;
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        Registration &r = *it;
        const quint16 mask = m_modifiers.grabMask(r.modifiers);
        const QSet<Grab> wanted = grabsFor(r.keycodes, mask);
        if (auto failure = grabAll(wanted - r.grabs)) {
            ungrabAll(r.grabs);
            lost.append({it.key(), *failure});
            continue;
        }
        ungrabAll(r.grabs - wanted);
        r.grabs = wanted;
        r.mask = mask;
    }
    for (const auto &[id, reason] : std::as_const(lost)) {
        m_registrations.remove(id);
        qCDebug(lcX11Keys) << "lost" << id << "after a keymap change:" << reason;
        Q_EMIT registrationFailed(id, reason);
    }
    readQueuedSoon();
}

/*
 * Turns registrations of an id, key code and modifiers into shortcuts held by one portal session,
 * and emits pressed() for the ids behind a shortcut. registerKey() and unregisterKey() edit
 * m_wanted and queue bind(), which compares it with m_bound, then closes the old session or runs
 * CreateSession and BindShortcuts through request(). onResponse() resumes the stored
 * continuations, bound() and checkKGlobalAccel() report the outcome, and settled() starts another
 * round if the list moved meanwhile. m_busy admits one round at a time and m_generation discards
 * late answers. Presses enter through onActivated() or onAcceleratorPressed() and meet in heard(),
 * which pairs the two copies.
 */
#include "platform/portal/PortalGlobalKeyService.h"

#include "platform/portal/PortalShortcut.h"

#include "hotkeys/Hotkey.h"
#include "platform/QtKeyTranslator.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QKeyCombination>
#include <QLoggingCategory>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

// The threshold is warning, so the info and debug lines below stay silent until Qt's logging rules
// enable "ostrel.portal".
Q_LOGGING_CATEGORY(lcPortalKeys, "ostrel.portal", QtWarningMsg)

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Shared by the blocking calls in create() and the asynchronous ones. It limits the wait for a
// call's own reply, not for the Response signal that follows a portal request.
constexpr int kCallTimeoutMs = 3000;
const QString kAccelService = QStringLiteral("org.kde.kglobalaccel");
// A press's second copy comes within milliseconds; one missing this long is not coming.
constexpr qint64 kSecondCopyMs = 2000;
// Caps m_unmatched if copies stop arriving while presses keep coming.
constexpr qsizetype kMaxUnmatched = 64;

} // namespace

// Makes up to two blocking calls, so it can hold the caller for about twice kCallTimeoutMs.
// `reason` is written only when nullptr is returned, and must then point to a string.
PortalGlobalKeyService *PortalGlobalKeyService::create(QObject *parent, QString *reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *reason = QStringLiteral("no D-Bus session bus");
        return nullptr;
    }
    // xdg-desktop-portal 1.19 and later know a host app only by the id it registers before
    // its first portal call; without one, CreateSession fails ("An app id is required").
    const QString registryError = registerAppId(bus);
    // Asking for the interface's version starts the portal when it is activatable, and fails
    // when no backend of this desktop implements GlobalShortcuts.
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({kInterface, QStringLiteral("version")});
    const QDBusMessage version = bus.call(get, QDBus::Block, kCallTimeoutMs);
    // An error reply and a timeout both end here, as neither has the type ReplyMessage.
    if (version.type() != QDBusMessage::ReplyMessage) {
        *reason = QStringLiteral("the desktop offers no GlobalShortcuts portal (%1)").arg(version.errorMessage());
        return nullptr;
    }
    qCInfo(lcPortalKeys) << "GlobalShortcuts portal version"
                         << version.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    auto *service = new PortalGlobalKeyService(parent);
    // Kept although creation succeeded: bind() adds it to the refusal text if CreateSession fails
    // later.
    service->m_registryError = registryError;
    return service;
}

QString PortalGlobalKeyService::registerAppId(QDBusConnection bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                       QStringLiteral("Register"));
    // The second argument is the options map, which has to be sent even when it is empty.
    call.setArguments({appId(), QVariantMap()});
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        qCInfo(lcPortalKeys).noquote() << "registered with the portal as" << appId();
        return {};
    }
    // Older portals have no registry and find the app by its systemd unit. Qt registers the
    // same id itself (6.9 and later) when its call came first: the portal then keeps that one.
    const QString error = reply.errorName() + u": " + reply.errorMessage();
    // These three errors are expected on working desktops and are logged as info. The error text
    // is returned for them as well, and bind() sorts out which ones are worth showing to the user.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || reply.errorMessage().contains(QLatin1String("already associated")))
        qCInfo(lcPortalKeys).noquote() << "portal registry:" << error;
    else
        qCWarning(lcPortalKeys).noquote() << "the portal did not take the app id" << appId() << "-" << error;
    return error;
}

PortalGlobalKeyService::PortalGlobalKeyService(QObject *parent)
    : GlobalKeyService(parent)
{
    // Both types must be known to QtDBus before bind() marshals the list and bound() reads one
    // back.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // One subscription serves all sessions, since the signal comes from the portal's fixed path.
    // onActivated() picks out the current session by the handle in the message.
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                                          SLOT(onActivated(QDBusMessage)));
    // Started once and never restarted: heard() uses only differences between its readings.
    m_clock.start();
}

// Builds the modifiers in a fixed order, then the key's name. Control and Command with a key whose
// US character is "a" give "CTRL+LOGO+a". The key is named by its US character, not by what the
// active layout types. Returns nothing if the key has no Qt equivalent or no name is found.
std::optional<QString> PortalGlobalKeyService::trigger(quint32 keyCode, quint32 modifiers)
{
    const std::optional<QtKeyTranslator::QtKey> key = QtKeyTranslator::qtKeyFor(keyCode);
    if (!key)
        return std::nullopt;
    // Keys that type no printable character, or whose keysym name differs from Qt's, such as
    // Backspace and "BackSpace". This table is consulted before the US character lookup.
    static const QHash<int, QString> named{
        {Qt::Key_Return, QStringLiteral("Return")},   {Qt::Key_Enter, QStringLiteral("KP_Enter")},
        {Qt::Key_Tab, QStringLiteral("Tab")},         {Qt::Key_Backspace, QStringLiteral("BackSpace")},
        {Qt::Key_Escape, QStringLiteral("Escape")},   {Qt::Key_Delete, QStringLiteral("Delete")},
        {Qt::Key_Home, QStringLiteral("Home")},       {Qt::Key_End, QStringLiteral("End")},
        {Qt::Key_PageUp, QStringLiteral("Page_Up")},  {Qt::Key_PageDown, QStringLiteral("Page_Down")},
        {Qt::Key_Left, QStringLiteral("Left")},       {Qt::Key_Right, QStringLiteral("Right")},
        {Qt::Key_Up, QStringLiteral("Up")},           {Qt::Key_Down, QStringLiteral("Down")},
        {Qt::Key_Insert, QStringLiteral("Insert")},   {Qt::Key_Menu, QStringLiteral("Menu")},
    };
    // Keypad keys need names of their own, or the "+" of the keypad would be bound as the one of
    // the main block. Digits are handled by arithmetic below.
    static const QHash<int, QString> keypad{
        {Qt::Key_Period, QStringLiteral("KP_Decimal")}, {Qt::Key_Asterisk, QStringLiteral("KP_Multiply")},
        {Qt::Key_Plus, QStringLiteral("KP_Add")},       {Qt::Key_Slash, QStringLiteral("KP_Divide")},
        {Qt::Key_Minus, QStringLiteral("KP_Subtract")}, {Qt::Key_Equal, QStringLiteral("KP_Equal")},
        {Qt::Key_Enter, QStringLiteral("KP_Enter")},
    };
    QString name;
    if (key->keypad) {
        // Qt's digit codes are consecutive: Key_7 - Key_0 is 7, which gives "KP_7". A keypad key
        // missing from the table yields an empty name and so ends in nullopt, without falling
        // through to the branches for the main block.
        if (key->key >= Qt::Key_0 && key->key <= Qt::Key_9)
            name = QStringLiteral("KP_%1").arg(key->key - Qt::Key_0);
        else
            name = keypad.value(key->key);
    } else if (key->key >= Qt::Key_F1 && key->key <= Qt::Key_F35) {
        // The function key codes are consecutive too: Key_F5 - Key_F1 + 1 is 5, which gives "F5".
        name = QStringLiteral("F%1").arg(key->key - Qt::Key_F1 + 1);
    } else if (named.contains(key->key)) {
        name = named.value(key->key);
    } else if (const std::optional<QtKeyTranslator::UsKey> us = QtKeyTranslator::usKey(key->key); us && !us->character.isEmpty()) {
        // The keysym's own name: "a", "1", "comma", "bracketleft".
        char buffer[64];
        const xkb_keysym_t sym = xkb_utf32_to_keysym(us->character.at(0).unicode());
        // xkb_keysym_get_name returns the length written, or -1 for an invalid keysym. In either
        // failing case the name stays empty and the function returns nothing.
        if (sym != XKB_KEY_NoSymbol && xkb_keysym_get_name(sym, buffer, sizeof buffer) > 0)
            name = QString::fromLatin1(buffer);
    }
    if (name.isEmpty())
        return std::nullopt;
    QStringList parts;
    if (modifiers & Hotkey::Control)
        parts << QStringLiteral("CTRL");
    if (modifiers & Hotkey::Option)
        parts << QStringLiteral("ALT");
    if (modifiers & Hotkey::Shift)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Hotkey::Command)
        parts << QStringLiteral("LOGO");
    parts << name;
    return parts.join(QLatin1Char('+'));
}

// Translates the modifiers one by one, as trigger() does, because Qt's flags have other values
// than Hotkey's. For Control and Key_A the result is 0x04000000 | 0x41 = 0x04000041. The value 0
// means that the key has no Qt equivalent, and checkKGlobalAccel() skips it.
int PortalGlobalKeyService::qtKeyCode(quint32 keyCode, quint32 modifiers)
{
    const std::optional<QtKeyTranslator::QtKey> key = QtKeyTranslator::qtKeyFor(keyCode);
    if (!key)
        return 0;
    Qt::KeyboardModifiers qtModifiers;
    if (modifiers & Hotkey::Control)
        qtModifiers |= Qt::ControlModifier;
    if (modifiers & Hotkey::Option)
        qtModifiers |= Qt::AltModifier;
    if (modifiers & Hotkey::Shift)
        qtModifiers |= Qt::ShiftModifier;
    if (modifiers & Hotkey::Command)
        qtModifiers |= Qt::MetaModifier;
    // Part of the code itself: without it a keypad key would be looked up as its twin in the main
    // block.
    if (key->keypad)
        qtModifiers |= Qt::KeypadModifier;
    return QKeyCombination(qtModifiers, Qt::Key(key->key)).toCombined();
}

// Answers Failed at once only when the desktop has refused for good or the key has no name.
// Otherwise it records the wish and returns Pending, and registrationGranted or registrationFailed
// follows. The bind is queued, so no such signal can be emitted before the caller has this result.
GlobalKeyService::Result PortalGlobalKeyService::registerKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    // Nothing in this class clears m_refusal, so after such a refusal new registrations stop here
    // and no portal call is made.
    if (!m_refusal.isEmpty())
        return {Status::Failed, m_refusal};
    const std::optional<QString> name = trigger(keyCode, modifiers);
    if (!name)
        return {Status::Failed, QStringLiteral("the desktop's shortcut portal has no name for this key")};
    // Named by the combination, so that the desktop's settings keep a changed group's keys
    // apart and a re-registration of the same keys is the same shortcut.
    const QString shortcutId = QStringLiteral("ostrel-%1-%2").arg(keyCode).arg(modifiers);
    // Several ids may share one shortcut id, and m_wanted then has a single entry for them. Key
    // code 18 with modifiers 256 becomes "ostrel-18-256".
    m_shortcutOf.insert(id, shortcutId);
    m_wanted.insert(shortcutId, {*name, qtKeyCode(keyCode, modifiers)});
    scheduleBind();
    return {Status::Pending, {}};
}

void PortalGlobalKeyService::unregisterKey(quint32 id)
{
    const QString shortcutId = m_shortcutOf.take(id);
    // An id that was never registered, or is gone already, leaves the list as it is, so there is
    // nothing to bind.
    if (shortcutId.isEmpty())
        return;
    // Checked after take(), so the id just removed does not count. The shortcut is dropped only
    // when its last id has gone.
    if (idsFor(shortcutId).isEmpty())
        m_wanted.remove(shortcutId);
    scheduleBind();
}

// A linear search through all registrations. The list is returned by value, so a slot that
// registers or unregisters during an emit does not disturb a loop over it.
QList<quint32> PortalGlobalKeyService::idsFor(const QString &shortcutId) const
{
    QList<quint32> ids;
    for (auto it = m_shortcutOf.cbegin(); it != m_shortcutOf.cend(); ++it)
        if (it.value() == shortcutId)
            ids.append(it.key());
    return ids;
}

void PortalGlobalKeyService::scheduleBind()
{
    // Further changes before the queued call runs are covered by it, as bind() reads m_wanted only
    // then.
    if (m_bindQueued)
        return;
    m_bindQueued = true;
    // Ostrel registers all its shortcuts at once: one session takes them all.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before bind(), so that a change made from within it can queue the next run.
        m_bindQueued = false;
        bind();
    }, Qt::QueuedConnection);
}

// Sends a portal method whose result arrives later as a Response signal on a request object.
// `optionsIndex` is the position of the options map in `arguments`, which must exist, because the
// token is written into it. `then` gets the response code and results, or code 2 with an "error"
// entry if the call itself fails.
void PortalGlobalKeyService::request(const QString &method, QVariantList arguments, int optionsIndex,
                                     std::function<void(uint, const QVariantMap &)> then)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("ostrel%1").arg(++m_tokens);
    // The portal derives the request path from the caller's unique name without the colon and with
    // dots as underscores. For ":1.42" and the seventh token, the path ends in
    // "request/1_42/ostrel7", so it is known before the call is sent.
    const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // Subscribed before the call, so that a fast answer is not lost.
    bus.connect(kService, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                SLOT(onResponse(QDBusMessage)));
    m_pending.insert(path, std::move(then));
    // toMap() returns a copy, so the changed map has to be stored back into the list.
    QVariantMap options = arguments[optionsIndex].toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments[optionsIndex] = options;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path, method](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Success means only that the portal accepted the request. The continuation stays in
        // m_pending until Response, which has no deadline here, so the user may take time over a
        // dialog.
        if (!w->isError())
            return;
        QDBusConnection::sessionBus().disconnect(kService, path, QStringLiteral("org.freedesktop.portal.Request"),
                                                 QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
        // Code 1 is kept for the user's "no", so a failed call is passed on as 2. Taking the entry
        // out of the map ensures that the continuation runs once at most.
        if (auto then = m_pending.take(path))
            then(2, {{QStringLiteral("error"), w->error().message()}});
        qCWarning(lcPortalKeys).noquote() << method << "failed:" << w->error().message();
    });
}

void PortalGlobalKeyService::onResponse(const QDBusMessage &message)
{
    QDBusConnection::sessionBus().disconnect(kService, message.path(), QStringLiteral("org.freedesktop.portal.Request"),
                                             QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    // Taken out before it runs: the continuation of CreateSession calls request() again, which
    // inserts into the same map. A response without an entry is ignored.
    auto then = m_pending.take(message.path());
    if (!then)
        return;
    QVariantMap results;
    // A nested map arrives still marshalled in a QDBusArgument and has to be streamed out.
    message.arguments().value(1).value<QDBusArgument>() >> results;
    then(message.arguments().value(0).toUInt(), results);
}

// Does one step per run. With a session open it only closes it; settled() then queues the run that
// creates the next one.
void PortalGlobalKeyService::bind()
{
    // One session at a time: a change while one is made is bound once it is done.
    // A list the desktop answered already, granted or not, is not asked again.
    if (m_busy)
        return;
    if (m_wanted == m_bound) {
        // The same shortcuts again (a new registration pass): the answer is the one given.
        replayAnswers();
        return;
    }
    if (!m_session.path().isEmpty()) {
        // The old session's shortcuts go with it. The new session takes its name once the old
        // one is closed: KDE names the shortcuts' component after it, and a stable name keeps
        // what the user set in the desktop's shortcut settings.
        QDBusMessage close = QDBusMessage::createMethodCall(kService, m_session.path(), QStringLiteral("org.freedesktop.portal.Session"),
                                                            QStringLiteral("Close"));
        // Reset after `close` has copied the path. From here on, onActivated() rejects presses of
        // the old session.
        m_session = {};
        m_bound.clear();
        m_answers.clear();
        // Also drops kglobalaccel answers still under way for the old session, which could
        // otherwise fail shortcuts of the new one.
        const quint64 generation = ++m_generation;
        m_busy = true;
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(close, kCallTimeoutMs), this);
        // finished is emitted on an error or timeout too, and the outcome is not examined, so a
        // session that cannot be closed does not leave m_busy set.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            if (generation == m_generation)
                settled();
        });
        return;
    }
    // Reached after a session was declined and all its shortcuts were then unregistered. m_bound
    // still holds the declined list, so registering the same set again replays the "no" instead of
    // opening the dialog once more.
    if (m_wanted.isEmpty())
        return;

    const quint64 generation = ++m_generation;
    m_busy = true;
    // A copy, because m_wanted may change while the dialog is open. m_bound is set to what was
    // really asked, which lets settled() notice the difference.
    const QMap<QString, Wanted> asked = m_wanted;
    PortalShortcuts shortcuts;
    for (auto it = asked.cbegin(); it != asked.cend(); ++it)
        shortcuts.append({it.key(),
                          {{QStringLiteral("description"), QStringLiteral("Ostrel: %1").arg(it->trigger)},
                           {QStringLiteral("preferred_trigger"), it->trigger}}});
    // KDE's portal of Plasma 5.27 takes the shortcuts from CreateSession and ignores the list
    // of BindShortcuts; the others take them from BindShortcuts. Both carry them.
    const QVariantMap createOptions{{QStringLiteral("session_handle_token"), QStringLiteral("ostrel")},
                                    {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
    request(QStringLiteral("CreateSession"), {createOptions}, 0,
            [this, generation, asked, shortcuts](uint code, const QVariantMap &results) {
                if (generation != m_generation)
                    return;
                // Portal response codes: 0 is success, 1 is cancelled by the user, and others mean
                // that the request ended some other way.
                if (code != 0) {
                    const QString reason = code == 1 ? QStringLiteral("global shortcuts were declined in the desktop's dialog")
                                                     : QStringLiteral("the desktop refused global shortcuts (%1)")
                                                           .arg(results.value(QStringLiteral("error"), code).toString());
                    // A portal that cannot make a session gives no shortcuts at all; a user's
                    // "no" is asked again when the shortcuts change.
                    if (code != 1) {
                        m_refusal = reason;
                        // The portal knows an app by its installed entry.
                        if (m_registryError.contains(QLatin1String("App info not found")))
                            m_refusal += QStringLiteral("; the portal finds no entry org.tavrin.Ostrel.desktop: install Ostrel "
                                                        "(make install, or its package)");
                        else if (!m_registryError.isEmpty() && !m_registryError.contains(QLatin1String("already associated")))
                            m_refusal += QStringLiteral("; the portal did not take Ostrel's app id: ") + m_registryError;
                    }
                    // A refused list counts as bound, so that settled() does not ask for it again
                    // straight away.
                    m_bound = asked;
                    failAll(m_refusal.isEmpty() ? reason : m_refusal);
                    settled();
                    return;
                }
                // The portal sends this handle as a string, while BindShortcuts wants an object
                // path. It is stored first so that the nested request can use it.
                m_session = QDBusObjectPath(results.value(QStringLiteral("session_handle")).toString());
                qCDebug(lcPortalKeys) << "session" << m_session.path();
                // The empty string is the parent window's identifier, meaning none. The options
                // come last, at index 3.
                request(QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(m_session), QVariant::fromValue(shortcuts), QString(), QVariantMap()}, 3,
                        [this, generation, asked](uint code, const QVariantMap &results) {
                            if (generation != m_generation)
                                return;
                            if (code != 0) {
                                m_bound = asked;
                                failAll(code == 1 ? QStringLiteral("global shortcuts were declined in the desktop's dialog")
                                                  : QStringLiteral("the desktop did not bind the shortcuts"));
                                settled();
                                return;
                            }
                            m_bound = asked;
                            bound(results, asked);
                            settled();
                        });
            });
}

// Goes through the shortcuts asked for, not those returned, so that each one left out of the reply
// gets a failure.
void PortalGlobalKeyService::bound(const QVariantMap &results, const QMap<QString, Wanted> &asked)
{
    PortalShortcuts granted;
    results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> granted;
    QSet<QString> grantedIds;
    QSet<QString> withoutKeys;
    for (const PortalShortcut &s : std::as_const(granted)) {
        grantedIds.insert(s.id);
        const QString trigger = s.properties.value(QStringLiteral("trigger_description")).toString();
        // A shortcut can be granted without a key combination. It is only noted here;
        // checkKGlobalAccel() decides whether that is a failure.
        if (trigger.isEmpty())
            withoutKeys.insert(s.id);
        qCDebug(lcPortalKeys).noquote() << "granted" << s.id << trigger;
    }
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        if (!grantedIds.contains(it.key())) {
            fail(it.key(), QStringLiteral("not granted by the desktop"));
            continue;
        }
        // An empty string marks a grant in m_answers, and replayAnswers() relies on this.
        m_answers.insert(it.key(), QString());
        for (quint32 id : idsFor(it.key()))
            Q_EMIT registrationGranted(id);
    }
    // Runs after the grants were emitted and answers later, so an id can get registrationGranted
    // first and registrationFailed afterwards.
    checkKGlobalAccel(asked, withoutKeys);
}

void PortalGlobalKeyService::checkKGlobalAccel(const QMap<QString, Wanted> &asked, const QSet<QString> &withoutKeys)
{
    // KDE's portal takes a combination another component holds without a word: the shortcut
    // is kept, without keys. kglobalaccel tells who holds each combination. A shortcut declined
    // in KDE's dialog is kept without keys too, and held by nobody.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface()->isServiceRegistered(QStringLiteral("org.kde.kglobalaccel")))
        return;
    // Read, not bumped: these lookups belong to the session just bound and become void when
    // another round begins.
    const quint64 generation = m_generation;
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        if (!it->qtKey)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                                           QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("action"));
        call.setArguments({it->qtKey});
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
        // The values are captured by copy, since `it` and `asked` may be gone when the reply
        // comes.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, generation, shortcutId = it.key(), trigger = it->trigger, keyless = withoutKeys.contains(it.key())](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    QDBusPendingReply<QStringList> reply = *w;
                    if (generation != m_generation || reply.isError())
                        return;
                    // [component, action, component's friendly name, action's friendly name]
                    const QStringList holder = reply.value();
                    if (holder.size() < 2 && keyless) {
                        fail(shortcutId, QStringLiteral("it has no keys in KDE's shortcut settings (declined in the desktop's dialog, or "
                                                        "cleared in System Settings → Shortcuts)"));
                        return;
                    }
                    // Nobody holds the combination, but the portal reported keys for the shortcut,
                    // perhaps others than asked for, so the grant stands.
                    if (holder.size() < 2)
                        return;
                    if (holder.at(1) == shortcutId) {
                        // Ours: its component is where the presses come from.
                        listenToAccelerator(holder.at(0));
                        return;
                    }
                    // Falls back to the internal name where the friendly one is empty or absent;
                    // value() gives an empty string past the end. A holder of "comp", "act", ""
                    // and "Open" reads: taken by comp ("Open").
                    const QString who = holder.value(2).isEmpty() ? holder.at(0) : holder.value(2);
                    const QString what = holder.value(3).isEmpty() ? holder.at(1) : holder.value(3);
                    fail(shortcutId, QStringLiteral("taken by %1 (\"%2\") in KDE's shortcut settings").arg(who, what));
                    qCInfo(lcPortalKeys).noquote() << trigger << "is held by" << holder;
                });
    }
}

// Must end every round, whatever its outcome, or m_busy would block all later binds. After a
// close, m_bound is empty, so any wanted shortcut leads to a new session here.
void PortalGlobalKeyService::settled()
{
    m_busy = false;
    if (m_wanted != m_bound)
        scheduleBind();
}

void PortalGlobalKeyService::onActivated(const QDBusMessage &message)
{
    // (session handle, shortcut id, timestamp, options)
    qCDebug(lcPortalKeys) << "activated" << message.arguments().value(1).toString() << "in"
                          << message.arguments().value(0).value<QDBusObjectPath>().path();
    // The check for an empty path matters: a malformed message yields an empty handle, which would
    // equal m_session while no session exists.
    if (message.arguments().value(0).value<QDBusObjectPath>() != m_session || m_session.path().isEmpty())
        return;
    heard(Route::portal, message.arguments().value(1).toString(), message.arguments().value(2).toLongLong());
}

// Called for each shortcut found to be ours. They normally share one component, so the calls after
// the first return early.
void PortalGlobalKeyService::listenToAccelerator(const QString &component)
{
    if (component.isEmpty() || component == m_acceleratorComponent)
        return;
    m_acceleratorComponent = component;
    QDBusMessage call = QDBusMessage::createMethodCall(kAccelService, QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
                                                       QStringLiteral("getComponent"));
    call.setArguments({component});
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, component](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        // Another component may have been chosen while this lookup was under way; only the latest
        // one is followed.
        if (reply.isError() || component != m_acceleratorComponent)
            return;
        const QString path = reply.value().path();
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString iface = QStringLiteral("org.kde.kglobalaccel.Component");
        if (!m_acceleratorPath.isEmpty())
            bus.disconnect(kAccelService, m_acceleratorPath, iface, QStringLiteral("globalShortcutPressed"), this,
                           SLOT(onAcceleratorPressed(QDBusMessage)));
        // Presses waiting for a copy came by the old subscription and must not swallow a press
        // heard through the new one.
        m_unmatched.clear();
        // Named by its service, the signal is taken only from kglobalaccel's own connection.
        m_acceleratorPath = bus.connect(kAccelService, path, iface, QStringLiteral("globalShortcutPressed"), this,
                                        SLOT(onAcceleratorPressed(QDBusMessage)))
                                ? path
                                : QString();
        qCDebug(lcPortalKeys).noquote() << "presses straight from kglobalaccel's" << component << "at" << m_acceleratorPath;
    });
}

void PortalGlobalKeyService::onAcceleratorPressed(const QDBusMessage &message)
{
    // (component, shortcut, timestamp)
    if (message.arguments().value(0).toString() != m_acceleratorComponent)
        return;
    heard(Route::kglobalaccel, message.arguments().value(1).toString(), message.arguments().value(2).toLongLong());
}

// Lets the first copy of a press through and swallows the second. If kglobalaccel reports
// timestamp 5000, the press is stored and emitted; the portal's 5000 then finds the entry, erases
// it and returns.
void PortalGlobalKeyService::heard(Route route, const QString &shortcutId, qint64 timestamp)
{
    // While no kglobalaccel path is listened to, presses come by the portal alone. Storing them
    // would serve no purpose, so each is emitted directly.
    if (!m_acceleratorPath.isEmpty()) {
        const qint64 now = m_clock.elapsed();
        // An entry exactly 2000 ms old is kept and one of 2001 ms is dropped. Without this, a copy
        // that never came would make a later, genuine press disappear.
        m_unmatched.removeIf([now](const Heard &h) { return now - h.atMs > kSecondCopyMs; });
        // The other route's copy of this press: KDE's portal passes kglobalaccel's timestamp
        // on; should it not, copies pair up in order.
        auto copy = std::find_if(m_unmatched.begin(), m_unmatched.end(), [&](const Heard &h) {
            return h.route != route && h.shortcutId == shortcutId && h.timestamp == timestamp;
        });
        // Without equal timestamps the oldest entry of the other route is taken. Presses stored as
        // 100 and 200 are thus used up in that order by two copies that both carry 0. Two presses
        // by the same route never cancel each other.
        if (copy == m_unmatched.end())
            copy = std::find_if(m_unmatched.begin(), m_unmatched.end(),
                                [&](const Heard &h) { return h.route != route && h.shortcutId == shortcutId; });
        if (copy != m_unmatched.end()) {
            m_unmatched.erase(copy);
            return;
        }
        // Makes room before appending, so the list never exceeds kMaxUnmatched, and the oldest
        // entry is the one given up.
        if (m_unmatched.size() >= kMaxUnmatched)
            m_unmatched.removeFirst();
        m_unmatched.append({route, shortcutId, timestamp, now});
    }
    for (quint32 id : idsFor(shortcutId))
        Q_EMIT pressed(id);
}

// Lets a new registration pass over an unchanged list get its answers without a portal call or
// dialog. It addresses the ids registered now, which may differ from those that got the answers
// first.
void PortalGlobalKeyService::replayAnswers()
{
    for (auto it = m_shortcutOf.cbegin(); it != m_shortcutOf.cend(); ++it) {
        const auto answer = m_answers.constFind(it.value());
        if (answer == m_answers.cend())
            continue;
        if (answer->isEmpty())
            Q_EMIT registrationGranted(it.key());
        else
            Q_EMIT registrationFailed(it.key(), *answer);
    }
}

// Overwrites an earlier grant in m_answers, so that a clash found by checkKGlobalAccel() is also
// what a later replay reports.
void PortalGlobalKeyService::fail(const QString &shortcutId, const QString &reason)
{
    m_answers.insert(shortcutId, reason);
    for (quint32 id : idsFor(shortcutId))
        Q_EMIT registrationFailed(id, reason);
}

void PortalGlobalKeyService::failAll(const QString &reason)
{
    qCWarning(lcPortalKeys).noquote() << "global shortcuts:" << reason;
    // A refusal of the session is the desktop's answer for all of them, until the list changes.
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
        m_answers.insert(it.key(), reason);
    // Walks the ids, not the shortcuts, so that each id sharing a combination gets its own signal.
    for (auto it = m_shortcutOf.cbegin(); it != m_shortcutOf.cend(); ++it)
        Q_EMIT registrationFailed(it.key(), reason);
}

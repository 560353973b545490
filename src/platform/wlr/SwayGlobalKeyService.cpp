/*
 * Binds shortcuts in Sway at run time and turns Sway's binding events back into presses. Two
 * sockets split the work: requests go out over m_commands and block for their answer, while
 * m_events is non-blocking and read when its notifier fires. registerKey checks a combination
 * against m_bound and the config before Sway gets it; the id travels inside the bound command and
 * comes back in the event, where pressedId extracts it. A reload event sends all of m_bound
 * through bind again. Once the event socket fails, both are closed and later registrations fail
 * with the stored reason.
 */
#include "platform/wlr/SwayGlobalKeyService.h"

#include "hotkeys/Hotkey.h"
#include "hotkeys/KeyCodes.h"
#include "platform/linux/LinuxDesktopShortcuts.h"
#include "platform/portal/PortalGlobalKeyService.h"
#include "platform/wlr/SwayIpc.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSwayKeys, "ostrel.swaykeys", QtInfoMsg)

namespace {

// Sway answers in well under a millisecond; a second means it hangs.
constexpr int kTimeoutMs = 1000;
// One start or one new group asks for many combinations: the config is read once for them.
constexpr qint64 kConfigCacheMs = 2000;
// Held down, a key would repeat the press; a warning bar over Ostrel's own stale binding of
// a crashed run would say nothing useful.
constexpr char kFlags[] = "--no-repeat --no-warn";

} // namespace

SwayGlobalKeyService *SwayGlobalKeyService::create(QObject *parent, QString *reason)
{
    const QByteArray path = qgetenv("SWAYSOCK");
    if (path.isEmpty()) {
        *reason = QStringLiteral("not a Sway session");
        return nullptr;
    }
    const int commands = SwayIpc::connectTo(path, reason);
    if (commands < 0)
        return nullptr;
    // Answers and pushed events get a connection each, so readEvents cannot swallow an answer that
    // run is waiting for.
    const int events = SwayIpc::connectTo(path, reason);
    if (events < 0) {
        ::close(commands);
        return nullptr;
    }
    // This waits on a descriptor that is still blocking; the constructor makes it non-blocking
    // only afterwards. A timeout, unreadable JSON or a missing success field all count as a
    // refusal.
    const std::optional<QByteArray> subscribed = SwayIpc::request(events, SwayIpc::Subscribe, R"(["binding","workspace"])", kTimeoutMs);
    if (!subscribed || !QJsonDocument::fromJson(*subscribed).object().value(u"success").toBool()) {
        *reason = QStringLiteral("Sway refused to report key bindings over its IPC socket");
        ::close(commands);
        ::close(events);
        return nullptr;
    }
    // From here the service owns both descriptors: its destructor or lose closes them.
    return new SwayGlobalKeyService(commands, events, parent);
}

SwayGlobalKeyService::SwayGlobalKeyService(int commands, int events, QObject *parent)
    : GlobalKeyService(parent), m_commands(commands), m_events(events)
{
    ::fcntl(m_events, F_SETFL, ::fcntl(m_events, F_GETFL) | O_NONBLOCK);
    m_reader = std::make_unique<QSocketNotifier>(m_events, QSocketNotifier::Read);
    connect(m_reader.get(), &QSocketNotifier::activated, this, &SwayGlobalKeyService::readEvents);
}

SwayGlobalKeyService::~SwayGlobalKeyService()
{
    // Sway keeps run-time bindings until it reloads: a quit must not leave keys that do nothing.
    if (m_commands >= 0 && !m_bound.isEmpty()) {
        // One message carries all the unbinds, joined by semicolons, so quitting waits for one
        // answer rather than one per shortcut.
        QStringList unbind;
        for (const Registration &r : std::as_const(m_bound))
            unbind << QStringLiteral("unbindsym %1 %2").arg(QLatin1String(kFlags), r.combination);
        QString error;
        if (!run(unbind.join(QLatin1String("; ")), &error))
            qCWarning(lcSwayKeys).noquote() << "Sway did not release Ostrel's shortcuts:" << error;
    }
    m_reader.reset();
    for (const int fd : {m_commands, m_events})
        if (fd >= 0)
            ::close(fd);
}

std::optional<QString> SwayGlobalKeyService::combination(quint32 keyCode, quint32 modifiers)
{
    // The keysym the key gives on a US layout, as the shortcut portal and the lines Ostrel
    // prints for Sway's config name it; Sway matches it on the keyboard's own layout.
    const std::optional<QString> key = PortalGlobalKeyService::trigger(keyCode, 0);
    // An unknown modifier bit gives nothing; dropping it would bind a different combination than
    // the one asked for.
    if (!key || (modifiers & ~Hotkey::knownModifiers))
        return std::nullopt;
    // The fixed order gives equal combinations equal strings, which registerKey relies on when it
    // looks for duplicates. Command and Shift with the key 1 give "Mod4+Shift+1".
    QStringList parts;
    if (modifiers & Hotkey::Command)
        parts << QStringLiteral("Mod4");
    if (modifiers & Hotkey::Control)
        parts << QStringLiteral("Control");
    if (modifiers & Hotkey::Option)
        parts << QStringLiteral("Mod1");
    if (modifiers & Hotkey::Shift)
        parts << QStringLiteral("Shift");
    parts << *key;
    return parts.join(u'+');
}

QString SwayGlobalKeyService::command(qint64 pid, quint32 id)
{
    return QStringLiteral("nop ostrel-%1-%2").arg(pid).arg(id);
}

std::optional<quint32> SwayGlobalKeyService::pressedId(const QByteArray &event, qint64 pid)
{
    const QJsonObject o = QJsonDocument::fromJson(event).object();
    if (o.value(u"change").toString() != QLatin1String("run"))
        return std::nullopt;
    const QString ran = o.value(u"binding").toObject().value(u"command").toString().trimmed();
    // Dropping the final 0 leaves the tag up to its last dash, for pid 42 "nop ostrel-42-". That
    // dash keeps pid 42 from matching a command of pid 421. From "nop ostrel-42-7" the part after
    // the prefix is 7, the id.
    const QString prefix = command(pid, 0).chopped(1);
    if (!ran.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const quint32 id = QStringView(ran).mid(prefix.size()).toUInt(&ok);
    return ok ? std::optional<quint32>(id) : std::nullopt;
}

bool SwayGlobalKeyService::isReload(const QByteArray &event)
{
    return QJsonDocument::fromJson(event).object().value(u"change").toString() == QLatin1String("reload");
}

bool SwayGlobalKeyService::run(const QString &commands, QString *error)
{
    // Blocks the calling thread until Sway answers or kTimeoutMs passes. Both failing paths set
    // *error, so callers can put it in their own message.
    const std::optional<QByteArray> reply = SwayIpc::request(m_commands, SwayIpc::RunCommand, commands.toUtf8(), kTimeoutMs);
    if (!reply) {
        *error = QStringLiteral("Sway did not answer over its IPC socket");
        return false;
    }
    return SwayIpc::commandSucceeded(*reply, error);
}

const QHash<std::pair<quint32, QString>, QString> &SwayGlobalKeyService::configBindings()
{
    // The returned reference points into m_config, so it holds only until the next read or reset.
    if (!m_config || !m_configAge.isValid() || m_configAge.hasExpired(kConfigCacheMs)) {
        const std::optional<QByteArray> reply = SwayIpc::request(m_commands, SwayIpc::GetConfig, {}, kTimeoutMs);
        const QString text = reply ? QJsonDocument::fromJson(*reply).object().value(u"config").toString() : QString();
        m_config = LinuxDesktopShortcuts::swayBindingLines(text);
        m_configAge.start();
    }
    return *m_config;
}

GlobalKeyService::Result SwayGlobalKeyService::bind(quint32 id, const Registration &r)
{
    // The user's config says what the user wants: a run-time binding would silently replace it.
    const QHash<std::pair<quint32, QString>, QString> &config = configBindings();
    // The config can name a key by keysym or by key code, so both spellings are looked up: the
    // lower-case name, and "code:" with each evdev code shifted to X11 numbering. One hit with the
    // same modifiers is enough to refuse.
    QStringList keys;
    if (const std::optional<QString> name = PortalGlobalKeyService::trigger(r.keyCode, 0))
        keys << name->toLower();
    for (const quint32 evdev : KeyCodes::evdevForVirtual(r.keyCode))
        keys << QStringLiteral("code:%1").arg(evdev + KeyCodes::x11KeycodeOffset);
    for (const QString &key : std::as_const(keys))
        if (const auto it = config.constFind({r.modifiers, key}); it != config.cend())
            return {Status::Failed, QStringLiteral("taken by Sway's config: %1").arg(*it)};
    QString error;
    if (!run(QStringLiteral("bindsym %1 %2 %3").arg(QLatin1String(kFlags), r.combination, command(QCoreApplication::applicationPid(), id)),
             &error))
        return {Status::Failed, QStringLiteral("Sway refused the binding: %1").arg(error)};
    qCDebug(lcSwayKeys).noquote() << "Sway binds" << r.combination << "for shortcut" << id;
    // m_bound is left to the callers: registerKey and rebindAll insert the entry only after this
    // status.
    return {Status::Registered, {}};
}

GlobalKeyService::Result SwayGlobalKeyService::registerKey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    // The id's old binding goes first, so registering the same combination again does not clash
    // with itself. If the new one then fails, the id is left with no binding.
    unregisterKey(id);
    if (!isAvailable())
        return {Status::Failed, m_lostReason};
    const std::optional<QString> combo = combination(keyCode, modifiers);
    if (!combo)
        return {Status::Failed, QStringLiteral("Sway has no name for key code %1 with these modifiers").arg(keyCode)};
    // Sway keeps one binding per combination: a second bindsym would take the key away from the
    // first id, which would still count as registered here.
    for (const Registration &other : std::as_const(m_bound))
        if (other.combination == *combo)
            return {Status::Failed, QStringLiteral("already bound by Ostrel for another shortcut")};
    const Registration r{keyCode, modifiers, *combo};
    const Result result = bind(id, r);
    if (result.status == Status::Registered)
        m_bound.insert(id, r);
    return result;
}

void SwayGlobalKeyService::unregisterKey(quint32 id)
{
    const auto it = m_bound.constFind(id);
    if (it == m_bound.cend())
        return;
    // Copied before erase invalidates the iterator. The id is forgotten even when Sway does not
    // release the key, so readEvents ignores a later event for it.
    const QString combo = it->combination;
    m_bound.erase(it);
    QString error;
    if (m_commands >= 0 && !run(QStringLiteral("unbindsym %1 %2").arg(QLatin1String(kFlags), combo), &error))
        qCWarning(lcSwayKeys).noquote() << "Sway did not release" << combo << "-" << error;
}

void SwayGlobalKeyService::readEvents()
{
    // Drains the socket until it would block; a read of zero bytes means that Sway closed it.
    for (;;) {
        char chunk[16384];
        const ssize_t n = ::recv(m_events, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            lose(QStringLiteral("Sway closed its IPC socket"));
            return;
        }
        m_in.append(chunk, n);
    }
    QList<SwayIpc::Message> messages;
    // Complete messages are taken out of m_in, and a partial one stays there for the next call.
    if (!SwayIpc::takeMessages(m_in, &messages)) {
        lose(QStringLiteral("Sway's IPC socket sent something else than its messages"));
        return;
    }
    for (const SwayIpc::Message &m : std::as_const(messages)) {
        if (m.type == SwayIpc::BindingEvent) {
            const std::optional<quint32> id = pressedId(m.payload, QCoreApplication::applicationPid());
            // An event may still arrive for an id that was released in the meantime.
            if (id && m_bound.contains(*id)) {
                qCDebug(lcSwayKeys) << "Sway reports shortcut" << *id << "pressed";
                Q_EMIT pressed(*id);
            }
        } else if (m.type == SwayIpc::WorkspaceEvent && isReload(m.payload)) {
            rebindAll();
        }
    }
}

void SwayGlobalKeyService::rebindAll()
{
    // A reload dropped every run-time binding, and the new config may now hold a combination.
    m_config.reset();
    // m_bound starts empty and gets back only what Sway accepts, so a failed id is already gone
    // from it when registrationFailed is emitted. The loop walks the local copy, which a slot that
    // calls registerKey cannot change.
    const QHash<quint32, Registration> bound = std::exchange(m_bound, {});
    int kept = 0;
    for (auto it = bound.cbegin(); it != bound.cend(); ++it) {
        const Result r = bind(it.key(), it.value());
        if (r.status == Status::Registered) {
            m_bound.insert(it.key(), it.value());
            ++kept;
        } else {
            Q_EMIT registrationFailed(it.key(), r.reason);
        }
    }
    qCInfo(lcSwayKeys) << "Sway reloaded its config:" << kept << "of" << bound.size() << "shortcuts bound again";
}

void SwayGlobalKeyService::lose(const QString &reason)
{
    qCWarning(lcSwayKeys).noquote() << "global shortcuts:" << reason;
    m_reader.reset();
    for (int *fd : {&m_commands, &m_events}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_lostReason = reason;
    // The ids are copied and all state is settled before the first signal: a slot that registers
    // again gets Failed with m_lostReason, and one that unregisters finds nothing to unbind.
    const QList<quint32> ids = m_bound.keys();
    m_bound.clear();
    for (const quint32 id : ids)
        Q_EMIT registrationFailed(id, reason);
}

#include "app/ControlServer.h"

#include "app/CommandLine.h"
#include "app/ControlSocket.h"
#include "control/CompositorBindings.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/GlobalKeyService.h"

#include "control/GroupActions.h"
#include "control/GroupLookup.h"
#include "control/LaunchReports.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "model/AppPaths.h"
#include "model/DesktopEntry.h"
#include "model/GroupStore.h"
#include "platform/PlatformServices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcControl, "ostrel.control", QtWarningMsg)

namespace {

// The longest request either channel takes, in bytes on the socket, in characters on the bus:
// group names and ids are short.
constexpr qint64 kMaxRequest = 64 * 1024;
// A client has this long to send its request, and to take each part of the answer; a real
// one needs milliseconds.
constexpr qint64 kClientTimeoutMs = 5000;
// Past this size a request or answer leaves freed memory worth handing back to the system.
constexpr qsizetype kLargeExchange = 1024 * 1024;
constexpr int kReleaseDelayMs = 500;
// More clients at once than the command line ever makes: the oldest gives way, so that
// connections left open cannot use up the descriptors.
constexpr qsizetype kMaxClients = 64;
constexpr int kAcceptBackoffMs = 250;

QJsonObject rectJson(const QRect &r)
{
    return {{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()}, {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}

// As the groups file has them.
QJsonArray placesJson(const QList<WindowPlace> &places)
{
    QJsonArray out;
    for (const WindowPlace &p : places) {
        QJsonObject o{{QStringLiteral("output"), p.output},         {QStringLiteral("outputArea"), rectJson(p.outputArea)},
                      {QStringLiteral("frame"), rectJson(p.frame)}, {QStringLiteral("maximized"), p.maximized},
                      {QStringLiteral("fullscreen"), p.fullscreen}};
        if (!p.desktop.isEmpty())
            o.insert(QStringLiteral("desktop"), p.desktop);
        out.append(o);
    }
    return out;
}

QJsonObject shortcutJson(const GroupStore &store, const AppGroup &g, GroupHotkeyAction action,
                         const std::optional<Hotkey> &hotkey)
{
    if (!hotkey)
        return {};
    const HotkeyTarget target{g.id, action};
    const bool waiting = store.isWaiting(target);
    QJsonObject o{{QStringLiteral("display"), hotkey->display()},
                  {QStringLiteral("accelerator"), GroupLookup::accelerator(*hotkey)},
                  {QStringLiteral("registered"), !store.failedHotkeys().contains(target) && !waiting}};
    // The desktop asks the user first (KDE's portal shows a dialog): not registered, not failed.
    if (waiting) {
        o.insert(QStringLiteral("waiting"), true);
        o.insert(QStringLiteral("reason"), GroupStore::waitingText());
    }
    if (store.failedHotkeys().contains(target)) {
        o.insert(QStringLiteral("reason"), store.failureReason(target));
        // Where the compositor runs Ostrel's commands from its own bindings: the exact line.
        // Not where Ostrel binds keys itself: there the desktop holds the combination already.
        const GlobalKeyService *keys = HotkeyManager::shared().service();
        const CompositorBindings::Syntax syntax = keys && keys->isAvailable() ? CompositorBindings::Syntax::none
                                                                                : CompositorBindings::sessionSyntax();
        const QString verb = action == GroupHotkeyAction::open   ? QStringLiteral("open ")
                             : action == GroupHotkeyAction::hide ? QStringLiteral("toggle-hidden ")
                                                                 : QStringLiteral("quit ");
        const QString line = CompositorBindings::line(syntax, *hotkey,
                                                      CompositorBindings::programName(QCoreApplication::applicationFilePath()),
                                                      verb + g.id.toString(QUuid::WithoutBraces));
        if (!line.isEmpty())
            o.insert(QStringLiteral("binding"), line);
    }
    return o;
}

// The characters of a bus request's arguments, for its size limit.
qsizetype textSize(const QVariant &value, int depth = 0)
{
    if (depth > 32)
        return 0;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString().size();
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::QStringList: {
        qsizetype n = 0;
        for (const QString &s : value.toStringList())
            n += s.size() + 1;
        return n;
    }
    case QMetaType::QVariantList: {
        qsizetype n = 0;
        for (const QVariant &v : value.toList())
            n += textSize(v, depth + 1) + 1;
        return n;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        qsizetype n = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            n += it.key().size() + textSize(it.value(), depth + 1) + 1;
        return n;
    }
    default:
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            return textSize(value.value<QDBusVariant>().variant(), depth + 1);
        return 8;
    }
}

qsizetype textSize(const QStringList &list) { return textSize(QVariant(list)); }
qsizetype textSize(const QVariantList &list) { return textSize(QVariant(list)); }
qsizetype textSize(const QVariantMap &map) { return textSize(QVariant(map)); }

// The entry of a desktop file ID in the data folders, the first one found in their order of
// precedence ("org.kde.foo.desktop" may lie in applications/org/kde/ as well).
QString entryPath(const QString &id)
{
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(u'/'))
        return {};
    const QStringList dataDirs = DesktopEntry::dataDirs();
    for (const QString &dir : dataDirs) {
        const QString applications = dir + QLatin1String("/applications");
        if (QFileInfo::exists(applications + u'/' + id))
            return applications + u'/' + id;
        QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (DesktopEntry::fileId(path, dataDirs) == id)
                return path;
        }
    }
    return {};
}

} // namespace

/// org.freedesktop.Application on Ostrel's object, for desktops that start it through the bus
/// (its entry is DBusActivatable): Activate shows the panel, and each command line command is
/// an action with the group as its parameter.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(ControlServer *server) : QDBusAbstractAdaptor(server), m_server(server) {}

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        if (m_server->refuseOversized(textSize(platformData)))
            return;
        m_server->dispatch(QStringLiteral("ShowPanel"), {});
    }
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        if (m_server->refuseOversized(textSize(uris) + textSize(platformData)))
            return;
        // Ostrel opens groups, not files.
        qCDebug(lcControl) << "asked to open" << uris << ": nothing to do";
        m_server->dispatch(QStringLiteral("ShowPanel"), {});
    }
    void ActivateAction(const QString &action, const QVariantList &parameter, const QVariantMap &platformData)
    {
        if (m_server->refuseOversized(action.size() + textSize(parameter) + textSize(platformData)))
            return;
        static const QHash<QString, QString> methods{
            {QStringLiteral("open"), QStringLiteral("Open")},           {QStringLiteral("hide"), QStringLiteral("Hide")},
            {QStringLiteral("quit"), QStringLiteral("Quit")},           {QStringLiteral("toggle-hidden"), QStringLiteral("ToggleHidden")},
            {QStringLiteral("save-layout"), QStringLiteral("SaveLayout")}, {QStringLiteral("forget-layout"), QStringLiteral("ForgetLayout")},
            {QStringLiteral("show-panel"), QStringLiteral("ShowPanel")}, {QStringLiteral("show-editor"), QStringLiteral("ShowEditor")},
        };
        const QString method = methods.value(action);
        if (method.isEmpty()) {
            qCWarning(lcControl) << "unknown action" << action;
            return;
        }
        const ControlServer::Reply reply = m_server->dispatch(method, parameter.value(0).toString());
        if (!reply.ok)
            qCWarning(lcControl).noquote() << action << ":" << reply.error;
    }

private:
    ControlServer *m_server;
};

QString ControlServer::socketPath()
{
    const QString dir = AppPaths::runtimeDir();
    return dir.isEmpty() ? QString() : dir + QLatin1String("/ostrel-control");
}

ControlServer::ControlServer(QObject *parent)
    : QObject(parent)
{
#ifdef __GLIBC__
    // A request or answer of megabytes comes in one buffer. After the first one is freed glibc
    // raises its threshold for mapping such buffers and keeps the later ones in its heaps, the
    // bus thread's too, where they stay for good; mapped, each goes back when freed.
    ::mallopt(M_MMAP_THRESHOLD, int(kLargeExchange));
#endif
}

ControlServer::~ControlServer()
{
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        ::close(it.key());
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (m_lock >= 0)
        ::close(m_lock); // the lock goes last: a new start may take over the socket's path
}

ControlServer::Claim ControlServer::lock(QString *error)
{
    QString dirError, passedOver;
    const QString dir = AppPaths::runtimeDir(&dirError, &passedOver);
    if (!passedOver.isEmpty())
        qCWarning(lcControl).noquote() << "not using XDG_RUNTIME_DIR:" << passedOver;
    if (dir.isEmpty()) {
        *error = dirError;
        return Claim::failed;
    }
    const QString path = dir + QLatin1String("/ostrel.lock");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the instance lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return Claim::failed;
    }
    // The lock lives as long as the descriptor; close-on-exec keeps launched apps from
    // holding it after Ostrel ends.
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int saved = errno;
        ::close(fd);
        if (saved == EWOULDBLOCK)
            return Claim::alreadyRunning;
        *error = QStringLiteral("cannot take the instance lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(saved)));
        return Claim::failed;
    }
    m_lock = fd;
    qCInfo(lcControl).noquote() << "holding the instance lock" << path;
    return Claim::owned;
}

ControlServer::Claim ControlServer::claim(QString *error)
{
    // The lock comes before anything reads the groups: two starts at once, with or without a
    // bus, never both run and save over each other.
    QString lockError;
    if (const Claim locked = lock(&lockError); locked != Claim::owned) {
        if (error)
            *error = lockError;
        return locked;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const auto reply = bus.interface()->registerService(QLatin1String(serviceName),
                                                            QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            qCWarning(lcControl).noquote() << "the command line cannot reach this instance:" << reply.error().message();
            return Claim::owned;
        }
        if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            // One on this bus that keeps its lock elsewhere (another XDG_RUNTIME_DIR).
            ::close(std::exchange(m_lock, -1));
            return Claim::alreadyRunning;
        }
        qDBusRegisterMetaType<QList<QVariantMap>>();
        new ApplicationAdaptor(this);
        bus.registerObject(QLatin1String(objectPath), this,
                           QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
                               | QDBusConnection::ExportAdaptors);
        qCInfo(lcControl) << "serving on the session bus as" << serviceName;
        return Claim::owned;
    }

    // No session bus: a socket that only this user can open. Holding the lock, whatever is
    // at its path is a leftover of an Ostrel that ended and is replaced.
    const QString path = socketPath();
    QString listenError;
    m_listener = ControlSocket::listen(path, &listenError);
    if (m_listener < 0) {
        // Still the only instance; only the command line cannot reach it.
        qCWarning(lcControl).noquote() << "the command line cannot reach this instance:" << listenError;
        return Claim::owned;
    }
    m_listenerNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &ControlServer::acceptSocketClients);
    qCInfo(lcControl) << "no session bus; serving on" << path;
    return Claim::owned;
}

void ControlServer::attach(GroupStore *store, RunningApps *running)
{
    m_store = store;
    m_running = running;
    if (store)
        connect(store, &GroupStore::groupsChanged, this, [this] { announce(&ControlServer::GroupsChanged); });
    if (WorkspaceService *ws = ::Workspace::service()) {
        for (auto signal : {&WorkspaceService::didLaunchApplication, &WorkspaceService::didTerminateApplication,
                            &WorkspaceService::didHideApplication, &WorkspaceService::didUnhideApplication})
            connect(ws, signal, this, [this] { announce(&ControlServer::RunningChanged); });
    }
}

void ControlServer::announce(void (ControlServer::*signal)())
{
    // Several changes of one moment (a group's apps all starting) make one signal.
    bool &queued = signal == &ControlServer::GroupsChanged ? m_groupsQueued : m_runningQueued;
    if (queued)
        return;
    queued = true;
    QMetaObject::invokeMethod(this, [this, signal, &queued] {
        queued = false;
        Q_EMIT(this->*signal)();
    }, Qt::QueuedConnection);
}

void ControlServer::acceptSocketClients()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (fd < 0 && errno != EAGAIN) {
            // Out of descriptors (EMFILE, ENFILE) or memory: the waiting connection stays
            // ready, so the notifier would fire again at once. Pause it and free a slot.
            const int error = errno;
            if (!m_acceptWarned.isValid() || m_acceptWarned.hasExpired(10000)) {
                m_acceptWarned.start();
                qCWarning(lcControl).noquote() << QStringLiteral("cannot accept a control connection: %1; pausing, and closing "
                                                                 "the oldest connections")
                                                      .arg(QString::fromLocal8Bit(std::strerror(error)));
            }
            dropOldestSocketClient();
            m_listenerNotifier->setEnabled(false);
            QTimer::singleShot(kAcceptBackoffMs, this, [this] {
                if (m_listenerNotifier)
                    m_listenerNotifier->setEnabled(true);
            });
            return;
        }
        if (fd < 0)
            return; // EAGAIN: no more waiting
        if (!ControlSocket::peerIsThisUser(fd)) {
            qCWarning(lcControl) << "refused a control connection from another user";
            ::close(fd);
            continue;
        }
        if (m_clients.size() >= kMaxClients)
            dropOldestSocketClient();
        SocketClient &client = m_clients[fd];
        client.since.start();
        client.serial = ++m_nextClient;
        if (!m_clientTimer) {
            m_clientTimer = new QTimer(this);
            m_clientTimer->setInterval(1000);
            connect(m_clientTimer, &QTimer::timeout, this, &ControlServer::dropSlowSocketClients);
        }
        m_clientTimer->start();
        client.reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(client.reader, &QSocketNotifier::activated, this, [this, fd] { readSocketClient(fd); });
    }
}

void ControlServer::readSocketClient(int fd)
{
    // A notifier of a client dropped meanwhile may still report once; its descriptor may
    // already belong to someone else.
    const auto found = m_clients.find(fd);
    if (found == m_clients.end())
        return;
    SocketClient &client = *found;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0 || client.in.size() + n > kMaxRequest) {
        dropSocketClient(fd);
        return;
    }
    client.in.append(buffer, n);
    const qsizetype end = client.in.indexOf('\n');
    if (end < 0)
        return;
    if (client.reader)
        client.reader->setEnabled(false);
    const QJsonObject request = QJsonDocument::fromJson(client.in.left(end)).object();
    dispatchAsync(request.value(QStringLiteral("method")).toString(), request.value(QStringLiteral("argument")).toString(),
                  [this, self = QPointer<ControlServer>(this), fd, serial = client.serial](const Reply &reply) {
        if (self)
            answerSocketClient(fd, serial, reply);
    });
}

void ControlServer::answerSocketClient(int fd, quint64 serial, const Reply &reply)
{
    const QJsonObject answer{{QStringLiteral("ok"), reply.ok},
                             {QStringLiteral("result"), reply.result},
                             {QStringLiteral("error"), reply.error}};
    // The answer may come a while after the request; the entry is looked up again.
    const auto still = m_clients.find(fd);
    if (still == m_clients.end() || still->serial != serial)
        return;
    SocketClient &same = *still;
    same.out = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    same.answerSize = same.out.size();
    same.since.restart(); // building a long answer is no fault of the client
    same.writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(same.writer, &QSocketNotifier::activated, this, [this, fd] { writeSocketClient(fd); });
}

void ControlServer::writeSocketClient(int fd)
{
    const auto found = m_clients.find(fd);
    if (found == m_clients.end())
        return;
    SocketClient &client = *found;
    const ssize_t n = ::send(fd, client.out.constData(), size_t(client.out.size()), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n > 0) {
        client.out.remove(0, n);
        client.since.restart(); // a client that takes its answer keeps its connection
    }
    if (n <= 0 || client.out.isEmpty()) {
        const qsizetype size = client.answerSize;
        dropSocketClient(fd);
        releaseMemoryAfter(size);
    }
}

void ControlServer::dropOldestSocketClient()
{
    int oldest = -1;
    qint64 age = -1;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->since.elapsed() > age) {
            age = it->since.elapsed();
            oldest = it.key();
        }
    }
    if (oldest >= 0) {
        qCDebug(lcControl) << "dropped a control connection to make room for a new one";
        dropSocketClient(oldest);
    }
}

void ControlServer::dropSlowSocketClients()
{
    QList<int> slow;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        if (it->since.elapsed() > kClientTimeoutMs)
            slow.append(it.key());
    for (int fd : std::as_const(slow))
        dropSocketClient(fd);
    if (!slow.isEmpty())
        qCInfo(lcControl) << "dropped" << slow.size() << "control connections that stayed silent";
    if (m_clients.isEmpty() && m_clientTimer)
        m_clientTimer->stop(); // no timer runs while Ostrel is idle
}

void ControlServer::dropSocketClient(int fd)
{
    const auto it = m_clients.find(fd);
    if (it == m_clients.end())
        return;
    for (QSocketNotifier *notifier : {it->reader.data(), it->writer.data()}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_clients.erase(it);
    ::close(fd);
}

ControlServer::Reply ControlServer::dispatch(const QString &method, const QString &argument)
{
    if (!m_store)
        return {false, {}, QStringLiteral("Ostrel is still starting")};
    if (method == QLatin1String("List"))
        return {true, listJson(), {}};
    if (method == QLatin1String("Workspace"))
        return {true, PlatformServices::workspaceBackend(), {}};
    if (method == QLatin1String("NewGroup"))
        return newGroup(argument);
    if (method == QLatin1String("SaveLayout") || method == QLatin1String("ForgetLayout"))
        return layout(method == QLatin1String("SaveLayout"), argument);
    if (method == QLatin1String("ShowPanel")) {
        if (onShowPanel)
            onShowPanel();
        return {true, {}, {}};
    }
    if (method == QLatin1String("ShowEditor")) {
        if (onShowEditor)
            onShowEditor();
        return {true, {}, {}};
    }

    static const QHash<QString, void (*)(const AppGroup &)> actions{
        {QStringLiteral("Open"), [](const AppGroup &g) { GroupActions::open(g); }},
        {QStringLiteral("Hide"), [](const AppGroup &g) { GroupActions::hide(g); }},
        {QStringLiteral("Quit"), [](const AppGroup &g) { GroupActions::quit(g); }},
        {QStringLiteral("ToggleHidden"), [](const AppGroup &g) { GroupActions::toggleHidden(g); }},
    };
    const auto action = actions.value(method);
    if (!action)
        return {false, {}, QStringLiteral("unknown command %1").arg(method)};
    const GroupLookup::Result found = GroupLookup::find(m_store->groups(), argument);
    if (!found.index)
        return {false, {}, found.error};
    const AppGroup group = m_store->groups().at(*found.index);
    qCInfo(lcControl).noquote() << method << "group" << group.name;
    action(group);
    return {true, {}, {}};
}

void ControlServer::dispatchAsync(const QString &method, const QString &argument, std::function<void(const Reply &)> done)
{
    LaunchReports *reports = ::Workspace::launchReports();
    if (method != QLatin1String("Open") || !reports || !m_store) {
        done(dispatch(method, argument));
        return;
    }
    const GroupLookup::Result found = GroupLookup::find(m_store->groups(), argument);
    const QUuid id = found.index ? m_store->groups().at(*found.index).id : QUuid();
    const Reply reply = dispatch(method, argument);
    if (!reply.ok) {
        done(reply);
        return;
    }
    // Most failures are known at once (a program that is not installed); an activation over
    // D-Bus answers later. A launch that takes longer is left to the notification.
    reports->whenSettled(kOpenSettleMs, [reports = QPointer<LaunchReports>(reports), id, done = std::move(done)] {
        const QList<LaunchFailure> failures = reports ? reports->failures(id) : QList<LaunchFailure>();
        QStringList lines;
        for (const LaunchFailure &failure : failures)
            lines << QStringLiteral("could not start %1: %2").arg(failure.app, failure.reason);
        done(lines.isEmpty() ? Reply{true, {}, {}} : Reply{false, {}, lines.join(QLatin1String("; "))});
    });
}

QString ControlServer::dbusCall(const QString &method, const QString &argument)
{
    if (refuseOversized(argument.size()))
        return {};
    const Reply reply = dispatch(method, argument);
    if (!reply.ok && calledFromDBus())
        sendErrorReply(QStringLiteral("org.tavrin.Ostrel1.Error"), reply.error);
    releaseMemoryAfter(reply.result.size());
    return reply.result;
}

bool ControlServer::refuseOversized(qsizetype size)
{
    if (size <= kMaxRequest)
        return false;
    qCWarning(lcControl) << "refused a bus request of" << size << "characters";
    if (calledFromDBus())
        sendErrorReply(QDBusError::LimitsExceeded,
                       QStringLiteral("the request is too large: %1 characters, at most %2").arg(size).arg(kMaxRequest));
    releaseMemoryAfter(size);
    return true;
}

void ControlServer::releaseMemoryAfter(qsizetype size)
{
    if (size < kLargeExchange || m_releaseQueued)
        return;
    // The big buffers went back when freed; a long list leaves many small pieces in the
    // heap, which glibc keeps unless asked. Once the answer has left: the bus sends it from
    // its own thread after the call returns.
    m_releaseQueued = true;
    QTimer::singleShot(kReleaseDelayMs, this, [this] {
        m_releaseQueued = false;
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
    });
}

void ControlServer::Open(const QString &group)
{
    if (!calledFromDBus()) {
        dbusCall(QStringLiteral("Open"), group);
        return;
    }
    if (refuseOversized(group.size()))
        return;
    setDelayedReply(true);
    dispatchAsync(QStringLiteral("Open"), group, [request = message(), bus = connection()](const Reply &reply) mutable {
        bus.send(reply.ok ? request.createReply()
                          : request.createErrorReply(QStringLiteral("org.tavrin.Ostrel1.Error"), reply.error));
    });
}
void ControlServer::Hide(const QString &group) { dbusCall(QStringLiteral("Hide"), group); }
void ControlServer::Quit(const QString &group) { dbusCall(QStringLiteral("Quit"), group); }
void ControlServer::ToggleHidden(const QString &group) { dbusCall(QStringLiteral("ToggleHidden"), group); }
void ControlServer::SaveLayout(const QString &group) { dbusCall(QStringLiteral("SaveLayout"), group); }
void ControlServer::ForgetLayout(const QString &group) { dbusCall(QStringLiteral("ForgetLayout"), group); }
QString ControlServer::List() { return dbusCall(QStringLiteral("List"), {}); }
QString ControlServer::Workspace() { return dbusCall(QStringLiteral("Workspace"), {}); }
QString ControlServer::NewGroup(const QString &request) { return dbusCall(QStringLiteral("NewGroup"), request); }

ControlServer::Reply ControlServer::layout(bool save, const QString &argument)
{
    const GroupLookup::Result found = GroupLookup::find(m_store->groups(), argument);
    if (!found.index)
        return {false, {}, found.error};
    const QUuid id = m_store->groups().at(*found.index).id;
    if (!save) {
        GroupActions::forgetLayout(*m_store, id);
        return {true, {}, {}};
    }
    const QString why = GroupActions::saveLayout(*m_store, id);
    return {why.isEmpty(), {}, why};
}

ControlServer::Reply ControlServer::newGroup(const QString &argument)
{
    const auto request = CommandLine::newGroupRequest(argument);
    if (!request || request->first.trimmed().isEmpty())
        return {false, {}, QStringLiteral("a new group needs a name")};
    // Every app must be found before the group is made: a typo makes nothing.
    QList<AppItem> apps;
    for (const QString &id : request->second) {
        std::optional<AppItem> item;
        if (const QString path = entryPath(id); !path.isEmpty())
            item = AppItem::fromBundle(path);
        if (!item)
            return {false, {}, QStringLiteral("no application entry has the desktop file ID \"%1\"").arg(id)};
        apps.append(*item);
    }
    AppGroup group = m_store->addGroup();
    group.name = request->first;
    group.apps = apps;
    if (const auto binding = m_store->binding(group.id))
        binding->set(group);
    qCInfo(lcControl).noquote() << "new group" << group.name << "with" << apps.size() << "apps";
    const QJsonArray all = listArray();
    for (const QJsonValue &g : all)
        if (g.toObject().value(QStringLiteral("id")).toString() == group.id.toString(QUuid::WithoutBraces).toUpper())
            return {true, QString::fromUtf8(QJsonDocument(g.toObject()).toJson(QJsonDocument::Indented)), {}};
    return {false, {}, QStringLiteral("the new group was not kept")};
}
void ControlServer::ShowPanel() { dbusCall(QStringLiteral("ShowPanel"), {}); }
void ControlServer::ShowEditor() { dbusCall(QStringLiteral("ShowEditor"), {}); }

QString ControlServer::listJson() const
{
    return QString::fromUtf8(QJsonDocument(listArray()).toJson(QJsonDocument::Indented));
}

QList<QVariantMap> ControlServer::Groups()
{
    if (!m_store) {
        dbusCall(QStringLiteral("Groups"), {});
        return {};
    }
    QList<QVariantMap> out;
    for (const QJsonValue &group : listArray())
        out.append(group.toObject().toVariantMap());
    releaseMemoryAfter(out.size() * 256); // each group comes to a few hundred bytes at least
    return out;
}

QJsonArray ControlServer::listArray() const
{
    QJsonArray out;
    const QList<AppGroup> &groups = m_store->groups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const AppGroup &g = groups[i];
        QJsonObject shortcuts;
        for (const auto &[name, action, hotkey] :
             {std::tuple{"open", GroupHotkeyAction::open, g.hotkey}, std::tuple{"hide", GroupHotkeyAction::hide, g.hideHotkey},
              std::tuple{"quit", GroupHotkeyAction::quit, g.quitHotkey}}) {
            if (hotkey)
                shortcuts.insert(QLatin1String(name), shortcutJson(*m_store, g, action, hotkey));
        }
        const LaunchReports *reports = ::Workspace::launchReports();
        const QList<LaunchFailure> failures = reports ? reports->failures(g.id) : QList<LaunchFailure>();
        QJsonArray apps;
        for (const AppItem &a : g.apps) {
            QJsonObject app{{QStringLiteral("name"), a.displayName()},
                            {QStringLiteral("id"), a.bundleID},
                            {QStringLiteral("running"), m_running && m_running->state(a) != RunningApps::State::notRunning}};
            if (!a.places.isEmpty())
                app.insert(QStringLiteral("places"), placesJson(a.places));
            // Why it did not start at the group's last open, as the card says.
            for (const LaunchFailure &failure : failures)
                if (failure.bundleID == a.bundleID)
                    app.insert(QStringLiteral("failed"), failure.reason);
            apps.append(app);
        }
        out.append(QJsonObject{{QStringLiteral("number"), qint64(i + 1)},
                               {QStringLiteral("id"), g.id.toString(QUuid::WithoutBraces).toUpper()},
                               {QStringLiteral("name"), g.name},
                               {QStringLiteral("apps"), apps},
                               {QStringLiteral("running"), m_running ? m_running->runningCount(g) : 0},
                               {QStringLiteral("shortcuts"), shortcuts}});
    }
    return out;
}

#include "ControlServer.moc"

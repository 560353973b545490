#include "app/ControlServer.h"

#include "app/ControlSocket.h"

#include "control/GroupActions.h"
#include "control/GroupLookup.h"
#include "control/RunningApps.h"
#include "model/GroupStore.h"
#include "platform/PlatformServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcControl, "ostrel.control", QtWarningMsg)

namespace {

constexpr qint64 kMaxRequest = 64 * 1024;

QJsonObject shortcutJson(const GroupStore &store, const AppGroup &g, GroupHotkeyAction action,
                         const std::optional<Hotkey> &hotkey)
{
    if (!hotkey)
        return {};
    const HotkeyTarget target{g.id, action};
    QJsonObject o{{QStringLiteral("display"), hotkey->display()},
                  {QStringLiteral("accelerator"), GroupLookup::accelerator(*hotkey)},
                  {QStringLiteral("registered"), !store.failedHotkeys().contains(target)}};
    if (store.failedHotkeys().contains(target))
        o.insert(QStringLiteral("reason"), store.failureReason(target));
    return o;
}

} // namespace

QString ControlServer::socketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1String("/ostrel-control");
}

ControlServer::ControlServer(QObject *parent)
    : QObject(parent)
{
}

ControlServer::~ControlServer()
{
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        ::close(it.key());
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
}

ControlServer::Claim ControlServer::claim(QString *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const auto reply = bus.interface()->registerService(QLatin1String(serviceName),
                                                            QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            if (error)
                *error = reply.error().message();
            return Claim::failed;
        }
        if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
            return Claim::alreadyRunning;
        bus.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportScriptableSlots);
        qCInfo(lcControl) << "serving on the session bus as" << serviceName;
        return Claim::owned;
    }

    // No session bus: a socket that only this user can open. Ask any instance already
    // listening first; a socket nobody answers on is stale and replaced.
    const QString path = socketPath();
    if (const int probe = ControlSocket::connect(path); probe >= 0) {
        ::close(probe);
        return Claim::alreadyRunning;
    }
    QString listenError;
    m_listener = ControlSocket::listen(path, &listenError);
    if (m_listener < 0) {
        if (error)
            *error = listenError;
        return Claim::failed;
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
}

void ControlServer::acceptSocketClients()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return; // EAGAIN: no more waiting
        if (!ControlSocket::peerIsThisUser(fd)) {
            qCWarning(lcControl) << "refused a control connection from another user";
            ::close(fd);
            continue;
        }
        SocketClient &client = m_clients[fd];
        client.reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(client.reader, &QSocketNotifier::activated, this, [this, fd] { readSocketClient(fd); });
    }
}

void ControlServer::readSocketClient(int fd)
{
    SocketClient &client = m_clients[fd];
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
    client.reader->setEnabled(false);
    const QJsonObject request = QJsonDocument::fromJson(client.in.left(end)).object();
    const Reply reply = dispatch(request.value(QStringLiteral("method")).toString(),
                                 request.value(QStringLiteral("argument")).toString());
    const QJsonObject answer{{QStringLiteral("ok"), reply.ok},
                             {QStringLiteral("result"), reply.result},
                             {QStringLiteral("error"), reply.error}};
    // `dispatch` may have run for a while; the entry is looked up again.
    SocketClient &same = m_clients[fd];
    same.out = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    same.writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(same.writer, &QSocketNotifier::activated, this, [this, fd] { writeSocketClient(fd); });
}

void ControlServer::writeSocketClient(int fd)
{
    SocketClient &client = m_clients[fd];
    const ssize_t n = ::send(fd, client.out.constData(), size_t(client.out.size()), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n > 0)
        client.out.remove(0, n);
    if (n <= 0 || client.out.isEmpty())
        dropSocketClient(fd);
}

void ControlServer::dropSocketClient(int fd)
{
    const auto it = m_clients.find(fd);
    if (it == m_clients.end())
        return;
    for (QSocketNotifier *notifier : {it->reader, it->writer}) {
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

QString ControlServer::dbusCall(const QString &method, const QString &argument)
{
    const Reply reply = dispatch(method, argument);
    if (!reply.ok && calledFromDBus())
        sendErrorReply(QStringLiteral("org.tavrin.Ostrel1.Error"), reply.error);
    return reply.result;
}

void ControlServer::Open(const QString &group) { dbusCall(QStringLiteral("Open"), group); }
void ControlServer::Hide(const QString &group) { dbusCall(QStringLiteral("Hide"), group); }
void ControlServer::Quit(const QString &group) { dbusCall(QStringLiteral("Quit"), group); }
void ControlServer::ToggleHidden(const QString &group) { dbusCall(QStringLiteral("ToggleHidden"), group); }
QString ControlServer::List() { return dbusCall(QStringLiteral("List"), {}); }
QString ControlServer::Workspace() { return dbusCall(QStringLiteral("Workspace"), {}); }
void ControlServer::ShowPanel() { dbusCall(QStringLiteral("ShowPanel"), {}); }
void ControlServer::ShowEditor() { dbusCall(QStringLiteral("ShowEditor"), {}); }

QString ControlServer::listJson() const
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
        QJsonArray apps;
        for (const AppItem &a : g.apps)
            apps.append(QJsonObject{{QStringLiteral("name"), a.displayName()},
                                    {QStringLiteral("id"), a.bundleID},
                                    {QStringLiteral("running"), m_running && m_running->state(a) != RunningApps::State::notRunning}});
        out.append(QJsonObject{{QStringLiteral("number"), qint64(i + 1)},
                               {QStringLiteral("id"), g.id.toString(QUuid::WithoutBraces).toUpper()},
                               {QStringLiteral("name"), g.name},
                               {QStringLiteral("apps"), apps},
                               {QStringLiteral("running"), m_running ? m_running->runningCount(g) : 0},
                               {QStringLiteral("shortcuts"), shortcuts}});
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
}

#include "app/ControlServer.h"

#include "control/GroupActions.h"
#include "control/GroupLookup.h"
#include "control/RunningApps.h"
#include "model/GroupStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcControl, "ostrel.control", QtWarningMsg)

namespace {

constexpr qint64 kMaxRequest = 64 * 1024;

bool peerIsThisUser(qintptr fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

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

ControlServer::~ControlServer() = default;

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
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500))
            return Claim::alreadyRunning;
    }
    QLocalServer::removeServer(path);
    m_socket = new QLocalServer(this);
    m_socket->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_socket->listen(path)) {
        if (error)
            *error = m_socket->errorString();
        return Claim::failed;
    }
    connect(m_socket, &QLocalServer::newConnection, this, &ControlServer::serveSocketClient);
    qCInfo(lcControl) << "no session bus; serving on" << path;
    return Claim::owned;
}

void ControlServer::attach(GroupStore *store, RunningApps *running)
{
    m_store = store;
    m_running = running;
}

void ControlServer::serveSocketClient()
{
    while (QLocalSocket *client = m_socket->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        if (!peerIsThisUser(client->socketDescriptor())) {
            qCWarning(lcControl) << "refused a control connection from another user";
            client->abort();
            continue;
        }
        connect(client, &QLocalSocket::readyRead, client, [this, client] {
            if (client->bytesAvailable() > kMaxRequest) {
                client->abort();
                return;
            }
            if (!client->canReadLine())
                return;
            const QJsonObject request = QJsonDocument::fromJson(client->readLine()).object();
            const Reply reply = dispatch(request.value(QStringLiteral("method")).toString(),
                                         request.value(QStringLiteral("argument")).toString());
            const QJsonObject answer{{QStringLiteral("ok"), reply.ok},
                                     {QStringLiteral("result"), reply.result},
                                     {QStringLiteral("error"), reply.error}};
            client->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            client->disconnectFromServer();
        });
    }
}

ControlServer::Reply ControlServer::dispatch(const QString &method, const QString &argument)
{
    if (!m_store)
        return {false, {}, QStringLiteral("Ostrel is still starting")};
    if (method == QLatin1String("List"))
        return {true, listJson(), {}};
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

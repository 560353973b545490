#include "app/ControlClient.h"

#include "app/ControlServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace {

constexpr int kTimeoutMs = 5000;

} // namespace

ControlClient::Status ControlClient::call(const QString &method, const QString &argument, QString *result, QString *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered(QLatin1String(ControlServer::serviceName))) {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(ControlServer::serviceName),
                                                              QLatin1String(ControlServer::objectPath),
                                                              QLatin1String(ControlServer::interfaceName), method);
        if (method != QLatin1String("List") && method != QLatin1String("ShowPanel") && method != QLatin1String("ShowEditor"))
            message << argument;
        const QDBusMessage reply = bus.call(message, QDBus::Block, kTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            *error = reply.errorMessage();
            return Status::refused;
        }
        if (!reply.arguments().isEmpty())
            *result = reply.arguments().first().toString();
        return Status::ok;
    }

    QLocalSocket socket;
    socket.connectToServer(ControlServer::socketPath());
    if (!socket.waitForConnected(kTimeoutMs)) {
        *error = QStringLiteral("Ostrel is not running");
        return Status::notRunning;
    }
    const QJsonObject request{{QStringLiteral("method"), method}, {QStringLiteral("argument"), argument}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kTimeoutMs)) {
            *error = QStringLiteral("Ostrel did not answer");
            return Status::refused;
        }
    }
    const QJsonObject reply = QJsonDocument::fromJson(socket.readLine()).object();
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        *error = reply.value(QStringLiteral("error")).toString();
        return Status::refused;
    }
    *result = reply.value(QStringLiteral("result")).toString();
    return Status::ok;
}

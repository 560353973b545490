#include "app/ControlClient.h"

#include "app/ControlServer.h"
#include "app/ControlSocket.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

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
        if (method != QLatin1String("List") && method != QLatin1String("Workspace") && method != QLatin1String("ShowPanel") && method != QLatin1String("ShowEditor"))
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

    const int fd = ControlSocket::connect(ControlServer::socketPath());
    if (fd < 0) {
        *error = QStringLiteral("Ostrel is not running");
        return Status::notRunning;
    }
    const QJsonObject request{{QStringLiteral("method"), method}, {QStringLiteral("argument"), argument}};
    const std::optional<QByteArray> answer = ControlSocket::exchange(fd, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', kTimeoutMs);
    ::close(fd);
    if (!answer) {
        *error = QStringLiteral("Ostrel did not answer");
        return Status::refused;
    }
    const QJsonObject reply = QJsonDocument::fromJson(*answer).object();
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        *error = reply.value(QStringLiteral("error")).toString();
        return Status::refused;
    }
    *result = reply.value(QStringLiteral("result")).toString();
    return Status::ok;
}

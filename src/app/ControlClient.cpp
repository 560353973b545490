#include "app/ControlClient.h"

#include "app/ControlServer.h"
#include "app/ControlSocket.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 5000;

constexpr int kStartTimeoutMs = 30000;

// Whether the bus can start Ostrel: its service file is installed where the bus looks.
bool activatable(QDBusConnection &bus)
{
    const QDBusReply<QStringList> names = bus.interface()->activatableServiceNames();
    return names.isValid() && names.value().contains(QLatin1String(ControlServer::serviceName));
}

ControlClient::Status callOnce(const QString &method, const QString &argument, QString *result, QString *error, int timeoutMs,
                               bool mayStart)
{
    using Status = ControlClient::Status;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool running = bus.isConnected() && bus.interface()->isServiceRegistered(QLatin1String(ControlServer::serviceName));
    // Not running: the bus starts Ostrel and hands it the call once it has taken its name.
    const bool starting = !running && mayStart && bus.isConnected() && activatable(bus);
    if (running || starting) {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(ControlServer::serviceName),
                                                              QLatin1String(ControlServer::objectPath),
                                                              QLatin1String(ControlServer::interfaceName), method);
        if (method != QLatin1String("List") && method != QLatin1String("Workspace") && method != QLatin1String("ShowPanel") && method != QLatin1String("ShowEditor"))
            message << argument;
        message.setAutoStartService(starting);
        const QDBusMessage reply = bus.call(message, QDBus::Block, starting ? std::max(timeoutMs, kStartTimeoutMs) : timeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            *error = reply.errorMessage();
            return Status::refused;
        }
        if (!reply.arguments().isEmpty())
            *result = reply.arguments().first().toString();
        return Status::ok;
    }

    const int fd = ControlSocket::connect(ControlServer::socketPath(), timeoutMs);
    if (fd < 0 && errno == ETIMEDOUT) {
        *error = QStringLiteral("Ostrel did not answer");
        return Status::refused;
    }
    if (fd < 0) {
        *error = QStringLiteral("Ostrel is not running");
        return Status::notRunning;
    }
    const QJsonObject request{{QStringLiteral("method"), method}, {QStringLiteral("argument"), argument}};
    const std::optional<QByteArray> answer = ControlSocket::exchange(fd, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', timeoutMs);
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

} // namespace

ControlClient::Status ControlClient::call(const QString &method, const QString &argument, QString *result, QString *error,
                                          int waitForStartMs, bool mayStart)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const Status status = callOnce(method, argument, result, error, std::max(kTimeoutMs, waitForStartMs), mayStart);
        if (status != Status::notRunning || clock.elapsed() >= waitForStartMs)
            return status;
        QThread::msleep(100);
    }
}

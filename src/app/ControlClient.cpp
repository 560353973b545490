#include "app/ControlClient.h"

#include "app/ControlServer.h"
#include "app/ControlSocket.h"

#include "platform/linux/ProcessInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

namespace {

// How long Ostrel may show no sign of life before the command gives up: it neither answers
// nor uses the processor (a hung Ostrel uses none, one building a long answer uses a core).
constexpr int kTimeoutMs = 5000;
// However busy it looks: an Ostrel that spins without end is given up too.
constexpr int kLongestMs = 300000;
constexpr int kLookMs = 250;

constexpr int kStartTimeoutMs = 30000;

// Tells whether a process worked since the last look: its processor time grew.
class Working
{
public:
    explicit Working(qint64 pid) : m_pid(pid) { (*this)(); }
    bool knowsProcess() const { return m_pid > 0; }
    bool operator()()
    {
        if (m_pid <= 0)
            return false;
        QFile file(QStringLiteral("/proc/%1/stat").arg(m_pid));
        const std::optional<ProcessInfo::Stat> stat =
            file.open(QIODevice::ReadOnly) ? ProcessInfo::parseStat(file.read(4096)) : std::nullopt;
        const std::optional<quint64> ticks = stat ? std::optional(stat->cpuTicks) : std::nullopt;
        const bool grew = ticks && m_ticks && *ticks > *m_ticks;
        m_ticks = ticks;
        return grew;
    }

private:
    qint64 m_pid;
    std::optional<quint64> m_ticks;
};

// Waits for a bus reply for as long as Ostrel shows life. The bus itself answers with an
// error when Ostrel leaves, so the call's own timeout only caps a spinning one.
QDBusMessage awaitReply(QDBusConnection &bus, const QDBusMessage &message, int idleMs)
{
    QDBusPendingCall pending = bus.asyncCall(message, kLongestMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer look;
    QElapsedTimer quiet;
    quiet.start();
    std::optional<Working> working; // asked for only when the answer is slow
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        // The pid is known once Ostrel holds its name: the bus may be starting it.
        if (!working || !working->knowsProcess()) {
            const QDBusReply<uint> pid = bus.interface()->servicePid(QLatin1String(ControlServer::serviceName));
            working.emplace(pid.isValid() ? qint64(pid.value()) : 0);
        } else if ((*working)()) {
            quiet.restart();
        }
        if (quiet.elapsed() >= idleMs)
            loop.quit();
    });
    look.start(kLookMs);
    if (!pending.isFinished())
        loop.exec();
    if (!pending.isFinished())
        return message.createErrorReply(QDBusError::Timeout, QStringLiteral("Ostrel did not answer"));
    return pending.reply();
}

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
        const QDBusMessage reply = awaitReply(bus, message, starting ? std::max(timeoutMs, kStartTimeoutMs) : timeoutMs);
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
    const std::optional<QByteArray> answer = ControlSocket::exchange(
        fd, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', timeoutMs, kLongestMs, Working(ControlSocket::peerPid(fd)));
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

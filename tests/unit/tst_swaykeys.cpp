/*
 * Runs the global-key service against a fake Sway that listens on a Unix socket in a temporary
 * folder. SWAYSOCK points at that socket before each test, so the service talks to the fake as it
 * would to a compositor. Commands flow from the service to the fake, which records them for
 * comparison as text; events flow back from the test through the fake's socket and surface as
 * signals once the event loop runs. The fake's thread and the test thread share the config, the
 * command list and the event connection under one mutex.
 */
#include "platform/wlr/SwayGlobalKeyService.h"
#include "platform/wlr/SwayIpc.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Modifier bits, combined with |: super | shift is 0x300 and must come out as "Mod4+Shift" in the
// commands.
constexpr quint32 super = 0x100, shift = 0x200;
constexpr quint32 keyOne = 18, keyTwo = 19; // the "1" and "2" keys of the main row

// A Sway that answers on its socket from a thread of its own: GET_CONFIG with `config`,
// RUN_COMMAND by noting the commands (refusing any with "refuse" in them), SUBSCRIBE by
// taking the connection for events, which the test sends with `event`.
class FakeSway
{
public:
    explicit FakeSway(const QString &path)
    {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listen, 4) != 0
            || ::pipe2(m_wake, O_CLOEXEC) != 0)
            qFatal("the fake Sway cannot listen on %s", name.constData());
        // Started last, in the constructor's body: by now every member is initialised, also those
        // declared after m_thread, and the socket listens, so a client can connect as soon as the
        // constructor returns.
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeSway() { stop(); }

    void setConfig(const QString &config)
    {
        std::lock_guard lock(m_mutex);
        m_config = config;
    }
    QStringList commands()
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    // Called from the test's thread. Without a subscriber the event is dropped silently. The lock
    // is the one answer() sends under, so an event never lands in the middle of a reply.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test.
    void event(quint32 type, const QByteArray &payload)
    {
        std::lock_guard lock(m_mutex);
        const QByteArray bytes = SwayIpc::encode(type, payload);
        if (m_events >= 0)
            ::send(m_events, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    /// Sway goes away: every connection closes.
    void stop()
    {
        // After the first stop the thread is no longer joinable, so the destructor can call this
        // again after a test has already done so.
        if (!m_thread.joinable())
            return;
        // The flag goes up before the byte is written: poll() waits without a timeout, and the
        // loop it wakes must already see true.
        m_stop = true;
        if (::write(m_wake[1], "x", 1) != 1)
            qFatal("the fake Sway cannot be woken");
        m_thread.join();
        // Closed only after the join, because the loop polls the listening socket and the pipe
        // until it ends.
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            ::close(fd);
    }

private:
    // The thread's loop: one poll() over the listening socket, the wake pipe and every client,
    // until stop() raises the flag.
    void serve()
    {
        QList<int> clients;
        QHash<int, QByteArray> buffers;
        while (!m_stop) {
            // Rebuilt each round, with clients from index 2 on. Being a copy, it keeps its indexes
            // when a client is removed below; one accepted in this round is first polled in the
            // next.
            QList<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (int c : std::as_const(clients))
                fds.append({c, POLLIN, 0});
            if (::poll(fds.data(), nfds_t(fds.size()), -1) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                clients.append(::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC));
            for (qsizetype i = 2; i < fds.size(); ++i) {
                // POLLHUP may come without POLLIN; recv() then reports the end and the connection
                // is cleaned up.
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char chunk[4096];
                const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    clients.removeOne(fds[i].fd);
                    ::close(fds[i].fd);
                    continue;
                }
                // A stream socket keeps no message boundaries, so the bytes collect per connection
                // until they make up whole messages.
                buffers[fds[i].fd].append(chunk, n);
                QList<SwayIpc::Message> messages;
                SwayIpc::takeMessages(buffers[fds[i].fd], &messages);
                for (const SwayIpc::Message &m : std::as_const(messages))
                    answer(fds[i].fd, m);
            }
        }
        // Closing and resetting m_events under one lock keeps a later event() from writing to a
        // closed descriptor.
        std::lock_guard lock(m_mutex);
        for (int c : std::as_const(clients))
            ::close(c);
        m_events = -1;
    }

    // Runs on the fake's thread. The reply carries the request's own type; a type not handled here
    // gets an empty payload.
    void answer(int fd, const SwayIpc::Message &m)
    {
        std::lock_guard lock(m_mutex);
        QByteArray reply;
        if (m.type == SwayIpc::Subscribe) {
            m_events = fd;
            reply = R"({"success":true})";
        } else if (m.type == SwayIpc::GetConfig) {
            reply = QJsonDocument(QJsonObject{{"config", m_config}}).toJson(QJsonDocument::Compact);
        } else if (m.type == SwayIpc::RunCommand) {
            // Noted before the verdict, so refused commands are in the list too.
            m_commands << QString::fromUtf8(m.payload);
            reply = m.payload.contains("refuse") ? R"([{"success":false,"error":"refused"}])" : R"([{"success":true}])";
        }
        const QByteArray bytes = SwayIpc::encode(m.type, reply);
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    int m_listen = -1;
    // A pipe: stop() writes one byte to [1] to wake the poll() that watches [0].
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    // Atomic because the loop reads it without taking the mutex.
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QString m_config;
    QStringList m_commands;
    // The connection that subscribed; -1 before that and after the loop has ended.
    int m_events = -1;
};

QByteArray bindingEvent(const QString &command)
{
    return QJsonDocument(QJsonObject{{"change", "run"}, {"binding", QJsonObject{{"command", command}}}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestSwayKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The folder outlives each test, so a socket file left by the previous fake must go first,
        // or bind() fails with the address in use.
        m_path = m_dir.filePath(QStringLiteral("sway-ipc.sock"));
        ::unlink(QFile::encodeName(m_path).constData());
        m_sway = std::make_unique<FakeSway>(m_path);
        qputenv("SWAYSOCK", QFile::encodeName(m_path));
        // Includes are followed from the user's config folder: none here.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    void cleanup()
    {
        m_sway.reset();
        qunsetenv("SWAYSOCK");
    }

    // Undoes what init() set: without SWAYSOCK, create() returns null and fills in the reason.
    void noSwayNoService()
    {
        qunsetenv("SWAYSOCK");
        QString reason;
        QVERIFY(!SwayGlobalKeyService::create(nullptr, &reason));
        QCOMPARE(reason, QStringLiteral("not a Sway session"));
    }

    // A binding runs a nop with Ostrel's tag; Sway's event for it is the press, another
    // process's tag is not; a combination the config binds stays Sway's, and the reason quotes
    // the line; a release and Ostrel's end unbind.
    void bindsPressesAndReleases()
    {
        // The config writes $mod+2 while the test asks for Mod4+2, so the clash shows only once
        // the variable is resolved; the reason still quotes the line as written.
        m_sway->setConfig(QStringLiteral("set $mod Mod4\nbindsym $mod+2 workspace number 2\n"));
        QString reason;
        std::unique_ptr<SwayGlobalKeyService> keys(SwayGlobalKeyService::create(nullptr, &reason));
        QVERIFY2(keys, qPrintable(reason));
        QSignalSpy pressed(keys.get(), &GlobalKeyService::pressed);
        const qint64 pid = QCoreApplication::applicationPid();

        QCOMPARE(keys->registerKey(1, keyOne, super).status, GlobalKeyService::Status::Registered);
        QCOMPARE(keys->registerKey(3, keyOne, super | shift).status, GlobalKeyService::Status::Registered);
        const GlobalKeyService::Result taken = keys->registerKey(2, keyTwo, super);
        QCOMPARE(taken.status, GlobalKeyService::Status::Failed);
        QCOMPARE(taken.reason, QStringLiteral("taken by Sway's config: bindsym $mod+2 workspace number 2"));
        QCOMPARE(keys->registerKey(4, keyOne, super).status, GlobalKeyService::Status::Failed); // Ostrel's already
        // Two commands for four requests: neither the combination taken by the config nor the
        // duplicate reached Sway.
        QCOMPARE(m_sway->commands(), (QStringList{QStringLiteral("bindsym --no-repeat --no-warn Mod4+1 nop ostrel-%1-1").arg(pid),
                                                  QStringLiteral("bindsym --no-repeat --no-warn Mod4+Shift+1 nop ostrel-%1-3").arg(pid)}));

        // All three events use one connection and arrive in order, so when key 3's press shows up,
        // a count of 1 proves that the two before it were ignored.
        m_sway->event(SwayIpc::BindingEvent, bindingEvent(QStringLiteral("nop ostrel-%1-1").arg(pid + 1)));
        m_sway->event(SwayIpc::BindingEvent, bindingEvent(QStringLiteral("exec foot")));
        m_sway->event(SwayIpc::BindingEvent, bindingEvent(QStringLiteral("nop ostrel-%1-3").arg(pid)));
        QTRY_COMPARE(pressed.size(), 1);
        QCOMPARE(pressed.at(0).at(0).toUInt(), 3u);

        keys->unregisterKey(3);
        QCOMPARE(m_sway->commands().last(), QStringLiteral("unbindsym --no-repeat --no-warn Mod4+Shift+1"));
        m_sway->event(SwayIpc::BindingEvent, bindingEvent(QStringLiteral("nop ostrel-%1-3").arg(pid)));
        // An absent signal cannot be waited for, so the event loop gets 50 ms in which a wrong
        // press could appear.
        QTest::qWait(50);
        QCOMPARE(pressed.size(), 1);

        // Key 3 is already released, so destroying the service has only key 1 left to unbind.
        keys.reset();
        QCOMPARE(m_sway->commands().last(), QStringLiteral("unbindsym --no-repeat --no-warn Mod4+1"));
    }

    // A reload drops run-time bindings: each is made again, unless the new config binds it.
    void reloadBindsAgain()
    {
        QString reason;
        std::unique_ptr<SwayGlobalKeyService> keys(SwayGlobalKeyService::create(nullptr, &reason));
        QVERIFY2(keys, qPrintable(reason));
        QSignalSpy failed(keys.get(), &GlobalKeyService::registrationFailed);
        QVERIFY(keys->registerKey(1, keyOne, super).status == GlobalKeyService::Status::Registered);
        QVERIFY(keys->registerKey(2, keyTwo, super).status == GlobalKeyService::Status::Registered);
        // Changed only after both keys are bound, so key 2's clash can come to light only through
        // the reload.
        m_sway->setConfig(QStringLiteral("bindsym Mod4+2 exec foot\n"));
        const qsizetype before = m_sway->commands().size();
        m_sway->event(SwayIpc::WorkspaceEvent, R"({"change":"reload"})");
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toUInt(), 2u);
        QVERIFY(failed.at(0).at(1).toString().contains(QStringLiteral("bindsym Mod4+2 exec foot")));
        // Exactly one command follows the reload: key 1 is bound again, key 2 is left alone.
        QCOMPARE(m_sway->commands().mid(before),
                 QStringList{QStringLiteral("bindsym --no-repeat --no-warn Mod4+1 nop ostrel-%1-1").arg(QCoreApplication::applicationPid())});
    }

    // Sway going away takes every binding with it: each is reported failed, none counts as held.
    void lostSocketFailsEveryShortcut()
    {
        QString reason;
        std::unique_ptr<SwayGlobalKeyService> keys(SwayGlobalKeyService::create(nullptr, &reason));
        QVERIFY2(keys, qPrintable(reason));
        QSignalSpy failed(keys.get(), &GlobalKeyService::registrationFailed);
        QVERIFY(keys->registerKey(1, keyOne, super).status == GlobalKeyService::Status::Registered);
        m_sway->stop();
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!keys->isAvailable());
        // With the connection lost, a new request fails at once and gives the service's own reason
        // for being unavailable.
        const GlobalKeyService::Result again = keys->registerKey(1, keyOne, super);
        QCOMPARE(again.status, GlobalKeyService::Status::Failed);
        QCOMPARE(again.reason, keys->unavailableReason());
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<FakeSway> m_sway;
};

QTEST_GUILESS_MAIN(TestSwayKeys)
#include "tst_swaykeys.moc"

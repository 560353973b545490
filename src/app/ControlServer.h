#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QVariantMap>

#include <functional>

class GroupStore;
class QTimer;
class RunningApps;

/// One Ostrel per user session, and the command line's way in: the bus name
/// org.tavrin.Ostrel on the session bus, or, without a session bus, a local socket in the
/// runtime folder that only this user can reach.
class ControlServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavrin.Ostrel1")
public:
    static constexpr const char *serviceName = "org.tavrin.Ostrel";
    static constexpr const char *objectPath = "/org/tavrin/Ostrel";
    static constexpr const char *interfaceName = "org.tavrin.Ostrel1";
    static QString socketPath();

    enum class Claim { owned, alreadyRunning, failed };

    explicit ControlServer(QObject *parent = nullptr);
    ~ControlServer() override;

    /// Becomes the session's instance, or finds that another one is (or is starting). Takes
    /// an exclusive lock in the runtime folder first, held while this object lives; `failed`
    /// when no lock can be had, so that one instance cannot be made sure of.
    Claim claim(QString *error = nullptr);
    void attach(GroupStore *store, RunningApps *running);

    std::function<void()> onShowPanel;
    std::function<void()> onShowEditor;

    struct Reply
    {
        bool ok = false;
        QString result; ///< text for List, empty otherwise
        QString error;
    };
    /// Runs one command ("Open", "List", …) with its argument; what both channels call.
    Reply dispatch(const QString &method, const QString &argument);
    /// The same, answering through `done`: an Open is answered once the launches it asked for
    /// have started or failed, or kOpenSettleMs after it, with an error naming each app that
    /// failed. `done` may be called before this returns.
    void dispatchAsync(const QString &method, const QString &argument, std::function<void(const Reply &)> done);
    /// How long an Open's answer waits for its launches' outcomes.
    static constexpr int kOpenSettleMs = 2000;

    /// Refuses a bus request whose text runs over the size a socket request may have: answers
    /// it with an error when it came over the bus, and says true. Call it from a bus slot.
    bool refuseOversized(qsizetype size);

public Q_SLOTS:
    Q_SCRIPTABLE void Open(const QString &group);
    Q_SCRIPTABLE void Hide(const QString &group);
    Q_SCRIPTABLE void Quit(const QString &group);
    Q_SCRIPTABLE void ToggleHidden(const QString &group);
    /// Remembers where the windows of the group's running apps are; open puts them back.
    Q_SCRIPTABLE void SaveLayout(const QString &group);
    Q_SCRIPTABLE void ForgetLayout(const QString &group);
    /// The groups as JSON: number, id, name, apps, running, and each shortcut's state.
    Q_SCRIPTABLE QString List();
    /// The same, typed: one a{sv} per group, for programs that watch Ostrel on the bus.
    Q_SCRIPTABLE QList<QVariantMap> Groups();
    Q_SCRIPTABLE QString Workspace();
    /// Makes a group as the editor's "+" does, defaults included: `request` is a JSON array
    /// of its name and the desktop file IDs of its apps. Answers the group as List does.
    Q_SCRIPTABLE QString NewGroup(const QString &request);
    Q_SCRIPTABLE void ShowPanel();
    Q_SCRIPTABLE void ShowEditor();

Q_SIGNALS:
    /// Groups were added, removed, renamed, reordered or changed.
    Q_SCRIPTABLE void GroupsChanged();
    /// An app of some group started, ended, or was hidden or shown.
    Q_SCRIPTABLE void RunningChanged();

private:
    QJsonArray listArray() const;
    Reply newGroup(const QString &argument);
    Reply layout(bool save, const QString &argument);
    void announce(void (ControlServer::*signal)());
    Claim lock(QString *error);
    QString dbusCall(const QString &method, const QString &argument);
    void acceptSocketClients();
    void readSocketClient(int fd);
    void answerSocketClient(int fd, quint64 serial, const Reply &reply);
    void writeSocketClient(int fd);
    void dropSocketClient(int fd);
    void dropOldestSocketClient();
    void dropSlowSocketClients();
    void releaseMemoryAfter(qsizetype size);
    QString listJson() const;
    bool m_groupsQueued = false;
    bool m_runningQueued = false;
    bool m_releaseQueued = false;

    QPointer<GroupStore> m_store;
    QPointer<RunningApps> m_running;
    struct SocketClient
    {
        QByteArray in;
        QByteArray out;
        QPointer<QSocketNotifier> reader;
        QPointer<QSocketNotifier> writer;
        QElapsedTimer since; ///< from the connection while the request comes, then from the last byte out
        qsizetype answerSize = 0;
        quint64 serial = 0; ///< tells a client from a later one given the same descriptor
    };
    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier *m_listenerNotifier = nullptr;
    QHash<int, SocketClient> m_clients;
    QTimer *m_clientTimer = nullptr;
    QElapsedTimer m_acceptWarned;
    quint64 m_nextClient = 0;
};

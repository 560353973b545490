#pragma once

#include "platform/linux/CompositorWorkspaceService.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>

#include <memory>

class KWinRequestQueue;
class QDBusServiceWatcher;
class QTemporaryDir;

/// The workspace service of a KWin Wayland session. A script that Ostrel loads into KWin
/// pushes every window's arrival, change and departure over D-Bus, and keeps one question
/// standing for Ostrel's next requests, which Ostrel answers when it has some; where the
/// script does not ask, requests go to KWin as one-shot scripts. Nothing polls.
/// Only KWin's own bus connection may report windows; the script reports only to Ostrel's.
class KWinWorkspaceService : public CompositorWorkspaceService, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavrin.Ostrel.KWinBridge")
public:
    /// A service that has loaded its script into the session's KWin, or nullptr with the
    /// reason when KWin does not offer scripting on the session bus.
    static KWinWorkspaceService *create(EntryLookup lookup, QObject *parent, QString *reason);
    ~KWinWorkspaceService() override;

    bool placeOwnWindow(const QString &caption, QSize size) override;

    /// Whether `id` has the shape of KWin's window ids (a UUID, braces optional): only such
    /// ids are written into the scripts sent to KWin.
    static bool isWindowId(const QString &id);

public Q_SLOTS:
    // Called by the bridge script, from KWin's connection only.
    Q_SCRIPTABLE void windowList(const QString &json);
    Q_SCRIPTABLE void windowEvent(const QString &kind, const QString &json);
    Q_SCRIPTABLE void commandDone(const QString &plugin);
    /// The outputs with their work areas, at start and whenever they change.
    Q_SCRIPTABLE void outputList(const QString &json);
    /// The bridge's standing question: answered (later) with a JSON array of requests.
    Q_SCRIPTABLE QString nextRequests();

protected:
    void send(Request request, const QStringList &windowIds) override;
    void sendPlace(const QString &windowId, const WindowPlace &place) override;
    bool placesWindows() const override { return true; }

private:
    KWinWorkspaceService(EntryLookup lookup, QObject *parent);
    bool loadBridge(QString *reason);
    void unloadBridge();
    bool fromKWin();
    void takeWindow(const QJsonObject &facts);
    QString fillIn(QString text) const;
    /// Runs a one-shot script from the resources with its fields filled in; it reports back
    /// through commandDone and is unloaded then.
    void runScript(const QString &resource, const QList<std::pair<QString, QString>> &fields);
    void runScript(const QStringList &resources, const QList<std::pair<QString, QString>> &fields);
    /// One request to windows, {verb, ids, args}: through the bridge's question where it
    /// stands, else as a one-shot script. `args`: what the verb needs beyond the windows.
    void request(const QString &verb, const QStringList &windowIds, const QJsonObject &args = {});
    void runCommandScript(const QJsonObject &request);
    void answerBridge(const QJsonArray &requests);
    void kwinOwnerChanged(const QString &newOwner);

    QString m_kwinOwner;   ///< KWin's unique name: the only sender the bridge listens to
    QString m_ownName;     ///< Ostrel's unique name, written into the scripts
    std::unique_ptr<QTemporaryDir> m_scripts;
    QDBusServiceWatcher *m_kwinWatcher = nullptr;
    quint64 m_nextCommand = 1;
    QHash<QString, qint64> m_commandsInFlight; ///< plugin names loaded, not yet unloaded → m_sinceLoad ms sent

    KWinRequestQueue *m_requests = nullptr;
    QDBusMessage m_question; ///< the bridge's nextRequests call, while it stands

    QElapsedTimer m_sinceLoad;
};

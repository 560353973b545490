#include "platform/kwin/KWinWorkspaceService.h"

#include "platform/linux/ProcessExitWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kBridgePath = QStringLiteral("/org/tavrin/Ostrel/KWinBridge");
const QString kBridgeInterface = QStringLiteral("org.tavrin.Ostrel.KWinBridge");
const QString kBridgePlugin = QStringLiteral("ostrel-bridge");
constexpr int kCallTimeoutMs = 3000;
constexpr qint64 kQuitGraceMs = 5000;    // after the last window closed
constexpr qint64 kQuitGiveUpMs = 120000; // windows still open: the user kept the app

QDBusMessage scriptingCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface, method);
    m.setArguments(arguments);
    return m;
}

// The app id a Wayland client sets is often its entry's name with ".desktop" (Qt and GTK
// leave it off, Electron apps put it on).
QString appIdWithoutSuffix(QString id)
{
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

} // namespace

KWinWorkspaceService *KWinWorkspaceService::create(EntryLookup lookup, QObject *parent, QString *reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *reason = QStringLiteral("no D-Bus session bus");
        return nullptr;
    }
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(kKWinService);
    if (!owner.isValid()) {
        *reason = QStringLiteral("org.kde.KWin is not on the session bus");
        return nullptr;
    }
    // KWin on X11 and other versions may lack scripting over D-Bus; ask rather than assume.
    QDBusMessage introspect = QDBusMessage::createMethodCall(kKWinService, kScriptingPath,
                                                             QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                             QStringLiteral("Introspect"));
    const QDBusMessage xml = bus.call(introspect, QDBus::Block, kCallTimeoutMs);
    if (xml.type() != QDBusMessage::ReplyMessage || !xml.arguments().value(0).toString().contains(kScriptingInterface)) {
        *reason = QStringLiteral("KWin offers no scripting at /Scripting");
        return nullptr;
    }
    std::unique_ptr<KWinWorkspaceService> service(new KWinWorkspaceService(std::move(lookup), parent));
    service->m_kwinOwner = owner.value();
    if (!service->loadBridge(reason))
        return nullptr;
    return service.release();
}

KWinWorkspaceService::KWinWorkspaceService(EntryLookup lookup, QObject *parent)
    : LinuxWorkspaceService(std::move(lookup), parent)
{
    Q_INIT_RESOURCE(kwin);
    m_builder.process = [this](qint64 pid) { return processes().lookup(pid); };
    m_builder.idForAppId = [this](const QString &appId) {
        return this->lookup().idForAppId ? this->lookup().idForAppId(appId).value_or(QString()) : QString();
    };
    m_builder.idForFile = [](const QString &path) { return desktopIdForPath(path); };
    m_builder.idForExecutable = [this](const QString &name) {
        return this->lookup().idForExecutable ? this->lookup().idForExecutable(name).value_or(QString()) : QString();
    };
    // Apps started before Ostrel that have no window yet: once start-up is done.
    QMetaObject::invokeMethod(this, [this] {
        adoptRunningLaunches();
        scheduleRebuild();
    }, Qt::QueuedConnection);
}

KWinWorkspaceService::~KWinWorkspaceService()
{
    unloadBridge();
}

bool KWinWorkspaceService::isWindowId(const QString &id)
{
    // Anchored to the whole string: "$" alone would let a trailing new line through.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("\\{?[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}?")));
    return uuid.match(id).hasMatch();
}

QString KWinWorkspaceService::fillIn(QString text) const
{
    return text.replace(QLatin1String("@OSTREL_SERVICE@"), m_ownName)
        .replace(QLatin1String("@OSTREL_PATH@"), kBridgePath)
        .replace(QLatin1String("@OSTREL_INTERFACE@"), kBridgeInterface);
}

bool KWinWorkspaceService::loadBridge(QString *reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_ownName = bus.baseService();
    if (!bus.registerObject(kBridgePath, this, QDBusConnection::ExportScriptableSlots)) {
        *reason = QStringLiteral("cannot export %1 on the session bus").arg(kBridgePath);
        return false;
    }
    // KWin reads scripts from files: ours go to a folder only this user can read.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    m_scripts = std::make_unique<QTemporaryDir>(runtime + QLatin1String("/ostrel-kwin-XXXXXX"));
    if (!m_scripts->isValid()) {
        *reason = QStringLiteral("cannot write the KWin script: %1").arg(m_scripts->errorString());
        return false;
    }
    QFile source(QStringLiteral(":/kwin/ostrel-bridge.js"));
    QFile script(m_scripts->filePath(QStringLiteral("ostrel-bridge.js")));
    if (!source.open(QIODevice::ReadOnly) || !script.open(QIODevice::WriteOnly)
        || script.write(fillIn(QString::fromUtf8(source.readAll())).toUtf8()) < 0 || !script.flush()) {
        *reason = QStringLiteral("cannot write the KWin script %1").arg(script.fileName());
        return false;
    }
    script.close();

    // A bridge left by an earlier Ostrel (killed, crashed) still reports to its dead name.
    bus.call(scriptingCall(QStringLiteral("unloadScript"), {kBridgePlugin}), QDBus::Block, kCallTimeoutMs);
    m_sinceLoad.start();
    const QDBusMessage loaded = bus.call(scriptingCall(QStringLiteral("loadScript"), {script.fileName(), kBridgePlugin}),
                                         QDBus::Block, kCallTimeoutMs);
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) {
        *reason = QStringLiteral("KWin did not load the script: %1")
                      .arg(loaded.type() == QDBusMessage::ErrorMessage ? loaded.errorMessage() : QStringLiteral("refused"));
        return false;
    }
    // start() runs every loaded script that is not running yet, in KWin 5.27 and 6 alike
    // (the per-script object moved between them).
    const QDBusMessage started = bus.call(scriptingCall(QStringLiteral("start"), {}), QDBus::Block, kCallTimeoutMs);
    if (started.type() == QDBusMessage::ErrorMessage) {
        *reason = QStringLiteral("KWin did not run the script: %1").arg(started.errorMessage());
        return false;
    }
    qCInfo(lcWorkspace) << "KWin bridge loaded in" << m_sinceLoad.elapsed() << "ms";

    if (!m_kwinWatcher) {
        m_kwinWatcher = new QDBusServiceWatcher(kKWinService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_kwinWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) { kwinOwnerChanged(newOwner); });
    }
    return true;
}

void KWinWorkspaceService::unloadBridge()
{
    if (m_ownName.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Left loaded, the script would go on calling a name that no longer exists.
    if (!m_kwinOwner.isEmpty()) {
        bus.call(scriptingCall(QStringLiteral("unloadScript"), {kBridgePlugin}), QDBus::Block, 1000);
        for (const QString &plugin : m_commandsInFlight.keys())
            bus.call(scriptingCall(QStringLiteral("unloadScript"), {plugin}), QDBus::Block, 1000);
    }
    bus.unregisterObject(kBridgePath);
    m_ownName.clear();
}

void KWinWorkspaceService::kwinOwnerChanged(const QString &newOwner)
{
    // KWin restarted (or left): its windows are gone with it, and a new KWin needs the script.
    qCInfo(lcWorkspace) << "KWin changed on the bus:" << (newOwner.isEmpty() ? QStringLiteral("gone") : newOwner);
    m_kwinOwner = newOwner;
    m_commandsInFlight.clear();
    m_windows.clear();
    m_activeWindow.clear();
    scheduleRebuild();
    if (newOwner.isEmpty())
        return;
    QDBusConnection::sessionBus().unregisterObject(kBridgePath);
    QString reason;
    if (!loadBridge(&reason))
        qCWarning(lcWorkspace).noquote() << "KWin bridge:" << reason << "- running apps are not tracked";
}

bool KWinWorkspaceService::fromKWin()
{
    // The bridge's methods are on the session bus for anyone to call: only KWin's own
    // connection may tell Ostrel what windows exist.
    if (!calledFromDBus() || message().service() != m_kwinOwner || m_kwinOwner.isEmpty()) {
        qCWarning(lcWorkspace) << "window report from" << (calledFromDBus() ? message().service() : QString())
                               << "ignored: not KWin";
        if (calledFromDBus())
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin reports windows"));
        return false;
    }
    return true;
}

void KWinWorkspaceService::takeWindow(const QJsonObject &facts)
{
    const QString id = facts.value(u"id").toString();
    if (id.isEmpty())
        return;
    Window &w = m_windows[id];
    if (!w.serial)
        w.serial = m_nextSerial++;
    w.id = id;
    w.appId = appIdWithoutSuffix(facts.value(u"appId").toString());
    w.pid = facts.value(u"pid").toInteger();
    w.caption = facts.value(u"caption").toString();
    w.parent = facts.value(u"parent").toString();
    w.minimized = facts.value(u"minimized").toBool();
    w.minimizable = facts.value(u"minimizable").toBool(true);
    w.taskbar = facts.value(u"taskbar").toBool();
    if (facts.value(u"active").toBool()) {
        m_activeWindow = id;
        w.lastActive = ++m_activations;
    }
}

void KWinWorkspaceService::windowList(const QString &json)
{
    if (!fromKWin())
        return;
    qCDebug(lcWorkspace) << "KWin bridge: window list" << m_sinceLoad.elapsed() << "ms after loading";
    m_windows.clear();
    m_activeWindow.clear();
    const QJsonArray all = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue &v : all)
        takeWindow(v.toObject());
    scheduleRebuild();
}

void KWinWorkspaceService::windowEvent(const QString &kind, const QString &json)
{
    if (!fromKWin())
        return;
    const QJsonObject facts = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString id = facts.value(u"id").toString();
    qCDebug(lcWorkspace).noquote() << "KWin:" << kind << id << facts.value(u"appId").toString() << "pid"
                                   << facts.value(u"pid").toInteger() << (facts.value(u"minimized").toBool() ? "minimized" : "");
    if (kind == QLatin1String("removed")) {
        m_windows.remove(id);
        if (m_activeWindow == id)
            m_activeWindow.clear();
    } else {
        takeWindow(facts);
        if (kind == QLatin1String("activated")) {
            m_activeWindow = id;
            m_windows[id].lastActive = ++m_activations;
        }
    }
    scheduleRebuild();
}

void KWinWorkspaceService::commandDone(const QString &plugin)
{
    if (!fromKWin() || !m_commandsInFlight.contains(plugin))
        return;
    qCDebug(lcWorkspace) << "KWin ran" << plugin << "in" << m_sinceLoad.elapsed() - m_commandsInFlight.take(plugin) << "ms";
    QDBusConnection::sessionBus().asyncCall(scriptingCall(QStringLiteral("unloadScript"), {plugin}), kCallTimeoutMs);
    if (m_scripts)
        QFile::remove(m_scripts->filePath(plugin + QLatin1String(".js")));
}

void KWinWorkspaceService::noteLaunched(qint64 pid, const QString &desktopId)
{
    LinuxWorkspaceService::noteLaunched(pid, desktopId);
    scheduleRebuild();
}

void KWinWorkspaceService::entriesChanged()
{
    scheduleRebuild();
}

void KWinWorkspaceService::processExited(qint64 pid)
{
    qCDebug(lcWorkspace) << "process" << pid << "exited";
    scheduleRebuild();
}

void KWinWorkspaceService::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // Queued: a window that maps reports several changes at once; one rebuild takes them all.
    QMetaObject::invokeMethod(this, [this] {
        m_rebuildQueued = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void KWinWorkspaceService::rebuild()
{
    QHash<quint32, const Window *> bySerial;
    QList<InstanceBuilder::Window> windows;
    windows.reserve(m_windows.size());
    // In the order KWin first reported them, so that instances keep a stable order.
    QList<const Window *> ordered;
    for (const Window &w : std::as_const(m_windows))
        ordered.append(&w);
    std::sort(ordered.begin(), ordered.end(), [](const Window *a, const Window *b) { return a->serial < b->serial; });
    for (const Window *w : std::as_const(ordered)) {
        InstanceBuilder::Window bw;
        bw.id = w->serial;
        bw.pid = w->pid;
        bw.propertyId = w->appId;
        if (const auto parent = m_windows.constFind(w->parent); !w->parent.isEmpty() && parent != m_windows.cend())
            bw.transientFor = parent->serial;
        windows.append(bw);
        bySerial.insert(w->serial, w);
    }
    processes().beginScan();
    const QList<InstanceBuilder::Instance> built = m_builder.build(windows, launches());
    processes().endScan();

    QList<RunningApplication> apps;
    QHash<InstanceHandle, Instance> instances;
    QHash<QString, InstanceHandle> handles;
    InstanceHandle activeHandle = 0;
    for (const InstanceBuilder::Instance &inst : built) {
        const QString key = inst.key();
        InstanceHandle handle = m_handles.value(key);
        if (!handle)
            handle = m_nextHandle++;
        handles.insert(key, handle);

        RunningApplication app;
        app.handle = handle;
        app.bundleIdentifier = inst.desktopId;
        app.processIdentifier = inst.rootPid;
        Instance state{inst, {}};
        bool anyMinimizable = false, allHidden = true;
        QString caption;
        for (quint32 serial : inst.windows) {
            const Window *w = bySerial.value(serial);
            state.windows.append(w->id);
            app.regular = app.regular || w->taskbar;
            if (w->minimizable) {
                anyMinimizable = true;
                allHidden = allHidden && w->minimized;
            }
            if (caption.isEmpty())
                caption = w->caption;
            if (w->id == m_activeWindow)
                activeHandle = handle;
        }
        app.isHidden = anyMinimizable && allHidden;
        app.starting = inst.windows.isEmpty() && isStarting(inst.desktopId);
        const std::optional<DesktopApp> entry =
            !inst.desktopId.isEmpty() && lookup().byId ? lookup().byId(inst.desktopId) : std::nullopt;
        if (entry) {
            app.localizedName = entry->name;
            app.bundlePath = entry->path;
        } else if (const ProcessFacts *p = processes().lookup(inst.rootPid)) {
            app.localizedName = p->comm;
        } else {
            app.localizedName = caption;
        }
        apps.append(app);
        instances.insert(handle, state);
    }
    std::sort(apps.begin(), apps.end(), [](const RunningApplication &a, const RunningApplication &b) { return a.handle < b.handle; });

    const QList<RunningApplication> old = m_apps;
    const InstanceHandle oldActive = m_activeHandle;
    m_apps = apps;
    m_instances = instances;
    m_handles = handles;
    m_activeHandle = activeHandle;

    announceChanges(old, oldActive, apps, activeHandle);
    followQuits();
    windowsChanged();
}

void KWinWorkspaceService::followQuits()
{
    // An app asked to quit closes its windows; one that lives on without them (in the tray,
    // or a closed window it only hid) gets SIGTERM after a grace, as the polite request left.
    const qint64 now = m_sinceLoad.elapsed();
    qint64 next = -1;
    for (auto it = m_quits.begin(); it != m_quits.end();) {
        // The watch of a process that ended stays until it fires: the exit of one of Ostrel's
        // own children must still be reaped there.
        if (!processes().isAlive(it->pid, it->startTime)) {
            it = m_quits.erase(it);
            continue;
        }
        qint64 due;
        if (hasWindows(it->handle)) {
            if (now - it->requestedAt >= kQuitGiveUpMs) {
                qCDebug(lcWorkspace) << "pid" << it->pid << "kept its windows: the quit request is dropped";
                const qint64 pid = it->pid;
                if (std::none_of(launches().cbegin(), launches().cend(), [pid](const InstanceBuilder::Launched &l) { return l.pid == pid; }))
                    exits()->unwatch(pid);
                it = m_quits.erase(it);
                continue;
            }
            it->windowlessAt = -1;
            due = it->requestedAt + kQuitGiveUpMs;
        } else {
            if (it->windowlessAt < 0)
                it->windowlessAt = now;
            due = it->windowlessAt + kQuitGraceMs;
            if (now >= due) {
                qCInfo(lcWorkspace) << "pid" << it->pid << "stays alive without windows: SIGTERM";
                ::kill(pid_t(it->pid), SIGTERM);
                it = m_quits.erase(it); // signalled once, never twice; its exit is still watched
                continue;
            }
        }
        next = next < 0 ? due : qMin(next, due);
        ++it;
    }
    if (next < 0) {
        m_quitTimer.reset(); // nothing to wait for: no timer
        return;
    }
    if (!m_quitTimer) {
        m_quitTimer = std::make_unique<QTimer>();
        m_quitTimer->setSingleShot(true);
        connect(m_quitTimer.get(), &QTimer::timeout, this, &KWinWorkspaceService::followQuits);
    }
    m_quitTimer->start(int(qMax<qint64>(0, next - now)));
}

const KWinWorkspaceService::Instance *KWinWorkspaceService::instance(InstanceHandle app) const
{
    const auto it = m_instances.constFind(app);
    return it == m_instances.cend() ? nullptr : &it.value();
}

bool KWinWorkspaceService::hasWindows(InstanceHandle app) const
{
    const Instance *inst = instance(app);
    return inst && !inst->windows.isEmpty();
}

void KWinWorkspaceService::send(const QString &verb, const QStringList &windowIds)
{
    if (windowIds.isEmpty() || m_kwinOwner.isEmpty() || !m_scripts)
        return;
    QStringList quoted;
    for (const QString &id : windowIds) {
        // Ids go into a script KWin runs: only ones that cannot say anything else.
        if (!isWindowId(id)) {
            qCWarning(lcWorkspace) << "not a KWin window id, dropped:" << id;
            continue;
        }
        quoted.append(QLatin1Char('"') + id + QLatin1Char('"'));
    }
    if (quoted.isEmpty())
        return;
    const QString plugin = QStringLiteral("ostrel-command-%1").arg(m_nextCommand++);
    QFile source(QStringLiteral(":/kwin/ostrel-command.js"));
    QFile script(m_scripts->filePath(plugin + QLatin1String(".js")));
    if (!source.open(QIODevice::ReadOnly) || !script.open(QIODevice::WriteOnly)) {
        qCWarning(lcWorkspace) << "cannot write the command script" << script.fileName();
        return;
    }
    QString text = fillIn(QString::fromUtf8(source.readAll()));
    text.replace(QLatin1String("@OSTREL_WINDOWS@"), QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']'))
        .replace(QLatin1String("@OSTREL_VERB@"), verb)
        .replace(QLatin1String("@OSTREL_PLUGIN@"), plugin);
    script.write(text.toUtf8());
    script.close();
    qCDebug(lcWorkspace) << "KWin:" << verb << windowIds;

    // load, then run; the script reports back when done and is unloaded then. Nothing waits.
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *load = new QDBusPendingCallWatcher(
        bus.asyncCall(scriptingCall(QStringLiteral("loadScript"), {script.fileName(), plugin}), kCallTimeoutMs), this);
    const qint64 sent = m_sinceLoad.elapsed();
    connect(load, &QDBusPendingCallWatcher::finished, this, [this, plugin, sent, path = script.fileName()](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<int> reply = *call;
        if (reply.isError() || reply.value() < 0) {
            qCWarning(lcWorkspace) << "KWin did not load" << plugin << (reply.isError() ? reply.error().message() : QString());
            QFile::remove(path);
            return;
        }
        m_commandsInFlight.insert(plugin, sent);
        QDBusConnection::sessionBus().asyncCall(scriptingCall(QStringLiteral("start"), {}), kCallTimeoutMs);
    });
}

void KWinWorkspaceService::hide(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst) {
        qCDebug(lcWorkspace) << "hide: no instance" << app;
        return;
    }
    if (inst->windows.isEmpty()) {
        const auto it = std::find_if(m_apps.cbegin(), m_apps.cend(), [app](const RunningApplication &a) { return a.handle == app; });
        if (it != m_apps.cend() && deferHide(*it))
            qCDebug(lcWorkspace) << "hide" << it->bundleIdentifier << "once its window shows";
        return;
    }
    QStringList ids;
    for (const QString &id : inst->windows) {
        const Window &w = m_windows[id];
        if (!w.minimized && w.minimizable)
            ids.append(id);
    }
    send(QStringLiteral("minimize"), ids);
}

void KWinWorkspaceService::unhide(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst) {
        qCDebug(lcWorkspace) << "unhide: no instance" << app;
        return;
    }
    QStringList ids;
    for (const QString &id : inst->windows)
        if (m_windows.value(id).minimized)
            ids.append(id);
    send(QStringLiteral("unminimize"), ids);
}

void KWinWorkspaceService::activate(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst || inst->windows.isEmpty()) {
        qCDebug(lcWorkspace) << "activate: no instance with windows" << app;
        return;
    }
    // The window of it the user had last; KWin does not tell the stacking order.
    QString target = inst->windows.first();
    quint64 best = 0;
    for (const QString &id : inst->windows) {
        const Window &w = m_windows[id];
        if (w.lastActive > best && w.minimizable) {
            best = w.lastActive;
            target = id;
        }
    }
    send(QStringLiteral("activate"), {target});
}

void KWinWorkspaceService::terminate(InstanceHandle app)
{
    const Instance *inst = instance(app);
    if (!inst) {
        qCDebug(lcWorkspace) << "terminate: no instance" << app;
        return;
    }
    if (inst->windows.isEmpty()) {
        // Nothing to close (an app in the tray, or still starting): the signal is the polite
        // request, to the process we know, while its pid still names it.
        if (inst->key.rootPid > 0 && processes().isAlive(inst->key.rootPid, inst->key.rootStartTime)) {
            qCInfo(lcWorkspace) << "pid" << inst->key.rootPid << "has no window to close: SIGTERM";
            ::kill(pid_t(inst->key.rootPid), SIGTERM);
        }
        return;
    }
    // Closing a main window deals with its dialogs; close dialogs only when they are all.
    const bool onlyTransients = std::all_of(inst->windows.cbegin(), inst->windows.cend(),
                                            [this](const QString &id) { return !m_windows.value(id).parent.isEmpty(); });
    QStringList ids;
    for (const QString &id : inst->windows)
        if (onlyTransients || m_windows.value(id).parent.isEmpty())
            ids.append(id);
    send(QStringLiteral("close"), ids);

    const qint64 pid = inst->key.rootPid;
    if (pid <= 0 || std::any_of(m_quits.cbegin(), m_quits.cend(), [app](const PendingQuit &q) { return q.handle == app; }))
        return;
    m_quits.append({app, pid, inst->key.rootStartTime, m_sinceLoad.elapsed(), -1});
    exits()->watch(pid); // its exit ends the follow-up
    followQuits();
}

/*
 * Keeps Ostrel's picture of windows and outputs in step with KWin and carries requests back, by
 * way of a script loaded into KWin over D-Bus. create() probes the bus and loads that bridge
 * script, which then calls the exported methods here; fromKWin() checks the sender before a report
 * is used. Requests pass through request() into m_requests, which either answers the call the
 * bridge left open in nextRequests() or falls back to runCommandScript(), one script file per
 * request. m_kwinOwner, m_ownName and m_question are the shared state: the owner must be known
 * before the bridge loads, and a change of owner clears the windows and loads the bridge anew.
 */
#include "platform/kwin/KWinWorkspaceService.h"

#include "platform/kwin/KWinRequestQueue.h"


#include <QCoreApplication>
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


Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
// Used both for registering the object and for the text put into the scripts, so that the two
// sides agree on the path.
const QString kBridgePath = QStringLiteral("/org/tavrin/Ostrel/KWinBridge");
const QString kBridgeInterface = QStringLiteral("org.tavrin.Ostrel.KWinBridge");
// KWin knows the script by this name: loadScript and unloadScript must use the same one, or an old
// bridge would stay loaded beside the new.
const QString kBridgePlugin = QStringLiteral("ostrel-bridge");
// Limit for each call, not for a sequence. In loadBridge() a KWin that does not answer costs up to
// 6 s: 3 s for unloadScript, whose result is ignored, then 3 s for loadScript, whose failure ends
// the attempt.
constexpr int kCallTimeoutMs = 3000;

// Missing or non-numeric members read as 0, so a value that is no object gives a rectangle at 0,0
// of size 0 by 0.
QRect rectFrom(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    return QRect(o.value(u"x").toInt(), o.value(u"y").toInt(), o.value(u"width").toInt(), o.value(u"height").toInt());
}

// The bridge tells a window's frame and its output's work area in global coordinates.
WindowPlace placeFrom(const QJsonObject &p)
{
    WindowPlace place;
    const QRect frame = rectFrom(p.value(u"frame"));
    place.outputArea = rectFrom(p.value(u"area"));
    // The frame is kept relative to the work area's corner. With an area at 1920,30 and a frame at
    // 2020,80 the stored frame starts at 100,50; its size is unchanged.
    place.frame = frame.translated(-place.outputArea.topLeft());
    place.output = p.value(u"output").toString();
    place.desktop = p.value(u"desktop").toString();
    place.maximized = p.value(u"maximized").toBool();
    place.fullscreen = p.value(u"fullscreen").toBool();
    return place;
}

QDBusMessage scriptingCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface, method);
    m.setArguments(arguments);
    return m;
}

} // namespace

// Returns nullptr and fills in the reason when a step fails; on success the reason is left alone.
// The calls block, so the caller waits until KWin has answered or timed out.
KWinWorkspaceService *KWinWorkspaceService::create(EntryLookup lookup, QObject *parent, QString *reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *reason = QStringLiteral("no D-Bus session bus");
        return nullptr;
    }
    // This yields the unique connection name behind org.kde.KWin, which is what the sender of a
    // later message is compared with in fromKWin().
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
    // A plain text search in the introspection XML is enough here: the interface name appears in
    // it when the object offers scripting.
    if (xml.type() != QDBusMessage::ReplyMessage || !xml.arguments().value(0).toString().contains(kScriptingInterface)) {
        *reason = QStringLiteral("KWin offers no scripting at /Scripting");
        return nullptr;
    }
    std::unique_ptr<KWinWorkspaceService> service(new KWinWorkspaceService(std::move(lookup), parent));
    // Must come before loadBridge(): the bridge's reports are refused while the owner is unknown,
    // and unloadBridge() skips its calls to KWin without it.
    service->m_kwinOwner = owner.value();
    // On failure the unique_ptr deletes the service, and its destructor undoes whatever part of
    // the loading had been done.
    if (!service->loadBridge(reason))
        return nullptr;
    return service.release();
}

// The queue is a child of this object and its two callbacks capture this, so neither may be used
// once the service is gone; the destructor resets the queue through unloadBridge() first.
KWinWorkspaceService::KWinWorkspaceService(EntryLookup lookup, QObject *parent)
    : CompositorWorkspaceService(std::move(lookup), parent)
    , m_requests(new KWinRequestQueue([this](const QJsonArray &requests) { answerBridge(requests); },
                                      [this](const QJsonObject &request) { runCommandScript(request); }, this))
{
    // Registers the embedded scripts by hand, which Qt needs when resources are linked in from a
    // static library; loadBridge() reads them from :/kwin/.
    Q_INIT_RESOURCE(kwin);
}

KWinWorkspaceService::~KWinWorkspaceService()
{
    unloadBridge();
}

// Accepts a UUID of 8-4-4-4-12 hexadecimal digits, with or without braces, such as
// {0a1b2c3d-0000-4000-8000-0123456789ab}. Quotes, spaces and other script syntax cannot match,
// which runCommandScript() relies on.
bool KWinWorkspaceService::isWindowId(const QString &id)
{
    // Anchored to the whole string: "$" alone would let a trailing new line through.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("\\{?[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}?")));
    return uuid.match(id).hasMatch();
}

// Takes the text by value, since replace() changes it in place. m_ownName must be set by then, or
// the script would have no name to call.
QString KWinWorkspaceService::fillIn(QString text) const
{
    return text.replace(QLatin1String("@OSTREL_SERVICE@"), m_ownName)
        .replace(QLatin1String("@OSTREL_PATH@"), kBridgePath)
        .replace(QLatin1String("@OSTREL_INTERFACE@"), kBridgeInterface);
}

// Runs at creation and again whenever a new KWin takes the name. The order matters: export the
// object, write the file, unload the old script, load, start. The script's first reports need the
// object to be there already.
bool KWinWorkspaceService::loadBridge(QString *reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The unique name of this very connection goes into the scripts. Being non-empty, it also
    // tells unloadBridge() that there is something to undo.
    m_ownName = bus.baseService();
    if (!bus.registerObject(kBridgePath, this, QDBusConnection::ExportScriptableSlots)) {
        *reason = QStringLiteral("cannot export %1 on the session bus").arg(kBridgePath);
        return false;
    }
    // KWin reads scripts from files: ours go to a folder only this user can read.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // On a reload this replaces the earlier folder, and QTemporaryDir deletes that one with the
    // command scripts still in it.
    m_scripts = std::make_unique<QTemporaryDir>(runtime + QLatin1String("/ostrel-kwin-XXXXXX"));
    if (!m_scripts->isValid()) {
        *reason = QStringLiteral("cannot write the KWin script: %1").arg(m_scripts->errorString());
        return false;
    }
    // The bridge carries the function that does requests, so that they need no script each.
    QFile perform(QStringLiteral(":/kwin/ostrel-command.js"));
    QFile source(QStringLiteral(":/kwin/ostrel-bridge.js"));
    QFile script(m_scripts->filePath(QStringLiteral("ostrel-bridge.js")));
    // The line break between the two sources keeps a last line without one, perhaps a comment,
    // from swallowing the first line of the next. flush() makes a write error show up here, before
    // KWin is told to read the file.
    if (!perform.open(QIODevice::ReadOnly) || !source.open(QIODevice::ReadOnly) || !script.open(QIODevice::WriteOnly)
        || script.write(fillIn(QString::fromUtf8(perform.readAll() + '\n' + source.readAll())).toUtf8()) < 0
        || !script.flush()) {
        *reason = QStringLiteral("cannot write the KWin script %1").arg(script.fileName());
        return false;
    }
    script.close();

    // A bridge left by an earlier Ostrel (killed, crashed) still reports to its dead name.
    m_requests->reset();
    // An unanswered question belongs to the bridge about to be unloaded; a default message is not
    // a method call, so answerBridge() will ignore it.
    m_question = QDBusMessage();
    // The result is not looked at: having no such script loaded is the usual case.
    bus.call(scriptingCall(QStringLiteral("unloadScript"), {kBridgePlugin}), QDBus::Block, kCallTimeoutMs);
    m_sinceLoad.start();
    const QDBusMessage loaded = bus.call(scriptingCall(QStringLiteral("loadScript"), {script.fileName(), kBridgePlugin}),
                                         QDBus::Block, kCallTimeoutMs);
    // loadScript replies with a number for the script, and a negative one means KWin refused it
    // even though the call itself succeeded.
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

    // Made once and kept over reloads; a second connection would run kwinOwnerChanged() twice for
    // one restart.
    if (!m_kwinWatcher) {
        m_kwinWatcher = new QDBusServiceWatcher(kKWinService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_kwinWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) { kwinOwnerChanged(newOwner); });
    }
    return true;
}

// Can be called more than once: clearing m_ownName at the end makes the next call return at once.
void KWinWorkspaceService::unloadBridge()
{
    if (m_ownName.isEmpty())
        return;
    // The calls below block for at most 1 s each, one for the bridge and one for each command
    // script recorded as in flight. Without an owner there is no KWin to ask, and only the local
    // state is cleared.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Left loaded, the script would go on calling a name that no longer exists.
    if (!m_kwinOwner.isEmpty()) {
        bus.call(scriptingCall(QStringLiteral("unloadScript"), {kBridgePlugin}), QDBus::Block, 1000);
        for (const QString &plugin : m_commandsInFlight.keys())
            bus.call(scriptingCall(QStringLiteral("unloadScript"), {plugin}), QDBus::Block, 1000);
    }
    m_requests->reset();
    m_question = QDBusMessage();
    bus.unregisterObject(kBridgePath);
    m_ownName.clear();
}

void KWinWorkspaceService::kwinOwnerChanged(const QString &newOwner)
{
    // KWin restarted (or left): its windows are gone with it, and a new KWin needs the script.
    qCInfo(lcWorkspace) << "KWin changed on the bus:" << (newOwner.isEmpty() ? QStringLiteral("gone") : newOwner);
    // Set before loadBridge(), so that reports from the new KWin pass fromKWin() and late ones
    // from the old connection do not.
    m_kwinOwner = newOwner;
    // A new KWin has none of these scripts, so there is nothing to unload and no report to expect.
    m_commandsInFlight.clear();
    m_requests->reset();
    m_question = QDBusMessage();
    clearWindows();
    if (newOwner.isEmpty())
        return;
    // loadBridge() registers the path again, and registerObject() fails while an object is still
    // registered there.
    QDBusConnection::sessionBus().unregisterObject(kBridgePath);
    QString reason;
    if (!loadBridge(&reason))
        qCWarning(lcWorkspace).noquote() << "KWin bridge:" << reason << "- running apps are not tracked";
}

// Must be the first thing in each exported method. The sender's name is stamped by the bus, for
// example :1.42, and is compared with the owner found for org.kde.KWin. A direct call from inside
// the process is refused too; a D-Bus caller gets an error reply instead of waiting for one.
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

// Shared by the full list and by single events, so both read the same facts. Absent members fall
// back to empty, 0 or false, except where a default is given.
void KWinWorkspaceService::takeWindow(const QJsonObject &facts)
{
    Window w;
    w.id = facts.value(u"id").toString();
    w.appId = facts.value(u"appId").toString();
    w.pid = facts.value(u"pid").toInteger();
    w.caption = facts.value(u"caption").toString();
    w.parent = facts.value(u"parent").toString();
    w.minimized = facts.value(u"minimized").toBool();
    // Counts as minimizable unless the bridge says otherwise, so a report without this member does
    // not take the ability away.
    w.minimizable = facts.value(u"minimizable").toBool(true);
    w.taskbar = facts.value(u"taskbar").toBool();
    if (facts.value(u"place").isObject())
        w.place = placeFrom(facts.value(u"place").toObject());
    // Copied first, because w is moved from in the next call and its id cannot be relied on
    // afterwards.
    const QString id = w.id;
    putWindow(std::move(w));
    // Comes after putWindow(), so that the window is handed over before it is named active.
    if (facts.value(u"active").toBool())
        setActiveWindow(id);
}

void KWinWorkspaceService::windowList(const QString &json)
{
    if (!fromKWin())
        return;
    qCDebug(lcWorkspace) << "KWin bridge: window list" << m_sinceLoad.elapsed() << "ms after loading";
    // The list replaces the whole picture, so windows missing from it must go. Text that does not
    // parse as a JSON array counts as an empty list.
    clearWindows();
    const QJsonArray all = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue &v : all)
        takeWindow(v.toObject());
}

void KWinWorkspaceService::windowEvent(const QString &kind, const QString &json)
{
    if (!fromKWin())
        return;
    // Puts off the queue's sleep: a renewal sends the bridge to sleep only after a quiet spell,
    // and window news counts as use of the desktop.
    m_requests->activity();
    const QJsonObject facts = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString id = facts.value(u"id").toString();
    qCDebug(lcWorkspace).noquote() << "KWin:" << kind << id << facts.value(u"appId").toString() << "pid"
                                   << facts.value(u"pid").toInteger() << (facts.value(u"minimized").toBool() ? "minimized" : "");
    if (kind == QLatin1String("removed")) {
        removeWindow(id);
    } else {
        // Kinds other than removed all carry the window's facts and are taken alike. An activated
        // event makes the window active even if its facts do not say so.
        takeWindow(facts);
        if (kind == QLatin1String("activated"))
            setActiveWindow(id);
    }
}

void KWinWorkspaceService::outputList(const QString &json)
{
    if (!fromKWin())
        return;
    // Built afresh from each report and handed over whole, so an output that was unplugged drops
    // out by not being listed.
    QList<PlaceMapping::Output> list;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        list.append({v.toObject().value(u"name").toString(), rectFrom(v.toObject().value(u"area"))});
    qCDebug(lcWorkspace) << "KWin outputs:" << list.size();
    setOutputs(list);
}

// Checks the id before working out the frame, then goes the same way as the other requests, with
// the geometry and state as args. One call places one window.
void KWinWorkspaceService::sendPlace(const QString &windowId, const WindowPlace &place)
{
    if (!isWindowId(windowId)) {
        qCWarning(lcWorkspace) << "not a KWin window id, dropped:" << windowId;
        return;
    }
    const QRect frame = PlaceMapping::globalFrame(place);
    request(QStringLiteral("place"), {windowId},
            QJsonObject{{QStringLiteral("x"), frame.x()}, {QStringLiteral("y"), frame.y()},
                        {QStringLiteral("width"), frame.width()}, {QStringLiteral("height"), frame.height()},
                        {QStringLiteral("maximized"), place.maximized}, {QStringLiteral("fullscreen"), place.fullscreen},
                        {QStringLiteral("desktop"), place.desktop}});
}

void KWinWorkspaceService::commandDone(const QString &plugin)
{
    // Names not recorded by runScript() are ignored, so a report can neither unload some other
    // script nor name another file to delete.
    if (!fromKWin() || !m_commandsInFlight.contains(plugin))
        return;
    qCDebug(lcWorkspace) << "KWin ran" << plugin << "in" << m_sinceLoad.elapsed() - m_commandsInFlight.take(plugin) << "ms";
    QDBusConnection::sessionBus().asyncCall(scriptingCall(QStringLiteral("unloadScript"), {plugin}), kCallTimeoutMs);
    if (m_scripts)
        QFile::remove(m_scripts->filePath(plugin + QLatin1String(".js")));
}

void KWinWorkspaceService::send(Request request, const QStringList &windowIds)
{
    static const QHash<Request, QString> verbs{{Request::Activate, QStringLiteral("activate")},
                                              {Request::Minimize, QStringLiteral("minimize")},
                                              {Request::Unminimize, QStringLiteral("unminimize")},
                                              {Request::Close, QStringLiteral("close")}};
    // The parameter named request hides the method of the same name, hence the explicit this.
    this->request(verbs.value(request), windowIds);
}

// Ids that fail the check are dropped one by one and the others still go: minimize with one valid
// id and "abc" becomes a request whose ids hold just the valid one. Nothing is queued when no id
// is left or KWin is away.
void KWinWorkspaceService::request(const QString &verb, const QStringList &windowIds, const QJsonObject &args)
{
    QJsonArray ids;
    for (const QString &id : windowIds) {
        // Ids may go into a script KWin runs: only ones that cannot say anything else.
        if (!isWindowId(id)) {
            qCWarning(lcWorkspace) << "not a KWin window id, dropped:" << id;
            continue;
        }
        ids.append(id);
    }
    if (ids.isEmpty() || m_kwinOwner.isEmpty())
        return;
    qCDebug(lcWorkspace) << "KWin:" << verb << windowIds << (m_requests->waiting() ? "to the waiting bridge" : "");
    QJsonObject r{{QStringLiteral("verb"), verb}, {QStringLiteral("ids"), ids}};
    // Left out when empty; runCommandScript() then reads the missing member as an empty object and
    // writes {} into the script.
    if (!args.isEmpty())
        r.insert(QStringLiteral("args"), args);
    m_requests->push(r);
}

// The bridge's standing question. The call is left open on purpose, and its reply is sent later by
// answerBridge().
QString KWinWorkspaceService::nextRequests()
{
    if (!fromKWin())
        return {};
    // Tells Qt not to send the return value as the reply; without it the bridge would get an empty
    // answer at once and the later one would have no call to go to.
    setDelayedReply(true);
    // Must be stored before asked(), which calls answerBridge() straight away when requests are
    // already queued.
    m_question = message();
    m_requests->asked();
    return {};
}

void KWinWorkspaceService::answerBridge(const QJsonArray &requests)
{
    if (m_question.type() != QDBusMessage::MethodCallMessage)
        return;
    const QString json = QString::fromUtf8(QJsonDocument(requests).toJson(QJsonDocument::Compact));
    // Taking the question out as it is answered ensures one reply per call; a second answer finds
    // no method call and stops at the check above.
    QDBusConnection::sessionBus().send(std::exchange(m_question, QDBusMessage()).createReply(json));
}

// The fallback for a bridge that is asleep or does not take requests. It writes ids, verb and args
// into the same command function the bridge carries, followed by the part that runs it once.
void KWinWorkspaceService::runCommandScript(const QJsonObject &request)
{
    // Ids were checked to be bare UUIDs and the verb is Ostrel's own; the arguments are JSON
    // Ostrel wrote (numbers, flags, strings), so as script text they all stay data.
    const QByteArray ids = QJsonDocument(request.value(u"ids").toArray()).toJson(QJsonDocument::Compact);
    QString args = QString::fromUtf8(QJsonDocument(request.value(u"args").toObject()).toJson(QJsonDocument::Compact));
    // JSON allows these two inside strings, an older script engine ends a line at them.
    args.replace(QChar(0x2028), QLatin1String("\\u2028")).replace(QChar(0x2029), QLatin1String("\\u2029"));
    runScript(QStringList{QStringLiteral(":/kwin/ostrel-command.js"), QStringLiteral(":/kwin/ostrel-once.js")},
              {{QStringLiteral("@OSTREL_WINDOWS@"), QString::fromUtf8(ids)},
               {QStringLiteral("@OSTREL_VERB@"), request.value(u"verb").toString()},
               {QStringLiteral("@OSTREL_ARGS@"), args}});
}

// True means the script was handed to runScript(), not that KWin has already placed the window.
bool KWinWorkspaceService::placeOwnWindow(const QString &caption, QSize size)
{
    if (m_kwinOwner.isEmpty() || !m_scripts)
        return false;
    // The caption is Ostrel's own, but it goes into a script: as a JSON string, quoted.
    const QByteArray quotedCaption = QJsonDocument(QJsonArray{caption}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    qCDebug(lcWorkspace) << "KWin: place" << caption << size;
    runScript(QStringLiteral(":/kwin/ostrel-place.js"),
              {{QStringLiteral("@OSTREL_PID@"), QString::number(QCoreApplication::applicationPid())},
               {QStringLiteral("@OSTREL_CAPTION@"), QString::fromUtf8(quotedCaption)},
               {QStringLiteral("@OSTREL_WIDTH@"), QString::number(size.width())}});
    return true;
}

void KWinWorkspaceService::runScript(const QString &resource, const QList<std::pair<QString, QString>> &fields)
{
    runScript(QStringList{resource}, fields);
}

// Joins the resources, fills in the placeholders, writes a file of its own and has KWin load it.
// It returns before KWin has run anything; failures are logged, not reported to the caller.
void KWinWorkspaceService::runScript(const QStringList &resources, const QList<std::pair<QString, QString>> &fields)
{
    if (m_kwinOwner.isEmpty() || !m_scripts)
        return;
    // The counter gives each command its own script name and file, so several can be under way at
    // once: number 7 is ostrel-command-7, in ostrel-command-7.js.
    const QString plugin = QStringLiteral("ostrel-command-%1").arg(m_nextCommand++);
    QByteArray joined;
    for (const QString &resource : resources) {
        QFile source(resource);
        if (!source.open(QIODevice::ReadOnly)) {
            qCWarning(lcWorkspace) << "cannot read" << resource;
            return;
        }
        joined += source.readAll() + '\n';
    }
    QFile script(m_scripts->filePath(plugin + QLatin1String(".js")));
    if (!script.open(QIODevice::WriteOnly)) {
        qCWarning(lcWorkspace) << "cannot write the command script" << script.fileName();
        return;
    }
    QString text = fillIn(QString::fromUtf8(joined));
    for (const auto &[field, value] : fields)
        text.replace(field, value);
    text.replace(QLatin1String("@OSTREL_PLUGIN@"), plugin);
    script.write(text.toUtf8());
    // Closing writes out the buffered text, which has to be on disk before KWin is asked to read
    // the file by its path.
    script.close();

    // load, then run; the script reports back when done and is unloaded then. Nothing waits.
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *load = new QDBusPendingCallWatcher(
        bus.asyncCall(scriptingCall(QStringLiteral("loadScript"), {script.fileName(), plugin}), kCallTimeoutMs), this);
    // Milliseconds since the bridge was loaded, taken as a starting mark: sent at 5000 and
    // reported done at 5040, the command took 40 ms.
    const qint64 sent = m_sinceLoad.elapsed();
    connect(load, &QDBusPendingCallWatcher::finished, this, [this, plugin, sent, path = script.fileName()](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<int> reply = *call;
        // A script that was not loaded will never call commandDone(), so its file is removed here
        // instead.
        if (reply.isError() || reply.value() < 0) {
            qCWarning(lcWorkspace) << "KWin did not load" << plugin << (reply.isError() ? reply.error().message() : QString());
            QFile::remove(path);
            return;
        }
        // Recorded before start is sent, since commandDone() ignores a name it does not find here.
        m_commandsInFlight.insert(plugin, sent);
        // No script number is needed, because start picks up whatever is loaded and not yet
        // running, this script included.
        QDBusConnection::sessionBus().asyncCall(scriptingCall(QStringLiteral("start"), {}), kCallTimeoutMs);
    });
}

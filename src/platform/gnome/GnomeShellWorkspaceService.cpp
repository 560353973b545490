/*
 * Keeps the base class's picture of windows and outputs in step with GNOME Shell through its
 * extension on the session bus, and sends requests for windows back the same way. At start, and
 * when the extension's bus name gets a new owner, listWindows() asks for the full state;
 * WindowEvent and OutputsChanged signals, which carry JSON text, update it from then on. Requests
 * pass through a queue that send() fills and sendPending() empties on a later turn of the event
 * loop. The calls to the extension are asynchronous, and a failed one is only logged.
 */
#include "platform/gnome/GnomeShellWorkspaceService.h"

#include "platform/gnome/GnomeShellExtension.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace {
// Bounds each asynchronous call below: a reply that takes longer reaches the finished handler as
// an error, so a hung shell cannot leave a watcher waiting for good.
constexpr int kCallTimeoutMs = 3000;

// Missing or non-numeric fields read as 0, so a value that is no object gives an empty rectangle
// at 0,0 instead of an error.
QRect rectFrom(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    return QRect(o.value(u"x").toInt(), o.value(u"y").toInt(), o.value(u"width").toInt(), o.value(u"height").toInt());
}

// Text that does not parse as a JSON array gives an empty list. An entry without a name is kept,
// with an empty one.
QList<PlaceMapping::Output> outputsFrom(const QString &json)
{
    QList<PlaceMapping::Output> list;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        list.append({v.toObject().value(u"name").toString(), rectFrom(v.toObject().value(u"area"))});
    return list;
}
} // namespace

// Unlike the calls to the extension, this one waits for the bus daemon's answer. The connection is
// tested first because interface() is null without a bus; an error reply reads as false.
bool GnomeShellWorkspaceService::extensionRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(GnomeShellExtension::service()).value();
}

// Writes `*reason` on either failure, so the pointer must be valid; on success it is left as it
// was. The connection is tested apart from extensionRunning(), which would answer false for both
// failures and could not tell them apart.
GnomeShellWorkspaceService *GnomeShellWorkspaceService::create(EntryLookup lookup, QObject *parent, QString *reason)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        *reason = QStringLiteral("no D-Bus session bus");
        return nullptr;
    }
    if (!extensionRunning()) {
        *reason = GnomeShellExtension::notEnabledReason();
        return nullptr;
    }
    return new GnomeShellWorkspaceService(std::move(lookup), parent);
}

GnomeShellWorkspaceService::GnomeShellWorkspaceService(EntryLookup lookup, QObject *parent)
    : CompositorWorkspaceService(std::move(lookup), parent)
{
    // Must run before listWindows() below, which reads it to time its call.
    m_clock.start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Qt matches the signal's sender against the name's current owner: another client that
    // sends a WindowEvent is not heard. The extension addresses its signals to us alone.
    bus.connect(GnomeShellExtension::service(), GnomeShellExtension::path(), GnomeShellExtension::interface(),
                QStringLiteral("WindowEvent"), this, SLOT(onWindowEvent(QString, QString)));
    bus.connect(GnomeShellExtension::service(), GnomeShellExtension::path(), GnomeShellExtension::interface(),
                QStringLiteral("OutputsChanged"), this, SLOT(onOutputsChanged(QString)));
    // An owner change covers the name appearing, vanishing and passing from one connection to
    // another; only vanishing gives an empty new owner.
    m_watcher = new QDBusServiceWatcher(GnomeShellExtension::service(), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { shellOwnerChanged(newOwner); });
    // Comes after the subscriptions, so that a window changing once the shell has made its list is
    // still reported by a signal.
    listWindows();
}

void GnomeShellWorkspaceService::shellOwnerChanged(const QString &newOwner)
{
    // The shell restarted, or the extension was turned off: its windows are unknown until told.
    qCInfo(lcWorkspace) << "GNOME Shell extension changed on the bus:" << (newOwner.isEmpty() ? QStringLiteral("gone") : newOwner);
    // Done here and not left to the reply in listWindows(), because with the extension gone there
    // is no reply to wait for, and the old window ids would stay.
    clearWindows();
    if (!newOwner.isEmpty())
        listWindows();
}

void GnomeShellWorkspaceService::listOutputs()
{
    // The service is the watcher's parent, so destroying the service also drops the pending call,
    // and the handler cannot run on a dead object.
    auto *call = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(GnomeShellExtension::call(QStringLiteral("ListOutputs"), {}), kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // The watcher is the sender of the signal being handled, so it is deleted from the event
        // loop and not here.
        call->deleteLater();
        QDBusPendingReply<QString> reply = *call;
        // An extension from before layouts runs until the user logs in again.
        if (reply.isError())
            qCInfo(lcWorkspace).noquote() << "GNOME Shell extension: no outputs:" << reply.error().message();
        else
            setOutputs(outputsFrom(reply.value()));
    });
}

// The payload has the form of the ListOutputs reply, the whole list and not a difference. One that
// does not parse hands an empty list to setOutputs().
void GnomeShellWorkspaceService::onOutputsChanged(const QString &json)
{
    const QList<PlaceMapping::Output> list = outputsFrom(json);
    qCDebug(lcWorkspace) << "GNOME Shell: outputs" << list.size();
    setOutputs(list);
}

void GnomeShellWorkspaceService::listWindows()
{
    // Sent ahead of the windows, but neither handler waits for the other's reply.
    listOutputs();
    const qint64 sent = m_clock.elapsed();
    auto *call = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(GnomeShellExtension::call(QStringLiteral("ListWindows"), {}), kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, sent](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<QString> reply = *call;
        if (reply.isError()) {
            qCWarning(lcWorkspace).noquote() << "GNOME Shell extension: ListWindows failed:" << reply.error().message();
            return;
        }
        // Cleared only once an answer is in: after a failed call the windows known so far stay.
        // Windows that events added while the call was under way go too, and the listing takes
        // their place.
        clearWindows();
        const QJsonArray all = QJsonDocument::fromJson(reply.value().toUtf8()).array();
        for (const QJsonValue &v : all) {
            const QJsonObject facts = v.toObject();
            Window w = windowFrom(facts);
            if (w.id.isEmpty())
                continue;
            // Copied first, since `w` is moved from on the next line and its id is needed after
            // that.
            const QString id = w.id;
            putWindow(std::move(w));
            // The window is put before it is made active, so that the active id names a known
            // window.
            if (facts.value(u"focused").toBool())
                setActiveWindow(id);
        }
        qCDebug(lcWorkspace) << "GNOME Shell extension: listed" << all.size() << "windows in" << m_clock.elapsed() - sent << "ms";
    });
}

// Reads one window from the facts used by both the listing and the events. A missing, zero or
// negative id gives a Window with an empty id, which both callers skip. The app id comes from the
// first source that fits: with app "window:7", no sandboxedAppId, x11 false and wmClass "foot" it
// is "foot"; with x11 true it would be gtkAppId, even if that is empty.
CompositorWorkspaceService::Window GnomeShellWorkspaceService::windowFrom(const QJsonObject &facts)
{
    Window w;
    const qint64 id = facts.value(u"id").toInteger();
    if (id <= 0)
        return w;
    w.id = QString::number(id);
    // The shell's match of the window to an entry is the compositor's app id; "window:N" is
    // its name for a window it matched to none, where the client's own app id is the evidence.
    const QString app = facts.value(u"app").toString();
    if (!app.isEmpty() && !app.startsWith(QLatin1String("window:")))
        w.appId = app;
    else if (!facts.value(u"sandboxedAppId").toString().isEmpty())
        w.appId = facts.value(u"sandboxedAppId").toString();
    else if (facts.value(u"x11").toBool())
        w.appId = facts.value(u"gtkAppId").toString();
    else
        w.appId = facts.value(u"wmClass").toString(); // a Wayland client's app id
    w.pid = facts.value(u"pid").toInteger();
    w.caption = facts.value(u"title").toString();
    // A missing parent reads as 0 and leaves `w.parent` unset, so "0" never appears as a window
    // id.
    const qint64 parent = facts.value(u"parent").toInteger();
    if (parent > 0)
        w.parent = QString::number(parent);
    w.minimized = facts.value(u"minimized").toBool();
    w.taskbar = facts.value(u"type").toString() == QLatin1String("normal") && !facts.value(u"skipTaskbar").toBool();
    // The frame arrives in the same global coordinates as the output's area and is kept relative
    // to that area: area at 1920,0 and frame at 2020,50 give 100,50. The area must therefore be
    // read first. Without a place object `w.place` keeps its defaults.
    if (const QJsonObject place = facts.value(u"place").toObject(); !place.isEmpty()) {
        w.place.outputArea = rectFrom(place.value(u"area"));
        w.place.frame = rectFrom(place.value(u"frame")).translated(-w.place.outputArea.topLeft());
        w.place.output = place.value(u"output").toString();
        w.place.desktop = place.value(u"desktop").toString();
        w.place.maximized = place.value(u"maximized").toBool();
        w.place.fullscreen = place.value(u"fullscreen").toBool();
    }
    return w;
}

// Each event carries the window's full facts, so every kind except "removed" ends in putWindow(),
// including kinds not named here.
void GnomeShellWorkspaceService::onWindowEvent(const QString &kind, const QString &json)
{
    const QJsonObject facts = QJsonDocument::fromJson(json.toUtf8()).object();
    Window w = windowFrom(facts);
    if (w.id.isEmpty())
        return;
    const QRect at = PlaceMapping::globalFrame(w.place);
    qCDebug(lcWorkspace).noquote() << "GNOME Shell:" << kind << w.id << w.appId << "pid" << w.pid
                                   << QStringLiteral("at %1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                   << (w.minimized ? "minimized" : "");
    // These extra facts are only logged; the event then goes on like the others.
    if (kind == QLatin1String("placed")) {
        const QJsonObject frame = facts.value(u"frame").toObject();
        const QJsonArray pointer = facts.value(u"pointer").toArray();
        const QJsonObject area = facts.value(u"area").toObject();
        qCDebug(lcWorkspace).noquote() << QStringLiteral("GNOME Shell: placed %1 at %2,%3 %4x%5, pointer %6,%7, work area %8%9%10")
                                              .arg(w.id)
                                              .arg(frame.value(u"x").toInt())
                                              .arg(frame.value(u"y").toInt())
                                              .arg(frame.value(u"width").toInt())
                                              .arg(frame.value(u"height").toInt())
                                              .arg(pointer.at(0).toInt())
                                              .arg(pointer.at(1).toInt())
                                              .arg(QStringLiteral("%1,%2 %3x%4")
                                                       .arg(area.value(u"x").toInt())
                                                       .arg(area.value(u"y").toInt())
                                                       .arg(area.value(u"width").toInt())
                                                       .arg(area.value(u"height").toInt()))
                                              .arg(facts.value(u"above").toBool() ? QStringLiteral(", above") : QString())
                                              .arg(facts.value(u"allWorkspaces").toBool() ? QStringLiteral(", on every workspace") : QString());
    }
    const QString id = w.id;
    // Has to return before putWindow(), which would bring the window back.
    if (kind == QLatin1String("removed")) {
        removeWindow(id);
        return;
    }
    putWindow(std::move(w));
    // Focus is also taken from the facts, so an event of another kind for the focused window sets
    // the active window too.
    if (kind == QLatin1String("activated") || facts.value(u"focused").toBool())
        setActiveWindow(id);
}

void GnomeShellWorkspaceService::send(Request request, const QStringList &windowIds)
{
    // An open unminimizes and then activates, in one pass: the shell does both in its
    // activation, and every call it takes before that is time on the user's key press.
    if (m_pending.isEmpty())
        QMetaObject::invokeMethod(this, &GnomeShellWorkspaceService::sendPending, Qt::QueuedConnection);
    // Appended after the test above: only the request that finds the queue empty posts
    // sendPending(), and later ones in the same turn join its batch. An empty `windowIds` posts a
    // pass that finds nothing to send.
    for (const QString &id : windowIds)
        m_pending.append({request, id});
}

// Drops each Unminimize whose window also has an Activate in the batch and keeps the rest in
// order. Unminimize 5, Unminimize 6, Activate 5 becomes Unminimize 6, Activate 5.
QList<GnomeShellWorkspaceService::Call> GnomeShellWorkspaceService::callsFor(const QList<Call> &requests)
{
    QSet<QString> activated;
    // Needs a pass of its own, because the Activate may stand after the Unminimize it makes
    // needless.
    for (const auto &[request, id] : requests)
        if (request == Request::Activate)
            activated.insert(id);
    QList<Call> calls;
    for (const Call &call : requests)
        if (call.first != Request::Unminimize || !activated.contains(call.second))
            calls.append(call);
    return calls;
}

void GnomeShellWorkspaceService::sendPending()
{
    static const QHash<Request, QString> methods{{Request::Activate, QStringLiteral("Activate")},
                                                 {Request::Minimize, QStringLiteral("Minimize")},
                                                 {Request::Unminimize, QStringLiteral("Unminimize")},
                                                 {Request::Close, QStringLiteral("Close")}};
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The exchange empties the queue before anything is sent, so the next send() finds it empty
    // and posts a new pass.
    for (const auto &[request, id] : callsFor(std::exchange(m_pending, {}))) {
        const QString method = methods.value(request);
        bool ok = false;
        // Window ids are kept as decimal text but go to the extension as 64-bit numbers; an id
        // that is no number is skipped without stopping the batch.
        const qulonglong number = id.toULongLong(&ok);
        if (!ok)
            continue;
        qCDebug(lcWorkspace).noquote() << "GNOME Shell:" << method << id;
        const qint64 sent = m_clock.elapsed();
        auto *call = new QDBusPendingCallWatcher(
            bus.asyncCall(GnomeShellExtension::call(method, {QVariant::fromValue(number)}), kCallTimeoutMs), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, method, id, sent](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            if (call->isError())
                qCWarning(lcWorkspace).noquote() << "GNOME Shell:" << method << id << "failed:" << call->error().message();
            else
                qCDebug(lcWorkspace).noquote() << "GNOME Shell:" << method << id << "done in" << m_clock.elapsed() - sent << "ms";
        });
    }
}

// Sends the frame in global coordinates, with the output, desktop and state beside it as compact
// JSON text. An id that is not a number sends nothing.
void GnomeShellWorkspaceService::sendPlace(const QString &windowId, const WindowPlace &place)
{
    bool ok = false;
    const qulonglong number = windowId.toULongLong(&ok);
    if (!ok)
        return;
    const QRect frame = PlaceMapping::globalFrame(place);
    const QJsonObject json{{QStringLiteral("x"), frame.x()},          {QStringLiteral("y"), frame.y()},
                           {QStringLiteral("width"), frame.width()},  {QStringLiteral("height"), frame.height()},
                           {QStringLiteral("maximized"), place.maximized}, {QStringLiteral("fullscreen"), place.fullscreen},
                           {QStringLiteral("desktop"), place.desktop}, {QStringLiteral("output"), place.output}};
    qCDebug(lcWorkspace).noquote() << "GNOME Shell: Place" << windowId << frame << place.output;
    auto *call = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(
            GnomeShellExtension::call(QStringLiteral("Place"),
                                      {QVariant::fromValue(number), QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))}),
            kCallTimeoutMs),
        this);
    // Captures only the id for the log, as the handler touches no member.
    connect(call, &QDBusPendingCallWatcher::finished, this, [windowId](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (call->isError())
            qCWarning(lcWorkspace).noquote() << "GNOME Shell: Place" << windowId << "failed:" << call->error().message();
    });
}

// True means only that the request was sent; a failure shows up later, in the log alone. Of `size`
// just the width is passed on. The casts to uint fix the D-Bus argument type: the process id is a
// qint64 and would otherwise travel as a 64-bit integer.
bool GnomeShellWorkspaceService::placeOwnWindow(const QString &caption, QSize size)
{
    // The extension waits for the window when it is not mapped yet.
    const QList<QVariant> args{QVariant::fromValue(uint(QCoreApplication::applicationPid())), caption, QVariant::fromValue(uint(size.width()))};
    auto *call = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(GnomeShellExtension::call(QStringLiteral("PlaceOwnWindow"), args), kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        // An extension from before this version runs until the user logs in again.
        if (call->isError())
            qCWarning(lcWorkspace).noquote() << "GNOME Shell: the panel could not be placed:" << call->error().message();
    });
    return true;
}

/*
 * Speaks the i3 framing to Sway, turns its JSON tree into flat lists of windows and outputs, and
 * pairs those windows with foreign-toplevel's. The functions of the namespace keep no state
 * between calls; the blocking pair connectTo() and request() serves one-off exchanges. SwayClient
 * is the event-driven side, with one socket for commands and one for events, so that replies can
 * be told apart by their order alone. An event leads to refresh(), whose reply replaces the view
 * and output lists before viewsChanged goes out. A failure on either socket ends in fail(), which
 * closes both and reports the loss once.
 */
#include "platform/wlr/SwayIpc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QLoggingCategory>
#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcWorkspace)

namespace SwayIpc {

namespace {

constexpr char kMagic[] = "i3-ipc";
// Six characters without the terminating NUL, which does not go over the wire; with the two 32-bit
// fields a header is 14 bytes.
constexpr qsizetype kMagicSize = 6;
constexpr qsizetype kHeaderSize = kMagicSize + 8;
// Bounds what a length field can make a reader buffer: a larger claim is treated as broken framing
// instead of being waited for.
constexpr quint32 kMaxPayload = 64u << 20;

QRect rectOf(const QJsonValue &v)
{
    const QJsonObject r = v.toObject();
    return QRect(r.value(u"x").toInt(), r.value(u"y").toInt(), r.value(u"width").toInt(), r.value(u"height").toInt());
}

// What the ancestors of a node say about its place. It goes down the tree by value, so what one
// branch sets does not reach its siblings.
struct Where
{
    bool inScratchpad = false;
    QString output;
    QString workspace;
    QRect workArea;
};

// Walks the tree depth first and appends a View for each window, in tree order. Children are
// visited below windows as well as below plain containers.
void collect(const QJsonObject &node, Where where, QList<View> *out)
{
    const QString type = node.value(u"type").toString();
    // Must come before the general workspace case: the scratchpad is itself a workspace node, and
    // would otherwise be recorded as an ordinary one.
    if (type == QLatin1String("workspace") && node.value(u"name").toString() == QLatin1String("__i3_scratch"))
        where.inScratchpad = true;
    else if (type == QLatin1String("output"))
        where.output = node.value(u"name").toString();
    else if (type == QLatin1String("workspace"))
        where = {where.inScratchpad, where.output, node.value(u"name").toString(), rectOf(node.value(u"rect"))};
    const bool inScratchpad = where.inScratchpad;
    // A window is a container with a pid; workspaces and splits have none.
    if ((type == QLatin1String("con") || type == QLatin1String("floating_con")) && node.value(u"pid").toInteger() > 0) {
        View v;
        v.conId = node.value(u"id").toInteger();
        v.pid = node.value(u"pid").toInteger();
        v.appId = node.value(u"app_id").toString();
        // A missing or null app_id reads as empty, and the X11 class takes its place. match()
        // groups by this string, so the fallback decides whether such a window can be paired at
        // all.
        if (v.appId.isEmpty())
            v.appId = node.value(u"window_properties").toObject().value(u"class").toString();
        v.title = node.value(u"name").toString();
        v.scratchpad = inScratchpad;
        // A node that says nothing about visibility counts as visible.
        v.visible = node.value(u"visible").toBool(true);
        v.focused = node.value(u"focused").toBool();
        v.floating = type == QLatin1String("floating_con");
        const QJsonObject rect = node.value(u"rect").toObject();
        // The corner comes from the plain rect, without the title bar. With a rect at y 130 and a
        // decoration 25 high, y stays 130 while the frame below starts at 105 and is 25 taller.
        v.x = rect.value(u"x").toInt();
        v.y = rect.value(u"y").toInt();
        // The frame: Sway keeps the title bar out of a window's rect, but moves and resizes
        // floating windows with it.
        v.rect = rectOf(rect).adjusted(0, -node.value(u"deco_rect").toObject().value(u"height").toInt(), 0, 0);
        // In the scratchpad `where` may still carry an output found higher up; the fields stay
        // empty so that the window does not seem to be on it.
        if (!inScratchpad) {
            v.output = where.output;
            v.workspace = where.workspace;
            v.workArea = where.workArea;
        }
        v.fullscreen = node.value(u"fullscreen_mode").toInt() > 0;
        out->append(v);
    }
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            collect(child.toObject(), where, out);
}

} // namespace

// The length counts the payload alone: a payload of 9 bytes gives 23 bytes in all, with the length
// field saying 9.
QByteArray encode(quint32 type, const QByteArray &payload)
{
    QByteArray out(kMagic, kMagicSize);
    const quint32 header[2] = {quint32(payload.size()), type};
    out.append(reinterpret_cast<const char *>(header), sizeof header);
    return out + payload;
}

bool takeMessages(QByteArray &buffer, QList<Message> *out)
{
    qsizetype at = 0;
    // Collected apart from `out`, and `buffer` is cut only at the end, so a framing error after
    // some good messages leaves both as they were.
    QList<Message> found;
    while (buffer.size() - at >= kHeaderSize) {
        if (std::memcmp(buffer.constData() + at, kMagic, kMagicSize) != 0)
            return false;
        quint32 header[2];
        // Copied rather than cast: the fields start 6 bytes into the message, where a quint32 need
        // not be aligned.
        std::memcpy(header, buffer.constData() + at + kMagicSize, sizeof header);
        if (header[0] > kMaxPayload)
            return false;
        // The payload has not fully arrived. `at` stays on this header, so the next call parses
        // the message from its start once more bytes are appended.
        if (buffer.size() - at - kHeaderSize < qsizetype(header[0]))
            break;
        found.append({header[1], buffer.mid(at + kHeaderSize, header[0])});
        at += kHeaderSize + header[0];
    }
    // A partial header that already differs from the magic is no framing either.
    if (buffer.size() > at && std::memcmp(buffer.constData() + at, kMagic, std::min(kMagicSize, buffer.size() - at)) != 0)
        return false;
    buffer.remove(0, at);
    out->append(found);
    return true;
}

int connectTo(const QByteArray &path, QString *reason)
{
    sockaddr_un address{};
    // The length must be strictly below the array's size: the zeroed address then keeps a NUL
    // after the copied path.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
        *reason = QStringLiteral("Sway's IPC socket path is empty or too long");
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        *reason = QStringLiteral("cannot connect to Sway's IPC socket %1: %2")
                      .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Expects a blocking descriptor, which stays the caller's to close, also on failure. The answer is
// recognised by its type, which repeats the request's; events have kEventBit set and so cannot be
// mistaken for it.
std::optional<QByteArray> request(int fd, quint32 type, const QByteArray &payload, int timeoutMs)
{
    const QByteArray bytes = encode(type, payload);
    for (qsizetype sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would end the process. The call may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        sent += n;
    }
    QByteArray buffer;
    QList<Message> messages;
    // One deadline for the whole answer, however many reads it takes, counted from when the
    // request has been sent. Once it has passed, the remaining time is 0 and poll() only looks
    // without waiting.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A subscribed connection may see events before the answer.
        for (const Message &m : std::as_const(messages))
            if (m.type == type)
                return m.payload;
        messages.clear();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, n);
        if (!takeMessages(buffer, &messages))
            return std::nullopt;
    }
}

QList<View> views(const QJsonObject &tree)
{
    QList<View> out;
    collect(tree, Where{}, &out);
    // Ordering by con id makes the list independent of where windows sit in the tree; match()
    // relies on it for pairing in creation order.
    std::sort(out.begin(), out.end(), [](const View &a, const View &b) { return a.conId < b.conId; });
    return out;
}

QList<Output> outputs(const QJsonObject &tree)
{
    QList<Output> out;
    for (const QJsonValue &v : tree.value(u"nodes").toArray()) {
        const QJsonObject node = v.toObject();
        const QString name = node.value(u"name").toString();
        // The output named `__i3` is the internal one that holds the scratchpad, not a screen.
        if (node.value(u"type").toString() != QLatin1String("output") || name == QLatin1String("__i3"))
            continue;
        // The workspaces have the output's room without its bars.
        QRect area = rectOf(node.value(u"rect"));
        // The first workspace stands for the rest. With a bar 30 high on top of a 1920x1080
        // output, its rect is 1920x1050 at y 30. An output without workspaces keeps its full rect.
        const QJsonArray workspaces = node.value(u"nodes").toArray();
        if (!workspaces.isEmpty())
            area = rectOf(workspaces.first().toObject().value(u"rect"));
        out.append({name, area});
    }
    return out;
}

std::optional<QString> quotedWorkspace(const QString &name)
{
    // Names that begin with two underscores are reserved for Sway's own use, such as the
    // scratchpad's workspace.
    if (name.isEmpty() || name.startsWith(QLatin1String("__")))
        return std::nullopt;
    for (const QChar c : name)
        if (c == u'"' || c == u'\\' || c == u';' || c == u',' || c == u'[' || c == u']' || c.category() == QChar::Other_Control)
            return std::nullopt;
    return u'"' + name + u'"';
}

bool commandSucceeded(const QByteArray &reply, QString *error)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isArray()) {
        *error = QStringLiteral("not an answer to a command");
        return false;
    }
    // One object per command, in order. For a success followed by two failures, `error` gets the
    // text of the first failure only; a missing `success` counts as failure, and an empty array as
    // success.
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        if (!o.value(u"success").toBool()) {
            *error = o.value(u"error").toString(QStringLiteral("failed"));
            return false;
        }
    }
    return true;
}

// Expects `views` sorted by con id, as views() returns them. Example for one app id: toplevels 1
// "a", 2 "b", 3 "b" and views 0 "b", 1 "a", 2 "b". "a" is unique on both sides, so 1 gets view 1;
// 2 and 3 then take the remaining views 0 and 2 in order.
QHash<quint32, int> match(const QList<ToplevelFacts> &toplevels, const QList<View> &views)
{
    QHash<quint32, int> out;
    QHash<QString, QList<int>> viewsByApp;    // indices into views, by con id
    QHash<QString, QList<int>> toplevelsByApp; // indices into toplevels, by announcement
    for (int i = 0; i < views.size(); ++i)
        viewsByApp[views[i].appId].append(i);
    QList<int> order(toplevels.size());
    for (int i = 0; i < toplevels.size(); ++i)
        order[i] = i;
    // Sorts indices instead of the toplevels, since the lists below refer to positions in the
    // caller's list.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return toplevels[a].id < toplevels[b].id; });
    for (int i : order)
        toplevelsByApp[toplevels[i].appId].append(i);

    for (auto it = toplevelsByApp.cbegin(); it != toplevelsByApp.cend(); ++it) {
        const QList<int> ts = it.value();
        // A copy to take views from as they are paired; it is empty for an app id that no view
        // has, and its toplevels then get no entry.
        QList<int> vs = viewsByApp.value(it.key());
        QList<int> unpaired;
        auto count = [](const QString &title, const auto &list, const auto &titleOf) {
            return std::count_if(list.cbegin(), list.cend(), [&](int i) { return titleOf(i) == title; });
        };
        const auto toplevelTitle = [&](int i) { return toplevels[i].title; };
        const auto viewTitle = [&](int i) { return views[i].title; };
        for (int t : ts) {
            const QString &title = toplevels[t].title;
            // `vs` shrinks during this loop, but only by titles that are unique on both sides, so
            // the counts for the other titles do not change.
            if (count(title, ts, toplevelTitle) == 1 && count(title, vs, viewTitle) == 1) {
                const auto v = std::find_if(vs.begin(), vs.end(), [&](int i) { return views[i].title == title; });
                out.insert(toplevels[t].id, *v);
                vs.erase(v);
            } else {
                unpaired.append(t);
            }
        }
        // Stops at the shorter list: surplus toplevels are left out of the result, so a caller
        // must be ready for an id that is not there.
        for (qsizetype k = 0; k < unpaired.size() && k < vs.size(); ++k)
            out.insert(toplevels[unpaired[k]].id, vs[k]);
    }
    return out;
}

} // namespace SwayIpc

// When the second socket fails to open, the client's destructor closes the first. The first tree
// arrives through the event loop, so a caller that connects to viewsChanged right after this
// returns does not miss it.
std::unique_ptr<SwayClient> SwayClient::connect(const QString &socketPath, QString *reason, QObject *parent)
{
    std::unique_ptr<SwayClient> client(new SwayClient(parent));
    client->m_path = socketPath;
    if (!client->open(client->m_commands, socketPath, reason) || !client->open(client->m_events, socketPath, reason))
        return nullptr;
    QObject::connect(client->m_commands.reader.get(), &QSocketNotifier::activated, client.get(), &SwayClient::readReplies);
    QObject::connect(client->m_events.reader.get(), &QSocketNotifier::activated, client.get(), &SwayClient::readEvents);
    // Window events only; each makes the tree be read again.
    client->write(client->m_events, SwayIpc::encode(SwayIpc::Subscribe, R"(["window"])"));
    client->refresh();
    return client;
}

SwayClient::SwayClient(QObject *parent)
    : QObject(parent)
{
}

SwayClient::~SwayClient()
{
    close(m_commands);
    close(m_events);
}

bool SwayClient::open(Channel &channel, const QString &path, QString *reason)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.size() >= qsizetype(sizeof address.sun_path)) {
        *reason = QStringLiteral("Sway's IPC socket path is empty or too long");
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), name.size());
    channel.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A local socket connects at once or not at all.
    if (channel.fd < 0 || ::connect(channel.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        *reason = QStringLiteral("cannot connect to Sway's IPC socket %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        close(channel);
        return false;
    }
    ::fcntl(channel.fd, F_SETFL, ::fcntl(channel.fd, F_GETFL) | O_NONBLOCK);
    channel.reader = std::make_unique<QSocketNotifier>(channel.fd, QSocketNotifier::Read);
    return true;
}

// The notifiers go before the descriptor, so that none watches a number that is closed or already
// reused. Calling it again on a closed channel does no harm, which the destructor needs after a
// loss.
void SwayClient::close(Channel &channel)
{
    channel.reader.reset();
    channel.writer.reset();
    if (channel.fd >= 0)
        ::close(channel.fd);
    channel.fd = -1;
    channel.in.clear();
    channel.out.clear();
}

void SwayClient::write(Channel &channel, const QByteArray &bytes)
{
    if (channel.fd < 0)
        return;
    // Added behind whatever still waits, so messages leave whole and in the order they were
    // written.
    channel.out += bytes;
    flush(channel);
}

void SwayClient::flush(Channel &channel)
{
    while (!channel.out.isEmpty()) {
        const ssize_t n = ::send(channel.fd, channel.out.constData(), size_t(channel.out.size()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Sway reads slowly: the rest goes when the socket takes it, without waiting here.
            if (!channel.writer) {
                channel.writer = std::make_unique<QSocketNotifier>(channel.fd, QSocketNotifier::Write);
                // Capturing the channel by reference works because channels are members of this
                // client, which is also the connection's context object.
                QObject::connect(channel.writer.get(), &QSocketNotifier::activated, this, [this, &channel] { flush(channel); });
            }
            return;
        }
        if (n < 0) {
            fail("cannot write to Sway's IPC socket");
            return;
        }
        // The socket may take only part of the bytes; the rest stays at the front for the next
        // round.
        channel.out.remove(0, n);
    }
    channel.writer.reset();
}

// Reads until the socket would block, which needs the non-blocking mode set in open(). A message
// that is only partly there stays in `channel.in` until the next activation.
bool SwayClient::readInto(Channel &channel, QList<SwayIpc::Message> *messages)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(channel.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            channel.in.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return false; // closed by Sway, or broken
    }
    if (!SwayIpc::takeMessages(channel.in, messages)) {
        qCWarning(lcWorkspace) << "Sway IPC: not i3-ipc framing";
        return false;
    }
    return true;
}

void SwayClient::fail(const char *what)
{
    if (m_lost)
        return;
    // Set at once although the closing is queued: until that runs, send() accepts nothing and
    // further failures return early, so lost() is emitted once.
    m_lost = true;
    qCWarning(lcWorkspace) << "Sway IPC:" << what << "- hiding and pids through Sway stop";
    // Queued: the notifier that called here must not be destroyed under its own signal.
    QMetaObject::invokeMethod(this, [this] {
        close(m_commands);
        close(m_events);
        m_waiting.clear();
        Q_EMIT lost();
    }, Qt::QueuedConnection);
}

// Each request adds exactly one entry to the queue, even for an empty `done`, because
// readReplies() matches replies by position alone. After a loss `done` is dropped without being
// called.
void SwayClient::send(quint32 type, const QByteArray &payload, std::function<void(const QByteArray &)> done)
{
    if (m_lost)
        return;
    m_waiting.append(std::move(done));
    write(m_commands, SwayIpc::encode(type, payload));
}

void SwayClient::run(const QString &command, std::function<void(bool)> done)
{
    qCDebug(lcWorkspace).noquote() << "Sway:" << command;
    send(SwayIpc::RunCommand, command.toUtf8(), [command, done = std::move(done)](const QByteArray &reply) {
        QString error;
        const bool ok = SwayIpc::commandSucceeded(reply, &error);
        if (!ok)
            qCWarning(lcWorkspace).noquote() << "Sway refused" << command << "-" << error;
        if (done)
            done(ok);
    });
}

void SwayClient::refresh()
{
    // One tree at a time; events that come meanwhile ask for one more afterwards.
    if (m_treeAsked) {
        // A flag, not a count: three events during one read lead to a single further read, which
        // covers them all.
        m_treeAgain = true;
        return;
    }
    m_treeAsked = true;
    send(SwayIpc::GetTree, {}, [this](const QByteArray &reply) {
        m_treeAsked = false;
        const QJsonObject tree = QJsonDocument::fromJson(reply).object();
        m_views = SwayIpc::views(tree);
        m_outputs = SwayIpc::outputs(tree);
        if (m_treeAgain) {
            m_treeAgain = false;
            // The follow-up is only sent here; its reply comes in a later read. Listeners
            // therefore get this tree now and the newer one with another viewsChanged.
            refresh();
        }
        Q_EMIT viewsChanged();
    });
}

// Blocks the calling thread. A separate connection keeps this answer out of the command channel,
// whose replies are matched by order. On failure the previous lists stay and no signal is sent.
bool SwayClient::readTreeNow(int timeoutMs)
{
    QString reason;
    const int fd = SwayIpc::connectTo(QFile::encodeName(m_path), &reason);
    if (fd < 0)
        return false;
    const std::optional<QByteArray> reply = SwayIpc::request(fd, SwayIpc::GetTree, {}, timeoutMs);
    ::close(fd);
    if (!reply)
        return false;
    const QJsonObject tree = QJsonDocument::fromJson(*reply).object();
    m_views = SwayIpc::views(tree);
    m_outputs = SwayIpc::outputs(tree);
    Q_EMIT viewsChanged();
    return true;
}

void SwayClient::readReplies()
{
    QList<SwayIpc::Message> messages;
    if (m_lost || !readInto(m_commands, &messages)) {
        fail("the connection closed");
        return;
    }
    for (const SwayIpc::Message &m : std::as_const(messages)) {
        if (m.type & SwayIpc::kEventBit || m_waiting.isEmpty())
            continue;
        // Taken off the queue before it is called, since a callback may send a new request, as
        // refresh() does, and the queue must by then start with the next awaited reply.
        const auto done = m_waiting.takeFirst();
        if (done)
            done(m.payload);
    }
}

void SwayClient::readEvents()
{
    QList<SwayIpc::Message> messages;
    if (m_lost || !readInto(m_events, &messages)) {
        fail("the event connection closed");
        return;
    }
    // Several events read together cause one refresh, and their payloads are not looked at. The
    // answer to the subscription lacks the event bit and is passed over.
    if (std::any_of(messages.cbegin(), messages.cend(), [](const SwayIpc::Message &m) { return m.type & SwayIpc::kEventBit; }))
        refresh();
}

#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

/// Sway's IPC (the i3 framing over $SWAYSOCK): what foreign-toplevel does not tell (pids) and
/// does not do on Sway (hiding, which Sway does through the scratchpad).
namespace SwayIpc {

enum Type : quint32 { RunCommand = 0, Subscribe = 2, GetTree = 4, GetConfig = 9 };
constexpr quint32 kEventBit = 0x80000000u;
enum Event : quint32 { WorkspaceEvent = kEventBit | 0, BindingEvent = kEventBit | 5 };

struct Message
{
    quint32 type = 0;
    QByteArray payload;
};

/// "i3-ipc", the payload's length and the type in host byte order, then the payload.
QByteArray encode(quint32 type, const QByteArray &payload = {});
/// Takes every complete message off the front of `buffer` into `out`; a partial one stays.
/// False when the bytes are not i3-ipc framing (or claim more than 64 MiB): the stream is
/// then useless and `buffer` is left as it was.
bool takeMessages(QByteArray &buffer, QList<Message> *out);

/// A blocking connection to Sway's socket `path` (close-on-exec), or -1 with the reason.
int connectTo(const QByteArray &path, QString *reason);
/// Sends one request on a blocking connection and waits up to `timeoutMs` for its answer;
/// nothing when Sway does not answer in time or the connection broke.
std::optional<QByteArray> request(int fd, quint32 type, const QByteArray &payload = {}, int timeoutMs = 1000);

/// One window of Sway's tree.
struct View
{
    qint64 conId = 0;
    qint64 pid = 0;
    QString appId;  ///< app_id, or the X11 class of an XWayland window, as foreign-toplevel reports it
    QString title;
    bool scratchpad = false; ///< in the scratchpad, on screen or not: Ostrel's hide put it there
    bool visible = true;
    bool focused = false;
    bool floating = false;
    int x = 0, y = 0; ///< its top-left corner in Sway's layout
    QRect rect;        ///< its frame: borders and title bar included, in global coordinates
    QString output;    ///< the output it is on ("" in the scratchpad)
    QString workspace; ///< the workspace's name ("" in the scratchpad)
    QRect workArea;    ///< that workspace's area: the output without its bars
    bool fullscreen = false;

    bool operator==(const View &) const = default;
};

/// Every window in a GET_TREE answer, by con id.
QList<View> views(const QJsonObject &tree);

/// One output of the tree and the area its workspaces have (the output without its bars).
struct Output
{
    QString name;
    QRect workArea;

    bool operator==(const Output &) const = default;
};
/// The outputs in a GET_TREE answer, in the tree's order.
QList<Output> outputs(const QJsonObject &tree);

/// A workspace name as it may go into a command: quoted; nothing for one that cannot be
/// written there safely (quotes, backslashes, command separators, control characters).
std::optional<QString> quotedWorkspace(const QString &name);

/// Whether a RUN_COMMAND answer reports success for every command; `error` gets the first
/// failure's text.
bool commandSucceeded(const QByteArray &reply, QString *error);

struct ToplevelFacts
{
    quint32 id = 0; ///< in the order the toplevels were announced
    QString appId;
    QString title;
};

/// Which view each toplevel is (toplevel id → index into `views`). Sway has no shared id
/// between the two, so: same app id always; within an app id, a title found once among the
/// toplevels and once among the views pairs those two; the rest pair in creation order
/// (toplevels in announcement order, views by con id, both of which grow as windows map).
QHash<quint32, int> match(const QList<ToplevelFacts> &toplevels, const QList<View> &views);

} // namespace SwayIpc

/// A connection to the session's Sway: window events followed, the tree read again after each,
/// commands sent. Nothing polls.
class SwayClient : public QObject
{
    Q_OBJECT
public:
    /// Connected to $SWAYSOCK (`socketPath`), or nullptr with the reason.
    static std::unique_ptr<SwayClient> connect(const QString &socketPath, QString *reason, QObject *parent = nullptr);
    ~SwayClient() override;

    const QList<SwayIpc::View> &views() const { return m_views; }
    const QList<SwayIpc::Output> &outputs() const { return m_outputs; }
    /// Reads the tree at once on a connection of its own, waiting up to `timeoutMs`: Sway
    /// tells no event when a floating window is moved or resized. `viewsChanged` follows
    /// before it returns true.
    bool readTreeNow(int timeoutMs = 1000);
    /// Runs `command` (Sway's command syntax); `done` gets whether it succeeded.
    void run(const QString &command, std::function<void(bool ok)> done = {});
    /// Reads the tree again; `viewsChanged` follows.
    void refresh();

Q_SIGNALS:
    /// The tree was read (changed or not): views() is Sway's word as of now.
    void viewsChanged();
    /// Sway went away (it restarted or the session ended).
    void lost();

private:
    explicit SwayClient(QObject *parent);
    /// One socket to Sway: bytes in, bytes out, never blocking.
    struct Channel
    {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> reader;
        std::unique_ptr<QSocketNotifier> writer; ///< only while output waits
        QByteArray in;
        QByteArray out;
    };
    bool open(Channel &channel, const QString &path, QString *reason);
    void write(Channel &channel, const QByteArray &bytes);
    void flush(Channel &channel);
    /// Reads what the socket has; false when Sway closed it or it broke.
    bool readInto(Channel &channel, QList<SwayIpc::Message> *messages);
    void close(Channel &channel);
    void readReplies();
    void readEvents();
    void send(quint32 type, const QByteArray &payload, std::function<void(const QByteArray &)> done);
    void fail(const char *what);

    Channel m_commands;
    Channel m_events;
    bool m_lost = false;
    QList<std::function<void(const QByteArray &)>> m_waiting; ///< replies come in the order asked
    QList<SwayIpc::View> m_views;
    QList<SwayIpc::Output> m_outputs;
    QString m_path;
    bool m_treeAsked = false;
    bool m_treeAgain = false;
};

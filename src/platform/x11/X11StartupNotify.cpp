/*
 * Broadcasts the start of a launched app on the root window as a run of small client messages. The
 * constructor just sends the two atom requests; the first announce() collects the answers and
 * creates the window that serves as sender. Each announce() then builds the text with
 * newMessage(), cuts it with pieces() and sends the parts in order. Without a connection, or with
 * a broken one, it does nothing.
 */
#include "platform/x11/X11StartupNotify.h"

#include "platform/x11/XcbReply.h"

#include <cstring>

namespace {

constexpr int kPieceSize = 20; // a format-8 client message's data

// Values are written as GTK writes them: space, quote and backslash escaped by a backslash.
void appendPair(QByteArray &out, const char *key, const QString &value)
{
    // An empty value drops the key too, so a launch without an icon has no ICON at all.
    if (value.isEmpty())
        return;
    out += ' ';
    out += key;
    out += '=';
    for (const char c : value.toUtf8()) {
        if (c == ' ' || c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
}

} // namespace

X11StartupNotify::X11StartupNotify(xcb_connection_t *connection)
    : m_connection(connection)
{
    if (!m_connection)
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Asked now, read at the first launch: no round trip at start-up.
    m_beginCookie = xcb_intern_atom(m_connection, 0, 23, "_NET_STARTUP_INFO_BEGIN");
    // The number is the length of the name without its NUL and has to follow any change to the
    // name.
    m_moreCookie = xcb_intern_atom(m_connection, 0, 17, "_NET_STARTUP_INFO");
}

QByteArray X11StartupNotify::newMessage(const AppLauncher::StartupAnnouncement &launch)
{
    QByteArray out = "new:";
    appendPair(out, "ID", launch.startupId);
    appendPair(out, "NAME", launch.name.isEmpty() ? launch.bin : launch.name);
    out += " SCREEN=0";
    appendPair(out, "BIN", launch.bin);
    appendPair(out, "ICON", launch.icon);
    if (launch.time != 0)
        appendPair(out, "TIMESTAMP", QString::number(launch.time));
    appendPair(out, "WMCLASS", launch.wmClass);
    appendPair(out, "APPLICATION_ID", launch.entryPath);
    return out;
}

QList<QByteArray> X11StartupNotify::pieces(const QByteArray &message)
{
    // A text of 45 bytes is 46 with its NUL and gets 14 more, which makes three pieces. One of 39
    // bytes is exactly 40 with its NUL; the outer remainder then turns a padding of 20 into 0, so
    // no empty piece follows.
    QByteArray all = message + '\0';
    all.append(QByteArray((kPieceSize - all.size() % kPieceSize) % kPieceSize, '\0'));
    QList<QByteArray> out;
    for (qsizetype at = 0; at < all.size(); at += kPieceSize)
        out.append(all.mid(at, kPieceSize));
    return out;
}

void X11StartupNotify::announce(const AppLauncher::StartupAnnouncement &launch)
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    // A set m_begin also marks this one-time setup as done.
    if (m_begin == XCB_NONE) {
        const auto begin = xcbOwn(xcb_intern_atom_reply(m_connection, m_beginCookie, nullptr));
        const auto more = xcbOwn(xcb_intern_atom_reply(m_connection, m_moreCookie, nullptr));
        if (!begin || !more)
            return;
        m_begin = begin->atom;
        m_more = more->atom;
        // The messages name their sender, so that receivers keep one message's pieces together.
        m_sender = xcb_generate_id(m_connection);
        // The window is never mapped and serves as an id alone; override-redirect keeps the window
        // manager from managing it.
        const uint32_t overrideRedirect = 1;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_sender, m_root, -100, -100, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    }
    const QList<QByteArray> parts = pieces(newMessage(launch));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = m_sender;
        event.type = i == 0 ? m_begin : m_more;
        // Copies a full piece without a length test, which relies on pieces() padding the last
        // one.
        std::memcpy(event.data.data8, parts.at(i).constData(), kPieceSize);
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
    xcb_flush(m_connection);
}

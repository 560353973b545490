#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
class QSocketNotifier;

/// A client of wlroots' foreign-toplevel management on a Wayland connection of its own (Qt's,
/// when there is one, is Qt's business), driven by Qt's event loop: every toplevel of the
/// session with its app id, title and state, and the requests the protocol carries.
class WlrToplevelClient : public QObject
{
    Q_OBJECT
public:
    struct Toplevel
    {
        quint32 id = 0;      ///< Ostrel's number for it, in the order the compositor announced them
        QString appId;
        QString title;
        quint32 parent = 0;  ///< the toplevel it belongs to (version 3), or 0
        bool activated = false;
        bool minimized = false;
    };

    /// A client connected to the session's compositor, or nullptr with the reason when there
    /// is no Wayland display or it offers no foreign-toplevel management.
    static std::unique_ptr<WlrToplevelClient> connect(QString *reason, QObject *parent = nullptr);
    ~WlrToplevelClient() override;

    const Toplevel *toplevel(quint32 id) const;
    QList<Toplevel> toplevels() const;

    void activate(quint32 id);
    void close(quint32 id);
    void setMinimized(quint32 id, bool minimized);

Q_SIGNALS:
    /// A toplevel appeared or changed; sent once the compositor says its facts are complete.
    void toplevelChanged(const Toplevel &toplevel);
    void toplevelClosed(quint32 id);
    /// The compositor is gone or stopped telling: every toplevel is gone with it.
    void lost();

private:
    struct Handle;
    explicit WlrToplevelClient(QObject *parent);
    void dispatch();
    void flush();
    void drop();
    Handle *handle(quint32 id) const;

    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);
    static void onToplevel(void *data, zwlr_foreign_toplevel_manager_v1 *manager, zwlr_foreign_toplevel_handle_v1 *handle);
    static void onFinished(void *data, zwlr_foreign_toplevel_manager_v1 *manager);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    zwlr_foreign_toplevel_manager_v1 *m_manager = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<quint32, Handle *> m_handles; ///< owned; by Ostrel's id
    quint32 m_nextId = 1;
};

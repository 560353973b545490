#pragma once

#include <QObject>
#include <QString>

/// The desktop's way of delivering a key combination to Ostrel whichever window has focus.
/// Combinations are named by virtual key code and the Hotkey modifier mask; each backend
/// maps them to its own key names. X11 answers every registration at once; a portal-based
/// backend may answer later, through `registrationGranted` or `registrationFailed`.
class GlobalKeyService : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        Registered, ///< the combination is ours until unregistered
        Failed,     ///< refused; `reason` says why
        Pending,    ///< the answer comes later, through registrationGranted or registrationFailed
    };
    struct Result
    {
        Status status = Status::Failed;
        QString reason;
    };

    using QObject::QObject;

    /** Claims `keyCode` + `modifiers` for `id`. The id is the caller's and unique among its
     *  live registrations. Returns at once; with Pending, the answer arrives later through
     *  `registrationGranted(id)` or `registrationFailed(id, …)` (the desktop may be waiting
     *  for the user's approval in its own dialog meanwhile). */
    virtual Result registerKey(quint32 id, quint32 keyCode, quint32 modifiers) = 0;

    /** Releases the registration of `id`. Unknown ids are ignored. No `pressed` for `id`
     *  is emitted after this returns. */
    virtual void unregisterKey(quint32 id) = 0;

    /** False when this session offers no way to claim keys at all (no X11 display, say). */
    virtual bool isAvailable() const = 0;

    /** Why the service is unavailable, in words a user understands. */
    virtual QString unavailableReason() const { return {}; }

Q_SIGNALS:
    /** A registered combination was pressed. May be emitted from inside native event
     *  processing: receivers must queue their work. Releases are not reported. */
    void pressed(quint32 id);

    /** A Pending registration was refused, or a granted one was taken away. */
    void registrationFailed(quint32 id, const QString &reason);

    /** A Pending registration was granted. */
    void registrationGranted(quint32 id);
};

/// The service of a session without global shortcuts: every registration fails, with the reason.
class UnavailableGlobalKeyService : public GlobalKeyService
{
    Q_OBJECT
public:
    explicit UnavailableGlobalKeyService(QString reason, QObject *parent = nullptr)
        : GlobalKeyService(parent), m_reason(std::move(reason)) {}

    Result registerKey(quint32, quint32, quint32) override { return {Status::Failed, m_reason}; }
    void unregisterKey(quint32) override {}
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override { return m_reason; }

private:
    QString m_reason;
};

/// A service that takes every combination and claims none from the desktop, for a process
/// that only pictures the shortcuts (snapshot mode): the running Ostrel keeps its grabs, and
/// the picture shows no clash that the running one does not have. No press is ever reported.
class InertGlobalKeyService : public GlobalKeyService
{
    Q_OBJECT
public:
    using GlobalKeyService::GlobalKeyService;

    Result registerKey(quint32, quint32, quint32) override { return {Status::Registered, {}}; }
    void unregisterKey(quint32) override {}
    bool isAvailable() const override { return true; }
};

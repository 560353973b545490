#pragma once

#include "model/WindowPlace.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/// An opaque handle of one running application instance. 0 is no instance. What it stands
/// for (a process, a set of X11 windows, a Wayland toplevel) is the backend's business.
using InstanceHandle = quint64;

/// One running application instance: a process-tree root that runs a desktop entry, with
/// the windows it owns.
struct RunningApplication
{
    InstanceHandle handle = 0;
    QString bundleIdentifier; ///< desktop file ID; empty when no entry could be matched
    QString localizedName;
    QString bundlePath;       ///< the matched desktop entry file, empty when unknown
    qint64 processIdentifier = 0;
    bool isHidden = false;    ///< has windows and every one is minimized
    bool regular = false;     ///< owns a taskbar window (activation policy "regular")
    bool starting = false;    ///< launched by Ostrel moments ago, no window yet

    bool operator==(const RunningApplication &) const = default;
};

/// How the next open request behaves.
struct OpenConfiguration
{
    bool activates = true;
    QStringList arguments;
    bool createsNewApplicationInstance = false;
    /// Where the launched app's windows go once the first shows; empty: where the desktop puts them.
    QList<WindowPlace> places;
};

/// The desktop's view of running applications and the requests Ostrel sends them. Every call
/// is made on the main thread; signals arrive on the main thread.
class WorkspaceService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /** Every running application instance of the user, in a stable order. Cheap: answers
     *  from the backend's current picture, which it keeps up to date from notifications. */
    virtual QList<RunningApplication> runningApplications() const = 0;

    /** Every running instance whose identifier equals `bundleID` exactly. */
    virtual QList<RunningApplication> runningApplications(const QString &bundleID) const
    {
        QList<RunningApplication> out;
        for (const RunningApplication &app : runningApplications())
            if (app.bundleIdentifier == bundleID)
                out.append(app);
        return out;
    }

    /** Requests to an instance; fire-and-forget, the effect arrives as a notification. */
    virtual void hide(InstanceHandle app) = 0;      ///< minimize every window
    virtual void unhide(InstanceHandle app) = 0;    ///< restore minimized windows, no focus
    virtual void activate(InstanceHandle app) = 0;  ///< raise and focus its topmost window
    virtual void terminate(InstanceHandle app) = 0; ///< polite close; never a kill

    /** Asks the compositor to put one of Ostrel's own windows, shown with `caption` and
     *  `size`, under the pointer: kept above, on every desktop, off the taskbar, with the
     *  focus. For sessions where Ostrel cannot place its windows itself (a Wayland client).
     *  False when this backend cannot. */
    virtual bool placeOwnWindow(const QString &caption, QSize size)
    {
        Q_UNUSED(caption);
        Q_UNUSED(size);
        return false;
    }

    /** Where each window of `app` is now, one per window in the order the windows appeared;
     *  empty when this backend cannot tell. */
    virtual QList<WindowPlace> windowPlaces(InstanceHandle app) const
    {
        Q_UNUSED(app);
        return {};
    }

    /** Puts the windows of `app` where `places` say, the first place for the first window
     *  and so on; saved outputs that are gone are mapped to one that is there. An app still
     *  starting is placed once its first window shows. False when this backend cannot place. */
    virtual bool place(InstanceHandle app, const QList<WindowPlace> &places)
    {
        Q_UNUSED(app);
        Q_UNUSED(places);
        return false;
    }

    /** Launches the desktop entry at `entryPath`. Without a new instance, an instance with a
     *  window that runs already is activated instead. Arguments go where %U/%u stands. */
    virtual void openApplication(const QString &entryPath, const OpenConfiguration &configuration) = 0;

    /** Hands `urls` to the entry at `entryPath`, launching it when needed. */
    virtual void open(const QList<QUrl> &urls, const QString &entryPath, const OpenConfiguration &configuration) = 0;

    /** The installed entry with that desktop file ID: its file, or nothing. */
    virtual std::optional<QString> urlForApplication(const QString &bundleID) const = 0;

    /** The icon of the entry at `entryPath`: a theme icon name or an absolute file; empty
     *  when the entry names none or cannot be read. */
    virtual QString iconName(const QString &entryPath) const = 0;

Q_SIGNALS:
    void didLaunchApplication(const RunningApplication &app);
    void didTerminateApplication(const RunningApplication &app);
    void didHideApplication(const RunningApplication &app);
    void didUnhideApplication(const RunningApplication &app);
    /** Another application came to the front. `app.processIdentifier` tells whether it is
     *  Ostrel itself. */
    void didActivateApplication(const RunningApplication &app);
    /** Application entries were installed, changed or removed: what urlForApplication and
     *  iconName answer may differ now. */
    void installedApplicationsChanged();
    /** A launch of the entry with desktop file ID `bundleID` was asked of the desktop (from
     *  openApplication or open). Each is followed by launchStarted or launchFailed, the
     *  outcome perhaps arriving later (an activation over D-Bus). */
    void launchRequested(const QString &bundleID);
    /** A process was started for `bundleID`, or its D-Bus service answered. */
    void launchStarted(const QString &bundleID);
    /** Nothing could be started for `bundleID`; `reason` says why, in the user's language. */
    void launchFailed(const QString &bundleID, const QString &reason);
};

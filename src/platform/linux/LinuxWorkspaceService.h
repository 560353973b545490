#pragma once

#include "platform/DesktopEntryIndex.h"
#include "platform/WorkspaceService.h"

#include <functional>

/// What a workspace service asks of the installed desktop entries. PlatformServices wires it
/// to the DesktopEntryIndex; tests hand in tables.
struct EntryLookup
{
    std::function<std::optional<DesktopApp>(const QString &id)> byId;
    std::function<std::optional<QString>(const QString &instance, const QString &wmClass)> idForWMClass;
    std::function<std::optional<QString>(const QString &baseName)> idForExecutable;
};

/// Starts a desktop entry: the entry file, the arguments to put where %U/%u stands, the URLs.
/// The processes it starts are reported through `noteLaunched`.
using EntryLauncher = std::function<void(const QString &entryPath, const QStringList &arguments, const QList<QUrl> &urls)>;

/// The lookup of a DesktopEntryIndex, which must outlive every copy.
EntryLookup entryLookup(const DesktopEntryIndex *index);

/// The workspace service of a session Ostrel cannot observe: nothing is reported running and
/// requests to instances are logged no-ops, but entries are still located and launched.
/// The X11 service builds on it.
class LinuxWorkspaceService : public WorkspaceService
{
    Q_OBJECT
public:
    explicit LinuxWorkspaceService(EntryLookup lookup, QObject *parent = nullptr);

    /** Sets how entries are started; without one, open requests are logged and dropped. */
    void setLauncher(EntryLauncher launcher) { m_launcher = std::move(launcher); }

    /** Records that Ostrel started `pid` for `desktopId`: a backend that tracks processes
     *  counts it as running even without windows, for as long as that process lives (not its
     *  children: an app that forks into the background and exits is seen by its windows only).
     *  Connect the launcher's report of each started process here. */
    virtual void noteLaunched(qint64 pid, const QString &desktopId);

    /** The desktop entries changed: identities are matched again. */
    virtual void entriesChanged() {}

    using WorkspaceService::runningApplications;
    QList<RunningApplication> runningApplications() const override { return {}; }
    void hide(InstanceHandle app) override;
    void unhide(InstanceHandle app) override;
    void activate(InstanceHandle app) override;
    void terminate(InstanceHandle app) override;
    void openApplication(const QString &entryPath, const OpenConfiguration &configuration) override;
    void open(const QList<QUrl> &urls, const QString &entryPath, const OpenConfiguration &configuration) override;
    std::optional<QString> urlForApplication(const QString &bundleID) const override;
    QString iconName(const QString &entryPath) const override;

    /// The desktop file ID of an entry file.
    static QString desktopIdForPath(const QString &entryPath);

protected:
    const EntryLookup &lookup() const { return m_lookup; }
    /// Whether `app` has a window that activation could bring forward.
    virtual bool hasWindows(InstanceHandle app) const { return false; }

private:
    void launch(const QString &entryPath, const QStringList &arguments, const QList<QUrl> &urls);

    EntryLookup m_lookup;
    EntryLauncher m_launcher;
};

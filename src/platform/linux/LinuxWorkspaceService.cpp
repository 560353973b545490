#include "platform/linux/LinuxWorkspaceService.h"

#include "model/DesktopEntry.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWorkspace, "ostrel.workspace", QtWarningMsg)

LinuxWorkspaceService::LinuxWorkspaceService(EntryLookup lookup, QObject *parent)
    : WorkspaceService(parent)
    , m_lookup(std::move(lookup))
{
}

void LinuxWorkspaceService::noteLaunched(qint64 pid, const QString &desktopId)
{
    qCDebug(lcWorkspace) << "launched" << desktopId << "as pid" << pid;
}

void LinuxWorkspaceService::hide(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "hide" << app << ": not available in this session";
}

void LinuxWorkspaceService::unhide(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "unhide" << app << ": not available in this session";
}

void LinuxWorkspaceService::activate(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "activate" << app << ": not available in this session";
}

void LinuxWorkspaceService::terminate(InstanceHandle app)
{
    qCDebug(lcWorkspace) << "terminate" << app << ": not available in this session";
}

QString LinuxWorkspaceService::desktopIdForPath(const QString &entryPath)
{
    return DesktopEntry::fileId(entryPath, DesktopEntry::dataDirs());
}

void LinuxWorkspaceService::openApplication(const QString &entryPath, const OpenConfiguration &configuration)
{
    if (!configuration.createsNewApplicationInstance) {
        // A running instance with a window is brought forward instead of starting another.
        const QString id = desktopIdForPath(entryPath);
        for (const RunningApplication &app : runningApplications(id)) {
            if (hasWindows(app.handle)) {
                if (configuration.activates)
                    activate(app.handle);
                return;
            }
        }
    }
    launch(entryPath, configuration.arguments, {});
}

void LinuxWorkspaceService::open(const QList<QUrl> &urls, const QString &entryPath, const OpenConfiguration &configuration)
{
    // Running the entry again with the URLs is how desktop apps take URLs: a single-instance
    // app forwards them to its running instance.
    launch(entryPath, configuration.arguments, urls);
}

void LinuxWorkspaceService::launch(const QString &entryPath, const QStringList &arguments, const QList<QUrl> &urls)
{
    if (!m_launcher) {
        qCWarning(lcWorkspace) << "no launcher: cannot start" << entryPath;
        return;
    }
    m_launcher(entryPath, arguments, urls);
}

EntryLookup entryLookup(const DesktopEntryIndex *index)
{
    EntryLookup lookup;
    lookup.byId = [index](const QString &id) { return index->byId(id); };
    lookup.idForWMClass = [index](const QString &instance, const QString &wmClass) { return index->idForWMClass(instance, wmClass); };
    lookup.idForExecutable = [index](const QString &name) { return index->idForExecutable(name); };
    return lookup;
}

std::optional<QString> LinuxWorkspaceService::urlForApplication(const QString &bundleID) const
{
    if (!m_lookup.byId)
        return std::nullopt;
    const std::optional<DesktopApp> app = m_lookup.byId(bundleID);
    if (!app)
        return std::nullopt;
    return app->path;
}

QString LinuxWorkspaceService::iconName(const QString &entryPath) const
{
    const std::optional<DesktopEntry> entry = DesktopEntry::load(entryPath);
    return entry ? entry->string(QStringLiteral("Icon")) : QString();
}

#include "platform/PlatformServices.h"

#include "control/CompositorBindings.h"
#include "model/DesktopEntry.h"
#include "platform/linux/AppLauncher.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/GlobalKeyService.h"
#include "platform/SetupNotice.h"
#include "platform/WorkspaceService.h"
#include "platform/gnome/GnomeShellExtension.h"
#include "platform/gnome/GnomeShellGlobalKeyService.h"
#include "platform/gnome/GnomeShellWorkspaceService.h"
#include "platform/kwin/KWinWorkspaceService.h"
#include "platform/linux/LinuxDesktopShortcuts.h"
#include "platform/linux/LinuxWorkspaceService.h"
#include "platform/portal/PortalGlobalKeyService.h"
#include "platform/wlr/SwayGlobalKeyService.h"
#include "platform/wlr/WlrWorkspaceService.h"
#include "platform/x11/X11GlobalKeyService.h"
#include "platform/x11/X11StartupNotify.h"
#include "platform/x11/X11UserTime.h"
#include "platform/x11/X11WorkspaceService.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPlatform, "ostrel.platform", QtWarningMsg)

namespace {
QString gWorkspaceBackend = QStringLiteral("none yet");
} // namespace

bool PlatformServices::isWaylandSession(const QString &qtPlatform, const QString &sessionType, bool hasWaylandDisplay)
{
    // Ostrel itself may run through XWayland (xcb) in a Wayland session: the session type,
    // or WAYLAND_DISPLAY when the type is unset, says what the desktop is.
    const QString type = sessionType.toLower();
    return type == QLatin1String("wayland") || (type != QLatin1String("x11") && hasWaylandDisplay)
           || qtPlatform.startsWith(QLatin1String("wayland"));
}

bool PlatformServices::desktopHoldsSuperDigits()
{
    return GnomeShellExtension::isGnomeSession();
}

QString PlatformServices::workspaceBackend()
{
    return gWorkspaceBackend;
}

QString PlatformServices::sessionKind()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return QStringLiteral("x11");
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return QStringLiteral("wayland");
    return QStringLiteral("none");
}

PlatformServices::KeyBackend PlatformServices::chooseKeyBackend(const QString &qtPlatform, const QString &sessionType,
                                                                bool hasWaylandDisplay)
{
    // The session type says what the desktop is; WAYLAND_DISPLAY only when it is not set.
    // Under Wayland the X server is XWayland, whose grabs see keys only while an X11 window
    // has focus: offering them would pretend shortcuts work.
    const QString type = sessionType.toLower();
    const bool wayland = type == QLatin1String("wayland")
                         || (type != QLatin1String("x11") && hasWaylandDisplay)
                         || qtPlatform.startsWith(QLatin1String("wayland"));
    if (wayland)
        return {false, QStringLiteral("a Wayland session: the desktop must deliver them")};
    if (qtPlatform == QLatin1String("xcb"))
        return {true, {}};
    return {false, QStringLiteral("no X11 display")};
}

GlobalKeyService *PlatformServices::createGlobalKeyService(QObject *parent)
{
    const QString platform = QGuiApplication::platformName();
    const KeyBackend choice = chooseKeyBackend(platform, qEnvironmentVariable("XDG_SESSION_TYPE"),
                                               !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    qCInfo(lcPlatform).noquote() << "global shortcuts:" << (choice.x11 ? QStringLiteral("X11 key grabs") : choice.reason)
                                 << "(platform" << platform << "- XDG_SESSION_TYPE" << qEnvironmentVariable("XDG_SESSION_TYPE")
                                 << "- WAYLAND_DISPLAY" << qEnvironmentVariable("WAYLAND_DISPLAY") << "- DISPLAY"
                                 << qEnvironmentVariable("DISPLAY") + u')';
    if (choice.x11) {
        auto *service = new X11GlobalKeyService(parent);
        if (service->isAvailable())
            return service;
        const QString reason = service->unavailableReason();
        delete service;
        qCWarning(lcPlatform).noquote() << "global shortcuts:" << reason;
        return new UnavailableGlobalKeyService(reason, parent);
    }
    if (isWaylandSession(platform, qEnvironmentVariable("XDG_SESSION_TYPE"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))) {
        QString reason;
        // Ostrel's own GNOME Shell extension answers at once and names who holds a key.
        if (auto *gnome = GnomeShellGlobalKeyService::create(parent, &reason)) {
            qCInfo(lcPlatform) << "global shortcuts: the Ostrel GNOME Shell extension";
            return gnome;
        }
        const QString gnomeReason = GnomeShellExtension::isGnomeSession() ? reason : QString();
        // Sway binds at run time over its IPC: no config line, no process per press.
        QString swayReason;
        if (auto *sway = SwayGlobalKeyService::create(parent, &swayReason)) {
            qCInfo(lcPlatform) << "global shortcuts: Sway's IPC (run-time bindings)";
            return sway;
        }
        if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
            qCWarning(lcPlatform).noquote() << "global shortcuts through Sway's IPC:" << swayReason;
        if (auto *portal = PortalGlobalKeyService::create(parent, &reason)) {
            qCInfo(lcPlatform) << "global shortcuts: the GlobalShortcuts portal";
            return portal;
        }
        // On GNOME without the extension, enabling it is what the user can do about it.
        if (!gnomeReason.isEmpty())
            reason = gnomeReason;
        qCWarning(lcPlatform).noquote() << "global shortcuts:" << reason;
        // Sway, Hyprland and labwc run Ostrel's command line from their own bindings instead.
        if (const auto syntax = CompositorBindings::sessionSyntax(); syntax != CompositorBindings::Syntax::none)
            reason = CompositorBindings::unavailableReason(syntax);
        return new UnavailableGlobalKeyService(reason, parent);
    }
    return new UnavailableGlobalKeyService(choice.reason, parent);
}

std::unique_ptr<DesktopShortcutService> PlatformServices::createDesktopShortcutService(GlobalKeyService *keys)
{
    return LinuxDesktopShortcuts::create(keys);
}

WorkspaceService *PlatformServices::createWorkspaceService(QObject *parent)
{
    auto *index = new DesktopEntryIndex({}, nullptr);
    const EntryLookup lookup = entryLookup(index);
    LinuxWorkspaceService *service = nullptr;
    // X11 windows of a Wayland session are only XWayland's: there the compositor must tell.
    if (isWaylandSession(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"),
                         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))) {
        QString reason, wlrReason;
        const bool gnome = GnomeShellExtension::isGnomeSession();
        if ((service = GnomeShellWorkspaceService::create(lookup, parent, &reason))) {
            gWorkspaceBackend = QStringLiteral("GNOME Shell (Ostrel extension)");
        } else if (!gnome && (service = KWinWorkspaceService::create(lookup, parent, &reason))) {
            gWorkspaceBackend = QStringLiteral("KWin (window script)");
        } else if (auto *wlr = WlrWorkspaceService::create(lookup, parent, &wlrReason)) {
            service = wlr;
            gWorkspaceBackend = wlr->description();
        } else {
            reason += QLatin1String("; ") + wlrReason;
            if (sessionKind() == QLatin1String("x11") && (service = X11WorkspaceService::create(lookup, parent)))
                // No backend for this compositor: XWayland's windows are better than none.
                gWorkspaceBackend = QStringLiteral("X11 windows through XWayland only (") + reason + u')';
            else
                gWorkspaceBackend = QStringLiteral("launch only: ") + reason;
        }
        // A log line is not enough: without its extension Ostrel only launches on GNOME.
        if (gnome && !GnomeShellWorkspaceService::extensionRunning()) {
            SetupNotice::shared().set(QStringLiteral("gnome-extension"), GnomeShellExtension::setupText());
            qCWarning(lcPlatform).noquote() << "setup notice for the panel and the editor:" << GnomeShellExtension::setupText();
        }
    } else if (sessionKind() == QLatin1String("x11")) {
        service = X11WorkspaceService::create(lookup, parent);
        gWorkspaceBackend = service ? QStringLiteral("X11 (window manager)")
                                    : QStringLiteral("launch only: the X11 window manager cannot be read");
    } else {
        gWorkspaceBackend = QStringLiteral("launch only: no X11 display and no Wayland compositor");
    }
    if (!service)
        service = new LinuxWorkspaceService(lookup, parent);
    if (service->metaObject() == &LinuxWorkspaceService::staticMetaObject)
        qCWarning(lcPlatform).noquote() << "running apps:" << gWorkspaceBackend << "- running apps are not tracked";
    else if (gWorkspaceBackend.contains(QLatin1String("XWayland")))
        qCWarning(lcPlatform).noquote() << "running apps:" << gWorkspaceBackend << "- native Wayland apps are not tracked";
    qCInfo(lcPlatform).noquote() << "workspace service:" << service->metaObject()->className() << "-" << gWorkspaceBackend;
    index->setParent(service); // the lookup's functions hold it
    QObject::connect(index, &DesktopEntryIndex::changed, service, &LinuxWorkspaceService::entriesChanged);
    QObject::connect(index, &DesktopEntryIndex::changed, service, &WorkspaceService::installedApplicationsChanged);

    auto *launcher = new AppLauncher(service);
    if (sessionKind() == QLatin1String("x11")) {
        launcher->setUserTimeSource(&X11UserTime::latest);
        if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            auto feedback = std::make_shared<X11StartupNotify>(x11->connection());
            launcher->setStartupAnnouncer([feedback](const AppLauncher::StartupAnnouncement &launch) { feedback->announce(launch); });
        }
    }
    service->setLauncher([service, launcher, index](const QString &entryPath, const QStringList &arguments, const QList<QUrl> &urls) {
        // The index has the entry parsed already, unless it lies outside the data folders
        // (a dropped file) or is masked there; a key press should not wait for the disk.
        std::optional<DesktopApp> app = index->byId(DesktopEntry::fileId(entryPath, index->dataDirs()));
        QString why;
        if (!app || app->path != entryPath)
            app = DesktopEntryIndex::appFromFile(entryPath, {}, &why);
        if (!app) {
            qCWarning(lcPlatform).noquote() << "not launched:" << entryPath << "-" << why;
            Q_EMIT service->launchFailed(service->desktopIdForPath(entryPath),
                                         AppLauncher::tr("the application entry cannot be read"));
            return;
        }
        if (urls.isEmpty()) {
            launcher->launch(*app, arguments);
            return;
        }
        if (!arguments.isEmpty())
            qCDebug(lcPlatform) << "arguments dropped when opening URLs with" << entryPath << arguments;
        launcher->open(*app, urls);
    });
    // Processes Ostrel started count as running even before (or without) a window.
    QObject::connect(launcher, &AppLauncher::launched, service, [service](qint64 pid, const QString &desktopId, const QString &) {
        if (pid > 0)
            service->noteLaunched(pid, desktopId);
        Q_EMIT service->launchStarted(desktopId);
    });
    QObject::connect(launcher, &AppLauncher::launchFailed, service, &WorkspaceService::launchFailed);
    return service;
}

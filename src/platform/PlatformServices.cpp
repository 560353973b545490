#include "platform/PlatformServices.h"

#include "platform/GlobalKeyService.h"
#include "platform/WorkspaceService.h"
#include "platform/x11/X11GlobalKeyService.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPlatform, "ostrel.platform", QtWarningMsg)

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
        return {false, QStringLiteral("Wayland session: global shortcuts need X11 for now")};
    if (qtPlatform == QLatin1String("xcb"))
        return {true, {}};
    return {false, QStringLiteral("no X11 display: global shortcuts are unavailable in this session")};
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
    return new UnavailableGlobalKeyService(choice.reason, parent);
}

namespace {

// Stands in until a backend for the session exists: nothing runs, requests are logged.
class NullWorkspaceService : public WorkspaceService
{
public:
    using WorkspaceService::WorkspaceService;
    QList<RunningApplication> runningApplications() const override { return {}; }
    void hide(InstanceHandle) override {}
    void unhide(InstanceHandle) override {}
    void activate(InstanceHandle) override {}
    void terminate(InstanceHandle) override {}
    void openApplication(const QString &entryPath, const OpenConfiguration &) override
    {
        qCWarning(lcPlatform) << "cannot open" << entryPath << "in this session";
    }
    void open(const QList<QUrl> &, const QString &entryPath, const OpenConfiguration &) override
    {
        qCWarning(lcPlatform) << "cannot open" << entryPath << "in this session";
    }
    std::optional<QString> urlForApplication(const QString &) const override { return std::nullopt; }
    QString iconName(const QString &) const override { return {}; }
};

} // namespace

WorkspaceService *PlatformServices::createWorkspaceService(QObject *parent)
{
    return new NullWorkspaceService(parent);
}

#include "platform/PlatformServices.h"

#include "platform/GlobalKeyService.h"
#include "platform/WorkspaceService.h"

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

GlobalKeyService *PlatformServices::createGlobalKeyService(QObject *parent)
{
    const QString kind = sessionKind();
    qCInfo(lcPlatform) << "session:" << kind << "platform:" << QGuiApplication::platformName()
                       << "XDG_SESSION_TYPE:" << qEnvironmentVariable("XDG_SESSION_TYPE");
    return new UnavailableGlobalKeyService(QStringLiteral("no X11 display: global shortcuts are unavailable in this session"), parent);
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

#include "platform/PlatformServices.h"

#include "platform/DesktopEntryIndex.h"
#include "platform/GlobalKeyService.h"
#include "platform/WorkspaceService.h"
#include "platform/linux/LinuxWorkspaceService.h"
#include "platform/x11/X11WorkspaceService.h"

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

WorkspaceService *PlatformServices::createWorkspaceService(QObject *parent)
{
    auto *index = new DesktopEntryIndex({}, nullptr);
    const EntryLookup lookup = entryLookup(index);
    LinuxWorkspaceService *service = nullptr;
    if (sessionKind() == QLatin1String("x11")) {
        service = X11WorkspaceService::create(lookup, parent);
        if (!service)
            qCWarning(lcPlatform) << "X11 workspace service unavailable: running apps are not tracked";
    }
    if (!service)
        service = new LinuxWorkspaceService(lookup, parent);
    qCInfo(lcPlatform) << "workspace service:" << service->metaObject()->className();
    index->setParent(service); // the lookup's functions hold it
    QObject::connect(index, &DesktopEntryIndex::changed, service, &LinuxWorkspaceService::entriesChanged);
    return service;
}

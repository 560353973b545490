#include "platform/PlatformServices.h"

#include "platform/GlobalKeyService.h"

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

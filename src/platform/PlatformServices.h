#pragma once

#include <QString>

class GlobalKeyService;
class QObject;

/// Picks the desktop backend once, from the running Qt platform and the session.
namespace PlatformServices {

/// "x11", "wayland" (served through XWayland until a Wayland backend exists) or "none".
QString sessionKind();

/// The global-key service of this session; one that refuses everything when there is none.
GlobalKeyService *createGlobalKeyService(QObject *parent);

} // namespace PlatformServices

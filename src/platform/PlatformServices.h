#pragma once

#include <QString>

#include <memory>

class DesktopShortcutService;
class GlobalKeyService;
class WorkspaceService;
class QObject;

/// Picks the desktop backend once, from the running Qt platform and the session.
namespace PlatformServices {

/// The platform Ostrel's own windows use: "x11" (also through XWayland), "wayland" or "none".
QString sessionKind();

/// Which global-key service a session gets: X11 grabs, or none and why.
struct KeyBackend
{
    bool x11 = false;
    QString reason; ///< why there is none, for the user
};
KeyBackend chooseKeyBackend(const QString &qtPlatform, const QString &sessionType, bool hasWaylandDisplay);

/// Whether the desktop is a Wayland session, whatever platform Ostrel's own windows use.
bool isWaylandSession(const QString &qtPlatform, const QString &sessionType, bool hasWaylandDisplay);

/// Whether the desktop binds Super+1…9 itself (GNOME's dash, also in its X11 session), so
/// that Ostrel's default shortcuts for new groups must avoid them.
bool desktopHoldsSuperDigits();

/// Which workspace backend createWorkspaceService chose, for people: "KWin (window script)",
/// "X11 (window manager)", or "launch only: " and why.
QString workspaceBackend();

/// The global-key service of this session; one that refuses everything when there is none.
GlobalKeyService *createGlobalKeyService(QObject *parent);

/// How this session tells which combinations the desktop binds itself, given the session's
/// key service (see LinuxDesktopShortcuts); never null, though it may answer "cannot tell".
std::unique_ptr<DesktopShortcutService> createDesktopShortcutService(GlobalKeyService *keys);

/// The workspace service of this session: in a Wayland session the KWin one when KWin offers
/// scripting (else XWayland's windows through the X11 one, when Ostrel runs there); in an X11
/// session the X11 one; otherwise one that reports nothing running, logs requests to
/// instances and still launches entries. The choice is logged and named by workspaceBackend(). Its concrete type
/// is LinuxWorkspaceService (platform/linux/LinuxWorkspaceService.h), which offers noteLaunched.
WorkspaceService *createWorkspaceService(QObject *parent);

} // namespace PlatformServices

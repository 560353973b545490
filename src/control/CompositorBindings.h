#pragma once

#include "model/AppGroup.h"

#include <QString>

/// Where a compositor gives apps no global shortcuts, it runs Ostrel's command line from its
/// own key bindings: the lines that bind every group's open, hide and quit there.
namespace CompositorBindings {

enum class Syntax { none, sway, hyprland, labwc };

/// The compositor of this session whose bindings Ostrel can write: Sway ($SWAYSOCK),
/// Hyprland ($HYPRLAND_INSTANCE_SIGNATURE) or labwc ($LABWC_PID, or "labwc" in
/// $XDG_CURRENT_DESKTOP); none elsewhere.
Syntax sessionSyntax();
/// "Sway", "Hyprland", "labwc".
QString compositorName(Syntax syntax);
/// The file the lines go into, as its users know it.
QString configFile(Syntax syntax);

/// The binding line of one shortcut, or empty when the key has no name the compositor knows.
/// `command` is what follows the program: "open 6F1C…". For labwc, one `<keybind>` element.
QString line(Syntax syntax, const Hotkey &hotkey, const QString &program, const QString &command);

/// The lines for `groups`: a comment that says where they go, then per group a comment with
/// its name and its open, hide (toggle-hidden) and quit lines; a shortcut the group lacks, or
/// one that cannot be bound, is said in a comment instead. `only` limits them to one group.
/// For labwc the comments are XML comments and the lines `<keybind>` elements for the
/// `<keyboard>` element of rc.xml.
QString lines(Syntax syntax, const QList<AppGroup> &groups, const QString &program, const QUuid &only = {});

/// How the lines name Ostrel: "ostrel" when that is the program found on PATH, else the
/// program's full path (when it needs no quoting in a compositor's config).
QString programName(const QString &applicationFilePath);

/// Why global shortcuts are not Ostrel's in this session, and what to do instead.
QString unavailableReason(Syntax syntax);
/// The switch of `ostrel shortcuts` for `syntax`: "--sway", "--hyprland", "--labwc".
QString option(Syntax syntax);

} // namespace CompositorBindings

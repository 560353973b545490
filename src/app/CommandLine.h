#pragma once

#include "control/CompositorBindings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

/// What the command line asks for: start (or raise) Ostrel, or send one command to the
/// running instance.
struct CommandLine
{
    enum class Kind { start, help, version, open, hide, quit, toggleHidden, saveLayout, forgetLayout, list, showPanel, showEditor, shortcuts, newGroup, error };
    /// Whose binding lines `shortcuts` prints; none: the session's compositor.
    using Bindings = CompositorBindings::Syntax;

    Kind kind = Kind::start;
    QString group;   ///< for open, hide, quit, toggle-hidden, save-layout, forget-layout; the name for new-group
    QStringList apps; ///< new-group: the desktop file IDs of its apps
    bool json = false; ///< list --json, new-group --json
    bool noStart = false; ///< --no-start: a command fails when Ostrel is not running
    Bindings bindings = Bindings::none; ///< shortcuts --sway | --hyprland | --labwc
    QString error;   ///< for Kind::error, a sentence for standard error
    QStringList ignored; ///< switches neither Ostrel nor Qt knows; the program goes on without them

    /// Parses the process arguments (the first is the program). Start-up switches stay in
    /// the argument list for the delegate, which reads them itself; Qt's own options
    /// ("-session ID", "-platform NAME", "-style NAME", …) and their values are left to Qt.
    static CommandLine parse(const QStringList &arguments);
    static QString helpText(const QString &program);
    /// The one line that names the ignored switches, empty when there are none.
    QString ignoredWarning() const;
    /// The D-Bus method of a command ("Open", "List", "NewGroup", …), empty for start, help
    /// and version.
    static QString method(Kind kind);
    /// What the command sends along: the group, or for new-group a JSON array of the name
    /// and the desktop file IDs (see newGroupRequest()).
    QString argument() const;
    /// new-group's argument read back: the name and the IDs; nothing when it is no such array.
    static std::optional<std::pair<QString, QStringList>> newGroupRequest(const QString &argument);
};

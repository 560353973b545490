#pragma once

#include <QString>
#include <QStringList>

/// What the command line asks for: start (or raise) Ostrel, or send one command to the
/// running instance.
struct CommandLine
{
    enum class Kind { start, help, version, open, hide, quit, toggleHidden, list, showPanel, showEditor, shortcuts, error };
    /// Whose binding lines `shortcuts` prints; none: the session's compositor.
    enum class Bindings { none, sway, hyprland };

    Kind kind = Kind::start;
    QString group;   ///< for open, hide, quit, toggle-hidden
    bool json = false; ///< list --json
    bool noStart = false; ///< --no-start: a command fails when Ostrel is not running
    Bindings bindings = Bindings::none; ///< shortcuts --sway | --hyprland
    QString error;   ///< for Kind::error, a sentence for standard error
    QStringList ignored; ///< switches neither Ostrel nor Qt knows; the program goes on without them

    /// Parses the process arguments (the first is the program). Start-up switches stay in
    /// the argument list for the delegate, which reads them itself; Qt's own options
    /// ("-session ID", "-platform NAME", "-style NAME", …) and their values are left to Qt.
    static CommandLine parse(const QStringList &arguments);
    static QString helpText(const QString &program);
    /// The one line that names the ignored switches, empty when there are none.
    QString ignoredWarning() const;
    /// The D-Bus method of a command ("Open", "List", …), empty for start, help and version.
    static QString method(Kind kind);
};

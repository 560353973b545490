/*
 * Turns the process arguments into one CommandLine value: a start, help, version, an error, or a
 * command with its words. parse() walks the arguments once, setting flags and collecting the words
 * that are not switches; only then does it read the first word as the command and check that the
 * flags suit it, so flags may stand before or after the command. method() and argument() turn the
 * result into what goes over D-Bus, and newGroupRequest() reads new-group's argument back. Nothing
 * is printed or run here: errors and warnings are returned as text.
 */
#include "app/CommandLine.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Lookup is exact, so "Open" is an unknown command. A command added here also needs a case in
// method() if it goes over D-Bus, a line in helpText(), and, if it takes words, a place in
// takesGroup() or a branch of its own in parse().
const QHash<QString, CommandLine::Kind> &verbs()
{
    static const QHash<QString, CommandLine::Kind> table{
        {QStringLiteral("open"), CommandLine::Kind::open},
        {QStringLiteral("hide"), CommandLine::Kind::hide},
        {QStringLiteral("quit"), CommandLine::Kind::quit},
        {QStringLiteral("toggle-hidden"), CommandLine::Kind::toggleHidden},
        {QStringLiteral("save-layout"), CommandLine::Kind::saveLayout},
        {QStringLiteral("forget-layout"), CommandLine::Kind::forgetLayout},
        {QStringLiteral("list"), CommandLine::Kind::list},
        {QStringLiteral("show-panel"), CommandLine::Kind::showPanel},
        {QStringLiteral("show-editor"), CommandLine::Kind::showEditor},
        {QStringLiteral("shortcuts"), CommandLine::Kind::shortcuts},
        {QStringLiteral("new-group"), CommandLine::Kind::newGroup},
    };
    return table;
}

// Ostrel's own switches. Any other argument that starts with "-" is a switch too, and ignored.
const QStringList &ownSwitches()
{
    // This list only keeps parse() from reporting these switches as unknown; it does not act on
    // them. A start-up switch missing here would still reach the delegate but be named in the
    // warning. --snapshot is absent because parse() handles it together with its folder.
    static const QStringList list{
        QStringLiteral("--dark"),        QStringLiteral("--open-panel"), QStringLiteral("--collapse-later"),
        QStringLiteral("--show-editor"), QStringLiteral("--keep-open"),
    };
    return list;
}

// The options QGuiApplication and QApplication take from the command line, with one dash or
// two. Session managers restore a program with "-session ID"; the value must not be read as
// a command.
bool isQtOption(QString arg, bool *takesValue)
{
    // Drops one of two dashes so that each option is listed once: "--platform" is looked up as
    // "-platform". The argument is a copy, so the caller's list is unchanged.
    if (arg.startsWith(QLatin1String("--")))
        arg.remove(0, 1);
    static const QStringList withValue{
        QStringLiteral("-platform"),   QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),     QStringLiteral("-qwindowgeometry"),    QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"), QStringLiteral("-session"),           QStringLiteral("-style"),
        QStringLiteral("-stylesheet"), QStringLiteral("-display"),            QStringLiteral("-geometry"),
        QStringLiteral("-title"),      QStringLiteral("-icon"),               QStringLiteral("-name"),
    };
    // Options without a value: the argument after one of these is read as usual.
    static const QStringList alone{
        QStringLiteral("-reverse"), QStringLiteral("-widgetcount"), QStringLiteral("-nograb"),
        QStringLiteral("-dograb"),  QStringLiteral("-sync"),        QStringLiteral("-testability"),
    };
    *takesValue = withValue.contains(arg);
    // takesValue is set before this return and stays false for the attached form below, where the
    // next argument is not part of the option.
    if (*takesValue || alone.contains(arg))
        return true;
    // "-style=fusion", "-stylesheet=file", "-qmljsdebugger=port:1234": the value is attached.
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    // For "-style=fusion" the sign is at index 6 and the part before it, "-style", is in the list.
    // The bare "-qmljsdebugger" does not match, as it counts only with an attached value.
    return eq > 0
        && (withValue.contains(arg.left(eq)) || arg.left(eq) == QLatin1String("-qmljsdebugger"));
}

// Commands whose remaining words are joined into one group name. newGroup is left out because it
// splits its words into a name and app IDs.
bool takesGroup(CommandLine::Kind k)
{
    using K = CommandLine::Kind;
    return k == K::open || k == K::hide || k == K::quit || k == K::toggleHidden || k == K::saveLayout || k == K::forgetLayout;
}

// Keeps what `parsed` ignored so far: the warning still names it.
CommandLine failure(const CommandLine &parsed, const QString &message)
{
    // Starts from a fresh value, so the flags and words read so far do not leak into an error
    // result.
    CommandLine c;
    c.ignored = parsed.ignored;
    c.kind = CommandLine::Kind::error;
    c.error = message;
    return c;
}

} // namespace

// Works from left to right, and the first argument that settles the outcome wins. "frob --help"
// gives help, because the command word is looked up only after the loop, while "--sway --labwc
// --help" fails at --labwc.
CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine c;
    QStringList positional;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            { CommandLine h; h.kind = Kind::help; h.ignored = c.ignored; return h; }
        if (a == QLatin1String("--version") || a == QLatin1String("-v"))
            { CommandLine v; v.kind = Kind::version; v.ignored = c.ignored; return v; }
        if (a == QLatin1String("--json")) {
            c.json = true;
            continue;
        }
        if (a == QLatin1String("--no-start")) {
            c.noStart = true;
            continue;
        }
        if (a == QLatin1String("--sway") || a == QLatin1String("--hyprland") || a == QLatin1String("--labwc")) {
            // Any second one fails, even the same switch given twice.
            if (c.bindings != Bindings::none)
                return failure(c, QStringLiteral("--sway, --hyprland and --labwc go alone"));
            c.bindings = a == QLatin1String("--sway")       ? Bindings::sway
                         : a == QLatin1String("--hyprland") ? Bindings::hyprland
                                                            : Bindings::labwc;
            continue;
        }
        // Must come before the general dash test, which would report the switch as unknown and
        // leave its folder to be read as a command. When nothing follows, the extra step only ends
        // the loop.
        if (a == QLatin1String("--snapshot")) {
            ++i; // the folder after it, whatever it looks like
            continue;
        }
        if (a == QLatin1String("--")) {
            // Everything after "--" is a plain word, which is how a name with a leading dash gets
            // through: "open -- -work" means the group "-work".
            positional += arguments.mid(i + 1);
            break;
        }
        if (a.startsWith(QLatin1Char('-'))) {
            bool takesValue = false;
            // Steps over a separate value, so in "-session 1a2b list" the command is "list" and
            // not "1a2b". Because the value is skipped unread, "-title --help" does not ask for
            // help.
            if (isQtOption(a, &takesValue))
                i += takesValue ? 1 : 0;
            else if (!ownSwitches().contains(a))
                c.ignored << a;
            continue;
        }
        positional << a;
    }
    // No words means a plain start, with or without start-up switches. The flags that belong to a
    // command are refused here, as there is none; --no-start is let through.
    if (positional.isEmpty()) {
        if (c.bindings != Bindings::none)
            return failure(c, QStringLiteral("--sway, --hyprland and --labwc go with \"shortcuts\""));
        return c.json ? failure(c, QStringLiteral("--json goes with \"list\"")) : c;
    }

    const auto it = verbs().constFind(positional.first());
    if (it == verbs().cend())
        return failure(c, QStringLiteral("unknown command \"%1\"").arg(positional.first()));
    c.kind = *it;
    if (takesGroup(c.kind)) {
        if (positional.size() < 2)
            return failure(c, QStringLiteral("\"%1\" needs a group: a name, an id or a number").arg(positional.first()));
        // "open My Group" and "open "My Group"" both give "My Group". The shell has already split
        // the words, so a run of several unquoted blanks comes back as one.
        c.group = positional.mid(1).join(QLatin1Char(' ')); // unquoted names with blanks still work
    } else if (c.kind == Kind::newGroup) {
        // The apps follow the name: a name with blanks is quoted.
        if (positional.size() < 2 || positional.at(1).trimmed().isEmpty())
            return failure(c, QStringLiteral("\"new-group\" needs a name, then the desktop file IDs of its apps if any"));
        // The blank test above trims only for the comparison; the name is kept as typed. In
        // "new-group Web firefox-esr.desktop" the name is "Web" and the one app is
        // "firefox-esr.desktop".
        c.group = positional.at(1);
        c.apps = positional.mid(2);
    } else if (positional.size() > 1) {
        return failure(c, QStringLiteral("\"%1\" takes no group").arg(positional.first()));
    }
    // Checked only now because the flag may come before the command, as in "--json list".
    if (c.json && c.kind != Kind::list && c.kind != Kind::newGroup)
        return failure(c, QStringLiteral("--json goes with \"list\" or \"new-group\""));
    if (c.bindings != Bindings::none && c.kind != Kind::shortcuts)
        return failure(c, QStringLiteral("--sway, --hyprland and --labwc go with \"shortcuts\""));
    return c;
}

QString CommandLine::ignoredWarning() const
{
    if (ignored.isEmpty())
        return {};
    return (ignored.size() == 1 ? QStringLiteral("ignoring the unknown switch ") : QStringLiteral("ignoring the unknown switches "))
        + ignored.join(QLatin1Char(' '));
}

QString CommandLine::method(Kind kind)
{
    switch (kind) {
    case Kind::open: return QStringLiteral("Open");
    case Kind::hide: return QStringLiteral("Hide");
    case Kind::quit: return QStringLiteral("Quit");
    case Kind::toggleHidden: return QStringLiteral("ToggleHidden");
    case Kind::saveLayout: return QStringLiteral("SaveLayout");
    case Kind::forgetLayout: return QStringLiteral("ForgetLayout");
    case Kind::list: return QStringLiteral("List");
    case Kind::showPanel: return QStringLiteral("ShowPanel");
    case Kind::showEditor: return QStringLiteral("ShowEditor");
    case Kind::newGroup: return QStringLiteral("NewGroup");
    // Also reached by shortcuts and error, so an empty name means that there is no D-Bus method to
    // call for this kind.
    default: return {};
    }
}

QString CommandLine::argument() const
{
    if (kind != Kind::newGroup)
        return group;
    // A JSON array keeps the parts apart whatever characters they contain: name "My Web" with one
    // app becomes ["My Web","firefox-esr.desktop"]. The name must come first, since
    // newGroupRequest() reads it from there.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList{group} + apps)).toJson(QJsonDocument::Compact));
}

std::optional<std::pair<QString, QStringList>> CommandLine::newGroupRequest(const QString &argument)
{
    // Text that does not parse gives a null document, which is no array, so broken JSON and JSON
    // of another shape are both refused by the test below.
    const QJsonDocument document = QJsonDocument::fromJson(argument.toUtf8());
    if (!document.isArray() || document.array().isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const QJsonValue &v : document.array()) {
        // One element of another type refuses the whole request, so an app is not silently left
        // out of the new group.
        if (!v.isString())
            return std::nullopt;
        parts << v.toString();
    }
    // A braced list is evaluated from left to right, so the name is taken off before the rest is
    // used as the IDs. takeFirst() needs a non-empty list, which the isEmpty() test above ensures.
    return std::pair{parts.takeFirst(), parts};
}

QString CommandLine::helpText(const QString &program)
{
    // One arg() call fills in all the %1 places. The text is kept by hand, apart from verbs() and
    // the switch lists, so a change there needs one here too.
    return QStringLiteral(R"(Usage:
  %1 [switches]               start Ostrel, or show the running one's panel
  %1 open GROUP               open a group's apps
  %1 hide GROUP               hide a group's apps
  %1 toggle-hidden GROUP      hide a group's apps, or show them when all are hidden
  %1 quit GROUP               quit a group's apps
  %1 save-layout GROUP        remember where the group's running apps' windows are:
                              open puts them back there
  %1 forget-layout GROUP      forget those places
  %1 list [--json]            the groups, their shortcuts and how many apps run (with
                              --json also each app's saved places)
  %1 show-panel | show-editor
  %1 new-group NAME [DESKTOP-ID…] [--json]
                              make a group as the editor's + does, with the first
                              shortcuts the desktop leaves free; prints its number and
                              shortcuts (DESKTOP-ID: firefox-esr.desktop, …)
  %1 shortcuts [--sway | --hyprland | --labwc]
                              the lines that bind every group's shortcuts in Sway's or
                              Hyprland's config, or labwc's rc.xml (default: this
                              session's compositor)

GROUP is a group's name (exact, then ignoring case), its id, or its number from 1.
A command starts Ostrel when it is not running (through the session bus, when Ostrel is
installed there); with --no-start it fails instead.

Start-up switches:
  --dark            dark appearance
  --open-panel      open the panel at start
  --collapse-later  with --open-panel: collapse the expanded group after 3 seconds
  --show-editor     open the editor at start
  --keep-open       keep the panel open when another app becomes active
  --snapshot DIR    write panel.png and editor.png to DIR and exit
  -h, --help        this text
  -v, --version     the version

Qt's own options (-platform, -style, -session …) are passed to Qt. Other unknown switches
are ignored with a warning.

Under Wayland the desktop delivers shortcuts and tells Ostrel of windows: on KDE Plasma
through its GlobalShortcuts portal and a KWin script, on GNOME through Ostrel's Shell
extension (gnome-extensions enable ostrel@tavrin.org, then log in again), on wlroots
compositors such as Sway through foreign-toplevel (`ostrel list` says what this session
uses). The commands above work in every session, so you can bind them to your desktop's
own shortcuts; on Sway, Hyprland and labwc `ostrel shortcuts` writes those bindings for you.

Groups: $XDG_DATA_HOME/Tavrin/groups.json   Settings: $XDG_CONFIG_HOME/Tavrin/Ostrel.conf
)").arg(program);
}

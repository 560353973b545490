/*
 * Builds the text a user pastes into a Wayland compositor's configuration so that its key bindings
 * run the program for a group. The session's environment picks a syntax, `lines` walks the groups,
 * and `line` joins a key name and modifier names in that syntax's spelling. An empty string from
 * `line` means the shortcut cannot be spelled, which `lines` reports as a comment in its output.
 * Apart from constant tables nothing is kept between calls, and no configuration file is read or
 * written here.
 */
#include "control/CompositorBindings.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

namespace CompositorBindings {

namespace {

// xkb keysym names of keys whose text is no name (symbols) or that have no text, by the
// virtual key code of the physical key.
const QHash<quint32, QString> &namedKeys()
{
    // Decimal and hexadecimal codes share one key space, so a new entry must not repeat a code
    // written in the other base: 90 for F20 is 0x5A, the gap between KP_7 at 0x59 and KP_8 at
    // 0x5B.
    static const QHash<quint32, QString> table{
        {36, QStringLiteral("Return")},   {48, QStringLiteral("Tab")},      {49, QStringLiteral("space")},
        {51, QStringLiteral("BackSpace")}, {53, QStringLiteral("Escape")},  {117, QStringLiteral("Delete")},
        {123, QStringLiteral("Left")},    {124, QStringLiteral("Right")},   {125, QStringLiteral("Down")},
        {126, QStringLiteral("Up")},      {115, QStringLiteral("Home")},    {119, QStringLiteral("End")},
        {116, QStringLiteral("Prior")},   {121, QStringLiteral("Next")},    {0x41, QStringLiteral("KP_Decimal")},
        {0x43, QStringLiteral("KP_Multiply")}, {0x45, QStringLiteral("KP_Add")}, {0x4B, QStringLiteral("KP_Divide")},
        {0x4C, QStringLiteral("KP_Enter")}, {0x4E, QStringLiteral("KP_Subtract")}, {0x51, QStringLiteral("KP_Equal")},
        {0x52, QStringLiteral("KP_0")},   {0x53, QStringLiteral("KP_1")},   {0x54, QStringLiteral("KP_2")},
        {0x55, QStringLiteral("KP_3")},   {0x56, QStringLiteral("KP_4")},   {0x57, QStringLiteral("KP_5")},
        {0x58, QStringLiteral("KP_6")},   {0x59, QStringLiteral("KP_7")},   {0x5B, QStringLiteral("KP_8")},
        {0x5C, QStringLiteral("KP_9")},   {122, QStringLiteral("F1")},      {120, QStringLiteral("F2")},
        {99, QStringLiteral("F3")},       {118, QStringLiteral("F4")},      {96, QStringLiteral("F5")},
        {97, QStringLiteral("F6")},       {98, QStringLiteral("F7")},       {100, QStringLiteral("F8")},
        {101, QStringLiteral("F9")},      {109, QStringLiteral("F10")},     {103, QStringLiteral("F11")},
        {111, QStringLiteral("F12")},     {105, QStringLiteral("F13")},     {107, QStringLiteral("F14")},
        {113, QStringLiteral("F15")},     {106, QStringLiteral("F16")},     {64, QStringLiteral("F17")},
        {79, QStringLiteral("F18")},      {80, QStringLiteral("F19")},      {90, QStringLiteral("F20")},
    };
    return table;
}

const QHash<QChar, QString> &punctuation()
{
    // Keyed by the character a key types rather than its position, so one physical key can get
    // different names on different layouts.
    static const QHash<QChar, QString> table{
        {u',', QStringLiteral("comma")},     {u'.', QStringLiteral("period")},       {u'/', QStringLiteral("slash")},
        {u';', QStringLiteral("semicolon")}, {u'\'', QStringLiteral("apostrophe")},  {u'[', QStringLiteral("bracketleft")},
        {u']', QStringLiteral("bracketright")}, {u'\\', QStringLiteral("backslash")}, {u'-', QStringLiteral("minus")},
        {u'=', QStringLiteral("equal")},     {u'`', QStringLiteral("grave")},
    };
    return table;
}

// The keysym the key gives on the user's layout (its recorded text), which is what
// bindsym matches; keys without such text by their position.
QString keyName(const Hotkey &hotkey)
{
    // Position goes before text: a keypad 1 becomes KP_1, even if its recorded text is the same
    // "1" as on the digit row.
    if (const auto it = namedKeys().constFind(hotkey.keyCode); it != namedKeys().cend())
        return *it;
    // Empty text or text of several UTF-16 units has no name here; the check also keeps `at(0)`
    // within bounds.
    if (hotkey.key.size() != 1)
        return {};
    // A recorded "A" and "a" give the same name, since Shift is spelled separately among the
    // modifiers.
    const QChar c = hotkey.key.at(0).toLower();
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return QString(c);
    // A character outside the table, such as "é", yields an empty string, and `line` then returns
    // no binding.
    return punctuation().value(c);
}

// Command with Shift gives "W-S-" for labwc, "Mod4+Shift" for Sway and "SUPER SHIFT" for Hyprland;
// no modifiers give an empty string. Only labwc's form ends in its separator, so `line` must add
// the plus before a Sway key. Syntax::none would fall through to Hyprland's spelling, so callers
// rule it out first.
QString modifierText(Syntax syntax, quint32 modifiers)
{
    QStringList names;
    if (syntax == Syntax::labwc) {
        // labwc's own letters, each followed by a dash: "W-C-1".
        QString out;
        if (modifiers & Hotkey::Command)
            out += QLatin1String("W-");
        if (modifiers & Hotkey::Control)
            out += QLatin1String("C-");
        if (modifiers & Hotkey::Option)
            out += QLatin1String("A-");
        if (modifiers & Hotkey::Shift)
            out += QLatin1String("S-");
        return out;
    }
    const bool sway = syntax == Syntax::sway;
    if (modifiers & Hotkey::Command)
        names << (sway ? QStringLiteral("Mod4") : QStringLiteral("SUPER"));
    if (modifiers & Hotkey::Control)
        names << (sway ? QStringLiteral("Control") : QStringLiteral("CTRL"));
    if (modifiers & Hotkey::Option)
        names << (sway ? QStringLiteral("Mod1") : QStringLiteral("ALT"));
    if (modifiers & Hotkey::Shift)
        names << (sway ? QStringLiteral("Shift") : QStringLiteral("SHIFT"));
    return names.join(sway ? QLatin1Char('+') : QLatin1Char(' '));
}

// A group's name goes into a comment line: a line break in it must not start a line of
// configuration.
QString oneLine(const QString &text)
{
    QString out;
    // Each control character becomes one space, so "Work\nMail" reads "Work Mail". The line and
    // paragraph separators have Unicode categories of their own and need naming. Surrogates are in
    // neither group, so emoji pass through whole.
    for (const QChar c : text)
        out += c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ? u' ' : c;
    return out;
}

} // namespace

Syntax sessionSyntax()
{
    // The first match wins, so Sway's variable decides even if a later one is also set.
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return Syntax::sway;
    if (!qEnvironmentVariableIsEmpty("HYPRLAND_INSTANCE_SIGNATURE"))
        return Syntax::hyprland;
    // labwc sets LABWC_PID for what it starts; a session started otherwise names it in
    // XDG_CURRENT_DESKTOP ("labwc:wlroots").
    if (!qEnvironmentVariableIsEmpty("LABWC_PID")
        || qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("labwc"), Qt::CaseInsensitive))
        return Syntax::labwc;
    return Syntax::none;
}

QString option(Syntax syntax)
{
    // Without a default label, a compiler can warn here when a new syntax is added but not
    // handled.
    switch (syntax) {
    case Syntax::sway: return QStringLiteral("--sway");
    case Syntax::hyprland: return QStringLiteral("--hyprland");
    case Syntax::labwc: return QStringLiteral("--labwc");
    case Syntax::none: break;
    }
    return {};
}

QString compositorName(Syntax syntax)
{
    switch (syntax) {
    case Syntax::sway: return QStringLiteral("Sway");
    case Syntax::hyprland: return QStringLiteral("Hyprland");
    case Syntax::labwc: return QStringLiteral("labwc");
    case Syntax::none: break;
    }
    return {};
}

QString configFile(Syntax syntax)
{
    // The tilde is plain text for messages to the user; code that opened such a path would have to
    // expand it first.
    switch (syntax) {
    case Syntax::sway: return QStringLiteral("~/.config/sway/config");
    case Syntax::hyprland: return QStringLiteral("~/.config/hypr/hyprland.conf");
    case Syntax::labwc: return QStringLiteral("~/.config/labwc/rc.xml");
    case Syntax::none: break;
    }
    return {};
}

QString line(Syntax syntax, const Hotkey &hotkey, const QString &program, const QString &command)
{
    // The key is resolved first because without a name there is nothing to bind, whatever the
    // modifiers are.
    const QString key = keyName(hotkey);
    if (key.isEmpty() || syntax == Syntax::none)
        return {};
    const QString modifiers = modifierText(syntax, hotkey.modifiers);
    // Command+Shift+A with the command "open ID" becomes "bindsym Mod4+Shift+a exec ostrel open
    // ID". All values go into one `arg` call, so a "%1" inside a program path is not taken for a
    // placeholder.
    if (syntax == Syntax::sway)
        return QStringLiteral("bindsym %1 exec %2 %3").arg(modifiers.isEmpty() ? key : modifiers + u'+' + key, program, command);
    // Values sit inside XML attributes, so quotes, ampersands and angle brackets must be escaped
    // or the element would break.
    if (syntax == Syntax::labwc)
        return QStringLiteral("<keybind key=\"%1\"><action name=\"Execute\" command=\"%2 %3\"/></keybind>")
            .arg(QString(modifiers + key).toHtmlEscaped(), program.toHtmlEscaped(), command.toHtmlEscaped());
    // Without modifiers the first field stays empty, but its comma must remain because Hyprland
    // reads the fields by position.
    return QStringLiteral("bind = %1, %2, exec, %3 %4").arg(modifiers, key, program, command);
}

QString lines(Syntax syntax, const QList<AppGroup> &groups, const QString &program, const QUuid &only)
{
    if (syntax == Syntax::none)
        return {};
    QStringList out;
    const bool xml = syntax == Syntax::labwc;
    // An XML comment ends at "--": a group's name must not end it early.
    const auto comment = [xml](const QString &text) {
        return xml ? QStringLiteral("<!-- %1 -->").arg(QString(text).replace(QLatin1String("--"), QLatin1String("- -")))
                   : QStringLiteral("# ") + text;
    };
    // The heading and the note about having no groups belong to the full listing; a request for
    // one group gets just that group's lines.
    if (only.isNull()) {
        if (xml)
            out << comment(QStringLiteral("Ostrel's group shortcuts for labwc: paste these <keybind> elements inside "
                                          "<keyboard> in %1 and reload labwc (labwc -r).")
                               .arg(configFile(syntax)));
        else
            out << comment(QStringLiteral("Ostrel's group shortcuts for %1: paste these lines into %2 %3.")
                               .arg(compositorName(syntax), configFile(syntax),
                                    syntax == Syntax::sway ? QStringLiteral("and reload Sway (swaymsg reload)")
                                                           : QStringLiteral("(Hyprland reloads it by itself)")));
        if (groups.isEmpty())
            out << comment(QStringLiteral("There are no groups yet."));
    }
    struct Role
    {
        // A pointer to member lets one loop read three different hotkey fields of whichever group
        // is current.
        std::optional<Hotkey> AppGroup::*hotkey;
        // The subcommand placed in the binding, unlike `what`, which is the word used in comments:
        // "toggle-hidden" against "hide".
        const char *verb;
        const char *what;
    };
    static const Role roles[] = {{&AppGroup::hotkey, "open", "open"},
                                 {&AppGroup::hideHotkey, "toggle-hidden", "hide"},
                                 {&AppGroup::quitHotkey, "quit", "quit"}};
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const AppGroup &g = groups.at(i);
        if (!only.isNull() && g.id != only)
            continue;
        // Bindings refer to the group by its id, so renaming the group does not invalidate lines
        // already pasted.
        const QString id = g.id.toString(QUuid::WithoutBraces);
        // The number is the position in the full list, so a filtered third group is still headed
        // "3.".
        out << comment(QStringLiteral("%1. %2").arg(i + 1).arg(g.name.isEmpty() ? QStringLiteral("(no name)") : oneLine(g.name)));
        for (const Role &role : roles) {
            const std::optional<Hotkey> &hotkey = g.*role.hotkey;
            const QString what = QLatin1String(role.what);
            if (!hotkey) {
                out << comment(QStringLiteral("  no shortcut to %1 this group").arg(what));
                continue;
            }
            const QString text = line(syntax, *hotkey, program, QLatin1String(role.verb) + u' ' + id);
            // Even a line that could be spelled is withheld if the hotkey reports a problem. A
            // missing key name takes precedence as the stated reason.
            if (text.isEmpty() || !hotkey->registrationProblem().isEmpty())
                out << comment(QStringLiteral("  %1 (%2) cannot be bound: %3")
                                   .arg(what, hotkey->spelledOut(),
                                        text.isEmpty() ? QStringLiteral("the key has no name in %1").arg(compositorName(syntax))
                                                       : hotkey->registrationProblem()));
            else
                out << text;
        }
    }
    // The text ends with a newline; if `only` matches no group, that newline is the entire result.
    return out.join(u'\n') + u'\n';
}

QString programName(const QString &applicationFilePath)
{
    // Canonical paths resolve symbolic links, so a link on PATH that leads to the running program
    // counts as the same program. An empty application path gives the short name straight away.
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ostrel"));
    if (applicationFilePath.isEmpty()
        || (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == QFileInfo(applicationFilePath).canonicalFilePath()))
        return QStringLiteral("ostrel");
    // The compositor hands the rest of the line to a shell: only a path that needs no quoting.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    // "/opt/ostrel/bin/ostrel" is kept as it is, while a path containing a space falls back to
    // "ostrel", which the compositor must then find on PATH.
    return plain.match(applicationFilePath).hasMatch() ? applicationFilePath : QStringLiteral("ostrel");
}

QString unavailableReason(Syntax syntax)
{
    if (syntax == Syntax::none)
        return QStringLiteral("a Wayland session: the desktop must deliver them");
    // labwc has its own wording because its bindings are XML elements, not lines; the other two
    // share the sentence below.
    if (syntax == Syntax::labwc)
        return QStringLiteral("labwc gives apps no global shortcuts; bind them in %1 with the <keybind> elements "
                              "`ostrel shortcuts --labwc` prints").arg(configFile(syntax));
    return QStringLiteral("%1 gives apps no global shortcuts; bind them in %2 with the lines `ostrel shortcuts %3` prints")
        .arg(compositorName(syntax), configFile(syntax), option(syntax));
}

} // namespace CompositorBindings

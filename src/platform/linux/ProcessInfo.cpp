/*
 * Turns the raw contents of /proc files and systemd unit names into facts about a process. The
 * parsers take bytes the caller has already read and keep no state; only the two clock functions
 * ask the system. Input that doesn't match gives an empty result or nullopt rather than an error.
 * unitAppId relies on unescapeUnitName for its last step, and gioLaunchedDesktopFile filters what
 * gioLaunch extracts.
 */
#include "platform/linux/ProcessInfo.h"

#include <QList>

#include <ctime>
#include <unistd.h>

quint64 ProcessInfo::ticksPerSecond()
{
    const long hz = ::sysconf(_SC_CLK_TCK);
    // sysconf returns -1 on failure; the fallback also keeps bootTicks from dividing by zero.
    return hz > 0 ? quint64(hz) : 100;
}

quint64 ProcessInfo::bootTicks()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // Whole seconds and the remainder are converted separately, rounding down. At 100 ticks a
    // second one tick is 10,000,000 ns, so 12.345 s gives 1200 + 34 = 1234.
    return quint64(now.tv_sec) * ticksPerSecond() + quint64(now.tv_nsec) / (1000000000 / ticksPerSecond());
}

std::optional<ProcessInfo::Stat> ProcessInfo::parseStat(const QByteArray &contents)
{
    const qsizetype open = contents.indexOf('(');
    const qsizetype close = contents.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    // Fields after the name: state(3) ppid(4) ... utime(14) stime(15) ... starttime(22);
    // index 0 here is field 3.
    const QList<QByteArray> fields = contents.mid(close + 2).trimmed().split(' ');
    // Twenty entries are needed to reach index 19, the start time (field 22).
    if (fields.size() < 20)
        return std::nullopt;
    bool okPpid = false, okStart = false;
    Stat stat;
    stat.ppid = fields.at(1).toLongLong(&okPpid);
    stat.startTime = fields.at(19).toULongLong(&okStart);
    stat.cpuTicks = fields.at(11).toULongLong() + fields.at(12).toULongLong();
    if (!okPpid || !okStart)
        return std::nullopt;
    stat.comm = QString::fromUtf8(contents.mid(open + 1, close - open - 1));
    stat.state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
    return stat;
}

QString ProcessInfo::unescapeUnitName(const QByteArray &escaped)
{
    QByteArray out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        // Demanding i + 3 within the string ensures both hex digits are there. In `a\x2db` the
        // match at i = 1 reads "2d", appends "-" and moves on to the "b". A malformed escape is
        // copied through as it stands.
        if (escaped.at(i) == '\\' && i + 3 < escaped.size() && escaped.at(i + 1) == 'x') {
            bool ok = false;
            const int byte = escaped.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 3;
                continue;
            }
        }
        out.append(escaped.at(i));
    }
    // Decoding waits until all bytes are collected, since one UTF-8 character may be spread over
    // several escapes.
    return QString::fromUtf8(out);
}

QString ProcessInfo::escapeUnitName(const QString &name)
{
    QString out;
    const QByteArray bytes = name.toUtf8();
    // Works byte by byte, so "é" becomes `\xc3\xa9`. A dash is not in the plain set and becomes
    // `\x2d`, which is what lets unitAppId treat a bare dash as a separator.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_'
            || (c == '.' && i > 0);
        if (plain)
            out.append(QLatin1Char(c));
        else
            out.append(QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')));
    }
    return out;
}

// For example `app-gnome-org.foo\x2dbar-1234.scope` loses its prefix and suffix, then "-1234",
// then "gnome-", and the remaining `org.foo\x2dbar` is unescaped to "org.foo-bar".
QString ProcessInfo::unitAppId(const QByteArray &cgroupContents)
{
    // cgroup v2 has one line "0::/path"; v1 several. Any line's path will do: the app unit
    // sits in the systemd hierarchy, which both carry.
    for (const QByteArray &line : cgroupContents.split('\n')) {
        // The path starts after the second colon. With no colon the inner search gives -1, the
        // outer one starts at 0 and also fails, and the line is skipped.
        const qsizetype colon = line.indexOf(':', line.indexOf(':') + 1);
        if (colon < 0)
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).split('/');
        // Innermost first: an app may create sub-groups below its own unit.
        for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
            QByteArray unit = *it;
            if (!unit.startsWith("app-"))
                continue;
            unit = unit.mid(4);
            if (unit.endsWith(".scope")) {
                unit.chop(6);
                // A scope must have a random part: "app-foo.scope" has no dash left here and is
                // passed over for the next outer group.
                const qsizetype dash = unit.lastIndexOf('-');
                if (dash <= 0)
                    continue;
                unit.truncate(dash); // the random part
            } else if (unit.endsWith(".service")) {
                unit.chop(8);
                const qsizetype at = unit.indexOf('@');
                if (at == 0)
                    continue;
                if (at > 0)
                    unit.truncate(at);
            } else {
                continue; // app-*.slice and the like name no application
            }
            // Dashes inside the ID are escaped, so a remaining dash ends the launcher's name.
            const qsizetype dash = unit.indexOf('-');
            if (dash >= 0)
                unit = unit.mid(dash + 1);
            if (unit.isEmpty())
                continue;
            return unescapeUnitName(unit);
        }
    }
    return {};
}

QString ProcessInfo::snapDesktopId(const QByteArray &attrCurrent)
{
    QByteArray label = attrCurrent.trimmed();
    const qsizetype space = label.indexOf(' ');
    if (space >= 0)
        label.truncate(space);
    const QList<QByteArray> parts = label.split('.');
    // Exactly three parts are required, so a hook label such as "snap.foo.hook.configure", with
    // four, is refused.
    if (parts.size() != 3 || parts.at(0) != "snap" || parts.at(1).isEmpty() || parts.at(2).isEmpty())
        return {};
    return QString::fromUtf8(parts.at(1) + '_' + parts.at(2));
}

QString ProcessInfo::flatpakAppId(const QByteArray &flatpakInfo)
{
    bool inApplication = false;
    for (QByteArray line : flatpakInfo.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Every group header resets the flag, so a `name` key in another group is not taken.
            inApplication = line == "[Application]";
            continue;
        }
        if (!inApplication)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == "name")
            return QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return {};
}

ProcessInfo::Displays ProcessInfo::displays(const QByteArray &environ)
{
    QByteArray wayland, runtime, x11;
    for (const QByteArray &entry : environ.split('\0')) {
        if (entry.startsWith("WAYLAND_DISPLAY="))
            wayland = entry.mid(16);
        else if (entry.startsWith("XDG_RUNTIME_DIR="))
            runtime = entry.mid(16);
        else if (entry.startsWith("DISPLAY="))
            x11 = entry.mid(8);
    }
    Displays out;
    // An absolute socket path stands by itself; a relative name is joined to the runtime
    // directory, or left bare when that is unset.
    if (!wayland.isEmpty())
        out.wayland = QString::fromUtf8(wayland.startsWith('/') || runtime.isEmpty() ? wayland : runtime + '/' + wayland);
    // ":0" and ":0.0" are the same display.
    const qsizetype colon = x11.lastIndexOf(':');
    // The search for the dot starts after the last colon so that dots in a host name don't count:
    // "host.example:0.1" becomes "host.example:0".
    const qsizetype dot = x11.indexOf('.', colon + 1);
    out.x11 = QString::fromUtf8(colon >= 0 && dot > colon ? x11.left(dot) : x11);
    return out;
}

bool ProcessInfo::otherSession(const Displays &a, const Displays &b)
{
    // One differing pair is enough, even if the other display matches; an empty name on either
    // side leaves that pair out.
    return (!a.wayland.isEmpty() && !b.wayland.isEmpty() && a.wayland != b.wayland)
        || (!a.x11.isEmpty() && !b.x11.isEmpty() && a.x11 != b.x11);
}

ProcessInfo::GioLaunch ProcessInfo::gioLaunch(const QByteArray &environ)
{
    GioLaunch out;
    for (const QByteArray &entry : environ.split('\0')) {
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            out.file = QString::fromUtf8(entry.mid(26));
        else if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            out.pid = entry.mid(30).toLongLong();
    }
    return out;
}

QString ProcessInfo::gioLaunchedDesktopFile(const QByteArray &environ, qint64 pid)
{
    const GioLaunch launch = gioLaunch(environ);
    // A missing or unparsable pid variable reads as 0, which matches no real process.
    if (launch.file.isEmpty() || launch.pid != pid)
        return {};
    return launch.file;
}

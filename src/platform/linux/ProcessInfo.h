#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Parsers for the /proc facts that tell which desktop entry a process runs. Pure functions
/// of file contents, so that each rule can be checked without a live process.
namespace ProcessInfo {

struct Stat
{
    qint64 ppid = 0;
    quint64 startTime = 0; ///< clock ticks after boot; with the pid, names one process
    QString comm;
    char state = '?'; ///< R, S, D, Z (zombie: exited, not yet reaped), …
    quint64 cpuTicks = 0;  ///< user and system time so far, in clock ticks
};

/// The clock /proc/PID/stat's start times count in: ticks since boot, and ticks a second.
quint64 bootTicks();
quint64 ticksPerSecond();

/// /proc/PID/stat. The command name is in parentheses and may itself hold ") ".
std::optional<Stat> parseStat(const QByteArray &contents);

/// The application ID of a systemd unit, from /proc/PID/cgroup: the innermost
/// `app-[<launcher>-]<id>-<random>.scope` or `app-[<launcher>-]<id>[@<random>].service`,
/// with the unit-name escapes (`\x2d`) undone. Empty when the process runs in no app unit.
QString unitAppId(const QByteArray &cgroupContents);

/// Undoes systemd's unit-name escaping (`\xNN`).
QString unescapeUnitName(const QByteArray &escaped);
/// A string as systemd writes it into a unit name: bytes outside `[A-Za-z0-9:_.]`, and a
/// leading ".", become `\xNN`.
QString escapeUnitName(const QString &name);

/// The desktop ID of a snap app from its AppArmor label, /proc/PID/attr/current:
/// "snap.<snap>.<app> (enforce)" is `<snap>_<app>`. Empty for other labels and hooks.
QString snapDesktopId(const QByteArray &attrCurrent);

/// The `name` of the [Application] group of /.flatpak-info; empty when absent.
QString flatpakAppId(const QByteArray &flatpakInfo);

/// The displays a process was started for, from its NUL-separated environment block: the
/// Wayland socket (WAYLAND_DISPLAY resolved against XDG_RUNTIME_DIR) and the X display
/// (DISPLAY without its screen number). Empty where the variable is not set.
struct Displays
{
    QString wayland;
    QString x11;
};
Displays displays(const QByteArray &environ);
/// Whether two processes were started for different sessions of the user: some display both
/// name differs. A process that names none, or only one of them, may be either's.
bool otherSession(const Displays &a, const Displays &b);

/// GIO_LAUNCHED_DESKTOP_FILE and GIO_LAUNCHED_DESKTOP_FILE_PID of a NUL-separated
/// environment block, as they stand (children inherit both); 0 for a missing pid.
struct GioLaunch
{
    QString file;
    qint64 pid = 0;
};
GioLaunch gioLaunch(const QByteArray &environ);

/// GIO_LAUNCHED_DESKTOP_FILE from a NUL-separated environment block, but only when
/// GIO_LAUNCHED_DESKTOP_FILE_PID names `pid` itself: children inherit both variables.
QString gioLaunchedDesktopFile(const QByteArray &environ, qint64 pid);

} // namespace ProcessInfo

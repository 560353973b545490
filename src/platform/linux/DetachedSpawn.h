#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <sys/types.h>

/// Starts a program apart from Ostrel: in its own process group (and session, when asked), in
/// a working directory, with default signal dispositions, an empty signal mask and only fds
/// 0-2, never through a shell. Optionally tells the child its own pid in a variable, as a
/// desktop's launcher does with GIO_LAUNCHED_DESKTOP_FILE_PID.
///
/// The child runs in Ostrel's memory until exec (no page tables copied, so a key press does
/// not wait for them); it makes only async-signal-safe calls, so a spawn is safe while other
/// threads run. Returns once the program runs or failed to.
namespace DetachedSpawn {

struct Request
{
    QByteArray program; ///< a path; not looked up on PATH
    QByteArrayList arguments;
    QByteArrayList environment; ///< NAME=value entries
    QByteArray workingDirectory;
    bool newSession = false;
    QByteArray pidVariable; ///< set to the child's own pid when not empty
};

struct Result
{
    pid_t pid = -1; ///< the running program, -1 when it could not be started
    int error = 0;  ///< errno of what failed (clone, chdir, exec)
};

Result start(const Request &request);

} // namespace DetachedSpawn

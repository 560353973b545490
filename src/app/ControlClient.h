#pragma once

#include <QString>

/// Sends one command to the running Ostrel, over the session bus or its local socket.
namespace ControlClient {

enum class Status { ok, refused, notRunning };

/// Calls `method` with `argument`; `result` receives the answer's text, `error` why it failed.
/// With `waitForStartMs`, an instance that is not reachable yet is asked again until then.
/// With `mayStart`, an Ostrel that is not running is started through the session bus when
/// its service is installed there, and gets the call once it runs.
Status call(const QString &method, const QString &argument, QString *result, QString *error, int waitForStartMs = 0,
            bool mayStart = false);

} // namespace ControlClient

#pragma once

#include <QStringList>

#include <optional>

class GroupStore;
class RunningApps;

/// "--snapshot DIR": renders the panel to DIR/panel.png from the user's groups, at twice
/// the size, in the light colours, and ends the program.
namespace Snapshot {

/// True when "--snapshot" is followed by a folder: the process renders and ends, and
/// leaves any running Ostrel alone.
bool isRequested(const QStringList &arguments);

/// Nothing unless "--snapshot" is followed by a folder; then renders and answers the exit
/// status (always 0: a failed write is skipped silently, and logged).
std::optional<int> runIfRequested(const QStringList &arguments, GroupStore *store, RunningApps *running);

} // namespace Snapshot

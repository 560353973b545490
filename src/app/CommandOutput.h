#pragma once

#include <QString>

/// What the command line prints of the running Ostrel's answers.
namespace CommandOutput {

/// The groups of `List`'s JSON for people: one line per group, one per shortcut with its
/// state (registered, waiting for the desktop's dialog, or failed and why).
QString listText(const QString &json);

} // namespace CommandOutput

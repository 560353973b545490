#pragma once

#include "model/AppGroup.h"

#include <QList>
#include <QString>

#include <optional>

/// Finds the group a user named on the command line.
namespace GroupLookup {

struct Result
{
    std::optional<qsizetype> index; ///< position in the list
    QString error;                  ///< why nothing was found, for the user
};

/// Tries, in order: the exact name, the name ignoring case, the id, the 1-based number.
/// Two groups matching at the first step that matches make the query ambiguous.
Result find(const QList<AppGroup> &groups, const QString &query);

/// The Linux spelling of a shortcut: "Ctrl+Alt+Shift+Super+K".
QString accelerator(const Hotkey &hotkey);

} // namespace GroupLookup

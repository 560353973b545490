#pragma once

#include "model/AppItem.h"

#include <QString>

#include <optional>

namespace AppEntry {

/// Where the entry's app is: its stored path while something exists there, else the installed
/// entry with its identifier, else nothing.
std::optional<QString> resolvedURL(const AppItem &item);

} // namespace AppEntry

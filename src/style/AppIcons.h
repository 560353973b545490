#pragma once

#include "model/AppItem.h"

#include <QIcon>

/// The icon shown for an app entry, looked up once per process and entry key.
namespace AppIcons {

/// The entry's desktop icon, or the placeholder symbol when its app cannot be found. Keyed
/// by desktop file ID, else path; nothing is ever evicted, so an app that was missing keeps
/// the placeholder until Ostrel restarts.
QIcon icon(const AppItem &item);

/// Empties the cache (tests only).
void clearCache();

} // namespace AppIcons

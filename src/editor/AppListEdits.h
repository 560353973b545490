#pragma once

#include "model/AppGroup.h"
#include "platform/WorkspaceService.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class GroupBinding;

/// The edits the group detail makes to a group's apps, apart from any drawing.
namespace AppListEdits {

/// Adds the desktop entry files at `paths`, in order, one store write per added app. Skipped:
/// anything that is no readable `Type=Application` entry ending in ".desktop" (folders,
/// documents, links), and an entry whose identifier and path are both in the group already.
/// Returns how many were added.
int add(const GroupBinding &group, const QStringList &paths);

/// The local files among dropped or chosen URLs; anything else is left out.
QStringList localPaths(const QList<QUrl> &urls);

/// Removes every entry with `uid`; true when one was there.
bool remove(QList<AppItem> &apps, const QUuid &uid);

/// Swaps the entry with `uid` and its neighbour `step` places away; false, changing nothing,
/// when there is no such entry or the neighbour would lie outside the list.
bool move(QList<AppItem> &apps, const QUuid &uid, int step);

/// The running applications the "add running app" menu offers: regular ones with a desktop
/// entry, neither Ostrel itself nor already in `group`, ordered by name in code-point order.
QList<RunningApplication> offerable(const QList<RunningApplication> &running, const AppGroup &group);

/// Ostrel's own desktop file ID.
QString ownDesktopId();

} // namespace AppListEdits

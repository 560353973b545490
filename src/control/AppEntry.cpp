/*
 * Locates an item's app, asking the workspace service only when the stored path is empty or leads
 * nowhere.
 */
#include "control/AppEntry.h"

#include "control/Workspace.h"

#include <QFileInfo>

std::optional<QString> AppEntry::resolvedURL(const AppItem &item)
{
    if (!item.path.isEmpty() && QFileInfo::exists(item.path))
        return item.path;
    if (item.bundleID.isEmpty())
        return std::nullopt;
    WorkspaceService *ws = Workspace::service();
    return ws ? ws->urlForApplication(item.bundleID) : std::nullopt;
}

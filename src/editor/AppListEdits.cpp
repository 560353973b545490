/*
 * Changes a group's list of apps and works out which running apps can be added to it. add works
 * through the binding and stores each new app at once, while remove and move alter a list the
 * caller passes in and leave storing it to the caller. offerable changes nothing: it filters a
 * snapshot of the running apps against the group and sorts what is left.
 */
#include "editor/AppListEdits.h"

#include "model/GroupStore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAppEdits, "ostrel.editor", QtWarningMsg)

int AppListEdits::add(const GroupBinding &group, const QStringList &paths)
{
    int added = 0;
    for (const QString &path : paths) {
        std::optional<AppItem> item = AppItem::fromBundle(path);
        if (!item) {
            qCDebug(lcAppEdits) << "not an application entry, or its TryExec program is missing; skipped:" << path;
            continue;
        }
        // Read again for each path, so the group includes what the previous round added: the same
        // file given twice is added once.
        AppGroup g = group.get();
        // Both must match: an entry with the same ID at another path is added as a separate app.
        const bool duplicate = std::any_of(g.apps.cbegin(), g.apps.cend(), [&](const AppItem &a) {
            return a.bundleID == item->bundleID && a.path == item->path;
        });
        if (duplicate) {
            qCDebug(lcAppEdits) << "already in the group, skipped:" << path;
            continue;
        }
        g.apps.append(*item);
        group.set(g);
        ++added;
    }
    return added;
}

QStringList AppListEdits::localPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}

bool AppListEdits::remove(QList<AppItem> &apps, const QUuid &uid)
{
    return apps.removeIf([&](const AppItem &a) { return a.uid == uid; }) > 0;
}

bool AppListEdits::move(QList<AppItem> &apps, const QUuid &uid, int step)
{
    const auto it = std::find_if(apps.cbegin(), apps.cend(), [&](const AppItem &a) { return a.uid == uid; });
    if (it == apps.cend())
        return false;
    const qsizetype i = it - apps.cbegin();
    // In a list of three, step -1 at index 0 gives -1 and step 1 at index 2 gives 3, both refused.
    // A step of 2 from index 0 turns A B C into C B A, since the two swap and nothing shifts.
    const qsizetype j = i + step;
    if (j < 0 || j >= apps.size())
        return false;
    apps.swapItemsAt(i, j);
    return true;
}

QString AppListEdits::ownDesktopId()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QStringLiteral("ostrel") : name;
}

QList<RunningApplication> AppListEdits::offerable(const QList<RunningApplication> &running, const AppGroup &group)
{
    QSet<QString> inGroup;
    for (const AppItem &a : group.apps)
        inGroup.insert(a.bundleID);
    const QString own = ownDesktopId();
    const qint64 ownPid = QCoreApplication::applicationPid();

    QList<RunningApplication> out;
    QSet<QString> seen; // one menu item per app, however many instances run
    for (const RunningApplication &app : running) {
        if (!app.regular || app.bundleIdentifier.isEmpty() || inGroup.contains(app.bundleIdentifier))
            continue;
        // This process is also recognised by its process ID, in case it is listed under a
        // different desktop ID.
        if (app.bundleIdentifier == own || app.processIdentifier == ownPid || seen.contains(app.bundleIdentifier))
            continue;
        seen.insert(app.bundleIdentifier);
        out.append(app);
    }
    // By Unicode scalar values, not by locale: "Zed" comes before "atom".
    std::stable_sort(out.begin(), out.end(), [](const RunningApplication &a, const RunningApplication &b) {
        // Comparing QStrings directly would go by UTF-16 units, putting U+1F600 (first unit D83D)
        // before U+FF21. As whole code points the order is reversed. Equal names keep their
        // running order, as the sort is stable.
        return a.localizedName.toUcs4() < b.localizedName.toUcs4();
    });
    return out;
}

#include "model/GroupMerge.h"

#include <QHash>
#include <QSet>

namespace {

using ById = QHash<QUuid, const AppGroup *>;

// Holds pointers into `groups`, so the list must outlive the map unmodified. Ids must be unique,
// since a later duplicate would replace the earlier one.
ById byId(const QList<AppGroup> &groups)
{
    ById out;
    out.reserve(groups.size());
    for (const AppGroup &g : groups)
        out.insert(g.id, &g);
    return out;
}

// A group missing on just one side was added or removed, which counts as a change; missing on both
// does not.
bool changed(const ById &base, const ById &side, const QUuid &id)
{
    const AppGroup *before = base.value(id), *after = side.value(id);
    if (!before || !after)
        return before != after;
    return !(*before == *after);
}

// The ids both lists hold, in `list`'s order.
QList<QUuid> sharedOrder(const QList<AppGroup> &list, const ById &other)
{
    QList<QUuid> out;
    for (const AppGroup &g : list)
        if (other.contains(g.id))
            out.append(g.id);
    return out;
}

const AppItem *appById(const AppGroup *group, const QUuid &uid)
{
    if (!group)
        return nullptr;
    for (const AppItem &a : group->apps)
        if (a.uid == uid)
            return &a;
    return nullptr;
}

// A layout saved on our side is kept when the other side changed the group otherwise: for
// each app whose places only we changed, ours go into the group as the other side has it.
AppGroup carryPlaces(const AppGroup *base, const AppGroup *ours, AppGroup theirs)
{
    if (!base || !ours)
        return theirs;
    for (AppItem &app : theirs.apps) {
        const AppItem *before = appById(base, app.uid), *mine = appById(ours, app.uid);
        if (before && mine && mine->places != before->places && app.places == before->places)
            app.places = mine->places;
    }
    return theirs;
}

bool sameBesidesPlaces(AppGroup a, AppGroup b)
{
    for (AppItem &app : a.apps)
        app.places.clear();
    for (AppItem &app : b.apps)
        app.places.clear();
    return a == b;
}

// Whether every layout our side saved in the group is in `merged`.
bool placesKept(const AppGroup *base, const AppGroup *ours, const AppGroup &merged)
{
    for (const AppItem &mine : ours->apps) {
        const AppItem *before = appById(base, mine.uid);
        if (before && before->places == mine.places)
            continue;
        const AppItem *kept = appById(&merged, mine.uid);
        if (!kept || kept->places != mine.places)
            return false;
    }
    return true;
}

} // namespace

QList<AppGroup> GroupMerge::merge(const QList<AppGroup> &base, const QList<AppGroup> &ours, const QList<AppGroup> &theirs)
{
    const ById b = byId(base), o = byId(ours), t = byId(theirs);
    const auto pick = [&](const QUuid &id) -> const AppGroup * { return changed(b, t, id) ? t.value(id) : o.value(id); };

    const bool theirsMoved = sharedOrder(base, t) != sharedOrder(theirs, b);
    const QList<AppGroup> &first = theirsMoved ? theirs : ours;
    const QList<AppGroup> &second = theirsMoved ? ours : theirs;

    // What only the other side holds goes after the group it followed there.
    QSet<QUuid> inFirst;
    for (const AppGroup &g : first)
        if (pick(g.id))
            inFirst.insert(g.id);
    QHash<QUuid, QList<QUuid>> following; // a null id: before every group
    QUuid anchor;
    for (const AppGroup &g : second) {
        if (inFirst.contains(g.id))
            anchor = g.id;
        else if (pick(g.id))
            following[anchor].append(g.id);
    }
    QList<QUuid> order = following.value(QUuid());
    for (const AppGroup &g : first) {
        if (!inFirst.contains(g.id))
            continue;
        order.append(g.id);
        order.append(following.value(g.id));
    }

    QList<AppGroup> out;
    out.reserve(order.size());
    for (const QUuid &id : std::as_const(order)) {
        const AppGroup *g = pick(id);
        out.append(g == t.value(id) ? carryPlaces(b.value(id), o.value(id), *g) : *g);
    }
    return out;
}

QList<AppGroup> GroupMerge::overruled(const QList<AppGroup> &base, const QList<AppGroup> &ours, const QList<AppGroup> &theirs)
{
    const ById b = byId(base), o = byId(ours), t = byId(theirs);
    QList<AppGroup> out;
    QSet<QUuid> ids;
    for (const auto *list : {&ours, &theirs})
        for (const AppGroup &g : *list)
            ids.insert(g.id);
    for (const AppGroup &g : base)
        ids.insert(g.id);
    for (const QUuid &id : std::as_const(ids)) {
        if (!changed(b, o, id) || !changed(b, t, id))
            continue;
        const AppGroup *mine = o.value(id), *other = t.value(id);
        if (mine && other && *mine == *other)
            continue; // both made the same change
        const AppGroup *before = b.value(id);
        if (mine && other && before && sameBesidesPlaces(*mine, *before) && placesKept(before, mine, carryPlaces(before, mine, *other)))
            continue; // we only saved a layout, and it was kept
        out.append(other ? *other : *b.value(id));
    }
    return out;
}

/*
 * Merges three versions of a group list by comparing each side with the common base, id by id.
 * merge() first settles which version of each group survives, then builds the order from one side
 * and fits the other side's additions into it. overruled() applies the same test for a change, so
 * that its report matches what merge() drops.
 */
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

} // namespace

QList<AppGroup> GroupMerge::merge(const QList<AppGroup> &base, const QList<AppGroup> &ours, const QList<AppGroup> &theirs)
{
    const ById b = byId(base), o = byId(ours), t = byId(theirs);
    // Null means that the group is gone from the result.
    const auto pick = [&](const QUuid &id) -> const AppGroup * { return changed(b, t, id) ? t.value(id) : o.value(id); };

    // Only groups held by both lists are compared, so adding or removing one is not taken for a
    // move.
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
        // The anchor moves only at groups already placed, so several additions in a row keep their
        // order. With base A B, ours A X B and theirs A N B, N is filed under A and the result is
        // A N X B.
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
    for (const QUuid &id : std::as_const(order))
        out.append(*pick(id));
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
    // The set has no fixed order, so neither has the result.
    for (const QUuid &id : std::as_const(ids)) {
        if (!changed(b, o, id) || !changed(b, t, id))
            continue;
        const AppGroup *mine = o.value(id), *other = t.value(id);
        if (mine && other && *mine == *other)
            continue; // both made the same change
        // When `other` is null the base must hold the group, or changed() would have seen no
        // change in `theirs`.
        out.append(other ? *other : *b.value(id));
    }
    return out;
}
